/*
 * Drives the shared record of open pages through opens and closes and checks which pushes it then
 * allows. The tests mix numbers and text for the same id, because the record compares ids by their
 * text. They cover repeated pages, kinds kept apart, closing out of order and the log line that
 * follows a change of the review details.
 */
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
  // Screens must reach the same object, or a page recorded through one reference would be unknown
  // through another.
  EXPECT_EQ(nav, Nav::defaultNavigation());
  EXPECT_TRUE(nav->canPushWithProductId(pf::Value("P100")));
  EXPECT_TRUE(nav->canPushWithReviewId(pf::Value(int64_t{42})));
  EXPECT_TRUE(nav->canPushWithWithUserId(pf::Value("u7")));

  nav->pageDidOpen(Page::MoreReviews, pf::Value("P100"));
  nav->pageDidOpen(Page::ReviewDetail, pf::Value(int64_t{42}));
  nav->pageDidOpen(Page::Person, pf::Value("u7"));
  struct Case {
    // A pointer to the member function lets one table put the different questions.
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
  // The Ref is dereferenced first because .* needs the object itself; the id is printed when a
  // case fails.
  for (const auto& c : cases) EXPECT_EQ(((*nav).*c.test)(c.id), c.can) << c.id.description();

  // The same page twice stays recorded until both have closed.
  nav->pageDidOpen(Page::ReviewDetail, pf::Value("42"));
  // Review 42 is now recorded twice, once from a number and once from text, both under "42". The
  // count goes from 2 to 1 here, and only the next close frees the id.
  nav->pageDidClose(Page::ReviewDetail, pf::Value(int64_t{42}));
  EXPECT_FALSE(nav->canPushWithReviewId(pf::Value(int64_t{42})));
  nav->pageDidClose(Page::ReviewDetail, pf::Value(int64_t{42}));
  EXPECT_TRUE(nav->canPushWithReviewId(pf::Value(int64_t{42})));
  // No entry for 42 is left, so the close returns before it could lower a count.
  nav->pageDidClose(Page::ReviewDetail, pf::Value(int64_t{42}));  // harmless

  nav->removeAllPages();
  // P100 and u7 were never closed one by one, so only removeAllPages can have freed them.
  EXPECT_TRUE(nav->canPushWithProductId(pf::Value("P100")));
  EXPECT_TRUE(nav->canPushWithWithUserId(pf::Value("u7")));
}

// Book 10001 is recorded under two kinds at once, and closing one must leave the other blocked.
TEST_F(QVBookReviewsControllerNavigationTest, TheStoresBookDetailIsAKindOfItsOwn) {
  auto nav = Nav::defaultNavigation();
  nav->pageDidOpen(Page::BookDetail, pf::Value(int64_t{10001}));
  EXPECT_FALSE(nav->canPushBookWithProductId(pf::Value("10001")));
  EXPECT_TRUE(nav->canPushWithProductId(pf::Value("10001"))) << "the book's review list is another page";
  nav->pageDidOpen(Page::MoreReviews, pf::Value("10001"));
  nav->pageDidClose(Page::BookDetail, pf::Value("10001"));
  EXPECT_TRUE(nav->canPushBookWithProductId(pf::Value(int64_t{10001})));
  EXPECT_FALSE(nav->canPushWithProductId(pf::Value(int64_t{10001})));
}

// Two tabs each hold a chain of screens; pages close in any order, each
// taking away its own entry and no other page's.
TEST_F(QVBookReviewsControllerNavigationTest, PagesOfTwoTabsClosedOutOfOrderLeaveTheRightIdsOpen) {
  auto nav = Nav::defaultNavigation();
  // Tab A: review 1, its author, review 2; then tab B: review 3 and review 4.
  nav->pageDidOpen(Page::ReviewDetail, pf::Value(int64_t{1}));
  nav->pageDidOpen(Page::Person, pf::Value("u9"));
  nav->pageDidOpen(Page::ReviewDetail, pf::Value(int64_t{2}));
  nav->pageDidOpen(Page::ReviewDetail, pf::Value("3"));
  nav->pageDidOpen(Page::ReviewDetail, pf::Value("4"));

  // Tab A goes back to its root while B stays: the last entries recorded
  // are B's, yet B's pages stay blocked and A's open again.
  nav->pageDidClose(Page::ReviewDetail, pf::Value(int64_t{2}));
  nav->pageDidClose(Page::Person, pf::Value("u9"));
  nav->pageDidClose(Page::ReviewDetail, pf::Value(int64_t{1}));
  struct Case {
    const char* id;
    bool can;
  };
  // The ids are asked as text although 1 and 2 were recorded as numbers.
  for (const Case& c : {Case{"1", true}, Case{"2", true}, Case{"3", false}, Case{"4", false}}) {
    EXPECT_EQ(nav->canPushWithReviewId(pf::Value(c.id)), c.can) << c.id;
  }
  EXPECT_TRUE(nav->canPushWithWithUserId(pf::Value("u9")));
  // Logged when review 4 opened; the order is that of the map's sorted text keys.
  EXPECT_TRUE(logsContain("bookReviews: (1, 2, 3, 4)"));
  // Logged by the close of review 1. The close of review 2 before it left 1, 3 and 4, and the
  // person page in between logs nothing.
  EXPECT_TRUE(logsContain("bookReviews: (3, 4)")) << "the open review details after each change";

  // Opened as text and closed as a number: the same entry is found.
  nav->pageDidClose(Page::ReviewDetail, pf::Value(int64_t{4}));
  nav->pageDidClose(Page::ReviewDetail, pf::Value("3"));
  EXPECT_TRUE(nav->canPushWithReviewId(pf::Value(int64_t{3})));
  EXPECT_TRUE(nav->canPushWithReviewId(pf::Value(int64_t{4})));
  // With the last detail closed, the list between the brackets is empty.
  EXPECT_TRUE(logsContain("bookReviews: ()"));
}

}  // namespace
