// The shelf's upload at start: once a launch has finished and a reader is
// logged in, the server learns the shelf by group (what the nearby readers
// see of it). The shelf screen starts listening when its view loads and stops
// when it goes; a later change of the shelf sends nothing.
//
// The list is built on a global queue from a plain copy of the items taken
// on the main thread, so the shelf may change meanwhile; the request goes out
// from the main queue. Nothing is reported and nothing retried.
#pragma once

#include <string>
#include <vector>

#include "bookshelf/qv_bs_book.h"
#include "platform/core/value.h"
#include "platform/runtime/notification_center.h"

class QVBSViewController;
class QVHTTPClient;

namespace QVBSViewController_Startup {

// What an uploaded item is called when it is no group of the reader's: the
// ungrouped books, and a single book.
inline constexpr const char* kNoGroupName = "qv_no_group";

// One shelf item as it stood when copied on the main thread.
struct ItemSnapshot {
  struct Book {
    std::string productId;
    double lastChangedDate = 0;
    // Imported and preset books are the device's own: never uploaded.
    bool leftOut = false;
  };
  bool single = false;
  std::string categoryName;
  double lastChangedDate = 0;
  std::vector<Book> books;
};

std::vector<ItemSnapshot> snapshotOfItems(const std::vector<pf::Ref<QVBSBook>>& items);
// The upload's list, one entry per item in order: {categoryName,
// lastChangedDate, books: [{productId, lastChangedDate}]}; an empty object
// for a single book that is left out. Any thread.
pf::Array bookshelfListForUpload(const std::vector<ItemSnapshot>& items);

// Observes the end of the launch with uploadBookshelfInfo (once per screen).
void registerStartupNotification(QVBSViewController& shelf);
void unregisterStartupNotification(QVBSViewController& shelf);
// Nothing while nobody is logged in; else copies getAllGroupedBooksArray,
// builds the list in the background and hands it to the client.
void uploadBookshelfInfo(QVBSViewController& shelf, const pf::Notification& n);

}  // namespace QVBSViewController_Startup

namespace QVHTTPClient_Nearby {

// "uploadBookList" with `data`: the JSON text of {data: list, token}. The
// reply is not looked at.
void uploadBookshelfInfo(QVHTTPClient& client, const pf::Array& list);

}  // namespace QVHTTPClient_Nearby
