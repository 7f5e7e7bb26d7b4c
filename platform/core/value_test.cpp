/*
 * Pins down how a Value converts, describes itself, shares its containers and compares. The tables
 * give each row a name and its expected results, and one loop puts every row through the same
 * checks, streaming the name so a failure says which row broke. The container scenarios change one
 * handle and then look through another, so the order of their edits matters.
 */
#include "platform/core/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pf {
namespace {

// A minimal Object with a fixed description, so object values can be checked for both text and
// identity.
class Thing : public Object {
 public:
  std::string description() const override { return "<thing>"; }
};

TEST(ValueTest, ConversionsTable) {
  struct Case {
    const char* name;
    Value value;
    bool b;
    int32_t i;
    int64_t l;
    uint32_t u;
    double d;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Text is read separately for each target: "1e3" stops at the e and gives 1 as an integer but
  // 1000 as a double. "1e-999" is true although its double is 0, so the truth of text does not
  // follow from doubleValue(). 5000000000 fits int64_t but exceeds both 32-bit ranges, so those
  // two results clamp.
  const Case cases[] = {
      {"nil", Value(), false, 0, 0, 0, 0},
      {"true", Value(true), true, 1, 1, 1, 1},
      {"false", Value(false), false, 0, 0, 0, 0},
      {"integer", Value(42), true, 42, 42, 42, 42},
      {"negative integer", Value(-3), true, -3, -3, 0, -3},
      {"big integer clamps to int32", Value(int64_t{5000000000}), true, INT32_MAX, 5000000000,
       UINT32_MAX, 5e9},
      {"double truncates toward zero", Value(-2.9), true, -2, -2, 0, -2.9},
      {"huge double clamps", Value(1e300), true, INT32_MAX, INT64_MAX, UINT32_MAX, 1e300},
      {"nan is zero and false", Value(std::nan("")), false, 0, 0, 0, std::nan("")},
      {"leading integer", Value("  12abc"), true, 12, 12, 12, 12},
      {"signed text", Value("-7.5"), true, -7, -7, 0, -7.5},
      {"plus sign", Value("+3"), true, 3, 3, 3, 3},
      {"YES", Value("YES"), true, 0, 0, 0, 0},
      {"true word", Value("true"), true, 0, 0, 0, 0},
      {"zeros then digit", Value("007"), true, 7, 7, 7, 7},
      {"NO", Value("NO"), false, 0, 0, 0, 0},
      {"empty", Value(""), false, 0, 0, 0, 0},
      {"text overflow clamps", Value("99999999999999999999"), true, INT32_MAX, INT64_MAX,
       UINT32_MAX, 1e20},
      {"exponent", Value("1e3"), true, 1, 1, 1, 1000},
      {"overflowing exponent", Value("1e999"), true, 1, 1, 1, inf},
      {"underflowing exponent", Value("1e-999"), true, 1, 1, 1, 0},
      {"array", Value(Array{1, 2}), false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.boolValue(), c.b) << c.name;
    EXPECT_EQ(c.value.intValue(), c.i) << c.name;
    EXPECT_EQ(c.value.integerValue(), c.l) << c.name;
    EXPECT_EQ(c.value.unsignedIntValue(), c.u) << c.name;
    // NaN compares unequal even to itself, so a plain equality check would fail on a correct
    // result.
    if (std::isnan(c.d)) {
      EXPECT_TRUE(std::isnan(c.value.doubleValue())) << c.name;
    } else {
      EXPECT_EQ(c.value.doubleValue(), c.d) << c.name;
    }
  }
  // 2^63 is one above INT64_MAX, so no int64_t can hold it.
  EXPECT_EQ(Value(uint64_t{1} << 63).kind(), Value::Kind::Double);
  // The cast picks the const char* constructor; a bare nullptr would take the nullptr_t one.
  EXPECT_EQ(Value(static_cast<const char*>(nullptr)).kind(), Value::Kind::Nil);
  EXPECT_EQ(Value(Ref<Thing>()).kind(), Value::Kind::Nil);
}

TEST(ValueTest, DescriptionTable) {
  Dictionary inner{{"k", "v w"}};
  struct Case {
    const char* name;
    Value value;
    std::string text;
  };
  // The date is 365 days, which reaches 1971-01-01, plus 3661 seconds, which is 01:01:01. Text
  // stands bare on its own, but inside a container it is quoted when it has a space or is empty.
  const Case cases[] = {
      {"nil", Value(), "(null)"},
      {"bool", Value(true), "1"},
      {"integer", Value(-12), "-12"},
      {"whole double", Value(1136.0), "1136"},
      {"fraction", Value(0.1), "0.1"},
      {"string as is", Value("a b"), "a b"},
      {"date", Value(Date(86400 * 365.0 + 3661)), "1971-01-01 01:01:01 +0000"},
      {"short data", Value(Data::fromString("\x01\x02\x03\x04\x05")), "<01020304 05>"},
      {"empty array", Value(Array()), "(\n)"},
      {"array", Value(Array{1, "two words", Array{"x"}}),
       "(\n    1,\n    \"two words\",\n    (\n        x\n    )\n)"},
      {"dictionary keeps order", Value(Dictionary{{"b", 1}, {"a", inner}, {"", Value()}}),
       "{\n    b = 1;\n    a = {\n        k = \"v w\";\n    };\n    \"\" = (null);\n}"},
      {"object", Value(std::make_shared<Thing>()), "<thing>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.description(), c.text) << c.name;
  }
  EXPECT_EQ(Value(Data(std::vector<uint8_t>(100, 0xAB))).description(),
            "{length = 100, bytes = 0xabababababababababababab ... abababab}");
}

TEST(ValueTest, ContainersShareUntilCopied) {
  Array a{1};
  Value held = a;
  a.add(2);
  EXPECT_EQ(held.array()->count(), 2u);
  Array copy = a.copy();
  copy.add(3);
  EXPECT_EQ(a.count(), 2u);
  EXPECT_FALSE(copy.sameInstance(a));
  EXPECT_TRUE(held.array()->sameInstance(a));

  Dictionary d;
  d.set("z", 1);
  d.set("a", 2);
  d.set("z", 3);  // keeps its place
  Dictionary view = d;
  // view shares d's storage, so "m" turns up in d.keys() below.
  view.set("m", 4);
  EXPECT_EQ(d.keys(), (std::vector<std::string>{"z", "a", "m"}));
  EXPECT_EQ(d.get("z").intValue(), 3);
  EXPECT_TRUE(d.remove("a"));
  EXPECT_FALSE(d.remove("a"));
  EXPECT_EQ(d.keys(), (std::vector<std::string>{"z", "m"}));
  EXPECT_EQ(d.get("m").intValue(), 4);  // the index follows the removal
  EXPECT_TRUE(d.get("a").isNil());
}

TEST(ValueTest, ArrayEditsOutOfRangeAreHarmless) {
  Array a{"x"};
  EXPECT_TRUE(a.at(5).isNil());
  EXPECT_FALSE(a.set(5, 1));
  EXPECT_FALSE(a.removeAt(5));
  a.insert("first", 0);
  a.insert("last", 99);
  EXPECT_EQ(Value(a).description(), Value(Array{"first", "x", "last"}).description());
  // The insertion at 0 moved "x" from index 0 to 1.
  EXPECT_EQ(a.indexOf("x"), 1u);
  EXPECT_FALSE(a.indexOf("y").has_value());
}

TEST(ValueTest, EqualityIsDeepAndNumeric) {
  EXPECT_EQ(Value(1), Value(1.0));
  EXPECT_EQ(Value(true), Value(1));
  EXPECT_NE(Value(1), Value("1"));
  EXPECT_EQ(Value(Array{1, Dictionary{{"a", "b"}}}), Value(Array{1.0, Dictionary{{"a", "b"}}}));
  EXPECT_NE(Value(Dictionary{{"a", 1}}), Value(Dictionary{{"b", 1}}));
  // Two Things have the same description, so only identity can tell them apart.
  auto thing = std::make_shared<Thing>();
  EXPECT_EQ(Value(thing), Value(thing));
  EXPECT_NE(Value(thing), Value(std::make_shared<Thing>()));
  EXPECT_EQ(Value(), Value());
}

// The array's one element is a handle to the array itself, so unbounded recursion over the
// elements would never end. The exact text is left open; returning at all is the point.
TEST(ValueTest, SelfContainingArrayDoesNotHang) {
  Array a;
  a.add(a);
  EXPECT_FALSE(Value(a).description().empty());
  EXPECT_TRUE(Value(a).isEqual(Value(a)));
  a.removeAll();  // breaks the cycle so the container is freed
}

}  // namespace
}  // namespace pf
