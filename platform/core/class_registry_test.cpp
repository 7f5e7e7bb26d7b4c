/*
 * Checks the class registry against a few record classes registered before each test: lookup by
 * name and by C++ type, inherited properties, kinds and attribute texts, creation, and reads and
 * writes through PropertyInfo. The registry is one state shared by the whole process, so tests
 * that add classes under new names take a mark first and roll back to it at the end. Several
 * checks compare ClassInfo addresses rather than names, because a registered class is expected to
 * keep one ClassInfo however often it is registered.
 */
#include "platform/core/class_registry.h"
#include "platform/core/class_registry_marks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/test_records.h"

namespace pf {
namespace {

using testing_records::Record;
using testing_records::SubRecord;

// SetUp runs before each test in the same process, so from the second test on it asks for names
// that are already taken and the first registrations stay.
class ClassRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_records::registerTestClasses(); }
};

// Keeps order and duplicates, so a property declared in both a class and its base shows up twice.
std::vector<std::string> names(const std::vector<const PropertyInfo*>& properties) {
  std::vector<std::string> out;
  for (const PropertyInfo* p : properties) out.push_back(p->name());
  return out;
}

TEST_F(ClassRegistryTest, DeclaredOrderThenAncestors) {
  const ClassInfo* sub = classNamed("TestSubRecord");
  ASSERT_NE(sub, nullptr);
  ASSERT_NE(sub->superclass(), nullptr);
  EXPECT_EQ(sub->superclass()->name(), "TestRecord");
  // The root pf::Object is registered without any action here and ends the chain: its own
  // superclass is null.
  EXPECT_EQ(sub->superclass()->superclass(), classFor<Object>());
  EXPECT_EQ(sub->superclass()->superclass()->superclass(), nullptr);

  std::vector<std::string> own;
  for (const PropertyInfo& p : sub->properties()) own.push_back(p.name());
  EXPECT_EQ(own, (std::vector<std::string>{"level", "ratio", "count", "owner"}));
  // The redeclared "count" comes once for each declaration, the subclass's first.
  EXPECT_EQ(names(sub->allProperties()),
            (std::vector<std::string>{"level", "ratio", "count", "owner", "title", "count",
                                      "tags", "child", "ident", "info"}));
  // The two classes each declare "count", and the lookup starts at the class asked. The subclass
  // therefore answers with its own declaration, while the base still answers with the base's.
  EXPECT_EQ(&sub->property("count")->declaringClass(), sub);
  EXPECT_EQ(&classNamed("TestRecord")->property("count")->declaringClass(), sub->superclass());
  EXPECT_EQ(sub->property("nothing"), nullptr);
}

TEST_F(ClassRegistryTest, KindsTypeNamesAndAttributeTexts) {
  // One expected property. The type name is empty for scalars, and also for an untyped object,
  // whose attribute text then reads "object<>".
  struct Case {
    const char* className;
    const char* property;
    PropertyKind kind;
    const char* typeName;
    const char* attributes;
  };
  const Case cases[] = {
      {"TestRecord", "title", PropertyKind::Object, "NSString", "object<NSString>,copy"},
      {"TestRecord", "count", PropertyKind::Object, "NSNumber", "object<NSNumber>,strong"},
      {"TestRecord", "tags", PropertyKind::Object, "NSArray", "object<NSArray>,copy"},
      {"TestRecord", "child", PropertyKind::Object, "TestRecord", "object<TestRecord>,strong"},
      {"TestRecord", "ident", PropertyKind::Int, "", "int,assign,readonly"},
      {"TestRecord", "info", PropertyKind::Object, "", "object<>,strong"},
      {"TestSubRecord", "level", PropertyKind::Int, "", "int,assign"},
      {"TestSubRecord", "ratio", PropertyKind::Float, "", "float,assign"},
      {"TestSubRecord", "count", PropertyKind::Int64, "", "int64,assign"},
      {"TestSubRecord", "owner", PropertyKind::Object, "TestRecord", "object<TestRecord>,weak"},
      {"TestScalars", "c", PropertyKind::Char, "", "char,assign"},
      {"TestScalars", "s", PropertyKind::Short, "", "short,assign"},
      {"TestScalars", "u", PropertyKind::Unsigned, "", "unsigned,assign"},
      {"TestScalars", "d", PropertyKind::Double, "", "double,assign"},
      {"TestScalars", "b", PropertyKind::Bool, "", "bool,assign"},
  };
  std::vector<std::string> seen;
  for (const Case& c : cases) {
    const PropertyInfo* p = classNamed(c.className)->property(c.property);
    ASSERT_NE(p, nullptr) << c.className << "." << c.property;
    EXPECT_EQ(p->kind(), c.kind) << c.property;
    EXPECT_EQ(p->typeName(), c.typeName) << c.property;
    EXPECT_EQ(p->typeAttributes(), c.attributes) << c.property;
    seen.push_back(p->typeAttributes());
  }
  // Every case differs from every other in some respect, so no two texts match.
  std::sort(seen.begin(), seen.end());
  // Sorting puts equal texts side by side, so comparing neighbours is enough to find a duplicate
  // anywhere in the table.
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST_F(ClassRegistryTest, CreationByNameAndClassQueries) {
  const ClassInfo* sub = classNamed("TestSubRecord");
  const Ref<Object> made = sub->create();
  ASSERT_NE(cast<SubRecord>(made), nullptr);
  EXPECT_TRUE(cast<SubRecord>(made)->count().isNumber()) << "init ran";
  EXPECT_EQ(classOf(*made), sub);
  EXPECT_TRUE(sub->isSubclassOf(*classNamed("TestRecord")));
  EXPECT_TRUE(sub->isSubclassOf("Object"));
  EXPECT_TRUE(sub->isSubclassOf(*sub));
  EXPECT_FALSE(classNamed("TestRecord")->isSubclassOf("TestSubRecord"));
  EXPECT_FALSE(sub->isSubclassOf("TestScalars"));

  // An init() that refuses yields null from create(), even though the class is registered and has
  // a factory.
  EXPECT_EQ(classNamed("TestRefuser")->create(), nullptr);
  EXPECT_EQ(classNamed("NoSuchClass"), nullptr);
  EXPECT_EQ(classNamed(""), nullptr);

  // Registering again keeps the first registration.
  testing_records::registerTestClasses();
  EXPECT_EQ(classNamed("TestSubRecord"), sub);
  // This builder names the default base Object and declares no properties, yet commit() returns
  // the earlier ClassInfo untouched, because the name decides.
  EXPECT_EQ(ClassBuilder<SubRecord>("TestSubRecord").commit(), sub);
}

// Shares its className() with LaterRecord while being a different C++ type, so the two compete for
// one registered name.
class StandInRecord : public Record {
 public:
  std::string className() const override { return "TestLaterRecord"; }
};
class LaterRecord : public Record {
 public:
  std::string className() const override { return "TestLaterRecord"; }
};
// Needs StandInRecord as its registered base, so it can only be committed after it, and must
// disappear with it.
class StandInChild : public StandInRecord {};

// A stand-in one test registers under a real name is gone after the roll
// back, so the real class can take the name; the classes that were there
// before the mark stay, and a class registered again comes back as itself.
TEST_F(ClassRegistryTest, RollingBackForgetsWhatCameAfterTheMark) {
  const ClassInfo* record = classNamed("TestRecord");
  ASSERT_NE(record, nullptr);
  // Taken after SetUp has registered the fixtures, so they survive the roll back and only what
  // follows is forgotten.
  const ClassRegistryMark mark = classRegistryMark();

  const ClassInfo* standIn = ClassBuilder<StandInRecord, Record>("TestLaterRecord").commit();
  ASSERT_NE(standIn, nullptr);
  // The extra parentheses keep the comma between the template arguments from being read as a
  // separator of macro arguments.
  ASSERT_NE((ClassBuilder<StandInChild, StandInRecord>("TestLaterChild").commit()), nullptr);
  EXPECT_EQ((ClassBuilder<LaterRecord, Record>("TestLaterRecord").commit()), standIn)
      << "the first class of a name is kept";
  rollBackClassRegistry(mark);

  EXPECT_EQ(classNamed("TestLaterRecord"), nullptr);
  EXPECT_EQ(classNamed("TestLaterChild"), nullptr) << "the subclass went with it";
  EXPECT_EQ(classFor<StandInRecord>(), nullptr);
  EXPECT_EQ(classNamed("TestRecord"), record);
  EXPECT_EQ(classNamed("TestSubRecord")->superclass(), record);
  EXPECT_EQ(standIn->name(), "TestLaterRecord") << "what was handed out stays readable";

  const ClassInfo* real = ClassBuilder<LaterRecord, Record>("TestLaterRecord").commit();
  ASSERT_NE(real, nullptr);
  EXPECT_NE(real, standIn);
  EXPECT_EQ(classFor<LaterRecord>(), real);
  EXPECT_TRUE(cast<LaterRecord>(classNamed("TestLaterRecord")->create()));
  rollBackClassRegistry(mark);
  EXPECT_EQ(classNamed("TestLaterRecord"), nullptr);
  EXPECT_EQ((ClassBuilder<LaterRecord, Record>("TestLaterRecord").commit()), real)
      << "the same class comes back as the same ClassInfo";
  // Leaves the name free for the other tests, which register it too.
  rollBackClassRegistry(mark);
}

// A module's registration runs once however often it is asked for, and once
// more after a roll back took its classes away.
TEST_F(ClassRegistryTest, ARegistrationOnceRunsAgainAfterARollBack) {
  const ClassRegistryMark mark = classRegistryMark();
  RegistrationOnce once;
  int runs = 0;
  const auto registration = [&] {
    ++runs;
    ClassBuilder<LaterRecord, Record>("TestLaterRecord").commit();
  };
  // With 3 roll backs so far, the first call runs and stores 4, and the second finds 4 and
  // returns. The roll back below forgets a class, so the count becomes 4, the value looked for
  // becomes 5, and the next call runs again.
  once(registration);
  once(registration);
  EXPECT_EQ(runs, 1);
  ASSERT_NE(classNamed("TestLaterRecord"), nullptr);
  rollBackClassRegistry(mark);
  EXPECT_EQ(classNamed("TestLaterRecord"), nullptr);
  once(registration);
  once(registration);
  EXPECT_EQ(runs, 2);
  EXPECT_NE(classNamed("TestLaterRecord"), nullptr) << "the module's classes are back";
  rollBackClassRegistry(mark);
}

// Never registered, which makes it a missing base for OrphanChild and an unknown type for classOf.
class Orphan : public Record {};
class OrphanChild : public Orphan {};

TEST_F(ClassRegistryTest, ClassBeforeItsBaseIsRefused) {
  EXPECT_EQ((ClassBuilder<OrphanChild, Orphan>("TestOrphanChild").commit()), nullptr);
  EXPECT_EQ(classNamed("TestOrphanChild"), nullptr);
  // An unregistered subclass is known by its className(), here its base's.
  auto orphan = make<Orphan>();
  EXPECT_EQ(classOf(*orphan), classNamed("TestRecord"));
}

TEST_F(ClassRegistryTest, GettersAndSettersOfTheClassRun) {
  auto record = make<Record>();
  const PropertyInfo* title = classOf(*record)->property("title");
  Error error;
  ASSERT_TRUE(title->set(*record, "set through the registry", &error)) << error.message;
  // The counter shows that the write went through the class's own setter, exactly once.
  EXPECT_EQ(record->titleSets, 1);
  EXPECT_EQ(title->get(*record), Value("set through the registry"));
  EXPECT_EQ(classOf(*record)->property("ident")->get(*record), Value(7));

  // A property read from an object of another class is nil, and not written.
  auto scalars = make<testing_records::Scalars>();
  EXPECT_TRUE(title->get(*scalars).isNil());
  // The text itself fits "title", so this refusal comes from the object being of another class,
  // and it is reported as a type mismatch.
  EXPECT_FALSE(title->set(*scalars, "x", &error));
  EXPECT_EQ(error.code, kKvcTypeMismatch);
}

}  // namespace
}  // namespace pf
