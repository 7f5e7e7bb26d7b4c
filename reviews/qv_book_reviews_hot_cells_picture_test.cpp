// Pictures of the review cards for a person to look at under snapshots/ in
// the build folder, each checked for what it shows: hot cards with the
// essence tag, the hot tag and none, a celebrity card, and a card with the
// praise picture pulled halfway out and one popping on the praise icon.
#include <gtest/gtest.h>

#include "platform/testing/touches.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "reviews/qv_book_reviews_hot_cells.h"
#include "reviews/reviews_classes.h"
#include "ui/qv_book_reviews_ui_property.h"
#include "ui/qv_picture_checks.h"

namespace {

using pf::makeRect;
using pf::Rect;

constexpr double kWidth = 320;

// Pixels of the praise picture's red.
size_t redPixels(const pf::Ref<pf::gfx::Image>& image, const Rect& r) {
  size_t n = 0;
  qv_picture::forPixels(image, r, [&](int, int, uint32_t p) {
    const int red = (p >> 16) & 0xff, green = (p >> 8) & 0xff, blue = p & 0xff;
    n += red > 200 && green < 140 && blue < 140;
  });
  return n;
}

class HotCellsPictureTest : public pf::testing::UiPangoTest {
 protected:
  void SetUp() override {
    UiPangoTest::SetUp();
    registerReviewsClasses();
    auto p = QVBookReviewsUIProperty::shareProperty();
    p->initDetailUIProperty(QVBookReviewsUIProperty::kGroupHot | QVBookReviewsUIProperty::kGroupCelebrity);
    stage_ = pf::ui::View::viewWithFrame(makeRect(0, 0, kWidth, 0));
    stage_->setBackgroundColor(p->iCellBackgroundColor());
    window()->addSubview(stage_);
  }

  template <class C>
  pf::Ref<C> add(const pf::Ref<QVBookReviews>& record) {
    auto cell = C::cellWithIdentifier(C::kIdentifier);
    auto layout = C::layoutWithData_withCellWidth(pf::Value(record), kWidth);
    EXPECT_TRUE(layout);
    cell->setData(pf::Value(record));
    cell->setLayout(layout);
    cell->setFrame(makeRect(0, stage_->frame().height(), kWidth, layout ? layout->cellSize()->height : 0));
    stage_->addSubview(cell);
    stage_->setFrame(makeRect(0, 0, kWidth, cell->frame().maxY()));
    stage_->layoutIfNeeded();
    return cell;
  }
  pf::Ref<pf::gfx::Image> picture(const char* name) {
    stage_->layoutIfNeeded();
    EXPECT_FALSE(saveSnapshot(*stage_, name).empty());
    return pf::ui::snapshot(*stage_);
  }
  Rect in(const pf::Ref<pf::ui::View>& view) const { return qv_picture::frameIn(*view, *stage_); }

  static double hoursAgo(double hours) { return (pf::Date::now().timeIntervalSince1970() - hours * 3600) * 1000; }

  static pf::Ref<QVBookReviewsHot> hot(int64_t type, const char* title, const char* text) {
    auto r = pf::make<QVBookReviewsHot>();
    r->reviewId_ = 100 + type;
    r->reviewType_ = type;
    r->bookName_ = title;
    r->comment_ = text;
    r->timeStamp_ = hoursAgo(3);
    r->replyCount_ = 12;
    r->praiseCount_ = 86;
    r->priase_ = true;
    r->cellPosition_ = type == 2 ? 3 : 1;
    return r;
  }
  static pf::Ref<QVBookReviewsCelebrity> celebrity() {
    auto r = pf::make<QVBookReviewsCelebrity>();
    r->reviewId_ = 200;
    r->custNickName_ = "江南书生";
    r->comment_ = "这是一本值得反复品读的书。作者用平实的语言写出了一个时代的变迁，人物鲜活，细节动人，"
                  "每读一遍都有新的体会。";
    r->bookName_ = "平凡的世界";
    r->bookAuthor_ = "路遥";
    r->timeStamp_ = hoursAgo(30);
    r->replyCount_ = 3;
    r->praiseCount_ = 41;
    r->priase_ = false;
    r->rowIndex_ = 1;
    return r;
  }

  pf::Ref<pf::ui::View> stage_;
};

TEST_F(HotCellsPictureTest, HotCardsWithEachTag) {
  auto essence = add<QVBookReviewsHotCell>(hot(0, "论语译注", "学而时习之，不亦说乎？\n有朋自远方来，不亦乐乎？"));
  auto plain = add<QVBookReviewsHotCell>(hot(1, "红楼梦", "满纸荒唐言，一把辛酸泪。"));
  auto hotTag = add<QVBookReviewsHotCell>(
      hot(2, "百年孤独",
          "多年以后，面对行刑队，奥雷里亚诺·布恩迪亚上校将会回想起父亲带他去见识冰块的那个遥远的下午。"
          "这部小说写尽了一个家族七代人的孤独，读来令人唏嘘，合上书很久都不能平静。"));
  auto image = picture("hot-cards");
  ASSERT_TRUE(image);
  EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, *stage_));
  // The essence tag is blue, the hot tag red, the plain card has none.
  EXPECT_GT(qv_picture::pixelsNear(image, in(essence->imageViewType()), 0x4a79a4, 30), 100u);
  EXPECT_GT(qv_picture::pixelsNear(image, in(hotTag->imageViewType()), 0xcb4844, 30), 100u);
  EXPECT_EQ(plain->imageViewType()->frame(), Rect{});
  EXPECT_EQ(in(plain->labelTitle()).minX(), 20);
  EXPECT_EQ(in(essence->labelTitle()).minX(), 53);
  // Each card is white on the grey list, the last one with 10 more points below.
  for (const auto& cell : {essence, plain, hotTag}) {
    const Rect card = in(cell->cardView());
    EXPECT_GT(qv_picture::pixelsNear(image, makeRect(card.minX() + 8, card.minY() + 4, 4, 4), 0xffffff, 4), 60u);
  }
  EXPECT_EQ(hotTag->frame().maxY() - in(hotTag->cardView()).maxY(), 10);
  EXPECT_EQ(plain->frame().maxY() - in(plain->cardView()).maxY(), 0);
}

TEST_F(HotCellsPictureTest, CelebrityCard) {
  auto cell = add<QVBookReviewsCelebrityCell>(celebrity());
  auto image = picture("celebrity-card");
  ASSERT_TRUE(image);
  // By its layout the praise button runs 2 points past the card's right
  // edge; its icon is looked at below.
  EXPECT_TRUE(qv_picture::everyControlAndTextShows(
      image, *stage_, [&](const pf::ui::View& view) { return &view == cell->statusButtonPraise().get(); }));
  // The accent-coloured name, the VIP mark on the avatar's corner, the red
  // thumb of a review praised already.
  EXPECT_GT(qv_picture::pixelsNear(image, in(cell->labelCelebrity()), 0x2e8273, 40), 10u);
  EXPECT_GT(qv_picture::pixelsNear(image, in(cell->imageViewTag()), 0xff9c1a, 40), 10u);
  const auto& praise = cell->statusButtonPraise();
  EXPECT_GT(redPixels(image, in(praise->imageView())), 20u);
  EXPECT_GT(qv_picture::contrastIn(image, in(cell->cardView())), 40) << "the book card shows its cover and title";
}

TEST_F(HotCellsPictureTest, CardMidDragAndMidPop) {
  auto dragged = add<QVBookReviewsHotCell>(hot(0, "论语译注", "温故而知新，可以为师矣。"));
  auto popping = add<QVBookReviewsHotCell>(hot(1, "红楼梦", "满纸荒唐言，一把辛酸泪。"));
  const double middle = dragged->frame().height() / 2;
  const auto before = picture("card-before-drag");
  ASSERT_TRUE(before);

  // Pulled a quarter of the width out of the left edge, the finger still down.
  pf::testing::Finger finger(*window(), pf::Point{20, middle});
  for (double x = 30; x <= 100; x += 10) {
    advance(0.02);
    finger.moveTo(pf::Point{x, middle});
  }
  // Popping on the praise icon of the other card, a fifth of a second in.
  tap(popping->statusButtonPraise()->convertPoint_toView(pf::Point{popping->statusButtonPraise()->bounds().width() / 2, 15},
                                                       nullptr));
  advance(0.2);
  auto image = picture("card-mid-drag-and-pop");
  ASSERT_TRUE(image);

  const auto& pulled = dragged->praiseAnimation()->imageView();
  EXPECT_FALSE(pulled->isHidden());
  EXPECT_GT(pulled->transform().a, 1.3);
  const Rect shown = in(pulled);
  EXPECT_GT(shown.maxX(), 20) << "partly out of the edge";
  EXPECT_GT(redPixels(image, shown), 200u);
  EXPECT_EQ(redPixels(before, shown), 0u);

  const auto& pop = popping->praiseAnimation()->imageView();
  EXPECT_FALSE(pop->isHidden());
  const Rect icon = qv_picture::frameIn(*popping->statusButtonPraise()->imageView(), *stage_);
  // Grown past the 16-point icon it sits on.
  const Rect around = makeRect(icon.minX() - 6, icon.minY() - 6, icon.width() + 12, icon.height() + 12);
  EXPECT_GT(redPixels(image, around), redPixels(image, icon));
  EXPECT_GT(redPixels(image, makeRect(around.minX(), around.minY(), around.width(), 5)), 0u);
  finger.lift();
  advance(2);
}

}  // namespace
