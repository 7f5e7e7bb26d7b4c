// Registered classes shared by the registry, key-value and observation tests.
#pragma once

#include <atomic>
#include <string>

#include "platform/core/class_registry.h"

namespace pf::testing_records {

// A record with a text, a number, a list, a nested record, a read-only int
// and an untyped value.
class Record : public Object {
 public:
  std::string className() const override { return "TestRecord"; }
  bool init() override {
    count_ = 0;
    return true;
  }

  const String& title() const { return title_; }
  // Announces itself, so a direct call is observed as well as a set through
  // key-value coding (which must not announce it twice).
  void setTitle(const String& title) {
    willChangeValueForKey("title");
    title_ = title;
    ++titleSets;
    didChangeValueForKey("title");
  }
  const Value& count() const { return count_; }
  void setCount(Value count) { count_ = std::move(count); }
  const Value& tags() const { return tags_; }
  void setTags(Value tags) { tags_ = std::move(tags); }
  const Ref<Record>& child() const { return child_; }
  void setChild(Ref<Record> child) { child_ = std::move(child); }
  int32_t ident() const { return 7; }
  const Value& info() const { return info_; }
  void setInfo(Value info) { info_ = std::move(info); }

  // Writes the field without any announcement.
  void setTitleSilently(const String& title) { title_ = title; }

  std::atomic<int> titleSets{0};

 private:
  String title_;
  Value count_;
  Value tags_;
  Ref<Record> child_;
  Value info_;
};

// A subclass adding an int and a float, redeclaring `count` as a 64-bit
// number, holding its owner weakly, and answering the key "extra" itself.
class SubRecord : public Record {
 public:
  std::string className() const override { return "TestSubRecord"; }
  bool valueForUndefinedKey(std::string_view key, Value* out) const override {
    if (key != "extra") return false;
    *out = Value(extra);
    return true;
  }
  bool setValueForUndefinedKey(const Value& value, std::string_view key) override {
    if (key != "extra") return false;
    extra = value.stringValue().utf8();
    return true;
  }

  int32_t level = 0;
  float ratio = 0;
  int64_t count64 = 0;
  Weak<Record> owner;
  std::string extra;
};

// One field of every scalar kind.
class Scalars : public Object {
 public:
  std::string className() const override { return "TestScalars"; }
  char c = 0;
  int16_t s = 0;
  int32_t i = 0;
  uint32_t u = 0;
  int64_t l = 0;
  float f = 0;
  double d = 0;
  bool b = false;
};

// A class whose init refuses: creation by name gives null.
class Refuser : public Object {
 public:
  std::string className() const override { return "TestRefuser"; }
  bool init() override { return false; }
};

void registerTestClasses();

}  // namespace pf::testing_records
