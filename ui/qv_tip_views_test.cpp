/*
 * Checks the frames, texts and buttons of three placeholder views, and when each one reacts: the
 * loading-failed view as its kind is set, the global tip once it is laid out, the error tip as it
 * joins a superview. The views are 320 x 400, so expected centred positions can be worked out by
 * hand.
 */
#include "ui/qv_tip_views.h"

#include <gtest/gtest.h>

#include "platform/testing/ui_test.h"
#include "ui/qv_information_view.h"

namespace {

using pf::makeRect;

class QVTipViewsTest : public pf::testing::UiTest {};

TEST_F(QVTipViewsTest, LoadingFailedKindsShowTheirTextAndButton) {
  auto v = QVLoadingFailedView::viewWithFrame(makeRect(0, 0, 320, 400));
  EXPECT_EQ(v->errorType(), -1);
  // A centred column with gaps of 10 points: the picture ends at 106 + 108 = 214, the text runs
  // from 224 to 238, and the buttons start at 248.
  EXPECT_EQ(v->cartoonImage()->frame(), makeRect(119, 106, 82, 108));
  EXPECT_EQ(v->errorTextLabel()->frame(), makeRect(0, 224, 320, 14));
  EXPECT_EQ(v->reloadButton()->frame(), makeRect(119, 248, 82, 25));
  // Both buttons share one place, so no kind may show the two together.
  EXPECT_EQ(v->loginButton()->frame(), v->reloadButton()->frame());
  struct Case {
    int type;
    const char* text;
    bool reload;
    bool login;
  };
  const Case cases[] = {
      {0, QVInformationView::kOfflineText, true, false},
      {1, "亲，要登录呦~", false, true},
      {2, "亲，您没有书籍哦~", false, false},
      {3, "呜呜，数据加载失败啦~", true, false},
  };
  // One view goes through the kinds in turn, so going from 0 to 1 also checks that the reload
  // button is hidden again.
  for (const auto& c : cases) {
    v->setErrorType(c.type);
    EXPECT_EQ(v->errorTextLabel()->text(), pf::String(c.text)) << c.type;
    EXPECT_EQ(!v->reloadButton()->isHidden(), c.reload) << c.type;
    EXPECT_EQ(!v->loginButton()->isHidden(), c.login) << c.type;
  }
  v->setErrorType(7);  // kept, nothing else changes
  EXPECT_EQ(v->errorType(), 7);
  EXPECT_EQ(v->errorTextLabel()->text(), pf::String("呜呜，数据加载失败啦~"));
}

class Screen : public pf::Object {
 public:
  std::string className() const override { return "Screen"; }
  void login() { ++logins; }
  void refresh() { ++refreshes; }
  int logins = 0;
  int refreshes = 0;
};

TEST_F(QVTipViewsTest, GlobalTipMakesEachButtonOnceAndKeepsIt) {
  auto screen = pf::make<Screen>();
  auto v = QVGlobalTipView::viewWithFrame(makeRect(0, 0, 320, 400));
  window()->addSubview(v);
  // Targets and actions are set before the first layout, because makeButton is handed them when it
  // makes a button.
  v->setLonginTarget(screen);
  v->setLonginSelecter(pf::ui::Action(&Screen::login));
  v->setRefreshTarget(screen);
  v->setRefreshSelecter(pf::ui::Action(&Screen::refresh));
  v->fixViewLayout();
  ASSERT_NE(v->loginButton(), nullptr);
  EXPECT_EQ(v->refreshButton(), nullptr);
  EXPECT_EQ(v->tipText()->text(), pf::String("登录以后才能看你附近的人哦~"));
  const auto login = v->loginButton();
  EXPECT_EQ(login->frame(), makeRect(130, v->tipText()->frame().maxY() + 5, 60, 34));

  v->setTipType(QVGlobalTipServerError);
  EXPECT_EQ(v->tipText()->text(), pf::String("登录以后才能看你附近的人哦~"));  // until laid out
  v->fixViewLayout();
  ASSERT_NE(v->refreshButton(), nullptr);
  EXPECT_EQ(v->loginButton(), login);
  EXPECT_FALSE(login->isHidden());
  EXPECT_EQ(v->refreshButton()->frame().width(), 100);

  // The refresh button lies over the login button and takes the tap.
  const auto f = v->refreshButton()->frame();
  // The view sits at the window's origin, so the button's frame needs no conversion to serve as
  // the tap point.
  tap({f.minX() + f.width() / 2, f.minY() + f.height() / 2});
  EXPECT_EQ(screen->refreshes, 1);
  EXPECT_EQ(screen->logins, 0);

  v->setTipType(QVGlobalTipNoPosition);
  v->fixViewLayout();
  EXPECT_EQ(v->tipText()->text(), pf::String("暂时无法确定你的位置"));
  EXPECT_TRUE(v->imageView()->image());

  // 9 is no known kind: the text empties, but a button made earlier stays in the view.
  v->setTipType(9);
  v->fixViewLayout();
  EXPECT_EQ(v->tipText()->text(), pf::String(""));
  EXPECT_NE(v->refreshButton()->superview(), nullptr);
}

TEST_F(QVTipViewsTest, GlobalTipDoesNotKeepItsTargetsAlive) {
  auto v = QVGlobalTipView::viewWithFrame(makeRect(0, 0, 320, 400));
  // Declared outside the block so that it outlives the screen, whose one strong reference ends
  // with the block.
  pf::Weak<Screen> gone;
  {
    auto screen = pf::make<Screen>();
    gone = screen;
    v->setLonginTarget(screen);
  }
  EXPECT_TRUE(gone.expired());
}

TEST_F(QVTipViewsTest, ErrorTipWithoutTextStacksPictureAndButton) {
  auto v = QVErrorTipView::viewWithFrame(makeRect(0, 0, 320, 400));
  auto picture = pf::gfx::Image::imageWithColor_size(pf::gfx::Color::blackColor(), pf::Size{40, 30});
  // The picture must be set before the view is added, since that is when its size is used for
  // placing.
  v->iCueImageView()->setImage(picture);
  window()->addSubview(v);
  const auto image = v->iCueImageView()->frame();
  // The stack is 30 of picture, 20 of gap and 30 of button, 80 in all, so it runs from 160 to 240
  // around the centre at 200.
  EXPECT_EQ(image, makeRect(140, 200 - (30 + 50) / 2.0, 40, 30));
  EXPECT_EQ(v->iButton()->frame(), makeRect(120, image.maxY() + 20, 80, 30));
  EXPECT_TRUE(v->iButton()->isHidden());
}

}  // namespace
