#include "tools/bookstore/chaos.h"

#include <array>
#include <functional>

#include <nlohmann/json.hpp>

namespace bookstore {
namespace {

using json = nlohmann::json;

// A lone UTF-16 surrogate is the one invalid text JSON can carry; nlohmann
// cannot hold it, so it goes in as a marker replaced in the written body.
constexpr std::string_view kSurrogateMarker = "\x01qv-chaos-surrogate\x01";
constexpr std::string_view kSurrogateEscaped = "\\udc80\\ud800x";

constexpr size_t kNumberKinds = 9;
constexpr size_t kTextKinds = 7;

json chaosNumber(size_t turn) {
  switch (turn % kNumberKinds) {
    case 0: return -1;
    case 1: return 0;
    case 2: return int64_t{1} << 31;
    case 3: return int64_t{1} << 53;
    case 4: return uint64_t{1} << 63;
    case 5: return -1e300;
    case 6: return 1e300;
    case 7: return "七十二";
    default: return nullptr;
  }
}

json chaosText(size_t turn) {
  switch (turn % kTextKinds) {
    case 0: return "";
    case 1: return std::string(100000, 'W');
    case 2: return std::string(kSurrogateMarker);
    case 3: return "<b>粗</b><script>alert(1)</script>&amp;&#0;";
    case 4: return "file:///etc/passwd";
    case 5: return "javascript:alert(document.cookie)";
    default: return "\xe4\xb8\x80\xe4\xba\x8c\t\r\n\"\\%22%0D%0A";
  }
}

// FNV-1a over the seed, the action and the turn: where this reply starts in
// the tables.
uint64_t startOf(uint64_t seed, std::string_view action, uint64_t turn) {
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&](const void* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      hash ^= static_cast<const unsigned char*>(bytes)[i];
      hash *= 1099511628211ull;
    }
  };
  mix(&seed, sizeof seed);
  mix(action.data(), action.size());
  mix(&turn, sizeof turn);
  return hash;
}

struct Turns {
  uint64_t numbers = 0;
  uint64_t texts = 0;
  // A lone surrogate makes a strict reader refuse the whole reply; only
  // some replies carry one, so the others reach the readers of each field.
  bool invalidText = false;
};

void spoil(json& value, Turns& turns) {
  if (value.is_object() || value.is_array()) {
    for (auto& item : value) spoil(item, turns);
  } else if (value.is_number()) {
    value = chaosNumber(turns.numbers++);
  } else if (value.is_string()) {
    size_t kind = turns.texts++ % kTextKinds;
    if (kind == 2 && !turns.invalidText) kind = 3;
    value = chaosText(kind);
  }
}

}  // namespace

std::string chaosBody(std::string_view body, uint64_t seed, std::string_view action, uint64_t turn) {
  json reply = json::parse(body, nullptr, false);
  if (reply.is_discarded() || !reply.is_object() || !reply.contains("data")) return std::string(body);
  const uint64_t start = startOf(seed, action, turn);
  Turns turns;
  turns.numbers = start % kNumberKinds;
  turns.texts = (start / kNumberKinds) % kTextKinds;
  turns.invalidText = (start / (kNumberKinds * kTextKinds)) % 4 == 0;
  spoil(reply["data"], turns);
  std::string written = reply.dump(-1, ' ', false, json::error_handler_t::replace);
  // The marker was written escaped, as JSON writes control characters.
  const std::string marker = json(std::string(kSurrogateMarker)).dump();
  const std::string escaped = "\"" + std::string(kSurrogateEscaped) + "\"";
  for (size_t at = written.find(marker); at != std::string::npos; at = written.find(marker, at + escaped.size())) {
    written.replace(at, marker.size(), escaped);
  }
  return written;
}

}  // namespace bookstore
