#include "app/screens/qv_sync_manager.h"

#include "foundation/qv_global.h"
#include "app/screens/qv_navigation.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/reachability.h"

namespace {

constexpr const char* kLog = "QVSyncManager";

struct Holder {
  std::shared_ptr<QVSyncManager> manager = std::make_shared<QVLocalSyncManager>();
};

std::shared_ptr<Holder> holder() {
  return pf::Singleton::shared<Holder>("QVSyncManager.shared",
                                       [] { return std::make_shared<Holder>(); });
}

const char* kindName(QVLocalSyncManager::Kind kind) {
  return kind == QVLocalSyncManager::Kind::ReadProgress ? "reading position" : "marks";
}

}  // namespace

std::shared_ptr<QVSyncManager> QVSyncManager::sharedManager() { return holder()->manager; }

void QVSyncManager::setSharedManager(const std::shared_ptr<QVSyncManager>& manager) {
  holder()->manager = manager ? manager : std::make_shared<QVLocalSyncManager>();
}

int QVSyncManager::canAutoSync() {
  if (!QVNavigation::isLogin()) return kSyncNotLoggedIn;
  if (!QVGlobal::isAutoSyncOn()) return kSyncOffOrNoNetwork;
  const auto status = pf::Reachability::internetStatus();
  if (status == pf::Reachability::Status::NotReachable) return kSyncOffOrNoNetwork;
  if (status == pf::Reachability::Status::ReachableViaWWAN && QVGlobal::isOnlySyncInWifi()) {
    return kSyncMobileDataWhileWiFiOnly;
  }
  return kSyncAllowed;
}

bool QVSyncManager::canSyncForBook(const pf::Ref<QVEBook>& book) {
  if (!book) return false;
  // Every store book takes part, whatever the release that shelved it
  // wrote (0 by earlier ones, kImportTypeBuilt by buildEbook); only the
  // preset books and the user's own imports stay on this device.
  const int32_t importType = book->importType();
  if (importType == QVEBook::kImportTypePreset || importType == QVEBook::kImportTypeTxt ||
      importType == QVEBook::kImportTypePdf) {
    return false;
  }
  if (book->type() != 1 && book->type() != 2) return false;
  // The account is known by its name when one is stored, else by its id.
  const std::string name = QVGlobal::getUserName().value_or("");
  if (!name.empty()) return book->user().utf8() == name;
  const std::string id = QVGlobal::getUserId().value_or("");
  if (!id.empty()) return book->userId().utf8() == id;
  return false;
}

bool QVLocalSyncManager::isSyncForBook(const std::string& bookId) {
  return running_.count(bookId) != 0;
}

void QVLocalSyncManager::syncReadProgressForBook_syncType(const std::string& bookId, int syncType) {
  start(Kind::ReadProgress, bookId, syncType);
}

void QVLocalSyncManager::syncBookMarkForBook_syncType(const std::string& bookId, int syncType) {
  start(Kind::BookMark, bookId, syncType);
}

void QVLocalSyncManager::script(Kind kind, int syncType, Answer answer) {
  answers_[{kind, syncType}].push_back(std::move(answer));
}

QVLocalSyncManager::Answer QVLocalSyncManager::nextAnswer(Kind kind, int syncType) {
  auto it = answers_.find({kind, syncType});
  if (it == answers_.end() || it->second.empty()) return Answer::finished();
  // Rebuilt field by field, as GCC 12 takes a copied or moved optional
  // dictionary for read before it is made (-Wmaybe-uninitialized). The last
  // answer stays for later requests.
  Answer& front = it->second.front();
  if (it->second.size() == 1) return front.result ? Answer::finished(*front.result) : Answer::failed(front.errorCode);
  Answer answer = front.result ? Answer::finished(std::move(*front.result)) : Answer::failed(front.errorCode);
  it->second.erase(it->second.begin());
  return answer;
}

void QVLocalSyncManager::start(Kind kind, const std::string& bookId, int syncType) {
  pf::logInfo(kLog, "sync of the %@ of %@ (%@) asked for (no sync service)", kindName(kind),
              bookId, syncType == kSyncDownload ? "download" : "upload");
  calls_.push_back({kind, bookId, syncType});
  running_.insert(bookId);
  // Held, not copied into the report: GCC 12 takes a copied optional
  // dictionary for read before it is made (-Wmaybe-uninitialized).
  const auto held = std::make_shared<const Answer>(nextAnswer(kind, syncType));
  // Reports come later, as a server's would, so that the request counts as
  // running until then.
  pf::DispatchQueue::main()->async([this, weakSelf = std::weak_ptr<int>(alive_), kind, bookId,
                                    syncType, held] {
    const Answer& answer = *held;
    if (weakSelf.expired()) return;
    if (auto it = running_.find(bookId); it != running_.end()) running_.erase(it);
    auto d = delegate().lock();
    if (!d) return;
    if (answer.result) {
      if (kind == Kind::ReadProgress) {
        d->didFinishedSyncReadProgressForBook_syncType_result(bookId, syncType, *answer.result);
      } else {
        d->didFinishedSyncBookMarkForBook_syncType_result(bookId, syncType, *answer.result);
      }
      return;
    }
    pf::Error error;
    error.domain = "QVSyncManager";
    error.code = answer.errorCode;
    if (kind == Kind::ReadProgress) {
      d->didFailedSyncReadProgressForBook_syncType_error(bookId, syncType, error);
    } else {
      d->didFailedSyncBookMarkForBook_syncType_error(bookId, syncType, error);
    }
  });
}
