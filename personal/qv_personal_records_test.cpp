/*
 * Checks how loosely typed server data becomes the personal pages' records, by running small
 * tables of input and expected text. Titles, cover addresses and product ids are first put through
 * their helper functions; titles and ids then go through the two book factories as well, so that
 * helper and record must agree. Later tests read whole entries, with good values and with values
 * of the wrong kind, and expect an empty or zero field instead of a failure. The last test fixes
 * the one-day boundary that decides how a note's time is shown.
 */
#include "personal/qv_personal_records.h"

#include <gtest/gtest.h>

#include "foundation/qv_utility.h"
#include "platform/testing/platform_test.h"

namespace {

using namespace qv_personal;

class PersonalRecordsTest : public pf::testing::PlatformTest {};

// Everything from the first marker on goes, not just the marker: in the third case a cut at the
// last one would leave "三体(电子书)第二部". A title that starts with the marker becomes empty, and
// full-width parentheses are not a marker.
TEST_F(PersonalRecordsTest, EbookMarkerIsCutAtItsFirstAsciiForm) {
  const struct {
    const char* title;
    const char* expected;
  } cases[] = {
      {"三体(电子书)", "三体"},
      {"三体(电子书)第二部", "三体"},
      {"三体(电子书)第二部(电子书)", "三体"},
      {"(电子书)三体", ""},
      {"三体", "三体"},
      {"三体（电子书）", "三体（电子书）"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cutEbookMarker(c.title), c.expected) << c.title;
    // The factories read different keys, product_name and bookTitle, but both must give the
    // helper's result.
    auto book = QVCollectionBook::bookWithDicData({{"product_name", c.title}});
    EXPECT_EQ(book->iBookName, c.expected);
    auto noted = QVPersonNoteBook::bookWithInfo({{"bookTitle", c.title}});
    EXPECT_EQ(noted->iTitle, c.expected);
  }
}

// In the third address the directory also carries the marker. It has to stay, since rewriting it
// would point at another path.
TEST_F(PersonalRecordsTest, OnlyTheLastCoverMarkerIsRewritten) {
  const struct {
    const char* url;
    const char* expected;
  } cases[] = {
      {"http://h/a.jpg", "http://h/a.jpg"},
      {"http://h/cover_c_1.jpg", "http://h/cover_e_1.jpg"},
      {"http://h/cover_c_/cover_c_1.jpg", "http://h/cover_c_/cover_e_1.jpg"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(coverAddress(c.url), c.expected) << c.url;
}

// 3000000000 is above 2147483647, the largest signed 32-bit value, so a narrower integer on the
// way would spoil it. A double passes when it is whole, as 3000000000.0 is and 1.5 is not.
// Negative, partly numeric, missing and list values all give "".
TEST_F(PersonalRecordsTest, ProductIdsAreDecimalTextOverSixtyFourBits) {
  const struct {
    pf::Value id;
    const char* expected;
  } cases[] = {
      {pf::Value(1900001), "1900001"},
      {pf::Value("1900001"), "1900001"},
      {pf::Value(int64_t(3000000000)), "3000000000"},
      {pf::Value("3000000000"), "3000000000"},
      {pf::Value(3000000000.0), "3000000000"},
      {pf::Value("12abc"), ""},
      {pf::Value("-5"), ""},
      {pf::Value(-5), ""},
      {pf::Value(1.5), ""},
      {pf::Value(), ""},
      {pf::Value(pf::Array{}), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(productIdText(c.id), c.expected) << c.id.description();
    EXPECT_EQ(QVCollectionBook::bookWithDicData({{"product_id", c.id}})->iBookId, c.expected);
    EXPECT_EQ(QVPersonNoteBook::bookWithInfo({{"productId", c.id}})->iBookId, c.expected);
  }
}

TEST_F(PersonalRecordsTest, FavouriteEntryIsReadWithWrongKindsAsEmpty) {
  auto book = QVCollectionBook::bookWithDicData({{"product_name", "书(电子书)"},
                                                 {"product_id", 7},
                                                 {"cover", "c"},
                                                 {"imgUrl", "i"},
                                                 {"author", "作者"},
                                                 {"editor_recommend", "荐"}});
  EXPECT_EQ(book->iBookName, "书");
  EXPECT_EQ(book->iBookId, "7");
  EXPECT_EQ(book->iCoverUrl, "c");
  EXPECT_EQ(book->iImgUrl, "i");
  EXPECT_EQ(book->iAuthorName, "作者");
  EXPECT_EQ(book->iRecommandPhrase, "荐");
  EXPECT_FALSE(book->isCancel);

  // Text fields do not convert: the number 5 as a name reads as "", whereas the product id above
  // turned the number 7 into "7". The id is absent here and is empty too.
  auto bad = QVCollectionBook::bookWithDicData(
      {{"product_name", 5}, {"imgUrl", pf::Dictionary{}}, {"author", pf::Array{}}});
  EXPECT_EQ(bad->iBookName, "");
  EXPECT_EQ(bad->iImgUrl, "");
  EXPECT_EQ(bad->iAuthorName, "");
  EXPECT_EQ(bad->iBookId, "");
}

TEST_F(PersonalRecordsTest, NoteRecordsKeepSixtyFourBitTimesAndReadBadValuesAsEmpty) {
  auto book = QVPersonNoteBook::bookWithInfo({{"bookTitle", "书"},
                                              {"bookAuthor", "作者"},
                                              {"modifyTime", int64_t(5000000000)},
                                              {"imgUrl", "u"},
                                              {"count", "12"},
                                              {"productId", "3000000000"}});
  EXPECT_EQ(book->iTime, 5000000000);
  EXPECT_EQ(book->iNoteCount, "12");
  EXPECT_EQ(book->iBookId, "3000000000");
  EXPECT_EQ(book->iImagUrl, "u");

  // An unusable count falls back to the text "0", not to "".
  auto odd = QVPersonNoteBook::bookWithInfo({{"count", "x"}, {"imgUrl", 3}, {"modifyTime", pf::Array{}}});
  EXPECT_EQ(odd->iNoteCount, "0");
  EXPECT_EQ(odd->iImagUrl, "");
  EXPECT_EQ(odd->iTime, 0);

  auto note = QVPersonNoteInfo::noteWithInfo(
      {{"callOutInfo", "段落"}, {"noteInfo", "批注"}, {"modifyTime", int64_t(4000000000)}});
  EXPECT_EQ(note->iBookContent, "段落");
  EXPECT_EQ(note->iNoteContent, "批注");
  EXPECT_EQ(note->iModifeTime, 4000000000);
  auto wrong = QVPersonNoteInfo::noteWithInfo({{"callOutInfo", 1}, {"noteInfo", pf::Dictionary{}}});
  EXPECT_EQ(wrong->iBookContent, "");
  EXPECT_EQ(wrong->iNoteContent, "");
}

TEST_F(PersonalRecordsTest, ListsKeepOnlyDictionaryEntries) {
  EXPECT_TRUE(dictionariesOf(pf::Value("x")).empty());
  EXPECT_TRUE(dictionariesOf(pf::Value(pf::Dictionary{{"a", 1}})).empty());
  // Of the four elements only the dictionary survives; the number, the text and the nested list
  // are skipped without ending the walk.
  auto entries = dictionariesOf(pf::Value(pf::Array{1, "t", pf::Dictionary{{"a", 1}}, pf::Array{}}));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].get("a").integerValue(), 1);
  EXPECT_TRUE(dictionaryAt(pf::Dictionary{{"data", "x"}}, "data").isEmpty());
}

// A distance of exactly 86400 seconds still shows the clock, in the past and in the future; one
// second more shows the day. The second case depends on the cut of `now`: with the fraction kept
// the distance would be 86400.75 and already past the limit.
TEST_F(PersonalRecordsTest, LatestNoteShowsTheClockWithinADayAndTheDayBeyond) {
  const double now = 1700000000.75;  // cut to whole seconds
  const int64_t base = 1700000000;
  const auto full = [](int64_t t) { return QVUtility::timeFromTimestamp(double(t)); };
  const struct {
    int64_t time;
    bool day;
  } cases[] = {
      {base, false},
      {base - 86400, false},
      {base - 86401, true},
      {base + 86400, false},
      {base + 86401, true},
  };
  for (const auto& c : cases) {
    // The expected text is taken from the full formatted time, day before the comma and clock
    // after it, so the test holds in whatever time zone it runs.
    const std::string text = full(c.time);
    const size_t comma = text.find(',');
    const std::string expected = c.day ? text.substr(0, comma) : text.substr(comma + 1);
    EXPECT_EQ(latestNoteTimeText(c.time, now), expected) << c.time;
  }
  EXPECT_EQ(noteDateText(base), full(base).substr(0, full(base).find(',')));
  EXPECT_EQ(noteDateText(base).size(), 10u);
  // The order of the two times matters: a day from the first to the second is true, a day the
  // other way is false.
  EXPECT_TRUE(isOneDayFromTime(0, 86400.5));
  EXPECT_FALSE(isOneDayFromTime(86400, 0));
}

}  // namespace
