// Numbers read from the bookstore's replies, and counts as the screens show
// them. A reply is untrusted: a field can hold any JSON value, a number of
// any size, NaN or infinity (some parsers let them through) or a text. Every
// screen turns such a field into an integer, a time, a size or a ratio
// through these readers, which refuse what lies outside the field's range
// instead of letting a cast or a subtraction overflow; the caller keeps the
// reply's other fields and shows the field's default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/value.h"

namespace QVReplyNumbers {

// Counts above this are no count a server means (2^53: the largest integer
// every JSON reader keeps exactly).
inline constexpr int64_t kMaxCount = int64_t{1} << 53;
// Sizes in bytes up to a petabyte.
inline constexpr int64_t kMaxBytes = int64_t{1} << 50;
// Times between 1970 and the start of 2200, in seconds.
inline constexpr int64_t kMaxSeconds = 7258118400;

// The integer `value` holds when it lies in [low, high]: an integer, a whole
// finite double, or a text of decimal digits with an optional '-' (as some
// replies write ids and counts). Fractions, NaN, infinities, other texts and
// out-of-range values: nullopt.
std::optional<int64_t> integer(const pf::Value& value, int64_t low, int64_t high);
// A count: 0 .. kMaxCount, anything else `fallback`.
int64_t count(const pf::Value& value, int64_t fallback = 0);
// A size in bytes: 0 .. kMaxBytes, anything else 0.
uint64_t bytes(const pf::Value& value);
// A time in seconds since 1970 (0 .. kMaxSeconds).
std::optional<int64_t> seconds(const pf::Value& value);
// A time in milliseconds since 1970 (0 .. kMaxSeconds * 1000).
std::optional<int64_t> milliseconds(const pf::Value& value);
// A finite real number in [low, high] (numbers, or a text that is wholly one).
std::optional<double> real(const pf::Value& value, double low, double high);

}  // namespace QVReplyNumbers

namespace QVCountText {

// The largest count written out; above it the text is this number and "+".
inline constexpr int64_t kMaxShown = 99999999;
// A count in a label: negative counts are 0, huge ones "99999999+".
std::string count(int64_t value);
// A badge: "" for none, "1".."99", then "99+".
std::string badge(int64_t value);

}  // namespace QVCountText
