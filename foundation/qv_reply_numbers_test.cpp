/*
 * Pins the edges of the number readers and of the count texts: the last value accepted, the first
 * one refused, and input that would overflow a plain cast. Tables of cases drive the integer
 * reader and the texts, while the thin readers built on integer() get single checks, since they
 * add only bounds and a fallback.
 */
#include "foundation/qv_reply_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using QVReplyNumbers::integer;

// Every kind of value a reply can hold, read as an integer in [-10, 1e12].
TEST(ReplyNumbersTest, IntegersAreReadOnlyWhenWholeFiniteAndInRange) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    pf::Value value;
    std::optional<int64_t> expected;
  };
  // -10 and -11, and 1000000000000 and the number after it, sit on either side of the bounds,
  // showing that both ends are included. The double 9223372036854775808.0 is 2^63, the first one
  // too large for int64_t. The text of 23 digits overflows inside from_chars, before the range
  // check.
  const Case cases[] = {
      {pf::Value(42), 42},
      {pf::Value(-10), -10},
      {pf::Value(-11), std::nullopt},
      {pf::Value(int64_t{1000000000000}), int64_t{1000000000000}},
      {pf::Value(int64_t{1000000000001}), std::nullopt},
      {pf::Value(7.0), 7},
      {pf::Value(7.5), std::nullopt},
      {pf::Value(1e300), std::nullopt},
      {pf::Value(-1e300), std::nullopt},
      {pf::Value(kNaN), std::nullopt},
      {pf::Value(kInf), std::nullopt},
      {pf::Value(9223372036854775808.0), std::nullopt},
      {pf::Value("123"), 123},
      {pf::Value("-3"), -3},
      {pf::Value("12abc"), std::nullopt},
      {pf::Value(""), std::nullopt},
      {pf::Value("99999999999999999999999"), std::nullopt},
      {pf::Value(true), std::nullopt},
      {pf::Value(), std::nullopt},
  };
  for (const auto& c : cases) {
    // The description names the failing row, as the line number is the same for all of them.
    EXPECT_EQ(integer(c.value, -10, 1000000000000), c.expected) << c.value.description();
  }
}

TEST(ReplyNumbersTest, CountsTimesAndRealsKeepToTheirRanges) {
  EXPECT_EQ(QVReplyNumbers::count(pf::Value(-5)), 0);
  // Fourteen nines lie below 2^53 (9007199254740992), so the count is kept in full.
  EXPECT_EQ(QVReplyNumbers::count(pf::Value(99999999999999LL)), 99999999999999LL);
  EXPECT_EQ(QVReplyNumbers::count(pf::Value(uint64_t{1} << 63)), 0) << "past 2^53 is no count";
  // A text that is no number gives the caller's fallback instead of 0.
  EXPECT_EQ(QVReplyNumbers::count(pf::Value("x"), 3), 3);
  EXPECT_EQ(QVReplyNumbers::bytes(pf::Value(1048576.0)), 1048576u);
  EXPECT_EQ(QVReplyNumbers::bytes(pf::Value(1e300)), 0u);
  EXPECT_EQ(QVReplyNumbers::seconds(pf::Value(1700000000)), 1700000000);
  EXPECT_EQ(QVReplyNumbers::seconds(pf::Value(-1e300)), std::nullopt);
  EXPECT_EQ(QVReplyNumbers::seconds(pf::Value(-1)), std::nullopt);
  EXPECT_EQ(QVReplyNumbers::milliseconds(pf::Value(1700000000123LL)), 1700000000123LL);
  EXPECT_EQ(QVReplyNumbers::milliseconds(pf::Value(int64_t{1} << 62)), std::nullopt);
  EXPECT_EQ(QVReplyNumbers::real(pf::Value(0.25), 0, 1), 0.25);
  EXPECT_EQ(QVReplyNumbers::real(pf::Value("0.5"), 0, 1), 0.5);
  EXPECT_EQ(QVReplyNumbers::real(pf::Value(1e30), 0, 1), std::nullopt);
  // NaN is neither below 0 nor above 1, so this case fails if real() loses its finite check.
  EXPECT_EQ(QVReplyNumbers::real(pf::Value(std::numeric_limits<double>::quiet_NaN()), 0, 1), std::nullopt);
}

TEST(CountTextTest, CountsAndBadgesAreCapped) {
  struct Case {
    int64_t value;
    const char* count;
    const char* badge;
  };
  // 99 and 100 bracket the badge's cap, 99999999 and 100000000 the label's. Zero differs between
  // the two: the label reads "0", the badge is empty.
  const Case cases[] = {
      {-5, "0", ""},
      {0, "0", ""},
      {1, "1", "1"},
      {99, "99", "99"},
      {100, "100", "99+"},
      {99999999, "99999999", "99+"},
      {100000000, "99999999+", "99+"},
      {99999999999999LL, "99999999+", "99+"},
      {std::numeric_limits<int64_t>::max(), "99999999+", "99+"},
      {std::numeric_limits<int64_t>::min(), "0", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QVCountText::count(c.value), c.count) << c.value;
    EXPECT_EQ(QVCountText::badge(c.value), c.badge) << c.value;
  }
}

}  // namespace
