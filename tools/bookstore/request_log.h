// RequestLog: every request the bookstore answered, in memory (the newest
// kMaxEntries) and one JSON object a line in requests.jsonl. The values of
// tokens, passwords, session ids and receipts are masked before either sees
// them. Guarded by its own lock; any thread.
#pragma once

#include <cstddef>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "tools/bookstore/text_util.h"

namespace bookstore {

struct LoggedRequest {
  double time = 0;
  std::string method;
  std::string path;
  std::string action;  // "" for a page or a file
  Pairs params;        // in order, secrets masked
  int status = 0;      // HTTP status of the reply
  int code = -1;       // the envelope's code; -1 when the reply was no envelope
  std::string fault;   // the fault shown, if any

  std::string param(const std::string& name) const;
};

class RequestLog {
 public:
  static constexpr size_t kMaxEntries = 10000;
  static constexpr const char* kMask = "***";

  // Appends to `path` from now on ("" keeps the log in memory only).
  bool open(const std::string& path);
  void add(LoggedRequest entry);
  std::vector<LoggedRequest> entries() const;
  void clear();

  // `params` with every secret value replaced by kMask.
  static Pairs masked(const Pairs& params);

 private:
  mutable std::mutex mutex_;
  std::vector<LoggedRequest> entries_;  // guarded by mutex_
  std::ofstream file_;                  // guarded by mutex_
};

}  // namespace bookstore
