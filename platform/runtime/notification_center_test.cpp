/*
 * Checks who hears a post and in what order, by having observers append to a list or bump a
 * counter that is compared after posting. The fixture gives each test a center of its own, so
 * registrations do not carry over. Tokens are held in locals because dropping one ends its
 * registration.
 */
#include "platform/runtime/notification_center.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pf {
namespace {

class Listener : public Object {
 public:
  // Joins name and value, so a post of "e" with k = 1 is heard as "e:1", and a post without k ends
  // in "(null)".
  void onEvent(const Notification& n) { heard.push_back(n.name + ":" + n.userInfo.get("k").description()); }
  std::vector<std::string> heard;
};

class NotificationCenterTest : public ::testing::Test {
 protected:
  Ref<NotificationCenter> center_ = make<NotificationCenter>();
};

TEST_F(NotificationCenterTest, PostsSynchronouslyToMatchingObserversInOrder) {
  auto sender = make<Object>();
  auto other = make<Object>();
  std::vector<std::string> calls;
  auto any = center_->addObserverForName("", nullptr, [&](const Notification& n) {
    calls.push_back("any:" + n.name);
  });
  auto named = center_->addObserverForName("pageTurned", nullptr, [&](const Notification&) {
    calls.push_back("named");
  });
  auto fromSender = center_->addObserverForName("pageTurned", sender.get(),
                                                [&](const Notification&) { calls.push_back("sender"); });
  // The first post matches all three registrations, the second fails only the sender test, and
  // "closed" passes only the empty name: 3 + 2 + 1 calls.
  center_->postNotificationName("pageTurned", sender);
  center_->postNotificationName("pageTurned", other);
  center_->postNotificationName("closed");
  const std::vector<std::string> expected = {"any:pageTurned", "named", "sender",
                                             "any:pageTurned", "named", "any:closed"};
  EXPECT_EQ(calls, expected);
}

TEST_F(NotificationCenterTest, WeakObserversAreSkippedOnceGone) {
  auto listener = make<Listener>();
  Weak<Listener> weak = listener;
  center_->addObserver(listener, &Listener::onEvent, "e");
  center_->postNotificationName("e", nullptr, Dictionary{{"k", 1}});
  EXPECT_EQ(listener->heard, std::vector<std::string>{"e:1"});
  // Drops the only strong reference; a center that owned its observers would keep weak from
  // expiring.
  listener.reset();
  EXPECT_TRUE(weak.expired());  // the center did not keep it alive
  center_->postNotificationName("e");

  auto again = make<Listener>();
  center_->addObserver(again, &Listener::onEvent, "e");
  center_->addObserver(again, &Listener::onEvent, "f");
  // Leaves the "f" registration in place, so of the three posts that follow only the first "f" is
  // heard.
  center_->removeObserver(again.get(), "e");
  center_->postNotificationName("e");
  center_->postNotificationName("f");
  center_->removeObserver(again.get());
  center_->postNotificationName("f");
  EXPECT_EQ(again->heard, std::vector<std::string>{"f:(null)"});
}

TEST_F(NotificationCenterTest, TokensStopTheirBlockWhenRemovedOrReleased) {
  int count = 0;
  auto token = center_->addObserverForName("x", nullptr, [&](const Notification&) { ++count; });
  center_->postNotificationName("x");
  token->remove();
  center_->postNotificationName("x");
  auto released = center_->addObserverForName("x", nullptr, [&](const Notification&) { ++count; });
  released.reset();
  center_->postNotificationName("x");
  // Only the first post finds a live block; the second follows remove(), the third follows the
  // release of the other token.
  EXPECT_EQ(count, 1);
}

TEST_F(NotificationCenterTest, ObserversMayChangeRegistrationsDuringAPost) {
  std::vector<std::string> calls;
  Ref<NotificationToken> second;
  Ref<NotificationToken> added;
  auto first = center_->addObserverForName("x", nullptr, [&](const Notification&) {
    calls.push_back("first");
    // second is captured by reference and assigned before the post. Its entry is already in the
    // post's copy, so the cleared active flag is what stops it.
    second->remove();  // not called in this post any more
    added = center_->addObserverForName("x", nullptr, [&](const Notification&) {
      calls.push_back("added");
    });
  });
  second = center_->addObserverForName("x", nullptr, [&](const Notification&) {
    calls.push_back("second");
  });
  center_->postNotificationName("x");
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

}  // namespace
}  // namespace pf
