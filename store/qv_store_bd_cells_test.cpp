// The book detail's cover block and rows: the kinds' heights, pieces and
// events, the card pieces, the folding description, the facts row, the
// favourite/share/cart row, the review rows' taps and the reload of the
// enclosing table.
#include "store/qv_store_bd_cells.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/qv_global.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "app/screens/qv_navigation.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/table_view.h"
#include "store/qv_book_detail_preview.h"
#include "store/qv_book_detail_top_info_view.h"
#include "store/qv_store_bd_review_cells.h"
#include "store/store_classes.h"
#include "ui/qv_picture_checks.h"

namespace {

using pf::makeRect;
using Bg = QVBookDetailCellBgView;

// The picture the application shows under `key` (named pictures are read
// anew each time, so they are compared by their pixels).
bool showsPicture(const pf::Ref<pf::gfx::Image>& image, const char* key) {
  // The stored picture is looked up again on every call, so a caller passes only the key and never
  // holds a picture that could go stale.
  return qv_picture::samePicture(image, QVUtility::imageNamed(key));
}

// Frames with fractions of a point, compared to a thousandth.
::testing::AssertionResult sameFrame(const pf::Rect& a, const pf::Rect& b) {
  // The share row divides 290 points by three, which gives 96.666…, so equal frames can differ in
  // their last bits depending on the order of the sums.
  const double e = 1e-3;
  // Origin and size are each held to the tolerance on their own. The bound is strict, and a NaN in
  // either rectangle fails it because every comparison with NaN is false.
  if (std::abs(a.minX() - b.minX()) < e && std::abs(a.minY() - b.minY()) < e && std::abs(a.width() - b.width()) < e &&
      std::abs(a.height() - b.height()) < e)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << pf::describe(a) << " is not " << pf::describe(b);
}

// The middle of a view, in the window's points.
pf::Point centre(const pf::Ref<pf::ui::View>& v) {
  // The midpoint is taken in the view's own coordinates and then converted, with nullptr standing
  // for the window. The view has to be placed in the window and laid out first, or the tap lands
  // elsewhere.
  return v->convertPoint_toView(pf::Point{v->bounds().width() / 2, v->bounds().height() / 2}, nullptr);
}

// Makes a row through the table cell initializer with a reuse identifier, as a table would, but
// leaves it outside any table. Tests that need a table wrap the row with sourceOf and tableWith.
template <class T>
pf::Ref<T> row() {
  return pf::make<T>(&pf::ui::TableViewCell::initWithStyle_reuseIdentifier, pf::ui::TableViewCellStyle::Default,
                     std::string("row"));
}

// A table of one row that shows the given cell at its own height and counts
// how often it was asked for it.
class OneRowSource : public pf::Object, public pf::ui::TableViewDataSource, public pf::ui::TableViewDelegate {
 public:
  int64_t tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) override { return 1; }
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView&,
                                                                 const pf::ui::IndexPath&) override {
    // Tests note this count before an action and expect a larger one afterwards; that is how they
    // see that the table was reloaded.
    ++asked;
    // The same cell object is handed out each time, so what a test set on it, such as the fold
    // state, is still there after a reload.
    return cell;
  }
  // The height is read from the cell at every request, so a reload picks up a row that has grown
  // or shrunk since the last one.
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView&, const pf::ui::IndexPath&) override {
    return cell->heightOfCell();
  }
  pf::Ref<QVStoreBookDetailCell> cell;
  int asked = 0;
};

class BookDetailRowsTest : public pf::testing::UiTest {
 protected:
  // The base's set-up runs first, then the store classes are registered, both before a test body
  // makes its first cell or model.
  void SetUp() override {
    UiTest::SetUp();
    registerStoreClasses();
  }

  // The caller keeps the returned source in a local variable for as long as it uses the table, and
  // reads its counter there.
  static pf::Ref<OneRowSource> sourceOf(pf::Ref<QVStoreBookDetailCell> cell) {
    auto source = pf::make<OneRowSource>();
    source->cell = std::move(cell);
    return source;
  }
  // Shows the source's row as the only row of a table in the window.
  pf::Ref<pf::ui::TableView> tableWith(const pf::Ref<OneRowSource>& source) {
    auto table = pf::ui::TableView::tableViewWithFrame(makeRect(0, 0, 320, 568));
    // One object serves as data source and delegate, so the row and its height come from the same
    // cell. Both are set before the first load.
    table->setDataSource(source);
    table->setDelegate(source);
    window()->addSubview(table);
    table->reloadData();
    // Lays the table out at once, so the requests of the first load are already in the counter
    // when a test takes its starting value.
    table->layoutIfNeeded();
    return table;
  }

  // Builds a review from a dictionary, the way a reply would carry it. The date is the same for
  // every review, and the layout test expects exactly that text in the date label.
  static pf::Ref<QVStoreBookReviewModel> review(const char* name, const char* comment, const char* avatar = "") {
    return QVObject::withDictionary<QVStoreBookReviewModel>(pf::Dictionary{{"custNickName", name},
                                                                           {"comment", comment},
                                                                           {"custImg", avatar},
                                                                           {"createTimeString", "2026-12-01"}});
  }

  // The purchase flags sit beside the book and not inside it, so tests can vary what the reader
  // owns without touching the book's own fields.
  static pf::Ref<QVStoreBookInfoModel> bookModel(pf::Dictionary ebook, int isBuy = 0, int isBorrow = 0) {
    return QVObject::withDictionary<QVStoreBookInfoModel>(
        pf::Dictionary{{"isBuy", isBuy}, {"isBorrow", isBorrow}, {"ebook", ebook}});
  }
};

// Rows are checked as freshly made, without a model, so the heights are the fixed parts alone: a
// celebrity review is 0 points of comment plus 70, a user review 0 plus 85.
TEST_F(BookDetailRowsTest, KindsHaveTheirHeightPieceAndEvent) {
  struct Case {
    const char* name;
    // A factory and not a finished cell, so that each row is made inside the loop, under the trace
    // that names its kind.
    std::function<pf::Ref<QVStoreBookDetailCell>()> make;
    double height;
    unsigned bgType;
    bool topLine;
    unsigned eventType;
    bool selectable;
  };
  const Case cases[] = {
      {"share", [] { return row<QVStoreBDShareCell>(); }, 75, Bg::kNoPiece, false, 0, false},
      {"title", [] { return row<QVStoreBDTitleStyleCell>(); }, 47, Bg::kTopPiece, false, 0, false},
      {"catalogue", [] { return row<QVStoreBDEnterCatalogCell>(); }, 60, Bg::kWholeCard, false, 1, true},
      {"enter reviews", [] { return row<QVStoreBDEnterReviewCell>(); }, 60, Bg::kBottomWithTop, false, 0, true},
      {"also bought", [] { return row<QVStoreBDAlsoBuyCell>(); }, 245, Bg::kWholeCard, false, 0, true},
      {"description", [] { return row<QVStoreBDDescriptionCell>(); }, 30, Bg::kBottomPiece, true, 0, false},
      {"facts", [] { return row<QVStoreBDMoreBookInfoCell>(); }, 30, Bg::kBottomPiece, true, 0, true},
      {"celebrity review", [] { return row<QVStoreBDStarReviewCell>(); }, 70, Bg::kMiddlePiece, true, 0, true},
      {"user review", [] { return row<QVStoreBDNormalReviewCell>(); }, 85, Bg::kMiddlePiece, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = c.make();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->heightOfCell(), c.height);
    EXPECT_EQ(cell->bgView()->bgType(), c.bgType);
    // The selected background must be the same piece as the normal one, or a pressed row would
    // show another card shape than its neighbours continue.
    EXPECT_EQ(cell->selectedBgView()->bgType(), c.bgType);
    EXPECT_EQ(cell->bgView()->showTopLine(), c.topLine);
    EXPECT_EQ(cell->eventType(), c.eventType);
    EXPECT_EQ(cell->selectionStyle() != pf::ui::TableViewCellSelectionStyle::None, c.selectable);
    EXPECT_EQ(cell->backgroundView(), cell->bgView());
    EXPECT_EQ(cell->selectedBackgroundView(), cell->selectedBgView());
    // Colours are compared through their descriptions, that is by value, because the two sides
    // need not be the same object.
    EXPECT_EQ(cell->selectedBgView()->blockColor()->description(),
              pf::gfx::Color::colorWithHex(Bg::kLineGrey)->description());
  }
  // The gap below the card differs by kind: the description's card ends 10 points above the row's
  // bottom, while the title row carries 20.
  EXPECT_EQ(row<QVStoreBDDescriptionCell>()->bgView()->bottomDistance(), 10);
  EXPECT_EQ(row<QVStoreBDTitleStyleCell>()->bgView()->bottomDistance(), 20);
}

TEST_F(BookDetailRowsTest, CardPiecesOpenWhereTheCardRunsOn) {
  const pf::Size size{320, 100};
  // Reports whether a path has a closing element anywhere. The outline is closed only for pieces
  // that have all four edges, and open where the card goes on into the next row.
  auto closed = [](const pf::gfx::BezierPath& path) {
    for (const auto& e : path.elements())
      if (e.type == pf::gfx::BezierPath::ElementType::Close) return true;
    return false;
  };
  struct Case {
    unsigned type;
    bool outlineClosed;
    double fillTop, fillBottom;  // of the filled area
  };
  // The row is 100 high with a bottom distance of 20, so a card that ends here is filled to 100 -
  // 20 - 0.5 = 79.5. A side with an edge is inset by half a point, and a side that runs on reaches
  // the row's border, 0 or 100, so that no gap shows between rows.
  const Case cases[] = {
      {Bg::kWholeCard, true, 0.5, 79.5},     // ends 20 above the bottom
      {Bg::kTopPiece, false, 0.5, 100},      // runs on under the next row
      {Bg::kBottomPiece, false, 0, 79.5},    // continues the card above
      {Bg::kBottomWithTop, true, 0.5, 79.5}, // its own top edge
      {Bg::kMiddlePiece, false, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const auto piece = Bg::pieceForType(c.type, size, 3, 20);
    const pf::Rect fill = piece.fill->bounds();
    // The sides are the same for every piece: 15.5 from the left, and 320 - 15.5 = 304.5 on the
    // right. Pieces in neighbouring rows therefore line up.
    EXPECT_NEAR(fill.minX(), 15.5, 0.01);
    EXPECT_NEAR(fill.maxX(), 304.5, 0.01);
    EXPECT_NEAR(fill.minY(), c.fillTop, 0.01);
    EXPECT_NEAR(fill.maxY(), c.fillBottom, 0.01);
    EXPECT_EQ(closed(*piece.outline), c.outlineClosed);
  }
  // The middle piece outlines only its two sides: nothing runs across.
  const auto middle = Bg::pieceForType(Bg::kMiddlePiece, size, 3, 20);
  for (const auto& e : middle.outline->elements()) {
    // Each line must end on one of the two sides. Both numbers are exact in binary, so plain
    // equality is enough here.
    if (e.type == pf::gfx::BezierPath::ElementType::LineTo) { EXPECT_TRUE(e.points[0].x == 15.5 || e.points[0].x == 304.5); }
  }
  EXPECT_TRUE(Bg::pieceForType(Bg::kNoPiece, size, 3, 20).fill->isEmpty());
  // 9 is none of the pieces listed above. An unknown type gives an empty path and not some default
  // card.
  EXPECT_TRUE(Bg::pieceForType(9, size, 3, 20).outline->isEmpty());
}

TEST_F(BookDetailRowsTest, DescriptionFoldsAboveItsLimit) {
  struct Case {
    double measured;
    bool folds;
    double folded, unfolded;
  };
  // The limit is 185 and still counts as fitting; 186 is the first height that folds. Folded, it
  // is cut to 185, and unfolded it is shown whole. Heights up to the limit come out the same
  // either way.
  const Case cases[] = {{40, false, 40, 40}, {185, false, 185, 185}, {186, true, 185, 186}, {900, true, 185, 900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.measured);
    EXPECT_EQ(QVStoreBDDescriptionCell::foldsAt(c.measured), c.folds);
    EXPECT_EQ(QVStoreBDDescriptionCell::shownHeightFor(c.measured, true), c.folded);
    EXPECT_EQ(QVStoreBDDescriptionCell::shownHeightFor(c.measured, false), c.unfolded);
  }

  auto shortRow = row<QVStoreBDDescriptionCell>();
  shortRow->setDesc("一句话的简介。");
  EXPECT_TRUE(shortRow->foldButton()->isHidden());
  // A text that does not fold adds 30 to its own height, 15 above the label and 15 below, and
  // leaves no room for the button.
  EXPECT_EQ(shortRow->heightOfCell(), shortRow->descHeight() + 30);
  // The width is the row's 320 less 30 on each side.
  EXPECT_EQ(shortRow->descLabel()->frame(), makeRect(30, 15, 260, shortRow->descHeight()));

  // A long text in a table: folded at first, whole after a tap, and folded
  // again after another, the table asking for the row each time.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "学而时习之，不亦说乎？有朋自远方来，不亦乐乎？";
  auto cell = row<QVStoreBDDescriptionCell>();
  cell->setDesc(pf::String(text));
  // Everything below needs a row that folds, so the test stops here if the text turns out too
  // short.
  ASSERT_GT(cell->descHeight(), QVStoreBDDescriptionCell::kFoldHeight);
  auto source = sourceOf(cell);
  auto table = tableWith(source);
  const auto path = pf::ui::IndexPath::forRow_inSection(0, 0);
  EXPECT_TRUE(cell->isFolded());
  EXPECT_FALSE(cell->foldButton()->isHidden());
  EXPECT_EQ(cell->descLabel()->frame().height(), 185);
  // The button starts 5 points under the folded text: 15 + 185 + 5 = 205.
  EXPECT_EQ(cell->foldButton()->frame(), makeRect(155, 205, 130, 40));
  EXPECT_EQ(cell->foldButton()->currentTitle(), pf::String("查看全部简介"));
  EXPECT_TRUE(showsPicture(cell->foldButton()->currentImage(), "IPHONE_ALL_CONTENT"));
  // With the button the extra height is 70 and not 30: the button ends at 205 + 40 = 245, and the
  // 10 points under the card make it 255.
  EXPECT_EQ(table->rectForRowAtIndexPath(path).height(), 185 + 70);

  const int askedBefore = source->asked;
  // A real tap through the window, so it also shows that the button can be reached inside the
  // table's row.
  tap(centre(cell->foldButton()));
  table->layoutIfNeeded();
  EXPECT_FALSE(cell->isFolded());
  // Only an increase is asked for, since a table may request a row more than once during one
  // reload.
  EXPECT_GT(source->asked, askedBefore);
  EXPECT_EQ(cell->descLabel()->frame().height(), cell->descHeight());
  EXPECT_EQ(cell->foldButton()->currentTitle(), pf::String("收起全部简介"));
  EXPECT_TRUE(showsPicture(cell->foldButton()->currentImage(), "IPHONE_ALL_CONTENT_FOLD"));
  // The table must have taken up the new height as well; a cell that only changed its own label
  // would leave the row at 255.
  EXPECT_EQ(table->rectForRowAtIndexPath(path).height(), cell->descHeight() + 70);

  // The handler is called directly this time, so the step does not depend on where the button
  // stands after unfolding.
  cell->foldButtonClicked();
  table->layoutIfNeeded();
  EXPECT_TRUE(cell->isFolded());
  EXPECT_EQ(table->rectForRowAtIndexPath(path).height(), 185 + 70);
  advance(0.2);
}

// The description is measured once per text, width and font, and kept for
// the rows the page makes anew at each reply: what is kept must be the
// height of that text as the fonts set it now.
TEST_F(BookDetailRowsTest, DescriptionHeightIsTheTextsAsSetNow) {
  // Two texts with very different glyph widths: a height estimated from the number of characters
  // could suit one of them but hardly both.
  std::string latin, chinese;
  for (int i = 0; i < 40; ++i) latin += "il ill lilt till; ";  // far narrower than half an em
  for (int i = 0; i < 30; ++i) chinese += "学而时习之，不亦说乎？";
  // The reference value: measures the text directly with the cell's own font, width, limit and
  // line spacing, past anything the cell may have kept.
  auto fresh = [](const std::string& text) {
    return QVTextSizeWithLineSpacing(pf::String(text), QVFont::systemFontOfSize(QVStoreBDDescriptionCell::kFontSize),
                                     320 - 2 * QVStoreBDDescriptionCell::kLeft, QVStoreBDDescriptionCell::kHeightLimit,
                                     QVStoreBDDescriptionCell::kLineSpacing)
        .height;
  };
  // Uses a new cell for each measurement, so a height that is reused must have been kept outside
  // the cell.
  auto measured = [](const std::string& text) {
    auto cell = row<QVStoreBDDescriptionCell>();
    cell->setDesc(pf::String(text));
    return cell->descHeight();
  };
  // The second round meets texts that were measured before. Alternating them shows that one text's
  // height is not returned for the other.
  for (const std::string* text : {&latin, &chinese, &latin, &chinese}) EXPECT_EQ(measured(*text), fresh(*text));
  // The same text set with the fonts instead of fixed metrics wraps
  // elsewhere: measured anew.
  const double fixed = measured(latin);
  // This switch is static and affects all text layout, so it is turned back as soon as both
  // heights are taken, before later tests measure with it.
  pf::gfx::TextLayout::setUsesFixedMetrics(false);
  const double real = measured(latin);
  const double expected = fresh(latin);
  pf::gfx::TextLayout::setUsesFixedMetrics(true);
  // Guards the check below: if both ways of setting gave the same height, a stale one would pass
  // unnoticed.
  EXPECT_NE(real, fixed);
  EXPECT_EQ(real, expected);
}

TEST_F(BookDetailRowsTest, ReloadReachesOnlyAnEnclosingTable) {
  auto loose = row<QVStoreBDStarReviewCell>();
  loose->reloadTableView();  // in no table: nothing to do
  // Setting a review ends in a reload of the enclosing table, so this too must work for a row that
  // is in none.
  loose->setReviewModel(review("读者", "好书。"));

  auto cell = row<QVStoreBDStarReviewCell>();
  auto source = sourceOf(cell);
  auto table = tableWith(source);
  // Taken after the first load, so only requests caused by the new review can raise it.
  const int asked = source->asked;
  cell->setReviewModel(review("名家", "好书。"));
  table->layoutIfNeeded();
  EXPECT_GT(source->asked, asked) << "setting a review reloads the table";
}

TEST_F(BookDetailRowsTest, FactsRowShowsOnlyWhatTheBookHas) {
  auto cell = row<QVStoreBDMoreBookInfoCell>();
  auto isbnOnly = bookModel(pf::Dictionary{{"productId", "1"}, {"isbn", "9787101003048"}});
  cell->setBookMoreInfoModel(isbnOnly);
  const auto& lines = cell->lines();
  // The lines are addressed by position from here on: publisher, publishing date, ISBN, number of
  // words. The test relies on the cell keeping these four labels through every later model.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0]->isHidden());
  EXPECT_TRUE(lines[1]->isHidden());
  EXPECT_FALSE(lines[2]->isHidden());
  EXPECT_TRUE(lines[3]->isHidden());
  EXPECT_EQ(lines[2]->text(), pf::String("ISBN: 9787101003048"));
  // The only visible line takes the first place, 15 from the top. Hidden lines leave no gap.
  EXPECT_EQ(lines[2]->frame(), makeRect(30, 15, 260, 15));
  // One line of 15 points plus the 30 that every facts row has.
  EXPECT_EQ(cell->heightOfCell(), 45);

  // The same model again changes nothing, even when its book did.
  isbnOnly->ebook()->publisher_ = pf::Value(pf::String("中华书局"));
  // The row recognises the model by its identity and not by its contents, so a change made inside
  // the same object is not picked up. Code that edits a book has to pass a new model to see it
  // here.
  cell->setBookMoreInfoModel(isbnOnly);
  EXPECT_TRUE(lines[0]->isHidden());
  EXPECT_EQ(cell->heightOfCell(), 45);

  // A different model object, so the row fills itself again and shows all four lines.
  cell->setBookMoreInfoModel(bookModel(pf::Dictionary{{"publisher", "中华书局"},
                                                      {"publishDate", "2006-12"},
                                                      {"isbn", "9787101003048"},
                                                      {"wordsNum", "16000"}}));
  for (const auto& line : lines) EXPECT_FALSE(line->isHidden());
  EXPECT_EQ(lines[0]->text(), pf::String("出版社: 中华书局"));
  EXPECT_EQ(lines[1]->text(), pf::String("出版时间: 2006-12"));
  EXPECT_EQ(lines[3]->text(), pf::String("字数: 16000"));
  // Lines follow each other every 21 points, 15 of height and a gap of 6, so the fourth starts at
  // 15 + 63 = 78.
  EXPECT_EQ(lines[3]->frame().minY(), 15 + 3 * 21);
  // Four lines and three gaps: 60 + 18 + 30 = 108.
  EXPECT_EQ(cell->heightOfCell(), 4 * 15 + 3 * 6 + 30);
  // Without a model the row falls back to its bare 30 points, so nothing of the previous book
  // remains in the height.
  cell->setBookMoreInfoModel(nullptr);
  EXPECT_EQ(cell->heightOfCell(), 30);
}

TEST_F(BookDetailRowsTest, ShareRowKeepsOnlyTheDividersOfItsLayout) {
  auto cell = row<QVStoreBDShareCell>();
  // Counts what is really in the row, by the divider's size of 1 by 40, and not the cell's own
  // list. A divider left over from an earlier layout would be counted too.
  auto dividersInRow = [&] {
    size_t count = 0;
    for (const auto& v : cell->contentView()->subviews())
      if (v->frame().size == (pf::Size{1, 40})) ++count;
    return count;
  };
  // The sequence goes both ways and repeats one state, so a layout that adds dividers without
  // taking away the old ones ends with too many.
  for (bool hide : {false, true, true, false, true}) {
    SCOPED_TRACE(hide ? "two" : "three");
    cell->hideShoppingCarBtn(hide);
    EXPECT_EQ(dividersInRow(), hide ? 1u : 2u);
    EXPECT_EQ(cell->shoppingCarBtn()->isHidden(), hide);
    EXPECT_EQ(cell->shoppingCarLabel()->isHidden(), hide);
    if (hide) {
      // Two buttons share the full width, 320 / 2 = 160 each, with the single divider on the
      // border between them.
      EXPECT_EQ(cell->collectBtn()->frame(), makeRect(0, 0, 160, 60));
      EXPECT_EQ(cell->shareBtn()->frame(), makeRect(160, 0, 160, 60));
      EXPECT_EQ(cell->dividers()[0]->frame(), makeRect(160, 10, 1, 40));
    } else {
      // Three buttons share 290 points between margins of 15, about 96.67 each. The cart is the
      // third: it starts near 208.33 and ends at 305.
      EXPECT_TRUE(sameFrame(cell->collectBtn()->frame(), makeRect(15, 0, 290.0 / 3, 60)));
      EXPECT_TRUE(sameFrame(cell->shoppingCarBtn()->frame(), makeRect(15 + 2 * 290.0 / 3, 0, 290.0 / 3, 60)));
      EXPECT_TRUE(sameFrame(cell->collectLabel()->frame(), makeRect(15, 30, 290.0 / 3, 12)));
    }
  }
}

TEST_F(BookDetailRowsTest, ShareRowStateForTheReaderAndTheBook) {
  auto cell = row<QVStoreBDShareCell>();
  const pf::Dictionary priced{{"productId", "10001"}, {"freeBook", 0}};
  struct Case {
    const char* name;
    bool login, favourite, inCart, free;
    int isBuy, isBorrow;
    bool cartHidden;
    const char* collect;
    const char* cart;
  };
  // A favourite counts only while logged in. The cart button goes away for a free or a bought
  // book, but a borrowed one, which has both flags set, keeps it because it can still be bought.
  const Case cases[] = {
      {"logged out", false, true, false, false, 0, 0, false, "加入收藏", "加入购物车"},
      {"a favourite in the cart", true, true, true, false, 0, 0, false, "取消收藏", "已加入购物车"},
      {"free", true, false, false, true, 0, 0, true, "加入收藏", "加入购物车"},
      {"bought", true, false, false, false, 1, 0, true, "加入收藏", "加入购物车"},
      {"borrowed", true, false, false, false, 1, 1, false, "加入收藏", "加入购物车"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Login, favourites and cart are global and the cell is reused, so each case sets or clears
    // all of them. Otherwise the cart filled in the second case would still hold the book in the
    // third.
    QVGlobal::setIsLogin(c.login);
    // The token is set in every case, so in the logged-out one the login flag alone decides.
    QVGlobal::setToken(std::string("t0k3n"));
    QVNavigation::setCollectionData(pf::Dictionary{});
    if (c.favourite) QVNavigation::addCollection("10001");
    QVUtility::deleteBooksWithProductID("10001");
    if (c.inCart) QVUtility::addBookIntoCartWith("10001", pf::Dictionary{{"productId", "10001"}});
    // A copy, so that the flag set for one case does not change the dictionary the next one starts
    // from.
    pf::Dictionary ebook = priced.mutableCopy();
    ebook.set("freeBook", c.free ? 1 : 0);
    cell->updateWithModel(bookModel(ebook, c.isBuy, c.isBorrow));
    EXPECT_EQ(cell->shoppingCarBtn()->isHidden(), c.cartHidden);
    // Both conditions are needed: in the first case the book is in the collection, yet the button
    // stays unselected.
    EXPECT_EQ(cell->collectBtn()->isSelected(), c.login && c.favourite);
    EXPECT_EQ(cell->collectLabel()->text(), pf::String(c.collect));
    EXPECT_EQ(cell->shoppingCarBtn()->isSelected(), c.inCart);
    // The caption is checked even where the button is hidden, so it is already right when the
    // button comes back.
    EXPECT_EQ(cell->shoppingCarLabel()->text(), pf::String(c.cart));
    EXPECT_EQ(cell->shareLabel()->text(), pf::String("分享"));
  }
}

// Records which of the review rows' messages arrived, by row kind.
class ReviewListener : public pf::Object,
                       public QVStoreBDStarReviewCellDelegate,
                       public QVStoreBDNormalReviewCellDelegate {
 public:
  // Each message leaves its own word, so a tap that reaches the wrong row kind or the wrong page
  // shows up in the recorded list, as does a wrong order.
  void enterStarDynamicPage(QVStoreBDStarReviewCell&) override { sent.push_back("starWriter"); }
  void enterStarBookDetailCommentPage(QVStoreBDStarReviewCell&) override { sent.push_back("starComment"); }
  void enterNormalDynamicPage(QVStoreBDNormalReviewCell&) override { sent.push_back("writer"); }
  void enterNormalBookDetailCommentPage(QVStoreBDNormalReviewCell&) override { sent.push_back("comment"); }
  std::vector<std::string> sent;
};

// Review totals are counts of the whole service: past 2^32 they are still
// told as they are, on both closing rows.
TEST_F(BookDetailRowsTest, ReviewTotalsBeyondThirtyTwoBitsAreToldWhole) {
  std::vector<pf::Ref<QVStoreBookReviewModel>> reviews;
  for (int i = 0; i < 4; ++i) reviews.push_back(review("读者", "学而时习之。"));
  // 2^40 has only zeros in its low 32 bits. Cut to 32 bits, the user total would read 0 and the
  // celebrity total 1, so a narrowing anywhere on the way changes the text.
  const int64_t total = int64_t{1} << 40;
  const auto rows = QVBookDetailPreview::rowsFor(bookModel(pf::Dictionary{{"productId", "1"}, {"bookName", "书"}}),
                                                 reviews, reviews, total + 1, total);
  std::vector<std::string> closing;
  for (const auto& row : rows) {
    // The cast gives null for every other kind of row, which leaves the two closing rows in the
    // order in which they appear.
    if (auto enter = pf::cast<QVStoreBDEnterReviewCell>(row)) closing.push_back(enter->titleLabel()->text().utf8());
  }
  EXPECT_EQ(closing, (std::vector<std::string>{"全部1099511627777条名家评论", "全部1099511627776条评论"}));
}

TEST_F(BookDetailRowsTest, ReviewRowsTellWriterFromComment) {
  auto listener = pf::make<ReviewListener>();
  auto star = row<QVStoreBDStarReviewCell>();
  star->setIDelegate(listener);
  // The model is set before the frames are made, because the height of the row depends on the
  // measured comment.
  star->setReviewModel(review("名家", "温故而知新，可以为师矣。"));
  auto user = row<QVStoreBDNormalReviewCell>();
  user->setIDelegate(listener);
  user->setReviewModel(review("读者", "三人行，必有我师焉。"));

  // Laid in the window one under the other.
  star->setFrame(makeRect(0, 0, 320, star->heightOfCell()));
  // Starts at 200 to stay clear of the first row, whose height is 70 plus a comment limited to
  // about 65.
  user->setFrame(makeRect(0, 200, 320, user->heightOfCell()));
  window()->addSubview(star);
  window()->addSubview(user);
  window()->layoutIfNeeded();

  // Avatar, name and comment belong to the shared base, so the same three taps serve both kinds;
  // only the messages that come out differ.
  for (const auto& cell : {pf::Ref<QVStoreBDReviewCellBase>(star), pf::Ref<QVStoreBDReviewCellBase>(user)}) {
    tap(centre(cell->avatarView()));
    tap(centre(cell->nameLabel()));
    tap(centre(cell->commentLabel()));
  }
  // Three taps per row: avatar and name both lead to the writer, the comment to the review.
  EXPECT_EQ(listener->sent, (std::vector<std::string>{"starWriter", "starWriter", "starComment", "writer", "writer",
                                                      "comment"}));

  // Layout: the celebrity's comment right under the avatar, the user's under
  // the date; the heights follow the comment.
  EXPECT_EQ(star->commentLabel()->frame(), makeRect(70, 55, 220, star->commentHeight()));
  EXPECT_EQ(user->dateLabel()->text(), pf::String("2026-12-01"));
  // In numbers: the name ends at 30 + 14 = 44, the date runs from 52 to 64, and the comment starts
  // at 72.
  EXPECT_EQ(user->commentLabel()->frame().minY(), user->dateLabel()->frame().maxY() + 8);
  // The 70 are the 55 points above the comment and 15 below it.
  EXPECT_EQ(star->heightOfCell(), star->commentHeight() + 70);
  EXPECT_EQ(user->heightOfCell(), user->commentHeight() + 85);
  EXPECT_GT(star->commentHeight(), 0);
  // Allows two points over the limit that is passed to the measuring.
  EXPECT_LE(user->commentHeight(), QVStoreBDReviewCellBase::kCommentMaxHeight + 2);

  star->setIsLastCell(true);
  EXPECT_EQ(star->heightOfCell(), star->commentHeight() + 90);
  EXPECT_EQ(star->bgView()->bgType(), Bg::kBottomPiece);
  // The change must work in both directions, so that a row can stop being the last one.
  star->setIsLastCell(false);
  EXPECT_EQ(star->bgView()->bgType(), Bg::kMiddlePiece);

  // Without a delegate, or with one gone, a tap goes nowhere.
  listener->sent.clear();
  user->setIDelegate({});
  tap(centre(user->commentLabel()));
  // The weak reference is taken before the listener is dropped, to see afterwards whether anything
  // still holds it.
  pf::Weak<ReviewListener> weak = listener;
  listener.reset();
  tap(centre(star->nameLabel()));
  // The star row still has this delegate set. That the listener is gone shows that the row does
  // not own it.
  EXPECT_TRUE(weak.expired());
}

TEST_F(BookDetailRowsTest, ReviewWithoutAvatarKeepsThePlaceholder) {
  auto cell = row<QVStoreBDNormalReviewCell>();
  cell->setReviewModel(review("读者", "好。", ""));
  EXPECT_TRUE(showsPicture(cell->avatarView()->image(), "QV_USER_80X80"));
  // The mask has to cover the avatar exactly, or the picture's square corners would show.
  EXPECT_EQ(cell->avatarMask()->frame(), cell->avatarView()->frame());
  auto star = row<QVStoreBDStarReviewCell>();
  // The avatar spans 25 to 65 across and starts at 15, so the badge overlaps its right part and
  // stands 3 points above its top.
  EXPECT_EQ(star->vipBadge()->frame().origin, (pf::Point{50, 12}));
  EXPECT_TRUE(showsPicture(star->vipBadge()->image(), "BR_VIP_USER"));
}

TEST_F(BookDetailRowsTest, CoverBlockTitleHeightAndSize) {
  auto block = QVBookDetailTopInfoView::viewWithFrame(makeRect(0, 0, 320, QVBookDetailTopInfoView::kHeight));
  // Checked before any book is set: the author line already has its caption and the cover its
  // placeholder.
  EXPECT_EQ(block->authorLabel()->text(), pf::String("作者："));
  EXPECT_TRUE(showsPicture(block->getBookCoverImage(), "BOOKCOVER_182X260"));
  // The second title carries the e-book marker at both ends and loses both. Its height of 50
  // against 22 moves everything below by 28 points.
  const struct {
    const char* name;
    const char* title;
    const char* shown;
    double height;
    uint64_t size;
  } cases[] = {
      {"one line", "论语(电子书)", "论语", 22, 5 * 1024 * 1024},
      {"two lines", "(电子书)道德经：老子五千言的注释与讲解(电子书)", "道德经：老子五千言的注释与讲解", 50, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    block->setCoverUrl_bookName_honor_commentNumber_author_eventAuthors_delegate_fileSize(
        "", c.title, 3.5, 12, "孔子;杨伯峻", {"孔子", "杨伯峻"}, {}, c.size);
    EXPECT_EQ(block->titleLabel()->text(), pf::String(c.shown));
    EXPECT_EQ(block->titleLabel()->frame(), makeRect(121, 15, 169, c.height));
    // Everything hangs from the bottom of the title. For one line the stars start at 15 + 22 + 10
    // = 47 and the author at 67; for two lines, at 75 and 95.
    EXPECT_EQ(block->starView()->frame(), makeRect(121, 15 + c.height + 10, 70, 10));
    EXPECT_EQ(block->authorLabel()->frame().minY(), 15 + c.height + 30);
    // A size of 0 hides the number together with its caption, so no caption is left standing
    // alone.
    EXPECT_EQ(block->sizeLabel()->isHidden(), c.size == 0);
    EXPECT_EQ(block->sizeCaptionLabel()->isHidden(), c.size == 0);
  }
  EXPECT_EQ(block->starView()->iCurrentStarCount(), 3.5f);
  EXPECT_EQ(block->commentCountLabel()->text(), pf::String("(12)"));
  // One tappable range for each of the two names in the author line.
  EXPECT_EQ(block->authorLabel()->eventRangesArray().size(), 2u);
  block->setCoverUrl_bookName_honor_commentNumber_author_eventAuthors_delegate_fileSize(
      "", "论语", 4, 0, "孔子", {"孔子"}, {}, 5 * 1024 * 1024 + 300 * 1024);
  // 300 of 1024 kilobytes is 0.29 of a megabyte, so 5.29 is shown with one decimal as 5.3.
  EXPECT_EQ(block->sizeLabel()->text(), pf::String("5.3M"));
  // A small book reads in kilobytes, never as 0.0M.
  for (const auto& [bytes, text] : {std::pair<uint64_t, const char*>{9647, "10K"}, {1, "1K"}, {1024, "1K"},
                                    {1024 * 1024 - 1, "1024K"}, {1024 * 1024, "1.0M"}}) {
    // Kilobytes are rounded up: 9647 / 1024 = 9.42 gives 10K, and a single byte gives 1K. One byte
    // short of a megabyte still reads 1024K; the change to megabytes comes at exactly 1024 * 1024.
    block->setCoverUrl_bookName_honor_commentNumber_author_eventAuthors_delegate_fileSize("", "论语", 4, 0, "孔子",
                                                                                          {"孔子"}, {}, bytes);
    EXPECT_EQ(block->sizeLabel()->text(), pf::String(text)) << bytes;
  }
  EXPECT_EQ(block->sizeCaptionLabel()->frame(), makeRect(121, block->authorLabel()->frame().maxY() + 10, 30, 14));
  // With no cover address the placeholder stays.
  EXPECT_TRUE(showsPicture(block->getBookCoverImage(), "BOOKCOVER_182X260"));
}

}  // namespace
