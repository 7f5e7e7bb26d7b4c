// The account's paged lists of the personal tab.
//
//   getFavList   pageNum (from 1), pageSize (1 to 50), logged in: the
//       favourites "addFavoriteNew" keeps, latest first, at data.favoriteList
//       (product_id, product_name, author, cover, imgUrl, editor_recommend)
//       with data.totalNum. An account without favourites is answered with
//       an error whose message is "没有收藏". A favourite whose book left the
//       catalogue is still listed, by its id.
//   getPersonalBookNoteInfoList  pageNum, pageSize, versionTime (0 or absent:
//       now): the books with notes or underlines (the synced marks that are
//       no bookmarks) as they stood at that version, the book of the latest
//       note first, at data.bookNoteInfoList (productId, bookTitle,
//       bookAuthor, imgUrl, modifyTime, count), the number of books at
//       data.bookNo and the version listed at data.versionTime.
//   getPersonalBookNoteInfo  productId, pageNo, pageSize, versionTime (as
//       above): the book's notes as at that version, latest first, at
//       data.bookNoteInfo (callOutInfo, noteInfo, modifyTime), their number
//       at data.count and the version at data.versionTime.
//
// "As at a version": a note counts when it was first stored at or before
// the version and not deleted by then; a change after the version neither
// adds nor drops it, so later pages asked with the version of the first
// never shift. The time of a note is the version of its last change, or of
// its first storing when it changed after the listed version.
#include <algorithm>
#include <cmath>

#include "tools/bookstore/action_support.h"
#include "tools/bookstore/actions_sync.h"

namespace bookstore {
namespace {

constexpr int64_t kMaxPageSize = 50;
constexpr int kNoFavourites = 3001;

struct Page {
  size_t first = 0;
  size_t size = 0;
};

std::optional<Page> pageParams(const Call& call, const std::string& pageName) {
  const auto page = integerParam(call, pageName, 1, 1000000);
  const auto size = integerParam(call, "pageSize", 1, kMaxPageSize);
  if (!page || !size) return std::nullopt;
  return Page{size_t((*page - 1) * *size), size_t(*size)};
}

// The version a list stands at: the one asked for, or now.
std::optional<int64_t> listedVersion(const Call& call) {
  if (!call.param("versionTime")) return 0;
  return integerParam(call, "versionTime", 0, INT64_MAX);
}

struct Note {
  std::string place;
  int64_t time = 0;
  json form;
};

// The notes of the book's state as at `version`, latest first.
std::vector<Note> notesAt(const json& state, int64_t version) {
  std::vector<Note> notes;
  for (const auto& [place, entry] : state["marks"].items()) {
    if (!entry.is_object() || entry.value("bookmark", true)) continue;
    const int64_t stamp = entry.value("stamp", int64_t(0));
    const int64_t added = entry.value("added", stamp);
    const bool deleted = entry["form"].value("status", 0) == 3;
    if (added > version || (deleted && stamp <= version)) continue;
    notes.push_back({place, stamp <= version ? stamp : added, entry["form"]});
  }
  std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
    return a.time != b.time ? a.time > b.time : a.place < b.place;
  });
  return notes;
}

// The books whose synced state the account has: the catalogue's, and those
// it once had (a mark of a book no longer sold is still the user's).
std::vector<int64_t> bookIdsWithState(Bookstore& store, int64_t accountId) {
  std::vector<int64_t> ids;
  const std::string prefix = "sync/" + std::to_string(accountId) + "/";
  for (const std::string& name : store.database().settingNames(prefix)) {
    if (auto id = parseInteger(std::string_view(name).substr(prefix.size()))) ids.push_back(*id);
  }
  return ids;
}

json bookFields(Bookstore& store, int64_t productId) {
  const Book* book = store.catalog().book(productId);
  if (!book) return {{"bookName", ""}, {"author", ""}, {"imgUrl", ""}, {"editorRecommend", ""}};
  return store.catalog().bookForReply(*book, store.url());
}

Reply getFavList(Bookstore& store, const Call& call) {
  if (!call.account) return notLoggedIn();
  const auto page = pageParams(call, "pageNum");
  if (!page) return badParameter("pageNum");
  auto ids = store.database().favourites(call.account->id);
  if (ids.empty()) return error(kNoFavourites, "没有收藏");
  std::reverse(ids.begin(), ids.end());
  json list = json::array();
  for (size_t i = page->first; i < ids.size() && i < page->first + page->size; ++i) {
    const json book = bookFields(store, ids[i]);
    const std::string img = book.value("imgUrl", "");
    list.push_back({{"product_id", ids[i]},
                    {"product_name", book.value("bookName", "")},
                    {"author", book.value("author", "")},
                    {"cover", img},
                    {"imgUrl", img},
                    {"editor_recommend", book.value("editorRecommend", "")}});
  }
  return ok({{"favoriteList", list}, {"totalNum", ids.size()}});
}

// The version now of the account's notes: the latest of its books', never
// behind the clock.
int64_t versionNow(const std::vector<json>& states) {
  int64_t version = int64_t(std::floor(nowSeconds()));
  for (const json& state : states) version = std::max(version, state["version"].get<int64_t>());
  return version;
}

Reply getPersonalBookNoteInfoList(Bookstore& store, const Call& call) {
  if (!call.account) return notLoggedIn();
  const auto page = pageParams(call, "pageNum");
  if (!page) return badParameter("pageNum");
  auto version = listedVersion(call);
  if (!version) return badParameter("versionTime");
  const auto ids = bookIdsWithState(store, call.account->id);
  std::vector<json> states;
  for (int64_t id : ids) states.push_back(syncedState(store, call.account->id, id));
  if (*version == 0) version = versionNow(states);
  struct Row {
    int64_t productId;
    int64_t time;
    size_t count;
  };
  std::vector<Row> rows;
  for (size_t i = 0; i < ids.size(); ++i) {
    const auto notes = notesAt(states[i], *version);
    if (!notes.empty()) rows.push_back({ids[i], notes.front().time, notes.size()});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.time != b.time ? a.time > b.time : a.productId < b.productId;
  });
  json list = json::array();
  for (size_t i = page->first; i < rows.size() && i < page->first + page->size; ++i) {
    const json book = bookFields(store, rows[i].productId);
    list.push_back({{"productId", rows[i].productId},
                    {"bookTitle", book.value("bookName", "")},
                    {"bookAuthor", book.value("author", "")},
                    {"imgUrl", book.value("imgUrl", "")},
                    {"modifyTime", rows[i].time},
                    {"count", rows[i].count}});
  }
  return ok({{"bookNoteInfoList", list}, {"bookNo", rows.size()}, {"versionTime", *version}});
}

Reply getPersonalBookNoteInfo(Bookstore& store, const Call& call) {
  if (!call.account) return notLoggedIn();
  const auto productId = integerParam(call, "productId", 1, INT64_MAX);
  if (!productId) return badParameter("productId");
  const auto page = pageParams(call, "pageNo");
  if (!page) return badParameter("pageNo");
  auto version = listedVersion(call);
  if (!version) return badParameter("versionTime");
  const json state = syncedState(store, call.account->id, *productId);
  if (*version == 0) version = versionNow({state});
  const auto notes = notesAt(state, *version);
  json list = json::array();
  for (size_t i = page->first; i < notes.size() && i < page->first + page->size; ++i) {
    list.push_back({{"callOutInfo", notes[i].form.value("callOutInfo", "")},
                    {"noteInfo", notes[i].form.value("noteInfo", "")},
                    {"modifyTime", notes[i].time}});
  }
  return ok({{"bookNoteInfo", list}, {"count", notes.size()}, {"versionTime", *version}});
}

}  // namespace

size_t syncedNoteCount(Bookstore& store, int64_t accountId) {
  size_t count = 0;
  for (int64_t id : bookIdsWithState(store, accountId)) {
    count += notesAt(syncedState(store, accountId, id), INT64_MAX).size();
  }
  return count;
}

std::vector<int64_t> accountsWithSyncedState(Bookstore& store) {
  std::vector<int64_t> ids;
  const std::string prefix = "sync/";
  for (const std::string& name : store.database().settingNames(prefix)) {
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    if (auto id = parseInteger(rest.substr(0, rest.find('/')))) {
      if (ids.empty() || ids.back() != *id) ids.push_back(*id);
    }
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

void registerPersonalListActions(Bookstore& store) {
  store.addAction("getFavList", getFavList);
  store.addAction("getPersonalBookNoteInfoList", getPersonalBookNoteInfoList);
  store.addAction("getPersonalBookNoteInfo", getPersonalBookNoteInfo);
}

}  // namespace bookstore
