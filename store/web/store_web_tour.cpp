/*
 * Registers the tour steps that bring up the store's screens, each with a picture name, a screen
 * class and a description of the state shown. A step's show action opens or changes a screen,
 * waits for it to settle and returns whether it succeeded; its leave action puts the store tab
 * back for the steps that follow. Steps that build on each other share a StoreWebScene and are
 * chained by the goesOn flag. Their order in the lists therefore matters.
 */
#include "store/web/store_web_tour.h"

#include <memory>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_tour.h"
#include "platform/core/pf_string.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_field.h"
#include "store/qv_category_list_view_controller.h"
#include "store/qv_store_book_list_view_controller.h"
#include "store/web/qv_book_store_custom_segment_control.h"
#include "store/web/qv_book_store_view_controller.h"
#include "store/web/qv_category_view_controller.h"
#include "store/web/qv_hot_word_view_controller.h"
#include "store/web/qv_search_history.h"
#include "store/web/qv_search_result_view_controller.h"
#include "store/web/qv_subject_view_controller.h"

namespace {

// What the store's web steps opened, for the steps after them.
struct StoreWebScene {
  // Set by the first step of a group and cleared by the last one's leave action. Null there means
  // the group never got started, so there is nothing to put back.
  pf::Ref<QVBookStoreViewController> front;
  // Set once the hot-words screen has been pushed; the search steps after it work on this same
  // screen.
  pf::Ref<QVHotWordViewController> hot;
};

// Null when the build has no store tab, so the first step of a group has to check before the later
// ones use it.
pf::Ref<pf::ui::NavigationController> storeTab() { return QVTourTab(1); }

// The store tab's root screen (the store with its top segments), or null.
pf::Ref<QVBookStoreViewController> storeFront() {
  auto tab = storeTab();
  // Null in two cases: there is no tab, or its root is a screen of another class, which the cast
  // turns into null. The steps report both the same way.
  return tab ? pf::cast<QVBookStoreViewController>(tab->viewControllers().front()) : nullptr;
}

// Web pages and the data their scripts ask for take a few rounds.
void waitForPage(QVTour& tour) {
  // Four fixed rounds, with no condition to end them early, unlike the list steps, which can look
  // at the list's own request.
  for (int i = 0; i < 4; ++i) QVTourSettle(tour, "the store's lists");
}

void popStore(QVTour& tour) {
  // Needs the store tab to exist; callers get here only after a step has pushed something on it.
  storeTab()->popToRootViewControllerAnimated(false);
  QVTourSettle(tour, "the store's lists");
}

QVTourStep step(const char* picture, const char* screen, const char* state, std::function<bool(QVTour&)> show,
                std::function<void(QVTour&, bool)> leave = nullptr, bool needsPrevious = false) {
  // The argument order changes here: the picture comes before the screen in this helper, but after
  // it in QVTourAction. Both are plain C strings, so a mix-up would still compile.
  return QVTourAction(1, screen, picture, state, std::move(show), std::move(leave), needsPrevious);
}

// A store book list pushed as the store's pages open it, its first page in.
QVTourStep listStep(const char* picture, const char* state, unsigned style, const char* title, bool first) {
  // The step runs long after this function has returned, so the lambda copies its arguments. The
  // title is copied as a pointer only and must outlive the tour, as the string literals passed
  // below do.
  return step(
      picture, "QVStoreBookListViewController", state,
      [style, title, first](QVTour& tour) {
        if (!storeTab()) {
          // Only the first of the list steps reports, so a build without the store tab gives one
          // message instead of four.
          if (first) tour.report("store book lists: no tab of the store in this build");
          return false;
        }
        // The later list steps rely on this choice of tab and do not repeat it.
        if (first) QVTourTabs()->setSelectedIndex(1);
        auto list = pf::make<QVStoreBookListViewController>();
        // The list is set up completely before the push, so that its first request already has the
        // style and category.
        list->setBookListStyle(style);
        list->setTitle(title);
        list->setCategoryCat(pf::String("3"));
        list->setDisplayType(4);
        storeTab()->pushViewController_animated(list, false);
        // Waits for two things: no request running and at least one book. Checking the request
        // alone could pass before the first one has started; a list that stays empty does not meet
        // the condition.
        QVTourSettle(tour, "the list's first page",
                     [&] { return !list->bookListRequest() && !list->bookModelArray().empty(); });
        return true;
      },
      [](QVTour& tour, bool shown) {
        // When show returned false nothing was pushed and there may be no tab, so popping is left
        // out.
        if (shown) popStore(tour);
      });
}

}  // namespace

void registerStoreWebTour() {
  // Shared ownership, because the step lambdas outlive this function; the last of them to go frees
  // the scene.
  auto s = std::make_shared<StoreWebScene>();
  const bool goesOn = true;
  QVTourSteps::add({
      // The store tab's recommendation page and a subject page, filled by
      // the bookstore's page data.
      step("86-store-tab.png", "QVBookStoreViewController", "the store tab's recommendation page",
           [s](QVTour& tour) {
             s->front = storeFront();
             if (!s->front) {
               tour.report("the store tab: no screen of class QVBookStoreViewController in this build");
               return false;
             }
             QVTourTabs()->setSelectedIndex(1);
             // Screens left on the tab by earlier steps would cover the store's root, so they are
             // popped before the page is asked to load.
             storeTab()->popToRootViewControllerAnimated(false);
             if (auto page = s->front->getSubViwControllerWithType(0)) page->postWebRequest();
             waitForPage(tour);
             return true;
           }),
      step("87-store-subject.png", "QVSubjectViewController", "a subject page of the store",
           [](QVTour& tour) {
             auto subject = pf::make<QVSubjectViewController>();
             // Set before the push, so the values are there when the page's script asks for them
             // through getDisserData and getDisserColumnCode.
             subject->setSubUrl(pf::String("/store/subject?id=1"));
             subject->setTitle(pf::String("经典重读"));
             subject->setColumnCode(pf::String("iphone40_newBooks"));
             storeTab()->pushViewController_animated(subject, false);
             waitForPage(tour);
             return true;
           },
           [s](QVTour& tour, bool) {
             // Cleans up for both steps of the group: popping to the root removes the subject
             // page, and clearing front lets the rankings group below start afresh.
             if (!s->front) return;
             s->front = nullptr;
             popStore(tour);
           },
           goesOn),
      // The store's book list in four of its styles: a rising-sales ranking
      // (count lines), free today, limited-time borrowing and a category's
      // books by price.
      listStep("88-store-list-rising.png", "the store's rising-sales ranking", 3, "飙升榜", true),
      listStep("89-store-list-free.png", "the store's free-today list", 9, "今日免费", false),
      listStep("90-store-list-borrow.png", "the store's limited-time borrowing list", 10, "限时借阅", false),
      listStep("91-store-list-category.png", "a category's books, dearest first", 7, "唐诗", false),
      // The store tab's rankings and special-price pages filled by the
      // bookstore.
      step("101-store-ranklist.png", "QVBandListViewController", "the store's rankings page",
           [s](QVTour& tour) {
             auto front = storeFront();
             // Both pages are checked here, the special-price one too, because the next step
             // switches to it without a check of its own.
             if (!front || !front->getSubViwControllerWithType(2) || !front->getSubViwControllerWithType(1)) {
               tour.report("the store's rankings and special-price pages: no screen of class QVBandListViewController in this build");
               return false;
             }
             s->front = front;
             QVTourTabs()->setSelectedIndex(1);
             storeTab()->popToRootViewControllerAnimated(false);
             // The segment numbers are the ones used with getSubViwControllerWithType: 2 is the
             // rankings page, 1 the special-price page and 0 the recommendations.
             front->topSegmentTypeControl()->setCurrentType(2);
             waitForPage(tour);
             return true;
           }),
      step("102-store-specialoffer.png", "QVBandListViewController", "the store's special-price page",
           [s](QVTour& tour) {
             // Uses the front stored by the rankings step without testing it; goesOn ties this
             // step to that one.
             s->front->topSegmentTypeControl()->setCurrentType(1);
             waitForPage(tour);
             return true;
           },
           [s](QVTour& tour, bool) {
             if (!s->front) return;
             // Back to the recommendations, the segment the store tab showed in the first group.
             s->front->topSegmentTypeControl()->setCurrentType(0);
             s->front = nullptr;
             QVTourSettle(tour, "the store's lists");
           },
           goesOn),
  });
}

void registerStoreSearchTour() {
  // A scene of its own, not shared with registerStoreWebTour, so neither set of steps sees what
  // the other has stored.
  auto s = std::make_shared<StoreWebScene>();
  constexpr bool goesOn = true;
  // The search screen is the one on top of the store's tab then.
  auto searchStep = [s](const char* picture, const char* state, std::function<bool(QVTour&)> show,
                                std::function<void(QVTour&, bool)> leave = nullptr) {
    // Every step made here passes goesOn as needsPrevious, which chains 104 to 107 behind 108, the
    // step that sets hot. Being constexpr, goesOn can be read in the lambda without a capture.
    return step(picture, "QVHotWordViewController", state, std::move(show), std::move(leave), goesOn);
  };
  QVTourSteps::add({
      // The store's categories: the category page, a sub-category page and
      // a leaf's books sorted by price, dearest first.
      step("47-store-categories.png", "QVCategoryViewController", "the store's categories and their sub-categories",
           [s](QVTour& tour) {
             // Stored before the test, so a failed start leaves front null and the group's leave
             // action does nothing.
             s->front = storeFront();
             if (!s->front) {
               tour.report("the store's categories: no screen of class QVCategoryViewController in this build");
               return false;
             }
             QVTourTabs()->setSelectedIndex(1);
             storeTab()->popToRootViewControllerAnimated(false);
             // Segment 3 holds the categories. The switch is made without animation, as are the
             // pushes in this group.
             s->front->topSegmentTypeControl()->setCurrentType_animation(3, false);
             waitForPage(tour);
             return true;
           }),
      step("85-store-category-child.png", "QVCategoryWebViewController",
           "a category's page: its sub-categories, one with its own",
           [](QVTour& tour) {
             auto child = pf::make<QVCategoryWebViewController>();
             child->setCategoryCode(pf::String("shici"));
             child->setTitle(pf::String("诗&词"));
             storeTab()->pushViewController_animated(child, false);
             waitForPage(tour);
             return true;
           },
           nullptr, goesOn),
      step("109-store-category-list.png", "QVCategoryListViewController", "a category's books by price, dearest first",
           [](QVTour& tour) {
             auto list = pf::make<QVCategoryListViewController>();
             list->setCategoryCatCode(pf::String("4"));
             list->setTitle(pf::String("宋诗"));
             storeTab()->pushViewController_animated(list, false);
             QVTourSettle(tour, "the store's lists");
             // Taps the same button twice, the second in the bar since indexes start at 0. Each
             // tap is followed by a wait until the list then current has no request running, so
             // the second tap never meets an unfinished first one. currentList is asked afresh at
             // each check, because a tap may change which list that is.
             for (unsigned tap = 0; tap < 2; ++tap) {
               list->topTypeBar()->buttonsArray().at(1)->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
               QVTourSettle(tour, "the chosen segment's list", [&] { return !list->currentList()->bookListRequest(); });
             }
             return true;
           },
           [s](QVTour& tour, bool) {
             if (!s->front) return;
             // Undoes all three category steps at once: the pop removes the book list and the
             // sub-category page, and the segment goes from 3 back to 0.
             storeTab()->popToRootViewControllerAnimated(false);
             s->front->topSegmentTypeControl()->setCurrentType_animation(0, false);
             s->front = nullptr;
             QVTourSettle(tour, "the store's lists");
           },
           goesOn),
      // The store's search: the hot words, the history, the words suggested
      // while typing, the books found, and a search that found nothing.
      step("108-store-search-hot-words.png", "QVHotWordViewController", "the store search's hot words",
           [s](QVTour& tour) {
             auto hot = pf::cast<QVHotWordViewController>(
                 QVControllerManager::shareManager()->controllerWithClassName("QVHotWordViewController"));
             // The screen is made by class name, so a missing class or one of another type shows
             // up as a null from the cast and is reported, not pushed.
             if (!storeTab() || !hot) {
               tour.report("the store search: no screen of class QVHotWordViewController in this build");
               return false;
             }
             QVTourTabs()->setSelectedIndex(1);
             // Replaces the saved history with three known words, newest first, before the screen
             // is pushed. The write is only queued, but loads run on the same serial queue, so one
             // asked for after this line returns these words.
             qv_search_history::write({pf::String("论语"), pf::String("唐诗三百首"), pf::String("李白")});
             storeTab()->pushViewController_animated(hot, false);
             s->hot = hot;
             for (int i = 0; i < 3; ++i) QVTourSettle(tour, "the store's lists");
             return true;
           }),
      searchStep("104-store-search-history.png", "the store search's history",
                 [s](QVTour& tour) {
                   // The tips stay when the keyboard goes, which would cover the tab bar.
                   auto field = s->hot->searchTextField();
                   field->becomeFirstResponder();
                   field->resignFirstResponder();
                   QVTourSettle(tour, "the store's lists");
                   return true;
                 }),
      searchStep("105-store-search-suggestions.png", "the words suggested for a text",
                 [s](QVTour& tour) {
                   auto field = s->hot->searchTextField();
                   field->becomeFirstResponder();
                   field->setText(pf::String("唐"));
                   // The change handler is called by hand after setText, in place of the event
                   // that typing would send.
                   s->hot->textFieldValueChanged(field.get());
                   // Settles while the field still has the focus, then again after the keyboard
                   // has been dismissed.
                   QVTourSettle(tour, "the store's lists");
                   field->resignFirstResponder();
                   QVTourSettle(tour, "the store's lists");
                   return true;
                 }),
      searchStep("106-store-search-results.png", "the books a search found",
                 [s](QVTour& tour) {
                   // Leaves the result screen on top of the tab, which is where the next step
                   // looks for it.
                   s->hot->gotoSearchResultVC(pf::Value(pf::String("唐")));
                   for (int i = 0; i < 3; ++i) QVTourSettle(tour, "the store's lists");
                   return true;
                 }),
      searchStep("107-store-search-none.png", "a search that found nothing: guess-you-like",
                 [](QVTour& tour) {
                   auto result = pf::cast<QVSearchResultViewController>(storeTab()->topViewController());
                   // Ends the step without a report if the search before it did not leave a result
                   // screen on top.
                   if (!result) return false;
                   // The result screen searches in place and pushes nothing, so the stack remains
                   // the store's root, the hot words and the results.
                   result->doSearch(pf::String("没有这样的书"));
                   for (int i = 0; i < 3; ++i) QVTourSettle(tour, "the store's lists");
                   return true;
                 },
                 [s](QVTour& tour, bool) {
                   // A null hot means the search group never opened its screen. Otherwise one pop
                   // to the root removes both the results and the hot words.
                   if (!s->hot) return;
                   s->hot = nullptr;
                   popStore(tour);
                 }),
  });
}
