// The catalogue's layout with fixed text metrics: a full-width character
// takes a whole em, and lines are as high as the application's face makes
// them. Measured heights are cut to whole points, plus 2. The paging against
// the server is tested with the bookstore's actions.
#include "store/qv_book_catalog_view_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/frame/qv_controller_manager.h"
#include "foundation/qv_font.h"
#include "platform/testing/ui_test.h"
#include "store/store_classes.h"

namespace {

// The piece is a string and not a char, since one full-width character takes several bytes in
// UTF-8. Zero times gives an empty text.
pf::String repeated(const char* piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return pf::String(text);
}

// The store's classes are registered once the base fixture is up, before a case builds a model
// from a dictionary or a screen from its class name.
class BookCatalogLayoutTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerStoreClasses();
  }
  static pf::Ref<QVBookCategoryModel> entry(const pf::String& name, const pf::String& content) {
    return QVObject::withDictionary<QVBookCategoryModel>(pf::Dictionary{{"name", name}, {"content", content}});
  }
};

// Each case shows a fresh screen and checks the header from top to bottom. With a title 16 high
// the author starts at 15 + 16 + 8 = 39, the hairline at 39 + 12 + 15 = 66, and the header is 67
// high.
TEST_F(BookCatalogLayoutTest, TheHeaderTitleTakesOneOrTwoLines) {
  // 16 points a line and 40 for two, unless the face needs more.
  const double line = QVFont::boldSystemFontOfSize(16)->lineHeight();
  // A line height of 18.75 would give 18 + 2 = 20 here and, for two lines, 45 + 2 = 47; the fixed
  // minimums count only for a lower face.
  const double one = std::max(16.0, std::trunc(line) + 2);
  const double two = std::max(40.0, std::trunc(2 * line + 8) + 2);
  struct Case {
    const char* what;
    pf::String name;
    pf::String shown;
    double titleHeight;
  } cases[] = {
      {"one line", "论语（选）", "论语（选）", one},
      {"the e-book mark goes", "论语(电子书)(电子书)", "论语", one},
      // 20 full-width characters fill 320 points; 21 need a second line.
      {"a full line", repeated("诗", 20), repeated("诗", 20), one},
      {"two lines", repeated("诗", 21), repeated("诗", 21), two},
      {"three lines are cut to two", repeated("诗", 50), repeated("诗", 50), two},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto screen = pf::make<QVBookCatalogViewController>();
    ASSERT_TRUE(screen);
    // Name and author are set before the screen becomes the window's root, so the first layout
    // already has both texts to measure.
    screen->setBookName(c.name);
    screen->setAuthor("孔子弟子");
    window()->setRootViewController(screen);
    settle();
    auto header = screen->tableView()->tableHeaderView();
    ASSERT_TRUE(header);
    EXPECT_EQ(header, screen->headerView());
    EXPECT_EQ(screen->titleLabel()->text(), c.shown);
    EXPECT_EQ(screen->titleLabel()->frame(), pf::makeRect(0, 15, 320, c.titleHeight));
    EXPECT_EQ(screen->authorLabel()->frame(), pf::makeRect(0, 15 + c.titleHeight + 8, 320, 12));
    EXPECT_EQ(screen->authorLabel()->text(), "孔子弟子");
    // The hairline 15 below the author, across the screen, closes the header.
    ASSERT_FALSE(header->subviews().empty());
    // The hairline is looked up as the last subview, so a view added to the header after it would
    // break this check.
    EXPECT_EQ(header->subviews().back()->frame(), pf::makeRect(0, 15 + c.titleHeight + 8 + 12 + 15, 320, 1));
    EXPECT_EQ(header->frame().height(), 15 + c.titleHeight + 8 + 12 + 15 + 1);
    // The header stands on the name and author alone; no catalogue entry has come in.
    EXPECT_TRUE(screen->catalogList().empty());
  }
}

// The 45 points of padding are three gaps of 15: above the title, between the texts and below the
// summary. The gaps stay when a text is empty, so a row with nothing in it is still 45 high and
// its summary label starts at 15 + 0 + 15 = 30.
TEST_F(BookCatalogLayoutTest, ARowIsBothTextsAndItsMargins) {
  const double name = QVFont::systemFontOfSize(14)->lineHeight();
  const double content = QVFont::systemFontOfSize(12)->lineHeight();
  struct Case {
    const char* what;
    pf::String name;
    pf::String content;
    double nameHeight;
    double contentHeight;
  } cases[] = {
      // 290 points take 20 characters at 14 and 24 at 12.
      {"one-line title, two-line summary", "学而第一", repeated("子", 30), std::trunc(name) + 2,
       std::trunc(2 * content + 6) + 2},
      {"two-line title, no summary", repeated("学", 21), "", std::trunc(2 * name + 7) + 2, 0},
      {"a full line each", repeated("学", 20), repeated("子", 24), std::trunc(name) + 2, std::trunc(content) + 2},
      {"nothing", "", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto model = entry(c.name, c.content);
    EXPECT_EQ(model->heightOfName(), c.nameHeight);
    EXPECT_EQ(model->heightOfContent(), c.contentHeight);
    EXPECT_EQ(model->rowHeight(), c.nameHeight + c.contentHeight + 45);

    // The cell is made 44 high, lower than any row here. The labels and the line must therefore
    // take their places from the model's heights and not from the cell's own frame.
    auto cell = pf::make<QVBookCatalogTableViewCell>(&QVBookCatalogTableViewCell::initWithFrame,
                                                     pf::makeRect(0, 0, 320, 44));
    cell->setModel(model);
    EXPECT_EQ(cell->selectionStyle(), pf::ui::TableViewCellSelectionStyle::None);
    EXPECT_EQ(cell->nameLabel()->frame(), pf::makeRect(15, 15, 290, c.nameHeight));
    EXPECT_EQ(cell->nameLabel()->numberOfLines(), 2);
    EXPECT_EQ(cell->contentLabel()->frame(), pf::makeRect(15, 15 + c.nameHeight + 15, 290, c.contentHeight));
    // Zero lines means no limit: the title stops at two lines, while the summary runs as long as
    // its text.
    EXPECT_EQ(cell->contentLabel()->numberOfLines(), 0);
    // The line takes the last point of the row, inset by the side margins like the texts.
    EXPECT_EQ(cell->lineView()->frame(), pf::makeRect(15, model->rowHeight() - 1, 290, 1));
  }
}

// The parameters' keys name properties of the screen, which the router fills after finding the
// class by its name.
TEST_F(BookCatalogLayoutTest, TheRouterMakesTheScreenWithItsParameters) {
  auto made = QVControllerManager::shareManager()->controllerWithClassName_parameter(
      "QVBookCatalogViewController",
      pf::Dictionary{{"productId", "10001"}, {"bookName", "论语"}, {"author", "孔子"}});
  // The router hands back a general controller, so the cast gives null, and the test stops, if
  // another class was made.
  auto screen = std::dynamic_pointer_cast<QVBookCatalogViewController>(made);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->productId(), pf::Value(pf::String("10001")));
  EXPECT_EQ(screen->bookName(), "论语");
  EXPECT_EQ(screen->author(), "孔子");
  // The title is not among the parameters, so it has to come from the screen itself.
  EXPECT_EQ(screen->title(), QVBookCatalogViewController::kTitle);
}

}  // namespace
