// The take-a-book overlay against the scripted test server: its details, the
// newcomer guide, taps that close it or not, a cancelled request and the
// draw. The outcomes against the real protocol, with the download, are in
// tools/bookstore/actions_nearby_test.cpp.
#include "bookshelf/nearby/qv_steal_view_controller.h"

#include <gtest/gtest.h>

#include "app/frame/qv_controller_manager.h"
#include "app/shell/qv_helper_view.h"
#include "bookshelf/nearby/nearby_test_support.h"
#include "bookshelf/nearby/qv_http_client_nearby.h"
#include "foundation/qv_bs_user_defaults.h"
#include "platform/core/json.h"
#include "platform/system/reachability.h"

namespace {

// Builds a successful reply (status code 0). Without a share the key is left out altogether, which
// is how the missing-share case differs from a share of 0.
pf::Value bookReply(const std::string& name, const std::string& desc, std::optional<int> share) {
  pf::Dictionary ebook{{"bookName", pf::String(name)}, {"author", "孔子"}, {"desc", pf::String(desc)},
                       {"categoryType", "经典"}, {"imgUrl", "http://127.0.0.1:1/c.png"}};
  if (share) ebook.set("probationProportion", *share);
  return pf::Dictionary{{"status", pf::Dictionary{{"code", 0}, {"message", ""}}},
                        {"data", pf::Dictionary{{"ebook", ebook}}}};
}

// Pins the network to WiFi so that viewDidLoad gets as far as the request; the offline test
// overrides this after SetUp.
class StealScreenTest : public nearby_test::NearbyServerTest {
 protected:
  void SetUp() override {
    NearbyServerTest::SetUp();
    pf::Reachability::setStatusForTesting(pf::Reachability::Status::ReachableViaWiFi,
                                          pf::Reachability::Status::ReachableViaWiFi);
  }
  void TearDown() override {
    // The reachability override and the random generator are shared by the whole process, so both
    // are put back here or they would leak into later tests.
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    QVStealViewController::setRandomGenerator(nullptr);
    NearbyServerTest::TearDown();
  }
  pf::Ref<QVStealViewController> open(const std::string& productId) {
    auto steal = nearby_test::openStealOverlay(window(), productId);
    // An EXPECT, because gtest's fatal ASSERT macros work only in functions returning void.
    EXPECT_TRUE(steal);
    return steal;
  }
  // Also returns true when the overlay closed without showing details, so that a failure ends the
  // wait early. A caller that needs the details has to check contentView itself.
  bool awaitDetails(const pf::Ref<QVStealViewController>& steal) {
    return runUntil([&] { return steal->contentView() != nullptr || !steal->view()->superview(); });
  }
  // Looks only at direct subviews, which is where showInView is asked to put the guide; null means
  // none is up.
  static pf::Ref<QVHelperView> guideOf(const pf::Ref<QVStealViewController>& steal) {
    for (const auto& view : steal->view()->subviews()) {
      if (auto guide = pf::cast<QVHelperView>(view)) return guide;
    }
    return nullptr;
  }
  // Reads the caption only while the tip is on screen, so a tip that has gone counts as empty.
  std::string tip(const pf::Ref<QVStealViewController>& steal) const {
    return steal->hud() && steal->hud()->superview() ? steal->hud()->caption().utf8() : "";
  }
};

TEST_F(StealScreenTest, TheDetailsShowTheShareTheNameTheAuthorAndTheDescription) {
  std::string wide;
  // Fifty full-width characters at 15 points need far more than the 300-point name width, which
  // forces the two-line room.
  for (int i = 0; i < 50; ++i) wide += "书";
  struct Case {
    const char* what;
    std::string name;
    std::string desc;
    std::optional<int> share;
    const char* shareText;
    const char* descText;
    bool twoLines;
  } cases[] = {
      {"a short name, a description", "论语", "孔子弟子记录孔子言行。", 20, "可免费拿走20%", "孔子弟子记录孔子言行。",
       false},
      {"the text null shows the placeholder", "论语", "null", 35, "可免费拿走35%", QVStealViewController::kDescPlaceholder,
       false},
      {"an empty description shows nothing, a missing share 0", "论语", "", std::nullopt, "可免费拿走0%", "", false},
      {"a name longer than two lines gets two lines' room", wide, "x", 5, "可免费拿走5%", "x", true},
  };
  // Marks the guide as seen, so that it does not come up over the details in any case.
  QVBSUserDefaults::setHasShowStealBookNewcomerGuide();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    replyJSON("getBookInfo", bookReply(c.name, c.desc, c.share));
    auto steal = open("10001");
    ASSERT_TRUE(awaitDetails(steal));
    ASSERT_TRUE(steal->contentView());
    EXPECT_EQ(steal->indicatorView(), nullptr);
    // The lower half of a 320 by 568 window; the other expected positions follow from this panel.
    EXPECT_EQ(steal->contentView()->frame(), pf::makeRect(0, 284, 320, 284));
    EXPECT_EQ(steal->stealLabel()->text().utf8(), c.shareText);
    EXPECT_EQ(steal->nameLabel()->text().utf8(), c.name);
    EXPECT_EQ(steal->nameLabel()->numberOfLines(), 2);
    if (c.twoLines) {
      EXPECT_EQ(steal->nameLabel()->frame().height(), QVStealViewController::kNameTwoLinesHeight);
    } else {
      EXPECT_LE(steal->nameLabel()->frame().height(), QVStealViewController::kNameOneLineHeight);
    }
    EXPECT_EQ(steal->authorLabel()->text().utf8(), "孔子");
    EXPECT_EQ(steal->authorLabel()->frame().minY(), steal->nameLabel()->frame().maxY() + 5);
    EXPECT_EQ(steal->descLabel()->text().utf8(), c.descText);
    // Its top 5 points under the author, its height the rest less 10 and 50.
    EXPECT_EQ(steal->descLabel()->frame().maxY(), 284 - 55.0);
    // The waiting picture lies over the details with the spot to tap on its bottom.
    ASSERT_TRUE(steal->beforeImageView());
    EXPECT_EQ(steal->beforeImageView()->superview(), steal->view().get());
    // 130 in from each side of 320 leaves a width of 60, and 50 up from the bottom of 284 gives a
    // top of 234.
    EXPECT_EQ(steal->stealButton()->frame(), pf::makeRect(130, 234, 60, 50));
    // Takes this overlay away before the next case opens its own over the same window.
    steal->view()->removeFromSuperview();
  }
}

TEST_F(StealScreenTest, TheGuideShowsOnTheFirstAttemptOnly) {
  replyJSON("getBookInfo", bookReply("论语", "", 10));
  // The test relies on starting with the flag unset; otherwise no guide would appear and the later
  // checks would mean nothing.
  ASSERT_FALSE(QVBSUserDefaults::isShowStealBookNewcomerGuide());
  auto first = open("10001");
  ASSERT_TRUE(awaitDetails(first));
  auto guide = guideOf(first);
  ASSERT_TRUE(guide);
  EXPECT_TRUE(QVBSUserDefaults::isShowStealBookNewcomerGuide());
  EXPECT_FALSE(guide->autoDismiss());
  ASSERT_EQ(guide->frames().size(), 2u);
  // Around the spot to tap on a 568-point screen.
  EXPECT_EQ(guide->frames()[0], pf::makeRect(135, 526, 40, 40));
  EXPECT_EQ(guide->frames()[1], pf::makeRect(35, 426, 200, 110));
  advance(60);
  EXPECT_TRUE(guide->superview()) << "it does not go by itself";
  // This point lies on the dimmed half, where a tap would close the overlay if the guide did not
  // lie over it.
  tap({160, 100});
  advance(1);
  EXPECT_FALSE(guide->superview());
  EXPECT_TRUE(first->view()->superview()) << "the tap went to the guide, not to the dimmed half";
  first->view()->removeFromSuperview();

  // The user did not take the book; the next attempt still has no guide.
  auto second = open("10002");
  ASSERT_TRUE(awaitDetails(second));
  EXPECT_FALSE(guideOf(second));
}

TEST_F(StealScreenTest, TapsOnTheDimmedHalfCloseOnceTheDetailsShowAndTapsBelowDoNot) {
  QVBSUserDefaults::setHasShowStealBookNewcomerGuide();
  pf::testing::Reply slow = pf::testing::Reply::text(pf::jsonString(bookReply("论语", "", 10)).value());
  slow.contentType = "application/json";
  // Held until the tap while it loads is done.
  slow.delaySeconds = 30;
  server().replyToAction("getBookInfo", slow);
  auto steal = open("10001");
  // Lets the panel finish sliding in, so the tap falls on the loading screen in its settled state.
  advance(QVStealViewController::kSlideDuration);
  tap({160, 100});
  EXPECT_TRUE(steal->view()->superview()) << "nothing closes it while the book loads";
  // Makes sure the request has reached the server before the delays are released.
  ASSERT_TRUE(runUntil([&] { return requestsWithAction("getBookInfo").size() == 1; })) << failureContext();
  server().releaseDelays();
  ASSERT_TRUE(awaitDetails(steal));
  // Inside the details panel, which starts at y 284, but above the tap spot at y 518 to 568, so it
  // neither closes the overlay nor starts the taking.
  tap({160, 400});
  EXPECT_TRUE(steal->view()->superview());
  tap({160, 100});
  EXPECT_FALSE(steal->view()->superview());
  // An alpha still at 1 tells direct removal apart from removeSelf, which fades the view to 0
  // first.
  EXPECT_EQ(steal->view()->alpha(), 1.0) << "at once, without fading";
}

TEST_F(StealScreenTest, AFailedOrCancelledRequestClosesTheOverlayAtOnce) {
  // A failure of the transport.
  failWith("getBookInfo", pf::testing::FailKind::ConnectionDropped);
  auto failed = open("10001");
  ASSERT_TRUE(runUntil([&] { return !failed->view()->superview(); }));
  EXPECT_EQ(failed->indicatorView(), nullptr);
  // No details were ever built, so the overlay went straight from loading to closed.
  EXPECT_EQ(failed->contentView(), nullptr);

  // The nearby shelf leaves and cancels its key, which the book shares.
  pf::testing::Reply slow = pf::testing::Reply::text("{}");
  slow.delaySeconds = 5;
  server().replyToAction("getBookInfo", slow);
  auto cancelled = open("10002");
  // The count includes the dropped request above, so 2 means the second one is in flight and there
  // is something to cancel.
  ASSERT_TRUE(runUntil([&] { return requestsWithAction("getBookInfo").size() == 2; }));
  QVHTTPClient::defaultClient()->cancelRequestForKey(QVHTTPClient_Nearby::kDownloadBookListKey);
  ASSERT_TRUE(runUntil([&] { return !cancelled->view()->superview(); }));
  EXPECT_EQ(cancelled->indicatorView(), nullptr);
}

TEST_F(StealScreenTest, WithoutANetworkItTellsSoAndClosesAfterASecond) {
  pf::Reachability::setStatusForTesting(pf::Reachability::Status::NotReachable, pf::Reachability::Status::NotReachable);
  auto steal = open("10001");
  // No waiting is needed, because the tip is shown while the view loads, inside open.
  EXPECT_EQ(tip(steal), QVStealViewController::kNoNetworkTip);
  // Just short of the one-second delay, so the overlay must still be there; the next step covers
  // the last tenth and the 0.25-second fade.
  advance(0.9);
  EXPECT_TRUE(steal->view()->superview());
  advance(0.1 + QVStealViewController::kFadeDuration);
  settle();
  EXPECT_FALSE(steal->view()->superview());
  // The network check returns before the request, so the server must have seen nothing.
  EXPECT_TRUE(requestsWithAction("getBookInfo").empty());
}

// First checks the rule with fixed draws, including values near the top of the 32-bit range:
// 4294967291 ends in 1 and counts, 4294967295 ends in 5 and does not. The screen's view is never
// loaded, since the draw needs none.
TEST_F(StealScreenTest, OneRealDrawInTenIsNoticed) {
  struct Case {
    uint32_t draw;
    int noticed;
  } cases[] = {{1, 1}, {11, 1}, {4294967291u, 1}, {0, 0}, {2, 0}, {10, 0}, {4294967295u, 0}};
  auto steal = pf::make<QVStealViewController>();
  for (const auto& c : cases) {
    QVStealViewController::setRandomGenerator([d = c.draw] { return d; });
    EXPECT_EQ(steal->getRandomNumber(), c.noticed) << c.draw;
  }
  // Back to the system generator, so the loop below measures real draws.
  QVStealViewController::setRandomGenerator(nullptr);
  int noticed = 0;
  constexpr int kDraws = 10000;
  for (int i = 0; i < kDraws; ++i) noticed += steal->getRandomNumber();
  // About 1000 of 10000 draws are expected, with a standard deviation of 30. The bounds of 800 and
  // 1200 lie more than six deviations away, so a chance failure is very unlikely.
  EXPECT_GE(noticed, kDraws * 8 / 100);
  EXPECT_LE(noticed, kDraws * 12 / 100);
}

}  // namespace
