/*
 * Turns a printf-style format and a list of reduced arguments into text. formatArgs walks the
 * format once, gathers each conversion's flags, width, precision and length in a Spec, takes
 * arguments in order and coerces them with asSigned, asUnsigned, asDouble or describe. Numbers go
 * to snprintf under a specification rebuilt by cSpec, so the caller's format string itself never
 * reaches the C library, while text is padded here. When the list runs short, a shared Missing
 * argument stands in.
 */
#include "platform/core/format.h"

#include <algorithm>
#include <cstdio>

namespace pf::detail {

// Stores the text and both numeric readings at once, because the conversion that will consume the
// argument is not known yet.
FormatArg valueArg(const pf::Value& value) {
  FormatArg a;
  a.kind = FormatArg::Kind::Value;
  a.text = value.description();
  a.i = value.integerValue();
  a.d = value.doubleValue();
  return a;
}

namespace {

enum class Length { None, Char, Short, Long, LongLong, Size, Max, PtrDiff, LongDouble };

struct Spec {
  std::string flags;
  // -1 means not given, and cSpec then leaves the part out; a precision of 0 is a real setting and
  // is kept.
  int width = -1;
  int precision = -1;
  Length length = Length::None;
  char conversion = 0;
};

// Gives any argument a 64-bit signed reading. Unsigned values and pointers keep their bits;
// doubles and text are read by pf::Value, and a missing argument is 0.
int64_t asSigned(const FormatArg& a) {
  switch (a.kind) {
    case FormatArg::Kind::Signed: return a.i;
    case FormatArg::Kind::Unsigned: return static_cast<int64_t>(a.u);
    case FormatArg::Kind::Double: return pf::Value(a.d).integerValue();
    case FormatArg::Kind::Text: return pf::Value(a.text).integerValue();
    case FormatArg::Kind::Value: return a.i;
    case FormatArg::Kind::Pointer: return static_cast<int64_t>(reinterpret_cast<uintptr_t>(a.pointer));
    case FormatArg::Kind::Missing: return 0;
  }
  return 0;
}

// Everything but a true unsigned goes through asSigned, so -1 arrives as 2^64 - 1 and the caller
// narrows it to the conversion's width.
uint64_t asUnsigned(const FormatArg& a) {
  if (a.kind == FormatArg::Kind::Unsigned) return a.u;
  return static_cast<uint64_t>(asSigned(a));
}

double asDouble(const FormatArg& a) {
  switch (a.kind) {
    case FormatArg::Kind::Signed: return static_cast<double>(a.i);
    case FormatArg::Kind::Unsigned: return static_cast<double>(a.u);
    case FormatArg::Kind::Double: return a.d;
    case FormatArg::Kind::Text: return pf::Value(a.text).doubleValue();
    case FormatArg::Kind::Value: return a.d;
    default: return 0;
  }
}

std::string describe(const FormatArg& a) {
  switch (a.kind) {
    case FormatArg::Kind::Signed: return std::to_string(a.i);
    case FormatArg::Kind::Unsigned: return std::to_string(a.u);
    case FormatArg::Kind::Double: return pf::Value(a.d).description();
    case FormatArg::Kind::Text: return a.text;
    case FormatArg::Kind::Value: return a.text;
    case FormatArg::Kind::Pointer: {
      char text[32];
      std::snprintf(text, sizeof text, "%p", a.pointer);
      return text;
    }
    case FormatArg::Kind::Missing: return "(null)";
  }
  return "";
}

void appendUtf8(std::string& out, uint32_t c) {
  out += pf::String::fromUtf32(reinterpret_cast<const char32_t*>(&c), 1).utf8();
}

// printf with a conversion we built ourselves from checked parts.
template <class T>
void appendPrintf(std::string& out, const std::string& spec, T value) {
  char small[128];
  // snprintf answers the full length even when the text was cut, so a result of 128 characters or
  // more is printed again into a buffer of n + 1 bytes, whose final terminator is then dropped.
  const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  big.resize(static_cast<size_t>(n));
  out += big;
}

// Flags "0", width 5, length "ll" and conversion 'd' give "%05lld". lengthText must match the C
// type handed to appendPrintf, not the modifier in the caller's format.
std::string cSpec(const Spec& spec, const char* lengthText, char conversion) {
  std::string s = "%" + spec.flags;
  if (spec.width >= 0) s += std::to_string(spec.width);
  if (spec.precision >= 0) s += "." + std::to_string(spec.precision);
  return s + lengthText + conversion;
}

// Pads text for "%@", "%s" and "%c" the way printf pads strings.
void appendPadded(std::string& out, std::string text, const Spec& spec) {
  // Sizes are bytes, so a three-byte UTF-8 character in "%5@" gets two spaces. Of the flags only
  // '-' matters here.
  if (spec.width > 0 && text.size() < static_cast<size_t>(spec.width)) {
    const std::string fill(static_cast<size_t>(spec.width) - text.size(), ' ');
    text = spec.flags.find('-') != std::string::npos ? text + fill : fill + text;
  }
  out += text;
}

}  // namespace

std::string formatArgs(std::string_view format, const FormatArg* args, size_t count) {
  std::string out;
  size_t next = 0;
  static const FormatArg kMissing;
  // Once the arguments are used up, next stays at count and each further take answers kMissing,
  // which is static so that the reference stays valid.
  const auto take = [&]() -> const FormatArg& { return next < count ? args[next++] : kMissing; };
  // Widths beyond this are refused: a hostile format must not allocate gigabytes.
  constexpr int kMaxWidth = 4096;

  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    // start keeps the position of the '%', so a conversion that is cut off or unknown can be
    // copied out unchanged.
    const size_t start = i++;
    Spec spec;
    while (i < format.size() && std::string_view("-+ #0'").find(format[i]) != std::string_view::npos) {
      // The apostrophe is accepted but not passed on, so digits are printed without grouping.
      if (format[i] != '\'') spec.flags += format[i];
      ++i;
    }
    if (i < format.size() && format[i] == '*') {
      // A star takes its argument before the value does: "%*d" with 4 and 1 prints 1 in four
      // columns.
      const int64_t w = asSigned(take());
      if (w < 0) spec.flags += '-';
      spec.width = static_cast<int>(std::min<int64_t>(w < 0 ? -w : w, kMaxWidth));
      ++i;
    } else {
      int w = -1;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        // Clamping after each digit keeps the product small, so a long run of digits cannot
        // overflow the int. Without digits w stays -1.
        w = std::min((w < 0 ? 0 : w) * 10 + (format[i] - '0'), kMaxWidth);
        ++i;
      }
      spec.width = w;
    }
    if (i < format.size() && format[i] == '.') {
      ++i;
      if (i < format.size() && format[i] == '*') {
        const int64_t p = asSigned(take());
        // A negative star precision counts as none given, as in C.
        spec.precision = p < 0 ? -1 : static_cast<int>(std::min<int64_t>(p, kMaxWidth));
        ++i;
      } else {
        // A '.' without digits means precision 0, so "%.f" prints no decimals.
        int p = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
          p = std::min(p * 10 + (format[i] - '0'), kMaxWidth);
          ++i;
        }
        spec.precision = p;
      }
    }
    if (i < format.size()) {
      const char m = format[i];
      const char m2 = i + 1 < format.size() ? format[i + 1] : 0;
      // Double letters are tested first; otherwise "hh" would be read as 'h' and its second letter
      // taken for the conversion.
      if (m == 'h' && m2 == 'h') spec.length = Length::Char, i += 2;
      else if (m == 'h') spec.length = Length::Short, ++i;
      else if (m == 'l' && m2 == 'l') spec.length = Length::LongLong, i += 2;
      else if (m == 'l') spec.length = Length::Long, ++i;
      else if (m == 'q') spec.length = Length::LongLong, ++i;
      else if (m == 'z') spec.length = Length::Size, ++i;
      else if (m == 'j') spec.length = Length::Max, ++i;
      else if (m == 't') spec.length = Length::PtrDiff, ++i;
      else if (m == 'L') spec.length = Length::LongDouble, ++i;
    }
    if (i >= format.size()) {
      out.append(format.substr(start));  // a lone '%' at the end stays as it is
      break;
    }
    spec.conversion = format[i++];
    const bool wide = spec.length == Length::Long || spec.length == Length::LongLong ||
                      spec.length == Length::Size || spec.length == Length::Max ||
                      spec.length == Length::PtrDiff;
    switch (spec.conversion) {
      case '%':
        out += '%';
        break;
      case '@':
        appendPadded(out, describe(take()), spec);
        break;
      case 's': {
        const FormatArg& a = take();
        std::string text = describe(a);
        // The cut comes before the padding: "%5.2s" of "xyz" gives three spaces and "xy".
        if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision)) {
          text.resize(static_cast<size_t>(spec.precision));
        }
        appendPadded(out, text, spec);
        break;
      }
      case 'c':
      case 'C': {
        std::string text;
        const uint64_t code = asUnsigned(take());
        // Plain "%c" emits one raw byte; "%C" and "%lc" treat the number as a code point and emit
        // its UTF-8 form.
        if (spec.conversion == 'c' && spec.length != Length::Long) {
          text += static_cast<char>(code & 0xFF);
        } else {
          appendUtf8(text, static_cast<uint32_t>(code));
        }
        appendPadded(out, text, spec);
        break;
      }
      case 'd':
      case 'i': {
        int64_t v = asSigned(take());
        // Narrowing here mimics what C would print, since the argument always carries 64 bits: 300
        // under "%hhd" keeps its low byte and becomes 44. The result is widened again for the "ll"
        // in the rebuilt specification.
        if (spec.length == Length::Char) v = static_cast<int8_t>(v);
        else if (spec.length == Length::Short) v = static_cast<int16_t>(v);
        else if (!wide) v = static_cast<int32_t>(v);
        appendPrintf(out, cSpec(spec, "ll", 'd'), static_cast<long long>(v));
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        uint64_t v = asUnsigned(take());
        // Narrowing drops the high bits left by a negative argument, so -1 prints as 4294967295
        // under "%u" and as 255 under "%hhu".
        if (spec.length == Length::Char) v = static_cast<uint8_t>(v);
        else if (spec.length == Length::Short) v = static_cast<uint16_t>(v);
        else if (!wide) v = static_cast<uint32_t>(v);
        appendPrintf(out, cSpec(spec, "ll", spec.conversion), static_cast<unsigned long long>(v));
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        appendPrintf(out, cSpec(spec, "", spec.conversion), asDouble(take()));
        break;
      case 'p': {
        // Arguments that are not pointers show their integer reading as an address; flags and
        // width are not applied.
        const FormatArg& a = take();
        appendPrintf(out, "%p",
                     a.kind == FormatArg::Kind::Pointer
                         ? a.pointer
                         : reinterpret_cast<const void*>(static_cast<uintptr_t>(asUnsigned(a))));
        break;
      }
      case 'n':
        // The argument is still consumed, so the conversions after it stay in step with theirs.
        take();
        break;
      default:
        // An unknown letter takes no argument itself, so in "%y %d" the 5 still goes to "%d".
        out.append(format.substr(start, i - start));  // not a conversion we know: kept as text
        break;
    }
  }
  return out;
}

}  // namespace pf::detail
