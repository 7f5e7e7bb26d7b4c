/*
 * Checks the typed reads, the pair-list builder and the boolean setter on small literal
 * dictionaries, with no fixture or shared state.
 */
#include "foundation/nsdictionary_qv.h"

#include <gtest/gtest.h>

namespace {

TEST(NSDictionaryQVTest, TypedReadsFallBackOnOtherKinds) {
  const pf::Dictionary d{{"text1", "1"}, {"yes", true},  {"zero", 0},
                         {"two", 2.5},   {"name", "Lu"}, {"number", 7}};
  struct BoolCase {
    const char* key;
    bool defaultValue;
    bool expected;
  };
  // Defaults are mostly the opposite of the expected result, so a read that wrongly fell back
  // would show; "missing" runs with both defaults to prove the default itself comes back.
  const BoolCase bools[] = {
      {"text1", false, false},  // a text is no number, even "1"
      {"yes", false, true},    {"zero", true, false},     {"two", false, true},
      {"missing", true, true}, {"missing", false, false},
  };
  for (const BoolCase& c : bools)
    EXPECT_EQ(NSDictionary_QV::boolForKey_defaultValue(d, c.key, c.defaultValue), c.expected)
        << c.key;
  EXPECT_EQ(NSDictionary_QV::stringForKey_defaultValue(d, "name", "-"), "Lu");
  // The number 7 is not turned into text, so the default wins.
  EXPECT_EQ(NSDictionary_QV::stringForKey_defaultValue(d, "number", "-"), "-");
  EXPECT_EQ(NSDictionary_QV::stringForKey_defaultValue(d, "missing", "-"), "-");
}

TEST(NSDictionaryQVTest, ValueKeyListsEndAtTheFirstMissingPart) {
  // The last key is the number 3, which is stored under the text "3".
  const pf::Dictionary full = NSDictionary_QV::dictionaryWithVaList({"v1", "k1", 2, "k2", "v3", 3});
  EXPECT_EQ(full.keys(), (std::vector<std::string>{"k1", "k2", "3"}));
  EXPECT_EQ(full.get("k2"), pf::Value(2));

  // The complete pair after the gap, "v3" and "k3", must be lost too.
  const pf::Dictionary nilValue =
      NSDictionary_QV::dictionaryWithVaList({"v1", "k1", pf::Value(), "k2", "v3", "k3"});
  EXPECT_EQ(nilValue.keys(), std::vector<std::string>{"k1"});
  const pf::Dictionary nilKey =
      NSDictionary_QV::dictionaryWithVaList({"v1", "k1", "v2", pf::Value(), "v3", "k3"});
  EXPECT_EQ(nilKey.keys(), std::vector<std::string>{"k1"});
  // A value without its key is left out.
  EXPECT_EQ(NSDictionary_QV::dictionaryWithVaList({"v1", "k1", "v2"}).count(), 1u);

  pf::Dictionary target;
  NSMutableDictionary_QV::setBool_forKey(target, true, "on");
  // The kind is checked as well, since a number 1 would also read back as true.
  EXPECT_EQ(target.get("on").kind(), pf::Value::Kind::Bool);
  EXPECT_TRUE(NSDictionary_QV::boolForKey_defaultValue(target, "on", false));
}

}  // namespace
