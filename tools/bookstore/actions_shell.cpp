// What the application's shell sends: the user's counts and favourites, the
// recommendation switch and announcements ("block"), the version check, the
// push token, the unread counts, the usage log; and the help page.
#include <sstream>

#include "tools/bookstore/action_support.h"
#include "tools/bookstore/actions_sync.h"

namespace bookstore {
namespace {

// block() answers this code from the store's switch; other codes are looked up in the catalog.
constexpr const char* kRecommendationCode = "ios40_umeng_check";
// The limit for one submission. A longer array is refused whole, not cut.
constexpr size_t kMaxOperationRecords = 10000;
// Counted in characters of the hexadecimal text, not in the bytes it stands for.
constexpr size_t kMaxDeviceToken = 256;

// -1, 0 or 1 as `a` is older than, the same as or newer than `b` ("4.0.1");
// missing parts count as 0, parts that are no number as 0.
int compareVersions(const std::string& a, const std::string& b) {
  // Parts are compared as numbers from left to right, so "4.10" is newer than "4.9", and "4.0"
  // equals "4.0.0".
  std::istringstream left(a), right(b);
  std::string x, y;
  while (true) {
    // Both sides read on every round (no short cut): a side that ran out reads as 0.
    const bool leftMore = bool(std::getline(left, x, '.'));
    const bool rightMore = bool(std::getline(right, y, '.'));
    const bool more = leftMore || rightMore;
    if (!more) return 0;
    const int64_t p = parseInteger(x).value_or(0);
    const int64_t q = parseInteger(y).value_or(0);
    if (p != q) return p < q ? -1 : 1;
    // Reading from an exhausted stream leaves the string as it was. Comparing "4.1" with "4.1.1",
    // an uncleared x would still hold "1" in the third round and the versions would seem equal.
    x.clear();
    y.clear();
  }
}

// The share of the other readers with synced notes who have fewer than
// this one, as the tab shows it ("37.5%").
std::string beatOthers(Bookstore& store, int64_t accountId, size_t notes) {
  size_t others = 0;
  size_t beaten = 0;
  for (int64_t id : accountsWithSyncedState(store)) {
    if (id == accountId) continue;
    ++others;
    // A tie does not count as beaten. With eight others, three of whom have fewer notes, the
    // result is "37.5%".
    if (syncedNoteCount(store, id) < notes) ++beaten;
  }
  char text[16];
  // A reader with no others to compare with gets "0.0%", which also avoids dividing by zero. The
  // longest result, "100.0%", fits easily in the buffer.
  std::snprintf(text, sizeof text, "%.1f%%", others == 0 ? 0.0 : 100.0 * double(beaten) / double(others));
  return text;
}

Reply getPersonalInfo(Bookstore& store, const Call& call) {
  if (!call.account) return notLoggedIn();
  const auto favourites = store.database().favourites(call.account->id);
  // Counted once and used for both the number shown and the comparison, so the two agree.
  // beatOthers() then counts the notes of the other accounts one by one, so the cost grows with
  // their number.
  const size_t notes = syncedNoteCount(store, call.account->id);
  return ok({{"favProductIds", favourites},
             {"favTotalNum", favourites.size()},
             {"bookNoteCount", notes},
             {"beatOthers", beatOthers(store, call.account->id, notes)},
             {"userPubId", call.account->userPubId()},
             {"nickName", call.account->nickName},
             {"headportrait", avatarOf(store, *call.account)}});
}

Reply block(Bookstore& store, const Call& call) {
  const auto code = nameParam(call, "code");
  if (!code) return badParameter("code");
  if (*code == kRecommendationCode) {
    // The switch sits beside status, not in data.
    Reply reply = ok();
    // The reply already holds its body as text, so it is parsed, given the extra key and written
    // out again.
    json body = json::parse(reply.body);
    // The value is the text "true" or "false", not a JSON boolean.
    body["umengStart"] = store.recommendationsOn() ? "true" : "false";
    reply.body = body.dump();
    return reply;
  }
  // The first entry with the code wins, and a missing title or text is sent as an empty string.
  for (const auto& entry : store.catalog().document().value("blocks", json::array())) {
    if (entry.value("code", "") == *code) {
      return ok({{"code", *code}, {"title", entry.value("title", "")}, {"text", entry.value("text", "")}});
    }
  }
  return error(kNotFound, "没有这个栏目");
}

// The device is checked before the channel and the channel before the offered version, so a
// request wrong in several ways gets the error of the first.
Reply update(Bookstore& store, const Call& call) {
  const std::string device = call.paramOr("deviceType");
  if (device != "iphoneiap" && device != "ipadiap") return error(kNoSuchDevice, "没有这样的设备");
  if (call.paramOr("channelCode") != Bookstore::kChannel) return error(kNoSuchChannel, "没有这样的渠道");
  const OfferedVersion offered = store.offeredVersion();
  if (offered.versionNo.empty()) return error(kNoVersion, "无可用版本");
  // A client that names no version counts as 0, older than any offered version with a part above
  // zero.
  const std::string client = call.paramOr("clientVersionNo", "0");
  // The two flags are independent. With 4.1 offered and 4.0 as the minimum, client 3.9 gets isNew
  // 1 and isCompatible 0, client 4.0 gets 1 and 1, and client 4.1 gets 0 and 1.
  return ok({{"isNew", compareVersions(offered.versionNo, client) > 0 ? 1 : 0},
             {"isCompatible", compareVersions(client, offered.minCompatible) >= 0 ? 1 : 0},
             {"version", {{"versionNo", offered.versionNo}, {"url", offered.url}, {"desc", offered.desc}}}});
}

Reply submitPushDeviceToken(Bookstore& store, const Call& call) {
  const std::string token = call.paramOr("deviceToken");
  if (token.empty() || token.size() > kMaxDeviceToken) return badParameter("deviceToken");
  for (char c : token) {
    // The cast is needed because isxdigit is undefined for negative values, which a plain char
    // above 127 can have.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return badParameter("deviceToken");
  }
  // No login is needed; without one the token is stored under account 0.
  store.database().setPushToken(call.paramOr("deviceSerialNo"), token, call.account ? call.account->id : 0);
  return ok();
}

Reply getPublicUnReadMessageCount(Bookstore& store, const Call& call) {
  // The client sends back the time of its last answer in milliseconds (0
  // the first time) and is answered in seconds.
  std::optional<int64_t> since = call.param("versionTime") ? integerParam(call, "versionTime", 0, INT64_MAX / 2)
                                                          : std::optional<int64_t>(0);
  if (!since) return badParameter("versionTime");
  // Dividing as a double keeps the fraction: 1500 milliseconds become 1.5 seconds, not 1.
  return ok({{"count", store.database().publicMessagesSince(double(*since) / 1000.0)},
             {"versionTime", int64_t(nowSeconds())}});
}

Reply getPersonalUnReadMessageCount(Bookstore& store, const Call& call) {
  // Personal messages belong to an account, so this count needs a login, unlike the public one
  // above.
  if (!call.account) return notLoggedIn();
  return ok({{"count", store.database().unreadPersonalMessages(call.account->id)}});
}

Reply submitOperationLog(Bookstore& store, const Call& call) {
  // With exceptions turned off, malformed text gives a discarded value. That is not an array, so
  // the next check refuses it.
  const json records = json::parse(call.paramOr("operationLog"), nullptr, false);
  if (!records.is_array() || records.size() > kMaxOperationRecords) return badParameter("operationLog");
  // The records are gathered before anything is stored, so one that is not an object refuses the
  // whole submission and leaves no part of it behind.
  std::vector<std::string> texts;
  for (const auto& record : records) {
    if (!record.is_object()) return badParameter("operationLog");
    // Writes the record on one line. The replace handler substitutes invalid UTF-8 where dump
    // would otherwise throw.
    texts.push_back(record.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  const size_t stored = store.database().addOperationLogs(call.account ? call.account->id : 0,
                                                          call.paramOr("deviceSerialNo"), texts);
  // The count is what the database reports as stored, not the number of records received.
  return ok({{"count", stored}});
}

Reply helpPage(Bookstore&, const Call&) {
  return htmlPage(
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=320\">"
      "<title>帮助</title><style>body{margin:12px;font-family:sans-serif;color:#323232;font-size:15px}"
      "h2{font-size:17px;color:#2eb6aa}</style></head><body>\n"
      "<h2>如何购买图书？</h2><p>在书城打开图书详情，点“购买”，付款后图书自动下载到书架。</p>\n"
      "<h2>如何登录？</h2><p>在个人页或设置页点“登录”，用手机号、邮箱或用户名登录。一个帐号最多绑定三台设备。</p>\n"
      "<h2>下载中断怎么办？</h2><p>在书架上点这本书，下载会从中断处继续。</p>\n"
      "<h2>如何导入自己的书？</h2><p>用 Wi-Fi 传书，或在其他应用中用本应用打开 TXT、PDF 文件。</p>\n"
      "</body></html>\n");
}

}  // namespace

// Actions are registered under the name a request carries, while the help page is registered by
// method and path.
void registerShellActions(Bookstore& store) {
  store.addAction("getPersonalInfo", getPersonalInfo);
  store.addAction("block", block);
  store.addAction("update", update);
  store.addAction("submitPushDeviceToken", submitPushDeviceToken);
  store.addAction("getPublicUnReadMessageCount", getPublicUnReadMessageCount);
  store.addAction("getPersonalUnReadMessageCount", getPersonalUnReadMessageCount);
  store.addAction("submitOperationLog", submitOperationLog);
  store.addPage("GET", Bookstore::kHelpPath, helpPage);
}

}  // namespace bookstore
