// The rows of the review search: the word row's count text, cut name and
// separator by position, and the result row's author line, frames,
// separator and "更多书评" button.
#include "reviews/qv_book_reviews_search_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/qv_functions.h"
#include "platform/system/screen.h"
#include "platform/testing/ui_test.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/reviews_classes.h"
#include "ui/qv_book_reviews_ui_property.h"

namespace {

using pf::makeRect;
using pf::Rect;

constexpr double kWidth = 320;

// The count text is left unset, so a test can tell that the layout filled it in.
pf::Ref<QVBookReviewsSearchWord> word(const std::string& name, int64_t count, int64_t position) {
  auto w = pf::make<QVBookReviewsSearchWord>(&pf::Object::init);
  w->name_ = name;
  w->count_ = count;
  w->cellPosition_ = position;
  return w;
}

pf::Ref<QVBookReviewsSearchResult> result(int64_t position) {
  auto r = pf::make<QVBookReviewsSearchResult>(&pf::Object::init);
  r->bookName_ = "论语";
  r->bookAuthor_ = "孔子";
  r->comment_ = "常读常新，每次翻开都有不同的体会。";
  r->subjectId_ = 10001;
  r->reviewId_ = 100010;
  r->cellPosition_ = position;
  return r;
}

// A missing key gives a rectangle of -1s rather than zeros, so a frame that was never set cannot
// pass for the zero frame of an absent separator.
Rect frame(const pf::Ref<QVBookReviewsCellLayout>& layout, const char* key) {
  return layout->frame(key).value_or(makeRect(-1, -1, -1, -1));
}

// Keeps the areas in the order reported, so a test sees how many taps got through as well as which
// area they named.
class Recorder : public pf::Object, public QVBookReviewsSearchResultCellDelegate {
 public:
  std::string className() const override { return "QVBookReviewsSearchCellsTestDelegate"; }
  void bookReviewsSearchResultCell_area(QVBookReviewsSearchResultCell&, unsigned area) override {
    areas.push_back(area);
  }
  std::vector<unsigned> areas;
};

// Holds the search group of the shared UI properties for the length of each test, since the cells
// and the expected cover size read from it; TearDown gives it up before the base fixture goes
// down.
class BookReviewsSearchCellsTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerReviewsClasses();
    QVBookReviewsUIProperty::shareProperty()->initDetailUIProperty(QVBookReviewsUIProperty::kGroupSearch);
  }
  void TearDown() override {
    QVBookReviewsUIProperty::shareProperty()->cleanupDetailUIProperty(QVBookReviewsUIProperty::kGroupSearch);
    UiTest::TearDown();
  }
  // Takes a record through the order the cells rely on: the layout is computed first, which also
  // fills the composed text, then record, layout and frame are set, and layoutIfNeeded brings on
  // layoutSubviews. The cell is put in the window so that taps can reach it.
  template <class C>
  pf::Ref<C> show(const pf::Value& data) {
    auto cell = pf::make<C>(&C::initWithStyle_reuseIdentifier, pf::ui::TableViewCellStyle::Default, std::string("c"));
    auto layout = C::layoutWithData_withCellWidth(data, kWidth);
    cell->setData(data);
    cell->setLayout(layout);
    cell->setFrame(makeRect(0, 0, kWidth, C::kHeight));
    // The cell holds its delegate weakly, so the fixture's recorder_ is what keeps it alive.
    cell->setDelegate(recorder_);
    window()->addSubview(cell);
    cell->layoutIfNeeded();
    return cell;
  }
  static double pixel() { return 1 / pf::Screen::mainScreen()->scale(); }

  pf::Ref<Recorder> recorder_ = pf::make<Recorder>(&pf::Object::init);
};

TEST_F(BookReviewsSearchCellsTest, WordRowShowsTheCountAtTheRightAndCutsLongNames) {
  auto w = word("论语", 12, kQVBookReviewsCellPositionFirst);
  auto layout = QVBookReviewsSearchWordsCell::layoutWithData_withCellWidth(pf::Value(w), kWidth);
  ASSERT_TRUE(layout);
  EXPECT_EQ(w->countDesc_.stringValue(), pf::String("约12个结果"));
  EXPECT_EQ(frame(layout, kQVBookReviewsSearchWordCountFrame).maxX(), kWidth - 20);
  EXPECT_EQ(frame(layout, kQVBookReviewsSearchWordNameFrame).minX(), 23);
  EXPECT_EQ(layout->cellSize()->height, 40);

  auto longWord = word("一个很长很长很长很长很长很长很长很长很长很长的书名", 3, kQVBookReviewsCellPositionFirst);
  auto cut = QVBookReviewsSearchWordsCell::layoutWithData_withCellWidth(pf::Value(longWord), kWidth);
  EXPECT_EQ(frame(cut, kQVBookReviewsSearchWordNameFrame).width(), 185);
  // The count may begin no earlier than 23 + 185 + 10 = 218; half a point is allowed for rounding.
  EXPECT_GE(frame(cut, kQVBookReviewsSearchWordCountFrame).minX(), 23 + 185 + 10 - 0.5);

  // Each layout answers the other row's record with null rather than measuring it.
  EXPECT_FALSE(QVBookReviewsSearchWordsCell::layoutWithData_withCellWidth(pf::Value(result(1)), kWidth));
  EXPECT_FALSE(QVBookReviewsSearchResultCell::layoutWithData_withCellWidth(pf::Value(w), kWidth));
}

// A lone row keeps its separator, and both row types are held to the same rule although one
// applies it when drawing and the other when measuring.
TEST_F(BookReviewsSearchCellsTest, OnlyTheLastOfSeveralRowsLosesItsSeparator) {
  struct Case {
    int64_t position;
    bool separator;
  } const cases[] = {
      {kQVBookReviewsCellPositionFirst, true},
      {kQVBookReviewsCellPositionMiddle, true},
      {kQVBookReviewsCellPositionLast, false},
      {kQVBookReviewsCellPositionOnly, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("position " + std::to_string(c.position));
    auto words = show<QVBookReviewsSearchWordsCell>(pf::Value(word("论语", 2, c.position)));
    // An absent separator has the zero rectangle, not a hidden flag; a present one is 320 - 28 =
    // 292 wide here, after margins of 13 and 15.
    EXPECT_EQ(words->seperatorView()->frame(),
              c.separator ? makeRect(13, 40 - pixel(), kWidth - 28, pixel()) : Rect{});
    auto results = show<QVBookReviewsSearchResultCell>(pf::Value(result(c.position)));
    EXPECT_EQ(results->seperatorView()->frame(),
              c.separator ? makeRect(15, 140 - pixel(), kWidth - 30, pixel()) : Rect{});
    // Both cells sit at the window's origin, so they are taken out before the next position is
    // shown.
    words->removeFromSuperview();
    results->removeFromSuperview();
  }
}

TEST_F(BookReviewsSearchCellsTest, ResultRowNamesTheAuthorAndItsButtonTellsArea1) {
  auto r = result(kQVBookReviewsCellPositionOnly);
  auto cell = show<QVBookReviewsSearchResultCell>(pf::Value(r));
  const pf::Size cover = QVBookReviewsUIProperty::shareProperty()->iCoverSmallImageSize();
  EXPECT_EQ(r->bookAuthorDesc_.stringValue(), pf::String("孔子 著"));
  EXPECT_EQ(cell->labelAuthor()->text(), pf::String("孔子 著"));
  EXPECT_EQ(cell->coverImageView()->frame(), makeRect(15, 15, cover.width, cover.height));
  EXPECT_EQ(cell->labelTitle()->frame().minX(), cover.width + 25);
  EXPECT_EQ(cell->buttonMore()->frame().minY(), 15 + cover.height + 15);
  // The review must end above the bottom margin of 15, so at 125 at the latest, give or take the
  // rounding.
  EXPECT_LE(cell->labelContent()->frame().maxY(), 140 - 15 + 0.5);

  const Rect button = cell->buttonMore()->frame();
  // The cell is at the window's origin, so the button's centre in cell coordinates is also the
  // point to tap in the window.
  tap({button.minX() + button.width() / 2, button.minY() + button.height() / 2});
  EXPECT_EQ(recorder_->areas, (std::vector<unsigned>{1}));
  tap({15 + cover.width / 2, 15 + cover.height / 2});
  EXPECT_EQ(recorder_->areas, (std::vector<unsigned>{1})) << "the cover reports nothing";
}

}  // namespace
