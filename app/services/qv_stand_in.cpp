#include "app/services/qv_stand_in.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/core/data.h"
#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/system/bundle.h"

namespace {

constexpr const char* kLog = "QVStandIn";

struct State {
  std::mutex mutex;
  std::vector<QVStandInCall> calls;       // guarded by mutex
  std::optional<pf::Dictionary> answers;  // guarded by mutex; read on first use
};

std::shared_ptr<State> state() {
  return pf::Singleton::shared<State>("QVStandIn", [] { return std::make_shared<State>(); });
}

// Fills `error`, when given, with code 1 for a file that cannot be read and code 2 for one that is
// not a JSON object: "[1, 2]" parses, but has no dictionary and is refused like broken text.
std::optional<pf::Dictionary> readAnswers(const std::string& path, pf::Error* error) {
  auto bytes = pf::Data::contentsOfFile(path, QVStandIn::kMaxAnswersBytes);
  if (!bytes) {
    if (error) *error = {"QVStandIn", 1, "cannot read " + path};
    return std::nullopt;
  }
  pf::Error parseError;
  auto value = pf::jsonParse(bytes->view(), &parseError);
  if (!value || !value->dictionary()) {
    if (error) *error = {"QVStandIn", 2, path + ": not a JSON object " + parseError.message};
    return std::nullopt;
  }
  return *value->dictionary();
}

// The environment's answers file, else the bundle's; empty answers without either.
pf::Dictionary defaultAnswers() {
  std::string path;
  // A variable set to empty text counts as not set, and the bundle is searched instead.
  if (const char* named = std::getenv(QVStandIn::kAnswersEnvironment); named && named[0]) {
    path = named;
  } else {
    path = pf::Bundle::mainBundle()->pathForResource(QVStandIn::kAnswersResource, "");
  }
  if (path.empty()) return {};
  pf::Error error;
  auto answers = readAnswers(path, &error);
  if (!answers) {
    pf::logWarning(kLog, "stand-in answers not loaded: %@", error.message);
    // answers() stores this empty result like a loaded one, so later questions do not try the file
    // again.
    return {};
  }
  return *answers;
}

}  // namespace

void QVStandIn::record(const std::string& service, const std::string& name, pf::Array arguments) {
  // The log text is made before the arguments are moved into the record below; after the move they
  // must not be read.
  pf::logInfo(kLog, "%@.%@ %@", service, name, pf::Value(arguments).description());
  auto s = state();
  std::lock_guard<std::mutex> lock(s->mutex);
  s->calls.push_back({service, name, std::move(arguments)});
}

std::vector<QVStandInCall> QVStandIn::calls() {
  auto s = state();
  std::lock_guard<std::mutex> lock(s->mutex);
  return s->calls;
}

std::vector<std::string> QVStandIn::callNames() {
  std::vector<std::string> names;
  // calls() returns a copy, so the loop runs without the lock while others may go on recording.
  for (const auto& call : calls()) names.push_back(call.service + "." + call.name);
  return names;
}

void QVStandIn::clearCalls() {
  auto s = state();
  std::lock_guard<std::mutex> lock(s->mutex);
  s->calls.clear();
}

pf::Dictionary QVStandIn::answers(const std::string& service) {
  auto s = state();
  std::unique_lock<std::mutex> lock(s->mutex);
  if (!s->answers) {
    // Released while the file is read, so a slow read does not hold up record() on another thread.
    lock.unlock();
    pf::Dictionary loaded = defaultAnswers();
    lock.lock();
    // Checked again, because answers may have been set while the lock was open; those win over the
    // file's.
    if (!s->answers) s->answers = loaded;
  }
  const pf::Value member = s->answers->get(service);
  return member.dictionary() ? *member.dictionary() : pf::Dictionary();
}

void QVStandIn::setAnswers(const pf::Dictionary& all) {
  auto s = state();
  std::lock_guard<std::mutex> lock(s->mutex);
  s->answers = all;
}

void QVStandIn::setServiceAnswers(const std::string& service, const pf::Dictionary& member) {
  answers(service);  // the file's answers are read first, once
  auto s = state();
  // Taken after answers() has returned: that call locks the same mutex, which is not recursive,
  // and would deadlock under this lock.
  std::lock_guard<std::mutex> lock(s->mutex);
  pf::Dictionary all = s->answers ? s->answers->mutableCopy() : pf::Dictionary();
  all.set(service, member);
  s->answers = all;
}

bool QVStandIn::loadAnswersFile(const std::string& path, pf::Error* error) {
  auto answers = readAnswers(path, error);
  if (!answers) return false;
  setAnswers(*answers);
  return true;
}
