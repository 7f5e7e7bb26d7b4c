// Faults the bookstore can be told to show, per action name (or page path),
// once or until cleared:
//   delay:SECONDS   the reply waits that long first
//   code:N          the envelope's code is N (the action does not run)
//   status:N        the HTTP status is N, with an envelope of the same code
//   notjson         a 200 whose body is an HTML page, not JSON
//   drop[:BYTES]    the connection closes after that many body bytes (0)
//   stall[:BYTES]   after that many body bytes nothing more is sent until
//                   the faults are cleared or the bookstore stops (or
//                   kMaxStallSeconds pass); the connection then closes
//   chaos[:SEED]    every number and text of the reply's data swapped for a
//                   hostile value, reproducibly from SEED (1): see chaos.h
// The name "*" stands for every action and page that has no fault of its own.
// Written "KIND[:ARG]", with ",once" for a fault that goes after one use.
// The table is guarded by its own lock; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace bookstore {

struct Fault {
  enum class Kind { kDelay, kCode, kStatus, kNotJson, kDrop, kStall, kChaos };
  Kind kind = Kind::kDrop;
  double value = 0;
  bool once = false;
};

// "KIND[:ARG][,once]"; nullopt with `error` for anything else.
std::optional<Fault> parseFault(std::string_view text, std::string* error = nullptr);
// "ACTION=KIND[:ARG][,once]", as the command line gives it.
std::optional<std::pair<std::string, Fault>> parseFaultOption(std::string_view text, std::string* error = nullptr);
std::string describeFault(const Fault& fault);

class FaultTable {
 public:
  void set(const std::string& name, const Fault& fault);
  void clear();
  void remove(const std::string& name);
  // The fault for `name`, else the one for "*", if any; a fault set once is
  // gone afterwards.
  std::optional<Fault> take(const std::string& name);
  // How many chaotic replies `name` had before this one.
  uint64_t nextChaosTurn(const std::string& name);
  // Whether a fault for `name` waits to be taken.
  bool has(const std::string& name);

 private:
  std::mutex mutex_;
  std::map<std::string, Fault> faults_;          // guarded by mutex_
  std::map<std::string, uint64_t> chaosTurns_;  // guarded by mutex_
};

}  // namespace bookstore
