/*
 * Parses JSON texts for tests and describes the two record classes to the class registry, tying
 * each field name to its member. SetUp brings up the platform first, then the service classes,
 * then these two.
 */
#include "service/service_test_support.h"

#include "platform/core/class_registry_marks.h"
#include "platform/core/json.h"
#include "service/qv_service_classes.h"

namespace service_test {

pf::Value json(std::string_view text) {
  std::optional<pf::Value> value = pf::jsonParse(text);
  // A bad text marks the test as failed without stopping it; the caller goes on with a default
  // Value.
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(pf::Value());
}

std::string TestReview::classWithObjectKey(std::string_view name) const {
  // For a list this names the class of its elements, not of the list.
  if (name == "author" || name == "replies") return "TestAuthor";
  if (name == "tags") return "NSString";
  return {};
}

void ServiceTest::SetUp() {
  PlatformTest::SetUp();
  registerServicePathClasses();
  static pf::RegistrationOnce once;
  once([] {
    QVObjectClassBuilder<TestAuthor>("TestAuthor")
        .text("name", &TestAuthor::name_)
        .number("level", &TestAuthor::level_)
        .commit();
    QVObjectClassBuilder<TestReview> builder("TestReview");
    builder.text("title", &TestReview::title_)
        .number("score", &TestReview::score_)
        .typed("author", &TestReview::author_, "TestAuthor")
        .list("replies", &TestReview::replies_)
        .list("tags", &TestReview::tags_)
        .list("misc", &TestReview::misc_)
        .typed("note", &TestReview::note_, "")
        .field("hits", &TestReview::hits);
    builder.commit();
  });
}

}  // namespace service_test
