// Pictures of the book detail for a person to look at under snapshots/ in
// the build folder, each checked for what it shows: the price header in the
// five situations a reader meets most, and the whole stack of cards of a
// book with reviews under its cover block.
#include <gtest/gtest.h>

#include "foundation/qv_global.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "store/book_detail_test_support.h"
#include "store/qv_book_detail_preview.h"
#include "store/qv_book_detail_section_header_view.h"
#include "store/qv_book_detail_view_controller.h"
#include "store/qv_store_bd_cells.h"
#include "store/qv_store_bd_review_cells.h"
#include "store/store_classes.h"
#include "ui/qv_picture_checks.h"

namespace {

using pf::makeRect;
using pf::gfx::Color;
using Header = QVBookDetailSectionHeaderView;

constexpr double kDay = 86400000;
constexpr double kNow = 1.7e12;

pf::Dictionary ebook(const std::string& productId, bool free) {
  return pf::Dictionary{{"productId", pf::String(productId)},
                        {"bookName", "论语译注(电子书)"},
                        {"author", "杨伯峻"},
                        {"honor", "4.5"},
                        {"freeBook", free ? 1 : 0},
                        {"iosPrice", "600"},
                        {"paperBookPrice", 2000},
                        {"fullFileSize", 3 * 1024 * 1024},
                        {"publisher", "中华书局"},
                        {"publishDate", "2006-12"},
                        {"isbn", "9787101003048"},
                        {"wordsNum", "16万"},
                        {"desc", "《论语》是孔子弟子及再传弟子记录孔子及其弟子言行的书，共二十篇。本书逐章译注，"
                                 "附有词语解释与考证，是初学者读懂原文的好帮手。译文力求信达，注释兼采众说，"
                                 "并在疑难处说明取舍的理由。书后附有论语词典，收录书中全部词语，"
                                 "注明出处与用法，便于检索。初版以来多次重印，为研读论语者常备之书。"
                                 "此次修订订正了若干误植，并补充了新近的研究成果。"}};
}

pf::Ref<QVStoreBookInfoModel> model(const std::string& productId, int isBuy, int isBorrow, bool free,
                                    double createDate) {
  return QVObject::withDictionary<QVStoreBookInfoModel>(
      pf::Dictionary{{"isBuy", isBuy},
                     {"isBorrow", isBorrow},
                     {"systemDate", pf::String(std::to_string(static_cast<int64_t>(kNow)))},
                     {"createDate", createDate},
                     {"borrowDuration", 14 * kDay},
                     {"authorformat", "杨伯峻"},
                     {"ebook", ebook(productId, free)}});
}

pf::Ref<QVStoreBookReviewModel> review(const char* name, const char* comment) {
  return QVObject::withDictionary<QVStoreBookReviewModel>(
      pf::Dictionary{{"custNickName", name}, {"comment", comment}, {"createTimeString", "2026-12-01"}});
}

class BookDetailPictureTest : public pf::testing::UiPangoTest {
 protected:
  void SetUp() override {
    UiPangoTest::SetUp();
    registerModelClasses();
    registerStoreClasses();
    QVDatabaseManager::defaultManager()->createAllBookShelfTables();
    Header::resetPatternedBackground();
  }
  static size_t near(const pf::Ref<pf::gfx::Image>& image, const pf::Rect& r, uint32_t rgb) {
    return qv_picture::pixelsNear(image, r, rgb, 30);
  }
};

TEST_F(BookDetailPictureTest, HeaderInFiveStates) {
  QVGlobal::setIsLogin(true);
  QVGlobal::setToken(std::string("t0k3n"));
  ASSERT_NO_FATAL_FAILURE(book_detail_test::putOnShelf("bought", 1, 4));
  ASSERT_NO_FATAL_FAILURE(book_detail_test::putOnShelf("borrowed", 2, 4));
  ASSERT_NO_FATAL_FAILURE(book_detail_test::putOnShelf("loading", 1, 2));
  const struct {
    const char* name;
    pf::Ref<QVStoreBookInfoModel> model;
    bool loggedIn;
    bool gone = false;  // the bookstore refused its file as a book it no longer has
  } states[] = {
      {"free, logged out", model("free", 0, 0, true, 0), false},
      {"bought and downloaded", model("bought", 1, 0, false, 0), true},
      {"borrowed", model("borrowed", 1, 1, false, kNow - 3 * kDay), true},
      {"borrowable", model("offer", 0, 1, false, 0), true},
      {"downloading", model("loading", 1, 0, false, 0), true},
      {"bought, taken off the store", model("gone", 1, 0, false, 0), true, true},
  };
  auto stage = pf::ui::View::viewWithFrame(makeRect(0, 0, 320, std::size(states) * (Header::kHeight + 10)));
  stage->setBackgroundColor(Color::colorWithHex(0x1f8f86));
  window()->addSubview(stage);
  std::vector<pf::Ref<Header>> headers;
  for (size_t i = 0; i < std::size(states); ++i) {
    QVGlobal::setIsLogin(states[i].loggedIn);
    auto header = Header::headerWithFrame(makeRect(0, i * (Header::kHeight + 10), 320, Header::kHeight));
    stage->addSubview(header);
    header->setGoneFromStore(states[i].gone);
    header->updateInfoWith(states[i].model);
    headers.push_back(header);
  }
  stage->layoutIfNeeded();
  EXPECT_FALSE(saveSnapshot(*stage, "book-detail-header-states").empty());
  auto image = pf::ui::snapshot(*stage);
  ASSERT_TRUE(image);
  EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, *stage));
  for (size_t i = 0; i < headers.size(); ++i) {
    SCOPED_TRACE(states[i].name);
    const pf::Rect left = headers[i]->leftBuyBtn()->convertRect_toView(headers[i]->leftBuyBtn()->bounds(), stage.get());
    const pf::Rect right = headers[i]->rightBtn()->convertRect_toView(headers[i]->rightBtn()->bounds(), stage.get());
    if (i == 0) {
      // The only button, green across the band.
      EXPECT_GT(near(image, left, Header::kGreen), 4000u);
      EXPECT_EQ(near(image, left, Header::kRed), 0u);
    } else {
      EXPECT_GT(near(image, left, Header::kRed), 2000u);
      // The right button is white with a green title.
      EXPECT_GT(near(image, right, 0xffffff), 2000u);
      EXPECT_GT(near(image, right, Header::kGreen), 30u);
    }
  }
  EXPECT_EQ(headers[2]->rightBtn()->currentTitle(), pf::String("阅读（还剩11天）"));
  EXPECT_EQ(headers[3]->rightBtn()->currentTitle(), pf::String("免费借阅（14天）"));
  EXPECT_EQ(headers[4]->leftBuyBtn()->currentTitle(), pf::String("下载中..."));
  EXPECT_EQ(headers[5]->leftBuyBtn()->currentTitle(), pf::String("已下架"));
  EXPECT_FALSE(headers[5]->leftBuyBtn()->isEnabled());
}

TEST_F(BookDetailPictureTest, CardStackOfABookWithReviews) {
  QVGlobal::setIsLogin(false);
  auto preview = QVBookDetailPreview::viewWithFrame(makeRect(0, 0, 320, 2400));
  window()->addSubview(preview);
  const std::vector<pf::Ref<QVStoreBookReviewModel>> stars = {
      review("钱穆", "孔子之学，重在一个“仁”字。读论语当逐章体会，不必求速。"),
      review("南怀瑾", "学而时习之，不亦说乎？读书之乐，正在此中。"),
  };
  const std::vector<pf::Ref<QVStoreBookReviewModel>> users = {
      review("小书虫", "注释很详细，读起来一点也不吃力，推荐给刚开始读古文的朋友。"),
      review("三省吾身", "每天读一章，受益匪浅。"),
      review("子路", "吾日三省吾身：为人谋而不忠乎？与朋友交而不信乎？传不习乎？这一章读了很多遍，"
                     "每次都有新的体会，也让我反省自己的日常。"),
  };
  preview->showBook(model("10001", 0, 0, false, 0), stars, users, 2, 12);
  preview->layoutIfNeeded();
  const double height = preview->table()->contentSize().height;
  ASSERT_GT(height, 1000);
  preview->setFrame(makeRect(0, 0, 320, height));
  preview->table()->setFrame(preview->bounds());
  preview->layoutIfNeeded();
  EXPECT_FALSE(saveSnapshot(*preview, "book-detail-card-stack").empty());
  auto image = pf::ui::snapshot(*preview);
  ASSERT_TRUE(image);
  EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, *preview));

  // The author's name, which opens the author's books, reads over the cover
  // block's teal as the prefix before it does (a teal ink vanished there).
  const auto& author = preview->topInfoView()->authorLabel();
  ASSERT_FALSE(author->lineRects().empty());
  const pf::Rect line = author->lineRects().front();
  const pf::Rect frame = author->convertRect_toView(author->bounds(), preview.get());
  const double prefix = 3 * author->font()->pointSize();  // "作者："
  const pf::Rect name = makeRect(frame.minX() + line.minX() + prefix, frame.minY() + line.minY(), line.width() - prefix,
                                 line.height());
  EXPECT_GE(qv_picture::textContrastRatio(image, name), 4.5) << "the author's name over the cover block";

  // The header rests under the cover block with its own layout (a table
  // must not take its price label for a section title).
  EXPECT_EQ(preview->header()->frame(), makeRect(0, QVBookDetailTopInfoView::kHeight, 320, Header::kHeight));
  EXPECT_EQ(preview->header()->discountLabel()->frame(), makeRect(15, 10, 36, 16));
  EXPECT_FALSE(preview->header()->discountLabel()->isHidden());

  // Every row shows, and the cards are white on the page's grey with grey
  // outlines; the well-known readers' card closes after its last review.
  const auto& rows = preview->rows();
  ASSERT_EQ(rows.size(), 14u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row->className());
    EXPECT_FALSE(row->isHidden());
    EXPECT_EQ(row->frame().height(), row->heightOfCell());
  }
  const auto card = [&](size_t i) { return rows[i]->convertRect_toView(rows[i]->bounds(), preview.get()); };
  for (size_t i : {1u, 2u, 3u}) {  // title, description, catalogue
    SCOPED_TRACE(i);
    EXPECT_GT(near(image, card(i), 0xffffff), 1000u);
    EXPECT_GT(near(image, card(i), QVBookDetailCellBgView::kLineGrey), 10u);
  }
  // The long description is folded, with its button under the text.
  auto desc = std::dynamic_pointer_cast<QVStoreBDDescriptionCell>(rows[2]);
  ASSERT_TRUE(desc);
  EXPECT_TRUE(desc->isFolded());
  EXPECT_FALSE(desc->foldButton()->isHidden());
  auto lastStar = std::dynamic_pointer_cast<QVStoreBDStarReviewCell>(rows[6]);
  ASSERT_TRUE(lastStar);
  EXPECT_TRUE(lastStar->isLastCell());
  // Under the closing piece the page's grey shows through.
  const pf::Rect gap = card(6);
  EXPECT_GT(near(image, makeRect(gap.minX() + 20, gap.maxY() - 15, 280, 10), QVBookDetailCellBgView::kPageGrey), 1000u);
}

// A description of 300,000 characters on the real page, folded and shown
// whole: its label draws the lines that fit and an ellipsis, pixel for pixel
// as a description of its first 4,000 characters does (the end of the long
// one once drew over its last line). Taken again by a second reply, it
// draws the same.
TEST_F(BookDetailPictureTest, ALongDescriptionDrawsEachLineOnce) {
  QVGlobal::setIsLogin(false);
  std::u16string text;
  while (text.size() < 300000) text += u"学而时习之，不亦说乎？有朋自远方来，不亦乐乎？人不知而不愠，不亦君子乎？";
  text.resize(300000);
  auto reply = [](const std::u16string& desc) {
    pf::Dictionary book = ebook("", false);
    book.set("desc", pf::String::fromUtf16(desc));
    return pf::Value(pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}},
                                    {"data", pf::Dictionary{{"authorformat", "杨伯峻"}, {"ebook", book}}}});
  };
  auto page = pf::make<QVBookDetailViewController>();
  window()->setRootViewController(pf::ui::NavigationController::withRoot(page));
  pf::ui::runUpdatePass();
  // The label of the description row, pictured folded and then whole.
  auto pictures = [&](const std::u16string& desc) {
    page->handleBookReply(reply(desc));
    pf::ui::runUpdatePass();
    std::shared_ptr<QVStoreBDDescriptionCell> row;
    for (const auto& r : page->rows()) {
      if (auto d = std::dynamic_pointer_cast<QVStoreBDDescriptionCell>(r)) row = d;
    }
    std::vector<pf::Ref<pf::gfx::Image>> shots;
    if (!row) return shots;
    shots.push_back(pf::ui::snapshot(*row->descLabel()));
    row->foldButtonClicked();
    pf::ui::runUpdatePass();
    shots.push_back(pf::ui::snapshot(*row->descLabel()));
    EXPECT_GT(row->descLabel()->frame().height(), 1000);
    EXPECT_EQ(row->descLabel()->currentLayout()->lines().back().range.end(), desc.size());
    advance(0.2);
    return shots;
  };
  const auto longer = pictures(text);
  const auto shorter = pictures(text.substr(0, 4000));
  const auto again = pictures(text);
  ASSERT_EQ(longer.size(), 2u);
  ASSERT_EQ(shorter.size(), 2u);
  ASSERT_EQ(again.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "folded" : "whole");
    EXPECT_GT(qv_picture::contrastIn(longer[i], makeRect(0, 0, 260, 20)), qv_picture::kMinContrast);
    EXPECT_TRUE(qv_picture::samePicture(longer[i], shorter[i]));
    EXPECT_TRUE(qv_picture::samePicture(longer[i], again[i]));
  }
}

}  // namespace
