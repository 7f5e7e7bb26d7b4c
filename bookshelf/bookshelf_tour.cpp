/*
 * Drives the running app through the bookshelf's states so that a picture can be taken of each.
 * registerBookshelfTour builds an ordered list of steps, each with a show function that returns
 * whether its state was reached and often a leave function that puts things back. The steps share
 * one ShelfScene, in which a step keeps the controllers, saved values and socket that later ones
 * use or undo. Order matters: the rows seeded halfway supply the later group and edit steps, and
 * steps marked goesOn build on the one before. registerBookshelfRoutesTour stands apart and
 * describes a single screen by name and parameter.
 */
#include "bookshelf/bookshelf_tour.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_tour.h"
#include "app/services/qv_stand_in.h"
#include "app/services/qv_wifi_network.h"
#include "bookshelf/qv_bs_expand_group_controller.h"
#include "bookshelf/qv_bs_group_collection_controller.h"
#include "bookshelf/qv_bs_more_view.h"
#include "bookshelf/qv_bs_show_view.h"
#include "bookshelf/qv_bs_view_controller.h"
#include "bookshelf/wifi/qv_bs_add_ebooks_view_controller.h"
#include "bookshelf/wifi/qv_http_uploader_manager.h"
#include "foundation/qv_global.h"
#include "model/qv_database_manager.h"
#include "model/qv_ebook.h"
#include "model/qv_ebook_group.h"
#include "platform/core/value.h"
#include "platform/core/pf_string.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_view.h"
#include "service/qv_download_handler.h"
#include "service/qv_download_manager.h"
#include "ui/qv_menu_sheet.h"

namespace {

// What the shelf's steps opened, for the steps after them.
struct ShelfScene {
  // Looked up by the first step, which clears it again if the shelf has no strip, and looked up
  // afresh by the step that fills the shelf.
  pf::Ref<QVBSViewController> shelf;
  // The strip's covers while it shows only what it remembered.
  QVBSBook::Books recommended, freeToday, lent;
  int64_t sortedMode = 0;
  // Set only while the extra row is in the database, so the leave function can tell from it
  // whether there is a row to delete.
  pf::Ref<QVEBook> expired;
  // The opened group, its name, and the group picker over it.
  pf::Ref<QVBSExpandGroupController> group;
  // The name as it stood before the edit field got focus, written back when the rename step
  // leaves.
  pf::String groupName;
  pf::Ref<QVBSGroupCollectionController> picker;
  // The ungrouped books opened in edit mode's wake.
  pf::Ref<QVBSExpandGroupController> ungrouped;
  // Shared by the two Wi-Fi steps and released when the iTunes step leaves.
  pf::Ref<QVBSAddEbooksViewController> wifi;
  // Socket of the pretend browser, or -1 for none. The connected step opens it and the step
  // without a network closes it.
  int browser = -1;
};

// Null when the first tab is missing, has an empty stack, or has a root of another class; callers
// must check.
pf::Ref<QVBSViewController> shelfOnItsTab() {
  auto tab = QVTourTab(0);
  return tab && !tab->viewControllers().empty() ? pf::cast<QVBSViewController>(tab->viewControllers().front())
                                                : nullptr;
}

// Press and release fall on the same point, so they make a tap and not a drag. On a 320 by 480
// screen that is (160, 240).
void tapMiddle(QVTour& tour) {
  const pf::Point middle{tour.points().width / 2, tour.points().height / 2};
  tour.press(middle);
  tour.release(middle);
  QVTourSettle(tour, "the shelf");
}

// An alert the step put up, answered by its first button.
void answerAlert(QVTour& tour) {
  // Only the prompt at the front of the queue is answered, and without animation. With an empty
  // queue this just lets the screen settle.
  auto prompts = pf::ui::ModalPrompt::queue();
  if (!prompts.empty()) prompts.front()->dismissWithClickedButtonIndex_animated(0, false);
  QVTourSettle(tour, "the shelf");
}

// The first item of the grid that is a named group.
std::optional<size_t> firstGroup(const QVBSViewController& shelf) {
  // The returned index doubles as the item number in section 0 of the grid, which is how the
  // callers use it.
  const auto& items = shelf.booksArray();
  for (size_t row = 0; row < items.size(); ++row) {
    // Being grouped is not enough: the id must be positive too, which keeps this to groups that
    // have a row id of their own in the database.
    if (items[row]->isGrouped() && items[row]->groupId() > 0) return row;
  }
  return std::nullopt;
}

// Shelf rows of every kind and state, newest first: a preset book, an
// imported TXT and PDF, store books with the bookstore's covers (read,
// downloading at 45%, paused, borrowed, expired).
void seedShelf(const std::string& root) {
  // Each row becomes a database record; nothing shows until the caller refreshes the shelf.
  auto db = QVDatabaseManager::defaultManager();
  const double now = pf::Date::now().timeIntervalSince1970();
  const double day = 86400;
  struct Row {
    const char* productId;
    const char* name;
    int type;
    int importType;
    int state;
    float progress;
    float read;
    double borrowStart;
  };
  // Type 2 marks the borrowed books. With the seven-day term set below, the one begun a day ago
  // has six days left, and the one begun eight days ago is over by a day. Progress is 1 in the
  // state 4 rows, against 0.45 for the download under way and 0.3 for the paused one.
  const Row rows[] = {
      {"preset-lunyu", "论语", 1, QVEBook::kImportTypePreset, 4, 1, 0.6f, 0},
      {"诗经选.txt", "诗经选", 1, QVEBook::kImportTypeTxt, 4, 1, 0.2f, 0},
      {"地图册.pdf", "地图册", 1, QVEBook::kImportTypePdf, 4, 1, 0, 0},
      {"10002", "孟子（选）", 1, QVEBook::kImportTypeBuilt, 4, 1, 0.35f, 0},
      {"10003", "道德经（选）", 1, QVEBook::kImportTypeBuilt, 2, 0.45f, 0, 0},
      {"10004", "庄子（选）", 1, QVEBook::kImportTypeBuilt, 3, 0.3f, 0, 0},
      {"10006", "宋诗一百首（选）", 2, QVEBook::kImportTypeBuilt, 4, 1, 0.1f, now - day},
      {"10001", "论语", 2, QVEBook::kImportTypeBuilt, 4, 1, 0.8f, now - 8 * day},
      {"10005", "唐诗三百首（选）", 0, QVEBook::kImportTypeBuilt, 4, 1, 0, 0},
  };
  // Counts down as rows are written, so the order of the table becomes the order by time.
  double time = now;
  for (const Row& row : rows) {
    auto book = QVEBook::buildEbook();
    book->setBookId(row.productId);
    book->setName(row.name);
    book->setType(row.type);
    book->setImportType(row.importType);
    const bool imported = row.importType == QVEBook::kImportTypeTxt || row.importType == QVEBook::kImportTypePdf;
    book->setImported(imported ? 1 : 0);
    // For an imported book the id is its file name, so the same string serves as its import path.
    book->setImportPath(imported ? row.productId : "");
    book->setCover(row.importType == QVEBook::kImportTypePreset
                       ? std::string("IPHONE_BOOKSHELF_DEFAULT")
                       : root + "/files/covers/cover_g_" + row.productId + ".png");
    book->setDownloadState(row.state);
    book->setDownloadProgress(row.progress);
    book->setReadProgress(row.read);
    book->setBorrowCreateTime(row.borrowStart);
    // A start of 0 means not borrowed and gives a term of 0; otherwise the term is 7 * 86400 =
    // 604800 seconds.
    book->setBorrowDuration(row.borrowStart > 0 ? 7 * day : 0);
    // The subtraction happens before the value is used: the first row gets now - 60, the second
    // now - 120, and the ninth now - 540.
    book->setOperationTime(time -= 60);
    int64_t id = 0;
    // A row that fails to insert is skipped, since without an id it could not be updated further
    // down.
    if (!db->insertModelWithWithObject(book, &id)) continue;
    // The object takes over the id of its new row, so the later update goes to that row and not to
    // a record without an id.
    book->set_id(int32_t(id));
    if (row.state == 2) {
      // A download under way, held at its fraction: its handler is known to
      // the download manager, its request stopped at once.
      auto handler = pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL, std::nullopt);
      QVDownloadManager::defaultManager()->startDwonloadBookWithBook_delegate(book, handler);
      QVDownloadManager::defaultManager()->pauseDownloadWithBookId(row.productId);
      // Starting and pausing may both have changed the book, so state 2 and the fraction 0.45 are
      // set again and stored after those calls, not before.
      book->setDownloadState(row.state);
      book->setDownloadProgress(row.progress);
      db->updateModelWithModelObject(book);
    }
  }
}

// The store's books (not the borrowed ones) in a group of their own.
void groupStoreBooks() {
  // The group is inserted before any book is touched, because the books refer to it by the row id
  // the insert hands back. If that insert fails, every book stays where it was.
  auto db = QVDatabaseManager::defaultManager();
  auto classics = pf::make<QVEBookGroup>();
  classics->setName("经典");
  classics->setCTime(pf::Date::now().timeIntervalSince1970());
  classics->setLastOperaTime(classics->CTime());
  int64_t group = 0;
  if (!db->insertModelWithWithObject(classics, &group)) return;
  // A failed read is treated as an empty list, which leaves the new group without books.
  for (const auto& book : db->getAllEBooks().value_or(std::vector<pf::Ref<QVEBook>>{})) {
    const int32_t kind = book->importType();
    // Store books are recognised by exclusion: whatever is neither preset, TXT nor PDF counts as
    // one.
    const bool store = kind != QVEBook::kImportTypePreset && kind != QVEBook::kImportTypeTxt && kind != QVEBook::kImportTypePdf;
    // Of the seeded rows, 10002 to 10005 pass and join the group. The borrowed 10006 and 10001
    // stay outside, where the later step on an expired book in the ungrouped item looks for one.
    if (!store || book->type() == 2) continue;
    book->setGroupId(int32_t(group));
    db->updateModelWithModelObject(book);
  }
}

// A borrowed book whose seven days ended yesterday, first on the shelf.
pf::Ref<QVEBook> insertExpiredBook(const std::string& server) {
  // Begun 8 * 86400 = 691200 seconds ago with a term of 604800, the loan is a day past its end.
  // Returns null when the insert fails; otherwise the caller has to delete the row again.
  auto expired = QVEBook::buildEbook();
  const double now = pf::Date::now().timeIntervalSince1970();
  expired->setBookId("10001");
  expired->setName("论语");
  expired->setType(2);
  expired->setCover(server + "/files/covers/cover_g_10001.png");
  expired->setDownloadState(4);
  expired->setDownloadProgress(1);
  expired->setBorrowCreateTime(now - 8 * 86400);
  expired->setBorrowDuration(7 * 86400);
  // The current time as operation time is what brings the row to the front, where the step taps
  // item 0.
  expired->setOperationTime(now);
  int64_t id = 0;
  if (!QVDatabaseManager::defaultManager()->insertModelWithWithObject(expired, &id)) return nullptr;
  expired->set_id(int32_t(id));
  return expired;
}

// A browser's connection to the Wi-Fi transfer server on 127.0.0.1, asking
// for the upload page; -1 when it cannot connect. The caller closes it.
int connectBrowser(int port) {
  // SOCK_CLOEXEC keeps the descriptor from being inherited by a program the process might execute.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port and address go into the structure in network byte order, hence htons here and htonl
  // below.
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    // The socket is already closed at this point, so a caller that gets -1 has nothing to release.
    return -1;
  }
  // The empty line at the end completes the request; without it an HTTP server would go on waiting
  // for more headers.
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // The result of the send is ignored and no reply is read, because an open connection is what the
  // picture needs. MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE
  // that could end the process.
  return fd;
}

// Fills in what the steps have in common. The leave function is told whether show succeeded, and
// has to cope with false, when part of the set-up may be missing.
QVTourStep step(const char* picture, const char* state, std::function<bool(QVTour&)> show,
                std::function<void(QVTour&, bool)> leave = nullptr, bool needsPrevious = false) {
  return QVTourAction(0, "QVBSViewController", picture, state, std::move(show), std::move(leave), needsPrevious);
}

}  // namespace

void registerBookshelfTour() {
  // The steps outlive this function, so each lambda that needs the scene holds a share of it, and
  // it lives as long as the last of them.
  auto s = std::make_shared<ShelfScene>();
  // Reads the pointer at each call instead of keeping it, so a step sees the shelf as set, cleared
  // or replaced by earlier steps.
  auto shelf = [s] { return s->shelf.get(); };
  // Gives a readable name to the last argument of step, which marks a step as needing the one
  // before it.
  const bool goesOn = true;
  std::vector<QVTourStep> steps = {
      // The first start: the two newcomer guides, each tapped away.
      step("40-shelf-guide-cloud.png", "the shelf's newcomer guide",
           [s](QVTour& tour) {
             s->shelf = shelfOnItsTab();
             if (!s->shelf || !s->shelf->showView()) {
               // A shelf without its strip is of no use to the strip and menu steps, so it is
               // forgotten here and their null checks turn them away.
               s->shelf = nullptr;
               tour.report("the shelf's menus and strip: no screen of class QVBSViewController in this build");
               return false;
             }
             QVTourTabs()->setSelectedIndex(0);
             QVTourSettle(tour, "the shelf");
             return s->shelf->newcomerGuide() != nullptr;
           },
           [](QVTour& tour, bool shown) {
             // Tapping the first guide away is what lets the second appear, which the next step
             // expects to find.
             if (shown) tapMiddle(tour);
           }),
      step("40-shelf-guide-nearby.png", "the shelf's newcomer guide",
           [shelf](QVTour&) { return shelf()->newcomerGuide() != nullptr; },
           [](QVTour& tour, bool shown) {
             if (shown) tapMiddle(tour);
           },
           goesOn),
      // The strip filled by the bookstore, and as a failed request leaves
      // it, with the covers it remembered.
      step("41-shelf-strip.png", "the shelf's strip filled by the bookstore",
           [shelf](QVTour&) { return shelf() != nullptr; }),
      step("41-shelf-strip-offline.png", "the strip without the bookstore: its remembered covers",
           [s](QVTour& tour) {
             if (!s->shelf) return false;
             auto strip = s->shelf->showView();
             // The three lists must be saved before they are emptied, since the leave function
             // fills the strip from these copies.
             s->recommended = strip->recommendArray();
             s->freeToday = strip->freeArray();
             s->lent = strip->borrowArray();
             strip->setRecommendArray({});
             strip->setFreeArray({});
             strip->setBorrowArray({});
             QVTourSettle(tour, "the shelf");
             return true;
           },
           [s](QVTour&, bool shown) {
             // If show stopped early, nothing was saved, and going on would reach for a shelf that
             // may be null.
             if (!shown) return;
             auto strip = s->shelf->showView();
             strip->setRecommendArray(s->recommended);
             strip->setFreeArray(s->freeToday);
             strip->setBorrowArray(s->lent);
           }),
  };
  // The more menu in each sort mode; the reader's own mode is put back.
  const char* menus[] = {"42-shelf-more-by-time.png", "42-shelf-more-by-group.png", "42-shelf-more-quick.png"};
  // The counter is both the sort mode and the index of the picture name: mode 1 goes with
  // 42-shelf-more-by-group.png. Each lambda keeps its own copy of it.
  for (int64_t mode = 0; mode < 3; ++mode) {
    steps.push_back(step(
        menus[mode], "the shelf's more menu",
        [s, mode](QVTour& tour) {
          if (!s->shelf) return false;
          // Read only on the first pass, before the line below overwrites the setting; a later
          // pass would save the tour's own value.
          if (mode == 0) s->sortedMode = QVGlobal::getBookshelfSortedMode();
          QVGlobal::setBookshelfSortedMode(mode);
          s->shelf->showMenu(nullptr);
          QVTourSettle(tour, "the shelf");
          return true;
        },
        [s, mode](QVTour& tour, bool shown) {
          if (shown) {
            s->shelf->moreView()->dismiss();
            QVTourSettle(tour, "the shelf");
          }
          // Done after the last menu only, and whether or not it was shown, because the mode may
          // have been changed in an earlier pass.
          if (mode == 2 && s->shelf) QVGlobal::setBookshelfSortedMode(s->sortedMode);
        }));
  }
  // A second list, because the menu steps built by the loop have to come between the strip steps
  // and these.
  std::vector<QVTourStep> more = {
      step("42-shelf-add-books.png", "the shelf's add-books sheet",
           [shelf](QVTour& tour) {
             if (!shelf()) return false;
             shelf()->showActionSheet();
             QVTourSettle(tour, "the shelf");
             return true;
           },
           [shelf](QVTour& tour, bool shown) {
             if (!shown) return;
             shelf()->actionSheet()->tappedCancel();
             QVTourSettle(tour, "the shelf");
           }),
      // The choice an expired borrowed book offers: a row of its own, taken
      // away again.
      step("43-shelf-expired.png", "an expired borrowed book: return or buy",
           [s](QVTour& tour) {
             // The shelf is tested first, so no row is inserted when there is no screen to show it
             // on.
             if (!s->shelf || !(s->expired = insertExpiredBook(tour.server()))) return false;
             // The new row exists only in the database so far; the refresh brings it into the
             // grid, and settling comes before the tap that relies on it.
             s->shelf->refreshBookShelf();
             QVTourSettle(tour, "the shelf");
             s->shelf->tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(0, 0));
             QVTourSettle(tour, "the shelf");
             return true;
           },
           [s](QVTour& tour, bool) {
             // Goes by the row and not by the shown flag, so an inserted row is removed in either
             // case. The alert is closed first, and the refresh comes after the deletion so that
             // the grid drops the item.
             if (!s->expired) return;
             if (auto alert = s->shelf->expiryAlert()) alert->dismissWithClickedButtonIndex_animated(0, false);
             QVDatabaseManager::defaultManager()->deleteModelWithObject(s->expired);
             s->expired = nullptr;
             s->shelf->refreshBookShelf();
             QVTourSettle(tour, "the shelf");
           }),
      // The shelf filled: by time (the strip covered by a drag up, then the
      // end of the grid) and by group.
      step("10-shelf-by-time.png", "the shelf by time",
           [s](QVTour& tour) {
             // Looked up again because the first step may have cleared it for want of a strip,
             // which the filled grid can do without.
             s->shelf = shelfOnItsTab();
             if (!s->shelf) {
               tour.report("the shelf: no screen of class QVBSViewController in this build");
               return false;
             }
             QVTourTabs()->setSelectedIndex(0);
             seedShelf(tour.server());
             s->shelf->refreshBookShelf();
             QVTourSettle(tour, "the shelf");
             // The drag starts low in the middle and goes up 100 points in ten moves. On a screen
             // 480 points high it runs from 360 to 260.
             const pf::Point from{tour.points().width / 2, tour.points().height * 0.75};
             tour.press(from);
             for (int i = 1; i <= 10; ++i) {
               // Time has to pass between moves for this to be a drag: ten steps of 0.025 seconds
               // make a quarter of a second.
               pf::MainLoop::main().advance(0.025);
               tour.move({from.x, from.y - 10.0 * i});
             }
             tour.release({from.x, from.y - 100});
             QVTourSettle(tour, "the shelf");
             return true;
           }),
      step("11-shelf-by-time-end.png", "the end of the shelf by time",
           [shelf](QVTour& tour) {
             // Items are numbered from 0, so the last one is the count minus one. Without
             // animation the grid is at its end at once.
             auto grid = shelf()->collectionView();
             grid->scrollToItemAtIndexPath_atScrollPosition_animated(
                 pf::ui::IndexPath::forItem_inSection(grid->numberOfItemsInSection(0) - 1, 0),
                 pf::ui::CollectionViewScrollPosition::Bottom, false);
             QVTourSettle(tour, "the shelf");
             return true;
           },
           nullptr, goesOn),
      step("12-shelf-by-group.png", "the shelf by group",
           [shelf](QVTour& tour) {
             // The group and the sort mode must both be in place before the refresh, which builds
             // the items from them. Mode 1 stays set for the group steps that follow.
             groupStoreBooks();
             QVGlobal::setBookshelfSortedMode(1);
             shelf()->refreshBookShelf();
             // The step before left the grid scrolled to its end.
             shelf()->collectionView()->setContentOffset({0, 0});
             QVTourSettle(tour, "the shelf");
             return true;
           },
           nullptr, goesOn),
      // The group of store books opened over the shelf, its name being
      // edited, in edit mode with a book chosen, and the group picker with
      // its new-group alert; the shelf is left as it was.
      step("21-shelf-group-open.png", "an opened shelf group",
           [s](QVTour& tour) {
             const auto row = firstGroup(*s->shelf);
             if (!row) return false;
             s->shelf->tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(int64_t(*row), 0));
             QVTourSettle(tour, "the shelf");
             auto group = s->shelf->expandGroupController();
             // An opened group without books is refused, because the edit step takes the first
             // book of the list.
             if (!group || group->booksArray().empty()) return false;
             s->group = group;
             return true;
           },
           nullptr, goesOn),
      step("22-shelf-group-rename.png", "an opened group's name being edited",
           [s](QVTour& tour) {
             // Taken before the field gets focus, while it still holds the unedited name.
             s->groupName = s->group->textView()->text();
             s->group->textView()->becomeFirstResponder();
             QVTourSettle(tour, "the shelf");
             return true;
           },
           [s](QVTour& tour, bool shown) {
             if (!shown) return;
             // Editing ends first and the saved name is written last, so the field shows the old
             // name whatever ending the edit does to it.
             s->group->textView()->resignFirstResponder();
             s->group->textView()->setText(s->groupName);
             QVTourSettle(tour, "the shelf");
           },
           goesOn),
      step("23-shelf-group-edit.png", "an opened group in edit mode, a book chosen",
           [s](QVTour& tour) {
             auto& group = *s->group;
             group.setLongPressEditing(true);
             // The selection maps an index path to a list of chosen books. The group's own path is
             // the key, and the list here holds just its first book. The reload then makes the
             // cells show the choice.
             group.selectedDic()->setListForKey(group.currentIndexPath(), {group.booksArray().front()});
             group.collectionView()->reloadData();
             QVTourSettle(tour, "the shelf");
             return true;
           },
           nullptr, goesOn),
      step("24-shelf-group-picker-list.png", "the group picker over the shelf group",
           [s](QVTour& tour) {
             s->group->moveButtonClicked(nullptr);
             QVTourSettle(tour, "the shelf");
             // The picker is the root of a navigation controller somewhere in the presented chain.
             // The search does not stop at a match, so the last navigation controller with a root
             // decides the result.
             for (const auto& controller : pf::ui::presentedChain()) {
               auto navigation = pf::cast<pf::ui::NavigationController>(controller);
               if (navigation && !navigation->viewControllers().empty()) {
                 s->picker = pf::cast<QVBSGroupCollectionController>(navigation->viewControllers().front());
               }
             }
             return s->picker != nullptr;
           },
           nullptr, goesOn),
      step("24-shelf-group-picker.png", "the group picker and its new-group alert",
           [s](QVTour& tour) {
             // The index equals the number of groups, one past the last of them: with three
             // groups, items 0 to 2 are groups and item 3 asks for a new one.
             s->picker->tapItemAtIndexPath(
                 pf::ui::IndexPath::forItem_inSection(int64_t(s->picker->booksArray().size()), 0));
             QVTourSettle(tour, "the shelf");
             return true;
           },
           [s](QVTour& tour, bool shown) {
             if (shown) {
               // Taken down from the top: the alert, then the picker below it, then the opened
               // group.
               if (auto alert = s->picker->newGroupAlert()) alert->dismissWithClickedButtonIndex_animated(0, false);
               s->picker->dismiss(nullptr);
               QVTourSettle(tour, "the shelf");
             }
             // Outside the shown test, so the opened group is closed even if the picker never came
             // up.
             if (s->group) {
               s->shelf->editedGroupCollectionView_selectedDictionary(*s->group, s->group->selectedDic());
               QVTourSettle(tour, "the shelf");
             }
             s->picker = nullptr;
             s->group = nullptr;
           },
           goesOn),
      // The shelf in edit mode with everything chosen, a group's delete
      // confirmation with its check box, and the expiry question of a
      // borrowed book in the opened ungrouped item; the shelf leaves edit
      // mode after.
      step("44-shelf-editing.png", "the shelf in edit mode, every book chosen",
           [shelf](QVTour& tour) {
             if (!shelf()) return false;
             // Edit mode may still be on from the group steps, and is switched on only if it is
             // not.
             if (!shelf()->editing()) shelf()->setEditing(true);
             shelf()->selectAll(nullptr);
             QVTourSettle(tour, "the shelf");
             return true;
           }),
      step("45-shelf-delete-group.png", "deleting a group: the confirmation and its check box",
           [shelf](QVTour& tour) {
             const auto row = firstGroup(*shelf());
             auto cell = row ? shelf()->collectionView()->cellForItemAtIndexPath(
                                   pf::ui::IndexPath::forItem_inSection(int64_t(*row), 0))
                             : nullptr;
             // There is no cell when the shelf holds no named group or when the grid has none for
             // that row; the confirmation cannot be asked for then.
             if (!cell) return false;
             shelf()->deleteCollectionCell(*cell);
             QVTourSettle(tour, "the shelf");
             return true;
           },
           [shelf](QVTour& tour, bool shown) {
             if (shown) answerAlert(tour);
             if (!shelf()) return;
             // Edit mode ends even when no confirmation appeared, since the step before switched
             // it on.
             shelf()->setEditing(false);
             QVTourSettle(tour, "the shelf");
           },
           goesOn),
      step("46-shelf-group-expired.png", "an expired borrowed book in an opened group: return or buy",
           [s](QVTour& tour) {
             if (!s->shelf) return false;
             const auto& items = s->shelf->booksArray();
             // The tap below goes to item 0, so the step gives up unless that item is the
             // ungrouped one.
             if (items.empty() || items.front()->groupId() != QVBSBook::kUngroupedGroupId) return false;
             s->shelf->tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(0, 0));
             QVTourSettle(tour, "the shelf");
             s->ungrouped = s->shelf->expandGroupController();
             if (!s->ungrouped) return false;
             const auto& books = s->ungrouped->booksArray();
             for (size_t i = 0; i < books.size(); ++i) {
               const auto& book = books[i]->eBook();
               const double now = pf::Date::now().timeIntervalSince1970();
               // Skips all but overdue loans: 691200 seconds against a term of 604800 passes,
               // while the loan begun a day ago, at 86400, does not.
               if (!book || book->type() != 2 || now - book->borrowCreateTime() <= book->borrowDuration()) continue;
               s->ungrouped->tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(int64_t(i), 0));
               QVTourSettle(tour, "the shelf");
               // Returning straight after the tap also ends the walk over the list, which the tap
               // might change.
               return true;
             }
             return false;
           },
           [s](QVTour& tour, bool shown) {
             if (shown) answerAlert(tour);
             // The item may have been opened without an overdue book being found, so it is closed
             // whenever it is set.
             if (!s->ungrouped) return;
             s->shelf->dismissGroupCollectionView_selectedDictionary(*s->ungrouped, s->ungrouped->selectedDic());
             QVTourSettle(tour, "the shelf");
             s->ungrouped = nullptr;
           }),
      // The add-books screens over the shelf: Wi-Fi transfer with its server
      // listening on the loopback interface (the stand-in's network) and a
      // browser connected, the same screen without a network, and iTunes
      // transfer.
      step("18-wifi-connected.png", "Wi-Fi transfer, connected",
           [s](QVTour& tour) {
             auto tab = QVTourTab(0);
             if (!tab) return false;
             QVTourTabs()->setSelectedIndex(0);
             // The binding and the network's answer are set before the screen is made, so that its
             // server and its display find them from the start.
             QVHTTPUploaderManager::setBindingForTesting("127.0.0.1", {80, 8888, 0});
             QVStandIn::setServiceAnswers(QVWifiNetwork::kService,
                                          pf::Dictionary{{"interface", "lo"}, {"ssid", "Quorvina-Home"}});
             s->wifi = pf::cast<QVBSAddEbooksViewController>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
                 "QVBSAddEbooksViewController", pf::Dictionary{{"transferType", 0}}));
             if (!s->wifi) {
               tour.report("Wi-Fi transfer: no screen of class QVBSAddEbooksViewController in this build");
               return false;
             }
             tab->pushViewController_animated(s->wifi, false);
             QVTourSettle(tour, "the shelf");
             // A browser opens a connection: the picture turns to its connected form.
             auto wifi = s->wifi;
             if (wifi->httpManager() && wifi->httpManager()->isRunning()) {
               // The port is asked of the running server and not assumed. Without a server no
               // connection is tried, and the step still shows the screen.
               s->browser = connectBrowser(wifi->httpManager()->httpServerPort());
               auto before = wifi->wifiImageView()->image();
               QVTourWaitFor(tour, "wifi->wifiImageView()->image() != before", [&] { return wifi->wifiImageView()->image() != before; });
             }
             QVTourSettle(tour, "the shelf");
             return true;
           }),
      step("19-wifi-not-connected.png", "Wi-Fi transfer without a network",
           [s](QVTour& tour) {
             // Closed here and reset to -1, so the descriptor is not closed a second time.
             if (s->browser >= 0) ::close(s->browser);
             s->browser = -1;
             // The screen is told directly, so the picture does not depend on when the server
             // notices the closed connection.
             s->wifi->changeWiFiTransferViewWithConnected(false);
             QVTourSettle(tour, "the shelf");
             return true;
           },
           [s](QVTour& tour, bool) {
             if (s->wifi) {
               QVTourTab(0)->popToRootViewControllerAnimated(false);
               QVTourSettle(tour, "the shelf");
             }
             // Runs even without a Wi-Fi screen, because the binding was changed before the screen
             // was made.
             QVHTTPUploaderManager::resetBindingForTesting();
           },
           goesOn),
      step("20-itunes-transfer.png", "iTunes transfer",
           [](QVTour& tour) {
             auto tab = QVTourTab(0);
             // A missing tab gives a null screen as well, so the single test below covers both and
             // nothing is pushed.
             auto itunes = tab ? QVControllerManager::shareManager()->controllerWithClassName_parameter(
                                     "QVBSAddEbooksViewController", pf::Dictionary{{"transferType", 1}})
                               : nullptr;
             if (!itunes) return false;
             tab->pushViewController_animated(itunes, false);
             QVTourSettle(tour, "the shelf");
             return true;
           },
           [s](QVTour& tour, bool shown) {
             // The push is the last thing show does before it succeeds, so there is a screen to
             // pop only when it was shown.
             if (shown) {
               QVTourTab(0)->popToRootViewControllerAnimated(false);
               QVTourSettle(tour, "the shelf");
             }
             s->wifi = nullptr;
           }),
  };
  // Appended as a block, which keeps each goesOn step right behind the one it builds on.
  steps.insert(steps.end(), more.begin(), more.end());
  QVTourSteps::add(steps);
}

// Uses no ShelfScene: the screen is given by class name and parameter, with no show or leave
// function.
void registerBookshelfRoutesTour() {
  // The add-books screen the shelf's menus push (iTunes transfer: no server
  // to start), with the shelf's own bar below it or another screen's.
  QVTourStep addBooks;
  addBooks.screen = "QVBSAddEbooksViewController";
  addBooks.parameter = pf::Value(pf::Dictionary{{"transferType", 1}, {"hidesBottomBarWhenPushed", true}});
  addBooks.tab = 0;
  addBooks.state = "the add-books screen";
  QVTourSteps::add(QVTourThreeRoutes(addBooks, "120-shelf-add-books"));
}
