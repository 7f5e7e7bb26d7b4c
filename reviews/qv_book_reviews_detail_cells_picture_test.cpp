// Pictures of a review's detail rows with real text, for a person to look at
// under snapshots/ in the build folder, each checked for what it shows: the
// review card with and without an introduction, three replies, the praisers'
// summary over a full row and a row of one, and the switch on each list.
#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "reviews/qv_book_reviews_detail_cells.h"
#include "reviews/qv_book_reviews_detail_navigate_view.h"
#include "reviews/reviews_classes.h"
#include "ui/qv_book_reviews_ui_property.h"
#include "ui/qv_picture_checks.h"

namespace {

using pf::makeRect;
using pf::Rect;

constexpr double kWidth = 320;
constexpr uint32_t kAccent = 0x2e8273;

class DetailCellsPictureTest : public pf::testing::UiPangoTest {
 protected:
  void SetUp() override {
    UiPangoTest::SetUp();
    registerReviewsClasses();
    QVBookReviewsUIProperty::shareProperty()->initDetailUIProperty(
        QVBookReviewsUIProperty::kGroupDetail);
    stage_ = pf::ui::View::viewWithFrame(makeRect(0, 0, kWidth, 0));
    stage_->setBackgroundColor(QVBookReviewsUIProperty::shareProperty()->iDetailBackgroundColor());
    window()->addSubview(stage_);
  }

  // Stacks a cell of class C for `data` under the ones already there.
  template <class C>
  pf::Ref<C> add(const pf::Value& data, unsigned position = 0) {
    auto cell = C::cellWithIdentifier("cell");
    auto layout = C::layoutWithData_withCellWidth(data, kWidth);
    EXPECT_TRUE(layout);
    cell->setData(data);
    cell->setLayout(layout);
    cell->setCellPosition(position);
    cell->setFrame(
        makeRect(0, stage_->frame().height(), kWidth, layout ? layout->cellSize()->height : 0));
    stage_->addSubview(cell);
    stage_->setFrame(makeRect(0, 0, kWidth, cell->frame().maxY()));
    return cell;
  }
  pf::Ref<pf::gfx::Image> picture(const char* name) {
    stage_->layoutIfNeeded();
    EXPECT_FALSE(saveSnapshot(*stage_, name).empty());
    return pf::ui::snapshot(*stage_);
  }
  Rect in(const pf::Ref<pf::ui::View>& view) const { return qv_picture::frameIn(*view, *stage_); }

  static pf::Ref<QVBookReivewsDetail> review(const char* introduce, bool star) {
    auto r = pf::make<QVBookReivewsDetail>(&pf::Object::init);
    r->custNickName_ = "江南书生";
    r->custIntroduce_ = introduce;
    r->isStar_ = star;
    r->comment_ =
        "  "
        "读完这本小说，久久不能平静。作者用平实的语言写出了一个时代的变迁，人物鲜活，细节动人，值得"
        "反复品读。";
    r->timeStamp_ = (pf::Date::now().timeIntervalSince1970() - 5 * 3600) * 1000;
    return r;
  }
  static pf::Ref<QVBookReviewsReply> reply(const char* name, const char* text, int row) {
    auto r = pf::make<QVBookReviewsReply>(&pf::Object::init);
    r->custId_ = 10 + row;
    r->custName_ = name;
    r->replyContent_ = text;
    r->display_floor_ = row + 1;
    r->rowIndex_ = row;
    r->timeStamp_ = (pf::Date::now().timeIntervalSince1970() - (row + 1) * 3600) * 1000;
    return r;
  }
  static pf::Array praisers(int count) {
    pf::Array list;
    for (int i = 0; i < count; ++i) {
      auto p = pf::make<QVBookReviewsPraise>(&pf::Object::init);
      p->custId_ = 200 + i;
      p->rowIndex_ = i;
      list.add(p);
    }
    return list;
  }

  pf::Ref<pf::ui::View> stage_;
};

TEST_F(DetailCellsPictureTest, ReviewCardWithAndWithoutIntroduction) {
  auto plain = add<QVBookReivewsDetailView>(review("", false));
  auto star = add<QVBookReivewsDetailView>(review("资深书评人，爱读小说与历史", true));
  auto image = picture("review-card");
  ASSERT_TRUE(image);
  EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, *stage_));
  // The accent-coloured names, and the star author's tag at the avatar's corner.
  EXPECT_GT(qv_picture::pixelsNear(image, in(plain->labelUserName()), kAccent, 40), 10u);
  EXPECT_GT(qv_picture::pixelsNear(image, in(star->imageViewTag()), 0xf59a23, 40), 10u);
  EXPECT_EQ(plain->imageViewTag()->frame(), Rect{});
  // The card's arrow points down into the grey below the card, 59 points in.
  const Rect card = in(star->cardView());
  const double tipY = card.maxY() - 2 - 9;
  EXPECT_EQ(qv_picture::pixelsNear(image, makeRect(58, tipY + 2, 2, 2), 0xffffff, 8), 16u);
  EXPECT_EQ(qv_picture::pixelsNear(image, makeRect(80, tipY + 2, 2, 2), 0xffffff, 8), 0u);
}

TEST_F(DetailCellsPictureTest, ThreeReplies) {
  std::vector<pf::Ref<QVBookReviewsDetailReplyCell>> cells;
  cells.push_back(
      add<QVBookReviewsDetailReplyCell>(reply("小明", "同意，这本书我也很喜欢。", 0), 1));
  cells.push_back(add<QVBookReviewsDetailReplyCell>(
      reply("一位名字起得特别特别长的读者朋友",
            "@小明: 写得真好，尤其是结尾那一段，让人想起很多往事，读了好几遍。", 1),
      2));
  cells.push_back(add<QVBookReviewsDetailReplyCell>(reply("阿花", "收藏了。", 2), 3));
  auto image = picture("replies");
  ASSERT_TRUE(image);
  EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, *stage_));
  // Separators under the first two replies, none under the last.
  for (size_t i = 0; i < cells.size(); ++i) {
    const Rect line = in(cells[i]->seperatorView());
    const size_t grey = qv_picture::pixelsNear(
        image, makeRect(20, cells[i]->frame().maxY() - 1, 280, 1), 0xe9e9e9, 6);
    if (i < 2) {
      EXPECT_GT(grey, 200u) << i;
      EXPECT_GT(line.width(), 0) << i;
    } else {
      EXPECT_EQ(grey, 0u) << i;
    }
  }
}

// Latin letters that go below the line keep their tails: one-line and
// longer texts alike, in a reply and in the review's own text. The tails
// are measured against the same text without them: the lowest ink of
// "pppp" must lie well under that of "aaaa".
TEST_F(DetailCellsPictureTest, LatinDescendersAreDrawnWhole) {
  // `width`: how far from the label's left the four letters reach, before
  // any other text on their line.
  struct Pair {
    pf::Ref<pf::ui::View> without, with;
    double fontSize;
    double width;
  };
  std::vector<Pair> pairs;
  const double replySize = QVBookReviewsUIProperty::shareProperty()->iDetailReplyContentFont()->pointSize();
  for (const char* tail : {"", " 好书 sunny days and happy typography, the whole way along the line"}) {
    auto a = add<QVBookReviewsDetailReplyCell>(reply("Amy", (std::string("aaaa") + tail).c_str(), 0), 1);
    auto p = add<QVBookReviewsDetailReplyCell>(reply("Amy", (std::string("pppp") + tail).c_str(), 1), 1);
    pairs.push_back({a->labelContent(), p->labelContent(), replySize, 30});
  }
  const double cardSize = QVBookReviewsUIProperty::shareProperty()->iDetailContentFont()->pointSize();
  for (const char* text : {"aaaa", "pppp"}) {
    auto r = review("", false);
    r->comment_ = text;
    auto card = add<QVBookReivewsDetailView>(r);
    if (pairs.size() < 3) pairs.push_back({card->labelBookReviewsContent(), nullptr, cardSize, 80});
    else pairs.back().with = card->labelBookReviewsContent();
  }
  auto image = picture("descenders");
  ASSERT_TRUE(image);
  for (size_t i = 0; i < pairs.size(); ++i) {
    SCOPED_TRACE(i);
    // The first line's band, looked for from just above the label to well
    // below it, over the background just above the label.
    auto lowestInk = [&](const pf::Ref<pf::ui::View>& label, double width) {
      const Rect frame = in(label);
      const uint32_t background = image->pixelAt(int((frame.minX() + 1) * image->scale()),
                                                 int((frame.minY() - 2) * image->scale()));
      const Rect r = makeRect(frame.minX(), frame.minY() - 1, width, frame.height() + 12);
      const auto bands = qv_picture::inkBands(image, r, background);
      return bands.empty() ? 0.0 : bands.front().second - in(label).minY();
    };
    ASSERT_TRUE(pairs[i].with);
    EXPECT_GT(lowestInk(pairs[i].with, pairs[i].width),
              lowestInk(pairs[i].without, pairs[i].width) + pairs[i].fontSize * 0.15)
        << "the tails of p are cut";
  }
}

TEST_F(DetailCellsPictureTest, PraiseSummaryAFullRowAndARowOfOne) {
  auto summary = add<QVBookReviewsDetailPraiseSummaryCell>(pf::String("7人觉得这篇书评很赞"));
  auto full = add<QVBookReviewsDetailPraiseCell>(praisers(6));
  auto one = add<QVBookReviewsDetailPraiseCell>(praisers(1));
  auto image = picture("praisers");
  ASSERT_TRUE(image);
  EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, *stage_));
  // Every avatar of the full row draws something; the row of one only its first.
  for (const auto& view : full->praiseUsers())
    EXPECT_GT(qv_picture::contrastIn(image, in(view)), 24);
  EXPECT_GT(qv_picture::contrastIn(image, in(one->praiseUsers()[0])), 24);
  const double y = one->frame().minY() + 8;
  EXPECT_LT(qv_picture::contrastIn(image, makeRect(64, y, 40 + 52 * 4, 40)), 5);
}

TEST_F(DetailCellsPictureTest, SwitchOnEachList) {
  std::vector<pf::Ref<QVBookReviewsDetailNavigateView>> views;
  for (unsigned n : {1u, 2u}) {
    auto view = add<QVBookReviewsDetailNavigateView>(pf::Value());
    view->setNavigate_withCount(1, 25);
    view->setNavigate_withCount(2, 7);
    view->layoutIfNeeded();
    view->setNavigateSelected(n);
    views.push_back(view);
  }
  advance(0.35);
  auto image = picture("switch");
  ASSERT_TRUE(image);
  EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, *stage_));
  for (size_t i = 0; i < views.size(); ++i) {
    const Rect bar = in(views[i]->selectedView());
    EXPECT_EQ(bar.height(), 2) << i;
    EXPECT_GT(qv_picture::pixelsNear(image, bar, kAccent, 20), static_cast<size_t>(bar.width()))
        << i;
    // The bar under the chosen title only.
    const Rect other = in(views[i]->navigateButtons().at(i == 0 ? 2 : 1));
    EXPECT_EQ(qv_picture::pixelsNear(
                  image, makeRect(other.minX(), other.maxY() - 2, other.width(), 2), kAccent, 20),
              0u)
        << i;
  }
}

}  // namespace
