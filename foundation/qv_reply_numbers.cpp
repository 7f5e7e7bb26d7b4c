/*
 * Turns loosely typed reply values into range-checked numbers, and counts into short texts. The
 * whole-number readers all go through integer(), differing only in their bounds and in what they
 * answer on a refusal; real() does the same work for doubles. Nothing is clamped: a value outside
 * its range is dropped.
 */
#include "foundation/qv_reply_numbers.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace QVReplyNumbers {
namespace {

// A text that is wholly one number of type T (as from_chars reads it).
template <class T>
std::optional<T> numberOfText(std::string_view text) {
  if (text.empty() || text.size() > 40) return std::nullopt;
  T parsed{};
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, parsed);
  // from_chars stops at the first character it cannot use, so "12abc" parses 12 with `at` on the
  // 'a' and is refused here. A number too large for T sets `error`.
  if (error != std::errc() || at != end) return std::nullopt;
  return parsed;
}

}  // namespace

std::optional<int64_t> integer(const pf::Value& value, int64_t low, int64_t high) {
  std::optional<int64_t> number;
  switch (value.kind()) {
    case pf::Value::Kind::Integer:
      number = value.integerValue();
      break;
    case pf::Value::Kind::Double: {
      const double d = value.doubleValue();
      // The bounds are written as doubles that are exact: -2^63 and 2^63.
      if (std::isfinite(d) && std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        // Cast only after the range check, since casting a double that int64_t cannot hold is
        // undefined.
        number = int64_t(d);
      }
      break;
    }
    case pf::Value::Kind::String:
      number = numberOfText<int64_t>(value.string()->utf8());
      break;
    // Booleans and nil end here, so true is not read as 1.
    default:
      break;
  }
  if (!number || *number < low || *number > high) return std::nullopt;
  return number;
}

int64_t count(const pf::Value& value, int64_t fallback) { return integer(value, 0, kMaxCount).value_or(fallback); }

uint64_t bytes(const pf::Value& value) { return uint64_t(integer(value, 0, kMaxBytes).value_or(0)); }

std::optional<int64_t> seconds(const pf::Value& value) { return integer(value, 0, kMaxSeconds); }

std::optional<int64_t> milliseconds(const pf::Value& value) { return integer(value, 0, kMaxSeconds * 1000); }

std::optional<double> real(const pf::Value& value, double low, double high) {
  std::optional<double> number;
  if (value.kind() == pf::Value::Kind::Integer || value.kind() == pf::Value::Kind::Double) {
    number = value.doubleValue();
  } else if (const pf::String* text = value.string()) {
    number = numberOfText<double>(text->utf8());
  }
  // NaN passes both comparisons, so finiteness is tested by itself; from_chars also accepts texts
  // such as "inf" and "nan" for doubles.
  if (!number || !std::isfinite(*number) || *number < low || *number > high) return std::nullopt;
  return number;
}

}  // namespace QVReplyNumbers

namespace QVCountText {

std::string count(int64_t value) {
  if (value <= 0) return "0";
  if (value > kMaxShown) return std::to_string(kMaxShown) + "+";
  return std::to_string(value);
}

std::string badge(int64_t value) {
  if (value <= 0) return "";
  if (value > 99) return "99+";
  return std::to_string(value);
}

}  // namespace QVCountText
