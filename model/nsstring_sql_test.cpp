/*
 * Checks the SQL text formatter against exact expected strings. The first two tests run tables of
 * cases through the function that takes a vector: one for working conversions, one for characters
 * that stay text. The last goes through the variadic template and covers a value that is missing.
 */
#include "model/nsstring_sql.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct FormatCase {
  const char* format;
  std::vector<pf::Value> arguments;
  const char* expected;
};

TEST(NSStringSqlTest, FormatsTheConversionsAConditionNeeds) {
  const FormatCase cases[] = {
      {"bookId = '%@'", {"O'Brien"}, "bookId = 'O''Brien'"},
      {"bookId = '%@'", {"''"}, "bookId = ''''''"},
      {"type = %d", {-1}, "type = -1"},
      {"%ld", {-5}, "-5"},
      {"%lld|%llu", {INT64_MIN, 7}, "-9223372036854775808|7"},
      {"%lu", {-1}, "18446744073709551615"},
      {"%u", {-1}, "4294967295"},
      {"%D/%i/%U", {1, 2, 3}, "1/2/3"},
      {"%x %X", {255, -1}, "ff ffffffff"},
      {"%f|%lf", {1.5, -0.25}, "1.500000|-0.250000"},
      {"%d", {int64_t{4294967297}}, "1"},
      // A number where a text goes gives its description.
      {"id = '%@'", {42}, "id = '42'"},
  };
  for (const auto& c : cases) {
    // EXPECT lets the loop go on after a failure, and the printed format tells which case failed.
    EXPECT_EQ(NSString_Sql::sqlStringWithFormatArguments(c.format, c.arguments), c.expected)
        << c.format;
  }
}

TEST(NSStringSqlTest, CharactersThatAreNoConversionStayText) {
  // In "like '%%%@%%'" the second and third "%" are written, @ takes x, the next "%" writes
  // nothing and the last is written, giving '%%x%'.
  const FormatCase cases[] = {
      // After "%%" the next character is read as a conversion again.
      {"100%%d", {7}, "100%7"},
      {"%%%@", {"a"}, "%%a"},
      {"like '%%%@%%'", {"x"}, "like '%%x%'"},
      {"%q and %d", {3}, "q and 3"},
      {"%lx", {}, "lx"},
      {"%llf", {}, "llf"},
      {"ends with %", {}, "ends with "},
      {"no conversions", {}, "no conversions"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NSString_Sql::sqlStringWithFormatArguments(c.format, c.arguments), c.expected)
        << c.format;
  }
}

TEST(NSStringSqlTest, ValuesRunningOutWriteNothing) {
  EXPECT_EQ(NSString_Sql::sqlStringWithFormat("a = %d AND b = '%@'", 1), "a = 1 AND b = ''");
  // The 0 is a value like any other and is written, unlike a missing one.
  EXPECT_EQ(NSString_Sql::sqlStringWithFormat("bookId = '%@' AND type = %d", std::string("b1"), 0),
            "bookId = 'b1' AND type = 0");
}

}  // namespace
