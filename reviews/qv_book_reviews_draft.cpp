#include "reviews/qv_book_reviews_draft.h"

#include <cctype>

#include "foundation/qv_functions.h"
#include "foundation/qv_sandbox.h"
#include "platform/core/logger.h"
#include "platform/core/plist.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/application.h"
#include "platform/system/file_manager.h"
#include "service/qv_client_request_id.h"

namespace {

constexpr const char* kLog = "QVBookReviewsDraft";
constexpr const char* kRequestIdKey = "requestId";
constexpr const char* kValuesKey = "values";
constexpr size_t kMaxKeyLength = 80;

// Keys come from ids the server sent: only letters, digits and '-' reach a
// file name.
bool keyIsSafe(const std::string& key) {
  if (key.empty() || key.size() > kMaxKeyLength) return false;
  for (unsigned char c : key) {
    if (!std::isalnum(c) && c != '-') return false;
  }
  return true;
}

// Every write and removal of a draft file, in the order they were asked
// for: off the main thread, and a discard never overtaken by a write queued
// before it.
pf::Ref<pf::DispatchQueue> fileQueue() {
  static const auto* queue = new pf::Ref<pf::DispatchQueue>(pf::DispatchQueue::createSerial("QVBookReviewsDraft.files"));
  return *queue;
}

// Waits for the file work asked for so far: a reader sees the last write.
void waitForFiles() {
  fileQueue()->sync([] {});
}

}  // namespace

QVBookReviewsDraft::~QVBookReviewsDraft() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
  // A draft let go with a write pending keeps what was typed.
  if (pendingWrite_) {
    pf::MainLoop::main().cancel(*pendingWrite_);
    pendingWrite_.reset();
    write();
  }
}

std::string QVBookReviewsDraft::reviewKey(const pf::String& productId) { return "review-" + productId.utf8(); }

std::string QVBookReviewsDraft::replyKey(const pf::Value& reviewId) {
  return "reply-" + reviewId.description();
}

std::string QVBookReviewsDraft::pathForKey(const std::string& key) {
  const std::string library = QVSandbox::libraryPath();
  if (library.empty() || !keyIsSafe(key)) return "";
  return library + "/" + kFolderName + "/" + key + ".plist";
}

pf::Ref<QVBookReviewsDraft> QVBookReviewsDraft::draftWithKey(const std::string& key) {
  auto draft = pf::make<QVBookReviewsDraft>();
  draft->key_ = key;
  const std::string path = pathForKey(key);
  waitForFiles();
  if (!path.empty() && pf::FileManager::fileExists(path)) {
    const pf::Value stored = pf::plist::readFile(path);
    const pf::Dictionary* root = stored.dictionary();
    const pf::Value valuesValue = root ? root->get(kValuesKey) : pf::Value();
    const pf::Dictionary* values = valuesValue.dictionary();
    const pf::String id = root ? root->get(kRequestIdKey).stringValue() : pf::String();
    if (values != nullptr && !id.isEmpty()) {
      draft->values_ = values->mutableCopy();
      draft->requestId_ = id.utf8();
      draft->wasStored_ = true;
    } else {
      pf::logWarning(kLog, "draft %s unreadable: left for the next change to replace", key.c_str());
    }
  }
  if (draft->requestId_.empty()) draft->requestId_ = QVNewClientRequestId();
  // The process may be ended in the background without another word: what
  // was typed in the last moments goes to disk as it leaves.
  pf::NotificationCenter::defaultCenter()->addObserver(draft, &QVBookReviewsDraft::applicationDidEnterBackground,
                                                      pf::Application::kDidEnterBackgroundNotification);
  return draft;
}

pf::Value QVBookReviewsDraft::valueForKey(std::string_view name) const { return values_.get(name); }

void QVBookReviewsDraft::setValue(std::string_view name, const pf::Value& value) {
  if (values_.get(name) == value) return;
  values_.set(name, value);
  scheduleWrite();
}

bool QVBookReviewsDraft::isBlank() const {
  for (const char* name : {"title", "content", "text"}) {
    const pf::Value value = values_.get(name);
    if (!value.isNil() && !QVTrimmedString(value.stringValue().utf8()).empty()) return false;
  }
  return true;
}

void QVBookReviewsDraft::scheduleWrite() {
  if (pendingWrite_) pf::MainLoop::main().cancel(*pendingWrite_);
  pf::Weak<QVBookReviewsDraft> weak = self<QVBookReviewsDraft>();
  pendingWrite_ = pf::MainLoop::main().schedule(kWriteDelaySeconds, [weak] {
    if (auto draft = weak.lock()) {
      draft->pendingWrite_.reset();
      draft->write();
    }
  });
}

void QVBookReviewsDraft::flush() {
  if (!pendingWrite_) return;
  pf::MainLoop::main().cancel(*pendingWrite_);
  pendingWrite_.reset();
  write();
  // On disk before this returns: a flush is asked for when the form is
  // left or the app goes to the background, where a kill may follow.
  waitForFiles();
}

void QVBookReviewsDraft::applicationDidEnterBackground(const pf::Notification&) { flush(); }

void QVBookReviewsDraft::discard() {
  if (pendingWrite_) pf::MainLoop::main().cancel(*pendingWrite_);
  pendingWrite_.reset();
  values_ = pf::Dictionary();
  wasStored_ = false;
  requestId_ = QVNewClientRequestId();
  const std::string path = pathForKey(key_);
  if (!path.empty()) fileQueue()->async([path] { pf::FileManager::removeItem(path); });
}

void QVBookReviewsDraft::write() {
  const std::string path = pathForKey(key_);
  if (path.empty()) {
    pf::logWarning(kLog, "no place to keep draft %s", key_.c_str());
    return;
  }
  if (isBlank()) {
    // Nothing worth keeping: no empty form comes back from a file.
    fileQueue()->async([path] { pf::FileManager::removeItem(path); });
    return;
  }
  // What is written is taken now; the file work (folder, encoding, the
  // atomic replace and its sync) is the queue's.
  pf::Dictionary root;
  root.set(kRequestIdKey, pf::Value(pf::String(requestId_)));
  root.set(kValuesKey, pf::Value(values_.copy()));
  fileQueue()->async([path, root = pf::Value(std::move(root)), key = key_] {
    pf::FileManager::createDirectory(path.substr(0, path.find_last_of('/')), true);
    pf::Error error;
    if (!pf::plist::writeToFile(root, path, &error)) {
      pf::logError(kLog, "draft %s not written: %s", key.c_str(), error.message.c_str());
    }
  });
}
