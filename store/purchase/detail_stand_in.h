// The book detail as the purchase folder's tests see it: a screen of the
// detail's class name that keeps every key-path parameter the router hands
// it. One class for every test of the folder, since they share one class
// registry. Header-only, for tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/screens/qv_base_view_controller.h"
#include "platform/core/class_registry.h"
#include "platform/runtime/notification_center.h"

namespace purchase_testing {

class DetailStandIn : public QVBaseViewController {
 public:
  std::string className() const override { return "QVBookDetailViewController"; }
  bool setValueForUndefinedKey(const pf::Value& value, std::string_view key) override {
    parameters.set(std::string(key), value);
    return true;
  }
  pf::Dictionary parameters;

  static void registerClass() {
    pf::ClassBuilder<DetailStandIn, QVBaseViewController>("QVBookDetailViewController").commit();
  }
};

// Whether `screen` is a book detail of `productId` (whole, as text) opened
// with the entry code `from`.
inline ::testing::AssertionResult isDetailOf(const pf::Ref<pf::Object>& screen, const std::string& productId,
                                             int from) {
  auto detail = pf::cast<DetailStandIn>(screen);
  if (!detail) return ::testing::AssertionFailure() << "no book detail";
  const pf::Value id = detail->parameters.get("productId");
  const pf::Value code = detail->parameters.get("enterFromVCType");
  if (id.stringValue().utf8() != productId || code.intValue() != from) {
    return ::testing::AssertionFailure() << "the detail of " << id.description() << " from "
                                         << code.description();
  }
  return ::testing::AssertionSuccess();
}

// The store tab's part in a test: it takes every screen posted for it to
// push, while it lives (its token goes with it).
class StoreTabStandIn {
 public:
  StoreTabStandIn()
      : token_(pf::NotificationCenter::defaultCenter()->addObserverForName(
            "QVNotificationName_BookStore_PushViewController", nullptr, [this](const pf::Notification& n) {
              pushed = n.object;
              ++posts;
            })) {}
  StoreTabStandIn(const StoreTabStandIn&) = delete;
  StoreTabStandIn& operator=(const StoreTabStandIn&) = delete;

  pf::Ref<pf::Object> pushed;
  int posts = 0;

 private:
  pf::Ref<pf::NotificationToken> token_;
};

}  // namespace purchase_testing
