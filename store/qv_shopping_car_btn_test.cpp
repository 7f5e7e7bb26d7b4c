// The shared cart button: its badge for a count, the count of the cart file,
// its bounce, and which screen hears a tap.
#include "store/qv_shopping_car_btn.h"

#include <gtest/gtest.h>

#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/singleton.h"
#include "platform/testing/ui_test.h"
#include "store/store_classes.h"

namespace {

// Counts the taps it hears. The button holds its delegate weakly, so a test has to keep its
// listeners in variables of its own.
class Listener : public pf::Object, public QVShoppingCarBtnEventCallBack {
 public:
  void shoppingCarButtonClicked(QVShoppingCarBtn&) override { ++taps; }
  int taps = 0;
};

class ShoppingCarBtnTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerStoreClasses();
    // The shared button outlives a test under its singleton name. Dropping it before and after
    // each one keeps a count, delegate or parent view from leaking into the next, and makes the
    // next request build a new button.
    pf::Singleton::reset(QVShoppingCarBtn::kSingletonName);
  }
  void TearDown() override {
    pf::Singleton::reset(QVShoppingCarBtn::kSingletonName);
    UiTest::TearDown();
  }
};

TEST_F(ShoppingCarBtnTest, TheBadgeShowsTheCountInABoxAsWideAsItsText) {
  auto button = QVShoppingCarBtn::sharedShoppingCarBtn();
  ASSERT_TRUE(button);
  EXPECT_EQ(button->frame().size, (pf::Size{44, 44})) << "the picture's size";
  EXPECT_TRUE(button->badgeLabel()->isHidden()) << "an empty cart";
  button->setBundleNumber(3);
  advance(1);
  const double narrow = button->badgeLabel()->bounds().width();
  EXPECT_FALSE(button->badgeLabel()->isHidden());
  EXPECT_EQ(button->badgeLabel()->text(), pf::String("3"));
  EXPECT_EQ(button->badgeLabel()->bounds().height(), 20);
  // The picture is 44 wide, so the centre lies at 44 - 5 = 39 across and 5 down.
  EXPECT_EQ(button->badgeLabel()->center(), (pf::Point{39, 5}));
  button->setBundleNumber(12);
  advance(1);
  EXPECT_EQ(button->badgeLabel()->text(), pf::String("12"));
  EXPECT_GT(button->badgeLabel()->bounds().width(), narrow);
  // The 13 is kBadgePadding, written out so that a change of the constant shows up here.
  EXPECT_EQ(button->badgeLabel()->bounds().width(),
            QVSingleLineTextSize("12", button->badgeLabel()->font()).width + 13);
  button->setBundleNumber(0);
  EXPECT_TRUE(button->badgeLabel()->isHidden());
  EXPECT_EQ(button->bundleNumber(), 0);
}

TEST_F(ShoppingCarBtnTest, TheBadgeBouncesAndComesBackToItsSize) {
  auto button = QVShoppingCarBtn::sharedShoppingCarBtn();
  button->setBundleNumber(5);
  // The transform reads as its end value as soon as the animation is set up, before any time has
  // passed.
  EXPECT_EQ(button->badgeLabel()->transform(), pf::gfx::AffineTransform::makeScale(1.5, 1.5));
  // One step for each stage: the shrinking is not set up until the completion of the growing has
  // run.
  advance(0.3);
  advance(0.3);
  settle();
  EXPECT_TRUE(button->badgeLabel()->transform().isIdentity());
}

TEST_F(ShoppingCarBtnTest, TheFirstButtonCarriesTheCartsCountAndFollowsIt) {
  QVUtility::addBookIntoCartWith("1", pf::Dictionary{{"productId", "1"}});
  QVUtility::addBookIntoCartWith("2", pf::Dictionary{{"productId", "2"}});
  auto button = QVShoppingCarBtn::sharedShoppingCarBtn();
  // Both books went in before the first request, so the 2 comes from the count taken when the
  // button is made, with no update call from the test.
  EXPECT_EQ(button->bundleNumber(), 2);
  EXPECT_EQ(QVShoppingCarBtn::sharedShoppingCarBtn(), button) << "one button for the process";
  QVUtility::deleteBooksWithProductID("1");
  button->updateBundleNumber();
  EXPECT_EQ(button->bundleNumber(), 1);
}

TEST_F(ShoppingCarBtnTest, TheScreenThatPlacedItLastHearsTheTap) {
  auto button = QVShoppingCarBtn::sharedShoppingCarBtn();
  auto first = pf::make<Listener>();
  auto second = pf::make<Listener>();
  button->setIshopCarBtnDelegate(first);
  window()->addSubview(button);
  // Setting a delegate replaces the former one, even with the button already in the window, so a
  // tap reaches one listener.
  button->setIshopCarBtnDelegate(second);
  // The button, 44 points square, is centred on the point tapped next, so the tap lands well
  // inside it.
  button->setCenter(pf::Point{100, 100});
  tap(pf::Point{100, 100});
  EXPECT_EQ(first->taps, 0);
  EXPECT_EQ(second->taps, 1);
}

}  // namespace
