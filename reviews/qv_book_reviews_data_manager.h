// The community's list data managers: the list base with its end-of-list
// rule and its cache file, and the paged base that counts pages.
//
// Load modes (iLoadDataType): 0 nothing loaded yet (set at creation), 2 a
// refresh (page 1, lists replaced), 3 a load more (the next page appended),
// 4 a read of the cache file. The end of a list is "hasNext" with the text
// "0"; without "hasNext" the digest of QVDataManager decides.
//
// The cache file holds the data object of the last accepted first page, as a
// property list at Caches/"QVBookReviews"/<name>, so a list screen shows it
// before the server answers:
// - only an accepted reply (code "0") in mode 1 or 2 replaces it; a refusal,
//   a load more, a cache read and a digest in mode 0 leave it alone;
// - nulls are left out (they fill nothing when read back); a write that
//   fails removes the old file, so an older page never poses as the latest;
//   a page above kMaxBufferFileBytes is not written and the old file stays;
// - a file that is damaged (unreadable, above kMaxBufferFileBytes, not a
//   dictionary, a list key holding something other than a list) reads as
//   empty like a missing one, and is removed.
//
// The hot and celebrity lists keep one file per user and switch to the other
// user's file on login and logout (followUserBufferFile). A user id that is
// not a plain decimal number never becomes part of a file name: that list is
// then not cached.
//
// Threads: main thread only, but for the cache writes: a page is turned into
// its file on cacheQueue(), in the order the pages came, so a long page never
// holds the screen up; the page handed over is a fresh decode that nothing
// changes afterwards. A read of a cache file waits for the writes queued
// before it. The service stores replies on the main loop and
// drops the replies of requests cancelled before they arrived, so a refresh
// for one user that the next user's login cancelled never reaches that
// user's file. A switch of files also leaves load mode 4 (file read) or 0
// (nothing loaded), in which a reply that still arrives writes no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/value.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/notification_center.h"
#include "service/qv_data_manager.h"

class QVBookReviewsDataManager : public QVDataManager {
 public:
  // A cache file larger than this is damaged.
  static constexpr size_t kMaxBufferFileBytes = size_t{4} << 20;

  ~QVBookReviewsDataManager() override;
  std::string className() const override { return "QVBookReviewsDataManager"; }
  // Tail "hasNext" ending at "0", load mode 0, no cache file.
  bool init() override;

  // The file Caches/"QVBookReviews"/`name` becomes the list's cache and is
  // read at once: its lists replace the stored ones (mode 4), or, when it is
  // missing or damaged, the manager is emptied. No name, or one that is not a
  // plain file name, leaves the list uncached and empty.
  void setBufferFileName(const std::optional<std::string>& name);
  // The full path of the cache file; "" when the list is not cached.
  const std::string& iBufferFileName() const { return iBufferFileName_; }

  // The digest, then the cache write of an accepted first page.
  bool storeData_withHeaders_withError(const pf::Value& data, const pf::net::Headers& headers,
                                       pf::Error* error) override;

  // `base`, or `base`_<user id> while a user is logged in; nullopt when the
  // logged-in user's id is not a plain decimal number.
  static std::optional<std::string> userBufferFileName(const std::string& base);
  // The folder of the cache files, made when missing; "" without a home.
  static std::string bufferDirectory();
  // The serial queue the cache files are written on, and a wait for every
  // write queued on it so far.
  static pf::Ref<pf::DispatchQueue> cacheQueue();
  static void finishCacheWrites();

 protected:
  // Caches the list in userBufferFileName(base) now and again on every login
  // and logout.
  void followUserBufferFile(const std::string& base);

 private:
  void readBufferFile();
  // cleanup(), and load mode 0.
  void emptyLists();
  void writeBufferFile(const pf::Value& data);
  static void writeBufferFileNow(const std::string& path, const pf::Value& data);
  void userChanged(const pf::Notification& notification);

  std::string iBufferFileName_;
  std::string userBufferBase_;
};

class QVBookReviewsPageDataManager : public QVBookReviewsDataManager {
 public:
  std::string className() const override { return "QVBookReviewsPageDataManager"; }
  // Page 1.
  bool init() override;

  // Mode 3 asks for the page after the last one stored; every other mode for
  // page 1. A load more that failed therefore asks for the same page again.
  void setILoadDataType(uint32_t type) override;
  bool storeData_withHeaders_withError(const pf::Value& data, const pf::net::Headers& headers,
                                       pf::Error* error) override;
  // Empty, and no page stored.
  void cleanup() override;

  // The page to ask for (boxed integer, from 1), sent as "pageIndex".
  const pf::Value& iPage() const { return iPage_; }
  void setIPage(pf::Value page) { iPage_ = std::move(page); }
  // The last page whose records the lists hold; 0 before any.
  int64_t iStoredPage() const { return iStoredPage_; }
  // For lists whose pages arrive by another request (a review's detail
  // brings the first page of its replies and praisers).
  void setIStoredPage(int64_t page) { iStoredPage_ = page; }

 private:
  pf::Value iPage_{int64_t{1}};
  int64_t iStoredPage_ = 0;
};

void registerBookReviewsDataManagerClasses();
