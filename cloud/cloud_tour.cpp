#include "cloud/cloud_tour.h"

#include <memory>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_tour.h"
#include "cloud/qv_bs_app_store_view_controller.h"
#include "cloud/qv_bs_cloud_book_container.h"
#include "cloud/qv_bs_cloud_search_view_controller.h"
#include "cloud/qv_bs_cloud_view_controller.h"
#include "app/screens/qv_navigation.h"
#include "app/screens/qv_sync_manager.h"
#include "foundation/qv_global.h"
#include "kernel/qv_kernel.h"
#include "model/qv_database_manager.h"
#include "platform/core/value.h"
#include "platform/core/pf_string.h"
#include "platform/net/image_cache.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/menu_controller.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/value_controls.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "reader/marks/qv_write_note_view_controller.h"
#include "reader/pages/qv_content_scroll_view.h"
#include "reader/pages/qv_page_view.h"
#include "reader/screen/qv_reader_tip_view.h"
#include "reader/screen/qv_reader_view_controller.h"
#include "service/qv_command.h"

namespace {

// What the cloud steps opened, for the steps after them.
struct CloudScene {
  pf::Ref<QVBSCloudViewController> cloud;
  pf::Ref<QVBSCloudSearchViewController> search;
};

void chooseTab(QVBSCloudViewController& cloud, int tab) {
  if (auto tabSwitch = cloud.segmentControl()) tabSwitch->setSelectedSegmentIndex(tab);
  cloud.didSelectedNavigationTitleIndex(tab);
}

// Books of the reader's cloud as its last list left them in the database.
void insertCloudBooks() {
  auto db = QVDatabaseManager::defaultManager();
  int64_t made = 0;
  auto cloudRow = [&](const char* id, const char* name, const char* author, int relation) {
    auto book = pf::make<QVBSCloudBook>();
    book->setBookID(id);
    book->setBookName(name);
    book->setBookAuthor(author);
    book->setBookDescription("诸子百家的名篇，附注释与白话译文。");
    book->setRelationType(relation);
    book->setCreateTime(1700000000 + ++made);
    if (relation == QVBSCloudBook::kRelationBorrowed) {
      book->setBorrowCreateDate(int64_t(pf::Date::now().timeIntervalSince1970()));
      book->setBorrowDuration(5 * 86400);
    }
    db->insertToDBWithCloudBook(book);
  };
  cloudRow("20101", "荀子", "荀况", 1001);
  cloudRow("20102", "韩非子", "韩非", 1001);
  cloudRow("20103", "墨子", "墨翟", 1001);
  cloudRow("20104", "列子", "列御寇", 1001);
  cloudRow("20105", "孙子兵法", "孙武", QVBSCloudBook::kRelationBorrowed);
}

// Runs the loop's clock while a request is held: the network never goes
// quiet, so the loop is not left to settle.
void pump(double seconds) {
  auto& loop = pf::MainLoop::main();
  loop.runUntil([] { return false; }, 0.2);
  loop.advance(seconds);
  loop.runDue();
}

void popShelf(QVTour& tour) {
  QVTourTab(0)->popToRootViewControllerAnimated(false);
  tour.wait(kQVTourSettle);
}

QVTourStep step(const char* picture, const char* screen, const char* state, std::function<bool(QVTour&)> show,
                std::function<void(QVTour&, bool)> leave = nullptr, bool needsPrevious = false) {
  return QVTourAction(0, screen, picture, state, std::move(show), std::move(leave), needsPrevious);
}


// ---- The sync of a store book, as a reader meets it

// The step's book: a borrowable one of the bookstore's catalogue that the
// cloud steps do not lend the tour's reader before (a poem of its fillers),
// and the note its reader writes.
constexpr const char* kSyncBook = "20004";
constexpr const char* kSyncNote = "学而不思则罔，思而不学则殆。";
// How long, in real seconds, each wait of the step gives what it waits for.
constexpr double kSyncDeadline = 30;

// A shown button of `view`'s tree whose title starts with `prefix`.
pf::Ref<pf::ui::Button> buttonTitled(const pf::Ref<pf::ui::View>& view, const std::string& prefix) {
  if (!view || view->isHidden()) return nullptr;
  if (auto button = pf::cast<pf::ui::Button>(view)) {
    if (button->currentTitle().utf8().rfind(prefix, 0) == 0) return button;
  }
  for (const auto& sub : view->subviews()) {
    if (auto found = buttonTitled(sub, prefix)) return found;
  }
  return nullptr;
}

// A finger's tap on `view`'s middle, through the window.
void tapView(QVTour& tour, pf::ui::View& view) {
  const pf::Rect b = view.bounds();
  const pf::Point at = view.convertPoint_toView(pf::Point{b.minX() + b.width() / 2, b.minY() + b.height() / 2}, nullptr);
  tour.press(at);
  tour.wait(0.1);
  tour.release(at);
  tour.wait(kQVTourSettle);
}

pf::Ref<QVReaderViewController> shownReader() {
  for (const auto& controller : pf::ui::presentedChain()) {
    if (auto reader = pf::cast<QVReaderViewController>(controller)) return reader;
  }
  return nullptr;
}

pf::Ref<QVWriteNoteViewController> shownWriter() {
  for (const auto& controller : pf::ui::presentedChain()) {
    if (auto nav = pf::cast<pf::ui::NavigationController>(controller)) {
      if (auto writer = pf::cast<QVWriteNoteViewController>(nav->topViewController())) return writer;
    }
  }
  return nullptr;
}

// A word of the page shown held down until the selection's menu shows;
// pages are turned until one has a word. Whether the menu shows.
bool holdAWord(QVTour& tour, QVReaderViewController& reader) {
  auto controller = reader.contentViewController();
  for (int turn = 0; controller && turn < 6; ++turn) {
    auto scroll = controller->contentScrollView();
    auto page = scroll ? pf::cast<QVPageView>(scroll->curContentPageView()) : nullptr;
    auto kernel = controller->kernel();
    if (!page || !kernel) return false;
    for (double y = 40; y < page->bounds().height() - 40; y += 7) {
      const pf::Point p{page->bounds().width() / 2, y};
      auto rects = kernel->selectedRectsOnPage_atPoint_error(page->page(), p, nullptr);
      if (!rects || rects->empty()) continue;
      const pf::Point at = page->convertPoint_toView(p, nullptr);
      tour.press(at);
      tour.wait(0.6);
      tour.release(at);
      tour.wait(kQVTourSettle);
      return pf::ui::MenuController::sharedMenuController()->isMenuVisible();
    }
    controller->scrollToNextPage(false);
    tour.wait(kQVTourSettle);
  }
  return false;
}

// Whether the bookstore holds the note for the tour's reader, as a home of
// the account downloading the book's marks from the start would find it.
bool bookstoreHoldsNote(QVTour& tour) {
  const pf::Value reply = tour.post(
      pf::Dictionary{{"action", "getBookCloudSyncReadInfo"}, {"productId", kSyncBook}, {"versionTime", 0}});
  const pf::Value data = reply.dictionary() ? reply.dictionary()->get("data") : pf::Value();
  const pf::Value notes = data.dictionary() ? data.dictionary()->get("noteInfo") : pf::Value();
  for (const auto& note : notes.array() ? *notes.array() : pf::Array()) {
    const pf::Dictionary* form = note.dictionary();
    if (form && form->get("noteInfo").stringValue().utf8() == kSyncNote) return true;
  }
  return false;
}

}  // namespace

void registerCloudTour() {
  auto s = std::make_shared<CloudScene>();
  const bool goesOn = true;
  QVTourSteps::add({
      // The cloud shelf over the shelf: the bought tab (one row
      // downloading, one paused, as the shelf's seed left them), the
      // borrowed tab empty, then with a book whose period has ended, and
      // the screen once logged out.
      step("56-cloud-bought.png", "QVBSCloudViewController", "the cloud shelf, bought books",
           [s](QVTour& tour) {
             auto manager = QVControllerManager::shareManager();
             auto cloud = QVTourTab(0) ? pf::cast<QVBSCloudViewController>(manager->controllerWithClassName("QVBSCloudViewController"))
                                       : nullptr;
             if (!cloud) {
               tour.report("the cloud shelf: no screen of class QVBSCloudViewController in this build");
               return false;
             }
             if (!tour.loggedIn()) {
               tour.report("the cloud shelf: no reader could log in at the bookstore");
               return false;
             }
             // The downloads under way stay where the seed left them.
             tour.steer("fault", {{"action", "getBookFile"}, {"fault", "stall"}});
             for (const char* id : {"10002", "10003", "10004"}) {
               tour.steer("grant", {{"userName", "tour-reader"}, {"productId", id}, {"kind", "bought"}});
             }
             QVTourTabs()->setSelectedIndex(0);
             cloud->setHidesBottomBarWhenPushed(true);
             QVTourTab(0)->pushViewController_animated(cloud, false);
             s->cloud = cloud;
             tour.wait(kQVTourSettle);
             return true;
           }),
      step("58-cloud-empty.png", "QVBSCloudViewController", "the cloud shelf, no borrowed book",
           [s](QVTour& tour) {
             chooseTab(*s->cloud, 1);
             tour.wait(kQVTourSettle);
             return true;
           },
           nullptr, goesOn),
      step("57-cloud-borrowed.png", "QVBSCloudViewController", "the cloud shelf, borrowed books, one expired",
           [s](QVTour& tour) {
             for (const char* id : {"10006", "10001"}) {
               tour.steer("grant", {{"userName", "tour-reader"}, {"productId", id}, {"kind", "borrowed"}, {"days", "7"}});
             }
             s->cloud->updateBorrowBookList();
             tour.wait(kQVTourSettle);
             QVBSCloudBookContainer::sharedCloudBookContainer()->enumerateBorrowBooksUsingBlock(
                 [&](const pf::Ref<QVBSCloudBook>& book, size_t, bool*) {
                   if (book->bookID() != pf::String("10001")) return;
                   // Borrowed eight days ago for seven.
                   book->setBorrowCreateDate(int64_t(pf::Date::now().timeIntervalSince1970()) - 8 * 86400);
                 });
             s->cloud->borrowBookListView()->reloadData();
             tour.wait(kQVTourSettle);
             return true;
           },
           nullptr, goesOn),
      step("59-cloud-logged-out.png", "QVBSCloudViewController", "the cloud shelf, logged out",
           [s](QVTour& tour) {
             QVGlobal::setIsLogin(false);
             pf::NotificationCenter::defaultCenter()->postNotificationName(didLogoutNotification);
             chooseTab(*s->cloud, 0);
             tour.wait(kQVTourSettle);
             return true;
           },
           [s](QVTour& tour, bool) {
             if (!s->cloud) return;
             tour.steer("clear", {});
             popShelf(tour);
             s->cloud = nullptr;
           },
           goesOn),
  });
}

void registerCloudSearchTour() {
  auto s = std::make_shared<CloudScene>();
  const bool goesOn = true;
  auto find = [s](QVTour& tour, const char* keyword) {
    s->search->textField()->setText(pf::String(keyword));
    s->search->textFieldShouldReturn(*s->search->textField());
    tour.wait(kQVTourSettle);
    return true;
  };
  QVTourSteps::add({
      // The search over shelf and cloud: its suggestions (three bought
      // books not downloaded), results of both kinds, no result.
      step("113-cloud-search-suggestions.png", "QVBSCloudSearchViewController",
           "the search over shelf and cloud, its suggestions",
           [s](QVTour& tour) {
             insertCloudBooks();
             auto search = QVTourTab(0) ? pf::cast<QVBSCloudSearchViewController>(
                                              QVControllerManager::shareManager()->controllerWithClassName_parameter(
                                                  "QVBSCloudSearchViewController", pf::Dictionary{{"comeFrom", 1}}))
                                        : nullptr;
             if (!search) {
               tour.report("the search over shelf and cloud: no screen of class QVBSCloudSearchViewController in this build");
               return false;
             }
             QVTourTabs()->setSelectedIndex(0);
             search->setHidesBottomBarWhenPushed(true);
             QVTourTab(0)->pushViewController_animated(search, false);
             s->search = search;
             tour.wait(kQVTourSettle);
             return true;
           }),
      step("114-cloud-search-results.png", "QVBSCloudSearchViewController", "the search's results, shelf and cloud",
           [find](QVTour& tour) { return find(tour, "子"); }, nullptr, goesOn),
      step("115-cloud-search-none.png", "QVBSCloudSearchViewController", "a search without result",
           [find](QVTour& tour) { return find(tour, "红楼梦"); },
           [s](QVTour& tour, bool) {
             if (s->search) popShelf(tour);
           },
           goesOn),
      // The App Store purchases of the device's store account, not bound to
      // a reader yet. The tour's device store signs with a key of its own,
      // which the bookstore does not know: its list request is held, and
      // the screen is given two of the bookstore's books as not bound yet.
      step("116-cloud-app-store.png", "QVBSAppStoreViewController", "the App Store purchases, not bound yet",
           [](QVTour& tour) {
             auto appStore = QVTourTab(0) ? pf::cast<QVBSAppStoreViewController>(
                                                QVControllerManager::shareManager()->controllerWithClassName("QVBSAppStoreViewController"))
                                          : nullptr;
             if (!appStore) {
               tour.report("the App Store purchases: no screen of class QVBSAppStoreViewController in this build");
               return false;
             }
             pf::Array purchases;
             for (const char* id : {"10003", "10004"}) {
               const pf::Value reply = tour.post(pf::Dictionary{{"action", "getBookInfo"}, {"productId", id}});
               const pf::Value data = reply.dictionary() ? reply.dictionary()->get("data") : pf::Value();
               const pf::Value ebook = data.dictionary() ? data.dictionary()->get("ebook") : pf::Value();
               if (!ebook.dictionary()) continue;
               pf::Dictionary entry = *ebook.dictionary();
               entry.set("isIapSynced", pf::Value(false));
               purchases.add(pf::Value(entry));
               // The covers come in now: once the list request is held, the
               // network never goes quiet, so the waits below only run the clock.
               pf::net::ImageCache::shared()->imageForURL(entry.get("imgUrl").stringValue().utf8(),
                                                          [](pf::Ref<pf::gfx::Image>) {});
             }
             tour.wait(kQVTourSettle);
             tour.steer("fault", {{"action", "getIAPOrderDetail"}, {"fault", "stall"}});
             appStore->setHidesBottomBarWhenPushed(true);
             QVTourTab(0)->pushViewController_animated(appStore, false);
             pump(kQVTourSettle);
             pump(kQVTourSettle);
             appStore->didGetAppStoreBooksWithEbookList(pf::Value(purchases));
             pump(kQVTourSettle);
             return true;
           },
           [s](QVTour& tour, bool shown) {
             if (shown) {
               // Gone before the held request is let go, so its failure finds no screen.
               QVTourTab(0)->popToRootViewControllerAnimated(false);
               pump(kQVTourSettle);
               tour.steer("clear", {});
               tour.wait(kQVTourSettle);
             }
             s->search = nullptr;
           }),
  });
}

void registerCloudRoutesTour() {
  QVTourStep bought;
  bought.screen = "QVBSCloudViewController";
  bought.parameter = pf::Value(pf::Dictionary{{"bookType", 0}, {"fromType", 0}, {"hidesBottomBarWhenPushed", true}});
  bought.tab = 0;
  bought.needsLogin = true;
  bought.state = "the cloud shelf's bought books";
  QVTourSteps::add(QVTourThreeRoutes(bought, "122-cloud-bought"));
  QVTourStep appStore;
  appStore.screen = "QVBSAppStoreViewController";
  appStore.parameter = pf::Value(pf::Dictionary{{"hidesBottomBarWhenPushed", true}});
  appStore.tab = 0;
  appStore.needsLogin = true;
  appStore.state = "the cloud shelf's App Store purchases";
  QVTourSteps::add(QVTourThreeRoutes(appStore, "123-cloud-app-store"));
}

void registerCloudSyncTour() {
  QVTourSteps::add({QVTourAction(
      1, "QVBookDetailViewController", "117-cloud-sync-note.png",
      "a book borrowed on its detail page, read, noted and closed: the bookstore holds the note",
      [](QVTour& tour) {
        auto fail = [&](const std::string& why) {
          tour.report("the sync of a borrowed book's note: " + why);
          return false;
        };
        if (!tour.loggedIn()) return fail("no reader could log in at the bookstore");
        auto tab = QVTourTab(1);
        auto page = tab ? QVNavigation::openDetailViewControllerWithProductId_From(kSyncBook, 0) : nullptr;
        if (!page) return fail("no detail page");
        QVTourTabs()->setSelectedIndex(1);
        page->setHidesBottomBarWhenPushed(true);
        tab->pushViewController_animated(page, false);
        tour.wait(kQVTourSettle);
        pf::Ref<pf::ui::Button> borrow;
        tour.waitUntil([&] { return (borrow = buttonTitled(page->view(), "免费借阅")) != nullptr; }, kSyncDeadline);
        if (!borrow) return fail("the detail page offers no borrowing");
        tapView(tour, *borrow);
        // Borrowed, the book comes down; its header then offers to read it.
        pf::Ref<pf::ui::Button> read;
        tour.waitUntil(
            [&] {
              auto book = QVNavigation::eBookFromBookShelfWithProductId(kSyncBook);
              if (!book || book->downloadState() != QVEBook::kDownloadDone) return false;
              return (read = buttonTitled(page->view(), "阅读")) != nullptr;
            },
            kSyncDeadline);
        if (!read) return fail("the borrowed book was not downloaded, or its detail offers no reading");
        tapView(tour, *read);
        pf::Ref<QVReaderViewController> reader;
        tour.waitUntil([&] { return (reader = shownReader()) != nullptr; }, kSyncDeadline);
        if (!reader || reader->openBookFailed()) return fail("the reading screen did not open the book");
        // The first-use tip takes every touch until it goes by itself; the
        // opening's sync ends meanwhile.
        tour.wait(QVReaderTipView::kDefaultAutoDismissDelay + kQVTourSettle);
        auto sync = QVSyncManager::sharedManager();
        tour.waitUntil([&] { return !sync || !sync->isSyncForBook(kSyncBook); }, kSyncDeadline);
        if (!holdAWord(tour, *reader)) return fail("no word of the book could be held for its menu");
        auto noteItem = buttonTitled(pf::ui::MenuController::sharedMenuController()->menuView(), "笔记");
        if (!noteItem) return fail("the selection's menu has no note item");
        tapView(tour, *noteItem);
        auto writer = shownWriter();
        if (!writer || !writer->noteView()) return fail("the note writer did not open");
        writer->noteView()->setText(kSyncNote);
        pf::Ref<pf::ui::View> save = writer->buttonItemSave() ? writer->buttonItemSave()->customView() : nullptr;
        if (!save) return fail("the note writer has no save button");
        tapView(tour, *save);
        if (shownWriter()) return fail("the note was not saved");
        reader->close();
        tour.wait(kQVTourSettle);
        // The closing sends the note: once its sync has ended the bookstore
        // holds it (asked again after a settling round or two, should a
        // later sync of the book still be on its way).
        bool held = false;
        for (int ask = 0; ask < 3 && !held; ++ask) {
          tour.waitUntil([&] { return !sync || !sync->isSyncForBook(kSyncBook); }, kSyncDeadline);
          tour.wait(kQVTourSettle);
          held = bookstoreHoldsNote(tour);
        }
        if (!held) return fail("the bookstore does not hold the note after the book was closed");
        return true;
      },
      [](QVTour& tour, bool) {
        if (auto reader = shownReader(); reader && !reader->isClosed()) reader->close();
        tour.wait(kQVTourSettle);
        if (auto tab = QVTourTab(1)) tab->popToRootViewControllerAnimated(false);
        tour.wait(kQVTourSettle);
      })});
}
