#include "cloud/qv_cloud_sync_manager.h"

#include <algorithm>
#include <cmath>

#include "cloud/qv_app_store_book.h"
#include "cloud/qv_bs_cloud_book_container.h"
#include "cloud/qv_bs_app_store_view_controller.h"
#include "cloud/qv_bs_cloud_search_view_controller.h"
#include "cloud/qv_bs_cloud_view_controller.h"
#include "cloud/qv_sync_marks.h"
#include "foundation/qv_global.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_model_hooks.h"
#include "platform/core/format.h"
#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/net/request.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/user_defaults.h"
#include "service/qv_download_handler.h"
#include "service/qv_http_client.h"

namespace {

constexpr const char* kLog = "QVSyncManager";

std::string jsonText(const pf::Value& value) {
  return pf::jsonString(value).value_or(value.array() ? "[]" : "{}");
}

std::string tokenText() { return QVGlobal::getToken().value_or(""); }

// The JSON text of the cloud forms of `marks`.
std::string cloudInfoOf(const std::vector<pf::Ref<QVBookMark>>& marks) {
  pf::Array list;
  for (const auto& m : marks) list.add(pf::Value(m->toCloudDictionary()));
  return jsonText(pf::Value(list));
}

// A whole version time from a reply's value; nullopt when it is not a
// number in range.
std::optional<uint32_t> versionTimeOf(const pf::Value& value) {
  if (!value.isNumber()) return std::nullopt;
  const double v = value.doubleValue();
  if (!std::isfinite(v) || v < 0 || v > double(UINT32_MAX)) return std::nullopt;
  return uint32_t(v);
}

// The reply's product id as text, or "" when it has none.
std::string productIdOf(const pf::Dictionary& data) {
  const pf::Value id = data.get("productId");
  return id.isNil() ? std::string() : id.stringValue().utf8();
}

}  // namespace

// ---------------------------------------------------------------------------
// Version times

std::string QVCloudSyncManager::syncVersionTimeKeyForBook(const std::string& bookId) {
  return "Sync:" + bookId;
}

uint32_t QVCloudSyncManager::syncVersionTimeForBook(const std::string& bookId) {
  const int64_t stored =
      pf::UserDefaults::standardUserDefaults()->integerForKey(syncVersionTimeKeyForBook(bookId));
  return stored < 0 || stored > int64_t(UINT32_MAX) ? 0 : uint32_t(stored);
}

void QVCloudSyncManager::saveSyncVersionTime_forBook(uint32_t versionTime, const std::string& bookId) {
  auto defaults = pf::UserDefaults::standardUserDefaults();
  defaults->setInteger(int64_t(versionTime), syncVersionTimeKeyForBook(bookId));
  defaults->synchronize();
}

void QVCloudSyncManager::resetSyncVersionTimeForBook(const std::string& bookId) {
  auto defaults = pf::UserDefaults::standardUserDefaults();
  defaults->removeObjectForKey(syncVersionTimeKeyForBook(bookId));
  defaults->synchronize();
}

// ---------------------------------------------------------------------------
// Requests

bool QVCloudSyncManager::isSyncForBook(const std::string& bookId) {
  return std::any_of(requests_.begin(), requests_.end(), [&](const Ref& r) {
    return r->userInfo().get("bookId").stringValue().utf8() == bookId;
  });
}

void QVCloudSyncManager::syncReadProgressForBook_syncType(const std::string& bookId, int syncType) {
  pf::Dictionary params{{"token", pf::Value(tokenText())}, {"productId", pf::Value(bookId)}};
  if (syncType == kSyncDownload) {
    params.set("action", pf::Value("getBookCloudSyncReadProgressInfo"));
    send(bookId, kTagReadProgressDownload, params, {});
    return;
  }
  if (syncType != kSyncUpload) return;
  // A position goes up with the time it moved here; one never moved here
  // says nothing the server should keep.
  const auto mark = QVBookMarkDatabaseManager::curReadBookmarkForBook(bookId);
  if (!mark || mark->modifyTime() <= 0) {
    pf::logInfo(kLog, "no reading position of %@ to send", bookId);
    return;
  }
  pf::Dictionary progress{{"productId", pf::Value(bookId)},
                          {"chaptersIndex", pf::Value(mark->chapterIndex())},
                          {"characterIndex", pf::Value(mark->elementStartIndex())},
                          {"clientOperateTime", pf::Value(uint64_t(mark->modifyTime()))}};
  params.set("action", pf::Value("updateBookCloudSyncReadProgressInfo"));
  params.set("progressInfo", pf::Value(jsonText(pf::Value(pf::Array{pf::Value(progress)}))));
  send(bookId, kTagReadProgressUpload, params, {});
}

void QVCloudSyncManager::syncBookMarkForBook_syncType(const std::string& bookId, int syncType) {
  const uint32_t versionTime = syncVersionTimeForBook(bookId);
  pf::Dictionary params{{"token", pf::Value(tokenText())},
                        {"productId", pf::Value(bookId)},
                        {"versionTime", pf::Value(uint64_t(versionTime))}};
  if (syncType == kSyncDownload) {
    params.set("action", pf::Value("getBookCloudSyncReadInfo"));
    send(bookId, kTagBookMarkDownload, params, {});
    return;
  }
  if (syncType != kSyncUpload) return;
  auto bookmarks = QVSyncMarks::unsyncedMarksForBook_type(bookId, QVSyncMarks::kKindBookmarks);
  auto notes = QVSyncMarks::unsyncedMarksForBook_type(bookId, QVSyncMarks::kKindNotes);
  if (bookmarks.empty() && notes.empty()) {
    if (auto d = delegate().lock()) d->didFinishedSyncBookMarkForBook_syncType_result(bookId, kSyncUpload, {});
    return;
  }
  params.set("action", pf::Value("updateBookCloudSyncReadInfo"));
  params.set("markInfo", pf::Value(cloudInfoOf(bookmarks)));
  params.set("noteInfo", pf::Value(cloudInfoOf(notes)));
  pf::Array sent;
  for (const auto& m : bookmarks) sent.add(pf::Value(m));
  for (const auto& m : notes) sent.add(pf::Value(m));
  send(bookId, kTagBookMarkUpload, params, {{"marks", pf::Value(sent)}});
}

void QVCloudSyncManager::send(const std::string& bookId, Tag tag, pf::Dictionary params,
                              pf::Dictionary userInfo) {
  userInfo.set("bookId", pf::Value(bookId));
  std::weak_ptr<QVCloudSyncManager> weak = weak_from_this();
  auto request = QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(userInfo), params,
      [weak](pf::net::Request& r, const pf::Value& reply, const pf::Value& errorDict) {
        if (auto self = weak.lock()) self->finished(r, reply, errorDict);
      },
      [weak](pf::net::Request& r, const pf::Dictionary& error) {
        if (auto self = weak.lock()) self->failed(r, error.get("code").intValue());
      });
  if (!request) {
    pf::logWarning(kLog, "sync request %d of %@ not sent", int(tag), bookId);
    return;
  }
  request->setTag(tag);
  requests_.push_back(request);
}

void QVCloudSyncManager::forget(pf::net::Request& request) {
  requests_.erase(std::remove_if(requests_.begin(), requests_.end(),
                                 [&](const Ref& r) { return r.get() == &request; }),
                  requests_.end());
}

void QVCloudSyncManager::cancelOperationsForBook(const std::string& bookId) {
  std::vector<Ref> kept;
  for (const auto& r : requests_) {
    if (r->userInfo().get("bookId").stringValue().utf8() == bookId) {
      r->clearDelegatesAndCancel();
    } else {
      kept.push_back(r);
    }
  }
  requests_ = std::move(kept);
}

void QVCloudSyncManager::cancelAllOperations() {
  for (const auto& r : requests_) r->clearDelegatesAndCancel();
  requests_.clear();
}

// ---------------------------------------------------------------------------
// Replies

void QVCloudSyncManager::failed(pf::net::Request& request, int code) {
  forget(request);
  reportFailure(request.userInfo().get("bookId").stringValue().utf8(), request.tag(), code);
}

void QVCloudSyncManager::reportFailure(const std::string& bookId, int64_t tag, int code) {
  pf::logInfo(kLog, "sync %d of %@ failed with %d", int(tag), bookId, code);
  auto d = delegate().lock();
  if (!d) return;
  const pf::Error error{kErrorDomain, code, ""};
  const int type = tag == kTagReadProgressDownload || tag == kTagBookMarkDownload ? kSyncDownload : kSyncUpload;
  if (tag == kTagReadProgressDownload || tag == kTagReadProgressUpload) {
    d->didFailedSyncReadProgressForBook_syncType_error(bookId, type, error);
  } else if (tag == kTagBookMarkDownload || tag == kTagBookMarkUpload) {
    d->didFailedSyncBookMarkForBook_syncType_error(bookId, type, error);
  }
}

void QVCloudSyncManager::finished(pf::net::Request& request, const pf::Value& reply,
                                  const pf::Value& errorDict) {
  const std::string bookId = request.userInfo().get("bookId").stringValue().utf8();
  const int64_t tag = request.tag();
  if (const pf::Dictionary* error = errorDict.dictionary()) {
    failed(request, error->get("code").intValue());
    return;
  }
  // Anything but a JSON object with a "data" object (a body of text, an
  // empty one) is no answer the sync can use.
  const pf::Dictionary* envelope = reply.dictionary();
  const pf::Value dataValue = envelope ? envelope->get("data") : pf::Value();
  if (!dataValue.dictionary()) {
    failed(request, kUnusableReplyCode);
    return;
  }
  const pf::Dictionary data = *dataValue.dictionary();
  const bool ofMarks = tag == kTagBookMarkDownload || tag == kTagBookMarkUpload;
  // The marks of one book are never merged into another.
  if (ofMarks && !productIdOf(data).empty() && productIdOf(data) != bookId) {
    pf::logWarning(kLog, "marks reply for %@ to a request for %@ refused", productIdOf(data), bookId);
    failed(request, kUnusableReplyCode);
    return;
  }
  if (tag == kTagBookMarkUpload && !versionTimeOf(data.get("versionTime"))) {
    failed(request, kUnusableReplyCode);
    return;
  }
  std::vector<pf::Ref<QVBookMark>> sent;
  if (tag == kTagBookMarkUpload) {
    const pf::Value marks = request.userInfo().get("marks");
    if (const pf::Array* list = marks.array()) {
      for (const auto& item : *list) {
        if (auto m = item.object<QVBookMark>()) sent.push_back(m);
      }
    }
  }
  forget(request);
  auto d = delegate().lock();
  switch (tag) {
    case kTagReadProgressDownload:
      if (d) d->didFinishedSyncReadProgressForBook_syncType_result(bookId, kSyncDownload, data);
      break;
    case kTagReadProgressUpload:
      if (d) d->didFinishedSyncReadProgressForBook_syncType_result(bookId, kSyncUpload, data);
      break;
    case kTagBookMarkDownload:
      finishedGetBookMark(bookId, data);
      break;
    case kTagBookMarkUpload:
      finishedUploadBookMark(bookId, std::move(sent), data);
      break;
    default:
      break;
  }
}

void QVCloudSyncManager::finishedGetBookMark(const std::string& bookId, const pf::Dictionary& data) {
  // A missing or unusable version time makes the next download ask for all.
  const uint32_t versionTime = versionTimeOf(data.get("versionTime")).value_or(0);
  auto marks = QVSyncMarks::marksOfReply(data, bookId);
  // The open book names the chapters here, before the merge leaves the
  // main thread.
  QVSyncMarks::Chapters chapters;
  if (auto d = delegate().lock()) {
    for (int index : QVSyncMarks::chapterIndexes(marks)) {
      QVSyncMarks::Chapter chapter;
      chapter.name = d->chapterNameForBook_chapterIndex_isChapterLegal(bookId, index, &chapter.legal);
      chapters[index] = chapter;
    }
  }
  auto self = shared_from_this();
  pf::DispatchQueue::global()->async(
      [self, bookId, data, versionTime, marks = std::move(marks), chapters = std::move(chapters)] {
        const auto counts = QVSyncMarks::merge(marks, chapters, self->afterMergedMark_);
        pf::logInfo(kLog, "marks of %@ merged: %d written, %d removed, %d kept, %d dropped", bookId,
                    int(counts.written), int(counts.removed), int(counts.kept), int(counts.dropped));
        pf::DispatchQueue::main()->async([self, bookId, data, versionTime] {
          self->finishBookMarks(bookId, kSyncDownload, versionTime, data);
        });
      });
}

void QVCloudSyncManager::finishedUploadBookMark(const std::string& bookId,
                                                std::vector<pf::Ref<QVBookMark>> sent,
                                                const pf::Dictionary& data) {
  const uint32_t versionTime = versionTimeOf(data.get("versionTime")).value_or(0);
  auto self = shared_from_this();
  pf::DispatchQueue::global()->async([self, bookId, data, versionTime, sent = std::move(sent)] {
    QVSyncMarks::acknowledge(sent, double(versionTime));
    pf::DispatchQueue::main()->async([self, bookId, data, versionTime] {
      self->finishBookMarks(bookId, kSyncUpload, versionTime, data);
    });
  });
}

void QVCloudSyncManager::finishBookMarks(const std::string& bookId, int syncType,
                                         uint32_t versionTime, const pf::Dictionary& data) {
  saveSyncVersionTime_forBook(versionTime, bookId);
  if (auto d = delegate().lock()) d->didFinishedSyncBookMarkForBook_syncType_result(bookId, syncType, data);
}

// ---------------------------------------------------------------------------

void registerCloudClasses() {
  QVAppStoreBook::registerClass();
  // Opened by class name from the shelf and the personal tab.
  QVBSCloudViewController::registerClass();
  QVBSCloudSearchViewController::registerClass();
  QVBSAppStoreViewController::registerClass();
  QVSyncManager::setSharedManager(std::make_shared<QVCloudSyncManager>());
  QVModelHooks::setResetSyncVersionTimeForBook(
      [](const std::string& productId) { QVCloudSyncManager::resetSyncVersionTimeForBook(productId); });
  // Downloads report the cloud states of their books through the container.
  QVDownloadHooks::setModifyCloudBookDownloadState([](const std::string& productId, int downloadState) {
    QVBSCloudBookContainer::sharedCloudBookContainer()->modifyCloudBookDownloadStateWithProductID_downloadState(
        productId, downloadState);
  });
}
