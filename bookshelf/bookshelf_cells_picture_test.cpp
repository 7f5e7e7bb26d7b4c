// Every state of the shelf's cells, the strip panel and the download rings in
// one picture for a person to look at (snapshots/ in the build folder), with
// real text.
#include <gtest/gtest.h>

#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/bookshelf_test_support.h"
#include "bookshelf/qv_bs_group_view.h"
#include "bookshelf/qv_collection_cell.h"
#include "bookshelf/qv_collection_group_cell.h"
#include "foundation/qv_font.h"
#include "platform/net/image_cache.h"
#include "platform/system/user_defaults.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "ui/qv_picture_checks.h"
#include "ui/qv_bs_loading_progress_view.h"

namespace {

using bookshelf_test::makeBook;
using pf::makeRect;

constexpr double kItemWidth = 97, kItemHeight = 206;
constexpr double kCaptionHeight = 14;
constexpr int kColumns = 6;

class BookshelfCellsPictureTest : public pf::testing::UiPangoTest {
 protected:
  void SetUp() override {
    UiPangoTest::SetUp();
    registerBookshelfClasses();
  }
  // A flat cover in one colour with a darker band, served at `path`.
  std::string serveCover(const std::string& path, uint32_t rgb) {
    // At scale 2 the 84 by 120 points become 168 by 240 pixels.
    auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale({84, 120}, false, 2);
    context->setFillColor(pf::gfx::Color::colorWithHex(rgb));
    context->fillRect(makeRect(0, 0, 84, 120));
    context->setFillColor(pf::gfx::Color::colorWithWhite_alpha(0, 0.25));
    // The band takes 14 of the 120 points in height, so the plain colour still fills well over the
    // half that the cover check at the end asks for.
    context->fillRect(makeRect(0, 80, 84, 14));
    pf::testing::Reply reply;
    reply.body = context->image()->pngData().value();
    reply.contentType = "image/png";
    server().reply("GET", path, reply);
    return serverURL(path);
  }
};

TEST_F(BookshelfCellsPictureTest, EveryCellStateInOneGrid) {
  // Borrow times are set as offsets from the test's own now(), so the time left in each borrowed
  // state does not depend on the day of the run.
  const double now = PlatformTest::now().timeIntervalSince1970();
  const std::string red = serveCover("/c/red_cover_c_1.png", 0xc0392b);
  const std::string blue = serveCover("/c/blue_cover_c_2.png", 0x2c6fbb);
  const std::string green = serveCover("/c/green_cover_c_3.png", 0x2e8b57);
  const std::string sand = serveCover("/c/sand_cover_c_4.png", 0xd8b26e);
  // The strip asks for the 70-pixel size of the same covers.
  serveCover("/c/red_cover_h_1.png", 0xc0392b);
  serveCover("/c/blue_cover_h_2.png", 0x2c6fbb);
  serveCover("/c/green_cover_h_3.png", 0x2e8b57);
  serveCover("/c/sand_cover_h_4.png", 0xd8b26e);

  // Six columns 109 points apart plus the left margin make the sheet 666 wide, and five rows of
  // 246 make it 1230 high. That is room for 30 slots, of which 27 are filled below; more than
  // three further entries need another row.
  auto sheet = pf::ui::View::viewWithFrame(makeRect(0, 0, 12 + kColumns * (kItemWidth + 12), 5 * (kItemHeight + 40)));
  sheet->setBackgroundColor(pf::gfx::Color::colorWithHex(0xf4f1ea));
  window()->addSubview(sheet);
  int slot = 0;
  // Puts a view and its caption in the next free slot, keeping the view's size and replacing its
  // origin. Slot 8, for example, is column 2 of row 1: x = 12 + 2 * 109 = 230, caption at y = 14 +
  // 246 = 260 and view at y = 282. The counter is shared by every helper below, so the order of
  // the calls is the order in the picture.
  auto place = [&](const pf::Ref<pf::ui::View>& view, const std::string& caption) {
    const double x = 12 + (slot % kColumns) * (kItemWidth + 12);
    const double y = 14 + (slot / kColumns) * (kItemHeight + 40);
    ++slot;
    pf::Rect frame = view->frame();
    frame.origin = pf::Point{x, y + kCaptionHeight + 8};
    view->setFrame(frame);
    sheet->addSubview(view);
    auto label = pf::ui::Label::labelWithFrame(makeRect(x - 4, y, kItemWidth + 8, kCaptionHeight));
    label->setFont(QVFont::systemFontOfSize(10));
    label->setTextColor(pf::gfx::Color::colorWithHex(0x666666));
    label->setText(pf::String(caption));
    sheet->addSubview(label);
  };
  // Keeps the book cells in the order they are made, because the cover check near the end finds
  // them by index. A book inserted among the first six shifts those indices and needs the table
  // there changed too.
  std::vector<pf::Ref<QVCollectionCell>> cells;
  auto book = [&](bookshelf_test::BookSpec spec, const std::string& caption) {
    auto cell = QVCollectionCell::cellWithFrame(makeRect(0, 0, kItemWidth, kItemHeight));
    cell->updateViewWithEBook(QVBSBook::bsBookWithEBook(makeBook(spec)));
    place(cell, caption);
    cells.push_back(cell);
    return cell;
  };

  book({.name = "论语", .cover = red, .readProgress = 0.35f}, "store, read 35%");
  book({.name = "一部书名很长很长的古典小说", .type = 0, .cover = blue}, "sample, 2-line title");
  // Borrowed an hour ago for three days: 259200 - 3600 = 255600 seconds remain, just under three
  // days.
  book({.name = "借阅中的书", .type = 2, .cover = green, .borrowCreateTime = now - 3600,
        .borrowDuration = 3 * 86400},
       "borrowed, days left");
  // 5400 - 3600 leaves 1800 seconds, half an hour, which is inside the last hour.
  book({.name = "借期将尽", .type = 2, .cover = sand, .borrowCreateTime = now - 3600, .borrowDuration = 5400},
       "borrowed, within 1 h");
  // 3600 - 7200 is negative: the loan ended an hour ago.
  book({.name = "过期的书", .type = 2, .cover = red, .borrowCreateTime = now - 7200, .borrowDuration = 3600},
       "borrowed, overdue");
  book({.name = "邻居的书", .type = 3, .cover = blue}, "taken from nearby");
  book({.name = "预置书", .importType = -1, .cover = "QV_USER_1"}, "preset");
  book({.name = "导入的文本文件名字", .importType = 1, .imported = 1, .readProgress = 0.8f}, "TXT import");
  book({.name = "说明书", .importType = 2, .imported = 1, .importPath = "missing.pdf"}, "PDF (placeholder)");
  book({.name = "未知格式", .importType = 7, .imported = 1}, "other import");
  auto downloading = book({.name = "下载中", .cover = green, .downloadProgress = 0.45f}, "downloading 45%");
  // The call takes no value; the 45% is given in the book's own spec above.
  downloading->setDownloadProgress();
  auto paused = book({.name = "已暂停", .cover = sand, .downloadProgress = 0.45f}, "paused at 45%");
  paused->setDownloadProgress();
  // The progress equals that of the running download, so the pause flag is what sets the two
  // states apart.
  paused->setIsPaused(true);
  auto started = book({.name = "刚开始", .cover = blue, .downloadProgress = 0.05f}, "downloading 5%");
  started->setDownloadProgress();
  // This cell and the next are both in edit mode and only the next is selected; the last check
  // compares their marks.
  auto editing = book({.name = "编辑中", .cover = red}, "edit mode");
  editing->setEditing(true);
  auto chosen = book({.name = "已选中", .cover = green}, "edit mode, chosen");
  chosen->setEditing(true);
  chosen->setIsSelected(true);

  // Takes the books by value, so moving them into the item leaves a caller's list such as `nine`
  // untouched. The name is set on the item before the cell is filled from it.
  auto group = [&](const std::string& name, QVBSBook::Books books, const std::string& caption) {
    auto cell = QVCollectionGroupCell::cellWithFrame(makeRect(0, 0, kItemWidth, kItemHeight));
    auto item = QVBSBook::bsBookWithEBookArray(std::move(books));
    item->setGroupName(pf::String(name));
    cell->updateViewWithBSBook(item);
    place(cell, caption);
    return cell;
  };
  QVBSBook::Books nine;
  const std::string covers[] = {red, blue, green, sand};
  // Nine books share four covers by turns, so red comes three times (0, 4 and 8) and the others
  // twice.
  for (int i = 0; i < 9; ++i) nine.push_back(makeBook({.cover = covers[i % 4]}));
  group("经典", nine, "group of 9");
  group("未分组", {}, "empty group");
  group("一个名字很长很长的分组",
        {makeBook({.name = "文本", .importType = 1, .imported = 1}),
         makeBook({.importType = 2, .imported = 1, .importPath = "x.pdf"}), makeBook({.importType = -1, .cover = "QV_USER_2"})},
        "2-line name, kinds");
  auto groupEditing = group("编辑中", {makeBook({.cover = red}), makeBook({.cover = blue})}, "edit mode, 2 chosen");
  groupEditing->setEditing(true);
  // The count is handed over directly; no book in the group has been selected to reach it.
  groupEditing->setBannerNumber(2);

  auto panel = [&](int type, std::optional<QVBSBook::Books> books, const std::string& caption) {
    auto v = QVBSGroupView::viewWithFrame(makeRect(0, 0, 84, 120));
    v->setType(type);
    v->setBooksArray(std::move(books));
    place(v, caption);
  };
  // Passes an empty list rather than no list at all, once for each of the types 0, 1 and 2.
  for (int type = 0; type < 3; ++type) panel(type, QVBSBook::Books{}, "strip " + std::to_string(type) + ", built-in");
  panel(0, QVBSBook::Books{makeBook({.cover = red}), makeBook({.cover = blue}), makeBook({.cover = green}),
                           makeBook({.cover = sand})},
        "strip 0, covers");

  // Lays the overlay over a plain view of cover size, so the ring is drawn without a book or a
  // download behind it. The state is applied once the overlay is in place; an empty function shows
  // it as first made.
  auto ring = [&](std::function<void(QVBSLoadingProgressView&)> state, const std::string& caption) {
    auto cover = pf::ui::View::viewWithFrame(makeRect(0, 0, 84, 120));
    cover->setBackgroundColor(pf::gfx::Color::colorWithHex(0x2c6fbb));
    auto overlay = QVBSLoadingProgressView::viewWithFrame(cover->bounds());
    cover->addSubview(overlay);
    state(*overlay);
    place(cover, caption);
  };
  ring([](QVBSLoadingProgressView&) {}, "cloud ring, new");
  ring([](QVBSLoadingProgressView& v) { v.setCurrentProgress(0.25f); }, "cloud ring 25%");
  ring([](QVBSLoadingProgressView& v) { v.setCurrentProgress(0.8f); }, "cloud ring 80%");
  ring([](QVBSLoadingProgressView& v) { v.turnToPauseState(); }, "cloud ring, paused");

  // Covers arrive from the test server; edit marks fade in.
  ASSERT_TRUE(runUntil([&] { return pf::net::ImageCache::shared()->imageInMemory(sand) != nullptr; }));
  // The wait above watches the sand cover alone; this is for the work still pending, the other
  // covers included.
  ASSERT_TRUE(settle());
  advance(0.5);
  // Layout has to be finished before the snapshot, since the checks below look up pixels by the
  // frames of the views.
  sheet->layoutIfNeeded();
  EXPECT_FALSE(saveSnapshot(*sheet, "bookshelf_cells").empty());

  // The saved picture is for the eye; the checks measure this snapshot, taken with no clock
  // advance in between.
  auto image = pf::ui::snapshot(*sheet);
  ASSERT_NE(image, nullptr);
  // Every caption, title, percentage, mark and button shows.
  EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, *sheet));
  // Turns an area in points into a number of pixels, hence the scale twice: 84 by 120 points at
  // scale 2 are 84 * 120 * 4 = 40320 pixels, and a cover that size needs more than 20160 in its
  // colour.
  const auto area = [&](const pf::Rect& r) { return r.width() * r.height() * image->scale() * image->scale(); };
  // The served covers arrived and fill their books' covers.
  const std::pair<size_t, uint32_t> covered[] = {{0, 0xc0392b}, {1, 0x2c6fbb}, {2, 0x2e8b57},
                                                  {3, 0xd8b26e}, {4, 0xc0392b}, {5, 0x2c6fbb}};
  for (const auto& [index, rgb] : covered) {
    // Frames are converted to the sheet's coordinates because the picture was taken of the sheet,
    // not of the window or the cell.
    const pf::Rect cover = qv_picture::frameIn(*cells[index]->coverImage(), *sheet);
    EXPECT_GT(double(qv_picture::pixelsNear(image, cover, rgb, 12)), area(cover) / 2) << "cell " << index;
  }
  // A download in progress shows its ring over the cover; a paused one its
  // pause mark.
  ASSERT_FALSE(downloading->progressView()->isHidden());
  EXPECT_GT(qv_picture::contrastIn(image, qv_picture::frameIn(*downloading->progressView(), *sheet)),
            qv_picture::kMinContrast);
  ASSERT_FALSE(paused->pauseImage()->isHidden());
  EXPECT_GT(qv_picture::contrastIn(image, qv_picture::frameIn(*paused->pauseImage(), *sheet)),
            qv_picture::kMinContrast);
  // Only the chosen book in edit mode shows the chosen mark.
  const pf::Rect mark = qv_picture::frameIn(*chosen->selectedImageView(), *sheet);
  const pf::Rect unmarked = qv_picture::frameIn(*editing->selectedImageView(), *sheet);
  EXPECT_GT(qv_picture::contrastIn(image, mark), qv_picture::kMinContrast);
  size_t differing = 0;
  // The offset, in pixels, from a point of the chosen mark to the same point in the unchosen cell.
  // The two cells stand side by side in slots 14 and 13, so with equal layouts this is one column
  // to the left: -109 points, or -218 pixels at scale 2, and dy is 0.
  const int dx = int((unmarked.minX() - mark.minX()) * image->scale());
  const int dy = int((unmarked.minY() - mark.minY()) * image->scale());
  qv_picture::forPixels(image, mark, [&](int x, int y, uint32_t p) {
    const int ux = x + dx, uy = y + dy;
    // Adds one for each pixel that differs from its counterpart; a counterpart past the right or
    // lower edge is skipped and so counts as equal.
    if (ux < image->pixelWidth() && uy < image->pixelHeight()) differing += image->pixelAt(ux, uy) != p;
  });
  // More than a tenth of the mark's pixels must differ: for a mark of 20 by 20 points at scale 2,
  // that is more than 160 of 1600.
  EXPECT_GT(double(differing), area(mark) / 10) << "the chosen and the unchosen book look alike";
}

}  // namespace
