/*
 * Turns a format and a list of values into the text of an SQL condition. A single pass looks at
 * each character together with the one before it: after a "%" it is tried as a conversion,
 * otherwise it is copied. Conversions take the values in order through one shared index, and small
 * helpers turn each value into text.
 */
#include "model/nsstring_sql.h"

#include <cinttypes>
#include <cstdio>

namespace NSString_Sql {

namespace {

// Works byte by byte on the UTF-8 text, where a quote byte is never part of a longer character.
// O'Brien becomes O''Brien; the surrounding quotes are the format's own.
std::string doubledQuotes(const pf::Value& value) {
  const pf::String* text = value.string();
  const std::string raw = text != nullptr ? text->utf8() : value.description();
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

template <class... A>
std::string printed(const char* format, A... values) {
  char buffer[64];
  // snprintf returns the length the whole text needs without its terminator, so a result of 64 or
  // more was cut off and is printed again into a string of the right size.
  const int n = std::snprintf(buffer, sizeof buffer, format, values...);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, n);
  // Only "%f" of a huge double gets here.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), format, values...);
  // Drops the extra byte that held the terminator.
  big.resize(static_cast<size_t>(n));
  return big;
}

// The bits an int argument of that width would carry.
uint32_t low32(const pf::Value& v) { return static_cast<uint32_t>(v.integerValue()); }

}  // namespace

std::string sqlStringWithFormatArguments(std::string_view format,
                                         const std::vector<pf::Value>& arguments) {
  std::string out;
  out.reserve(format.size());
  size_t next = 0;
  // Each conversion writes its value, or nothing once the values ran out.
  auto take = [&](auto&& write) {
    if (next < arguments.size()) out += write(arguments[next]);
    ++next;
  };
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    // Looks only at the previous character, used up or not. In "%%d" the first "%" writes nothing,
    // the second is written as text, and the d still follows a "%", so it takes a value.
    const bool afterPercent = i > 0 && format[i - 1] == '%';
    if (!afterPercent) {
      if (c != '%') out += c;
      continue;
    }
    switch (c) {
      case '@':
        take([](const pf::Value& v) { return doubledQuotes(v); });
        break;
      case 'd':
      case 'D':
      case 'i':
        // Keeps the low 32 bits: 4294967297, which is 2^32 + 1, gives 1.
        take([](const pf::Value& v) { return std::to_string(static_cast<int32_t>(low32(v))); });
        break;
      case 'u':
      case 'U':
        take([](const pf::Value& v) { return std::to_string(low32(v)); });
        break;
      case 'x':
      case 'X':
        take([](const pf::Value& v) { return printed("%" PRIx32, low32(v)); });
        break;
      case 'f':
        take([](const pf::Value& v) { return printed("%f", v.doubleValue()); });
        break;
      case 'l': {
        // "l" and "ll" name the width; the conversion letter follows them.
        size_t j = i + 1;
        if (j < format.size() && format[j] == 'l') ++j;
        const char conversion = j < format.size() ? format[j] : '\0';
        const bool longLong = j == i + 2;
        if (conversion == 'd') {
          take([](const pf::Value& v) { return std::to_string(v.integerValue()); });
        } else if (conversion == 'u') {
          take([](const pf::Value& v) {
            return std::to_string(static_cast<uint64_t>(v.integerValue()));
          });
        } else if (conversion == 'f' && !longLong) {
          take([](const pf::Value& v) { return printed("%f", v.doubleValue()); });
        } else {
          // Only this l is written and i stays put, so the loop copies the rest as text: "%llf"
          // gives "llf" and takes no value.
          out += 'l';  // no conversion after all: the letters stay text
          break;
        }
        // Skips the letters already read; otherwise "%ld" with -5 would give "-5d".
        i = j;
        break;
      }
      default:
        out += c;
        break;
    }
  }
  return out;
}

}  // namespace NSString_Sql
