/*
 * Checks the placeholder view from outside: a kind goes in through setInformationType, and the
 * label's text, the button, the frames and the delegate's calls are read back. The fixture puts
 * views straight into the test window, while the contrast test hosts them in pages of its own.
 * Tests of behaviour use a recording delegate, whose list shows which kind asked and how often.
 * The test of the network's return also replaces the reachability status and clears it at the end.
 */
#include "ui/qv_information_view.h"

#include <gtest/gtest.h>

#include "platform/system/reachability.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/layer.h"
#include "platform/ui/render.h"
#include "ui/qv_picture_checks.h"

namespace {

using pf::makeRect;

class QVInformationViewTest : public pf::testing::UiTest {
 protected:
  // Taps and the offline kind's own retry need the view in a window. The height of 400 is what the
  // layout test counts on.
  pf::Ref<QVInformationView> view(double width = 320) {
    auto v = QVInformationView::viewWithFrame(makeRect(0, 0, width, 400));
    window()->addSubview(v);
    return v;
  }
};

class Listener : public QVInformationDelegate {
 public:
  void informationView_informationType(QVInformationView&, unsigned type) override {
    types.push_back(type);
  }
  std::vector<unsigned> types;
};

TEST_F(QVInformationViewTest, EachKindSetsItsTextAndButton) {
  struct Case {
    unsigned type;
    const char* text;
    bool buttonHidden;
    const char* title;  // the normal title afterwards
  };
  // The numbers 5 and 99 name no kind in the enum: the view keeps them as its kind but shows no
  // text and no title and leaves the button visible, just as for 0.
  const Case cases[] = {
      {0, "", false, ""},
      {1, "呜呜，数据加载失败啦～", false, "重新加载"},  // the retry button says what it does
      {2, "小柯没有搜索到～", true, ""},
      {3, QVInformationView::kOfflineText, true, ""},
      {4, "亲，要登录哟～", false, "登录"},
      {5, "", false, ""},
      {6, "亲，支付成功了哦～", false, ""},
      {7, "亲，支付失败了～", false, ""},
      {8, "亲，结果为空哦～", false, "重新加载"},  // never a bare arrow
      {9, "", true, ""},
      {10, "亲，结果为空哦～", true, ""},
      {11, QVInformationView::kOfflineText, false, "点击刷新"},
      {12, QVInformationView::kOfflineText, false, "重新加载"},
      {99, "", false, ""},
  };
  for (const auto& c : cases) {
    auto v = view();
    v->setInformationType(c.type);
    EXPECT_EQ(v->informationType(), c.type);
    EXPECT_EQ(v->label()->text(), pf::String(c.text)) << c.type;
    EXPECT_EQ(v->button()->isHidden(), c.buttonHidden) << c.type;
    EXPECT_EQ(v->button()->titleForState(pf::ui::ControlStateNormal), pf::String(c.title))
        << c.type;
  }
}

TEST_F(QVInformationViewTest, ButtonTitleRuleFollowsTheCallersTitle) {
  auto v = view();
  v->setInformationType(QVInformationTypeNoNetworkButton);
  // No title: the refresh picture with the retry's own title.
  EXPECT_EQ(v->button()->titleForState(pf::ui::ControlStateNormal), pf::String("重新加载"));
  const auto refresh = v->button()->backgroundImageForState(pf::ui::ControlStateNormal);
  ASSERT_NE(refresh, nullptr);
  // The title reads the same before and after, so only the background picture tells a caller's
  // title from the kind's own. setButtonTitle applies the kind again, so no new setInformationType
  // is needed here.
  v->setButtonTitle(pf::String("重新加载"));
  EXPECT_EQ(v->button()->titleForState(pf::ui::ControlStateNormal), pf::String("重新加载"));
  const auto accent = v->button()->backgroundImageForState(pf::ui::ControlStateNormal);
  ASSERT_NE(accent, nullptr);
  EXPECT_NE(accent, refresh);
  // The default button width of 82 points at scale 2 gives 164 pixels.
  EXPECT_EQ(accent->size().width * accent->scale(), 164);

  // The empty kind hides its button, so the caller's title does not show.
  v->setInformationType(QVInformationTypeEmpty);
  EXPECT_NE(v->button()->backgroundImageForState(pf::ui::ControlStateNormal), accent);
}

TEST_F(QVInformationViewTest, TipsReplaceTheKindsText) {
  auto v = view();
  // Tips are read when a kind is set, so they have to come first. The loading kind has no text of
  // its own, so what the label shows can come only from them.
  v->setTips(pf::String("正在加载"));
  v->setInformationType(QVInformationTypeLoading);
  EXPECT_EQ(v->label()->text(), pf::String("正在加载"));
  EXPECT_TRUE(v->button()->isHidden());
}

TEST_F(QVInformationViewTest, LayoutStacksPictureLabelAndButton) {
  struct Case {
    unsigned type;
    pf::Size picture;  // none for kind 0: it lays out as nothing
  };
  // The 82 by 108 picture starts at x = (320 - 82) / 2 = 119. Were the label 20 high, the stack
  // would be 108 + 15 + 25 + 20 + 15 = 183 and the picture's top (400 - 183) / 2 - 22 + 44 =
  // 130.5.
  for (const Case& c : {Case{QVInformationTypeLoadFailed, {82, 108}}, Case{0, {0, 0}}}) {
    auto v = view(320);
    v->setInformationType(c.type);
    v->layoutIfNeeded();
    const auto picture = v->imageView()->frame();
    EXPECT_EQ(picture.size, c.picture) << c.type;
    EXPECT_EQ(picture.minX(), (320 - c.picture.width) / 2) << c.type;
    const auto label = v->label()->frame();
    EXPECT_EQ(label.minX(), 30) << c.type;
    EXPECT_EQ(label.width(), 260) << c.type;
    EXPECT_EQ(label.minY(), picture.maxY() + 15) << c.type;
    const auto button = v->button()->frame();
    EXPECT_EQ(button, makeRect((320 - 82) / 2.0, label.maxY() + 15, 82, 25)) << c.type;
    // The stack is centred, 22 up, then moved down by offsetTop.
    const double stack = c.picture.height + 15 + 25 + label.height() + 15;
    EXPECT_DOUBLE_EQ(picture.minY(), (400 - stack) * 0.5 - 22 + 44) << c.type;
  }
}

// The message is all a failed or empty screen says. The view is clear, so it
// must read at 4.5:1 as drawn over every background the screens put under it:
// white lists, the store pages' #f7f7f7 and the reviews' #ebebeb.
TEST_F(QVInformationViewTest, TheMessageReadsOverEveryPageBackground) {
  for (uint32_t background : {0xFFFFFFu, 0xF7F7F7u, 0xEBEBEBu}) {
    auto page = pf::ui::View::viewWithFrame(makeRect(0, 0, 320, 400));
    page->setBackgroundColor(pf::gfx::Color::colorWithHex(background));
    window()->addSubview(page);
    auto v = QVInformationView::viewWithFrame(page->bounds());
    page->addSubview(v);
    v->setInformationType(QVInformationTypeLoadFailed);
    page->layoutIfNeeded();
    // The page is drawn, not the view: the view is clear, and drawn alone it would lack the
    // background its text is measured against.
    const auto image = pf::ui::snapshot(*page);
    ASSERT_NE(image, nullptr);
    EXPECT_GE(qv_picture::textContrastRatio(image, qv_picture::frameIn(*v->label(), *page)), 4.5)
        << std::hex << background;
    page->removeFromSuperview();
  }
}

TEST_F(QVInformationViewTest, ButtonTellsTheDelegateTheKind) {
  auto v = view();
  auto listener = std::make_shared<Listener>();
  v->setIDelegate(listener);
  v->setInformationType(QVInformationTypeNotLoggedIn);
  // Layout must run first, since the tap is aimed at the button's frame. That frame serves as a
  // window point because the view sits at the window's origin.
  v->layoutIfNeeded();
  const auto f = v->button()->frame();
  tap({f.minX() + f.width() / 2, f.minY() + f.height() / 2});
  EXPECT_EQ(listener->types, std::vector<unsigned>{QVInformationTypeNotLoggedIn});
}

TEST_F(QVInformationViewTest, EveryEndOfALoadGetsAKindWhoseButtonAsksAgain) {
  struct Case {
    int clientCode;
    QVLoadEnd end;
    unsigned type;
    const char* title;
  };
  // The request client's codes: 0 no connection, 1 time-out, -1 other
  // transport failures; 4 not JSON, 5 an HTTP error, others the server's.
  const Case cases[] = {
      {0, QVLoadEnd::Offline, QVInformationTypeNoNetworkRefresh, "点击刷新"},
      {1, QVLoadEnd::Offline, QVInformationTypeNoNetworkRefresh, "点击刷新"},
      {-1, QVLoadEnd::Offline, QVInformationTypeNoNetworkRefresh, "点击刷新"},
      {4, QVLoadEnd::Failed, QVInformationTypeLoadFailed, "重新加载"},
      {5, QVLoadEnd::Failed, QVInformationTypeLoadFailed, "重新加载"},
      {1010, QVLoadEnd::Failed, QVInformationTypeLoadFailed, "重新加载"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clientCode);
    EXPECT_EQ(QVInformationView::loadEndForClientCode(c.clientCode), c.end);
    auto v = view();
    v->setInformationType(QVInformationView::typeForLoadEnd(c.end));
    EXPECT_EQ(v->informationType(), c.type);
    EXPECT_FALSE(v->button()->isHidden());
    EXPECT_EQ(v->button()->titleForState(pf::ui::ControlStateNormal), pf::String(c.title));
    v->removeFromSuperview();
  }
  auto empty = view();
  // An empty result has no client code behind it, as the bookstore did answer, so it is checked
  // outside the table.
  empty->setInformationType(QVInformationView::typeForLoadEnd(QVLoadEnd::Empty));
  EXPECT_EQ(empty->informationType(), unsigned(QVInformationTypeEmptyWithButton));
  EXPECT_FALSE(empty->button()->isHidden());
}

TEST_F(QVInformationViewTest, TheOfflineKindAsksAgainWhenTheNetworkComesBackWhileItShows) {
  using Status = pf::Reachability::Status;
  auto offline = [](std::optional<Status> internet) { pf::Reachability::setStatusForTesting(std::nullopt, internet); };
  offline(Status::NotReachable);
  auto shown = view();
  auto listener = std::make_shared<Listener>();
  shown->setIDelegate(listener);
  shown->setInformationType(QVInformationTypeNoNetworkRefresh);
  // The same kinds elsewhere: out of any window, hidden, and other kinds.
  auto away = QVInformationView::viewWithFrame(makeRect(0, 0, 320, 400));
  away->setIDelegate(listener);
  away->setInformationType(QVInformationTypeNoNetworkRefresh);
  auto hidden = view();
  hidden->setIDelegate(listener);
  hidden->setInformationType(QVInformationTypeNoNetworkRefresh);
  // Hidden only after the kind was set, so a check made at that moment would not be enough: what
  // counts is whether the view shows when the network returns.
  hidden->setHidden(true);
  auto failed = view();
  failed->setIDelegate(listener);
  failed->setInformationType(QVInformationTypeLoadFailed);

  offline(Status::ReachableViaWiFi);
  // All four views report to one listener, so a single entry means that only one of them asked,
  // and its kind rules out the failed one.
  EXPECT_EQ(listener->types, std::vector<unsigned>{QVInformationTypeNoNetworkRefresh});
  // Still no network: nothing asks.
  offline(Status::NotReachable);
  EXPECT_EQ(listener->types.size(), 1u);
  // Once it shows another kind it no longer listens.
  shown->setInformationType(QVInformationTypeLoading);
  offline(Status::ReachableViaWWAN);
  EXPECT_EQ(listener->types.size(), 1u);
  // The status was set through a static call and would outlast this test's views, so it is cleared
  // for the tests that follow.
  pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
}

TEST_F(QVInformationViewTest, LoadingTurnsOnlyAGivenCircle) {
  auto v = view();
  v->setInformationType(QVInformationTypeLoading);
  EXPECT_FALSE(v->isLoadding());
  v->setImageViewCircle(pf::ui::ImageView::imageViewWithImage(nullptr));
  // Giving the circle only stores it; the kind has to be set again to start the turning. Setting
  // the kind already shown must therefore not be skipped as no change.
  v->setInformationType(QVInformationTypeLoading);
  EXPECT_TRUE(v->isLoadding());
  v->stopLoadding();
  EXPECT_FALSE(v->isLoadding());
}

}  // namespace
