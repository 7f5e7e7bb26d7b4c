/*
 * Sends each formatted line to one kind of receiver: the live captures if there are any, else the
 * installed sink, else stderr above a threshold. One non-recursive mutex guards the sink and the
 * capture slots and stays locked during delivery, so a sink must not log or replace the sink
 * itself.
 */
#include "base/log/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// A function-local static is built on first use, so logging from another file's static initialiser
// finds a ready mutex; captureSlots() relies on the same.
std::mutex& logMutex() {
  static std::mutex mutex;
  return mutex;
}

// Guarded by logMutex().
QVLogSink gSink = nullptr;

const char* levelName(QVLogLevel level) {
  switch (level) {
    case QVLogLevel::Debug:
      return "DEBUG";
    case QVLogLevel::Info:
      return "INFO";
    case QVLogLevel::Warning:
      return "WARN";
    case QVLogLevel::Error:
      return "ERROR";
  }
  return "?";
}

// The environment is read once, at the first line that gets as far as stderr; later changes have
// no effect. Any value but "debug" or "info" means Warning.
QVLogLevel stderrThreshold() {
  static const QVLogLevel threshold = [] {
    const char* env = std::getenv("QV_LOG");
    if (env != nullptr && std::strcmp(env, "debug") == 0) return QVLogLevel::Debug;
    if (env != nullptr && std::strcmp(env, "info") == 0) return QVLogLevel::Info;
    return QVLogLevel::Warning;
  }();
  return threshold;
}

// The lines of each live capture, oldest first; guarded by logMutex().
struct CaptureSlot {
  QVLogCapture* owner;
  std::vector<std::string> lines;
};
std::vector<CaptureSlot>& captureSlots() {
  static std::vector<CaptureSlot> slots;
  return slots;
}

}  // namespace

QVLogSink qvSetLogSink(QVLogSink sink) {
  std::lock_guard<std::mutex> lock(logMutex());
  QVLogSink previous = gSink;
  gSink = sink;
  return previous;
}

void qvLog(QVLogLevel level, const char* component, const char* format, ...) {
  // Longer messages are cut to 1023 characters plus the terminator.
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);

  std::lock_guard<std::mutex> lock(logMutex());
  if (!captureSlots().empty()) {
    // Every live capture sees the line: a test's own capture must not hide
    // it from the harness's, which checks that no secret was logged.
    std::string line = std::string(levelName(level)) + " " + component + ": " + message;
    for (auto& slot : captureSlots()) slot.lines.push_back(line);
    return;
  }
  if (gSink != nullptr) {
    gSink(level, component, message);
    return;
  }
  if (level >= stderrThreshold()) {
    std::fprintf(stderr, "[%s] %s: %s\n", levelName(level), component, message);
  }
}

QVLogCapture::QVLogCapture() {
  std::lock_guard<std::mutex> lock(logMutex());
  captureSlots().push_back({this, {}});
}

QVLogCapture::~QVLogCapture() {
  std::lock_guard<std::mutex> lock(logMutex());
  auto& slots = captureSlots();
  for (auto it = slots.begin(); it != slots.end(); ++it) {
    // Slots are found by owner address, so captures may end in any order.
    if (it->owner == this) {
      slots.erase(it);
      break;
    }
  }
}

std::vector<std::string> QVLogCapture::lines() const {
  std::lock_guard<std::mutex> lock(logMutex());
  for (const auto& slot : captureSlots()) {
    if (slot.owner == this) {
      return slot.lines;
    }
  }
  return {};
}

bool QVLogCapture::contains(const std::string& fragment) const {
  // lines() takes the lock and returns a copy; locking here as well would deadlock.
  for (const auto& line : lines()) {
    if (line.find(fragment) != std::string::npos) {
      return true;
    }
  }
  return false;
}
