// What the personal center's messages send: the public list, an account's
// messages by page, and the read mark of one of them; and the messages the
// store starts with, so the lists have something to show.
//
// A message's "type" tells the client where a tap leads and its
// "parameter" ("key~value,...") names the target: a column (1), a book (2,
// 8), an announcement (5) or a review and its reply (9, 10). The seeded ones
// name real books, columns, announcements and reviews of the catalogue.
#include "tools/bookstore/action_support.h"

namespace bookstore {
namespace {

constexpr int64_t kMaxPageSize = 100;
constexpr int64_t kMaxPageNo = 100000;
constexpr double kDay = 86400;
// The read mark names whose message it is: 2 an account's own.
constexpr const char* kOwnMessages = "2";

json messageJSON(const Message& message) {
  return {{"id", message.id},
          {"title", message.title},
          {"info", message.content},
          {"createdTime", int64_t(message.time)},
          {"type", message.type},
          {"status", message.read ? 1 : 0},
          {"parameter", message.parameter}};
}

// The public list: the server does not know what a device has read.
Reply getPublicMessageInfoList(Bookstore& store, const Call&) {
  json list = json::array();
  for (auto message : store.database().publicMessages()) {
    message.read = false;
    list.push_back(messageJSON(message));
  }
  return ok({{"messageList", list}});
}

Reply getPersonalMessageInfoList(Bookstore& store, const Call& call) {
  if (!call.account) return notLoggedIn();
  const auto page = integerParam(call, "pageNo", 1, kMaxPageNo);
  if (!page) return badParameter("pageNo");
  const auto size = integerParam(call, "pageSize", 1, kMaxPageSize);
  if (!size) return badParameter("pageSize");
  const auto asked = call.param("versionTime") ? integerParam(call, "versionTime", 0, INT64_MAX / 2)
                                                : std::optional<int64_t>(0);
  if (!asked) return badParameter("versionTime");
  // 0 asks for the list as it stands now; the time answered lets the next
  // pages come from that same list, whatever arrives meanwhile.
  const int64_t asOf = *asked != 0 ? *asked : int64_t(nowSeconds() * 1000);
  int64_t total = 0;
  const auto messages = store.database().personalMessages(call.account->id, asOf, size_t((*page - 1) * *size),
                                                          size_t(*size), &total);
  json list = json::array();
  for (const auto& message : messages) list.push_back(messageJSON(message));
  return ok({{"messageList", list}, {"versionTime", asOf}, {"count", total}});
}

Reply updatePersonalMessageStatus(Bookstore& store, const Call& call) {
  if (!call.account) return notLoggedIn();
  const auto id = integerParam(call, "id", 1, INT64_MAX);
  if (!id) return badParameter("id");
  if (!integerParam(call, "type", 0, INT32_MAX)) return badParameter("type");
  // The client's key ends in a blank.
  if (call.paramOr("ascription ") != kOwnMessages) return badParameter("ascription ");
  if (!store.database().markMessageRead(call.account->id, *id)) return error(kNotFound, "没有这条消息");
  return ok();
}

// The name of a catalogue book, for a message about it.
std::string bookName(Bookstore& store, int64_t productId) {
  const Book* book = store.catalog().book(productId);
  return book ? "《" + book->bookName + "》" : "好书";
}

Message make(int64_t accountId, std::string title, int type, std::string parameter, double time) {
  Message message;
  message.accountId = accountId;
  message.title = std::move(title);
  message.content = message.title;
  message.type = type;
  message.parameter = std::move(parameter);
  message.time = time;
  return message;
}

}  // namespace

void seedPersonalMessages(Bookstore& store, int64_t accountId, double now) {
  const std::vector<Message> messages = {
      make(accountId, "您收藏的" + bookName(store, 10001) + "降价了，快去看看吧", 2, "productId~10001", now - 600),
      make(accountId, "书虫回复了您对" + bookName(store, 10002) + "的书评：常读常新，值得一读再读。", 9,
           "bookReviewId~100020,replyId~7", now - 3600),
      make(accountId, "您的书评被推荐到了首页", 10, "bookReviewId~100011", now - 1.2 * kDay),
      make(accountId, "今日免费：一批好书等你来读", 1, "columnCode~iphone40_teFreeRob,name~今日免费", now - 1.3 * kDay),
      make(accountId, "您借阅的" + bookName(store, 10003) + "还有三天到期", 8, "productId~10003", now - 2.5 * kDay),
      make(accountId, "夜读人赞了您的书评", 9, "bookReviewId~100031", now - 3.2 * kDay),
      make(accountId, "书城开张，欢迎您的到来", 5, "blockCode~announce_welcome,name~书城开张", now - 5.4 * kDay),
      make(accountId, "您的帐号已在新设备上登录", 3, "", now - 9.1 * kDay),
      make(accountId, "新书" + bookName(store, 10004) + "上架了", 2, "productId~10004", now - 9.5 * kDay),
  };
  for (const auto& message : messages) store.database().addMessage(message);
}

void seedPublicMessages(Bookstore& store, double now) {
  // The catalogue's, once into a new database; then those with a target,
  // dated from the store's first start.
  auto& database = store.database();
  if (!database.setting("publicMessagesSeeded")) {
    for (const auto& entry : store.catalog().document().value("publicMessages", json::array())) {
      Message message = make(0, entry.value("title", ""), 0, "", entry.value("time", 0.0));
      message.content = entry.value("content", "");
      database.addMessage(message);
    }
    database.setSetting("publicMessagesSeeded", "1");
  }
  if (database.setting("publicMessageTargetsSeeded")) return;
  const std::vector<Message> messages = {
      make(0, "今日免费：" + bookName(store, 10002) + "等好书限时免费读", 1,
           "columnCode~iphone40_teFreeRob,name~今日免费", now - 1800),
      make(0, "编辑推荐：" + bookName(store, 10001), 2, "productId~10001", now - 5400),
      make(0, "新书上架，先睹为快", 1, "columnCode~iphone40_newBooks,name~新书", now - 1.1 * kDay),
      make(0, "今日免费活动说明", 5, "blockCode~announce_free,name~今日免费", now - 1.4 * kDay),
      make(0, "热门书评：读" + bookName(store, 10004) + "有感", 10, "bookReviewId~100040", now - 4 * kDay),
  };
  for (const auto& message : messages) database.addMessage(message);
  database.setSetting("publicMessageTargetsSeeded", "1");
}

void registerPersonalActions(Bookstore& store) {
  store.addAction("getPublicMessageInfoList", getPublicMessageInfoList);
  store.addAction("getPersonalMessageInfoList", getPersonalMessageInfoList);
  store.addAction("updatePersonalMessageStatus", updatePersonalMessageStatus);
}

}  // namespace bookstore
