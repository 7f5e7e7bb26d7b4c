/*
 * Exercises jsonParse and jsonString: exact round trips, the kind each literal parses to, the code
 * and domain reported for refused text, values that cannot be written, and the output options. The
 * table tests stream a row's text, name or description into the failure message, so a broken row
 * can be told from its neighbours.
 */
#include "platform/core/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace pf {
namespace {

TEST(JsonTest, RoundTripTable) {
  // Text that must come back exactly (compact form, members in their order).
  const char* cases[] = {
      "{}",
      "[]",
      "null",
      "true",
      "-12",
      "9223372036854775807",
      "0.5",
      "\"\xE4\xB8\xAD\\n\\\"q\\\"\"",
      "{\"z\":1,\"a\":[true,false,null],\"m\":{\"k\":\"v\"}}",
      "[1,2.25,\"x\",[[]],{\"\":0}]",
  };
  for (const char* text : cases) {
    const auto value = jsonParse(text);
    // Must stop the test here: the next line dereferences the optional, which is undefined when it
    // is empty.
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_EQ(jsonString(*value), std::string(text)) << text;
  }
}

TEST(JsonTest, ParsesIntoValueKinds) {
  const auto value = jsonParse(R"({"i": 3, "d": 3.0, "big": 18446744073709551615, "s": "\u4e2d",
                                   "n": null, "b": true, "a": [1], "dup": 1, "dup": 2})");
  ASSERT_TRUE(value.has_value());
  const Dictionary d = *value->dictionary();
  EXPECT_EQ(d.get("i").kind(), Value::Kind::Integer);
  EXPECT_EQ(d.get("d").kind(), Value::Kind::Double);
  // 18446744073709551615 is above the int64_t maximum of 9223372036854775807, so the number is
  // kept as a double instead of being refused.
  EXPECT_EQ(d.get("big").kind(), Value::Kind::Double);
  EXPECT_EQ(d.get("s").string()->utf8(), "\xE4\xB8\xAD");
  EXPECT_TRUE(d.contains("n"));
  EXPECT_TRUE(d.get("n").isNil());
  EXPECT_EQ(d.get("b").kind(), Value::Kind::Bool);
  EXPECT_EQ(d.get("a").array()->count(), 1u);
  // The later of two equal keys wins.
  EXPECT_EQ(d.get("dup").intValue(), 2);
  EXPECT_EQ(d.keys().back(), "dup");
}

TEST(JsonTest, RefusesBadInput) {
  struct Case {
    const char* name;
    std::string text;
    int code;
  };
  const Case cases[] = {
      {"empty", "", kJsonSyntaxError},
      {"truncated", "{\"a\": [1, 2", kJsonSyntaxError},
      {"trailing garbage", "[1] x", kJsonSyntaxError},
      {"single quotes", "{'a': 1}", kJsonSyntaxError},
      {"invalid UTF-8", "\"\xFF\"", kJsonSyntaxError},
      {"lone surrogate escape", "\"\\ud800\"", kJsonSyntaxError},
      {"too deep", std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'),
       kJsonTooDeep},
  };
  for (const Case& c : cases) {
    Error error;
    EXPECT_FALSE(jsonParse(c.text, &error).has_value()) << c.name;
    EXPECT_EQ(error.code, c.code) << c.name;
    EXPECT_EQ(error.domain, "pf.json") << c.name;
  }
  // The brackets balance here and in the "too deep" row, so depth alone decides: kMaxJsonDepth
  // levels pass and one more fails.
  const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(jsonParse(deepest).has_value());
}

TEST(JsonTest, WritingRefusesValuesWithoutJsonForm) {
  // The last row hides the Date inside a dictionary inside an array, so the refusal has to come up
  // through both containers.
  const Value cases[] = {
      Value(Data::fromString("x")),
      Value(Date(0)),
      Value(std::nan("")),
      Value(Array{1, Dictionary{{"when", Date(0)}}}),
  };
  for (const Value& value : cases) {
    Error error;
    EXPECT_FALSE(jsonString(value, {}, &error).has_value()) << value.description();
    EXPECT_EQ(error.code, kJsonUnsupportedValue);
  }
}

TEST(JsonTest, PrettyAndSortedOutput) {
  const Value value = Dictionary{{"b", 1}, {"a", Array{true}}};
  // "b" was inserted first; it moves behind "a" only when sortedKeys is set, and the pretty form
  // below keeps insertion order.
  EXPECT_EQ(jsonString(value, {.pretty = false, .sortedKeys = true}), "{\"a\":[true],\"b\":1}");
  EXPECT_EQ(jsonString(value, {.pretty = true}), "{\n  \"b\": 1,\n  \"a\": [\n    true\n  ]\n}");
}

}  // namespace
}  // namespace pf
