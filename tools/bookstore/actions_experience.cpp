// The account's reading experience.
//
//   getExperienceInfoList  token (logged in), pageSize (1 to 50),
//       isIncrement ("true" or "false"), recordTime (ms, 0 or more),
//       referType: with "false" the entries older than recordTime (0: the
//       newest), newest first, and data.isHasNextPage 1 while older ones
//       remain; with "true" the entries just newer than recordTime, the
//       oldest of them first taken, answered newest first (a reader back
//       after a long absence pulls the gap in order, none skipped).
//       data.experienceInfoList ({recordTime, type, remarks}) and
//       data.systemDate (ms).
//   GET /reader/h5/myExperience  token in the query: the figures of the
//       experience page (data.beatOtherReader, a fraction from 0 to 1, and
//       the counts by kind).
//
// The entries: the account's own (kept under a setting: none for a new
// account; the demo reader, kSeededHistoryReader, has a seeded history of
// every type, channel and deletion over four years), then what its other
// actions left: a bought book (type 8), each synced note (6) or underline
// (5) with deletions as status 3. Every entry has a time of its own: equal
// times are spread over the following milliseconds, so paging by time
// never skips nor repeats one.
#include "tools/bookstore/actions_experience.h"

#include <algorithm>
#include <cmath>

#include "tools/bookstore/action_support.h"
#include "tools/bookstore/actions_sync.h"
#include "tools/bookstore/text_util.h"

namespace bookstore {
namespace {

constexpr int64_t kMaxPageSize = 50;
constexpr int64_t kDayMs = 86400000;

std::string entriesKey(int64_t accountId) { return "experience/" + std::to_string(accountId); }

std::string bookName(Bookstore& store, size_t index) {
  const auto& books = store.catalog().books();
  if (books.empty()) return "论语";
  return books[index % books.size()].bookName;
}

// Four years of a reader's history, from a few minutes ago back.
json seededEntries(Bookstore& store) {
  const int64_t now = int64_t(nowSeconds() * 1000);
  json out = json::array();
  auto add = [&](int64_t ago, int type, json remarks) {
    out.push_back({{"recordTime", now - ago}, {"type", type}, {"remarks", std::move(remarks)}});
  };
  const char* channels[] = {"微信好友们", "新浪微博的朋友们", "腾讯微博的朋友们", "QQ好友", "微信朋友圈", "QQ空间", "豆瓣"};
  const std::string passage = "学而时习之，不亦说乎？有朋自远方来，不亦乐乎？人不知而不愠，不亦君子乎？";
  int64_t ago = 5 * 60000;
  add(ago, 1, {{"bookName", bookName(store, 0)}});
  add(ago += 3600000, 6, {{"bookName", bookName(store, 0)}, {"lineationContent", passage}, {"noteContent", "温习与朋友，都是乐事。"}, {"status", 1}});
  add(ago += 2 * kDayMs, 2, {{"bookName", bookName(store, 1)}, {"startTime", now - 40 * kDayMs}, {"endTime", now - 40 * kDayMs + 3 * kDayMs + 7200000 + 300000}});
  for (int i = 0; i < 7; ++i) {
    add(ago += 9 * kDayMs, 3, {{"bookName", bookName(store, size_t(i))}, {"channel", channels[i]}});
  }
  add(ago += 20 * kDayMs, 4, {{"channel", "微信朋友圈"}, {"lineationContent", passage + passage}});
  add(ago += 20 * kDayMs, 4, {{"channel", "QQ好友"}, {"lineationContent", "温故而知新，可以为师矣。"}});
  add(ago += 30 * kDayMs, 5, {{"bookName", bookName(store, 2)}, {"lineationContent", passage}, {"status", 1}});
  add(ago += 30 * kDayMs, 5, {{"bookName", bookName(store, 2)}, {"lineationContent", passage}, {"status", 3}});
  add(ago += 40 * kDayMs, 6, {{"bookName", bookName(store, 3)}, {"lineationContent", "三人行，必有我师焉。"}, {"noteContent", "处处可学。"}, {"status", 3}});
  add(ago += 40 * kDayMs, 7, {{"bookName", bookName(store, 3)}, {"comment", "字字珠玑，值得一读再读。书里的道理放到今天也不过时，推荐给每一位朋友。"}});
  add(ago += 50 * kDayMs, 8, {{"bookName", bookName(store, 4)}});
  add(ago += 60 * kDayMs, 1, {{"bookName", "null"}});
  add(ago += 60 * kDayMs, 1, json::object());
  add(ago += 90 * kDayMs, 8, {{"bookName", bookName(store, 5) + "（典藏版·附注释与白话译文全本）"}});
  add(ago += 90 * kDayMs, 2, {{"bookName", bookName(store, 5)}, {"startTime", 0}, {"endTime", 400LL * kDayMs}});
  add(ago += 120 * kDayMs, 7, {{"bookName", bookName(store, 6)}, {"comment", "好书📖"}});
  add(ago += 120 * kDayMs, 1, {{"bookName", bookName(store, 7)}});
  add(ago += 150 * kDayMs, 3, {{"bookName", bookName(store, 8)}, {"channel", "QQ空间"}});
  add(ago += 150 * kDayMs, 8, {{"bookName", bookName(store, 9)}});
  add(ago += 200 * kDayMs, 1, {{"bookName", bookName(store, 9)}});
  return out;
}

json ownEntries(Bookstore& store, int64_t accountId) {
  if (const auto kept = store.database().setting(entriesKey(accountId))) {
    json parsed = json::parse(*kept, nullptr, false);
    if (parsed.is_array()) return parsed;
  }
  // Only the demo reader has a past: an account made today read nothing,
  // shared nothing and wrote no note before it.
  const auto account = store.database().account(accountId);
  const bool demo = account && account->userName == kSeededHistoryReader;
  json seeded = demo ? seededEntries(store) : json::array();
  store.database().setSetting(entriesKey(accountId), seeded.dump());
  return seeded;
}

struct Entry {
  int64_t time = 0;
  json value;
};

// Every entry of the account, newest first, each at a time of its own.
std::vector<Entry> allEntries(Bookstore& store, int64_t accountId) {
  std::vector<Entry> entries;
  for (const auto& entry : ownEntries(store, accountId)) {
    if (!entry.is_object()) continue;
    entries.push_back({entry.value("recordTime", int64_t(0)), entry});
  }
  double asOf = 0;
  for (const Right& right : store.database().rightsInForce(accountId, &asOf)) {
    if (right.kind != RightKind::kBought) continue;
    const Book* book = store.catalog().book(right.productId);
    const int64_t time = int64_t(std::llround(right.granted * 1000));
    entries.push_back({time, {{"recordTime", time}, {"type", 8}, {"remarks", {{"bookName", book ? book->bookName : ""}}}}});
  }
  const std::string prefix = "sync/" + std::to_string(accountId) + "/";
  for (const std::string& name : store.database().settingNames(prefix)) {
    const auto productId = parseInteger(std::string_view(name).substr(prefix.size()));
    if (!productId) continue;
    const Book* book = store.catalog().book(*productId);
    const json state = syncedState(store, accountId, *productId);
    if (!state.contains("marks") || !state["marks"].is_object()) continue;
    for (const auto& [place, mark] : state["marks"].items()) {
      if (!mark.is_object() || mark.value("bookmark", true) || !mark.contains("form")) continue;
      const json& form = mark["form"];
      const std::string note = form.value("noteInfo", "");
      const int64_t time = mark.value("stamp", int64_t(0)) * 1000;
      json remarks = {{"bookName", book ? book->bookName : ""},
                      {"lineationContent", form.value("callOutInfo", "")},
                      {"status", form.value("status", 1)}};
      if (!note.empty()) remarks["noteContent"] = note;
      entries.push_back({time, {{"recordTime", time}, {"type", note.empty() ? 5 : 6}, {"remarks", remarks}}});
    }
  }
  // Oldest first, then equal times spread forward.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].time <= entries[i - 1].time) entries[i].time = entries[i - 1].time + 1;
  }
  std::reverse(entries.begin(), entries.end());
  for (auto& entry : entries) entry.value["recordTime"] = entry.time;
  return entries;
}

Reply getExperienceInfoList(Bookstore& store, const Call& call) {
  if (!call.account) return notLoggedIn();
  const auto size = integerParam(call, "pageSize", 1, kMaxPageSize);
  if (!size) return badParameter("pageSize");
  const auto time = integerParam(call, "recordTime", 0, INT64_MAX);
  if (!time) return badParameter("recordTime");
  const std::string increment = call.paramOr("isIncrement");
  if (increment != "true" && increment != "false") return badParameter("isIncrement");
  const auto entries = allEntries(store, call.account->id);
  json list = json::array();
  bool more = false;
  if (increment == "true") {
    // The `size` entries just above `time`, newest first.
    std::vector<const Entry*> newer;
    for (auto it = entries.rbegin(); it != entries.rend() && newer.size() < size_t(*size); ++it) {
      if (it->time > *time) newer.push_back(&*it);
    }
    for (auto it = newer.rbegin(); it != newer.rend(); ++it) list.push_back((*it)->value);
  } else {
    for (const auto& entry : entries) {
      if (*time != 0 && entry.time >= *time) continue;
      if (list.size() == size_t(*size)) {
        more = true;
        break;
      }
      list.push_back(entry.value);
    }
  }
  return ok({{"experienceInfoList", list},
             {"systemDate", int64_t(nowSeconds() * 1000)},
             {"isHasNextPage", more ? 1 : 0}});
}

Reply myExperience(Bookstore& store, const Call& call) {
  const std::string token = call.paramOr("token");
  const auto session = token.empty() ? std::nullopt : store.database().session(token);
  if (!session) return notLoggedIn();
  const auto entries = allEntries(store, session->accountId);
  int counts[9] = {};
  for (const auto& entry : entries) {
    const int type = entry.value.value("type", 0);
    if (type >= 1 && type <= 8) ++counts[type];
  }
  const double n = double(entries.size());
  const double beat = std::floor(n / (n + 12.0) * 1000) / 1000;
  return ok({{"beatOtherReader", beat},
             {"startCount", counts[1]},
             {"finishCount", counts[2]},
             {"shareCount", counts[3] + counts[4]},
             {"markCount", counts[5]},
             {"noteCount", counts[6]},
             {"commentCount", counts[7]},
             {"buyCount", counts[8]},
             {"recordCount", entries.size()}});
}

}  // namespace

void setExperienceEntries(Bookstore& store, int64_t accountId, const json& entries) {
  store.database().setSetting(entriesKey(accountId), entries.is_array() ? entries.dump() : "[]");
}

void addExperienceEntries(Bookstore& store, int64_t accountId, const json& entries) {
  json own = ownEntries(store, accountId);
  for (const auto& entry : entries) own.push_back(entry);
  setExperienceEntries(store, accountId, own);
}

void registerExperienceActions(Bookstore& store) {
  store.addAction("getExperienceInfoList", getExperienceInfoList);
  store.addPage("GET", std::string(Bookstore::kH5Path) + "/myExperience", myExperience);
}

}  // namespace bookstore
