/*
 * Parses fault descriptions into Fault values, prints them back, and keeps them in a table by
 * name. parseFaultOption cuts off the name and leaves the rest to parseFault, which checks the
 * kind against a small table and then the argument's range. In FaultTable, take() both looks up
 * and uses up a fault under one lock, so a "once" fault goes to a single caller even when several
 * threads ask.
 */
#include "tools/bookstore/faults.h"

#include <cmath>
#include <cstdlib>

#include "tools/bookstore/text_util.h"

namespace bookstore {
namespace {

std::optional<double> parseNumber(std::string_view text) {
  if (text.empty() || text.size() > 32) return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // The number must fill the whole text: "0.05" passes, but "3s" fails because strtod stops at the
  // "s". The finite test refuses "inf" and "nan", which strtod accepts.
  if (end != copy.c_str() + copy.size() || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Fault> parseFault(std::string_view text, std::string* error) {
  Fault fault;
  // The flag is cut off first, so the kind and argument below never contain it: "drop:10,once"
  // leaves "drop:10".
  if (const size_t comma = text.find(','); comma != std::string_view::npos) {
    if (text.substr(comma + 1) != "once") {
      if (error) *error = "unknown fault flag " + std::string(text.substr(comma + 1)) + " (only once)";
      return std::nullopt;
    }
    fault.once = true;
    text = text.substr(0, comma);
  }
  const size_t colon = text.find(':');
  // Without a colon the position is npos, and substr then takes the whole text as the kind.
  const std::string_view kind = text.substr(0, colon);
  const bool hasArg = colon != std::string_view::npos;
  const std::string_view arg = hasArg ? text.substr(colon + 1) : std::string_view();
  struct Known {
    const char* name;
    Fault::Kind kind;
    bool needsArg;
    bool takesArg;
  };
  static const Known kKinds[] = {{"delay", Fault::Kind::kDelay, true, true},   {"code", Fault::Kind::kCode, true, true},
                                 {"status", Fault::Kind::kStatus, true, true}, {"notjson", Fault::Kind::kNotJson, false, false},
                                 {"drop", Fault::Kind::kDrop, false, true},    {"stall", Fault::Kind::kStall, false, true},
                                 {"chaos", Fault::Kind::kChaos, false, true}};
  for (const auto& known : kKinds) {
    if (kind != known.name) continue;
    fault.kind = known.kind;
    // Each break leaves the loop for the shared error message below, as does a kind that matches
    // no row.
    if (hasArg && !known.takesArg) break;
    if (!hasArg && known.needsArg) break;
    // A bare "chaos" gets seed 1, and a given argument replaces it; bare "drop" and "stall" keep
    // the default 0.
    if (fault.kind == Fault::Kind::kChaos) fault.value = 1;
    if (hasArg) {
      const auto value = parseNumber(arg);
      if (!value) break;
      fault.value = *value;
    }
    if (fault.kind == Fault::Kind::kStatus && (fault.value < 100 || fault.value > 599)) break;
    // Only a delay may have a fraction: "delay:0.05" passes and "code:1.5" is refused.
    if ((fault.kind == Fault::Kind::kCode || fault.kind == Fault::Kind::kStatus || fault.kind == Fault::Kind::kDrop ||
         fault.kind == Fault::Kind::kStall || fault.kind == Fault::Kind::kChaos) &&
        fault.value != std::floor(fault.value)) {
      break;
    }
    return fault;
  }
  if (error) {
    *error = "not a fault: " + std::string(text) +
             " (delay:SECONDS, code:N, status:N, notjson, drop[:BYTES], stall[:BYTES], chaos[:SEED], then ,once)";
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, Fault>> parseFaultOption(std::string_view text, std::string* error) {
  const size_t eq = text.find('=');
  // Splits at the first "="; one at position 0 would mean an empty action name.
  if (eq == std::string_view::npos || eq == 0) {
    if (error) *error = "a fault is ACTION=KIND[:ARG][,once], not " + std::string(text);
    return std::nullopt;
  }
  auto fault = parseFault(text.substr(eq + 1), error);
  if (!fault) return std::nullopt;
  return std::make_pair(std::string(text.substr(0, eq)), *fault);
}

std::string describeFault(const Fault& fault) {
  // Indexed by the enum's value, so the order must follow Fault::Kind.
  static const char* kNames[] = {"delay", "code", "status", "notjson", "drop", "stall", "chaos"};
  std::string text = kNames[int(fault.kind)];
  // The value is written even when it was a default: a parsed "drop" comes out as "drop:0", which
  // parseFault reads as the same fault.
  if (fault.kind != Fault::Kind::kNotJson) {
    char number[32];
    std::snprintf(number, sizeof number, "%g", fault.value);
    text += std::string(":") + number;
  }
  if (fault.once) text += ",once";
  return text;
}

void FaultTable::set(const std::string& name, const Fault& fault) {
  std::lock_guard lock(mutex_);
  faults_[name] = fault;
}

void FaultTable::clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

void FaultTable::remove(const std::string& name) {
  std::lock_guard lock(mutex_);
  faults_.erase(name);
}

std::optional<Fault> FaultTable::take(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = faults_.find(name);
  // An exact name wins over "*". A "*" fault set once is used up by the first name that falls back
  // to it.
  if (it == faults_.end()) it = faults_.find("*");
  if (it == faults_.end()) return std::nullopt;
  // Copied before the erase, which destroys the map's own element.
  const Fault fault = it->second;
  if (fault.once) faults_.erase(it);
  return fault;
}

uint64_t FaultTable::nextChaosTurn(const std::string& name) {
  std::lock_guard lock(mutex_);
  // A new name starts at 0, so successive calls return 0, 1, 2. Neither clear() nor remove()
  // resets the count.
  return chaosTurns_[name]++;
}

bool FaultTable::has(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Looks at the exact name only, so it can be false where take() would still find "*".
  return faults_.count(name) > 0;
}

}  // namespace bookstore
