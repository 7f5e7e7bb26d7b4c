/*
 * Two tables pair a format call with the exact text it must give, one for "%@" and one for the C
 * conversions. The calls run while each table is built; the loop after it then compares got with
 * want and names the case that differs, so one mismatch does not hide the others.
 */
#include "platform/core/format.h"

#include <gtest/gtest.h>

#include <climits>

namespace pf {
namespace {

// Its fixed description shows that "%@" on a Ref prints what the object says about itself.
class Named : public Object {
 public:
  std::string description() const override { return "<named>"; }
};

TEST(FormatTest, ObjectConversionTable) {
  struct Case {
    const char* name;
    std::string got;
    std::string want;
  };
  const Ref<Named> named = std::make_shared<Named>();
  // A null Ref has no object to ask, so it must print as "(null)" like nil.
  const Ref<Named> none;
  const Case cases[] = {
      {"std::string", format("%@", std::string("text")), "text"},
      {"literal", format("[%@]", "lit"), "[lit]"},
      {"null C string", format("%@", static_cast<const char*>(nullptr)), "(null)"},
      {"pf::String", format("%@", String("\xE4\xB8\xAD")), "\xE4\xB8\xAD"},
      {"integer", format("%@", 42), "42"},
      {"double", format("%@", 0.5), "0.5"},
      {"nil value", format("%@", Value()), "(null)"},
      {"object", format("%@", named), "<named>"},
      {"null object", format("%@", none), "(null)"},
      {"array", format("%@", Array{1, "a"}), "(\n    1,\n    a\n)"},
      {"padded", format("%5@|%-3@|", "ab", "c"), "   ab|c  |"},
      {"missing argument", format("%@ and %@", "one"), "one and (null)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(FormatTest, PrintfConversionTable) {
  struct Case {
    const char* name;
    std::string got;
    std::string want;
  };
  // Some results worked out: 2^32 + 5 under "%d" keeps the low 32 bits, which is 5; 300 is 256 +
  // 44, so "%hhd" leaves 44; 0x4E2D under "%C" becomes three UTF-8 bytes. The huge width is
  // checked by length alone: 4095 spaces and one digit.
  const Case cases[] = {
      {"mixed", format("%@-%@-%lu-%@-%f-%@", "{640, 1136}", "{560, 976}", 20u, "{80, 40, 80, 40}",
                       0.0, Value()),
       "{640, 1136}-{560, 976}-20-{80, 40, 80, 40}-0.000000-(null)"},
      {"percent", format("100%%"), "100%"},
      {"width and zero fill", format("%05d|%-4d|%+d", 42, 7, 3), "00042|7   |+3"},
      {"star width", format("%*d|%.*f", 4, 1, 2, 3.14159), "   1|3.14"},
      {"%d takes an int", format("%d", int64_t{1} << 32 | 5), "5"},
      {"%ld takes 64 bits", format("%ld", int64_t{1} << 40), "1099511627776"},
      {"%u of a negative int", format("%u", -1), "4294967295"},
      {"%lu", format("%lu", ULONG_MAX), "18446744073709551615"},
      {"%hhd wraps", format("%hhd", 300), "44"},
      {"hex", format("%x %X %02x", 255, 255, 5), "ff FF 05"},
      {"%d given a double truncates", format("%d", 2.9), "2"},
      {"%f given an integer", format("%.1f", 3), "3.0"},
      {"%s of std::string", format("%s:%.2s", std::string("abc"), "xyz"), "abc:xy"},
      {"%c and %C", format("%c%C", 'A', 0x4E2D), "A\xE4\xB8\xAD"},
      {"bool prints as a number", format("%d %@", true, false), "1 0"},
      {"%n writes nothing", format("a%nb", 1), "ab"},
      {"unknown conversion kept", format("%y %d", 5), "%y 5"},
      {"lone percent at the end", format("50%"), "50%"},
      {"%g", format("%g", 0.0001), "0.0001"},
      {"huge width is bounded", std::to_string(format("%99999999d", 1).size()), "4096"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
}  // namespace pf
