// For the tests of the store's web screens: screens of other folders (the
// book detail, the store lists, the category pages, the review screens, the
// hot-words page) as plain screens under their class names that keep every
// key the router or a handler sets on them, and the store tab's part that
// takes what is posted for it. Header-only, for tests.
#pragma once

#include <string>
#include <string_view>

#include "app/screens/qv_base_view_controller.h"
#include "foundation/qv_version_manager.h"
#include "platform/core/class_registry.h"
#include "platform/net/testing/test_server.h"
#include "platform/runtime/notification_center.h"
#include "store/web/qv_book_store_web_view_controller.h"

namespace store_web_test {

inline constexpr const char* kStandInNames[] = {
    "QVBookDetailViewController",  "QVStoreBookListViewController",
    "QVCategoryWebViewController", "QVCategoryListViewController",
    "QVBookReviewsPersonContainerViewController", "QVBookReviewsDetailViewController",
    "QVHotWordViewController",     "QVShoppingCarViewController"};

class ScreenStandIn : public QVBaseViewController {
 public:
  bool setValueForUndefinedKey(const pf::Value& value, std::string_view key) override {
    parameters.set(std::string(key), value);
    return true;
  }
  // "iFrom" is a property of every screen; the rest were kept here.
  pf::Value parameter(const std::string& key) const { return key == "iFrom" ? iFrom() : parameters.get(key); }
  pf::Dictionary parameters;
};

template <int N>
class NamedStandIn : public ScreenStandIn {
 public:
  std::string className() const override { return kStandInNames[N]; }
};

template <int... N>
void registerEach(std::integer_sequence<int, N...>) {
  (pf::ClassBuilder<NamedStandIn<N>, QVBaseViewController>(kStandInNames[N]).commit(), ...);
}

inline void registerStandIns() {
  registerScreensClasses();
  registerEach(std::make_integer_sequence<int, int(std::size(kStandInNames))>{});
}

// The web-page host at `host` (a test server's address), answering every
// page's data with an empty object: the pages have their data (nothing to
// draw), so a page's state follows the network check alone. Call before a
// page loads.
inline void servePageData(pf::net::testing::TestServer& server, const std::string& host) {
  auto versions = QVVersionManager::defaultVersionManager();
  pf::Dictionary config = versions->iVerDic().dictionary() ? *versions->iVerDic().dictionary() : pf::Dictionary{};
  config.set(IS_ONLINE_FLAG, "0");
  config.set(HTTP_TEST_HTML5, host);
  versions->setIVerDic(pf::Value(config));
  pf::net::testing::Reply empty;
  empty.contentType = "application/json";
  empty.body = pf::Data::fromString("{}");
  server.setDefaultReply(empty);
}

// Takes every screen posted for the store tab while it lives.
class PostedScreens {
 public:
  PostedScreens()
      : token_(pf::NotificationCenter::defaultCenter()->addObserverForName(
            QVBookStoreWebViewController::kPushNotification, nullptr, [this](const pf::Notification& n) {
              last = n.object;
              ++posts;
            })) {}
  PostedScreens(const PostedScreens&) = delete;
  PostedScreens& operator=(const PostedScreens&) = delete;

  pf::Ref<pf::Object> last;
  int posts = 0;

 private:
  pf::Ref<pf::NotificationToken> token_;
};

}  // namespace store_web_test
