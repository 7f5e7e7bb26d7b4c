/*
 * Tests key-value reads and writes on the record classes of test_records. One table drives
 * setValueForKeyPath through conversions, refusals and nested paths, taking a snapshot around each
 * write so that a failure is also shown to leave the object as it was. The other tests cover
 * reading paths from a dictionary root and how properties hold their values: copied, shared or
 * weak.
 */
#include "platform/core/key_value.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/test_records.h"

namespace pf {
namespace {

using testing_records::Record;
using testing_records::Scalars;
using testing_records::SubRecord;

class KeyValueTest : public ::testing::Test {
 protected:
  // Registration has to come first, as snapshot() dereferences what classOf() returns without a
  // check.
  void SetUp() override { testing_records::registerTestClasses(); }
};

// Every property of an object (and of its child record), to show that a
// failed set changed nothing.
std::vector<Value> snapshot(const Ref<Object>& object) {
  // Values are listed in the order of allProperties(), so two snapshots of one object can be
  // compared index by index.
  std::vector<Value> values;
  for (const PropertyInfo* p : classOf(*object)->allProperties()) {
    Value v = p->get(*object);
    if (const Ref<Record> child = v.object<Record>()) {
      // Goes one level down only: the child's own child appears as a value, but its properties are
      // not listed.
      for (const PropertyInfo* q : classOf(*child)->allProperties()) values.push_back(q->get(*child));
    }
    values.push_back(std::move(v));
  }
  return values;
}

TEST_F(KeyValueTest, SetTable) {
  const Value absent;  // expected value of failing rows
  const Ref<Record> other = make<Record>();
  struct Case {
    const char* root;  // "sub" or "scalars"
    const char* path;
    Value input;
    Value stored;  // read back through the same path
    int error;     // 0 for success
  };
  // Fractions are cut, not rounded, when the target is an integer: 2.9 is stored as 2. The two
  // count properties differ: SubRecord's takes 3.7 as 3, while the plain Record reached through
  // child keeps 3.5 as it is and also accepts nil. Nil on title reads back as empty text.
  const Case cases[] = {
      // Numbers convert between scalar kinds, clamped to the target.
      {"scalars", "c", 300, 127, 0},
      {"scalars", "c", -300, -128, 0},
      {"scalars", "s", 70000, 32767, 0},
      {"scalars", "i", 3e10, std::numeric_limits<int32_t>::max(), 0},
      {"scalars", "i", 2.9, 2, 0},
      {"scalars", "i", true, 1, 0},
      {"scalars", "u", -5, 0, 0},
      {"scalars", "u", 5e9, std::numeric_limits<uint32_t>::max(), 0},
      {"scalars", "l", 1e30, std::numeric_limits<int64_t>::max(), 0},
      {"scalars", "f", 1e300, double{FLT_MAX}, 0},
      {"scalars", "f", 3, 3.0, 0},
      {"scalars", "d", int64_t{1} << 40, double(int64_t{1} << 40), 0},
      {"scalars", "b", 2, true, 0},
      {"scalars", "b", 0.0, false, 0},
      // Texts never become numbers, nor numbers texts; nil is no number.
      {"scalars", "i", "12", absent, kKvcTypeMismatch},
      {"scalars", "f", absent, absent, kKvcNilForScalar},
      {"scalars", "b", Array{}, absent, kKvcTypeMismatch},
      {"sub", "title", 5, absent, kKvcTypeMismatch},
      {"sub", "title", "text", "text", 0},
      {"sub", "title", absent, "", 0},
      {"sub", "level", 1.5, 1, 0},
      {"sub", "ratio", 0.5, 0.5, 0},
      // The subclass's redeclared count is a 64-bit scalar.
      {"sub", "count", "3", absent, kKvcTypeMismatch},
      {"sub", "count", 3.7, 3, 0},
      {"sub", "child.count", 3.5, 3.5, 0},
      {"sub", "child.count", "3", absent, kKvcTypeMismatch},
      {"sub", "child.count", absent, absent, 0},
      {"sub", "tags", Array{"a", 1}, Array{"a", 1}, 0},
      {"sub", "tags", "a", absent, kKvcTypeMismatch},
      {"sub", "child", other, other, 0},
      {"sub", "child", make<Scalars>(), absent, kKvcTypeMismatch},
      {"sub", "owner", other, other, 0},
      {"sub", "info", Data::fromString("any"), Data::fromString("any"), 0},
      // Unknown, read-only, and keys the class answers itself.
      {"sub", "nothing", 1, absent, kKvcUnknownKey},
      {"sub", "child.nothing", 1, absent, kKvcUnknownKey},
      {"sub", "title.length", 1, absent, kKvcUnknownKey},
      {"sub", "ident", 1, absent, kKvcReadOnly},
      {"sub", "extra", "answered", "answered", 0},
      // Paths through a record, a dictionary and nil.
      {"sub", "child.title", "nested", "nested", 0},
      {"sub", "info.key", "in a dictionary", "in a dictionary", 0},
      {"sub", "child.child.title", "x", absent, kKvcNilInPath},
      {"sub", "child.child.child.title", "x", absent, kKvcNilInPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " " + c.path + " <- " + c.input.description());
    // Built anew for each row, so no row sees what an earlier one wrote.
    Ref<Object> root;
    if (std::string(c.root) == "sub") {
      auto sub = make<SubRecord>();
      // The starting values are neither zero nor empty, so a failed set that cleared a property
      // would show in the snapshot. The child gets no child of its own, which is what makes the
      // child.child rows meet nil.
      sub->setTitle("before");
      sub->setChild(make<Record>());
      sub->child()->setCount(Value(1));
      sub->setInfo(Dictionary{{"key", "old"}});
      sub->level = 4;
      root = sub;
    } else {
      auto scalars = make<Scalars>();
      scalars->i = 4;
      scalars->f = 1.5f;
      root = scalars;
    }
    const std::vector<Value> before = snapshot(root);
    // Kept as text because info shares its container: the Value in the snapshot is a handle on the
    // same dictionary and would change along with it, hiding a stray write.
    const std::string infoBefore = valueForKeyPath(root, "info").description();
    Error error;
    const bool ok = setValueForKeyPath(root, c.input, c.path, &error);
    if (c.error != 0) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error.code, c.error) << error.message;
      EXPECT_EQ(error.domain, "pf.kvc");
      const std::vector<Value> after = snapshot(root);
      // Must stop on a mismatch, as the loop below indexes both lists by the size of one.
      ASSERT_EQ(after.size(), before.size());
      for (size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(after[i].isEqual(before[i])) << i;
      EXPECT_EQ(valueForKeyPath(root, "info").description(), infoBefore);
    } else {
      EXPECT_TRUE(ok) << error.message;
      // Read back through the same path, so the row compares the stored, converted value and not
      // the input.
      const Value stored = valueForKeyPath(root, c.path);
      EXPECT_TRUE(stored.isEqual(c.stored)) << stored.description();
    }
  }
}

TEST_F(KeyValueTest, ReadingPaths) {
  auto sub = make<SubRecord>();
  sub->setChild(make<Record>());
  sub->child()->setTitle("inner");
  sub->setInfo(Dictionary{{"list", Array{1}}, {"map", Dictionary{{"k", "v"}}}});
  // With a dictionary as root the first step is a dictionary lookup and the second a property
  // read, so each path crosses both kinds.
  const Value root = Dictionary{{"record", sub}};

  struct Case {
    const char* path;
    Value expected;
    int error;
  };
  // Nil without an error comes from a missing dictionary entry or a nil step; an error comes from
  // a key the record lacks, from stepping into an array, and from the empty key that the trailing
  // dot of "record." leaves.
  const Case cases[] = {
      {"record.child.title", "inner", 0},
      {"record.info.map.k", "v", 0},
      {"record.info.missing", Value(), 0},
      {"record.child.child.title", Value(), 0},  // through nil: nil, no error
      {"record.ident", 7, 0},
      {"record.nothing", Value(), kKvcUnknownKey},
      {"record.info.list.count", Value(), kKvcUnknownKey},
      {"record.", Value(), kKvcUnknownKey},
  };
  for (const Case& c : cases) {
    Error error;
    const Value value = valueForKeyPath(root, c.path, &error);
    EXPECT_TRUE(value.isEqual(c.expected)) << c.path << ": " << value.description();
    EXPECT_EQ(error.code, c.error) << c.path;
  }
}

TEST_F(KeyValueTest, CopyPropertiesKeepTheirOwnContainer) {
  auto record = make<Record>();
  Array tags{"a"};
  ASSERT_TRUE(setValueForKey(*record, tags, "tags"));
  // Added to the caller's array after the set; the property has its own copy and still counts one.
  tags.add("b");
  EXPECT_EQ(record->tags().array()->count(), 1u);

  // A strong, untyped property shares the container.
  Dictionary info{{"k", 1}};
  ASSERT_TRUE(setValueForKey(*record, info, "info"));
  // The opposite case: the property and the local handle are the same container, so the new value
  // 2 is seen through the record.
  info.set("k", 2);
  EXPECT_EQ(valueForKeyPath(record, "info.k"), Value(2));
}

TEST_F(KeyValueTest, WeakPropertyDoesNotKeepItsValue) {
  auto sub = make<SubRecord>();
  auto owner = make<Record>();
  ASSERT_TRUE(setValueForKey(*sub, owner, "owner"));
  // The reference returned here is a temporary that ends with the statement, so it does not keep
  // the owner alive past it.
  EXPECT_EQ(valueForKey(*sub, "owner").object(), owner);
  // Drops the last strong reference; the property must then read as nil.
  owner.reset();
  EXPECT_TRUE(valueForKey(*sub, "owner").isNil());
}

}  // namespace
}  // namespace pf
