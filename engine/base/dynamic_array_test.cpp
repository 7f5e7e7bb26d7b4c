#include "engine/base/dynamic_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

bool allZeroFrom(const DynamicArray<unsigned short>& a, int from) {
  for (int i = from; i < a.capacity; ++i) {
    if (a.data[i] != 0) return false;
  }
  return true;
}

TEST(DynamicArrayTest, StartsWith256ZeroedUnits) {
  DynamicArray<unsigned short> a;
  EXPECT_EQ(a.capacity, 256);
  EXPECT_EQ(a.length, 0);
  EXPECT_TRUE(allZeroFrom(a, 0));
}

TEST(DynamicArrayTest, AnArrayOfGivenRoomStartsZeroedAndGrowsAsAnyOther) {
  const unsigned short text[] = {'a', 'b', 'c'};
  for (const int room : {-5, 0, 1, 3, 10}) {
    DynamicArray<unsigned short> a(room);
    EXPECT_EQ(a.capacity, std::max(room, 1)) << room;
    EXPECT_EQ(a.length, 0) << room;
    EXPECT_TRUE(allZeroFrom(a, 0)) << room;
    // Past its room it grows as any other: by 128 units for a small append.
    a.addData(text, 3);
    a.addData(text, 3);
    ASSERT_EQ(a.length, 6) << room;
    EXPECT_EQ(a.data[5], 'c') << room;
    EXPECT_EQ(a.capacity, room >= 6 ? room : std::max(room, 1) + 128) << room;
    EXPECT_TRUE(allZeroFrom(a, 6)) << room;
  }
}

TEST(DynamicArrayTest, GrowthFollowsTheAppendSize) {
  struct Case {
    int fill;      // units appended first
    int append;    // units appended second
    int capacity;  // expected capacity afterwards
  };
  const Case cases[] = {
      {0, 0, 256},      // nothing appended
      {200, 56, 256},   // exactly fills the free room
      {256, 1, 384},    // small append into a full array grows by 128
      {256, 128, 384},  // 128 still grows by 128
      {256, 129, 385},  // larger appends grow exactly to fit
      {100, 1000, 1256},
  };
  for (const Case& c : cases) {
    DynamicArray<unsigned short> a;
    std::vector<unsigned short> first(c.fill, 'x');
    std::vector<unsigned short> second(c.append, 'y');
    EXPECT_EQ(a.addData(first.data(), c.fill), 1);
    EXPECT_EQ(a.addData(second.data(), c.append), 1);
    SCOPED_TRACE(testing::Message() << c.fill << "+" << c.append);
    EXPECT_EQ(a.capacity, c.capacity);
    EXPECT_EQ(a.length, c.fill + c.append);
    EXPECT_TRUE(allZeroFrom(a, a.length));
    if (c.append > 0) {
      EXPECT_EQ(a.data[a.length - 1], 'y');
    }
    if (c.fill > 0) {
      EXPECT_EQ(a.data[0], 'x');
    }
  }
}

TEST(DynamicArrayTest, CopyAndResetAndAssignment) {
  std::vector<unsigned short> text(1000, 'a');
  DynamicArray<unsigned short> a;
  a.addData(text.data(), 1000);
  DynamicArray<unsigned short> copy(a);
  EXPECT_EQ(copy.capacity, 256 + 1000);
  EXPECT_EQ(copy.length, 1000);
  EXPECT_EQ(copy.data[999], 'a');

  DynamicArray<unsigned short> assigned;
  assigned = a;
  // Assigned to itself through a reference, as a caller that cannot tell
  // the two apart would (and without the compiler's self-assignment warning).
  DynamicArray<unsigned short>& same = assigned;
  assigned = same;
  EXPECT_EQ(assigned.length, 1000);
  EXPECT_NE(assigned.data, a.data);

  a.reset();
  EXPECT_EQ(a.capacity, 256);
  EXPECT_EQ(a.length, 0);
  EXPECT_TRUE(allZeroFrom(a, 0));
}

// A moved buffer changes hands: the units are not copied, and what is left
// behind is still a buffer that takes appends.
TEST(DynamicArrayTest, AMoveAssignmentTakesTheBufferOver) {
  std::vector<unsigned short> text(1000, 'a');
  DynamicArray<unsigned short> from;
  from.addData(text.data(), 1000);
  const unsigned short* const units = from.data;
  DynamicArray<unsigned short> to;
  to = std::move(from);
  EXPECT_EQ(to.data, units);
  EXPECT_EQ(to.length, 1000);
  EXPECT_EQ(to.data[999], 'a');
  ASSERT_NE(from.data, nullptr);  // NOLINT(bugprone-use-after-move): left a valid buffer on purpose
  EXPECT_EQ(from.length, 0);
  EXPECT_EQ(from.addData(text.data(), 3), 1);
  EXPECT_EQ(from.length, 3);
}

TEST(DynamicArrayTest, AnExactAssignmentKeepsItsTerminatorAndStillGrows) {
  const unsigned short title[] = {0x7B2C, '1', 0x7AE0};
  DynamicArray<unsigned short> a;
  ASSERT_EQ(a.assignExact(title, 3), 1);
  EXPECT_EQ(a.capacity, 4);
  EXPECT_EQ(a.length, 3);
  EXPECT_EQ(a.data[2], 0x7AE0);
  EXPECT_EQ(a.data[3], 0) << "zero-terminated";
  // An append past the exact room grows as any other.
  a.addData(title, 3);
  EXPECT_EQ(a.length, 6);
  EXPECT_EQ(a.data[5], 0x7AE0);
  EXPECT_TRUE(allZeroFrom(a, 6));

  ASSERT_EQ(a.assignExact(nullptr, 0), 1);
  EXPECT_EQ(a.length, 0);
  EXPECT_EQ(a.data[0], 0);
  EXPECT_EQ(a.assignExact(title, -1), 0);
  EXPECT_EQ(a.assignExact(nullptr, 2), 0);
  EXPECT_EQ(a.length, 0) << "a refused assignment changes nothing";
}

TEST(DynamicArrayTest, RefusesNegativeAndOverflowingCounts) {
  DynamicArray<char> a;
  const char unit = 'z';
  EXPECT_EQ(a.addData(&unit, -1), 0);
  EXPECT_EQ(a.length, 0);
  // Pretend the array is nearly as large as an int32 can count; the append
  // must be refused before anything is allocated or copied.
  const int32_t realCapacity = a.capacity;
  a.capacity = std::numeric_limits<int32_t>::max() - 10;
  a.length = a.capacity;
  EXPECT_EQ(a.addData(&unit, 1), 0);
  EXPECT_EQ(a.length, std::numeric_limits<int32_t>::max() - 10);
  a.capacity = realCapacity;
  a.length = 0;
}

}  // namespace
