// What the service tests share: the fixture (the platform's test world with
// this folder's classes registered) and two small record classes, a review
// with a nested author, a list of replies and a list of tags.
#pragma once

#include <string>
#include <string_view>

#include "platform/testing/platform_test.h"
#include "service/qv_object.h"

namespace service_test {

class TestAuthor : public QVObject {
 public:
  std::string className() const override { return "TestAuthor"; }
  pf::Value name_;   // text
  pf::Value level_;  // number
};

class TestReview : public QVObject {
 public:
  std::string className() const override { return "TestReview"; }
  std::string classWithObjectKey(std::string_view name) const override;

  pf::Value title_;    // text
  pf::Value score_;    // number
  pf::Value author_;   // TestAuthor
  pf::Value replies_;  // list of TestAuthor
  pf::Value tags_;     // list of texts
  pf::Value misc_;     // list without an element class
  pf::Value note_;     // untyped
  int32_t hits = 0;    // a scalar: never filled or exported
};

// The value of a JSON text written in a test (a failure when it does not parse).
pf::Value json(std::string_view text);

class ServiceTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override;
};

}  // namespace service_test
