// StoreDatabase: what the bookstore remembers between requests, in SQLite
// (bookstore.db): accounts and the devices bound to them, sessions (the
// tokens), the books each account may read, favourites, messages, uploaded
// usage logs, push tokens and settings; what accounts wrote in the reviews
// community, and the answers kept for posts sent again.
//
// One connection, one lock: every call takes mutex_ for its whole work, so
// calls from the server's threads never interleave and a call of several
// statements is one unit. Every value from a request goes in through a bound
// parameter, never into the statement's text.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace bookstore {

struct Account {
  int64_t id = 0;
  std::string userName;
  std::string nickName;
  std::string email;
  std::string mobile;
  std::string headportrait;
  // What the client keeps as the user id: the id as text.
  std::string userPubId() const { return std::to_string(id); }
};

struct Session {
  std::string token;
  int64_t accountId = 0;
  std::string deviceSerialNo;
};

enum class RightKind : int { kBought = 1, kBorrowed = 2 };

struct Right {
  int64_t productId = 0;
  RightKind kind = RightKind::kBought;
  double granted = 0;
  double expires = 0;  // 0: never (a bought book)
};

struct Message {
  int64_t id = 0;
  int64_t accountId = 0;  // 0: a public message
  std::string title;
  std::string content;
  double time = 0;  // when it was written, as the client shows it
  bool read = false;
  // Where a tap on it leads (the client's message type) and the
  // "key~value,..." text that names the target.
  int type = 0;
  std::string parameter;
  // When the store took it, in milliseconds (the listing's version time);
  // 0 on adding: now.
  int64_t addedMs = 0;
};

class StoreDatabase {
 public:
  // Ids of new accounts start here, so a user id never looks like a small count.
  static constexpr int64_t kFirstAccountId = 100001;

  StoreDatabase() = default;
  ~StoreDatabase();
  StoreDatabase(const StoreDatabase&) = delete;
  StoreDatabase& operator=(const StoreDatabase&) = delete;

  // Opens (making it when new) the database at `path`; false with `error`.
  bool open(const std::string& path, std::string* error);
  void close();

  // -- Accounts. A user name is unique; the password is kept as a salted
  // PBKDF2 hash. nullopt when the name is taken.
  std::optional<Account> createAccount(const std::string& userName, const std::string& password,
                                       const std::string& nickName);
  // The account when the password is right.
  std::optional<Account> authenticate(const std::string& userName, const std::string& password);
  std::optional<Account> account(int64_t id);
  std::optional<Account> accountNamed(const std::string& userName);

  // -- Devices bound to an account, at most `limit`.
  enum class BindResult { kBound, kAlreadyBound, kLimitReached };
  BindResult bindDevice(int64_t accountId, const std::string& deviceSerialNo, int limit);
  bool unbindDevice(int64_t accountId, const std::string& deviceSerialNo);
  int deviceCount(int64_t accountId);
  // The address of the account's avatar picture.
  void setHeadportrait(int64_t accountId, const std::string& url);
  bool isBound(int64_t accountId, const std::string& deviceSerialNo);

  // -- Sessions: a new token for the account on the device.
  std::string openSession(int64_t accountId, const std::string& deviceSerialNo);
  std::optional<Session> session(const std::string& token);
  bool closeSession(const std::string& token);

  // -- Books an account may read. A grant replaces the account's earlier
  // right to the same book.
  void grant(int64_t accountId, int64_t productId, RightKind kind, double expires = 0);
  // The right in force at `now`; an expired borrowing is none.
  std::optional<Right> right(int64_t accountId, int64_t productId, double now);
  // Every right of the account in force at the database's clock, oldest
  // grant first (ties by product id), and in `*asOf` that clock, read in the
  // same step: every grant made before has a time not after it, every
  // later one a time not before it.
  std::vector<Right> rightsInForce(int64_t accountId, double* asOf);
  // Ends the account's borrowing of the book; false when it has none.
  bool endBorrowing(int64_t accountId, int64_t productId);
  // Other books held by the accounts that hold `productId`, the most held
  // first (ties by product id).
  std::vector<int64_t> alsoHeld(int64_t productId, size_t limit);

  // -- Favourites, in the order they were added.
  void addFavourite(int64_t accountId, int64_t productId);
  // False when the book was no favourite of the account.
  bool removeFavourite(int64_t accountId, int64_t productId);
  std::vector<int64_t> favourites(int64_t accountId);

  // -- Messages. Public ones have no account.
  int64_t addMessage(int64_t accountId, const std::string& title, const std::string& content, double time);
  // Public messages newer than `since` (seconds).
  int64_t publicMessagesSince(double since);
  int64_t unreadPersonalMessages(int64_t accountId);
  // The whole message; its id (0 when it could not be stored).
  int64_t addMessage(const Message& message);
  // Newest first (by time, then by id).
  std::vector<Message> publicMessages();
  // One page of an account's messages, newest first, as the list stood at
  // `asOfMs` (messages added later left out; 0: now), and in `*total` the
  // length of that list.
  std::vector<Message> personalMessages(int64_t accountId, int64_t asOfMs, size_t offset, size_t limit,
                                        int64_t* total);
  std::optional<Message> message(int64_t id);
  // Marks one message of the account read; false when it has none of that id.
  bool markMessageRead(int64_t accountId, int64_t messageId);

  // -- What the devices sent.
  // Stores every record (JSON text) of one upload; the number stored.
  size_t addOperationLogs(int64_t accountId, const std::string& deviceSerialNo,
                          const std::vector<std::string>& records);
  size_t operationLogCount();
  void setPushToken(const std::string& deviceSerialNo, const std::string& deviceToken, int64_t accountId);
  std::optional<std::string> pushToken(const std::string& deviceSerialNo);

  // -- What accounts wrote in the reviews community, in the order written:
  // each a kind ("review", "reply", "praise") and the record as JSON text.
  void addCommunityWrite(const std::string& kind, const std::string& record);
  std::vector<std::pair<std::string, std::string>> communityWrites();

  // -- The first successful answer to a post, by account (0: none), action
  // and the client's request id; at most `bound` are kept, oldest out first.
  struct KeptAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    int code = -1;
  };
  std::optional<KeptAnswer> keptAnswer(int64_t accountId, const std::string& action, const std::string& requestId);
  void keepAnswer(int64_t accountId, const std::string& action, const std::string& requestId,
                  const KeptAnswer& answer, size_t bound);

  // -- Settings by name.
  std::optional<std::string> setting(const std::string& name);
  void setSetting(const std::string& name, const std::string& value);
  // The names of the settings that begin with `prefix`, in name order.
  std::vector<std::string> settingNames(const std::string& prefix);

 private:
  bool exec(const char* sql);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;  // guarded by mutex_
};

}  // namespace bookstore
