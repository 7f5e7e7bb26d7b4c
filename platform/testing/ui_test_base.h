// The world a view test starts from, until the shared platform fixture takes
// this over: the main loop on the virtual clock, the test screen (320 x 568
// points at scale 2), a fresh application object, fixed-metrics text, and
// the view layer's classes registered.
#pragma once

#include <gtest/gtest.h>

namespace pf::testing {

class UiTestBase : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Moves the virtual clock, firing what falls due.
  void advance(double seconds);
  // Runs the main queue until nothing is due and no background queue works.
  void settle();
};

}  // namespace pf::testing
