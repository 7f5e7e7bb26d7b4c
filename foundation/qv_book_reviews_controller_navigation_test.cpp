#include "foundation/qv_book_reviews_controller_navigation.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/testing/platform_test.h"

namespace {

using Nav = QVBookReviewsControllerNavigation;
using Page = QVBookReviewsControllerNavigation::Page;
using QVBookReviewsControllerNavigationTest = pf::testing::PlatformTest;

TEST_F(QVBookReviewsControllerNavigationTest, OpenPagesRefuseASecondPushByTheirIdsText) {
  auto nav = Nav::defaultNavigation();
  EXPECT_EQ(nav, Nav::defaultNavigation());
  EXPECT_TRUE(nav->canPushWithProductId(pf::Value("P100")));
  EXPECT_TRUE(nav->canPushWithReviewId(pf::Value(int64_t{42})));
  EXPECT_TRUE(nav->canPushWithWithUserId(pf::Value("u7")));

  nav->pageDidOpen(Page::MoreReviews, pf::Value("P100"));
  nav->pageDidOpen(Page::ReviewDetail, pf::Value(int64_t{42}));
  nav->pageDidOpen(Page::Person, pf::Value("u7"));
  struct Case {
    bool (Nav::*test)(const pf::Value&) const;
    pf::Value id;
    bool can;
  };
  const Case cases[] = {
      {&Nav::canPushWithProductId, pf::Value("P100"), false},
      {&Nav::canPushWithProductId, pf::Value("P101"), true},
      {&Nav::canPushWithReviewId, pf::Value(int64_t{42}), false},
      {&Nav::canPushWithReviewId, pf::Value("42"), false},  // compared as text
      {&Nav::canPushWithReviewId, pf::Value(int64_t{43}), true},
      {&Nav::canPushWithWithUserId, pf::Value("u7"), false},
      {&Nav::canPushWithWithUserId, pf::Value("P100"), true},  // each kind of page apart
      {&Nav::canPushWithProductId, pf::Value("u7"), true},
      {&Nav::canPushWithProductId, pf::Value(), true},
  };
  for (const auto& c : cases) EXPECT_EQ(((*nav).*c.test)(c.id), c.can) << c.id.description();

  // The same page twice stays recorded until both have closed.
  nav->pageDidOpen(Page::ReviewDetail, pf::Value("42"));
  nav->pageDidClose(Page::ReviewDetail, pf::Value(int64_t{42}));
  EXPECT_FALSE(nav->canPushWithReviewId(pf::Value(int64_t{42})));
  nav->pageDidClose(Page::ReviewDetail, pf::Value(int64_t{42}));
  EXPECT_TRUE(nav->canPushWithReviewId(pf::Value(int64_t{42})));
  nav->pageDidClose(Page::ReviewDetail, pf::Value(int64_t{42}));  // harmless

  nav->removeAllPages();
  EXPECT_TRUE(nav->canPushWithProductId(pf::Value("P100")));
  EXPECT_TRUE(nav->canPushWithWithUserId(pf::Value("u7")));
}

}  // namespace
