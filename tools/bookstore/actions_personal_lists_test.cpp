// The personal tab's paged lists against the bookstore: favourites kept by
// "addFavoriteNew", and the books with notes and a book's notes read from
// the account's synced marks, paged as at the version of their first page.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tools/bookstore/actions_sync.h"
#include "tools/bookstore/envelope.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

// Drives the list actions by posting requests to a running bookstore and reading the replies back.
// The tests log in, seed favourites or synced notes straight into the store, then ask page after
// page and compare the joined columns with what was seeded. One helper reads just the status code
// for the refusals, another insists on success and hands over the data, and a third turns one
// field of a list into strings. The note tests move the sync clock ahead between seedings, so that
// the order of the books is known.
class PersonalListsTest : public testing::BookstoreTest {
 protected:
  // Books the catalogue does not sell (any more): ids a list still names.
  static constexpr int64_t kFirstGoneId = 20001;

  // Answers -1 when the reply or its status is no dictionary, so a malformed reply cannot pass for
  // the success code 0.
  int64_t code(const pf::Dictionary& params) {
    const pf::Value reply = post(params);
    const pf::Dictionary* body = reply.dictionary();
    if (!body) return -1;
    return body->get("status").dictionary() ? body->get("status").dictionary()->get("code").integerValue() : -1;
  }
  // For replies that must succeed. The checks record a failure without stopping the test, and a
  // reply without a data dictionary gives an empty one, so the caller's own comparisons fail next.
  pf::Dictionary data(const pf::Dictionary& params) {
    const pf::Value reply = post(params);
    EXPECT_TRUE(reply.dictionary()) << "no reply";
    if (!reply.dictionary()) return {};
    EXPECT_EQ(reply.dictionary()->get("status").dictionary()->get("code").integerValue(), 0);
    const pf::Value value = reply.dictionary()->get("data");
    return value.dictionary() ? *value.dictionary() : pf::Dictionary();
  }
  // Reads the field of each entry as text, which is why ids and counts are compared with strings
  // such as "10001" below. A missing list gives an empty column.
  static std::vector<std::string> column(const pf::Dictionary& data, const char* list, const char* key) {
    std::vector<std::string> out;
    const pf::Value value = data.get(list);
    if (!value.array()) return out;
    for (const auto& entry : value.array()->values()) out.push_back(entry.dictionary()->get(key).stringValue().utf8());
    return out;
  }
  static pf::Dictionary favPage(int64_t page) {
    return {{"action", "getFavList"}, {"pageNum", page}, {"pageSize", 20}};
  }
  // A version of 0 asks for the lists as they stand now; later pages pass on the version the first
  // reply gave.
  static pf::Dictionary notesPage(int64_t page, int64_t version) {
    return {{"action", "getPersonalBookNoteInfoList"}, {"pageNum", page}, {"pageSize", 20}, {"versionTime", version}};
  }
};

TEST_F(PersonalListsTest, FavouritesPageLatestFirstAndTheEmptyListIsAnError) {
  const Account account = loginAs("fav@example.com");
  const pf::Value none = post(favPage(1));
  ASSERT_TRUE(none.dictionary());
  const pf::Value status = none.dictionary()->get("status");
  EXPECT_NE(status.dictionary()->get("code").integerValue(), 0);
  EXPECT_EQ(status.dictionary()->get("message").stringValue().utf8(), "没有收藏");

  // These ids go into the database directly, because "addFavoriteNew" refuses an id the catalogue
  // lacks, as the 999999 case below shows.
  for (int64_t i = 0; i < 44; ++i) store().database().addFavourite(account.id, kFirstGoneId + i);
  EXPECT_EQ(code({{"action", "addFavoriteNew"}, {"productId", "10001"}}), 0);
  std::vector<size_t> sizes;
  std::vector<std::string> ids;
  for (int64_t page = 1; page <= 4; ++page) {
    // With 45 favourites and 20 to a page, page 3 starts at index 40 and holds 5. Page 4 starts at
    // 60, past the end, and is still a success with the full total.
    const pf::Dictionary d = data(favPage(page));
    EXPECT_EQ(d.get("totalNum").integerValue(), 45);
    const auto pageIds = column(d, "favoriteList", "product_id");
    sizes.push_back(pageIds.size());
    ids.insert(ids.end(), pageIds.begin(), pageIds.end());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{20, 20, 5, 0}));
  ASSERT_EQ(ids.size(), 45u);
  EXPECT_EQ(ids.front(), "10001") << "the latest favourite comes first";
  // The first id added is the oldest favourite, so it closes the last page.
  EXPECT_EQ(ids.back(), std::to_string(kFirstGoneId));

  const pf::Dictionary first = data(favPage(1));
  const pf::Dictionary book = *first.get("favoriteList").array()->at(0).dictionary();
  const Book* known = store().catalog().book(10001);
  EXPECT_EQ(book.get("product_name").stringValue().utf8(), known->bookName);
  EXPECT_EQ(book.get("author").stringValue().utf8(), known->author);
  EXPECT_NE(book.get("imgUrl").stringValue().utf8().find("cover_c_"), std::string::npos);

  EXPECT_EQ(code({{"action", "deleteFavorite"}, {"productId", "10001"}}), 0);
  EXPECT_EQ(data(favPage(1)).get("totalNum").integerValue(), 44);
  EXPECT_EQ(code({{"action", "addFavoriteNew"}, {"productId", "999999"}}), kBadParameter);
  // Just outside each range: pages count from 1, and a page holds at most 50 entries.
  EXPECT_EQ(code({{"action", "getFavList"}, {"pageNum", 0}, {"pageSize", 20}}), kBadParameter);
  EXPECT_EQ(code({{"action", "getFavList"}, {"pageNum", 1}, {"pageSize", 51}}), kBadParameter);
}

TEST_F(PersonalListsTest, ListsNeedALogin) {
  for (const char* action : {"getFavList", "getPersonalBookNoteInfoList", "getPersonalBookNoteInfo"}) {
    // The actions name their page parameter differently, so both names are sent and one request
    // fits all three. The login is checked before the parameters.
    EXPECT_EQ(code({{"action", action}, {"pageNum", 1}, {"pageNo", 1}, {"pageSize", 20}, {"productId", 10001}}),
              kNotLoggedIn)
        << action;
  }
}

TEST_F(PersonalListsTest, BooksWithNotesPageAsAtTheFirstVersion) {
  const Account account = loginAs("notes@example.com");
  const pf::Dictionary empty = data(notesPage(1, 0));
  // Unlike the favourites, an account without notes gets a success with an empty list.
  EXPECT_EQ(empty.get("bookNo").integerValue(), 0);
  EXPECT_EQ(empty.get("bookNoteInfoList").array()->count(), 0u);

  // Each book's notes a second after the last one's.
  for (int64_t i = 0; i < 45; ++i) {
    // The growing offset gives each book a later time than the one before, and i % 3 gives it 1 to
    // 3 notes.
    setSyncClockAhead(store(), double(i));
    seedSyncNotes(store(), account.id, kFirstGoneId + i, 1 + int(i % 3));
  }
  const pf::Dictionary first = data(notesPage(1, 0));
  const int64_t version = first.get("versionTime").integerValue();
  EXPECT_GT(version, 0);
  EXPECT_EQ(first.get("bookNo").integerValue(), 45);
  auto ids = column(first, "bookNoteInfoList", "productId");
  ASSERT_EQ(ids.size(), 20u);
  EXPECT_EQ(ids.front(), std::to_string(kFirstGoneId + 44)) << "the latest note's book first";
  const auto counts = column(first, "bookNoteInfoList", "count");
  // The last book has i = 44, and 44 % 3 is 2, so it has 3 notes.
  EXPECT_EQ(counts.front(), std::to_string(1 + 44 % 3));

  // A note made between the pages moves its book to the top of a new list
  // but does not shift the pages of the old one.
  setSyncClockAhead(store(), 100);
  // This book already has a note at the same place, so the seeding changes that note. Seen from
  // the older version, the note falls back to the time it was first stored.
  seedSyncNotes(store(), account.id, kFirstGoneId, 1);
  // These notes were first stored after the listed version, so the pages below must leave the book
  // out and still count 45.
  seedSyncNotes(store(), account.id, 10001, 2);
  for (int64_t page = 2; page <= 3; ++page) {
    const pf::Dictionary next = data(notesPage(page, version));
    EXPECT_EQ(next.get("bookNo").integerValue(), 45);
    EXPECT_EQ(next.get("versionTime").integerValue(), version);
    const auto more = column(next, "bookNoteInfoList", "productId");
    ids.insert(ids.end(), more.begin(), more.end());
  }
  ASSERT_EQ(ids.size(), 45u);
  std::set<std::string> distinct(ids.begin(), ids.end());
  EXPECT_EQ(distinct.size(), 45u) << "no book twice, none lost";
  // The first book stays last although its note has just changed, since its place follows the
  // first storing.
  EXPECT_EQ(ids.back(), std::to_string(kFirstGoneId));

  const pf::Dictionary fresh = data(notesPage(1, 0));
  EXPECT_EQ(fresh.get("bookNo").integerValue(), 46);
  const auto top = column(fresh, "bookNoteInfoList", "productId");
  const auto titles = column(fresh, "bookNoteInfoList", "bookTitle");
  ASSERT_GE(top.size(), 2u);
  // Both books were seeded at the same clock offset, so either may lead; the checks below find the
  // catalogue's book in whichever row it landed.
  EXPECT_TRUE((top[0] == "10001" || top[0] == std::to_string(kFirstGoneId)));
  const size_t known = top[0] == "10001" ? 0 : 1;
  EXPECT_EQ(top[known], "10001");
  EXPECT_EQ(titles[known], store().catalog().book(10001)->bookName);
  EXPECT_EQ(column(fresh, "bookNoteInfoList", "count")[known], "2");
}

TEST_F(PersonalListsTest, ABooksNotesPageAsAtTheirVersionAndLeaveBookmarksOut) {
  const Account account = loginAs("book@example.com");
  seedSyncNotes(store(), account.id, 10001, 45);
  const auto page = [&](int64_t no, int64_t version) {
    return data({{"action", "getPersonalBookNoteInfo"},
                 {"productId", "10001"},
                 {"pageNo", no},
                 {"pageSize", 20},
                 {"versionTime", version}});
  };
  const pf::Dictionary first = page(1, 0);
  EXPECT_EQ(first.get("count").integerValue(), 45);
  const int64_t version = first.get("versionTime").integerValue();
  auto passages = column(first, "bookNoteInfo", "callOutInfo");
  seedSyncNotes(store(), account.id, 10001, 1);  // the same place again: a change, not a new note
  const pf::Dictionary second = page(2, version);
  const pf::Dictionary third = page(3, version);
  // The 45 notes split into 20, 20 and 5, and the change made in between moves none of them to
  // another page.
  EXPECT_EQ(column(second, "bookNoteInfo", "callOutInfo").size(), 20u);
  EXPECT_EQ(column(third, "bookNoteInfo", "callOutInfo").size(), 5u);
  for (const auto& d : {second, third}) {
    const auto more = column(d, "bookNoteInfo", "callOutInfo");
    passages.insert(passages.end(), more.begin(), more.end());
  }
  // 45 different passages show that no note was repeated or skipped between the pages.
  EXPECT_EQ(std::set<std::string>(passages.begin(), passages.end()).size(), 45u);
  const auto comments = column(first, "bookNoteInfo", "noteInfo");
  EXPECT_TRUE(std::count(comments.begin(), comments.end(), "") > 0) << "underlines come with empty comments";

  // A bookmark is no note.
  EXPECT_EQ(code({{"action", "updateBookCloudSyncReadInfo"},
                  {"productId", "10001"},
                  {"versionTime", syncedState(store(), account.id, 10001)["version"].get<int64_t>()},
                  {"markInfo", R"([{"chaptersIndex":0,"characterIndex":3,"status":1,"clientOperateTime":1.0}])"}}),
            0);
  // The count is asked as of now, so the new mark is left out for being a bookmark, not for being
  // too recent.
  EXPECT_EQ(page(1, 0).get("count").integerValue(), 45);
  EXPECT_EQ(code({{"action", "getPersonalBookNoteInfo"}, {"productId", "x"}, {"pageNo", 1}, {"pageSize", 20}}),
            kBadParameter);
}

}  // namespace
}  // namespace bookstore
