/*
 * Starts a real bookstore server for each test and checks, mostly over HTTP, what it answers, logs
 * and stores. The fixture gives every test a data directory and server of its own over the shared
 * seed; its helpers send a form or path and bring the reply back as one plain record with the HTTP
 * status, the raw text and the parsed envelope. Tests then look past the replies into the store's
 * request log, database and catalogue. Faults, log and accounts live in that one store, so steps
 * within a test build on each other, and the counts expected at the end depend on exactly which
 * requests went before.
 */
#include "tools/bookstore/bookstore.h"
#include "tools/bookstore/actions_sync.h"
#include "tools/bookstore/chaos.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <latch>
#include <set>
#include <sstream>
#include <thread>

#include <curl/curl.h>
#include <stdlib.h>

namespace bookstore {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, so the result can be compared with a reply's body. A
// file that cannot be opened gives an empty string, not an error.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A reply as a raw HTTP client sees it.
struct Raw {
  int status = 0;       // 0: no reply
  json body;            // the envelope, or discarded when the body is no JSON
  // The body as it arrived. For pages, images and book files this is what the tests compare, since
  // `body` is discarded there.
  std::string text;
  httplib::Headers headers;
  // -100 stands for "no envelope code": the request got no reply, the body is no JSON object, or
  // its status carries no code. An expected code therefore also proves that an envelope came back.
  int code() const { return body.is_object() ? body["status"].value("code", -100) : -100; }
  // Names match whatever their case, as httplib's header map compares them. A header that is
  // absent and one that is empty both give an empty string.
  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// libcurl's write callback, called once per piece of the answer, with `text` being the string set
// as CURLOPT_WRITEDATA. It must return the number of bytes it was handed: any other number makes
// curl abort the transfer.
size_t appendTo(char* data, size_t size, size_t count, void* text) {
  static_cast<std::string*>(text)->append(data, size * count);
  return size * count;
}

// The server alone, driven by raw HTTP clients from any number of threads:
// a bookstore of the test's own over the shared seed, with a key of its own.
class ServerTest : public ::testing::Test {
 public:
  // SecretsNeverReachTheLog searches the whole log file for this text, so it must not occur in a
  // user name, device or path that test sends.
  static constexpr const char* kPassword = "secret-pass";

  void SetUp() override {
    // mkdtemp replaces the six X in place, which is why the pattern is a string that can be
    // written to. Every run gets its own directory, so tests running side by side do not meet.
    std::string pattern = (fs::temp_directory_path() / "bookstore-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    Options options;
    options.dataDir = dir_ + "/data";
    options.seedDir = QV_BOOKSTORE_SEED_DIR;
    options.pagesDir = dir_ + "/pages";
    options.receiptKey = std::string(32, 'k');
    options.threads = 8;
    store_ = std::make_unique<Bookstore>(options);
    std::string error;
    ASSERT_TRUE(store_->start(&error)) << error;
  }
  // The order matters: the server stops and is destroyed before the directory with its data goes
  // away. store_ is still null when SetUp failed before making it, and gtest calls TearDown even
  // then.
  void TearDown() override {
    if (store_) store_->stop();
    store_.reset();
    fs::remove_all(dir_);
  }

  Bookstore& store() { return *store_; }
  // Each call makes a client of its own, so post() and get() can run on several threads without
  // sharing a connection. The 20 s limit also bounds how long a test hangs on a reply that never
  // comes.
  httplib::Client client() {
    httplib::Client c("127.0.0.1", store().port());
    c.set_read_timeout(20);
    return c;
  }
  // A request without a reply leaves the record at its defaults: status 0 and code() -100. Parsing
  // is told not to throw, so a body that is no JSON becomes a discarded value and the test can go
  // on to look at the text.
  static Raw raw(const httplib::Result& result) {
    Raw out;
    if (!result) return out;
    out.status = result->status;
    out.text = result->body;
    out.headers = result->headers;
    out.body = json::parse(result->body, nullptr, false);
    return out;
  }
  Raw post(const httplib::Params& form) { return raw(client().Post(Bookstore::kServicePath, form)); }
  Raw get(const std::string& pathAndQuery) { return raw(client().Get(pathAndQuery)); }
  // A body through libcurl, which reads an answer that comes before the
  // whole body went out (httplib's client does not), as the application's
  // transport does.
  Raw curlPost(const std::string& body) {
    Raw out;
    CURL* curl = curl_easy_init();
    const std::string url = store().url(Bookstore::kServicePath);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // curl keeps this pointer and makes no copy, so `body` has to live until curl_easy_perform
    // returns. The length is given apart, so the body needs no closing zero and may contain zeros.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendTo);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out.text);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    // A server refusing the body answers and closes while the body is still
    // being sent: curl then reports a send error though the answer arrived.
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // A status other than 0 means an answer was read, whatever error curl reports besides. Without
    // that second condition the 413 for an oversized body could look like no reply at all. The
    // reply's headers are not collected on this path.
    if (result == CURLE_OK || status != 0) {
      out.status = int(status);
      out.body = json::parse(out.text, nullptr, false);
    }
    curl_easy_cleanup(curl);
    return out;
  }
  // A new account logged in on `device` through the actions: its token.
  std::string registerAndLogIn(const std::string& user, const std::string& device) {
    // EXPECT and not ASSERT, since gtest's ASSERT macros only work in functions returning void.
    // The two requests made here, register and login, count in the request log; a failed login
    // gives an empty token.
    EXPECT_EQ(post({{"action", "register"}, {"userName", user}, {"passWord", kPassword}}).code(), kOk);
    const Raw login = post({{"action", "login"}, {"userName", user}, {"passWord", kPassword},
                            {"loginType", "1"}, {"deviceSerialNo", device}});
    EXPECT_EQ(login.code(), kOk) << login.text;
    return login.body.is_object() ? login.body["data"].value("token", "") : "";
  }

  std::string dir_;
  std::unique_ptr<Bookstore> store_;
};

// Every one of these is answered with an envelope error and the server goes on.
TEST_F(ServerTest, BadRequestsAreEnvelopeErrors) {
  // One row per request: a label for the failure message, how to send it, and the HTTP status and
  // envelope code expected. In these rows a refused action still answers HTTP 200 with the error
  // in the envelope, while refused bodies and paths carry a 4xx status as well.
  struct Case {
    const char* what;
    std::function<Raw(ServerTest&)> send;
    int status;
    int code;
  };
  // 100 << 20 is 104,857,600 bytes. The row that sends it captures the string by reference, so it
  // must be declared before the table and outlive it.
  const std::string big(size_t{100} << 20, 'x');
  const std::vector<Case> cases = {
      {"no action", [](ServerTest& t) { return t.post({{"q", "1"}}); }, 200, kUnknownAction},
      {"an empty action", [](ServerTest& t) { return t.post({{"action", ""}}); }, 200, kUnknownAction},
      {"an unknown action", [](ServerTest& t) { return t.post({{"action", "dropTables"}}); }, 200, kUnknownAction},
      {"a bad token",
       [](ServerTest& t) { return t.post({{"action", "getPersonalInfo"}, {"token", "not-a-session"}}); }, 200,
       kNotLoggedIn},
      {"no token", [](ServerTest& t) { return t.post({{"action", "getPersonalUnReadMessageCount"}}); }, 200,
       kNotLoggedIn},
      {"a quoted product id",
       [](ServerTest& t) {
         return t.post({{"action", "alsoBuy"}, {"productId", "1' OR '1'='1"}, {"pageno", "1"}, {"pagesize", "12"}});
       },
       200, kBadParameter},
      {"a path as product id",
       [](ServerTest& t) {
         // The same "../x" is a bad parameter here but an unknown book for getReadBookFile below:
         // the code depends on the action, not on the value alone.
         return t.post({{"action", "alsoBuy"}, {"productId", "../x"}, {"pageno", "1"}, {"pagesize", "12"}});
       },
       200, kBadParameter},
      {"a path as the book of a file",
       [](ServerTest& t) { return t.post({{"action", "getReadBookFile"}, {"productId", "../x"}}); }, 200, kNoSuchBook},
      {"page=-3",
       [](ServerTest& t) {
         // Sent as a GET with the action in the query. The answer kBadParameter, not
         // kUnknownAction, shows that the query's action was read and its page number refused.
         return t.get("/reader/service?action=alsoBuy&productId=10001&pageno=-3&pagesize=12");
       },
       200, kBadParameter},
      {"a page size of a million",
       [](ServerTest& t) { return t.post({{"action", "alsoBuy"}, {"productId", "10001"}, {"pageno", "1"}, {"pagesize", "1000000"}}); },
       200, kBadParameter},
      {"a usage log that is no list",
       [](ServerTest& t) { return t.post({{"action", "submitOperationLog"}, {"operationLog", "{\"a\":"}}); }, 200,
       kBadParameter},
      {"a push token that is no hexadecimal",
       [](ServerTest& t) { return t.post({{"action", "submitPushDeviceToken"}, {"deviceToken", "<script>"}}); },
       200, kBadParameter},
      {"a 100 MB body", [&big](ServerTest& t) { return t.curlPost(big); }, 413, kTooLarge},
      {"a broken multipart body",
       [](ServerTest& t) {
         // The body stops after the value "block" without the closing "--b--" line, so the one
         // part is never finished. The action named in it must not run.
         return raw(t.client().Post(Bookstore::kServicePath,
                                    "--b\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\nblock",
                                    "multipart/form-data; boundary=b"));
       },
       400, kBadRequest},
      {"a page above its root", [](ServerTest& t) { return t.get("/ios/iphone/../x"); }, 400, kBadRequest},
      {"an encoded page above its root", [](ServerTest& t) { return t.get("/ios/iphone/%2e%2e/%2e%2e/etc/passwd"); },
       400, kBadRequest},
      {"a file above its root", [](ServerTest& t) { return t.get("/files/../bookstore.db"); }, 400, kBadRequest},
      {"a missing page", [](ServerTest& t) { return t.get("/ios/iphone/none.html"); }, 404, kNotFound},
      {"an unknown path", [](ServerTest& t) { return t.get("/admin"); }, 404, kNotFound},
  };
  // The expectations do not stop the loop, so one failing row does not hide the others; the label
  // tells which it was. The text is cut at 200 bytes to keep a long reply out of the output.
  for (const auto& c : cases) {
    const Raw reply = c.send(*this);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.text.substr(0, 200);
    EXPECT_EQ(reply.code(), c.code) << c.what << ": " << reply.text.substr(0, 200);
    // is_object() comes first so that a reply without an envelope fails the check and is never
    // indexed.
    EXPECT_TRUE(reply.body.is_object() && reply.body["status"]["message"].is_string()) << c.what;
  }
  // Still answering, and the catalogue untouched by the quoted id.
  EXPECT_EQ(post({{"action", "block"}, {"code", "announce_welcome"}}).code(), kOk);
  EXPECT_TRUE(store().catalog().book(10001));
}

TEST_F(ServerTest, FaultsAreWrittenActionKindArgumentAndOnce) {
  struct Case {
    const char* text;
    bool valid;
    Fault::Kind kind;
    double value;
    bool once;
  };
  // The refused rows mark out the rules: "status:42" is out of range, "code" lacks its number,
  // "notjson:1" has one too many, "code:1.5" is not whole although "delay:1.5" may have a
  // fraction, "drop,twice" has an unknown ending, and "=drop" and "drop" name no action. A bare
  // "chaos" gets the value 1, a bare "stall" 0. Kind, value and once in the refused rows are
  // fillers the loop never compares.
  const std::vector<Case> cases = {
      {"login=delay:1.5", true, Fault::Kind::kDelay, 1.5, false},
      {"getBookFile=drop:4096,once", true, Fault::Kind::kDrop, 4096, true},
      {"update=stall", true, Fault::Kind::kStall, 0, false},
      {"update=notjson", true, Fault::Kind::kNotJson, 0, false},
      {"block=status:500", true, Fault::Kind::kStatus, 500, false},
      {"block=code:7,once", true, Fault::Kind::kCode, 7, true},
      {"*=chaos", true, Fault::Kind::kChaos, 1, false},
      {"getBookInfo=chaos:42,once", true, Fault::Kind::kChaos, 42, true},
      {"block=chaos:0.5", false, Fault::Kind::kDelay, 0, false},
      {"block=status:42", false, Fault::Kind::kDelay, 0, false},
      {"block=code", false, Fault::Kind::kDelay, 0, false},
      {"block=notjson:1", false, Fault::Kind::kDelay, 0, false},
      {"block=drop:-1", false, Fault::Kind::kDelay, 0, false},
      {"block=code:1.5", false, Fault::Kind::kDelay, 0, false},
      {"block=melt", false, Fault::Kind::kDelay, 0, false},
      {"block=drop,twice", false, Fault::Kind::kDelay, 0, false},
      {"=drop", false, Fault::Kind::kDelay, 0, false},
      {"drop", false, Fault::Kind::kDelay, 0, false},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto parsed = parseFaultOption(c.text, &error);
    EXPECT_EQ(parsed.has_value(), c.valid) << c.text;
    if (!c.valid) {
      // A refusal must also say why: the caller's error string may not stay empty.
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    // The EXPECT above does not end the test, so a valid row that failed to parse would otherwise
    // be dereferenced while empty.
    if (!parsed) continue;
    EXPECT_EQ(parsed->second.kind, c.kind) << c.text;
    EXPECT_EQ(parsed->second.value, c.value) << c.text;
    EXPECT_EQ(parsed->second.once, c.once) << c.text;
  }
}

// Chaos swaps every number and text of a reply's data for a hostile value,
// the same way for the same seed, action and turn; the envelope's status
// and whatever is not a JSON object stay as they were.
TEST_F(ServerTest, ChaosSpoilsEveryNumberAndTextOfTheData) {
  const std::string body =
      R"({"status":{"code":0,"message":"ok"},"data":{"a":[1,2,3,4,5,6,7,8,9],"b":["x","y","z","u","v","w","t"],)"
      R"("c":{"d":1.5,"e":true}}})";
  // The arguments after the body are the seed, the action and the turn. The same four must give
  // the same text, so a failure seen under chaos can be played again.
  EXPECT_EQ(chaosBody(body, 7, "getBookInfo", 0), chaosBody(body, 7, "getBookInfo", 0)) << "reproducible";
  EXPECT_NE(chaosBody(body, 7, "getBookInfo", 0), chaosBody(body, 7, "getBookInfo", 1))
      << "the next turn starts elsewhere in the tables";
  // Some replies carry an escaped lone surrogate, which a strict reader
  // refuses whole; the others read, with their status as it was.
  std::string spoiled;
  bool invalid = false;
  // Looks for two things, a reply that can be read and one with the lone surrogate, and stops once
  // it has both or after 40 turns. The search is in the raw text, because the parser would refuse
  // such a reply. If no readable one turns up, `spoiled` stays empty and the ASSERT after the
  // parse ends the test.
  for (uint64_t turn = 0; turn < 40 && (spoiled.empty() || !invalid); ++turn) {
    const std::string body2 = chaosBody(body, 7, "getBookInfo", turn);
    if (body2.find("\\udc80") != std::string::npos) {
      invalid = true;
    } else if (spoiled.empty()) {
      spoiled = body2;
    }
  }
  EXPECT_TRUE(invalid) << "no reply with a lone surrogate";
  const json reply = json::parse(spoiled, nullptr, false);
  ASSERT_TRUE(reply.is_object()) << spoiled.substr(0, 200);
  EXPECT_EQ(reply["status"]["code"], 0);
  EXPECT_EQ(reply["status"]["message"], "ok");
  // Nine numbers in a row meet every value of the table once.
  std::set<std::string> numbers;
  // The values are compared as JSON text, so numbers, a string and null fit in one set. Nine
  // inputs giving nine different entries means that none came twice.
  for (const auto& value : reply["data"]["a"]) numbers.insert(value.dump());
  // 2147483648 is one more than a signed 32-bit integer holds and 9223372036854775808 one more
  // than a signed 64-bit one. The last two entries are no numbers at all, so a reader expecting
  // one meets a wrong type as well.
  EXPECT_EQ(numbers, (std::set<std::string>{"-1", "0", "2147483648", "9007199254740992", "9223372036854775808",
                                             "-1e+300", "1e+300", "\"七十二\"", "null"}));
  std::set<size_t> lengths;
  bool addresses = false;
  for (const auto& value : reply["data"]["b"]) {
    // A text must stay a text, unlike a number, which may come back as a string or null.
    // get<std::string>() below would throw on another type.
    ASSERT_TRUE(value.is_string());
    const std::string text = value.get<std::string>();
    lengths.insert(text.size());
    EXPECT_TRUE(text != "x" && text != "y" && text != "z") << text;
    // rfind with position 0 tests for a prefix: it can match only at the very start of the text.
    addresses = addresses || text.rfind("file:", 0) == 0;
  }
  EXPECT_TRUE(lengths.count(0) && lengths.count(100000)) << "empty and 100,000 characters";
  EXPECT_TRUE(addresses);
  EXPECT_NE(reply["data"]["c"]["d"], 1.5);
  EXPECT_EQ(reply["data"]["c"]["e"], true) << "booleans are no numbers";
  // Two bodies come back byte for byte: one that is no JSON, and an envelope without data, where
  // there is nothing to swap.
  EXPECT_EQ(chaosBody("<html>", 7, "x", 0), "<html>");
  EXPECT_EQ(chaosBody(R"({"status":{"code":3}})", 7, "x", 0), R"({"status":{"code":3}})");

  // Through the server: "*" reaches every action without a fault of its own.
  store().setFault("*", Fault{Fault::Kind::kChaos, 5, false});
  // "block" now has a fault of its own and must answer with code 9 instead of the chaos set for
  // "*".
  store().setFault("block", Fault{Fault::Kind::kCode, 9, false});
  // The code is still kOk because chaos leaves the status alone. The checks need a reply that
  // parses: a change of seed that put a lone surrogate into this one would make code() -100.
  const Raw info = post({{"action", "getBookInfo"}, {"productId", "10001"}});
  EXPECT_EQ(info.code(), kOk);
  ASSERT_TRUE(info.body.is_object()) << info.text.substr(0, 200);
  EXPECT_EQ(info.text.find("论语"), std::string::npos) << "the book's name was swapped";
  EXPECT_EQ(post({{"action", "block"}, {"code", "announce_free"}}).code(), 9);
  const auto logged = store().requestsWithAction("getBookInfo");
  ASSERT_FALSE(logged.empty());
  // The log names the fault a request met in the same notation that the option parser reads.
  EXPECT_EQ(logged.back().fault, "chaos:5");
}

// A fault set once through the control path, as a script would, goes after one use.
TEST_F(ServerTest, AFaultSetOnceThroughTheControlPathGoesAfterOneUse) {
  const Raw set = get("/_bookstore/fault?action=block&fault=code:9,once");
  EXPECT_EQ(set.code(), kOk);
  // The refused "melt" must not disturb the fault already set: the next request still gets code 9.
  EXPECT_EQ(get("/_bookstore/fault?action=block&fault=melt").code(), kBadParameter);
  EXPECT_EQ(post({{"action", "block"}, {"code", "announce_free"}}).code(), 9);
  // The same request again now succeeds, as the first one used the fault up.
  EXPECT_EQ(post({{"action", "block"}, {"code", "announce_free"}}).code(), kOk);
  const auto logged = store().requestsWithAction("block");
  ASSERT_EQ(logged.size(), 2u) << "the control path stays out of the log";
  EXPECT_EQ(logged[0].fault, "code:9,once");
  EXPECT_EQ(logged[1].fault, "");
  // Accounts and rights for a script.
  EXPECT_EQ(get("/_bookstore/account?userName=script@example.com&passWord=abcdef").code(), kOk);
  EXPECT_EQ(get("/_bookstore/grant?userName=script@example.com&productId=10002&kind=borrowed&days=7").code(), kOk);
  EXPECT_EQ(get("/_bookstore/grant?userName=script@example.com&productId=99&kind=bought").code(), kNoSuchBook);
  const auto account = store().database().accountNamed("script@example.com");
  ASSERT_TRUE(account);
  // The right is looked up for a given moment, so the end of a loan can be tested without waiting.
  // 8 * 86400 is 691,200 seconds ahead, a day beyond the 7 days (604,800 seconds) granted.
  const auto right = store().database().right(account->id, 10002, nowSeconds());
  ASSERT_TRUE(right);
  EXPECT_EQ(right->kind, RightKind::kBorrowed);
  EXPECT_FALSE(store().database().right(account->id, 10002, nowSeconds() + 8 * 86400)) << "lent for 7 days";
}

// A script that held a reply to show a waiting screen lets it go by clearing
// the faults: the stall drops its connection, the delay answers at once.
TEST_F(ServerTest, ClearingTheFaultsLetsGoOfHeldReplies) {
  store().setFault("getBookInfo", Fault{Fault::Kind::kStall, 0, false});
  store().setFault("block", Fault{Fault::Kind::kDelay, Bookstore::kMaxStallSeconds, false});
  Raw stalled, delayed;
  // Each thread writes only its own record, and the test reads both only after the joins, so they
  // need no lock.
  std::thread stalling([&] { stalled = post({{"action", "getBookInfo"}, {"productId", "10001"}}); });
  std::thread delaying([&] { delayed = post({{"action", "block"}, {"code", "announce_free"}}); });
  // Waits until both requests are in the log, for at most 2000 * 5 ms, about 10 s. If the faults
  // were cleared before the requests arrived, nothing would be held: both would get ordinary
  // answers and the stalled one would not end with status 0.
  for (int i = 0; i < 2000; ++i) {
    if (!store().requestsWithAction("getBookInfo").empty() && !store().requestsWithAction("block").empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // This request has to be answered while the two others are still held, so it also shows that
  // held replies do not block the control path.
  EXPECT_EQ(get("/_bookstore/clear").code(), kOk);
  stalling.join();
  delaying.join();
  EXPECT_EQ(stalled.status, 0) << "the held connection closed without a reply";
  EXPECT_EQ(delayed.status, 200) << "the client gave up after its 20 s: the delay was not let go";
  EXPECT_EQ(delayed.code(), kOk);
  EXPECT_EQ(post({{"action", "block"}, {"code", "announce_free"}}).code(), kOk) << "and the faults are gone";
}

TEST_F(ServerTest, SecretsNeverReachTheLog) {
  const std::string token = registerAndLogIn("secret@example.com", "dev-1");
  ASSERT_FALSE(token.empty());
  // Empties the list in memory, so the four requests below have the indices 0 to 3. The file keeps
  // its lines, which is why it holds 6 in the end: register, login and these four.
  store().clearRequests();
  post({{"action", "login"}, {"userName", "secret@example.com"}, {"passWord", kPassword},
        {"deviceSerialNo", "dev-1"}});
  post({{"action", "getPersonalInfo"}, {"token", token}});
  post({{"action", "iapBookFile"}, {"receiptData", "receipt-bytes-xyz"}});
  // httplib does not follow redirects unless told to, so the Location header with the session
  // stays readable here.
  const Raw web = raw(client().Post("/reader/h5/login", httplib::Params{{"userName", "secret@example.com"},
                                                                        {"passWord", kPassword},
                                                                        {"deviceSerialNo", "dev-2"}}));
  const std::string location = web.header("Location");
  ASSERT_EQ(location.rfind("loginsuccess://sessionID=", 0), 0u) << location;
  const std::string session = location.substr(25, location.find('&') - 25);
  ASSERT_EQ(session.size(), 32u);
  const auto logged = store().requests();
  ASSERT_EQ(logged.size(), 4u);
  EXPECT_EQ(logged[0].param("passWord"), RequestLog::kMask);
  EXPECT_EQ(logged[1].param("token"), RequestLog::kMask);
  EXPECT_EQ(logged[2].param("receiptData"), RequestLog::kMask);
  EXPECT_EQ(logged[3].param("passWord"), RequestLog::kMask);
  const std::string file = readAll(dir_ + "/data/requests.jsonl");
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 6) << "the two of the account's making too";
  for (const std::string& secret : {std::string(kPassword), token, std::string("receipt-bytes-xyz"), session}) {
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;
  }
  // The counterpart to the searches above: the web login was written down, so its secrets are
  // absent because they were left out and not because the request was not logged.
  EXPECT_NE(file.find("\"/reader/h5/login\""), std::string::npos);
}

TEST_F(ServerTest, FilesPagesAndRanges) {
  // The same path serves as URL and, below the seed's root, as file name, so the reply can be
  // compared with the file itself.
  const Raw cover = get(Catalog::coverPath(10003, 'd'));
  EXPECT_EQ(cover.status, 200);
  EXPECT_EQ(cover.text, readAll(store().seedRoot() + Catalog::coverPath(10003, 'd')));
  EXPECT_EQ(cover.header("Content-Type"), std::string("image/png"));

  // The page is written while the server is already running and must be found all the same:
  // /ios/iphone/ maps to the pages directory.
  fs::create_directories(dir_ + "/pages/store");
  std::ofstream(dir_ + "/pages/store/index.html") << "<html>书城</html>";
  const Raw page = get("/ios/iphone/store/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.text, "<html>书城</html>");
  EXPECT_NE(get(Bookstore::kHelpPath).text.find("如何购买图书"), std::string::npos);

  // A book file from byte 100 on, and past its end.
  const std::string whole = readAll(Catalog::wholePath(store().seedRoot(), 10005));
  httplib::Headers from100{{"Range", "bytes=100-"}};
  // The book file is the answer to a POST, and the Range header has to work there as it does for a
  // GET.
  const Raw rest = raw(client().Post(Bookstore::kServicePath, from100, httplib::Params{{"action", "getReadBookFile"}, {"productId", "10005"}}));
  EXPECT_EQ(rest.status, 206);
  EXPECT_EQ(rest.text, whole.substr(100));
  // The last position is inclusive: a file of 1000 bytes would give "bytes 100-999/1000".
  EXPECT_EQ(rest.header("Content-Range"),
            "bytes 100-" + std::to_string(whole.size() - 1) + "/" + std::to_string(whole.size()));
  // Positions count from 0, so the file's size is the first one past its end and the range holds
  // no byte: 416 instead of an empty 206.
  httplib::Headers past{{"Range", "bytes=" + std::to_string(whole.size()) + "-"}};
  EXPECT_EQ(raw(client().Post(Bookstore::kServicePath, past, httplib::Params{{"action", "getReadBookFile"}, {"productId", "10005"}})).status, 416);

  // A refusal carries its reason in the header the client looks for.
  const Raw refused = post({{"action", "getBookFile"}, {"productId", "10002"}});
  // The header holds base64 over a small JSON object. Its code must agree with the one in the
  // body's envelope, so a client may read either.
  const std::string header = refused.header("addRunErrorCode");
  ASSERT_FALSE(header.empty());
  const auto decoded = base64Decode(header);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(json::parse(*decoded)["code"], kNotLoggedIn);
  EXPECT_EQ(refused.code(), kNotLoggedIn);
}

// Fifty clients at once, each with an account of its own: what each gets is
// its own, and the server's state stays whole (run under ThreadSanitizer by
// QV_TSAN=1 ./test.sh).
TEST_F(ServerTest, FiftyClientsAtOnce) {
  constexpr int kClients = 50;
  std::atomic<int> good{0};
  // One slot per client, made before the threads start. Each thread writes only its own slot, so
  // no lock is needed, and an empty string means that client got through.
  std::vector<std::string> failures(kClients);
  std::vector<std::thread> threads;
  const int port = store().port();
  const std::string sample = readAll(Catalog::samplePath(store().seedRoot(), 10002));
  // All connect in one burst, as many phones coming back online would: the
  // server's queue of connections waiting to be taken in must hold them.
  std::latch start(kClients);
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      httplib::Client c("127.0.0.1", port);
      // Longer than the fixture's 20 s, because with fifty clients at once a request may wait its
      // turn behind many others.
      c.set_read_timeout(60);
      // No thread passes until all 50 have arrived. The client connects only with its first
      // request, so the connections all open after this point.
      start.arrive_and_wait();
      auto envelope = [&](const httplib::Params& form) {
        auto r = c.Post(Bookstore::kServicePath, form);
        return r ? json::parse(r->body, nullptr, false) : json();
      };
      const std::string user = "reader" + std::to_string(i) + "@example.com";
      const std::string device = "device-" + std::to_string(i);
      auto& why = failures[size_t(i)];
      // Without a reply envelope() returns null. Indexing this temporary adds the absent keys as
      // null, which differs from 0, so the client is noted as failed at "register".
      if (envelope({{"action", "register"}, {"userName", user}, {"passWord", "password"}})["status"]["code"] != 0) {
        why = "register";
        return;
      }
      const json login = envelope({{"action", "login"}, {"userName", user}, {"passWord", "password"},
                                   {"loginType", "1"}, {"deviceSerialNo", device}});
      if (login["status"]["code"] != 0) {
        why = "login " + login.dump();
        return;
      }
      const std::string token = login["data"]["token"];
      const json info = envelope({{"action", "getPersonalInfo"}, {"token", token}});
      // The public id from the login must come back for the token from that login. Sessions mixed
      // up between threads would show here.
      if (info["data"]["userPubId"] != login["data"]["userPubId"]) {
        why = "someone else's info";
        return;
      }
      // The second page of five must be full, so the list for this book needs at least ten entries
      // in the seed.
      const json list = envelope({{"action", "alsoBuy"}, {"productId", "10001"}, {"pageno", "2"}, {"pagesize", "5"}});
      if (list["data"]["data"]["ebookList"].size() != 5) {
        why = "also-bought list";
        return;
      }
      auto file = c.Post(Bookstore::kServicePath, httplib::Params{{"action", "getReadBookFile"}, {"productId", "10002"}});
      if (!file || file->body != sample) {
        why = "sample";
        return;
      }
      // Two log entries per client, which makes the 100 counted in the database below. Because of
      // the ||, the logout is sent only when the upload succeeded.
      if (envelope({{"action", "submitOperationLog"}, {"operationLog", "[{\"action\":\"a\"},{\"action\":\"b\"}]"},
                    {"token", token}})["status"]["code"] != 0 ||
          envelope({{"action", "logout"}, {"token", token}})["status"]["code"] != 0) {
        why = "log or logout";
        return;
      }
      ++good;
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(failures[size_t(i)], "") << "client " << i;
  EXPECT_EQ(good.load(), kClients);
  EXPECT_EQ(store().database().operationLogCount(), size_t(2 * kClients));
  // Seven requests per client: register, login, getPersonalInfo, alsoBuy, getReadBookFile,
  // submitOperationLog and logout. That makes 350, and a new request in the thread needs this
  // number changed too.
  EXPECT_EQ(store().requests().size(), size_t(7 * kClients));
  const auto last = store().database().accountNamed("reader49@example.com");
  ASSERT_TRUE(last);
  // The logout does not take the device off the account: it still counts as one.
  EXPECT_EQ(store().database().deviceCount(last->id), 1);
}

// A post tried again with the id of the first try gets the first answer
// and writes nothing more, even when the tries cross; a refusal is not
// kept, and another account's post of the same id is its own.
TEST_F(ServerTest, APostRepeatedWithItsRequestIdIsTakenOnce) {
  const std::string token = registerAndLogIn("replier@example.com", "device-1");
  const std::string other = registerAndLogIn("other@example.com", "device-2");
  constexpr const char* kReview = "100010";
  auto reply = [&](const std::string& who, const std::string& id, const std::string& text) {
    httplib::Params form{{"action", "bookReviewReplyAction"}, {"reviewId", kReview}, {"replyContent", text},
                         {"token", who}};
    // An empty id leaves the parameter out altogether; it is not sent as an empty value.
    if (!id.empty()) form.emplace("clientRequestId", id);
    return post(form);
  };
  auto countNow = [&] {
    const Raw detail = post({{"action", "bookReviewDetail"}, {"reviewId", kReview}});
    // -1 marks a missing count, which the ASSERT after the first call catches before any sum is
    // built on it.
    return detail.body["data"]["bookReviewInfo"][0].value("replyCount", int64_t(-1));
  };
  const int64_t before = countNow();
  ASSERT_GE(before, 0);

  // Eight tries of one id at once.
  std::vector<Raw> answers(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < answers.size(); ++i) {
    threads.emplace_back([&, i] { answers[i] = reply(token, "a1", "同感"); });
  }
  for (auto& thread : threads) thread.join();
  for (const Raw& answer : answers) {
    EXPECT_EQ(answer.code(), kOk) << answer.text;
    EXPECT_EQ(answer.text, answers[0].text) << "every try gets the first answer";
  }
  // The count inside the shared answer and the one fetched afresh must both be one higher: eight
  // tries, one reply written.
  EXPECT_EQ(answers[0].body["data"].value("replyCount", int64_t(0)), before + 1);
  EXPECT_EQ(countNow(), before + 1);

  // A refusal is not the answer kept: the same id goes through once the
  // text is fit.
  EXPECT_NE(reply(token, "a2", std::string(301, 'x')).code(), kOk);
  EXPECT_EQ(reply(token, "a2", "好").code(), kOk);
  EXPECT_EQ(countNow(), before + 2);
  // Another account's id is its own; posts without one are never merged.
  EXPECT_EQ(reply(other, "a1", "我也是").code(), kOk);
  EXPECT_EQ(reply(token, "", "再顶").code(), kOk);
  EXPECT_EQ(reply(token, "", "再顶").code(), kOk);
  // Since the last count three replies were added: the other account's "a1" and the two equal
  // texts without an id. That makes five in all.
  EXPECT_EQ(countNow(), before + 5);
  EXPECT_EQ(reply(token, std::string(65, 'i'), "好").code(), kBadParameter) << "an id too long";
  EXPECT_EQ(countNow(), before + 5);
}

// A bookstore made where an earlier one lived (the allocator hands a freed
// address out again, as it does between one test's bookstore and the next)
// starts with none of the earlier one's sync switches: its uploads counted
// (a test waiting for "the server took the marks" would go on at once), its
// clock set ahead, a reply edit it never used.
TEST_F(ServerTest, ABookstoreWhereAnEarlierOneLivedStartsWithFreshSyncSwitches) {
  struct Place {
    // Raw memory, aligned and large enough for one bookstore. Reusing it makes the second one land
    // on the first one's address for certain, without relying on the allocator.
    alignas(Bookstore) std::byte bytes[sizeof(Bookstore)];
  };
  auto place = std::make_unique<Place>();
  // Runs the destructor only. The bytes belong to `place`, which is declared before both
  // bookstores and so outlives them; a plain delete would free memory that never came from new on
  // its own.
  auto destroy = [](Bookstore* store) { store->~Bookstore(); };
  using Placed = std::unique_ptr<Bookstore, decltype(destroy)>;
  auto make = [&](const std::string& name) {
    // Takes over the fixture's options but not its data directory, because the fixture's own
    // bookstore keeps running on that one.
    Options options = store().options();
    options.dataDir = dir_ + "/" + name;
    // Placement new into the shared bytes: the bookstore that lived there before must already be
    // destroyed when make() is called again.
    Placed placed(new (place->bytes) Bookstore(options), destroy);
    std::string error;
    EXPECT_TRUE(placed->start(&error)) << error;
    return placed;
  };
  auto postTo = [](Bookstore& to, const httplib::Params& form) {
    httplib::Client c("127.0.0.1", to.port());
    c.set_read_timeout(20);
    return raw(c.Post(Bookstore::kServicePath, form));
  };
  // A note uploaded by a new account, then the book's marks fetched: both replies.
  auto upload = [&](Bookstore& to, const std::string& user) {
    EXPECT_EQ(postTo(to, {{"action", "register"}, {"userName", user}, {"passWord", kPassword}}).code(), kOk);
    const Raw login = postTo(to, {{"action", "login"}, {"userName", user}, {"passWord", kPassword},
                                  {"loginType", "1"}, {"deviceSerialNo", "device-1"}});
    const std::string token = login.body.is_object() ? login.body["data"].value("token", "") : "";
    const json note = json::array({{{"chaptersIndex", 1},
                                    {"characterStartIndex", 0},
                                    {"characterEndIndex", 5},
                                    {"status", 1},
                                    {"clientOperateTime", nowSeconds()}}});
    const Raw sent = postTo(to, {{"action", "updateBookCloudSyncReadInfo"}, {"token", token},
                                 {"productId", "10001"}, {"versionTime", "0"}, {"noteInfo", note.dump()}});
    EXPECT_EQ(sent.code(), kOk) << sent.text;
    const Raw fetched = postTo(to, {{"action", "getBookCloudSyncReadInfo"}, {"token", token},
                                    {"productId", "10001"}, {"versionTime", "0"}});
    EXPECT_EQ(fetched.code(), kOk) << fetched.text;
    return std::make_pair(sent, fetched);
  };

  Placed first = make("first");
  ASSERT_TRUE(first->listening());
  upload(*first, "first@example.com");
  // Checks the premise: the first bookstore does have a count to leave behind. Otherwise the zero
  // expected of the second would prove nothing.
  ASSERT_EQ(syncUploadsApplied(*first), 1u);
  setSyncClockAhead(*first, 600);
  // Set after the first bookstore's only fetch, so nothing uses it up. It is still waiting when
  // that bookstore is destroyed.
  editNextSyncReply(*first, "getBookCloudSyncReadInfo", [](json& data) { data["versionTime"] = 1; });
  // Must come before the second make(), as both live in the same bytes.
  first.reset();

  Placed second = make("second");
  ASSERT_TRUE(second->listening());
  EXPECT_EQ(syncUploadsApplied(*second), 0u);
  const double before = nowSeconds();
  const auto [sent, fetched] = upload(*second, "second@example.com");
  const int64_t version = sent.body["data"].value("versionTime", int64_t(0));
  EXPECT_GE(version, int64_t(before) - 1);
  // A second either way allows for rounding to whole seconds. A clock still set 600 s ahead would
  // land far beyond this bound.
  EXPECT_LE(version, int64_t(nowSeconds()) + 1) << "stamped with no clock ahead";
  // An edit left over from the first bookstore would have turned this version into 1.
  EXPECT_EQ(fetched.body["data"].value("versionTime", int64_t(0)), version) << "no edit left waiting";
  EXPECT_EQ(syncUploadsApplied(*second), 1u);
}

}  // namespace
}  // namespace bookstore
