/*
 * Builds three tour steps and adds them to the tour's list: two showings of the compose page over
 * the tab bar, and the recommendation page pushed on a tab's navigation stack. Each step carries a
 * show function, which puts its page up and returns whether it did, and a leave function, which
 * takes it down again. Nothing is opened at registration; the functions hold copies of what they
 * need for when the tour runs them.
 */
#include "share/share_tour.h"

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_tour.h"
#include "foundation/qv_utility.h"
#include "platform/core/pf_string.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web/web_view.h"
#include "share/qv_share_to_frends_view_controller.h"

namespace {

// The compose page as the share sheet presents it, over the tab bar.
QVTourStep compose(const char* picture, const char* state, int source, const pf::Dictionary& share) {
  QVTourStep one;
  one.screen = "QVSendWeiboViewController";
  one.picture = picture;
  one.state = state;
  // Captured by value, since the step outlives this call. The state text is copied only as a
  // pointer, so callers pass string literals.
  one.show = [=](QVTour& tour) {
    auto tabs = QVTourTabs();
    if (!tabs) return false;
    auto page = QVControllerManager::shareManager()->controllerWithClassName_parameter(
        "QVSendWeiboViewController",
        pf::Dictionary{{"shareMode", 0}, {"shareSource", source}, {"shareDic", share}});
    if (!page) {
      tour.report(std::string(state) + ": no screen of class QVSendWeiboViewController in this build");
      return false;
    }
    tabs->presentViewController_animated_completion(page, false, nullptr);
    QVTourSettle(tour, "the sharing page");
    return true;
  };
  // When show failed there is no page to dismiss. When it succeeded the tab bar was there, so it
  // is used here without a check.
  one.leave = [](QVTour& tour, bool shown) {
    if (!shown) return;
    QVTourTabs()->dismissViewControllerAnimated_completion(false, nullptr);
    QVTourSettle(tour, "the sharing page");
  };
  return one;
}

}  // namespace

void registerShareTour() {
  const auto cover = QVUtility::imageNamed("IPHONE_BOOKSHELF_DEFAULT");
  // The shared things' fields set one by one, not listed in braces: GCC 12
  // takes the moved values in such a list for read before they are made
  // (-Wmaybe-uninitialized).
  const auto shared = [&](const char* content, const char* description) {
    pf::Dictionary fields;
    fields.set("content", pf::Value(content));
    fields.set("productId", pf::Value("10001"));
    fields.set("bookName", pf::Value("论语"));
    // A passage passes null and its dictionary has no bookDesc key at all, rather than an empty
    // one.
    if (description) fields.set("bookDesc", pf::Value(description));
    fields.set("shareImage", pf::Value(cover));
    return fields;
  };
  // Source 2 goes with a book, described by bookDesc with its content left empty; the passage
  // below uses source 0 and carries its text in content.
  QVTourStep book = compose("35-weibo-compose-book.png", "the microblog compose page, a book", 2,
                            shared("", "孔子弟子及再传弟子记录孔子及其弟子言行的语录集。"));
  // Without the compose page the book's is not tried.
  book.needsPrevious = true;
  QVTourStep friends;
  friends.screen = "QVShareToFrendsViewController";
  friends.tab = 3;
  friends.picture = "36-share-to-friends.png";
  friends.state = "the recommendation page, logged in";
  friends.show = [](QVTour& tour) {
    auto personal = QVTourTab(3);
    auto page = pf::cast<QVShareToFrendsViewController>(
        QVControllerManager::shareManager()->controllerWithClassName("QVShareToFrendsViewController"));
    if (!page || !personal) {
      tour.report("the recommendation page: no screen of class QVShareToFrendsViewController in this build");
      return false;
    }
    // Asked only after the page and the tab are known to exist, so the report names the first
    // thing that is lacking.
    if (!tour.loggedIn()) {
      tour.report("the recommendation page: no reader could log in at the bookstore");
      return false;
    }
    QVTourTabs()->setSelectedIndex(3);
    QVTourSettle(tour, "the sharing page");
    personal->pushViewController_animated(page, false);
    QVTourSettle(tour, "the sharing page");
    // Both the web view and the page's own loading flag must be at rest. The lambda borrows the
    // local page, which is alive for the whole wait.
    QVTourSettle(tour, "!page->webView()->isLoading() && !page->isLoadding()", [&] { return !page->webView()->isLoading() && !page->isLoadding(); });
    return true;
  };
  friends.leave = [](QVTour& tour, bool shown) {
    if (!shown) return;
    QVTourTab(3)->popToRootViewControllerAnimated(false);
    QVTourSettle(tour, "the sharing page");
  };
  // The order matters: the book's step depends on the one before it, which has to be the passage's
  // compose page.
  QVTourSteps::add({
      compose("34-weibo-compose.png", "the microblog compose page, a passage", 0,
              shared("学而时习之，不亦说乎？有朋自远方来，不亦乐乎？", nullptr)),
      book,
      friends,
  });
}
