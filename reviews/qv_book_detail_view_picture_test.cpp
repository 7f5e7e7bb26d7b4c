// Pictures of the book card and the book header, for a person to look at
// under snapshots/ in the build folder, each checked for what it shows: the
// card of an e-book with every button, of a paper book, the header on its
// dark background, and rows of stars.
#include <gtest/gtest.h>

#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "reviews/qv_book_detail_view.h"
#include "reviews/qv_book_reviews_book_cell.h"
#include "reviews/reviews_classes.h"
#include "ui/qv_book_reviews_ui_property.h"
#include "ui/qv_picture_checks.h"

namespace {

using pf::makeRect;
using pf::gfx::Color;

template <class Book = QVBookReviewsEBook>
pf::Ref<Book> book(bool ebook) {
  auto b = pf::make<Book>(&pf::Object::init);
  b->isEbook_ = ebook ? 98 : 1;
  b->deviceTypeBit_ = "800";
  b->bookName_ = "呐喊";
  b->author_ = "鲁迅";
  b->publishDate_ = "2012-05";
  b->score_ = 3.7;
  b->productId_ = 1200;
  b->canShowMore_ = true;
  b->EBookState_ = 2;
  b->isFavorated_ = true;
  return b;
}

class BookDetailPictureTest : public pf::testing::UiPangoTest {
 protected:
  void SetUp() override {
    UiPangoTest::SetUp();
    registerReviewsClasses();
    QVBookReviewsUIProperty::shareProperty()->initDetailUIProperty(QVBookReviewsUIProperty::kGroupDetail |
                                                                   QVBookReviewsUIProperty::kGroupMore);
  }
  pf::Ref<QVBookDetailView> card(const pf::Ref<QVBookReviewsEBook>& data) {
    auto view = QVBookDetailView::cellWithIdentifier("card");
    auto layout = QVBookDetailView::layoutWithData_withCellWidth(data, 320);
    view->setData(data);
    view->setLayout(layout);
    view->setFrame(makeRect(0, 0, 320, layout->cellSize()->height));
    window()->addSubview(view);
    view->layoutIfNeeded();
    return view;
  }
  // Pixels of the rating's red inside `r` of the picture.
  static size_t red(const pf::Ref<pf::gfx::Image>& image, const pf::Rect& r) {
    return qv_picture::pixelsNear(image, r, 0xff5a55, 30);
  }
};

TEST_F(BookDetailPictureTest, CardOfAnEBookWithEveryButton) {
  auto view = card(book(true));
  EXPECT_FALSE(saveSnapshot(*view, "book-card-ebook").empty());
  auto image = pf::ui::snapshot(*view);
  ASSERT_TRUE(image);
  EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, *view));
  for (const auto& b : {view->buttonFavorate(), view->buttonMoreBookReview(), view->buttonBookState()}) {
    EXPECT_FALSE(b->isHidden());
    EXPECT_GT(b->frame().width(), 0);
  }
  // The red heart of a favourite and the stars' red.
  EXPECT_GT(red(image, view->buttonFavorate()->frame()), 20u);
  EXPECT_GT(red(image, view->star()->frame()), 40u);
}

TEST_F(BookDetailPictureTest, CardOfAPaperBook) {
  auto view = card(book(false));
  EXPECT_FALSE(saveSnapshot(*view, "book-card-paper").empty());
  auto image = pf::ui::snapshot(*view);
  ASSERT_TRUE(image);
  EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, *view));
  EXPECT_TRUE(view->buttonFavorate()->isHidden());
  EXPECT_EQ(view->buttonBookState()->frame().width(), 0);
  // No heart where the favourite button would stand.
  EXPECT_EQ(red(image, view->buttonFavorate()->frame()), 0u);
}

TEST_F(BookDetailPictureTest, BookHeaderOnItsDarkBackground) {
  auto stage = pf::ui::View::viewWithFrame(makeRect(0, 0, 320, 160));
  stage->setBackgroundColor(Color::colorWithHex(0x3c3c3c));
  auto data = book<QVBookReviewsMoreBookInfo>(true);
  auto cell = QVBookReviewsBookCell::cellWithFrame(makeRect(0, 0, 320, QVBookReviewsBookCell::bookCellHeight()));
  cell->setData(data);
  cell->setLayout(QVBookReviewsBookCell::layoutWithData_withCellWidth(data, 320));
  stage->addSubview(cell);
  window()->addSubview(stage);
  stage->layoutIfNeeded();
  EXPECT_FALSE(saveSnapshot(*stage, "book-header").empty());
  auto image = pf::ui::snapshot(*stage);
  ASSERT_TRUE(image);
  EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, *stage));
  EXPECT_GT(red(image, cell->star()->frame()), 40u);
}

TEST_F(BookDetailPictureTest, StarRows) {
  auto stage = pf::ui::View::viewWithFrame(makeRect(0, 0, 160, 100));
  stage->setBackgroundColor(Color::whiteColor());
  const float ratings[] = {0, 2.5f, 3.7f, 5};
  std::vector<pf::Ref<QVBookReviewsStar>> rows;
  for (int i = 0; i < 4; ++i) {
    auto star = QVBookReviewsStar::starWithFrame(makeRect(10, 10 + i * 22, 130, 20));
    star->setIStarSize({20, 20});
    star->setIColumnSpace(5);
    star->setICurrentStarCount(ratings[i]);
    stage->addSubview(star);
    rows.push_back(star);
  }
  window()->addSubview(stage);
  stage->layoutIfNeeded();
  EXPECT_FALSE(saveSnapshot(*stage, "star-rows").empty());
  auto image = pf::ui::snapshot(*stage);
  ASSERT_TRUE(image);
  // Red grows with the rating: none at 0, all five stars at 5.
  std::vector<size_t> counts;
  for (const auto& row : rows) counts.push_back(red(image, row->frame()));
  EXPECT_EQ(counts[0], 0u);
  EXPECT_LT(counts[1], counts[2]);
  EXPECT_LT(counts[2], counts[3]);
  // Each star's share: 5 full stars against 3.7 of them.
  EXPECT_NEAR(static_cast<double>(counts[2]) / counts[3], 3.7 / 5, 0.08);
  EXPECT_NEAR(static_cast<double>(counts[1]) / counts[3], 2.5 / 5, 0.08);
}

}  // namespace
