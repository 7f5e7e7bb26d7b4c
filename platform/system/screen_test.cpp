/*
 * Checks the default screen, its replacement and removal, and the refusal of invalid settings. The
 * main screen is shared by the whole process, so the fixture puts the default back after each
 * test; the next one counts on it.
 */
#include "platform/system/screen.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pf {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void TearDown() override { Screen::setMainScreen({320, 568}, 2); }
};

TEST_F(ScreenTest, DefaultsToThePhoneScreenAndCanBeChanged) {
  ASSERT_NE(Screen::mainScreen(), nullptr);
  EXPECT_EQ(Screen::mainScreen()->bounds(), makeRect(0, 0, 320, 568));
  EXPECT_EQ(Screen::mainScreen()->scale(), 2);

  const Ref<Screen> before = Screen::mainScreen();
  ASSERT_TRUE(Screen::setMainScreen({375, 667}, 3));
  EXPECT_EQ(Screen::mainScreen()->bounds().size, (Size{375, 667}));
  EXPECT_EQ(Screen::mainScreen()->scale(), 3);
  EXPECT_EQ(before->scale(), 2);  // a held screen never changes

  Screen::removeMainScreen();
  EXPECT_EQ(Screen::mainScreen(), nullptr);
}

TEST_F(ScreenTest, RefusesImpossibleSettings) {
  // Scales of zero, below zero and NaN, then a negative and an infinite width.
  const struct {
    Size size;
    double scale;
  } cases[] = {
      {{320, 568}, 0}, {{320, 568}, -1}, {{320, 568}, std::nan("")}, {{-1, 568}, 2},
      {{INFINITY, 568}, 2},
  };
  for (const auto& c : cases) EXPECT_FALSE(Screen::setMainScreen(c.size, c.scale));
  // The refused calls left the earlier screen in place.
  EXPECT_EQ(Screen::mainScreen()->scale(), 2);
}

}  // namespace
}  // namespace pf
