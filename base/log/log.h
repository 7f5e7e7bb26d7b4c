// The engine's logger. Every diagnostic of the engine and the kernels goes
// through qvLog; the default sink writes warnings and errors to stderr. Tests
// capture lines with QVLogCapture; the platform layer may install its own sink.
// Never log tokens, passwords or session ids.
#pragma once

#include <string>
#include <vector>

enum class QVLogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

using QVLogSink = void (*)(QVLogLevel level, const char* component, const char* message);

// Installs a sink (null restores the default); returns the previous one.
QVLogSink qvSetLogSink(QVLogSink sink);

void qvLog(QVLogLevel level, const char* component, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#define QV_LOG_WARN(component, ...) qvLog(QVLogLevel::Warning, component, __VA_ARGS__)
#define QV_LOG_ERROR(component, ...) qvLog(QVLogLevel::Error, component, __VA_ARGS__)
#define QV_LOG_INFO(component, ...) qvLog(QVLogLevel::Info, component, __VA_ARGS__)
#define QV_LOG_DEBUG(component, ...) qvLog(QVLogLevel::Debug, component, __VA_ARGS__)

// Collects every line logged (from any thread) while it lives, as
// "LEVEL component: message". Captures nest: every live one receives the line.
class QVLogCapture {
 public:
  QVLogCapture();
  ~QVLogCapture();
  QVLogCapture(const QVLogCapture&) = delete;
  QVLogCapture& operator=(const QVLogCapture&) = delete;

  std::vector<std::string> lines() const;
  // True when some captured line contains `fragment`.
  bool contains(const std::string& fragment) const;
};
