// pf::format: printf-style formatting with "%@" for any value's description.
//
// Arguments are checked at run time, so a mismatch never reads the wrong type
// the way C varargs would: "%d" given a double prints it truncated, "%@" given
// a number prints the number, a missing argument prints as 0 or "(null)".
// Integer conversions take the width their length modifier names ("%d" an int
// and "%ld" a 64-bit value), as in C. "%n" writes nothing.
//
//   pf::format("%@-%lu-%.2f", name, count, ratio)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/value.h"

namespace pf {
namespace detail {

// One argument, reduced to what the conversions may ask of it. A Value is kept
// as its description and its numeric readings.
struct FormatArg {
  enum class Kind { Missing, Signed, Unsigned, Double, Text, Value, Pointer } kind = Kind::Missing;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  std::string text;
  const void* pointer = nullptr;
};

FormatArg valueArg(const pf::Value& value);

template <class T>
FormatArg toFormatArg(const T& arg) {
  FormatArg a;
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, bool>) {
    a.kind = FormatArg::Kind::Signed, a.i = arg ? 1 : 0;
  } else if constexpr (std::is_enum_v<D>) {
    a.kind = FormatArg::Kind::Signed, a.i = static_cast<int64_t>(arg);
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
    a.kind = FormatArg::Kind::Signed, a.i = arg;
  } else if constexpr (std::is_integral_v<D>) {
    a.kind = FormatArg::Kind::Unsigned, a.u = arg;
  } else if constexpr (std::is_floating_point_v<D>) {
    a.kind = FormatArg::Kind::Double, a.d = static_cast<double>(arg);
  } else if constexpr (std::is_array_v<T>) {
    a.kind = FormatArg::Kind::Text, a.text = std::string_view(arg);
  } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
    if (arg == nullptr) return valueArg(pf::Value());  // nil: "(null)"
    a.kind = FormatArg::Kind::Text, a.text = arg;
  } else if constexpr (std::is_convertible_v<const D&, std::string_view>) {
    a.kind = FormatArg::Kind::Text, a.text = std::string(std::string_view(arg));
  } else if constexpr (std::is_same_v<D, pf::String>) {
    a.kind = FormatArg::Kind::Text, a.text = arg.utf8();
  } else if constexpr (std::is_constructible_v<pf::Value, const D&>) {
    return valueArg(pf::Value(arg));
  } else if constexpr (std::is_pointer_v<D>) {
    a.kind = FormatArg::Kind::Pointer, a.pointer = static_cast<const void*>(arg);
  } else {
    static_assert(!sizeof(T*), "pf::format cannot print this type");
  }
  return a;
}

std::string formatArgs(std::string_view format, const FormatArg* args, size_t count);

}  // namespace detail

template <class... A>
std::string format(std::string_view fmt, const A&... args) {
  const detail::FormatArg list[] = {detail::toFormatArg(args)..., detail::FormatArg{}};
  return detail::formatArgs(fmt, list, sizeof...(A));
}

}  // namespace pf
