// Bookstore: the bookstore's server on 127.0.0.1, for the tests and the demo.
//
// It speaks the service's protocol over HTTP (cpp-httplib): actions by name
// at /reader/service (GET query, or URL-encoded or multipart POST), each
// answered with the envelope {status: {code, message}, data}; the web login
// pages under /reader/h5/; the help page; read-only files under /files/ (the
// seed's covers and copies) and /ios/iphone/ (the store's pages); and a
// control path, /_bookstore/, that only a client on this machine may use
// (among its commands "outage?seconds=N": the bookstore goes away for N
// seconds and comes back on the same port, so a client meets refused
// connections rather than a flag that says it is offline).
// Its state lives in a data folder: bookstore.db (store_db.h) and
// requests.jsonl (request_log.h); the catalogue and the files it serves in a
// seed folder (seed.h), by default the data folder itself.
//
// The actions of each feature sit in a file of their own
// (actions_<feature>.cpp) and register themselves with addAction and
// addPage before the server starts.
//
// Of the client's code only two pieces are used: the keychain (where the
// device's store keeps its receipt key) and pf::store::verifyReceipt, so
// a misreading of the protocol on either side shows in the tests.
//
// Threads: requests are answered on the server's own threads, many at once.
// The action and page tables are filled before start() and only read after;
// the database, the request log and the fault table each have their own
// lock; settings below are guarded by mutex_.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/bookstore/catalog.h"
#include "tools/bookstore/envelope.h"
#include "tools/bookstore/faults.h"
#include "tools/bookstore/request_log.h"
#include "tools/bookstore/seed.h"
#include "tools/bookstore/store_db.h"

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace bookstore {

struct Options {
  int port = 0;               // 0: a free port
  std::string dataDir;        // bookstore.db, requests.jsonl
  std::string seedDir;        // the catalogue and files; "": dataDir
  std::string pagesDir;       // served under /ios/iphone/; "": resources/ios/iphone of the checkout
  std::string receiptKey;     // raw bytes; "": no receipt is genuine
  SeedSources seedSources = defaultSeedSources();
  int threads = 24;
};

// One request as an action sees it.
struct Call {
  std::string method;
  std::string path;
  std::string remoteAddr;
  Pairs params;  // the query's pairs, then the body's fields, in order
  struct Part {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string bytes;
  };
  std::vector<Part> files;  // multipart parts that carry a file
  // The token's session and account, when the token names one.
  std::optional<Session> session;
  std::optional<Account> account;

  // The last value given for `name`.
  std::optional<std::string> param(const std::string& name) const;
  std::string paramOr(const std::string& name, const std::string& fallback = "") const {
    return param(name).value_or(fallback);
  }
};

class Bookstore;
class ReviewsCommunity;
using Handler = std::function<Reply(Bookstore& store, const Call& call)>;

// The version the version check offers.
struct OfferedVersion {
  std::string versionNo = "4.0.0";
  std::string minCompatible = "4.0.0";  // older clients must update
  std::string url = "http://127.0.0.1/quorvina/download";
  std::string desc;
};

class Bookstore {
 public:
  static constexpr size_t kMaxBodyBytes = size_t{16} << 20;
  static constexpr int kDeviceLimit = 3;
  static constexpr double kMaxStallSeconds = 600;
  static constexpr const char* kServicePath = "/reader/service";
  static constexpr const char* kH5Path = "/reader/h5";
  static constexpr const char* kLoginPagePath = "/reader/h5/login.html";
  static constexpr const char* kHelpPath = "/block_iphone40_help.htm";
  // The channels the version check knows.
  static constexpr const char* kChannel = "1000";

  explicit Bookstore(Options options);
  ~Bookstore();
  Bookstore(const Bookstore&) = delete;
  Bookstore& operator=(const Bookstore&) = delete;

  // Seeds the catalogue when needed, opens the database and the log, and
  // starts answering. False with `error`.
  bool start(std::string* error);
  // Ends stalls and delays, then the server. Safe to call twice.
  void stop();

  // -- Outages. suspend() closes the listening socket and every connection
  // (held replies are dropped); resume() listens again on the same port.
  // outage() does both on a thread of its own, `seconds` apart, after a
  // short grace for the reply of whoever asked; false while one is on.
  // stop() ends an outage for good. Any thread.
  static constexpr int kMaxOutageSeconds = 600;
  static constexpr double kOutageGraceSeconds = 0.2;
  void suspend();
  bool resume(std::string* error);
  // Whether it takes connections now.
  bool listening();
  bool outage(double seconds);
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path = "") const;

  // -- Tables, filled before start().
  void addAction(const std::string& name, Handler handler);
  void addPage(const std::string& method, const std::string& path, Handler handler);

  const Options& options() const { return options_; }
  StoreDatabase& database() { return database_; }
  const Catalog& catalog() const { return catalog_; }
  const std::string& seedRoot() const { return seedRoot_; }
  // The reviews community every review action reads and writes.
  ReviewsCommunity& community() { return *community_; }
  // The folder of what users sent, served under /uploads/.
  std::string uploadsRoot() const { return options_.dataDir + "/uploads"; }

  // -- Faults by action name or page path.
  void setFault(const std::string& name, const Fault& fault) { faults_.set(name, fault); }
  void clearFault(const std::string& name) { faults_.remove(name); }
  // Also lets go of replies a fault holds now: a stall drops its
  // connection, a delay answers at once.
  void clearFaults();
  // Whether a fault set for `name` has not been taken by a request yet.
  bool faultPending(const std::string& name) { return faults_.has(name); }

  // -- What was asked.
  std::vector<LoggedRequest> requests() const { return log_.entries(); }
  std::vector<LoggedRequest> requestsWithAction(const std::string& action) const;
  // How many requests for `action` have arrived, counted before any delay or
  // hold: the log has a request only once its reply is sent.
  size_t arrivals(const std::string& action) const;
  void clearRequests() { log_.clear(); }

  // -- Accounts and books, for tests and the control path.
  std::optional<Account> createAccount(const std::string& userName, const std::string& password,
                                       const std::string& nickName = "");
  // Binds the device to the account (when there is room) and opens a session: the token.
  std::optional<std::string> logIn(int64_t accountId, const std::string& deviceSerialNo);
  // The right to a book: bought for ever, or borrowed for `days`.
  bool grant(int64_t accountId, int64_t productId, RightKind kind, int days = 30);

  // -- What some actions answer.
  void setOfferedVersion(const OfferedVersion& version);
  OfferedVersion offeredVersion() const;
  // The recommendation switch ("umengStart").
  void setRecommendationsOn(bool on);
  bool recommendationsOn() const;

  // The key receipts are checked with.
  const std::string& receiptKey() const { return options_.receiptKey; }

  // Waits up to `seconds` or until stop(); false when stopped. Any thread.
  bool pause(double seconds);

 private:
  // The count of clearFaults() calls so far. A held reply waits from the
  // count read before its fault was taken, so a clear that falls between
  // taking the fault and starting to wait still lets it go.
  uint64_t releases() const;
  // Waits as pause() does, ending early once the count is past `since`.
  bool pauseSince(uint64_t since, double seconds);

  // Makes the server and listens (on port_ once it has one); false with
  // `error`, and no server. The caller holds serverMutex_.
  bool listen(std::string* error);
  void handle(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader* reader);
  Reply route(Call& call, std::string* action, std::optional<Fault>* fault);
  Reply control(const Call& call);
  Reply staticFile(const std::string& root, const std::string& relative) const;
  void send(const httplib::Request& request, httplib::Response& response, Reply reply,
            const std::optional<Fault>& fault, uint64_t releasedSince);

  Options options_;
  std::string seedRoot_;
  std::shared_ptr<ReviewsCommunity> community_;  // set once, in the constructor
  std::map<std::string, Handler> actions_;
  std::map<std::pair<std::string, std::string>, Handler> pages_;
  StoreDatabase database_;
  Catalog catalog_;
  RequestLog log_;
  FaultTable faults_;

  // server_, listener_ and port_ change under serverMutex_ (start, stop and
  // outages); taken before mutex_ when both are needed.
  std::mutex serverMutex_;
  std::unique_ptr<httplib::Server> server_;
  std::thread listener_;
  std::atomic<int> port_ = 0;
  std::thread outage_;
  std::atomic<bool> outageActive_ = false;

  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;          // guarded by mutex_
  bool suspended_ = false;         // guarded by mutex_; between suspend() and resume()
  uint64_t releases_ = 0;          // guarded by mutex_; clearFaults() counts up
  std::map<std::string, size_t> arrivals_;  // guarded by mutex_
  OfferedVersion version_;         // guarded by mutex_
  bool recommendationsOn_ = false; // guarded by mutex_
};

// The actions of each feature (actions_<feature>.cpp).
void registerAccountActions(Bookstore& store);
// The book detail's rating and readers' reviews come from `community`.
void registerBookActions(Bookstore& store, const std::shared_ptr<ReviewsCommunity>& community);
void registerFileActions(Bookstore& store);
// The community the registered actions share.
std::shared_ptr<ReviewsCommunity> registerReviewsActions(Bookstore& store);
void registerShellActions(Bookstore& store);
void registerStoreActions(Bookstore& store);
void registerPurchaseActions(Bookstore& store);
void registerPersonalActions(Bookstore& store);
void registerNearbyActions(Bookstore& store);
// The cart's sale states, its empty page's recommendations and the
// favourites (actions_cart.cpp).
void registerCartActions(Bookstore& store);
// The book detail's buttons (actions_detail.cpp).
void registerDetailActions(Bookstore& store);
// The favourites and notes lists of the personal tab
// (actions_personal_lists.cpp).
void registerPersonalListActions(Bookstore& store);
void registerPersonalCenterActions(Bookstore& store);
// The feedback kept by "userFeedback", oldest first.
std::vector<json> feedbackReceived(Bookstore& store);
void registerExperienceActions(Bookstore& store);

// The messages a store starts with (actions_personal.cpp). Public ones go
// into a new database once, the recent ones dated from `now`; an account
// gets its own at registration, dated from `now` over the last ten days.
void seedPublicMessages(Bookstore& store, double now);
void seedPersonalMessages(Bookstore& store, int64_t accountId, double now);
void registerSyncActions(Bookstore& store);
// Drops what the sync's test switches hold for `store`, as it goes.
void forgetSyncSwitches(const Bookstore& store);
void registerCloudActions(Bookstore& store);
// The recommendation page of sharing (actions_share.cpp), and the code it
// shows for an account.
void registerShareActions(Bookstore& store);
// The store's book lists, the shelf's strip panels' among them
// (actions_lists.cpp). columnPage answers a list request whose columnCode
// names a catalogue column, and nullopt when it names none.
void registerListActions(Bookstore& store);
std::optional<Reply> columnPage(Bookstore& store, const Call& call);
std::string recommendationCodeOf(int64_t accountId);
// The data of the store's web pages under the web-page folder
// (actions_store_web.cpp).
void registerStoreWebActions(Bookstore& store);
// The rankings and special-price pages' data (actions_store_rank.cpp).
void registerStoreRankActions(Bookstore& store);
// The category tree of the store's category pages (actions_categories.cpp).
void registerCategoryActions(Bookstore& store);
// The store search's page data (actions_search.cpp).
void registerSearchActions(Bookstore& store);

// The receipt key the device's store keeps in the keychain, made and stored
// there when there is none yet (as the store itself would), so receipts of
// the store and this server's checks agree. "" when the keychain cannot be
// written.
std::string receiptKeyFromKeychain();

}  // namespace bookstore
