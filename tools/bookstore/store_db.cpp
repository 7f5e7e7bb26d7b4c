/*
 * Keeps the bookstore's state in one SQLite connection, with each public operation written as a
 * few SQL statements. An operation locks mutex_, builds Statement objects on the stack, steps them
 * and copies rows into plain structs, so nothing it returns points into SQLite. Because the lock
 * is declared before the statements, they are finalized while it is still held. open() must
 * succeed before the other operations have a connection to work on. Failures come back as nullopt,
 * false, zero or an empty value rather than as exceptions of this code's own.
 */
#include "tools/bookstore/store_db.h"

#include <sqlite3.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <utility>
#include <variant>

#include "tools/bookstore/text_util.h"

namespace bookstore {
namespace {

// Run on each open. IF NOT EXISTS leaves a table that is already there as it is, so a column added
// here reaches older databases only if open() also adds it with ALTER TABLE. The primary keys do
// real work: INSERT OR REPLACE and INSERT OR IGNORE below depend on them to decide what counts as
// a duplicate. accountId 0 in messages marks a public message, and expires 0 in rights means no
// end.
constexpr const char* kSchema = R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY, userName TEXT NOT NULL UNIQUE, salt TEXT NOT NULL, passwordHash TEXT NOT NULL,
  nickName TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '', mobile TEXT NOT NULL DEFAULT '',
  headportrait TEXT NOT NULL DEFAULT '', created REAL NOT NULL);
CREATE TABLE IF NOT EXISTS devices (
  accountId INTEGER NOT NULL, deviceSerialNo TEXT NOT NULL, boundAt REAL NOT NULL,
  PRIMARY KEY (accountId, deviceSerialNo));
CREATE TABLE IF NOT EXISTS sessions (
  token TEXT PRIMARY KEY, accountId INTEGER NOT NULL, deviceSerialNo TEXT NOT NULL, created REAL NOT NULL);
CREATE TABLE IF NOT EXISTS rights (
  accountId INTEGER NOT NULL, productId INTEGER NOT NULL, kind INTEGER NOT NULL, granted REAL NOT NULL,
  expires REAL NOT NULL DEFAULT 0, PRIMARY KEY (accountId, productId));
CREATE TABLE IF NOT EXISTS favourites (
  accountId INTEGER NOT NULL, productId INTEGER NOT NULL, added INTEGER NOT NULL,
  PRIMARY KEY (accountId, productId));
CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY, accountId INTEGER NOT NULL DEFAULT 0, title TEXT NOT NULL, content TEXT NOT NULL,
  time REAL NOT NULL, read INTEGER NOT NULL DEFAULT 0, type INTEGER NOT NULL DEFAULT 0,
  parameter TEXT NOT NULL DEFAULT '', addedMs INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS operation_logs (
  id INTEGER PRIMARY KEY, accountId INTEGER NOT NULL, deviceSerialNo TEXT NOT NULL, record TEXT NOT NULL,
  received REAL NOT NULL);
CREATE TABLE IF NOT EXISTS push_tokens (
  deviceSerialNo TEXT PRIMARY KEY, deviceToken TEXT NOT NULL, accountId INTEGER NOT NULL, updated REAL NOT NULL);
CREATE TABLE IF NOT EXISTS settings (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS community_writes (seq INTEGER PRIMARY KEY, kind TEXT NOT NULL, record TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS kept_answers (
  accountId INTEGER NOT NULL, action TEXT NOT NULL, requestId TEXT NOT NULL, status INTEGER NOT NULL,
  contentType TEXT NOT NULL, body TEXT NOT NULL, code INTEGER NOT NULL, seq INTEGER NOT NULL,
  PRIMARY KEY (accountId, action, requestId));
)sql";

// The count is not stored beside the hashes, so changing it makes each password already saved fail
// in authenticate().
constexpr int kHashIterations = 2000;

// Derives 32 bytes with PBKDF2-HMAC-SHA256 and returns them as 64 lowercase hex digits. The same
// password and salt give the same text, which is what lets authenticate() recompute and compare
// it.
std::string passwordHash(const std::string& password, const std::string& salt) {
  unsigned char out[32];
  PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                    int(salt.size()), kHashIterations, EVP_sha256(), sizeof out, out);
  static const char* kHex = "0123456789abcdef";
  std::string text;
  for (unsigned char c : out) {
    // High half first: a byte 0xAF gives 10 and 15, so "af".
    text.push_back(kHex[c >> 4]);
    text.push_back(kHex[c & 15]);
  }
  return text;
}

using Binding = std::variant<int64_t, double, std::string>;

// One prepared statement, finalized when it goes.
class Statement {
 public:
  // Bindings are matched by position: the first in the list becomes ?1, the second ?2, whatever
  // order the SQL uses them in, and one number may appear several times in the SQL. If preparing
  // fails, stmt_ stays null, and step() and run() then return false, so a caller sees a failed
  // statement as one without rows or without effect.
  Statement(sqlite3* db, const char* sql, std::initializer_list<Binding> bindings) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      stmt_ = nullptr;
      return;
    }
    // SQLite numbers parameters from 1, but result columns from 0.
    int index = 1;
    for (const auto& binding : bindings) {
      if (const auto* i = std::get_if<int64_t>(&binding)) sqlite3_bind_int64(stmt_, index, *i);
      if (const auto* d = std::get_if<double>(&binding)) sqlite3_bind_double(stmt_, index, *d);
      if (const auto* s = std::get_if<std::string>(&binding)) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes. The strings in the list are temporaries
        // that are gone once the Statement is constructed, before it is first stepped.
        sqlite3_bind_text(stmt_, index, s->data(), int(s->size()), SQLITE_TRANSIENT);
      }
      ++index;
    }
  }
  // Finalizing a null statement does nothing, so a failed prepare needs no special case.
  ~Statement() { sqlite3_finalize(stmt_); }
  // A copy would share stmt_ and finalize it a second time.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // True while a row is there.
  bool step() { return stmt_ != nullptr && sqlite3_step(stmt_) == SQLITE_ROW; }
  // True when the statement ran to its end.
  bool run() { return stmt_ != nullptr && sqlite3_step(stmt_) == SQLITE_DONE; }
  // The column readers are valid only while step() has just returned true; a further step moves
  // them to another row.
  int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  double real(int column) const { return sqlite3_column_double(stmt_, column); }
  std::string text(int column) const {
    const auto* bytes = sqlite3_column_text(stmt_, column);
    // The length is asked for after the text, since sqlite3_column_text may convert the value and
    // change its size. Passing the length keeps text with zero bytes inside whole, and the copy is
    // needed because SQLite's pointer dies with the next step. SQL NULL becomes an empty string.
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), size_t(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// The order is tied to the column numbers in accountOf(); change both together, and the longer
// list in authenticate() too.
constexpr const char* kAccountColumns = "id, userName, nickName, email, mobile, headportrait";

// Reads columns 0 to 5 of the current row and ignores later ones, which lets authenticate() append
// the salt and hash to its query.
Account accountOf(const Statement& row) {
  Account account;
  account.id = row.integer(0);
  account.userName = row.text(1);
  account.nickName = row.text(2);
  account.email = row.text(3);
  account.mobile = row.text(4);
  account.headportrait = row.text(5);
  return account;
}

// Tied by position to messageOf(), as kAccountColumns is to accountOf().
constexpr const char* kMessageColumns = "id, accountId, title, content, time, read, type, parameter, addedMs";

Message messageOf(const Statement& row) {
  Message message;
  message.id = row.integer(0);
  message.accountId = row.integer(1);
  message.title = row.text(2);
  message.content = row.text(3);
  message.time = row.real(4);
  message.read = row.integer(5) != 0;
  message.type = int(row.integer(6));
  message.parameter = row.text(7);
  message.addedMs = row.integer(8);
  return message;
}

// Exactly eleven ASCII digits. "13800000000" passes; a leading '+', a space or a twelfth digit
// makes it fail.
bool looksLikeMobile(const std::string& name) {
  if (name.size() != 11) return false;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

StoreDatabase::~StoreDatabase() { close(); }

// Runs in a fixed order: connect, upgrade an older messages table, then create whatever tables are
// lacking. Each failure closes the handle and resets db_ to null, so a failed open leaves no
// half-open connection behind.
bool StoreDatabase::open(const std::string& path, std::string* error) {
  std::lock_guard lock(mutex_);
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. The message has to be read from
    // it before it is closed, and a null handle means it could not be allocated.
    if (error) *error = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  // Up to 5000 ms of waiting when another connection to the same file holds a lock, instead of an
  // immediate busy error. mutex_ covers only this connection.
  sqlite3_busy_timeout(db_, 5000);
  // A database from before messages led anywhere gets their columns; the
  // statements fail harmlessly where the columns are there.
  if (exec("SELECT 1 FROM messages LIMIT 0")) {
    // SQLite accepts a NOT NULL column on an existing table only with a non-null default. Older
    // rows thus get addedMs 0, which puts them in every list personalMessages() builds, whatever
    // its asOfMs.
    exec("ALTER TABLE messages ADD COLUMN type INTEGER NOT NULL DEFAULT 0");
    exec("ALTER TABLE messages ADD COLUMN parameter TEXT NOT NULL DEFAULT ''");
    exec("ALTER TABLE messages ADD COLUMN addedMs INTEGER NOT NULL DEFAULT 0");
  }
  if (!exec(kSchema)) {
    if (error) *error = "cannot make the tables of " + path + ": " + sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  return true;
}

// May be called repeatedly, and the destructor calls it too; resetting db_ prevents a second close
// of the same handle.
void StoreDatabase::close() {
  std::lock_guard lock(mutex_);
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

// Runs all statements in the text, stopping at the first that fails. It takes no lock itself:
// callers already hold mutex_, and locking a std::mutex twice on one thread is undefined.
bool StoreDatabase::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Inserts the account with a fresh salt and returns it without reading it back. A user name
// already in the table breaks the UNIQUE constraint, so the insert fails and the result is
// nullopt.
std::optional<Account> StoreDatabase::createAccount(const std::string& userName, const std::string& password,
                                                    const std::string& nickName) {
  std::lock_guard lock(mutex_);
  const std::string salt = randomHex(16);
  // The user name doubles as contact data: one containing '@' is also stored as the email, one of
  // eleven digits as the mobile number, and any other leaves both empty.
  const std::string email = userName.find('@') != std::string::npos ? userName : std::string();
  const std::string mobile = looksLikeMobile(userName) ? userName : std::string();
  {
    Statement first(db_, "SELECT COUNT(*) FROM accounts", {});
    const bool empty = first.step() && first.integer(0) == 0;
    // Only an empty table gets an explicit id, 100001. After that SQLite assigns the largest id
    // plus one, so the next account is 100002. Both texts share one binding list; the second
    // simply never mentions ?1, which is why its numbers start at ?2.
    Statement insert(db_,
                     empty ? "INSERT INTO accounts (id, userName, salt, passwordHash, nickName, email, mobile, "
                             "headportrait, created) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, '', ?8)"
                           : "INSERT INTO accounts (userName, salt, passwordHash, nickName, email, mobile, "
                             "headportrait, created) VALUES (?2, ?3, ?4, ?5, ?6, ?7, '', ?8)",
                     {kFirstAccountId, userName, salt, passwordHash(password, salt), nickName, email, mobile,
                      nowSeconds()});
    if (!insert.run()) return std::nullopt;
  }
  Account account;
  // Belongs to the insert above because the lock is still held; another insert on this connection
  // would overwrite it.
  account.id = sqlite3_last_insert_rowid(db_);
  account.userName = userName;
  account.nickName = nickName;
  account.email = email;
  account.mobile = mobile;
  return account;
}

// Fetches the row by name, hashes the given password with the stored salt and compares the hex
// texts. An unknown name and a wrong password both give nullopt.
std::optional<Account> StoreDatabase::authenticate(const std::string& userName, const std::string& password) {
  std::lock_guard lock(mutex_);
  Statement row(db_, "SELECT id, userName, nickName, email, mobile, headportrait, salt, passwordHash "
                     "FROM accounts WHERE userName = ?1",
                {userName});
  if (!row.step()) return std::nullopt;
  const std::string expected = row.text(7);
  const std::string given = passwordHash(password, row.text(6));
  // CRYPTO_memcmp takes the same time wherever the first difference lies, but needs equal lengths,
  // so the sizes are compared first.
  if (given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), given.size()) != 0) {
    return std::nullopt;
  }
  return accountOf(row);
}

std::optional<Account> StoreDatabase::account(int64_t id) {
  std::lock_guard lock(mutex_);
  // The joined SQL text is a temporary that lives to the end of this declaration. That is long
  // enough, because SQLite keeps its own copy when preparing.
  Statement row(db_, (std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = ?1").c_str(), {id});
  if (!row.step()) return std::nullopt;
  return accountOf(row);
}

std::optional<Account> StoreDatabase::accountNamed(const std::string& userName) {
  std::lock_guard lock(mutex_);
  Statement row(db_, (std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE userName = ?1").c_str(),
                {userName});
  if (!row.step()) return std::nullopt;
  return accountOf(row);
}

// The lookup, the count and the insert happen under one lock, so two threads cannot both take the
// last free place.
StoreDatabase::BindResult StoreDatabase::bindDevice(int64_t accountId, const std::string& deviceSerialNo,
                                                    int limit) {
  std::lock_guard lock(mutex_);
  Statement bound(db_, "SELECT 1 FROM devices WHERE accountId = ?1 AND deviceSerialNo = ?2",
                  {accountId, deviceSerialNo});
  // Tested before the limit, so a known device is still accepted on a full account. With limit 3
  // and three devices bound, one of those gets kAlreadyBound and a fourth gets kLimitReached.
  if (bound.step()) return BindResult::kAlreadyBound;
  Statement count(db_, "SELECT COUNT(*) FROM devices WHERE accountId = ?1", {accountId});
  if (count.step() && count.integer(0) >= limit) return BindResult::kLimitReached;
  Statement insert(db_, "INSERT INTO devices (accountId, deviceSerialNo, boundAt) VALUES (?1, ?2, ?3)",
                   {accountId, deviceSerialNo, nowSeconds()});
  insert.run();
  return BindResult::kBound;
}

// Removes only the binding; sessions opened on the device stay until closeSession().
bool StoreDatabase::unbindDevice(int64_t accountId, const std::string& deviceSerialNo) {
  std::lock_guard lock(mutex_);
  Statement remove(db_, "DELETE FROM devices WHERE accountId = ?1 AND deviceSerialNo = ?2",
                   {accountId, deviceSerialNo});
  // A DELETE that matches nothing still runs to its end, so the change count is what tells whether
  // a row went. The other removing methods use the same test.
  return remove.run() && sqlite3_changes(db_) > 0;
}

void StoreDatabase::setHeadportrait(int64_t accountId, const std::string& url) {
  std::lock_guard lock(mutex_);
  Statement update(db_, "UPDATE accounts SET headportrait = ?2 WHERE id = ?1", {accountId, url});
  update.run();
}

int StoreDatabase::deviceCount(int64_t accountId) {
  std::lock_guard lock(mutex_);
  Statement count(db_, "SELECT COUNT(*) FROM devices WHERE accountId = ?1", {accountId});
  return count.step() ? int(count.integer(0)) : 0;
}

bool StoreDatabase::isBound(int64_t accountId, const std::string& deviceSerialNo) {
  std::lock_guard lock(mutex_);
  Statement bound(db_, "SELECT 1 FROM devices WHERE accountId = ?1 AND deviceSerialNo = ?2",
                  {accountId, deviceSerialNo});
  return bound.step();
}

// The token is the table's key and the only thing session() looks up. An empty string means the
// session was not stored.
std::string StoreDatabase::openSession(int64_t accountId, const std::string& deviceSerialNo) {
  std::lock_guard lock(mutex_);
  const std::string token = randomHex(16);
  Statement insert(db_, "INSERT INTO sessions (token, accountId, deviceSerialNo, created) VALUES (?1, ?2, ?3, ?4)",
                   {token, accountId, deviceSerialNo, nowSeconds()});
  return insert.run() ? token : std::string();
}

// Found by token alone: neither the session's age nor the device's binding is checked here, so a
// caller that cares must ask isBound() itself.
std::optional<Session> StoreDatabase::session(const std::string& token) {
  std::lock_guard lock(mutex_);
  Statement row(db_, "SELECT token, accountId, deviceSerialNo FROM sessions WHERE token = ?1", {token});
  if (!row.step()) return std::nullopt;
  return Session{row.text(0), row.integer(1), row.text(2)};
}

bool StoreDatabase::closeSession(const std::string& token) {
  std::lock_guard lock(mutex_);
  Statement remove(db_, "DELETE FROM sessions WHERE token = ?1", {token});
  return remove.run() && sqlite3_changes(db_) > 0;
}

// One row per account and book. Replacing it also renews the granted time and overwrites the kind,
// so a borrowing granted over a bought book leaves only the borrowing; a caller that wants to keep
// the purchase must look at right() first.
void StoreDatabase::grant(int64_t accountId, int64_t productId, RightKind kind, double expires) {
  std::lock_guard lock(mutex_);
  Statement insert(db_,
                   "INSERT OR REPLACE INTO rights (accountId, productId, kind, granted, expires) "
                   "VALUES (?1, ?2, ?3, ?4, ?5)",
                   {accountId, productId, int64_t(kind), nowSeconds(), expires});
  insert.run();
}

std::optional<Right> StoreDatabase::right(int64_t accountId, int64_t productId, double now) {
  std::lock_guard lock(mutex_);
  Statement row(db_, "SELECT productId, kind, granted, expires FROM rights WHERE accountId = ?1 AND productId = ?2",
                {accountId, productId});
  if (!row.step()) return std::nullopt;
  Right right{row.integer(0), RightKind(row.integer(1)), row.real(2), row.real(3)};
  // The end time itself is already outside: with expires 1000, the right holds at 999.5 and is
  // gone at 1000. The expired row stays in the table.
  if (right.expires > 0 && right.expires <= now) return std::nullopt;
  return right;
}

std::vector<Right> StoreDatabase::rightsInForce(int64_t accountId, double* asOf) {
  std::lock_guard lock(mutex_);
  // Read after the lock is taken, as grant() does for its own timestamp. Reading it earlier could
  // let a grant slip in between and break the ordering the header promises for asOf.
  const double now = nowSeconds();
  if (asOf != nullptr) *asOf = now;
  Statement rows(db_,
                 "SELECT productId, kind, granted, expires FROM rights WHERE accountId = ?1 "
                 "AND (expires = 0 OR expires > ?2) ORDER BY granted, productId",
                 {accountId, now});
  std::vector<Right> rights;
  while (rows.step()) rights.push_back({rows.integer(0), RightKind(rows.integer(1)), rows.real(2), rows.real(3)});
  return rights;
}

bool StoreDatabase::endBorrowing(int64_t accountId, int64_t productId) {
  std::lock_guard lock(mutex_);
  // The kind in the condition protects a bought book from being removed. An expired borrowing
  // still has its row, so it is deleted and reported as true.
  Statement remove(db_, "DELETE FROM rights WHERE accountId = ?1 AND productId = ?2 AND kind = ?3",
                   {accountId, productId, int64_t(RightKind::kBorrowed)});
  return remove.run() && sqlite3_changes(db_) > 0;
}

// Joins rights to itself: "mine" finds the accounts holding the book, "other" the rest of their
// books. If one account holds 1, 2 and 3 and another 1 and 2, asking for 1 gives 2 (held twice),
// then 3 (once). Expired rights count as well, since expires is not tested.
std::vector<int64_t> StoreDatabase::alsoHeld(int64_t productId, size_t limit) {
  std::lock_guard lock(mutex_);
  Statement rows(db_,
                 "SELECT other.productId, COUNT(*) AS n FROM rights AS mine "
                 "JOIN rights AS other ON other.accountId = mine.accountId AND other.productId <> mine.productId "
                 "WHERE mine.productId = ?1 GROUP BY other.productId ORDER BY n DESC, other.productId LIMIT ?2",
                 {productId, int64_t(limit)});
  std::vector<int64_t> ids;
  while (rows.step()) ids.push_back(rows.integer(0));
  return ids;
}

// Numbers favourites per account, one above the highest in use. Adding a book that is already
// there is ignored and keeps its place; one that was removed and added again goes to the end.
void StoreDatabase::addFavourite(int64_t accountId, int64_t productId) {
  std::lock_guard lock(mutex_);
  Statement insert(db_,
                   "INSERT OR IGNORE INTO favourites (accountId, productId, added) VALUES "
                   "(?1, ?2, (SELECT COALESCE(MAX(added), 0) + 1 FROM favourites WHERE accountId = ?1))",
                   {accountId, productId});
  insert.run();
}

bool StoreDatabase::removeFavourite(int64_t accountId, int64_t productId) {
  std::lock_guard lock(mutex_);
  Statement remove(db_, "DELETE FROM favourites WHERE accountId = ?1 AND productId = ?2", {accountId, productId});
  return remove.run() && sqlite3_changes(db_) > 0;
}

std::vector<int64_t> StoreDatabase::favourites(int64_t accountId) {
  std::lock_guard lock(mutex_);
  Statement rows(db_, "SELECT productId FROM favourites WHERE accountId = ?1 ORDER BY added", {accountId});
  std::vector<int64_t> ids;
  while (rows.step()) ids.push_back(rows.integer(0));
  return ids;
}

int64_t StoreDatabase::addMessage(int64_t accountId, const std::string& title, const std::string& content,
                                  double time) {
  // Takes no lock here because the other overload does. addedMs is left at 0, so that overload
  // stamps the current time.
  Message message;
  message.accountId = accountId;
  message.title = title;
  message.content = content;
  message.time = time;
  return addMessage(message);
}

// The id in the passed message is not used; SQLite assigns one and it is returned. Assigned ids
// start at 1, which leaves 0 free to mean failure.
int64_t StoreDatabase::addMessage(const Message& message) {
  std::lock_guard lock(mutex_);
  // Seconds to whole milliseconds, the fraction cut off: 12.3456 becomes 12345. A nonzero addedMs
  // from the caller is kept as given.
  const int64_t added = message.addedMs != 0 ? message.addedMs : int64_t(nowSeconds() * 1000);
  Statement insert(db_,
                   "INSERT INTO messages (accountId, title, content, time, read, type, parameter, addedMs) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                   {message.accountId, message.title, message.content, message.time, int64_t(message.read ? 1 : 0),
                    int64_t(message.type), message.parameter, added});
  return insert.run() ? sqlite3_last_insert_rowid(db_) : 0;
}

std::vector<Message> StoreDatabase::publicMessages() {
  std::lock_guard lock(mutex_);
  Statement rows(db_, (std::string("SELECT ") + kMessageColumns +
                       " FROM messages WHERE accountId = 0 ORDER BY time DESC, id DESC").c_str(), {});
  std::vector<Message> messages;
  while (rows.step()) messages.push_back(messageOf(rows));
  return messages;
}

// Filters by when the store took a message but sorts by when it was written. A message that
// arrives between two page requests is left out by the same asOfMs, even if its time would place
// it on an earlier page, so the pages do not shift.
std::vector<Message> StoreDatabase::personalMessages(int64_t accountId, int64_t asOfMs, size_t offset,
                                                     size_t limit, int64_t* total) {
  std::lock_guard lock(mutex_);
  const int64_t asOf = asOfMs > 0 ? asOfMs : INT64_MAX;
  // Uses the same condition as the page query, so total describes the list being paged. With 45
  // matches, offset 40 and limit 20, five messages come back and total is 45.
  Statement count(db_, "SELECT COUNT(*) FROM messages WHERE accountId = ?1 AND addedMs <= ?2", {accountId, asOf});
  if (total) *total = count.step() ? count.integer(0) : 0;
  Statement rows(db_, (std::string("SELECT ") + kMessageColumns +
                       " FROM messages WHERE accountId = ?1 AND addedMs <= ?2 ORDER BY time DESC, id DESC"
                       " LIMIT ?3 OFFSET ?4").c_str(),
                 {accountId, asOf, int64_t(limit), int64_t(offset)});
  std::vector<Message> messages;
  while (rows.step()) messages.push_back(messageOf(rows));
  return messages;
}

std::optional<Message> StoreDatabase::message(int64_t id) {
  std::lock_guard lock(mutex_);
  Statement row(db_, (std::string("SELECT ") + kMessageColumns + " FROM messages WHERE id = ?1").c_str(), {id});
  if (!row.step()) return std::nullopt;
  return messageOf(row);
}

bool StoreDatabase::markMessageRead(int64_t accountId, int64_t messageId) {
  std::lock_guard lock(mutex_);
  // Requiring the account stops one account from marking another's message. Public messages are
  // excluded because their single read flag would be shared by everyone. A message already read
  // still matches, so repeating the call returns true.
  Statement update(db_, "UPDATE messages SET read = 1 WHERE id = ?1 AND accountId = ?2 AND accountId != 0",
                   {messageId, accountId});
  return update.run() && sqlite3_changes(db_) > 0;
}

int64_t StoreDatabase::publicMessagesSince(double since) {
  std::lock_guard lock(mutex_);
  // Strictly later: a message written exactly at since is not counted.
  Statement count(db_, "SELECT COUNT(*) FROM messages WHERE accountId = 0 AND time > ?1", {since});
  return count.step() ? count.integer(0) : 0;
}

int64_t StoreDatabase::unreadPersonalMessages(int64_t accountId) {
  std::lock_guard lock(mutex_);
  Statement count(db_, "SELECT COUNT(*) FROM messages WHERE accountId = ?1 AND read = 0", {accountId});
  return count.step() ? count.integer(0) : 0;
}

size_t StoreDatabase::addOperationLogs(int64_t accountId, const std::string& deviceSerialNo,
                                       const std::vector<std::string>& records) {
  std::lock_guard lock(mutex_);
  // One transaction spares a separate commit for each record. SQLite cannot nest BEGIN on a
  // connection, so this relies on the lock to keep other transactions out.
  exec("BEGIN");
  size_t stored = 0;
  // Taken once, so all records of one upload carry the same received time.
  const double now = nowSeconds();
  for (const auto& record : records) {
    Statement insert(db_,
                     "INSERT INTO operation_logs (accountId, deviceSerialNo, record, received) VALUES (?1, ?2, ?3, ?4)",
                     {accountId, deviceSerialNo, record, now});
    // A record that fails to insert is left out of the count and the loop goes on with the next.
    stored += insert.run() ? 1 : 0;
  }
  exec("COMMIT");
  return stored;
}

size_t StoreDatabase::operationLogCount() {
  std::lock_guard lock(mutex_);
  Statement count(db_, "SELECT COUNT(*) FROM operation_logs", {});
  return count.step() ? size_t(count.integer(0)) : 0;
}

// One row per device: a later call replaces both token and account, so the device belongs to
// whichever account was set last.
void StoreDatabase::setPushToken(const std::string& deviceSerialNo, const std::string& deviceToken,
                                 int64_t accountId) {
  std::lock_guard lock(mutex_);
  Statement insert(db_,
                   "INSERT OR REPLACE INTO push_tokens (deviceSerialNo, deviceToken, accountId, updated) "
                   "VALUES (?1, ?2, ?3, ?4)",
                   {deviceSerialNo, deviceToken, accountId, nowSeconds()});
  insert.run();
}

std::optional<std::string> StoreDatabase::pushToken(const std::string& deviceSerialNo) {
  std::lock_guard lock(mutex_);
  Statement row(db_, "SELECT deviceToken FROM push_tokens WHERE deviceSerialNo = ?1", {deviceSerialNo});
  if (!row.step()) return std::nullopt;
  return row.text(0);
}

void StoreDatabase::addCommunityWrite(const std::string& kind, const std::string& record) {
  std::lock_guard lock(mutex_);
  // seq is left to SQLite, which gives each new row the highest seq plus one; communityWrites()
  // sorts by it to return the writing order.
  Statement insert(db_, "INSERT INTO community_writes (kind, record) VALUES (?1, ?2)", {kind, record});
  insert.run();
}

std::vector<std::pair<std::string, std::string>> StoreDatabase::communityWrites() {
  std::lock_guard lock(mutex_);
  Statement rows(db_, "SELECT kind, record FROM community_writes ORDER BY seq", {});
  std::vector<std::pair<std::string, std::string>> writes;
  while (rows.step()) writes.emplace_back(rows.text(0), rows.text(1));
  return writes;
}

// All three parts must match, so the same request id under another action or account is a
// different post. nullopt means no answer is kept for it, either because there never was one or
// because it was trimmed.
std::optional<StoreDatabase::KeptAnswer> StoreDatabase::keptAnswer(int64_t accountId, const std::string& action,
                                                                   const std::string& requestId) {
  std::lock_guard lock(mutex_);
  Statement row(db_,
                "SELECT status, contentType, body, code FROM kept_answers "
                "WHERE accountId = ?1 AND action = ?2 AND requestId = ?3",
                {accountId, action, requestId});
  if (!row.step()) return std::nullopt;
  return KeptAnswer{int(row.integer(0)), row.text(1), row.text(2), int(row.integer(3))};
}

// Stores the answer and trims the oldest in one transaction. OR IGNORE keeps the first answer when
// the same key comes again, so a repeat cannot alter what keptAnswer() returns.
void StoreDatabase::keepAnswer(int64_t accountId, const std::string& action, const std::string& requestId,
                               const KeptAnswer& answer, size_t bound) {
  std::lock_guard lock(mutex_);
  exec("BEGIN");
  Statement insert(db_,
                   "INSERT OR IGNORE INTO kept_answers (accountId, action, requestId, status, contentType, body, "
                   "code, seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                   "(SELECT IFNULL(MAX(seq), 0) + 1 FROM kept_answers))",
                   {accountId, action, requestId, int64_t(answer.status), answer.contentType, answer.body,
                    int64_t(answer.code)});
  insert.run();
  // The numbering and the bound run across all accounts together. With bound 100 and a newest seq
  // of 250, rows up to 150 go and 151 to 250 stay, which is 100 answers. Trimming only from the
  // low end keeps the numbers without gaps, and that is why the subtraction gives an exact count.
  Statement trim(db_,
                 "DELETE FROM kept_answers WHERE seq <= (SELECT MAX(seq) FROM kept_answers) - ?1",
                 {int64_t(bound)});
  trim.run();
  exec("COMMIT");
}

// nullopt means the name was never set; a setting stored as empty text comes back as an empty
// string.
std::optional<std::string> StoreDatabase::setting(const std::string& name) {
  std::lock_guard lock(mutex_);
  Statement row(db_, "SELECT value FROM settings WHERE name = ?1", {name});
  if (!row.step()) return std::nullopt;
  return row.text(0);
}

void StoreDatabase::setSetting(const std::string& name, const std::string& value) {
  std::lock_guard lock(mutex_);
  Statement insert(db_, "INSERT OR REPLACE INTO settings (name, value) VALUES (?1, ?2)", {name, value});
  insert.run();
}

std::vector<std::string> StoreDatabase::settingNames(const std::string& prefix) {
  std::lock_guard lock(mutex_);
  // Compares the leading characters instead of using LIKE, so '%' and '_' in the prefix stand for
  // themselves and case matters. An empty prefix matches all names.
  Statement rows(db_, "SELECT name FROM settings WHERE substr(name, 1, length(?1)) = ?1 ORDER BY name", {prefix});
  std::vector<std::string> names;
  while (rows.step()) names.push_back(rows.text(0));
  return names;
}

}  // namespace bookstore
