// The sync of reading position, bookmarks and notes, per account and book.
//
//   getBookCloudSyncReadInfo     token, productId, versionTime: the marks
//       changed after that version (deletions as status 3), bookmarks in
//       data.markInfo and notes and underlines in data.noteInfo, each with
//       the server's "modifyTime" (the version that took the change), and
//       data.versionTime, the book's version now.
//   updateBookCloudSyncReadInfo  token, productId, versionTime, markInfo,
//       noteInfo (JSON arrays of marks): refused with 30003 when the version
//       is behind the book's, and whole when a mark is none (no place, no
//       time, a text of more than 2^17 UTF-16 units, the homes' limit too);
//       else each mark is stored by its place under
//       one new version, data.versionTime, unless the place holds a change
//       with a later (or the same) "clientOperateTime": the later change
//       wins wherever it was made, and a repeat is harmless. A change kept
//       that way is stamped one version above the reply's, so that the
//       uploader's next download brings it.
//   getBookCloudSyncReadProgressInfo  token, productId: the latest position
//       in data.bookReadingProgress (none when never sent).
//   updateBookCloudSyncReadProgressInfo  token, productId, progressInfo (a
//       JSON array of one position): kept when its "clientOperateTime" is
//       later than the stored one.
//
// The bookstore's clock orders the changes of every home. Each reply's
// data carries "serverTime" (its clock, seconds with milliseconds), from
// which a home learns how far its own clock is off and sends its operate
// times on this clock. An upload may say "clientTime", the home's guess of
// this clock as it sent: a guess more than a minute off (a home that never
// learnt the offset, or whose clock jumped since) has its operate times
// moved by the difference, so a home with a wild clock still syncs in
// order. Two changes of one place at the same operate time are ordered by
// their content (deleted above kept, then the texts, bytewise), the same
// order the homes use, so every side keeps the same one.
//
// A version only grows: the next is the clock's second (with the clock
// switch ahead) or one above the last, whichever is larger. Everything is
// kept in the settings table as one JSON text per account and book.
#include "tools/bookstore/actions_sync.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "tools/bookstore/action_support.h"

namespace bookstore {
namespace {

constexpr int kMarksOutOfDate = 30003;
constexpr size_t kMaxMarksPerUpload = 20000;
constexpr double kMaxTimeAhead = 366 * 24 * 3600.0;

// What the tests switch and wait for, per bookstore.
struct SyncSwitches {
  std::mutex mutex;
  std::condition_variable changed;
  double clockAhead = 0;  // guarded by mutex
  size_t uploads = 0;     // guarded by mutex
  std::map<std::string, std::function<void(json&)>> edits;  // guarded by mutex
};

// Keyed by the bookstore's address, which a later bookstore may be given
// once this one is gone: registerSyncActions() gives each bookstore fresh
// switches and forgetSyncSwitches() drops them with it, so a bookstore never
// starts with an earlier one's uploads counted, clock ahead or reply edits.
std::mutex gSwitchesMutex;
std::map<const Bookstore*, std::shared_ptr<SyncSwitches>> gSwitches;  // guarded by gSwitchesMutex
// One change of a book's state at a time: read, change, write.
std::mutex gStateMutex;

std::shared_ptr<SyncSwitches> switchesOf(const Bookstore& store) {
  std::lock_guard lock(gSwitchesMutex);
  auto& slot = gSwitches[&store];
  if (!slot) slot = std::make_shared<SyncSwitches>();
  return slot;
}

double syncNow(const Bookstore& store) {
  auto s = switchesOf(store);
  std::lock_guard lock(s->mutex);
  return nowSeconds() + s->clockAhead;
}

// A time to the millisecond, as the homes send and compare them.
double roundedToMs(double seconds) { return std::round(seconds * 1000) / 1000; }

// A reply's data with the clock every home orders its changes by.
json withServerTime(const Bookstore& store, json data) {
  data["serverTime"] = roundedToMs(syncNow(store));
  return data;
}

// How far an upload's operate times are moved onto this clock: 0 unless
// its "clientTime" lies more than kClockTolerance off; nullopt for a
// "clientTime" that is no time.
constexpr double kClockTolerance = 60;
std::optional<double> clockShiftOf(const Bookstore& store, const Call& call) {
  const auto text = call.param("clientTime");
  if (!text) return 0.0;
  char* end = nullptr;
  const double clientTime = std::strtod(text->c_str(), &end);
  if (end == text->c_str() || *end != '\0' || !std::isfinite(clientTime) || clientTime <= 0) return std::nullopt;
  const double shift = syncNow(store) - clientTime;
  return std::fabs(shift) > kClockTolerance ? roundedToMs(shift) : 0.0;
}

// A mark's upload with its operate time moved by `shift`.
json shifted(json mark, double shift) {
  if (shift != 0 && mark.is_object() && mark.contains("clientOperateTime") && mark["clientOperateTime"].is_number()) {
    mark["clientOperateTime"] = roundedToMs(mark["clientOperateTime"].get<double>() + shift);
  }
  return mark;
}

// The order of two changes of one place at the same operate time: a
// deletion above a kept mark, then the texts, bytewise.
std::string tieKey(const json& form, bool bookmark) {
  auto text = [&](const char* key) {
    return form.contains(key) && form[key].is_string() ? form[key].get<std::string>() : std::string();
  };
  const bool deleted = form.contains("status") && form["status"] == 3;
  return std::string(deleted ? "1" : "0") + '\x1f' + text(bookmark ? "markInfo" : "noteInfo") + '\x1f' +
         (bookmark ? std::string() : text("callOutInfo"));
}

std::string stateKey(int64_t accountId, int64_t productId) {
  return "sync/" + std::to_string(accountId) + "/" + std::to_string(productId);
}

json loadState(Bookstore& store, int64_t accountId, int64_t productId) {
  json state = json::object();
  if (auto text = store.database().setting(stateKey(accountId, productId))) {
    state = json::parse(*text, nullptr, false);
    if (!state.is_object()) state = json::object();
  }
  if (!state.contains("version") || !state["version"].is_number_integer()) state["version"] = 0;
  if (!state.contains("marks") || !state["marks"].is_object()) state["marks"] = json::object();
  return state;
}

void saveState(Bookstore& store, int64_t accountId, int64_t productId, const json& state) {
  store.database().setSetting(stateKey(accountId, productId), state.dump());
}

int64_t nextVersion(const Bookstore& store, const json& state) {
  const int64_t last = state["version"].get<int64_t>();
  return std::max(last + 1, int64_t(std::floor(syncNow(store))));
}

// The reply of `action` with `data`, changed by an edit a test asked for.
Reply syncReply(const Bookstore& store, const std::string& action, json data) {
  auto s = switchesOf(store);
  std::function<void(json&)> edit;
  {
    std::lock_guard lock(s->mutex);
    if (auto it = s->edits.find(action); it != s->edits.end()) {
      edit = std::move(it->second);
      s->edits.erase(it);
    }
  }
  data = withServerTime(store, std::move(data));
  if (edit) edit(data);
  return ok(data);
}

bool isInteger(const json& object, const char* key) {
  return object.contains(key) && object[key].is_number_integer();
}

// The place of a mark, its key in the state; "" for an object that is no
// mark of that list.
std::string placeOf(const json& mark, bool bookmark) {
  if (!mark.is_object() || !isInteger(mark, "chaptersIndex")) return {};
  const std::string chapter = std::to_string(mark["chaptersIndex"].get<int64_t>());
  if (bookmark) {
    if (!isInteger(mark, "characterIndex")) return {};
    return "b:" + chapter + ":" + std::to_string(mark["characterIndex"].get<int64_t>());
  }
  if (!isInteger(mark, "characterStartIndex") || !isInteger(mark, "characterEndIndex")) return {};
  return "n:" + chapter + ":" + std::to_string(mark["characterStartIndex"].get<int64_t>()) + ":" +
         std::to_string(mark["characterEndIndex"].get<int64_t>());
}

// A device's time of a change: seconds since 1970, with milliseconds, and
// no later than a year past the server's clock.
bool isPlausibleTime(const Bookstore& store, const json& value) {
  if (!value.is_number()) return false;
  const double t = value.get<double>();
  return std::isfinite(t) && t > 0 && t <= syncNow(store) + kMaxTimeAhead;
}

// The longest passage or comment of a mark, in UTF-16 units, as the homes
// count it: a longer one is refused with its upload, which the homes never
// send.
constexpr size_t kMaxMarkTextUnits = size_t{1} << 17;

size_t utf16Units(const std::string& text) {
  size_t units = 0;
  for (const unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++units;
    if (c >= 0xF0) ++units;  // a character past the first plane takes two
  }
  return units;
}

bool textsFit(const json& mark) {
  for (const char* key : {"markInfo", "callOutInfo", "noteInfo"}) {
    if (mark.contains(key) && mark[key].is_string() && utf16Units(mark[key].get<std::string>()) > kMaxMarkTextUnits) {
      return false;
    }
  }
  return true;
}

enum class Stored { kStored, kKeptLater, kKeptSameTime, kNoMark };

// Stores one uploaded mark under `version`, unless the mark stored at its
// place was changed later (by the devices' operate times): kKeptLater then;
// a tie keeps the stored one too (kKeptSameTime: a repeat, as a lost reply
// makes).
Stored storeMark(const Bookstore& store, json& state, const json& mark, bool bookmark, int64_t version) {
  const std::string place = placeOf(mark, bookmark);
  if (place.empty() || !isInteger(mark, "status") || !mark.contains("clientOperateTime") ||
      !isPlausibleTime(store, mark["clientOperateTime"]) || !textsFit(mark)) {
    return Stored::kNoMark;
  }
  const int64_t status = mark["status"].get<int64_t>();
  if (status < 1 || status > 3) return Stored::kNoMark;
  json& marks = state["marks"];
  if (marks.contains(place)) {
    const json& heldForm = marks[place]["form"];
    const json& held = heldForm["clientOperateTime"];
    const double incoming = roundedToMs(mark["clientOperateTime"].get<double>());
    if (held.is_number() && roundedToMs(held.get<double>()) > incoming) return Stored::kKeptLater;
    if (held.is_number() && roundedToMs(held.get<double>()) == incoming) {
      json incomingForm = mark;
      incomingForm["status"] = status;
      const std::string heldKey = tieKey(heldForm, bookmark), incomingKey = tieKey(incomingForm, bookmark);
      if (heldKey > incomingKey) return Stored::kKeptLater;
      if (heldKey == incomingKey) return Stored::kKeptSameTime;
    }
  }
  const bool known = marks.contains(place) && marks[place]["form"]["status"] != 3;
  json form = mark;
  form["status"] = status == 3 ? 3 : (known ? 2 : 1);
  form["modifyTime"] = version;
  // The version that first stored the place survives its later changes
  // (lists "as at a version" count a note from there).
  const json added = known && marks[place].contains("added") ? marks[place]["added"] : json(version);
  marks[place] = {{"bookmark", bookmark}, {"stamp", version}, {"added", added}, {"form", form}};
  return Stored::kStored;
}

std::optional<json> jsonArrayParam(const Call& call, const std::string& name) {
  const auto text = call.param(name);
  if (!text) return json::array();
  json value = json::parse(*text, nullptr, false);
  if (!value.is_array()) return std::nullopt;
  return value;
}

Reply getBookCloudSyncReadInfo(Bookstore& store, const Call& call) {
  if (!call.account) return notLoggedIn();
  const Book* book = bookParam(store, call);
  if (!book) return badParameter("productId");
  const auto since = call.param("versionTime") ? integerParam(call, "versionTime", 0, INT64_MAX)
                                               : std::optional<int64_t>(0);
  if (!since) return badParameter("versionTime");
  json state;
  {
    std::lock_guard lock(gStateMutex);
    state = loadState(store, call.account->id, book->productId);
  }
  json markInfo = json::array();
  json noteInfo = json::array();
  for (const auto& [place, entry] : state["marks"].items()) {
    if (entry["stamp"].get<int64_t>() <= *since) continue;
    json form = entry["form"];
    form["productId"] = std::to_string(book->productId);
    (entry["bookmark"].get<bool>() ? markInfo : noteInfo).push_back(std::move(form));
  }
  return syncReply(store, "getBookCloudSyncReadInfo",
                   {{"productId", std::to_string(book->productId)},
                    {"versionTime", state["version"]},
                    {"markInfo", markInfo},
                    {"noteInfo", noteInfo}});
}

Reply updateBookCloudSyncReadInfo(Bookstore& store, const Call& call) {
  if (!call.account) return notLoggedIn();
  const Book* book = bookParam(store, call);
  if (!book) return badParameter("productId");
  const auto since = integerParam(call, "versionTime", 0, INT64_MAX);
  if (!since) return badParameter("versionTime");
  const auto markInfo = jsonArrayParam(call, "markInfo");
  const auto noteInfo = jsonArrayParam(call, "noteInfo");
  if (!markInfo) return badParameter("markInfo");
  if (!noteInfo) return badParameter("noteInfo");
  if (markInfo->size() + noteInfo->size() > kMaxMarksPerUpload) return badParameter("noteInfo");
  const auto shift = clockShiftOf(store, call);
  if (!shift) return badParameter("clientTime");
  int64_t version = 0;
  {
    std::lock_guard lock(gStateMutex);
    json state = loadState(store, call.account->id, book->productId);
    // Changes this device has not seen come down first.
    if (*since < state["version"].get<int64_t>()) return error(kMarksOutOfDate, "请先同步云端数据");
    version = nextVersion(store, state);
    json changed = state;
    std::vector<std::string> keptLater;
    for (const auto* list : {&*markInfo, &*noteInfo}) {
      const bool bookmarks = list == &*markInfo;
      for (const auto& mark : *list) {
        const Stored stored = storeMark(store, changed, shifted(mark, *shift), bookmarks, version);
        if (stored == Stored::kNoMark) return badParameter(bookmarks ? "markInfo" : "noteInfo");
        if (stored == Stored::kKeptLater) keptLater.push_back(placeOf(mark, bookmarks));
      }
    }
    changed["version"] = version;
    // The uploader counts what it sent as known from this version on; a
    // later change kept over it is stamped one above, so its next download
    // brings it.
    if (!keptLater.empty()) {
      changed["version"] = version + 1;
      for (const auto& place : keptLater) {
        changed["marks"][place]["stamp"] = version + 1;
        changed["marks"][place]["form"]["modifyTime"] = version + 1;
      }
    }
    saveState(store, call.account->id, book->productId, changed);
  }
  auto switches = switchesOf(store);
  {
    std::lock_guard lock(switches->mutex);
    ++switches->uploads;
  }
  switches->changed.notify_all();
  return syncReply(store, "updateBookCloudSyncReadInfo",
                   {{"productId", std::to_string(book->productId)}, {"versionTime", version}});
}

Reply getBookCloudSyncReadProgressInfo(Bookstore& store, const Call& call) {
  if (!call.account) return notLoggedIn();
  const Book* book = bookParam(store, call);
  if (!book) return badParameter("productId");
  json state;
  {
    std::lock_guard lock(gStateMutex);
    state = loadState(store, call.account->id, book->productId);
  }
  json data = {{"productId", std::to_string(book->productId)}};
  if (state.contains("progress")) data["bookReadingProgress"] = state["progress"];
  return ok(withServerTime(store, std::move(data)));
}

Reply updateBookCloudSyncReadProgressInfo(Bookstore& store, const Call& call) {
  if (!call.account) return notLoggedIn();
  const Book* book = bookParam(store, call);
  if (!book) return badParameter("productId");
  const auto list = jsonArrayParam(call, "progressInfo");
  if (!list || list->size() != 1) return badParameter("progressInfo");
  const auto shift = clockShiftOf(store, call);
  if (!shift) return badParameter("clientTime");
  const json progress = shifted((*list)[0], *shift);
  if (!progress.is_object() || !isInteger(progress, "chaptersIndex") ||
      !isInteger(progress, "characterIndex") || !progress.contains("clientOperateTime") ||
      !progress["clientOperateTime"].is_number()) {
    return badParameter("progressInfo");
  }
  std::lock_guard lock(gStateMutex);
  json state = loadState(store, call.account->id, book->productId);
  // A position from an older reading never replaces a later one; of two
  // at the same time the one further into the book stays, on every side.
  auto order = [](const json& p) {
    return std::make_tuple(roundedToMs(p["clientOperateTime"].get<double>()), p["chaptersIndex"].get<int64_t>(),
                           p["characterIndex"].get<int64_t>());
  };
  const bool later = !state.contains("progress") || order(progress) > order(state["progress"]);
  if (later) {
    state["progress"] = {{"chaptersIndex", progress["chaptersIndex"]},
                         {"characterIndex", progress["characterIndex"]},
                         {"clientOperateTime", progress["clientOperateTime"]}};
    saveState(store, call.account->id, book->productId, state);
  }
  return ok(withServerTime(store, {{"productId", std::to_string(book->productId)}}));
}

}  // namespace

void editNextSyncReply(Bookstore& store, const std::string& action, std::function<void(json& data)> edit) {
  auto s = switchesOf(store);
  std::lock_guard lock(s->mutex);
  s->edits[action] = std::move(edit);
}

void setSyncClockAhead(Bookstore& store, double seconds) {
  auto s = switchesOf(store);
  std::lock_guard lock(s->mutex);
  s->clockAhead = seconds;
}

size_t syncUploadsApplied(Bookstore& store) {
  auto s = switchesOf(store);
  std::lock_guard lock(s->mutex);
  return s->uploads;
}

bool waitForSyncUploads(Bookstore& store, size_t count, double seconds) {
  auto s = switchesOf(store);
  std::unique_lock lock(s->mutex);
  return s->changed.wait_for(lock, std::chrono::duration<double>(seconds),
                             [&] { return s->uploads >= count; });
}

json syncedState(Bookstore& store, int64_t accountId, int64_t productId) {
  std::lock_guard lock(gStateMutex);
  return loadState(store, accountId, productId);
}

int64_t seedSyncNotes(Bookstore& store, int64_t accountId, int64_t productId, int count) {
  std::lock_guard lock(gStateMutex);
  json state = loadState(store, accountId, productId);
  const int64_t version = nextVersion(store, state);
  const double when = nowSeconds() - 3600;
  for (int i = 0; i < count; ++i) {
    const int chapter = i / 100;
    const int start = (i % 100) * 20;
    json note = {{"chaptersIndex", chapter},
                 {"characterStartIndex", start},
                 {"characterEndIndex", start + 5},
                 {"callOutInfo", "第" + std::to_string(i + 1) + "处划线"},
                 {"noteInfo", i % 2 == 0 ? "批注 " + std::to_string(i + 1) : ""},
                 {"status", 1},
                 {"clientOperateTime", when + i * 0.001}};
    storeMark(store, state, note, false, version);
  }
  state["version"] = version;
  saveState(store, accountId, productId, state);
  return version;
}

void forgetSyncSwitches(const Bookstore& store) {
  std::lock_guard lock(gSwitchesMutex);
  gSwitches.erase(&store);
}

void registerSyncActions(Bookstore& store) {
  {
    std::lock_guard lock(gSwitchesMutex);
    gSwitches[&store] = std::make_shared<SyncSwitches>();
  }
  store.addAction("getBookCloudSyncReadInfo", getBookCloudSyncReadInfo);
  store.addAction("updateBookCloudSyncReadInfo", updateBookCloudSyncReadInfo);
  store.addAction("getBookCloudSyncReadProgressInfo", getBookCloudSyncReadProgressInfo);
  store.addAction("updateBookCloudSyncReadProgressInfo", updateBookCloudSyncReadProgressInfo);
}

}  // namespace bookstore
