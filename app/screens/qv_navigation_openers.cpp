// The screen openers of QVNavigation.
#include <map>

#include "foundation/qv_book_reviews_controller_navigation.h"
#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_navigation.h"
#include "app/screens/qv_neighbour_services.h"
#include "platform/core/class_registry.h"
#include "platform/core/format.h"
#include "platform/core/key_value.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/window.h"

namespace {

constexpr const char* kLog = "QVNavigation";
constexpr const char* kOpenersSlot = "QVNavigation.readerOpeners";

// The one table shared by setReaderOpener and the two methods that open books; a kind without an
// entry has no reader yet.
struct Openers {
  std::map<QVNavigation::ReaderKind, std::shared_ptr<QVReaderOpener>> byKind;
};

std::shared_ptr<Openers> openers() {
  return pf::Singleton::shared<Openers>(kOpenersSlot, [] { return std::make_shared<Openers>(); });
}

// A screen of another subsystem, made by the controller manager from its
// registered class and set up by key path; nil (logged) while the class is
// not registered.
pf::Ref<pf::ui::ViewController> controllerWithClass(
    const std::string& name, const std::vector<std::pair<std::string, pf::Value>>& parameters) {
  // A key the caller leaves out is not set at all, so the screen keeps its own default for it;
  // callers use this for optional values such as iReplyId.
  pf::Dictionary keys;
  for (const auto& [keyPath, value] : parameters) keys.set(keyPath, value);
  auto controller =
      QVControllerManager::shareManager()->controllerWithClassName_parameter(name, keys);
  if (!controller) pf::logWarning(kLog, "no screen of class %@", name);
  return controller;
}

// The tabs are at the root of the application's window, which is not the
// key window while an alert is up: an alert's button often leads to a tab.
void selectTab(size_t index) {
  // Windows are tried from the last to the first, and the first one with a tab bar at its root
  // takes the index. An alert's window has none, so the search goes on past it to the
  // application's window.
  const auto shown = pf::ui::windows();
  for (auto window = shown.rbegin(); window != shown.rend(); ++window) {
    auto root = (*window)->rootViewController();
    // The application's own tab class is tried before the platform's general one, so the index
    // goes through its type whenever it is the root.
    if (auto main = std::dynamic_pointer_cast<QVMainTabBarController>(root)) {
      main->setSelectedIndex(index);
      return;
    }
    if (auto tabs = std::dynamic_pointer_cast<pf::ui::TabBarController>(root)) {
      tabs->setSelectedIndex(index);
      return;
    }
  }
  pf::logWarning(kLog, "no window has a tab bar at its root");
}

}  // namespace

void QVNavigation::setReaderOpener(ReaderKind kind, const std::shared_ptr<QVReaderOpener>& opener) {
  // A second opener for the same kind replaces the first; a null one leaves the kind unregistered,
  // because both lookups test the pointer as well as the entry.
  openers()->byKind[kind] = opener;
}

pf::Ref<pf::ui::ViewController> QVNavigation::openReaderWithReadBook_showBlock_hideBlock_from(
    const pf::Ref<QVEBook>& book, const QVReaderOpener::Block& show,
    const QVReaderOpener::Block& hide, int from) {
  if (!book) return nullptr;
  const char* ebookType = "tryRead";
  // The import type outranks the book type: an imported PDF with type 1 is logged as "pdf", not
  // "complete". Only a book with neither import type 1 nor 2 is judged by its type, and one of
  // type 0 stays "tryRead".
  if (book->importType() == 2) {
    ebookType = "pdf";
  } else if (book->importType() == 1) {
    ebookType = "txt";
  } else if (book->type() == 1 || book->type() == 2) {
    ebookType = "complete";
  }
  // Only 2 and 1 have words of their own; a `from` of 0 or 5 is logged as "shelf".
  const char* referType = from == 2 ? "itemPage" : from == 1 ? "comment" : "shelf";
  // Written before the reader is looked up, so an opening that finds no reader still leaves its
  // record.
  saveQVClickDataDic(pf::Dictionary{
      {"action", "openToRead"},
      {"ebookType", ebookType},
      {"referType", referType},
      {"productId", book->bookId()},
      {"operateTime",
       pf::String(pf::format("%ld", static_cast<long>(pf::Date::now().timeIntervalSince1970())))},
  });
  // Import type 1 ("txt") goes to the reflowable reader along with import type 0.
  ReaderKind kind = book->importType() == 2 ? ReaderKind::PDF : ReaderKind::Reflowable;
  auto it = openers()->byKind.find(kind);
  if (it == openers()->byKind.end() || !it->second) {
    pf::logWarning(kLog, "no reader registered for %@",
                   kind == ReaderKind::PDF ? "PDF" : "reflowable books");
    return nullptr;
  }
  // An opener that does not override the `_from` form gets the call without `from`, through the
  // base class.
  return it->second->openReaderWithReadBook_showBlock_hideBlock_from(book, show, hide, from);
}

bool QVNavigation::openShelfBookWithEBook_viewController_dismissHandler_from(
    const pf::Ref<QVEBook>& book, const pf::Ref<pf::ui::ViewController>& navigation,
    std::function<void()> dismissHandler, int from) {
  // Both are needed: the opener presents over `navigation`. Unlike the reader opener above, this
  // writes no usage record itself.
  if (!book || !navigation) return false;
  const ReaderKind kind = book->importType() == 2 ? ReaderKind::PDF : ReaderKind::Reflowable;
  auto it = openers()->byKind.find(kind);
  if (it == openers()->byKind.end() || !it->second) {
    pf::logWarning(kLog, "no reader registered for %@", kind == ReaderKind::PDF ? "PDF" : "reflowable books");
    return false;
  }
  return it->second->openShelfBook(book, navigation, std::move(dismissHandler), from);
}

pf::Ref<pf::ui::ViewController> QVNavigation::openDetailViewControllerWithProductId_From(
    const std::string& productId, int from) {
  return controllerWithClass("QVBookDetailViewController",
                             {{"enterFromVCType", from}, {"productId", pf::String(productId)}});
}

pf::Ref<pf::ui::ViewController> QVNavigation::openBookReviewsWithType_from(unsigned type,
                                                                          unsigned from) {
  if (type == 1) return controllerWithClass("QVBookReviewsCelebrityViewController", {{"iFrom", from}});
  if (type == 2) return controllerWithClass("QVBookReviewsHotViewController", {{"iFrom", from}});
  return nullptr;
}

pf::Ref<pf::ui::ViewController> QVNavigation::openBookReviewsDetailWithReviewId_replyId_from(
    long reviewId, const std::optional<pf::Value>& replyId, unsigned from) {
  // Asked before the screen is made, so a refused review costs no class lookup and writes no log
  // line about one.
  if (!QVBookReviewsControllerNavigation::defaultNavigation()->canPushWithReviewId(
          pf::Value(reviewId))) {
    return nullptr;
  }
  std::vector<std::pair<std::string, pf::Value>> parameters{{"iFrom", from},
                                                            {"iReviewId", reviewId}};
  // An absent and a nil reply id are treated alike: the key is left out and the screen keeps its
  // own iReplyId.
  if (replyId && !replyId->isNil()) parameters.emplace_back("iReplyId", *replyId);
  return controllerWithClass("QVBookReviewsDetailViewController", parameters);
}

pf::Ref<pf::ui::ViewController> QVNavigation::openListPage_title_referType(
    const pf::Value& columnCode, const pf::String& title, const pf::Value&) {
  std::vector<std::pair<std::string, pf::Value>> parameters;
  // The title chooses the list by exact comparison. The three fixed titles have their own list
  // style, no search button and no column code, even when the caller gives one; any other title,
  // such as "新书上架", is a column with style 5.
  if (title == pf::String("今日免费")) {
    parameters = {{"bookListStyle", 9}, {"noSearchBtn", true}};
  } else if (title == pf::String("限时借阅")) {
    parameters = {{"bookListStyle", 10}, {"noSearchBtn", true}};
  } else if (title == pf::String("书城推荐")) {
    parameters = {{"bookListStyle", 8}, {"noSearchBtn", true}};
  } else {
    parameters = {{"bookListStyle", 5}, {"columnCode", columnCode}, {"noSearchBtn", false}};
  }
  parameters.emplace_back("title", title);
  return controllerWithClass("QVStoreBookListViewController", parameters);
}

pf::Ref<pf::ui::ViewController> QVNavigation::cloudControllerWithType_From(unsigned type,
                                                                          int from) {
  std::vector<std::pair<std::string, pf::Value>> parameters;
  if (type == 0 || type == 1) parameters.emplace_back("bookType", type);
  parameters.emplace_back("fromType", from);
  parameters.emplace_back("hidesBottomBarWhenPushed", true);
  return controllerWithClass("QVBSCloudViewController", parameters);
}

// The order of the main tabs is fixed here: 0 is the bookshelf, 1 the book city. Moving a tab
// means changing these two calls.
void QVNavigation::gotoBookCity() { selectTab(1); }

void QVNavigation::gotoBookshelf() { selectTab(0); }

pf::Ref<pf::ui::ViewController> QVNavigation::openLoginViewControllerWithDelegate_FormType(
    const pf::Ref<pf::Object>& delegate, int) {
  // A null delegate is passed as a nil value, so the key is still set, rather than wrapping a null
  // object.
  return controllerWithClass("QVH5LoginViewController",
                             {{"iDelegate", delegate ? pf::Value(delegate) : pf::Value()}});
}

pf::Ref<pf::ui::ViewController> QVNavigation::openCollectionViewControllerFromType(int type) {
  return controllerWithClass("QVCollectionBookViewController", {{"iType", type}});
}

pf::Ref<pf::ui::ViewController> QVNavigation::openAllBookReviews_from(const std::string& productId,
                                                                     int from) {
  if (!QVBookReviewsControllerNavigation::defaultNavigation()->canPushWithProductId(
          pf::Value(productId))) {
    return nullptr;
  }
  return controllerWithClass("QVBookReviewsMoreViewController",
                             {{"iProductId", pf::String(productId)}, {"iFrom", from}});
}

pf::Ref<pf::ui::ViewController> QVNavigation::openBookReviewsPersonFrom_userId(
    int from, const std::optional<std::string>& userId) {
  // No user id stands for the user's own page: the check is asked with nil, and iUserId is then
  // not set, so the screen keeps its own value for it.
  pf::Value id = userId ? pf::Value(pf::String(*userId)) : pf::Value();
  if (!QVBookReviewsControllerNavigation::defaultNavigation()->canPushWithWithUserId(id)) {
    return nullptr;
  }
  std::vector<std::pair<std::string, pf::Value>> parameters{{"iFrom", from}};
  if (userId) parameters.emplace_back("iUserId", id);
  return controllerWithClass("QVBookReviewsPersonContainerViewController", parameters);
}

pf::Ref<pf::ui::ViewController> QVNavigation::openGuessYouLike(const pf::Value&) {
  // The same style 8 as the "书城推荐" list of openListPage, but without a title.
  return controllerWithClass("QVStoreBookListViewController",
                             {{"bookListStyle", 8}, {"noSearchBtn", true}});
}

pf::Ref<pf::ui::ViewController> QVNavigation::openAnnouncePage_title_time(
    const pf::Value& blockCode, const pf::String& title, const pf::Value& time) {
  return controllerWithClass("QVPushAnnounceController", {{"annouceBlockCode", blockCode},
                                                          {"annouceTitle", title},
                                                          {"annouceTime", time}});
}

pf::Ref<pf::ui::ViewController> QVNavigation::nearbyControllerWithType_From(unsigned, int) {
  return controllerWithClass("QVShareBookController", {});
}

pf::Ref<pf::Object> QVNavigation::openShareThirdPlatViewWithDic_delegate_from(
    const pf::Dictionary& dic, const pf::Ref<pf::Object>& delegate, int from) {
  return qvShareService()->showShareViewWithDic_delegate_from(dic, delegate, from);
}

void QVNavigation::IapBuyBookWithProductId_withDelegate_From(const std::string& productId,
                                                             const pf::Ref<pf::Object>& delegate,
                                                             int from) {
  // The purchase service is fetched on every call, so one set through qvSetPurchaseService takes
  // over from the next call.
  qvPurchaseService()->buyBookWithBookID_IAPPayDelegate_From(productId, delegate, from);
}

void QVNavigation::getAppStoreBookList(const pf::Ref<pf::Object>& delegate) {
  qvPurchaseService()->getAppStoreBooksWithIAPPayDelegate(delegate);
}

pf::Ref<pf::ui::ViewController> QVNavigation::openSendBookReviewsWithProductId_from(
    const std::string& productId, int from) {
  // Made first, as the navigation controller needs it as its child; when its class is not
  // registered, controllerWithClass has already logged it.
  auto composer = controllerWithClass("QVBookReviewsSendViewController",
                                      {{"iProductId", pf::String(productId)}, {"iFrom", from}});
  if (!composer) return nullptr;
  auto nav = QVControllerManager::shareManager()->navControllerWithClass_child(
      pf::classNamed("QVNavigationViewController"), composer);
  // This controller does not come through controllerWithClass, so the log line is written here.
  if (!nav) pf::logWarning(kLog, "no screen of class %@", "QVNavigationViewController");
  return nav;
}

void QVNavigation::inner_Safe_value_forKeyPath(const pf::Ref<pf::Object>& object,
                                               const pf::Value& value,
                                               const std::string& keyPath) {
  if (!object || keyPath.empty()) return;
  // The failure is taken here and dropped: a path such as "noSuchKey" leaves the object unchanged
  // and the log silent.
  pf::Error ignored;
  pf::setValueForKeyPath(pf::Value(object), value, keyPath, &ignored);
}
