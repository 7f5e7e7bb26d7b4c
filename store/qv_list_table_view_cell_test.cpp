// A store list row for the books a list may bring: the price side, the
// cover address, the recommendation and the count line of each style, and
// the row heights the page gives titles of one and two lines.
#include "store/qv_list_table_view_cell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "foundation/qv_font.h"

#include "platform/testing/ui_test.h"
#include "store/qv_store_book_list_view_controller.h"
#include "store/store_classes.h"

namespace {

// Builds rows from plain dictionaries, so that a case names just the fields it is about. The style
// goes in before the book, because the count line is chosen while the book is set.
class ListRowTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerStoreClasses();
  }
  static pf::Ref<QVBook> book(pf::Dictionary fields) {
    // A book without a name gets a short one, so the title takes one line unless a test asks for
    // more.
    if (fields.get("bookName").isNil()) fields.set("bookName", "论语");
    return QVObject::withDictionary<QVBook>(fields);
  }
  static pf::Ref<QVListTableViewCell> row(unsigned style, const pf::Ref<QVBook>& model) {
    // 110 is the height the page gives a one-line title in a style without a count line.
    auto cell = pf::make<QVListTableViewCell>(&QVListTableViewCell::initWithFrame, pf::makeRect(0, 0, 320, 110));
    cell->setCellListStyle(style);
    cell->setListBookModel(model);
    return cell;
  }
};

// The first case sets both flags and both prices, which proves the order of the checks: free wins
// and the prices stay empty. The text cases show that flags and amounts given as strings are read
// like numbers.
TEST_F(ListRowTest, ThePriceSideShowsTheWordOrBothPrices) {
  struct Case {
    const char* what;
    pf::Dictionary fields;
    const char* word;
    const char* current;
    const char* paper;
    bool crossed;
  } cases[] = {
      {"free, prices ignored", {{"freeBook", 1}, {"isBorrow", 1}, {"iosPrice", 600}, {"paperBookPrice", 2500}},
       "免费", "", "", false},
      {"free as text", {{"freeBook", "1"}, {"iosPrice", "600"}}, "免费", "", "", false},
      {"borrowable", {{"freeBook", 0}, {"isBorrow", 1}, {"iosPrice", 600}}, "借阅", "", "", false},
      {"priced", {{"freeBook", 0}, {"isBorrow", 0}, {"iosPrice", 600}, {"paperBookPrice", 2500}}, "", "￥6.00",
       "￥25.00", true},
      {"prices as text", {{"iosPrice", "199"}, {"paperBookPrice", "1000"}}, "", "￥1.99", "￥10.00", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto cell = row(0, book(c.fields));
    EXPECT_EQ(cell->freeOrBorrowLabel()->text(), pf::String(c.word));
    EXPECT_EQ(cell->currentPriceLabel()->text(), pf::String(c.current));
    EXPECT_EQ(cell->paperPriceLabel()->text(), pf::String(c.paper));
    EXPECT_EQ(cell->paperPriceLabel()->labelLine(), c.crossed);
  }
  // The two prices sit one above the other around the row's middle.
  auto cell = row(0, book({{"iosPrice", 600}, {"paperBookPrice", 2500}}));
  // The vertical places come from layoutSubviews alone, so the row has to be laid out before its
  // frames are compared.
  cell->setFrame(pf::makeRect(0, 0, 320, 110));
  cell->layoutIfNeeded();
  // The middle is 55. The current price ends 4 points above it, from 37 to 51, and the paper price
  // starts 4 points below it, at 59.
  EXPECT_EQ(cell->currentPriceLabel()->frame(), pf::makeRect(257, 55 - 14 - 4, 50, 14));
  EXPECT_EQ(cell->paperPriceLabel()->frame(), pf::makeRect(257, 55 + 4, 55, 17));
  EXPECT_EQ(cell->freeOrBorrowLabel()->frame(), pf::makeRect(257, 55 - 7, 45, 14));
  EXPECT_EQ(cell->segLineImgView()->frame(), pf::makeRect(0, 109, 320, 1));
}

TEST_F(ListRowTest, TheCoverAndTheRecommendation) {
  auto cell = row(0, book({{"editorRecommend", "好书"}}));
  EXPECT_EQ(cell->recommendLabel()->text(), pf::String("好书"));
  EXPECT_EQ(cell->coverView()->frame(), pf::makeRect(15, 15, 56, 80));
  // Centres are compared because the shadow's size comes from its image, not from a constant.
  EXPECT_EQ(cell->coverShadowView()->center(), cell->coverView()->center());
  // Only the last list size of the address becomes the smaller one.
  EXPECT_EQ(QVListTableViewCell::coverURLForImageURL("http://h/cover_c_/1_cover_c_.png"),
            "http://h/cover_c_/1_cover_e_.png");
  EXPECT_EQ(QVListTableViewCell::coverURLForImageURL("http://h/1_cover_b_.png"), "http://h/1_cover_b_.png");
  for (const char* placeholder : {"", "无", "null"}) {
    SCOPED_TRACE(placeholder);
    EXPECT_EQ(row(0, book({{"editorRecommend", placeholder}}))->recommendLabel()->text(),
              pf::String(QVListTableViewCell::kDefaultRecommend));
  }
  // A book with no recommendation field at all ends at the same default text as an empty one.
  EXPECT_EQ(row(0, book({}))->recommendLabel()->text(), pf::String(QVListTableViewCell::kDefaultRecommend));
}

// One book serves every style, so the style alone decides the line. Styles 1 and 11 read the same
// number, 1234, and differ in icon and wording; the comment count is given as text to cover the
// conversion.
TEST_F(ListRowTest, TheCountLineOfEachStyle) {
  auto model = book({{"saleQutity", 1234}, {"commentQutity", "56"}, {"riseNum", 12}});
  struct Case {
    unsigned style;
    const char* icon;
    const char* text;
  } cases[] = {
      {1, "IPHONE_BAND_READ", "1234人已看"},   {2, "IPHONE_BAND_COMMENT", "56条评论"},
      {3, "IPHONE_BAND_UP", "上升12位"},        {11, "IPHONE_BAND_DOWNLOAD", "1234次下载"},
      {0, nullptr, ""},                        {4, nullptr, ""},
      {5, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    auto cell = row(c.style, model);
    EXPECT_EQ(cell->countLabel()->text(), pf::String(c.text));
    EXPECT_EQ(cell->countIconView()->isHidden(), c.icon == nullptr);
    // A style without an icon has no image or position to check.
    if (c.icon == nullptr) continue;
    EXPECT_TRUE(cell->countIconView()->image()) << c.icon << " is missing from the bundle";
    const pf::Rect recommend = cell->recommendLabel()->frame();
    // The icon stands at the text column's left edge, 15 + 56 + 10 = 81, and 8 points under the
    // recommendation, whose height depends on the face and is therefore read from the row.
    EXPECT_EQ(cell->countIconView()->frame(), pf::makeRect(81, recommend.maxY() + 8, 10, 10));
    EXPECT_EQ(cell->countLabel()->frame(), pf::makeRect(95, recommend.maxY() + 8, 170, 10));
  }
}

TEST_F(ListRowTest, TheSameBookAgainLeavesTheRowAlone) {
  auto model = book({{"iosPrice", 600}, {"paperBookPrice", 2500}});
  auto cell = row(0, model);
  // The marker shows whether the second call refilled the row: a refill would put the price back
  // in its place.
  cell->currentPriceLabel()->setText("changed");
  cell->setListBookModel(model);
  EXPECT_EQ(cell->currentPriceLabel()->text(), pf::String("changed"));
  // Another book clears what the last one showed.
  cell->setListBookModel(book({{"freeBook", 1}}));
  // The free book sets no price, so an empty label here proves that the old text was cleared.
  EXPECT_EQ(cell->currentPriceLabel()->text(), pf::String());
  EXPECT_EQ(cell->freeOrBorrowLabel()->text(), pf::String("免费"));
}

TEST_F(ListRowTest, RowHeightsFollowTheTitleAndTheStyle) {
  const pf::String oneLine = "论语(电子书)";
  // Without its mark this title has 20 characters. At 14 points each they need 280 points, and a
  // line of 142 holds 10 of them, so the title fills two lines.
  const pf::String twoLines = "唐诗三百首新编注释本唐诗三百首新编注释本(电子书)";
  struct Case {
    unsigned style;
    // A reference suffices because both strings are declared before the table and outlive it.
    const pf::String& title;
    double height;
  } cases[] = {{3, twoLines, 145}, {1, oneLine, 120}, {11, oneLine, 120}, {5, twoLines, 130}, {5, oneLine, 110},
               {0, oneLine, 110}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    // Styles 1 and 11 give a one-line title 10 points more than styles 0 and 5, and in style 5 a
    // second title line adds 20.
    EXPECT_EQ(QVStoreBookListViewController::rowHeightForStyle(c.style, c.title), c.height) << c.title.utf8();
  }
  // The title goes without its e-book mark. It takes 37 points on two
  // lines and 15 on one, or what the face's lines need where that is more
  // (one line is drawn 4 points down).
  const double line = QVFont::systemFontOfSize(14)->lineHeight();
  // The 4 is the title label's line spacing, counted once for the single gap between two lines.
  // With a line height of 17 this gives max(37, 38 + 2) = 40, and the one-line height below gives
  // max(15, 17 + 6) = 23.
  const double two = std::max(37.0, std::ceil(2 * line + 4) + 2);
  const double one = std::max(15.0, std::ceil(line) + 6);
  auto cell = row(0, book({{"bookName", twoLines}}));
  EXPECT_EQ(cell->titleLabel()->text(), pf::String("唐诗三百首新编注释本唐诗三百首新编注释本"));
  EXPECT_EQ(cell->titleLabel()->frame(), pf::makeRect(81, 15, 142, two));
  // The author follows the title's real height: with a title of 40 it starts at 15 + 40 + 8 = 63.
  EXPECT_EQ(cell->authorLabel()->frame(), pf::makeRect(81, 15 + two + 8, 170, 14));
  EXPECT_EQ(row(0, book({{"bookName", oneLine}}))->titleLabel()->frame(), pf::makeRect(81, 15, 142, one));
}

}  // namespace
