/*
 * Checks two-phase creation, weak self references and checked casts with a small Widget whose
 * initializers set a size, refuse, or hand out the object. Each test builds its own objects
 * through make, so none depends on another.
 */
#include "platform/core/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pf {
namespace {

class Widget : public Object {
 public:
  bool init() override {
    size_ = 1;
    return true;
  }
  bool initWithSize(int size) {
    // Refuses before size_ is written; make then returns null and drops the half-built object.
    if (size < 0) return false;
    size_ = size;
    return true;
  }
  // An initializer that hands out the object itself, which a constructor cannot.
  bool initRegisteringIn(std::vector<Weak<Widget>>* list) {
    list->push_back(weakSelf<Widget>());
    return true;
  }
  std::string className() const override { return "Widget"; }
  int size() const { return size_; }

 private:
  int size_ = 0;
};

TEST(ObjectTest, MakeRunsTheInitializerAndHonoursRefusal) {
  EXPECT_EQ(make<Widget>()->size(), 1);
  EXPECT_EQ(make<Widget>(&Widget::initWithSize, 7)->size(), 7);
  EXPECT_EQ(make<Widget>(&Widget::initWithSize, -1), nullptr);
}

TEST(ObjectTest, InitializerCanHandOutItselfAndWeakReferencesExpire) {
  std::vector<Weak<Widget>> list;
  auto widget = make<Widget>(&Widget::initRegisteringIn, &list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].lock(), widget);
  // The list holds only a weak reference, so this reset destroys the widget.
  widget.reset();
  EXPECT_TRUE(list[0].expired());
}

TEST(ObjectTest, DescriptionNamesTheClassAndCastChecksIt) {
  Ref<Object> object = make<Widget>();
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(object->description().rfind("<Widget: 0x", 0), 0u);
  EXPECT_NE(cast<Widget>(object), nullptr);
  EXPECT_EQ(cast<Widget>(make<Object>()), nullptr);
}

}  // namespace
}  // namespace pf
