/*
 * Records each request in a vector and as a JSON line in the file given to open(); add() masks the
 * parameters first, then writes the line and the entry under one lock.
 */
#include "tools/bookstore/request_log.h"

#include <nlohmann/json.hpp>

namespace bookstore {

std::string LoggedRequest::param(const std::string& name) const {
  std::string value;
  // The search does not stop at a match, so the last of several equal names wins; an absent name
  // gives "".
  for (const auto& [key, text] : params) {
    if (key == name) value = text;
  }
  return value;
}

bool RequestLog::open(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (path.empty()) return true;
  file_.open(path, std::ios::app | std::ios::binary);
  return bool(file_);
}

Pairs RequestLog::masked(const Pairs& params) {
  Pairs out = params;
  for (auto& [name, value] : out) {
    if (isSecretName(name)) value = kMask;
  }
  return out;
}

void RequestLog::add(LoggedRequest entry) {
  entry.params = masked(entry.params);
  std::lock_guard lock(mutex_);
  if (file_) {
    nlohmann::json line = {{"time", entry.time},     {"method", entry.method}, {"path", entry.path},
                           {"action", entry.action}, {"status", entry.status}, {"code", entry.code}};
    nlohmann::json params = nlohmann::json::array();
    for (const auto& [name, value] : entry.params) params.push_back({name, value});
    line["params"] = std::move(params);
    if (!entry.fault.empty()) line["fault"] = entry.fault;
    // The replace handler keeps invalid UTF-8 in a request from making dump() throw.
    file_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    file_.flush();
  }
  // A tenth goes at once, 10000 down to 9000, so the costly shift of the vector is rare.
  if (entries_.size() >= kMaxEntries) entries_.erase(entries_.begin(), entries_.begin() + kMaxEntries / 10);
  entries_.push_back(std::move(entry));
}

std::vector<LoggedRequest> RequestLog::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

void RequestLog::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace bookstore
