#include "cloud/qv_cloud_sync_manager.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "cloud/qv_app_store_book.h"
#include "cloud/qv_bs_cloud_book_container.h"
#include "cloud/qv_bs_app_store_view_controller.h"
#include "cloud/qv_bs_cloud_search_view_controller.h"
#include "cloud/qv_bs_cloud_view_controller.h"
#include "cloud/qv_sync_marks.h"
#include "foundation/qv_global.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "model/qv_mark_writer.h"
#include "model/qv_model_hooks.h"
#include "model/qv_sync_state.h"
#include "platform/core/format.h"
#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/net/request.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"
#include "platform/system/user_defaults.h"
#include "service/qv_download_handler.h"
#include "service/qv_http_client.h"

namespace {

constexpr const char* kLog = "QVSyncManager";

std::string jsonText(const pf::Value& value) {
  return pf::jsonString(value).value_or(value.array() ? "[]" : "{}");
}

std::string tokenText() { return QVGlobal::getToken().value_or(""); }

// The JSON text of the cloud forms of `marks`, their operate times on the
// server's clock.
std::string cloudInfoOf(const std::vector<pf::Ref<QVBookMark>>& marks, double clockOffset) {
  pf::Array list;
  for (const auto& m : marks) {
    pf::Dictionary form = m->toCloudDictionary();
    form.set("clientOperateTime", pf::Value(QVSyncMarks::roundedToMs(m->modifyTime() + clockOffset)));
    list.add(pf::Value(form));
  }
  return jsonText(pf::Value(list));
}

constexpr const char* kClockOffsetName = "ClockOffset";
// How far the kept offset may be off the true one: half the round trip of
// the request it was measured on (the bookstore read its clock somewhere
// between the request's start and its reply's handling).
constexpr const char* kClockOffsetSlackName = "ClockOffsetSlack";
// A new measure of the offset replaces the kept one only when the two
// differ by more than this beyond what their round trips leave open: the
// requests' own times move each measure, by milliseconds on a quiet line
// and by seconds on a slow one, and a kept offset that moved with them
// would set a mark compared again off what it went up as (a tie made on
// two homes stops being one).
constexpr double kClockRemeasure = 2;
// An offset past this is told: the device's clock is off.
constexpr double kClockOffWarning = 300;
// The offset the user was last told of: told again only when the clock
// moved by as much again.
constexpr const char* kClockOffToldName = "ClockOffTold";

double platformNow() { return pf::Date::now().timeIntervalSince1970(); }

// A whole version time from a reply's value; nullopt when it is not a
// number in range.
std::optional<uint32_t> versionTimeOf(const pf::Value& value) {
  if (!value.isNumber()) return std::nullopt;
  const double v = value.doubleValue();
  if (!std::isfinite(v) || v < 0 || v > double(UINT32_MAX)) return std::nullopt;
  return uint32_t(v);
}

// A version time issued more than this past both this device's clock and
// the version asked with is no time the server could mean: stored, it would
// hide every later change.
constexpr double kMaxVersionAhead = 366 * 24 * 3600.0;

bool isAcceptableVersion(uint32_t version, uint32_t asked, double now) {
  return version >= asked && double(version) <= std::max(now, double(asked)) + kMaxVersionAhead;
}

// The machine's wall clock, seconds since 1970: what the server's times
// are checked against for sanity. (The platform's clock is the one screens
// and timers run on, and may be held still.)
double wallClockNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The version time a marks reply for `bookId` may be kept with (0 for a
// download's reply without one: the next asks for everything); nullopt,
// logged, for a reply of another book, one without the version it needs,
// or one whose version goes back or lies far past any clock.
std::optional<uint32_t> acceptedMarksVersion(const std::string& bookId, const std::string& productId,
                                             const pf::Value& versionValue, uint32_t asked, bool needed,
                                             double now) {
  // The marks of one book are never merged into another.
  if (!productId.empty() && productId != bookId) {
    pf::logWarning(kLog, "marks reply for %@ to a request for %@ refused", productId, bookId);
    return std::nullopt;
  }
  const auto version = versionTimeOf(versionValue);
  if (!version) return needed ? std::nullopt : std::optional<uint32_t>(0);
  if (!isAcceptableVersion(*version, asked, now)) {
    pf::logWarning(kLog, "marks reply of %@ with version %d to %d refused", bookId, int64_t(*version),
                   int64_t(asked));
    return std::nullopt;
  }
  return version;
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
  return syncVersionTimeForBook(bookId, QVSyncState::currentAccount());
}

uint32_t QVCloudSyncManager::syncVersionTimeForBook(const std::string& bookId, const std::string& account) {
  const auto stored = QVSyncState::value(account, syncVersionTimeKeyForBook(bookId));
  if (!stored) return 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(stored->c_str(), &end, 10);
  return end == stored->c_str() || *end != '\0' || v > UINT32_MAX ? 0 : uint32_t(v);
}

void QVCloudSyncManager::saveSyncVersionTime_forBook(uint32_t versionTime, const std::string& bookId) {
  saveSyncVersionTime_forBook(versionTime, bookId, QVSyncState::currentAccount());
}

void QVCloudSyncManager::saveSyncVersionTime_forBook(uint32_t versionTime, const std::string& bookId,
                                                     const std::string& account) {
  QVSyncState::setValue(account, syncVersionTimeKeyForBook(bookId), std::to_string(versionTime));
}

void QVCloudSyncManager::resetSyncVersionTimeForBook(const std::string& bookId) {
  QVSyncState::removeValueOfAllAccounts(syncVersionTimeKeyForBook(bookId));
  // Kept in the user defaults by earlier releases; never read now.
  auto defaults = pf::UserDefaults::standardUserDefaults();
  if (!defaults->objectForKey(syncVersionTimeKeyForBook(bookId)).isNil()) {
    defaults->removeObjectForKey(syncVersionTimeKeyForBook(bookId));
    defaults->synchronize();
  }
}

// ---------------------------------------------------------------------------
// The shared clock

std::optional<double> QVCloudSyncManager::storedClockOffset() {
  const auto stored = QVSyncState::value("", kClockOffsetName);
  if (!stored) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(stored->c_str(), &end);
  if (end == stored->c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

double QVCloudSyncManager::clockOffset() { return storedClockOffset().value_or(0); }

void QVCloudSyncManager::noteServerTime(const pf::Value& serverTime, double sentAt, double arrivedAt) {
  if (!serverTime.isNumber()) return;
  const double server = serverTime.doubleValue();
  if (!std::isfinite(server) || server <= 0) return;
  // A request without its start (or a clock stepped back meanwhile) is
  // measured at its reply alone.
  if (!std::isfinite(sentAt) || sentAt <= 0 || sentAt > arrivedAt) sentAt = arrivedAt;
  const double slack = (arrivedAt - sentAt) / 2;
  const double measured = QVSyncMarks::roundedToMs(server - (sentAt + arrivedAt) / 2);
  const auto kept = storedClockOffset();
  if (kept && std::fabs(*kept - measured) <= kClockRemeasure + slack + storedClockOffsetSlack()) return;
  if (std::fabs(measured) > kClockOffWarning) {
    pf::logWarning(kLog, "this device's clock is %d seconds off the bookstore's; the sync orders changes by the bookstore's",
                   int64_t(std::llround(-measured)));
  }
  QVSyncState::setValue("", kClockOffsetName, pf::format("%.3f", measured));
  QVSyncState::setValue("", kClockOffsetSlackName, pf::format("%.3f", slack));
}

double QVCloudSyncManager::storedClockOffsetSlack() {
  // Offsets kept before their slack was: as precise as the remeasure allows.
  const auto stored = QVSyncState::value("", kClockOffsetSlackName);
  if (!stored) return 0;
  char* end = nullptr;
  const double v = std::strtod(stored->c_str(), &end);
  if (end == stored->c_str() || *end != '\0' || !std::isfinite(v) || v < 0) return 0;
  return v;
}

void QVCloudSyncManager::tellIfClockOff() {
  const auto offset = storedClockOffset();
  if (!offset || std::fabs(*offset) <= kClockOffWarning) return;
  if (const auto told = QVSyncState::value("", kClockOffToldName)) {
    char* end = nullptr;
    const double v = std::strtod(told->c_str(), &end);
    if (end != told->c_str() && *end == '\0' && std::isfinite(v) && std::fabs(v - *offset) <= kClockOffWarning) {
      return;
    }
  }
  auto d = delegate().lock();
  if (!d || !d->syncFoundClockOff(-*offset)) return;
  if (!QVSyncState::setValue("", kClockOffToldName, pf::format("%.0f", *offset))) {
    pf::logWarning(kLog, "that the clock is off was told but not kept");
  }
}

double QVCloudSyncManager::serverNow() {
  if (const auto offset = storedClockOffset()) return platformNow() + *offset;
  return wallClockNow();
}

// ---------------------------------------------------------------------------
// Requests

bool QVCloudSyncManager::isSyncForBook(const std::string& bookId) {
  if (std::find(preparing_.begin(), preparing_.end(), bookId) != preparing_.end()) return true;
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
                          // Milliseconds, on the server's clock: of two moves
                          // within a second on two devices the later one has
                          // to win, whatever their clocks say.
                          {"clientOperateTime", pf::Value(QVSyncMarks::roundedToMs(mark->modifyTime() + clockOffset()))}};
  params.set("action", pf::Value("updateBookCloudSyncReadProgressInfo"));
  params.set("clientTime", pf::Value(QVSyncMarks::roundedToMs(platformNow() + clockOffset())));
  params.set("progressInfo", pf::Value(jsonText(pf::Value(pf::Array{pf::Value(progress)}))));
  send(bookId, kTagReadProgressUpload, params, {});
}

void QVCloudSyncManager::syncBookMarkForBook_syncType(const std::string& bookId, int syncType) {
  if (syncType != kSyncDownload && syncType != kSyncUpload) return;
  const std::string account = QVSyncState::currentAccount();
  // The table holds the logged-in account's marks before anything is read.
  QVBookMarkDatabaseManager::followLoggedInAccount();
  preparing_.push_back(bookId);
  auto self = shared_from_this();
  pf::DispatchQueue::global()->async([self, bookId, syncType, account] {
    Prepared prepared = prepareMarks(bookId, syncType, account);
    pf::DispatchQueue::main()->async(
        [self, prepared = std::move(prepared)]() mutable { self->sendMarks(std::move(prepared)); });
  });
}

QVCloudSyncManager::Prepared QVCloudSyncManager::prepareMarks(const std::string& bookId, int syncType,
                                                              const std::string& account) {
  Prepared p;
  p.bookId = bookId;
  p.account = account;
  p.syncType = syncType;
  // The account logged out or another logged in since the sync was asked
  // for: the marks here are not this account's. A change of account the
  // screens have queued is made first.
  QVMarkWriter::flush();
  if (!QVBookMarkDatabaseManager::createBookmarkTable() || account.empty() ||
      QVBookMarkDatabaseManager::marksHolder() != account) {
    p.failure = kMarksOfAnotherAccountCode;
    return p;
  }
  p.versionTime = syncVersionTimeForBook(bookId, account);
  if (syncType != kSyncUpload) return p;
  // From here on a deletion of any of them is told to the server, whether
  // or not the reply comes back.
  p.bookmarks = QVSyncMarks::markSent(
      QVSyncMarks::unsyncedMarksForBook_type(bookId, QVSyncMarks::kKindBookmarks), account);
  p.notes = QVSyncMarks::markSent(
      QVSyncMarks::unsyncedMarksForBook_type(bookId, QVSyncMarks::kKindNotes), account);
  p.clockOffset = clockOffset();
  p.markInfo = cloudInfoOf(p.bookmarks, p.clockOffset);
  p.noteInfo = cloudInfoOf(p.notes, p.clockOffset);
  return p;
}

void QVCloudSyncManager::sendMarks(Prepared p) {
  const auto it = std::find(preparing_.begin(), preparing_.end(), p.bookId);
  // Cancelled while it was prepared: nothing goes and nothing is told.
  if (it == preparing_.end()) return;
  preparing_.erase(it);
  const int64_t tag = p.syncType == kSyncDownload ? kTagBookMarkDownload : kTagBookMarkUpload;
  if (p.failure != 0) {
    reportFailure(p.bookId, tag, p.failure);
    return;
  }
  pf::Dictionary params{{"token", pf::Value(tokenText())},
                        {"productId", pf::Value(p.bookId)},
                        {"versionTime", pf::Value(uint64_t(p.versionTime))}};
  pf::Dictionary userInfo{{"account", pf::Value(p.account)},
                          {"askedVersionTime", pf::Value(uint64_t(p.versionTime))}};
  if (p.syncType == kSyncDownload) {
    params.set("action", pf::Value("getBookCloudSyncReadInfo"));
    send(p.bookId, kTagBookMarkDownload, params, userInfo);
    return;
  }
  if (p.bookmarks.empty() && p.notes.empty()) {
    if (auto d = delegate().lock()) {
      d->didFinishedSyncBookMarkForBook_syncType_result(p.bookId, kSyncUpload, {});
    }
    return;
  }
  params.set("action", pf::Value("updateBookCloudSyncReadInfo"));
  // What this device takes the server's clock to say: the server corrects
  // the operate times when that is far off.
  params.set("clientTime", pf::Value(QVSyncMarks::roundedToMs(platformNow() + p.clockOffset)));
  params.set("markInfo", pf::Value(std::move(p.markInfo)));
  params.set("noteInfo", pf::Value(std::move(p.noteInfo)));
  pf::Array sent;
  for (const auto& m : p.bookmarks) sent.add(pf::Value(m));
  for (const auto& m : p.notes) sent.add(pf::Value(m));
  userInfo.set("marks", pf::Value(sent));
  send(p.bookId, kTagBookMarkUpload, params, userInfo);
}

void QVCloudSyncManager::send(const std::string& bookId, Tag tag, pf::Dictionary params,
                              pf::Dictionary userInfo) {
  userInfo.set("bookId", pf::Value(bookId));
  // The reply's server time is measured against the round trip.
  userInfo.set("sentAt", pf::Value(platformNow()));
  std::weak_ptr<QVCloudSyncManager> weak = weak_from_this();
  auto client = QVHTTPClient::defaultClient();
  auto completed = [weak](pf::net::Request& r, const pf::Value& reply, const pf::Value& errorDict) {
    if (auto self = weak.lock()) self->finished(r, reply, errorDict);
  };
  auto failedBlock = [weak](pf::net::Request& r, const pf::Dictionary& error) {
    if (auto self = weak.lock()) self->failed(r, error.get("code").intValue());
  };
  // A download of marks may be long: it goes into a file, read off the
  // main thread a piece at a time.
  pf::Ref<pf::net::Request> request;
  if (tag == kTagBookMarkDownload) {
    const std::string file = newReplyFile();
    userInfo.set("replyFile", pf::Value(file));
    request = client->POSTIntoFile_userInfo_params_writeTo_completed_failed(
        "", pf::Value(userInfo), params, file, maxMarksReplyBytes_, completed, failedBlock);
    if (!request) dropReplyFile(file);
  } else {
    request = client->POST_userInfo_params_completed_failed("", pf::Value(userInfo), params, completed,
                                                           failedBlock);
  }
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
  preparing_.erase(std::remove(preparing_.begin(), preparing_.end(), bookId), preparing_.end());
  std::vector<Ref> kept;
  for (const auto& r : requests_) {
    if (r->userInfo().get("bookId").stringValue().utf8() == bookId) {
      r->clearDelegatesAndCancel();
      if (r->tag() == kTagBookMarkDownload) dropReplyFile(r->userInfo().get("replyFile").stringValue().utf8());
    } else {
      kept.push_back(r);
    }
  }
  requests_ = std::move(kept);
}

void QVCloudSyncManager::cancelAllOperations() {
  preparing_.clear();
  for (const auto& r : requests_) {
    r->clearDelegatesAndCancel();
    if (r->tag() == kTagBookMarkDownload) dropReplyFile(r->userInfo().get("replyFile").stringValue().utf8());
  }
  requests_.clear();
}

// ---------------------------------------------------------------------------
// Replies

void QVCloudSyncManager::failed(pf::net::Request& request, int code) {
  forget(request);
  if (request.tag() == kTagBookMarkDownload) dropReplyFile(request.userInfo().get("replyFile").stringValue().utf8());
  if (request.tag() == kTagBookMarkDownload && request.failure() == pf::net::FailureKind::kOther) {
    pf::logWarning(kLog, "marks download of %@ broken off: a reply past %d bytes is refused whole",
                   request.userInfo().get("bookId").stringValue(), int64_t(maxMarksReplyBytes_));
  }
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
  // Cancelled while its reply was decoded: it reports nothing.
  const auto isRequest = [&](const Ref& r) { return r.get() == &request; };
  if (std::none_of(requests_.begin(), requests_.end(), isRequest)) {
    return;
  }
  const std::string bookId = request.userInfo().get("bookId").stringValue().utf8();
  const int64_t tag = request.tag();
  if (const pf::Dictionary* error = errorDict.dictionary()) {
    failed(request, error->get("code").intValue());
    return;
  }
  if (tag == kTagBookMarkDownload) {
    // Only the file asked for is a reply: any other text is a body the
    // server sent with another status.
    const std::string file = request.userInfo().get("replyFile").stringValue().utf8();
    if (reply.string() == nullptr || file.empty() || reply.stringValue().utf8() != file) {
      failed(request, kUnusableReplyCode);
      return;
    }
    finishedMarksDownload(request, file);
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
  pf::Dictionary data = *dataValue.dictionary();
  noteServerTime(data.get("serverTime"), request.userInfo().get("sentAt").doubleValue(), platformNow());
  tellIfClockOff();
  const std::string account = request.userInfo().get("account").stringValue().utf8();
  // The position's time comes on the server's clock; the screens compare it
  // with this device's.
  if (const pf::Value progress = data.get("bookReadingProgress"); progress.dictionary()) {
    pf::Dictionary local = *progress.dictionary();
    const pf::Value time = local.get("clientOperateTime");
    if (time.isNumber()) local.set("clientOperateTime", pf::Value(time.doubleValue() - clockOffset()));
    data.set("bookReadingProgress", pf::Value(local));
  }
  std::optional<uint32_t> version;
  if (tag == kTagBookMarkUpload) {
    version = acceptedMarksVersion(bookId, productIdOf(data), data.get("versionTime"),
                                   uint32_t(request.userInfo().get("askedVersionTime").integerValue()), true,
                                   serverNow());
    if (!version) {
      failed(request, kUnusableReplyCode);
      return;
    }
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
    case kTagBookMarkUpload:
      finishedUploadBookMark(bookId, account, *version, std::move(sent), data);
      break;
    default:
      break;
  }
}

std::string QVCloudSyncManager::replyFolder() { return pf::Sandbox::tmpPath() + "/marks-replies"; }

namespace {

// The marks downloads' files this process writes or reads (main thread):
// every manager's, so that one never sweeps away another's.
std::set<std::string>& replyFilesInUse() {
  static std::set<std::string> files;
  return files;
}

// Whether a reply file (named "<pid>-<n>.json", perhaps with the
// transfer's ".download" after it) is no sync's any more: this process's
// and not in use, or of a process that has gone.
bool isLeftOver(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  for (const std::string& file : replyFilesInUse()) {
    if (path.compare(0, file.size(), file) == 0) return false;
  }
  const long pid = std::strtol(name.c_str(), nullptr, 10);
  if (pid <= 0 || pid == long(getpid())) return true;
  return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string QVCloudSyncManager::newReplyFile() {
  static std::atomic<uint64_t> made{0};
  const std::string folder = replyFolder();
  pf::FileManager::createDirectory(folder, true);
  // A download cancelled while its file was written, and the files of a
  // process killed, leave files nothing reads.
  for (const std::string& name : pf::FileManager::contentsOfDirectory(folder).value_or(std::vector<std::string>{})) {
    if (isLeftOver(folder, name)) pf::FileManager::removeItem(folder + "/" + name);
  }
  const std::string file = pf::format("%@/%d-%d.json", folder, int64_t(getpid()), int64_t(++made));
  replyFilesInUse().insert(file);
  return file;
}

void QVCloudSyncManager::dropReplyFile(const std::string& path) {
  if (path.empty() || replyFilesInUse().erase(path) == 0) return;
  pf::FileManager::removeItem(path);
  // What a transfer broken off left of it.
  pf::FileManager::removeItem(path + ".download");
}

void QVCloudSyncManager::finishedMarksDownload(pf::net::Request& request, const std::string& path) {
  auto self = shared_from_this();
  auto held = request.self<pf::net::Request>();
  // When the reply came, on this device's clock: its "serverTime" is
  // measured against it once it is read.
  const double now = platformNow();
  // Read through once before anything is written: the status, the book and
  // the version may stand after the marks, and a reply refused writes
  // nothing. The request stays running meanwhile (a cancel still counts).
  pf::DispatchQueue::global()->async([self, held, path, now] {
    auto summary = QVMarksReplyReader::scan(path);
    pf::DispatchQueue::main()->async([self, held, path, now, summary = std::move(summary)] {
      self->scannedMarksDownload(*held, path, summary, now);
    });
  });
}

void QVCloudSyncManager::scannedMarksDownload(pf::net::Request& request, const std::string& path,
                                              const std::optional<QVMarksReplyReader::Summary>& summary,
                                              double now) {
  const auto isRequest = [&](const Ref& r) { return r.get() == &request; };
  // Cancelled while it was read: it reports nothing (the cancel dropped the file).
  if (std::none_of(requests_.begin(), requests_.end(), isRequest)) return;
  const std::string bookId = request.userInfo().get("bookId").stringValue().utf8();
  // What the HTTP client reports for a reply held in memory: the envelope's
  // code refuses it, with or without data.
  if (summary && summary->statusCode != 0) {
    failed(request, int(summary->statusCode));
    return;
  }
  if (!summary || !summary->hasData) {
    failed(request, kUnusableReplyCode);
    return;
  }
  noteServerTime(summary->serverTime, request.userInfo().get("sentAt").doubleValue(), now);
  tellIfClockOff();
  // From here on `now` is the server's clock, as the reply's times are.
  now = serverNow();
  const auto version = acceptedMarksVersion(
      bookId, summary->productId.isNil() ? std::string() : summary->productId.stringValue().utf8(),
      summary->versionTime, uint32_t(request.userInfo().get("askedVersionTime").integerValue()), false, now);
  if (!version) {
    failed(request, kUnusableReplyCode);
    return;
  }
  const std::string account = request.userInfo().get("account").stringValue().utf8();
  // The file is the merge's from here on.
  forget(request);
  // What the delegate is told of the reply: all but its marks.
  pf::Dictionary data;
  if (!summary->productId.isNil()) data.set("productId", summary->productId);
  if (!summary->versionTime.isNil()) data.set("versionTime", summary->versionTime);
  mergeMarksDownload(bookId, account, *version, path, summary->chapterIndexes, data, now);
}

void QVCloudSyncManager::mergeMarksDownload(const std::string& bookId, const std::string& account,
                                            uint32_t versionTime, const std::string& path,
                                            const std::vector<int>& chapterIndexes, const pf::Dictionary& data,
                                            double now) {
  // The open book names the chapters here, on the main thread.
  QVSyncMarks::Chapters chapters;
  if (auto d = delegate().lock()) {
    for (int index : chapterIndexes) {
      QVSyncMarks::Chapter chapter;
      chapter.name = d->chapterNameForBook_chapterIndex_isChapterLegal(bookId, index, &chapter.legal);
      chapters[index] = chapter;
    }
  }
  auto self = shared_from_this();
  const double offset = clockOffset();
  pf::DispatchQueue::global()->async([self, bookId, account, data, versionTime, path, now, offset,
                                      chapters = std::move(chapters)] {
    QVSyncMarks::MergeCounts total;
    size_t done = 0;
    const auto reading = QVMarksReplyReader::readMarks(
        path, bookId, now, kMarksPerMergeBatch, [&](std::vector<pf::Ref<QVBookMark>>& marks) {
          const size_t before = done;
          std::function<void(size_t)> afterMark;
          if (self->afterMergedMark_) afterMark = [&](size_t n) { self->afterMergedMark_(before + n); };
          const auto counts = QVSyncMarks::merge(marks, chapters, account, offset, afterMark);
          done += marks.size();
          total.written += counts.written;
          total.removed += counts.removed;
          total.kept += counts.kept;
          total.dropped += counts.dropped;
          total.failed += counts.failed;
          // A mark not stored ends the merge: the version stays where it
          // was, so the next download brings it again.
          return counts.failed == 0;
        });
    pf::logInfo(kLog, "marks of %@ merged: %d written, %d removed, %d kept, %d dropped, %d not stored in %d batches",
                bookId, int(total.written), int(total.removed), int(total.kept), int(total.dropped),
                int(total.failed), int(reading.batches));
    // Only once every mark is in: a process killed before, a file that
    // could not be read again or a mark that could not be stored repeats
    // the download.
    int failure = 0;
    if (total.failed > 0) {
      failure = QVBookMarkDatabaseManager::marksHolder() == account ? kMarksNotStoredCode : kMarksOfAnotherAccountCode;
    } else if (!reading.complete) {
      failure = kUnusableReplyCode;
    } else {
      saveSyncVersionTime_forBook(versionTime, bookId, account);
    }
    pf::DispatchQueue::main()->async([self, bookId, data, path, reading, failure] {
      self->dropReplyFile(path);
      self->lastMarksReading_ = reading;
      if (failure == 0) {
        self->finishBookMarks(bookId, kSyncDownload, data);
      } else {
        self->reportFailure(bookId, kTagBookMarkDownload, failure);
      }
    });
  });
}

void QVCloudSyncManager::finishedUploadBookMark(const std::string& bookId, const std::string& account,
                                                uint32_t versionTime, std::vector<pf::Ref<QVBookMark>> sent,
                                                const pf::Dictionary& data) {
  auto self = shared_from_this();
  const double offset = clockOffset();
  pf::DispatchQueue::global()->async([self, bookId, account, data, versionTime, offset, sent = std::move(sent)] {
    // The server's version, on this device's clock.
    QVSyncMarks::acknowledge(sent, double(versionTime) - offset, account);
    saveSyncVersionTime_forBook(versionTime, bookId, account);
    pf::DispatchQueue::main()->async(
        [self, bookId, data] { self->finishBookMarks(bookId, kSyncUpload, data); });
  });
}

void QVCloudSyncManager::finishBookMarks(const std::string& bookId, int syncType, const pf::Dictionary& data) {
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
