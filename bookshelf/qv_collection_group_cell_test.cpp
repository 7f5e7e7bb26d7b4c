/*
 * Puts real group tiles in a test window and checks what they show and how they answer touches.
 * groupCell() binds a group of books to a cell and lays it out, covers() then reads the small
 * covers back, and the tests compare frames, texts and image keys. Layout, name heights and cover
 * kinds are tested on freshly bound cells. The edit test is one long sequence in which each step
 * leans on the state left by the last: edit on, badge, edit off, edit on again, reuse.
 */
#include "bookshelf/qv_collection_group_cell.h"

#include <gtest/gtest.h>

#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/bookshelf_test_support.h"
#include "platform/testing/ui_test.h"
#include "reader/pdf/qv_pdf_cover.h"

namespace {

using bookshelf_test::BookSpec;
using bookshelf_test::makeBook;
using bookshelf_test::Recorder;
using bookshelf_test::showsKey;
using pf::makeRect;

class QVCollectionGroupCellTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerBookshelfClasses();
  }
  // The layout pass is forced here because callers read frames and covers as soon as this returns.
  // The cell's origin (20, 100) also fixes the tap points of the edit test, which are given in
  // window coordinates.
  pf::Ref<QVCollectionGroupCell> groupCell(const std::string& name, QVBSBook::Books books) {
    auto cell = QVCollectionGroupCell::cellWithFrame(makeRect(20, 100, 97, 206));
    window()->addSubview(cell);
    auto item = QVBSBook::bsBookWithEBookArray(std::move(books));
    item->setGroupId(4);
    item->setGroupName(pf::String(name));
    cell->updateViewWithBSBook(item);
    cell->layoutIfNeeded();
    return cell;
  }
  // Keeps the subviews' order, so an index here is the cover's place in the group. A subview of
  // another kind is not skipped but still counts towards the size, so a stray view makes the size
  // checks fail.
  static std::vector<pf::Ref<pf::ui::ImageView>> covers(const QVCollectionGroupCell& cell) {
    std::vector<pf::Ref<pf::ui::ImageView>> out;
    for (const auto& v : cell.imageBackground()->subviews()) out.push_back(pf::cast<pf::ui::ImageView>(v));
    return out;
  }
};

TEST_F(QVCollectionGroupCellTest, FourCoversRowByRowAndTheCount) {
  // Nine is more than the four places, so the number of covers (4) and the count in the label (9)
  // cannot be mistaken for each other.
  QVBSBook::Books nine;
  for (int i = 0; i < 9; ++i) nine.push_back(makeBook({.name = "书" + std::to_string(i), .importType = 1, .imported = 1}));
  auto cell = groupCell("经典", nine);
  EXPECT_EQ(cell->imageBackground()->frame(), makeRect(6.5, 0, 84, 120));
  EXPECT_DOUBLE_EQ(cell->imageBackground()->layer()->cornerRadius(), 3);
  const auto shown = covers(*cell);
  ASSERT_EQ(shown.size(), 4u);
  // Each cover is 35 by 50 with 5 between neighbours, starting at (5, 7): the second column is at
  // 5 + 35 + 5 = 45, the second row at 7 + 50 + 5 = 62.
  const pf::Rect frames[] = {makeRect(5, 7, 35, 50), makeRect(45, 7, 35, 50), makeRect(5, 62, 35, 50),
                             makeRect(45, 62, 35, 50)};
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(shown[i]) << i;
    EXPECT_EQ(shown[i]->frame(), frames[i]) << i;
    // The first four books, in order: each TXT cover carries its title.
    auto title = pf::testing::findView(shown[i], [](const pf::ui::View& v) { return v.className() == "Label"; });
    ASSERT_TRUE(title) << i;
    EXPECT_EQ(pf::cast<pf::ui::Label>(title)->text(), pf::String("书" + std::to_string(i)));
  }
  EXPECT_EQ(cell->nameLabel()->text(), pf::String("经典"));
  EXPECT_EQ(cell->bookNumberLabel()->text(), pf::String("共9本"));
  // The name's height follows its text, so only its top is a fixed number (the picture's 120 plus
  // 10). The count label is checked against the name's actual bottom edge.
  const pf::Rect name = cell->nameLabel()->frame();
  EXPECT_EQ(name.minY(), 130);
  EXPECT_EQ(cell->bookNumberLabel()->frame(), makeRect(6.5, name.maxY() + 4, 84, 11));

  // A new layout shows the covers afresh, not twice.
  cell->setNeedsLayout();
  cell->layoutIfNeeded();
  EXPECT_EQ(covers(*cell).size(), 4u);
}

TEST_F(QVCollectionGroupCellTest, EmptyGroupAndNameHeights) {
  auto empty = groupCell("未分组", {});
  EXPECT_TRUE(empty->imageBackground()->subviews().empty());
  EXPECT_EQ(empty->bookNumberLabel()->text(), pf::String("共0本"));
  // A short name takes less height than a long one: at most 17 here against 30 for the two-line
  // name below, whose count label therefore starts at 130 + 30 + 4 = 164.
  const double oneLine = empty->nameLabel()->frame().height();
  EXPECT_GT(oneLine, 0);
  EXPECT_LE(oneLine, 17);

  auto twoLines = groupCell("一个名字很长很长的分组", {});
  EXPECT_EQ(twoLines->nameLabel()->frame(), makeRect(6.5, 130, 84, 30));
  EXPECT_EQ(twoLines->bookNumberLabel()->frame().minY(), 164);
}

TEST_F(QVCollectionGroupCellTest, CoverByKindOfBook) {
  // hasMark and mark are separate because a mark view can be present without a picture, as for the
  // store book and the import of type 5.
  struct Case {
    const char* name;
    BookSpec spec;
    const char* cover;  // "" for none
    bool hasMark;
    const char* mark;   // "" for an empty mark
  };
  const Case cases[] = {
      {"preset", {.importType = -1, .cover = "QV_USER_2"}, "QV_USER_2", false, ""},
      {"store", {.cover = "not an address"}, "BOOKCOVER_70X100", true, ""},
      {"TXT", {.importType = 1, .imported = 1}, "IPHONE_BOOKSHELF_TXT_BG", true, "IPHONE_BOOKSHELF_TXT"},
      {"PDF", {.importType = 2, .imported = 1, .importPath = "a.pdf"}, "IPHONE_BOOKSHELF_TXT_BG", true,
       "IPHONE_BOOKSHELF_PDF"},
      {"another import", {.importType = 5, .imported = 1}, "", true, ""},
  };
  for (const auto& c : cases) {
    auto cell = groupCell(c.name, {makeBook(c.spec)});
    const auto shown = covers(*cell);
    ASSERT_EQ(shown.size(), 1u) << c.name;
    // Tests the first character, so "" takes the other branch and demands that there be no image
    // at all.
    if (*c.cover) {
      EXPECT_TRUE(showsKey(shown[0]->image(), c.cover)) << c.name;
    } else {
      EXPECT_EQ(shown[0]->image(), nullptr) << c.name;
    }
    // Other subviews, such as a title label, fail the cast and are passed over.
    pf::Ref<pf::ui::ImageView> mark;
    for (const auto& v : shown[0]->subviews()) {
      if (auto image = pf::cast<pf::ui::ImageView>(v)) mark = image;
    }
    EXPECT_EQ(mark != nullptr, c.hasMark) << c.name;
    if (mark) {
      // The mark sits in the cover's lower left corner: 43.5 + 6.5 = 50, the cover's height.
      EXPECT_EQ(mark->frame(), makeRect(0, 43.5, 16.5, 6.5)) << c.name;
      if (*c.mark) {
        EXPECT_TRUE(showsKey(mark->image(), c.mark)) << c.name;
      } else {
        EXPECT_EQ(mark->image(), nullptr) << c.name;
      }
    }
    if (c.spec.importType == 2) {
      EXPECT_EQ(UIImageView_PDFCover::bookNameOf(*shown[0]), "a.pdf");
    }
    // The cells share one frame, so each leaves the window before the next is put there.
    cell->removeFromSuperview();
  }
}

TEST_F(QVCollectionGroupCellTest, EditMarksBadgeAndDelete) {
  auto recorder = pf::make<Recorder>();
  auto cell = groupCell("经典", {makeBook({})});
  cell->setDelegate(recorder);
  // In the cell's coordinates this is (0, -7): above the cell's top edge, yet inside the delete
  // mark, which spans -4.5 to 17.5 across and -11 to 11 down.
  const pf::Point overhang{20, 93};

  cell->setEditing(true);
  ASSERT_TRUE(cell->deleteButton());
  ASSERT_TRUE(cell->editView());
  EXPECT_DOUBLE_EQ(cell->deleteButton()->alpha(), 1);
  EXPECT_EQ(cell->deleteButton()->frame(), makeRect(-4.5, -11, 22, 22));
  EXPECT_EQ(cell->editView()->frame(), makeRect(6.5, 0, 84, 120));
  advance(0.3);
  tap(overhang);
  advance(1);
  EXPECT_EQ(recorder->deletes, 1) << "the mark overhangs the cell and still takes the touch";

  cell->setBannerNumber(3);
  ASSERT_TRUE(cell->bannerView());
  EXPECT_EQ(cell->bannerView()->superview(), cell->editView().get());
  // Placed within the veil of 84 by 120: 8 points from its right edge (84 - 76) and 10 from its
  // bottom (120 - 110).
  EXPECT_EQ(cell->bannerView()->frame(), makeRect(54, 88, 22, 22));
  EXPECT_TRUE(showsKey(cell->bannerView()->image(), "IPHONE_BOOKSHELF_GROUP_SELECTED_BG"));
  EXPECT_EQ(cell->selectedLabel()->text(), pf::String("3"));
  // Zero takes the badge away instead of showing "0", and a later number has to bring up a badge
  // again.
  cell->setBannerNumber(0);
  EXPECT_EQ(cell->bannerView(), nullptr);
  EXPECT_TRUE(cell->editView()->subviews().empty());
  cell->setBannerNumber(2);
  ASSERT_TRUE(cell->bannerView());
  EXPECT_EQ(cell->selectedLabel()->text(), pf::String("2"));

  // Leaving edit mode: veil and badge go, the mark stays in place, invisible,
  // and takes no touch.
  const auto mark = cell->deleteButton();
  cell->setEditing(false);
  advance(0.3);
  EXPECT_EQ(cell->editView(), nullptr);
  EXPECT_EQ(cell->bannerView(), nullptr);
  EXPECT_EQ(cell->deleteButton(), mark);
  EXPECT_EQ(mark->superview(), cell.get());
  EXPECT_EQ(mark->frame(), makeRect(-4.5, -11, 22, 22));
  EXPECT_DOUBLE_EQ(mark->alpha(), 0);
  // This is (8, 3) in the cell, inside both the cell and the mark's frame, so a mark that still
  // took touches while transparent would raise the count to 2.
  tap(pf::Point{28, 103});
  advance(1);
  EXPECT_EQ(recorder->deletes, 1);
  cell->setBannerNumber(5);
  EXPECT_EQ(cell->bannerView(), nullptr) << "no veil to put it on";

  // The next edit mode fades the same mark in again.
  cell->setEditing(true);
  EXPECT_EQ(cell->deleteButton(), mark);
  EXPECT_DOUBLE_EQ(mark->alpha(), 1);

  // Reuse goes further than leaving edit mode: the mark itself is dropped. The local reference
  // keeps the old view alive so that its missing superview can be checked.
  cell->prepareForReuse();
  EXPECT_EQ(cell->deleteButton(), nullptr);
  EXPECT_EQ(mark->superview(), nullptr);
  EXPECT_EQ(cell->editView(), nullptr);
  EXPECT_EQ(cell->bsBook(), nullptr);
  EXPECT_TRUE(cell->booksArray().empty());
  EXPECT_EQ(cell->delegate(), nullptr);
}

}  // namespace
