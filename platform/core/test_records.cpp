/*
 * Describes the four test classes to the class registry, mapping key names to accessors or to
 * plain fields. Each builder chain ends with commit().
 */
#include "platform/core/test_records.h"

namespace pf::testing_records {

void registerTestClasses() {
  ClassBuilder<Record>("TestRecord")
      .property("title", &Record::title, &Record::setTitle, {.copy = true})
      .property("count", &Record::count, &Record::setCount, {.type = "NSNumber"})
      .property("tags", &Record::tags, &Record::setTags, {.type = "NSArray", .copy = true})
      .property("child", &Record::child, &Record::setChild)
      .readonlyProperty("ident", &Record::ident)
      .property("info", &Record::info, &Record::setInfo)
      .commit();
  // The key "count" maps to count64 here, a field separate from the count_ that the inherited
  // count() and setCount() use, so the two can hold different numbers.
  ClassBuilder<SubRecord, Record>("TestSubRecord")
      .field("level", &SubRecord::level)
      .field("ratio", &SubRecord::ratio)
      .field("count", &SubRecord::count64)
      .field("owner", &SubRecord::owner)
      .commit();
  ClassBuilder<Scalars>("TestScalars")
      .field("c", &Scalars::c)
      .field("s", &Scalars::s)
      .field("i", &Scalars::i)
      .field("u", &Scalars::u)
      .field("l", &Scalars::l)
      .field("f", &Scalars::f)
      .field("d", &Scalars::d)
      .field("b", &Scalars::b)
      .commit();
  // Has no keys; what matters is its init(), which returns false.
  ClassBuilder<Refuser>("TestRefuser").commit();
}

}  // namespace pf::testing_records
