/*
 * Sends the shelf's items to the server as a JSON list when the application reports that its
 * launch is over. Control runs from the notification observer to uploadBookshelfInfo, which checks
 * the login and copies the items, then to a global queue that builds the list, and back to the
 * main queue for the request. The observers' tokens sit in one shared map keyed by screen address,
 * so a screen must be unregistered before its address can be used again.
 */
#include "bookshelf/qv_bs_view_controller_startup.h"

#include <map>

#include "app/screens/qv_navigation.h"
#include "bookshelf/qv_bs_view_controller.h"
#include "foundation/qv_global.h"
#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/application.h"
#include "service/qv_http_client.h"

namespace QVBSViewController_Startup {
namespace {

// The observation of each shelf screen that listens, by screen. Main thread.
struct Observations {
  // The keys are only compared, never followed, and keep no screen alive.
  std::map<const QVBSViewController*, pf::Ref<pf::NotificationToken>> byShelf;
};

std::shared_ptr<Observations> observations() {
  // unregisterStartupNotification looks the map up by this same text, so the two must change
  // together.
  return pf::Singleton::shared<Observations>("QVBSViewController.startupObservations",
                                             [] { return std::make_shared<Observations>(); });
}

// Either mark is enough: a preset book can have imported() at 0 and is then caught by its import
// type alone.
bool isLeftOut(const QVEBook& book) {
  return book.imported() == 1 || book.importType() == QVEBook::kImportTypePreset;
}

ItemSnapshot::Book bookSnapshot(const QVEBook& book) {
  return {book.bookId().utf8(), book.operationTime(), isLeftOut(book)};
}

// Left-out books are dropped without a gap, so a group of nothing else yields an empty `books`
// array and still has its entry.
pf::Dictionary entry(const std::string& name, double time, const std::vector<ItemSnapshot::Book>& books) {
  pf::Array list;
  for (const auto& book : books) {
    if (book.leftOut) continue;
    list.add(pf::Dictionary{{"productId", pf::String(book.productId)}, {"lastChangedDate", book.lastChangedDate}});
  }
  return pf::Dictionary{{"categoryName", pf::String(name)}, {"lastChangedDate", time}, {"books", list}};
}

}  // namespace

std::vector<ItemSnapshot> snapshotOfItems(const std::vector<pf::Ref<QVBSBook>>& items) {
  std::vector<ItemSnapshot> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    // A null item is skipped and takes no place in the list.
    if (!item) continue;
    ItemSnapshot copy;
    if (!item->isGrouped()) {
      copy.single = true;
      copy.categoryName = kNoGroupName;
      // Without a book the copy keeps time 0 and empty `books`, which bookshelfListForUpload turns
      // into an empty object.
      if (const auto& book = item->eBook()) {
        copy.lastChangedDate = book->operationTime();
        copy.books.push_back(bookSnapshot(*book));
      }
    } else {
      const bool ungrouped = item->groupId() == QVBSBook::kUngroupedGroupId;
      copy.categoryName = ungrouped ? kNoGroupName : item->groupName().value_or(pf::String()).utf8();
      copy.lastChangedDate = item->operationTime();
      for (const auto& book : item->booksArray()) {
        if (book) copy.books.push_back(bookSnapshot(*book));
      }
    }
    out.push_back(std::move(copy));
  }
  return out;
}

pf::Array bookshelfListForUpload(const std::vector<ItemSnapshot>& items) {
  pf::Array list;
  for (const auto& item : items) {
    // A single book the server must not hear of still takes its place.
    if (item.single && (item.books.empty() || item.books.front().leftOut)) {
      list.add(pf::Dictionary());
      continue;
    }
    list.add(entry(item.categoryName, item.lastChangedDate, item.books));
  }
  return list;
}

void registerStartupNotification(QVBSViewController& shelf) {
  auto held = observations();
  // A second registration would overwrite the stored token, and unregistering could then remove
  // only the later observer.
  if (held->byShelf.count(&shelf) != 0) return;
  // A strong reference in the observer would keep the screen alive, and its destructor, which
  // unregisters it, would never run.
  pf::Weak<QVBSViewController> weak = shelf.weakSelf<QVBSViewController>();
  held->byShelf[&shelf] = pf::NotificationCenter::defaultCenter()->addObserverForName(
      pf::Application::kDidFinishLaunchingNotification, nullptr, [weak](const pf::Notification& n) {
        if (auto live = weak.lock()) uploadBookshelfInfo(*live, n);
      });
}

void unregisterStartupNotification(QVBSViewController& shelf) {
  // Called from the screen's destructor, when the singletons may be gone.
  auto found = pf::Singleton::find("QVBSViewController.startupObservations");
  if (!found) return;
  auto held = std::static_pointer_cast<Observations>(found);
  auto it = held->byShelf.find(&shelf);
  if (it == held->byShelf.end()) return;
  // The token is reached through `it`, which erase invalidates, so the observer is removed first.
  it->second->remove();
  held->byShelf.erase(it);
}

void uploadBookshelfInfo(QVBSViewController& shelf, const pf::Notification&) {
  if (!QVNavigation::isLogin()) return;
  std::vector<ItemSnapshot> snapshot = snapshotOfItems(shelf.getAllGroupedBooksArray());
  pf::DispatchQueue::global()->async([snapshot = std::move(snapshot)] {
    pf::Array list = bookshelfListForUpload(snapshot);
    // The token is read inside this last step, not when the login was checked; if it is missing by
    // then, it goes out as empty text.
    pf::DispatchQueue::main()->async([list] { QVHTTPClient_Nearby::uploadBookshelfInfo(*QVHTTPClient::defaultClient(), list); });
  });
}

}  // namespace QVBSViewController_Startup

namespace QVHTTPClient_Nearby {

void uploadBookshelfInfo(QVHTTPClient& client, const pf::Array& list) {
  const std::string token = QVGlobal::getToken().value_or("");
  const auto text = pf::jsonString(pf::Dictionary{{"data", list}, {"token", pf::String(token)}});
  if (!text) {
    // The message is fixed text because the document carries the token.
    pf::logWarning("QVHTTPClient", "the shelf list could not be written");
    return;
  }
  pf::Dictionary params;
  // Names and values alternate here, and the whole document travels as the text of one form field.
  QVHTTPClient::buildParameters(&params, {"action", "uploadBookList", "data", pf::String(*text)});
  client.POST_userInfo_params_completed_failed("", pf::Value(), params, nullptr, nullptr);
}

}  // namespace QVHTTPClient_Nearby
