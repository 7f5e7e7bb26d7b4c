// The layout cache of the community's tables: what is computed, what is
// kept and what is laid out again when a page is appended; the cell-class
// registry behind it; and the no-data row.
#include "reviews/qv_book_reviews_cell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/qv_functions.h"
#include "platform/testing/ui_test.h"

namespace {

// A cell whose layout records every time it is computed: the row's record
// and the width it was asked for.
class CountingCell : public QVBookReviewsCell {
 public:
  std::string className() const override { return "QVBookReviewsCacheTestCell"; }
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value& data, double width) {
    computed().push_back(data.stringValue().utf8());
    return QVBookReviewsCellLayout::layoutWithSize(pf::Size{width, 50});
  }
  static std::vector<std::string>& computed() {
    static std::vector<std::string> rows;
    return rows;
  }
};

// Answers no layout of its own: the base's nil stands in.
class SilentCell : public QVBookReviewsCell {
 public:
  std::string className() const override { return "QVBookReviewsCacheTestSilentCell"; }
};

class LayoutCacheTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerBookReviewsCellClasses();
    QVBookReviewsCell::registerCellClass<CountingCell, QVBookReviewsCell>("QVBookReviewsCacheTestCell");
    QVBookReviewsCell::registerCellClass<SilentCell, QVBookReviewsCell>("QVBookReviewsCacheTestSilentCell");
    CountingCell::computed().clear();
    cache_ = pf::make<QVBookReviewsLayoutCache>(&QVBookReviewsLayoutCache::initWithTableView,
                                                pf::ui::TableView::tableViewWithFrame(pf::makeRect(0, 0, 320, 480)));
  }

  // The layout of row `row` of `section`, whose record is the text "s<section>r<row>".
  pf::Ref<QVBookReviewsCellLayout> layout(int64_t section, int64_t row, double width = 320,
                                          const char* cls = "QVBookReviewsCacheTestCell") {
    std::string record = "s";
    record.append(std::to_string(section)).append("r").append(std::to_string(row));
    return cache_->cellLayoutWithClass_withCellWidth_withObject_withIndexPath(
        pf::classNamed(cls), width, pf::Value(record), pf::ui::IndexPath::forRow_inSection(row, section));
  }
  // Lays out rows 0..count-1 of the section.
  void layoutRows(int64_t section, int64_t count) {
    for (int64_t row = 0; row < count; ++row) layout(section, row);
  }
  std::vector<std::string>& computed() { return CountingCell::computed(); }

  pf::Ref<QVBookReviewsLayoutCache> cache_;
};

TEST_F(LayoutCacheTest, AStoredLayoutIsAnsweredForItsWidthOnly) {
  // A list shown from the cache before its table had its width lays its
  // rows out narrow first; at the real width they are laid out again.
  auto narrow = layout(0, 2, 0);
  ASSERT_TRUE(narrow);
  auto first = layout(0, 2, 320);
  ASSERT_TRUE(first);
  EXPECT_NE(first, narrow);
  EXPECT_EQ(first->cellSize(), (pf::Size{320, 50}));
  EXPECT_EQ(layout(0, 2, 320), first);
  EXPECT_EQ(computed(), (std::vector<std::string>{"s0r2", "s0r2"}));
  EXPECT_EQ(cache_->layoutCount(), 1u) << "one layout a row, for the latest width";
  EXPECT_EQ(QVBookReviewsLayoutCache::keyWithIndexPath(pf::ui::IndexPath::forRow_inSection(2, 0)), "Section:0;Row:2");
}

TEST_F(LayoutCacheTest, OnlyCellClassesWithALayoutAreStored) {
  // A class that is not a community cell, one that answers nil, and none.
  for (const char* cls : {"View", "QVBookReviewsCacheTestSilentCell", "QVBookReviewsCell"}) {
    SCOPED_TRACE(cls);
    EXPECT_FALSE(layout(0, 0, 320, cls));
  }
  EXPECT_FALSE(cache_->cellLayoutWithClass_withCellWidth_withObject_withIndexPath(
      nullptr, 320, pf::Value(), pf::ui::IndexPath::forRow_inSection(0, 0)));
  EXPECT_EQ(cache_->layoutCount(), 0u);
  EXPECT_TRUE(layout(0, 0)) << "a row without a layout is asked again next time";
}

TEST_F(LayoutCacheTest, AppendingToTheLastSectionLaysOutOnlyItsFormerLastRowAgain) {
  cache_->setSectionCount(1);
  cache_->setSection_count(0, 3);
  layoutRows(0, 3);
  computed().clear();

  cache_->setSection_count(0, 3);  // the same count: nothing changes
  layoutRows(0, 3);
  EXPECT_TRUE(computed().empty());

  cache_->setSection_count(0, 5);
  layoutRows(0, 5);
  EXPECT_EQ(computed(), (std::vector<std::string>{"s0r2", "s0r3", "s0r4"}));
}

TEST_F(LayoutCacheTest, ASectionThatIsNotTheLastKeepsItsLayouts) {
  cache_->setSectionCount(2);
  cache_->setSection_count(0, 2);
  cache_->setSection_count(1, 2);
  layoutRows(0, 2);
  layoutRows(1, 2);
  computed().clear();

  cache_->setSection_count(0, 4);
  cache_->setSection_count(1, 3);
  layoutRows(0, 2);
  layoutRows(1, 3);
  EXPECT_EQ(computed(), (std::vector<std::string>{"s1r1", "s1r2"}));
}

TEST_F(LayoutCacheTest, ClearForgetsEveryLayoutAndCount) {
  cache_->setSectionCount(1);
  cache_->setSection_count(0, 2);
  layoutRows(0, 2);
  cache_->clear();
  EXPECT_EQ(cache_->sectionCount(), 0u);
  EXPECT_EQ(cache_->layoutCount(), 0u);
  computed().clear();
  layoutRows(0, 2);
  EXPECT_EQ(computed(), (std::vector<std::string>{"s0r0", "s0r1"}));
  // The old count is gone too: a new count removes nothing.
  cache_->setSectionCount(1);
  cache_->setSection_count(0, 5);
  EXPECT_EQ(cache_->layoutCount(), 2u);
}

TEST_F(LayoutCacheTest, CellsAreMadeByClassNameWithTheirIdentifier) {
  const std::string identifier = QVBookReviewsCell::identifierWithClassName("QVBookReviewsCacheTestCell");
  EXPECT_EQ(identifier, "QVBookReviewsCacheTestCell_Identifier");
  auto cell = QVBookReviewsCell::cellWithClassName("QVBookReviewsCacheTestCell", identifier);
  ASSERT_TRUE(std::dynamic_pointer_cast<CountingCell>(cell));
  EXPECT_EQ(cell->reuseIdentifier(), identifier);
  EXPECT_EQ(cell->cellPosition(), 0u);
  EXPECT_EQ(cell->selectionStyle(), pf::ui::TableViewCellSelectionStyle::None);
  EXPECT_FALSE(QVBookReviewsCell::cellWithClassName("View", "x"));
  EXPECT_FALSE(QVBookReviewsCell::cellWithClassName("NoSuchCell", "x"));
}

TEST_F(LayoutCacheTest, TheNoDataRowIs44PointsHighWithItsTextCentred) {
  for (const pf::Value& record : {pf::Value(), pf::Value("anything")}) {
    auto layout = QVBookReviewsCell::layoutWithClass(pf::classNamed("QVBookReviewsNoDataCell"), record, 300);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->cellSize(), (pf::Size{300, 44}));
  }
  auto cell = pf::make<QVBookReviewsNoDataCell>(&QVBookReviewsNoDataCell::initWithStyle_reuseIdentifier,
                                                pf::ui::TableViewCellStyle::Default,
                                                QVBookReviewsNoDataCell::kIdentifier);
  EXPECT_EQ(cell->label()->text(), pf::String("没有数据"));
  cell->setNoDataDesc(pf::String("还没有书评"));
  cell->setFrame(pf::makeRect(0, 0, 300, 44));
  cell->layoutIfNeeded();
  const pf::Size text = QVSingleLineTextSize(pf::String("还没有书评"), cell->label()->font());
  EXPECT_EQ(cell->label()->frame(), pf::makeRect((300 - text.width) / 2, (44 - text.height) / 2, text.width, text.height));
}

}  // namespace
