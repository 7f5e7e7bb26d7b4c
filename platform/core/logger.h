// The platform's logging entry points. Lines go to the one logger of the
// program (base/log/log.h), so a test captures the platform's lines and the
// engine's alike with pf::LogCapture. Messages are built with pf::format, so
// "%@" works. Never log tokens, passwords or session ids.
#pragma once

#include "base/log/log.h"
#include "platform/core/format.h"

namespace pf {

using LogCapture = QVLogCapture;
using LogLevel = QVLogLevel;

// Named logAt rather than log so it never hides ::log inside namespace pf.
template <class... A>
void logAt(LogLevel level, const char* component, std::string_view fmt, const A&... args) {
  qvLog(level, component, "%s", pf::format(fmt, args...).c_str());
}
template <class... A>
void logDebug(const char* component, std::string_view fmt, const A&... args) {
  logAt(LogLevel::Debug, component, fmt, args...);
}
template <class... A>
void logInfo(const char* component, std::string_view fmt, const A&... args) {
  logAt(LogLevel::Info, component, fmt, args...);
}
template <class... A>
void logWarning(const char* component, std::string_view fmt, const A&... args) {
  logAt(LogLevel::Warning, component, fmt, args...);
}
template <class... A>
void logError(const char* component, std::string_view fmt, const A&... args) {
  logAt(LogLevel::Error, component, fmt, args...);
}

}  // namespace pf
