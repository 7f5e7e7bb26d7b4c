/*
 * Runs single requests against a test server and checks what they report, what they send and what
 * they leave on disk. A test sets the server's replies, attaches a Trace that records the
 * callbacks, and spins the main loop until the request has ended; then it compares the trace with
 * what the server saw. Tests that depend on when libcurl is opened run their body in a process of
 * their own. The download tests share a 5 MiB source and a temporary file, through which one
 * request leaves its progress to the next.
 */
#include "platform/net/request.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/net/network_start.h"
#include "platform/net/server_test_fixture.h"
#include "platform/net/testing/own_process.h"
#include "platform/net/testing/test_server.h"
#include "platform/net/transport.h"
#include "platform/runtime/main_loop.h"

namespace pf::net {
namespace {

using testing::Pairs;
using testing::Reply;

// Bytes that show a shifted, doubled or truncated copy at once.
std::string pattern(size_t size) {
  // The seed is fixed, so equal sizes give equal bytes and a shorter pattern is the start of a
  // longer one. Tests call this again to get the body they expect.
  std::string bytes(size, '\0');
  uint32_t x = 12345;
  for (auto& byte : bytes) {
    x = x * 1103515245 + 12345;
    // Takes the top byte, because the low bits of such a generator repeat after a few steps. The
    // multiplication wraps at 32 bits, which is defined for unsigned values.
    byte = static_cast<char>(x >> 24);
  }
  return bytes;
}

std::string readFile(const std::string& path) {
  auto data = Data::contentsOfFile(path);
  // The marker keeps a missing file apart from an empty one and shows up in the failure message.
  return data ? std::string(data->view()) : std::string("<missing>");
}

// What a request reported, in order, as the main thread saw it.
struct Trace {
  std::vector<std::string> events;
  std::vector<Progress> downloads;
  std::vector<Progress> uploads;
  std::optional<Response> response;
  std::optional<FailureKind> failure;

  // The handlers point at this Trace, so it must stay in place until the request has ended and
  // dropped them. A test may set one of the handlers again afterwards to do more than record.
  void attach(Request& request) {
    request.setStartedHandler([this](Request&) {
      EXPECT_TRUE(MainLoop::isMainThread());
      events.push_back("started");
    });
    request.setHeadersHandler([this](Request&, const Headers&) { events.push_back("headers"); });
    // Kept out of events: the number of reports varies from run to run, and the exact lists of
    // events compared below could not hold it.
    request.setProgressHandler([this](Request&, const Progress& progress) {
      (progress.direction == Progress::Direction::kDownload ? downloads : uploads).push_back(progress);
    });
    request.setFinishedHandler([this](Request&, const Response& r) {
      events.push_back("finished");
      response = r;
    });
    request.setFailedHandler([this](Request&, FailureKind kind) {
      events.push_back("failed");
      failure = kind;
    });
  }
  // Counts what this request itself received. For a resumed download that is less than the last
  // doneBytes, which includes the part already on disk.
  int64_t downloadedSteps() const {
    int64_t sum = 0;
    for (const auto& p : downloads) sum += p.stepBytes;
    return sum;
  }
};

class RequestTest : public ServerTest {
 protected:
  // Starts the request and runs the main loop until it has ended.
  void run(const Ref<Request>& request, Trace* trace) {
    // A null trace is for requests that only have to end.
    if (trace != nullptr) trace->attach(*request);
    request->start();
    if (trace != nullptr) {
      EXPECT_TRUE(trace->events.empty()) << "a callback ran inside start()";
    }
    // An ASSERT_ leaves only this helper, not the test that called it, so a test has to assert its
    // response before reading from it.
    ASSERT_TRUE(MainLoop::main().runUntil([&] { return request->isFinished(); }, 30));
  }
};

TEST_F(RequestTest, UrlEncodedPostArrivesFieldByFieldInOrder) {
  auto request = Request::requestWithURL(server_.url("/form"));
  request->setPostValue("action", "login");
  // Unescaped, the & and = would split this into a further field named c.
  request->setPostValue("text", "a b&c=d");
  request->setPostValue("name", "中文");
  request->setPostValue("token", "old");
  request->setPostValue("empty", "");
  request->setPostValue("token", "new");  // replaces, and goes last
  // Stays on the client: the user info is not part of the spec handed to the transport.
  request->setUserInfo(Dictionary{{"key", Value(String("mine"))}});
  server_.replyToAction("login", Reply::text("{\"status\":{\"code\":0}}"));
  Trace trace;
  run(request, &trace);

  EXPECT_EQ(trace.events, (std::vector<std::string>{"started", "headers", "finished"}));
  ASSERT_TRUE(trace.response);
  EXPECT_EQ(trace.response->status, 200);
  EXPECT_EQ(trace.response->body.view(), "{\"status\":{\"code\":0}}");
  EXPECT_EQ(request->userInfo().get("key").description(), "mine");
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/form");
  EXPECT_EQ(seen[0].form, (Pairs{{"action", "login"}, {"text", "a b&c=d"}, {"name", "中文"},
                                 {"empty", ""}, {"token", "new"}}));
  // A match at position 0 is a test for a prefix, so a charset may follow the type.
  EXPECT_EQ(seen[0].header("Content-Type").value_or("").rfind("application/x-www-form-urlencoded", 0), 0u);
}

TEST_F(RequestTest, MultipartPostCarriesTextFieldsAndFilesIntact) {
  const std::string big = pattern(300 * 1024);
  const std::string path = dir_ + "/photo.bin";
  ASSERT_TRUE(Data::fromString(big).writeToFile(path));
  auto request = Request::requestWithURL(server_.url("/upload"));
  request->setPostFormat(PostFormat::kMultipart);
  request->setPostValue("action", "upload");
  // Quotes and line breaks are what multipart headers are built from; in a value they must arrive
  // unchanged.
  request->setPostValue("title", "书 \"one\"\r\n");
  request->setFile("photo", path, "photo.bin", "image/png");
  request->setData("note", Data::fromString("first"), "a.txt", "text/plain");
  request->setPostValue("last", "1");
  // The length is given because the text starts with a zero byte, where a plain literal would end.
  // Its last four bytes are how a boundary line begins, so the server must not take the data for
  // the end of the part.
  request->setData("note", Data::fromString(std::string("\0\xff\r\n--", 6)), "n.txt", "text/plain");
  Trace trace;
  run(request, &trace);

  ASSERT_TRUE(trace.response) << failureKindName(trace.failure.value_or(FailureKind::kOther));
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].form, (Pairs{{"action", "upload"}, {"title", "书 \"one\"\r\n"}, {"last", "1"}}));
  // Two files, not three: the second "note" replaced the first, although "last" was set in
  // between.
  ASSERT_EQ(seen[0].files.size(), 2u);
  EXPECT_EQ(seen[0].files[0].name, "photo");
  EXPECT_EQ(seen[0].files[0].fileName, "photo.bin");
  EXPECT_EQ(seen[0].files[0].contentType, "image/png");
  EXPECT_TRUE(seen[0].files[0].data.view() == big) << "size " << seen[0].files[0].data.length();
  EXPECT_EQ(seen[0].files[1].name, "note");
  EXPECT_EQ(seen[0].files[1].fileName, "n.txt");
  EXPECT_EQ(seen[0].files[1].data.view(), std::string_view("\0\xff\r\n--", 6));
  // Upload progress covers the whole body, which is larger than the file.
  ASSERT_FALSE(trace.uploads.empty());
  int64_t sent = 0;
  for (const auto& p : trace.uploads) sent += p.stepBytes;
  // The steps have to add up to the announced total, with no byte reported twice or left out.
  EXPECT_EQ(sent, trace.uploads.back().totalBytes);
  EXPECT_GT(sent, static_cast<int64_t>(big.size()));
}

TEST_F(RequestTest, GetSendsHeadersAndQueryAndKeepsTheReplyInMemory) {
  Reply reply = Reply::text("missing", 404);
  reply.headers = {{"X-Reason", "gone"}};
  server_.reply("GET", "/item", reply);
  auto request = Request::requestWithURL(server_.url("/item?b=2&a=%E4%B8%AD&a=x+y"));
  request->setHeader("X-Client", "one");
  // Differs from the line above only in case, so it replaces that field and the server must see
  // "two" alone.
  request->setHeader("x-client", "two");
  Trace trace;
  run(request, &trace);

  ASSERT_TRUE(trace.response);
  EXPECT_EQ(trace.response->status, 404);  // a reply, not a failure
  EXPECT_EQ(trace.response->body.view(), "missing");
  EXPECT_EQ(trace.response->headers.value("x-reason"), "gone");
  EXPECT_EQ(request->responseStatusCode(), 404);
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  // The query arrives in the order written, with the repeated name "a" kept twice. The escapes are
  // the UTF-8 bytes of one character, and the plus sign stands for a space.
  EXPECT_EQ(seen[0].query, (Pairs{{"b", "2"}, {"a", "中"}, {"a", "x y"}}));
  EXPECT_EQ(seen[0].header("X-Client"), "two");
}

TEST_F(RequestTest, RedirectionsAreFollowedUnlessTheCallerTakesThem) {
  Reply moved = Reply::text("", 302);
  moved.headers = {{"Location", "/there"}};
  server_.reply("GET", "/here", moved);
  server_.reply("GET", "/there", Reply::text("arrived"));

  Trace followed;
  run(Request::requestWithURL(server_.url("/here")), &followed);
  ASSERT_TRUE(followed.response);
  EXPECT_EQ(followed.response->status, 200);
  EXPECT_EQ(followed.response->body.view(), "arrived");

  auto own = Request::requestWithURL(server_.url("/here"));
  own->setFollowsRedirects(false);
  Trace taken;
  run(own, &taken);
  ASSERT_TRUE(taken.response);
  EXPECT_EQ(taken.response->status, 302);
  EXPECT_EQ(taken.response->headers.value("Location"), "/there");
  // Two for the followed request, "/here" and "/there", and one for the request that took the 302
  // itself.
  EXPECT_EQ(server_.requests().size(), 3u) << "the second request stopped at the first hop";
}

TEST_F(RequestTest, EachFailureEndsAsItsKind) {
  const std::string closed = closedURL();

  Reply slow = Reply::text("late");
  // Far longer than the 0.3 s time-out of its case, so the reply cannot arrive first.
  slow.delaySeconds = 5;
  server_.reply("GET", "/slow", slow);
  Reply loop;
  loop.redirectLoop = true;
  server_.reply("GET", "/loop", loop);
  Reply locked = Reply::text("who are you", 401);
  locked.headers = {{"WWW-Authenticate", "Basic realm=\"books\""}};
  server_.reply("GET", "/locked", locked);
  server_.reply("GET", "/big", Reply::text(std::string(2000, 'x')));
  Reply toFile = Reply::text("", 302);
  // A redirect may not lead from HTTP to a local file: it has to end as a bad request, just as an
  // ftp address does when it is the request's own URL.
  toFile.headers = {{"Location", "file:///etc/passwd"}};
  server_.reply("GET", "/to-file", toFile);

  // Each case holds a function, so its request is built only when its turn comes and is run once.
  struct Case {
    const char* name;
    std::function<Ref<Request>()> make;
    FailureKind kind;
  };
  const Case cases[] = {
      {"time-out", [&] {
         auto r = Request::requestWithURL(server_.url("/slow"));
         r->setTimeOutSeconds(0.3);
         return r;
       }, FailureKind::kTimedOut},
      {"refused", [&] { return Request::requestWithURL(closed); }, FailureKind::kConnection},
      {"redirect loop", [&] { return Request::requestWithURL(server_.url("/loop")); },
       FailureKind::kRedirections},
      {"authentication", [&] { return Request::requestWithURL(server_.url("/locked")); },
       FailureKind::kAuthentication},
      {"bad URL", [&] { return Request::requestWithURL("not an address"); }, FailureKind::kBadRequest},
      {"header with a line break", [&] {
         auto r = Request::requestWithURL(server_.url("/"));
         // Sent as it stands, the line break would end this header and begin a second one.
         r->setHeader("X-Note", "a\r\nX-Admin: 1");
         return r;
       }, FailureKind::kBadRequest},
      {"other scheme", [&] { return Request::requestWithURL("ftp://127.0.0.1/x"); },
       FailureKind::kBadRequest},
      {"redirect to a local file", [&] { return Request::requestWithURL(server_.url("/to-file")); },
       FailureKind::kBadRequest},
      {"missing file part", [&] {
         auto r = Request::requestWithURL(server_.url("/upload"));
         // Setting a path that does not exist is no error yet; the file is looked for when the
         // request is sent.
         r->setFile("f", dir_ + "/nothing-here", "x", "text/plain");
         return r;
       }, FailureKind::kInternal},
      {"reply too large", [&] {
         auto r = Request::requestWithURL(server_.url("/big"));
         r->setMaxBodyBytes(1000);
         return r;
       }, FailureKind::kOther},
  };
  for (const auto& c : cases) {
    auto request = c.make();
    Trace trace;
    run(request, &trace);
    // An empty optional equals no kind, so a request that ended without a failure is caught here
    // too.
    EXPECT_EQ(trace.failure, c.kind) << c.name;
    EXPECT_EQ(request->failure(), c.kind) << c.name;
    EXPECT_FALSE(trace.response) << c.name;
    EXPECT_EQ(trace.events.back(), "failed") << c.name;
  }
}

// libcurl is opened once a process, so this case runs again in a process of
// its own with the library's name pointing at a file that is not there.
// Without it nothing can reach the network: a request to a server that is
// up fails as a request without a connection does, never as an internal
// fault.
TEST_F(RequestTest, WithoutLibcurlRequestsFailAsOffline) {
  // The ordinary run stops in this branch after checking how the child process fared; the child
  // runs the same test again and goes on below.
  if (!testing::inOwnProcess("QV_CURL_LIBRARY")) {
    EXPECT_TRUE(testing::passesInOwnProcess("QV_CURL_LIBRARY", dir_ + "/libcurl-missing.so.4"));
    return;
  }
  server_.reply("GET", "/up", Reply::text("here"));
  Trace trace;
  auto request = Request::requestWithURL(server_.url("/up"));
  run(request, &trace);
  EXPECT_EQ(trace.failure, FailureKind::kConnection);
  EXPECT_EQ(request->failure(), FailureKind::kConnection);
  EXPECT_FALSE(trace.response);
  // The server was up with a reply ready, so the failure came from the client's side.
  EXPECT_EQ(server_.requestCount(), 0u);
}

// The network started ahead of any request opens libcurl by itself, so the
// first request does not wait for it; the library opened that way still
// carries the request. In a process of its own, where no request has opened
// it yet (the variable names the ordinary library).
TEST_F(RequestTest, TheNetworkStartedAheadOpensLibcurlBeforeAnyRequest) {
  if (!testing::inOwnProcess("QV_CURL_LIBRARY")) {
    EXPECT_TRUE(testing::passesInOwnProcess("QV_CURL_LIBRARY", "libcurl.so.4"));
    return;
  }
  // If the library were open already, the wait below would succeed whether or not startNetwork()
  // did anything.
  ASSERT_FALSE(networkLibraryOpened());
  startNetwork();
  EXPECT_TRUE(MainLoop::main().runUntil([] { return networkLibraryOpened(); }, 30));
  EXPECT_EQ(server_.requestCount(), 0u);

  server_.reply("GET", "/up", Reply::text("here"));
  Trace trace;
  run(Request::requestWithURL(server_.url("/up")), &trace);
  ASSERT_TRUE(trace.response);
  EXPECT_EQ(trace.response->body.view(), "here");
}

// A held network opens no library and sends nothing: a request made
// meanwhile waits in the queue, reported as started only once it goes out,
// and goes out whole when the network is released. In a process of its own,
// where no request has opened libcurl yet.
TEST_F(RequestTest, AHeldNetworkSendsItsQueuedRequestOnlyOnceReleased) {
  if (!testing::inOwnProcess("QV_CURL_LIBRARY")) {
    EXPECT_TRUE(testing::passesInOwnProcess("QV_CURL_LIBRARY", "libcurl.so.4"));
    return;
  }
  ASSERT_FALSE(networkLibraryOpened());
  // Has to come before startNetwork(), or the network thread could open the library before the
  // hold applies.
  holdNetwork();
  startNetwork();
  server_.reply("GET", "/up", Reply::text("here"));
  Trace trace;
  auto request = Request::requestWithURL(server_.url("/up"));
  trace.attach(*request);
  // Started by hand, because run() would wait for an end that cannot come while the network is
  // held.
  request->start();
  // Held, the thread neither opens the library nor lets the request out,
  // however long the main loop runs.
  EXPECT_FALSE(MainLoop::main().runUntil([&] { return networkLibraryOpened() || request->isFinished(); }, 0.5));
  EXPECT_EQ(server_.requestCount(), 0u);
  EXPECT_TRUE(trace.events.empty());

  releaseNetwork();
  EXPECT_FALSE(networkIsHeld());
  ASSERT_TRUE(MainLoop::main().runUntil([&] { return request->isFinished(); }, 30));
  EXPECT_TRUE(networkLibraryOpened());
  EXPECT_EQ(trace.events, (std::vector<std::string>{"started", "headers", "finished"}));
  ASSERT_TRUE(trace.response);
  EXPECT_EQ(trace.response->body.view(), "here");
  EXPECT_EQ(server_.requestCount(), 1u);
}

TEST_F(RequestTest, ATransferThatKeepsMovingNeverTimesOut) {
  Reply trickle = Reply::text(pattern(8000));
  trickle.chunkBytes = 2000;
  trickle.chunkIntervalSeconds = 0.5;  // 1.5 s in all, never 1.2 s without a byte
  server_.reply("GET", "/trickle", trickle);
  auto request = Request::requestWithURL(server_.url("/trickle"));
  // Longer than a gap of 0.5 s but shorter than the whole 1.5 s, so a time-out counted from the
  // start would end this request too early.
  request->setTimeOutSeconds(1.2);
  Trace trace;
  run(request, &trace);
  ASSERT_TRUE(trace.response) << failureKindName(trace.failure.value_or(FailureKind::kOther));
  EXPECT_EQ(trace.response->body.view(), pattern(8000));
}

TEST_F(RequestTest, AReplyThatTricklesEndsAtItsDeadline) {
  // A byte every 50 ms: never quiet for the time-out, and 10 s to come whole.
  Reply trickle = Reply::text(pattern(200));
  trickle.chunkBytes = 1;
  trickle.chunkIntervalSeconds = 0.05;
  server_.reply("GET", "/trickle", trickle);
  server_.reply("GET", "/quick", Reply::text("ok"));

  // The deadline has to hold for both ways of taking a body, in memory and into a file.
  for (const bool toFile : {false, true}) {
    auto request = Request::requestWithURL(server_.url("/trickle"));
    if (toFile) request->setDownloadDestinationPath(dir_ + "/trickled");
    request->setTimeOutSeconds(2);
    // Half the time-out. At a byte every 0.05 s about 20 of the 200 bytes arrive by then, which is
    // why the steps below must lie strictly between 0 and 200.
    request->setDeadlineSeconds(1);
    Trace trace;
    run(request, &trace);
    EXPECT_EQ(trace.failure, FailureKind::kTimedOut) << toFile;
    EXPECT_GT(trace.downloadedSteps(), 0) << toFile;
    EXPECT_LT(trace.downloadedSteps(), 200) << toFile;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/trickled"));
  }

  // Defaults: a download may take longer than a reply held in memory, and a
  // deadline of the caller's own, or none, is kept as given.
  auto plain = Request::requestWithURL(server_.url("/quick"));
  EXPECT_EQ(plain->deadlineSeconds(), Request::kDefaultDeadlineSeconds);
  plain->setDownloadDestinationPath(dir_ + "/q");
  // The default moved with the destination although the deadline itself was not touched.
  EXPECT_EQ(plain->deadlineSeconds(), Request::kDefaultDownloadDeadlineSeconds);
  plain->setDeadlineSeconds(std::numeric_limits<double>::infinity());
  EXPECT_EQ(plain->deadlineSeconds(), std::numeric_limits<double>::infinity());
  Trace quick;
  // Shows that an infinite deadline also works when the request runs, not just when it is read
  // back.
  run(plain, &quick);
  EXPECT_TRUE(quick.response);
}

// The pictures a server could send: a real one, and one whose header
// declares `width` x `height` (a PNG, then a JPEG, both made by the image
// encoder and their size fields rewritten).
std::string pngDeclaring(uint32_t width, uint32_t height) {
  // Sixteen pixels of four bytes each.
  const std::string pixels(4 * 4 * 4, '\x7f');
  auto png = gfx::Image::imageWithBGRXData(Data::fromString(pixels), 4, 4)->pngData();
  std::string bytes(png->view());
  // A PNG begins with 8 bytes of signature, then the first chunk's length and type, 4 bytes each;
  // width follows at 16 and height at 20, high byte first. 8192 is written as 00 00 20 00. The
  // chunk's checksum is not rewritten, so of the sizes used here only 4 x 4, the real one, leaves
  // a valid picture.
  for (int i = 0; i < 4; ++i) {
    bytes[16 + i] = static_cast<char>(width >> (24 - 8 * i));
    bytes[20 + i] = static_cast<char>(height >> (24 - 8 * i));
  }
  return bytes;
}
std::string jpegDeclaring(uint16_t width, uint16_t height) {
  const std::string pixels(4 * 4 * 4, '\x7f');
  auto jpeg = gfx::Image::imageWithBGRXData(Data::fromString(pixels), 4, 4)->jpegData(0.8);
  std::string bytes(jpeg->view());
  // The marker of a baseline frame. After its 2 bytes come a 2-byte length and 1 byte of
  // precision, so the height is at 5 and the width at 7, the other way round than in a PNG.
  const size_t frame = bytes.find("\xFF\xC0");
  EXPECT_NE(frame, std::string::npos);
  // EXPECT_NE records the failure but goes on, and npos + 5 would wrap round to 4 and overwrite
  // the wrong bytes.
  if (frame == std::string::npos) return bytes;
  bytes[frame + 5] = static_cast<char>(height >> 8);
  bytes[frame + 6] = static_cast<char>(height);
  bytes[frame + 7] = static_cast<char>(width >> 8);
  bytes[frame + 8] = static_cast<char>(width);
  return bytes;
}

TEST_F(RequestTest, RepliesAreBoundedByWhatTheirKindDecodesInto) {
  // Gives a list of that many zeros: zeros(3) is "[0,0,0]", which counts as four values with the
  // list itself. That is why the bound less one is still kept and the bound itself is one too
  // many.
  const auto zeros = [](size_t values) {
    std::string text = "[0";
    for (size_t i = 1; i < values; ++i) text += ",0";
    return text + "]";
  };
  // Commas inside a text, escaped quotes among them, are no values.
  const std::string commasInText = "[\"\\\"" + std::string(3 << 20, ',') + "\"]";
  // The text above holds three times as many commas as values are allowed, so counting commas
  // without regard to quotes would refuse it.
  struct Case {
    const char* name;
    ReplyKind kind;
    std::string body;
    bool kept;
  };
  // 8192 x 8192 is 64 Mi pixels, four times the bound of 16 Mi. A body that is no picture is kept,
  // as the kind limits a reply's size and does not check its format, whereas a PNG that declares 0
  // x 0 is refused.
  const Case cases[] = {
      // The list is a value itself.
      {"list at the bound", ReplyKind::kJSON, zeros(Request::kMaxJSONValues - 1), true},
      {"list one value beyond", ReplyKind::kJSON, zeros(Request::kMaxJSONValues), false},
      {"the same bytes as plain data", ReplyKind::kAny, zeros(Request::kMaxJSONValues + 1), true},
      {"commas in a text", ReplyKind::kJSON, commasInText, true},
      {"picture", ReplyKind::kPicture, pngDeclaring(4, 4), true},
      {"PNG declaring 8192 x 8192", ReplyKind::kPicture, pngDeclaring(8192, 8192), false},
      {"PNG declaring no size", ReplyKind::kPicture, pngDeclaring(0, 0), false},
      {"JPEG", ReplyKind::kPicture, jpegDeclaring(4, 4), true},
      {"JPEG declaring 65535 x 65535", ReplyKind::kPicture, jpegDeclaring(65535, 65535), false},
      {"picture bytes beyond the bound", ReplyKind::kPicture,
       pngDeclaring(4, 4) + std::string(Request::kMaxPictureBytes, '\0'), false},
      {"not a picture at all", ReplyKind::kPicture, "<html>gone</html>", true},
  };
  for (const auto& c : cases) {
    server_.reply("GET", "/reply", Reply::text(c.body));
    auto request = Request::requestWithURL(server_.url("/reply"));
    request->setReplyKind(c.kind);
    Trace trace;
    run(request, &trace);
    if (c.kept) {
      ASSERT_TRUE(trace.response) << c.name << " " << failureKindName(trace.failure.value_or(FailureKind::kCancelled));
      // Compares the length as well, so a body that was cut short does not pass as kept.
      EXPECT_EQ(trace.response->body.length(), c.body.size()) << c.name;
    } else {
      EXPECT_EQ(trace.failure, FailureKind::kOther) << c.name;
    }
  }
}

TEST_F(RequestTest, AnAnnouncedLengthBeyondTheBoundIsRefusedUnread) {
  server_.reply("GET", "/big", Reply::text(pattern(8 << 20)));
  for (const bool toFile : {false, true}) {
    auto request = Request::requestWithURL(server_.url("/big"));
    request->setMaxBodyBytes(1 << 20);
    if (toFile) {
      request->setDownloadDestinationPath(dir_ + "/big");
      // Files have a bound of their own, so the second pass sets that too; the 8 MiB reply is far
      // below its default of 4 GiB.
      request->setMaxFileBytes(1 << 20);
    }
    Trace trace;
    run(request, &trace);
    EXPECT_EQ(trace.failure, FailureKind::kOther) << toFile;
    // No step at all: the announced length decided, not a count of the bytes as they came in.
    EXPECT_EQ(trace.downloadedSteps(), 0) << toFile;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/big"));
  }
}

TEST_F(RequestTest, CancelFailsAsCancelledAndSilentCancelSaysNothing) {
  Reply slow = Reply::text("late");
  // Longer than the 10 s waits below, so only a cancel can end these requests in time.
  slow.delaySeconds = 30;
  server_.reply("GET", "/slow", slow);

  auto loud = Request::requestWithURL(server_.url("/slow"));
  loud->setTag(42);
  Trace loudTrace;
  loudTrace.attach(*loud);
  int64_t tagInCallback = 0;
  // Takes the place of the trace's handler, so it records the same things and reads the tag
  // besides.
  loud->setFailedHandler([&](Request& r, FailureKind kind) {
    loudTrace.events.push_back("failed");
    loudTrace.failure = kind;
    tagInCallback = r.tag();
  });
  EXPECT_FALSE(loud->isCancelled());
  loud->start();
  // Waits until the request is at the server, so that the cancel meets a running transfer rather
  // than a queued one.
  ASSERT_TRUE(MainLoop::main().runUntil([&] { return server_.requestCount() == 1; }, 10));
  // Any thread may cancel; the report still comes on the main thread.
  std::thread([&] { loud->cancel(); }).join();
  // The main loop has not run since the cancel, so no failure can have been delivered yet;
  // "started" may already be there.
  EXPECT_TRUE(loudTrace.events.empty() || loudTrace.events.back() != "failed");
  ASSERT_TRUE(MainLoop::main().runUntil([&] { return loud->isFinished(); }, 10));
  EXPECT_EQ(loudTrace.failure, FailureKind::kCancelled);
  EXPECT_TRUE(loud->isCancelled());
  EXPECT_EQ(tagInCallback, 42);
  loud->cancel();  // once ended, nothing more
  // Gives a wrong second report the chance to arrive before the count below.
  MainLoop::main().settle();
  EXPECT_EQ(std::count(loudTrace.events.begin(), loudTrace.events.end(), "failed"), 1);

  auto quiet = Request::requestWithURL(server_.url("/slow"));
  Trace quietTrace;
  quietTrace.attach(*quiet);
  quiet->start();
  // The main loop has not run since start(), so even "started" is still to come and has to be
  // silenced with the rest.
  quiet->clearDelegatesAndCancel();
  ASSERT_TRUE(MainLoop::main().runUntil([&] { return quiet->isFinished(); }, 10));
  MainLoop::main().settle();
  EXPECT_TRUE(quietTrace.events.empty());
  // The result is stored even though no handler was told of it.
  EXPECT_EQ(quiet->failure(), FailureKind::kCancelled);
  EXPECT_TRUE(quiet->isCancelled());

  // A request that ended by itself was not cancelled, whatever comes later.
  server_.reply("GET", "/quick", Reply::text("now"));
  auto done = Request::requestWithURL(server_.url("/quick"));
  run(done, nullptr);
  done->cancel();
  EXPECT_FALSE(done->isCancelled());
  EXPECT_EQ(done->responseStatusCode(), 200);

  auto never = Request::requestWithURL(server_.url("/slow"));
  Trace neverTrace;
  neverTrace.attach(*never);
  never->cancel();
  never->start();  // too late: it has ended
  ASSERT_TRUE(MainLoop::main().runUntil([&] { return never->isFinished(); }, 10));
  // No "started" comes first: this request never reached the network, and its end was posted by
  // the cancel itself.
  EXPECT_EQ(neverTrace.events, std::vector<std::string>{"failed"});
  EXPECT_TRUE(never->isCancelled());
}

// A server that keeps each connection open after its first answer and then
// closes it, silently, as soon as the next request arrives on it: what a
// server does whose keep-alive ran out while the client's next request was
// on its way. Counts the requests that reached it, by method.
class ForgetfulServer {
 public:
  // Binds to port 0 on the loopback address, so the system picks a free port, which getsockname()
  // then reads back for url().
  ForgetfulServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      // No thread has been started here, which is why the destructor asks whether there is one to
      // join.
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters. Shutting the listener down wakes accept() and ends the accepting thread;
  // once that is joined no new connection can appear, and only then are the open ones shut down
  // and their threads joined.
  ~ForgetfulServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    if (thread_.joinable()) thread_.join();
    {
      std::lock_guard lock(mutex_);
      // Wakes a thread still waiting in recv(). It only shuts the socket down, as answerOnce()
      // closes it.
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    // Joined without the lock, because each of these threads takes it on its way out and would
    // otherwise wait for ever.
    for (auto& connection : connections_) connection.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int requests(const std::string& method) const { return method == "POST" ? posts_.load() : gets_.load(); }

 private:
  // Reads one request (headers and a Content-Length body); false when the
  // peer went away first.
  static bool readRequest(int fd, std::string* method) {
    std::string bytes;
    char buffer[4096];
    size_t headerEnd = std::string::npos;
    size_t want = 0;
    // Until the blank line is found the length of the body is unknown. With headers ending at 100
    // and a body of 17 bytes, it reads until it has 100 + 4 + 17 = 121.
    while (headerEnd == std::string::npos || bytes.size() < headerEnd + 4 + want) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      // Zero means that the peer closed the connection, and less than zero is an error or a socket
      // that was shut down.
      if (n <= 0) return false;
      bytes.append(buffer, size_t(n));
      if (headerEnd == std::string::npos && (headerEnd = bytes.find("\r\n\r\n")) != std::string::npos) {
        // Only a match before the blank line counts, as a body could hold the same words. The 16
        // skips the name, the colon and the space, and the number ends at the line break.
        const size_t at = bytes.find("Content-Length: ");
        if (at != std::string::npos && at < headerEnd) want = std::stoul(bytes.substr(at + 16));
      }
    }
    *method = bytes.substr(0, bytes.find(' '));
    return true;
  }
  // One thread a connection, as the client may hold one open while it
  // opens another.
  void serve() {
    for (;;) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      // The way out of the loop: accept() fails once the destructor has shut the listener down.
      if (fd < 0) return;
      std::lock_guard lock(mutex_);
      // Entered before the thread starts, since that thread takes it out again when it ends.
      open_.push_back(fd);
      connections_.emplace_back([this, fd] { answerOnce(fd); });
    }
  }
  void answerOnce(int fd) {
    std::string method;
    if (readRequest(fd, &method)) {
      (method == "POST" ? posts_ : gets_)++;
      // The length lets the client see the end of the reply while the connection stays open, so it
      // may keep the connection for its next request.
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok";
      (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      // The second request is counted but gets no answer: the close below is all the client sees
      // of it.
      if (readRequest(fd, &method)) (method == "POST" ? posts_ : gets_)++;
    }
    std::lock_guard lock(mutex_);
    // Removed and closed under the same lock, so the destructor cannot shut down a number that the
    // system has meanwhile given to another file.
    std::erase(open_, fd);
    ::close(fd);
  }
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<int> open_;                 // guarded by mutex_
  std::vector<std::thread> connections_;  // guarded by mutex_ until the listener has stopped
  // Atomic, because the test reads the counts without the lock while connection threads may be
  // adding to them.
  std::atomic<int> gets_{0};
  std::atomic<int> posts_{0};
};

TEST_F(RequestTest, APostIsNeverSentTwiceOnAConnectionThatDied) {
  ForgetfulServer forgetful;
  auto first = Request::requestWithURL(forgetful.url("/page"));
  // Leaves behind an open connection which the server will drop at the next request.
  run(first, nullptr);
  ASSERT_EQ(first->responseStatusCode(), 200);

  // On the kept connection the post would reach the server, lose its
  // answer, and go again by itself on a new one: a reply written twice.
  auto post = Request::requestWithURL(forgetful.url("/reply"));
  post->setPostValue("replyContent", "once");
  Trace trace;
  run(post, &trace);
  // Counted on arrival, answered or not. A post lost on the old connection and sent again would
  // make 2; one arrival together with an answer means that it went out on a fresh connection.
  EXPECT_EQ(forgetful.requests("POST"), 1);
  ASSERT_TRUE(trace.response) << failureKindName(trace.failure.value_or(FailureKind::kOther));
  EXPECT_EQ(trace.response->body.view(), "ok");

  // A GET may still go again: asking twice changes nothing.
  auto again = Request::requestWithURL(forgetful.url("/page"));
  run(again, nullptr);
  // Only the outcome is checked, not the number of GETs, as a repeated one is allowed.
  EXPECT_EQ(again->responseStatusCode(), 200);
}

class DownloadTest : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    source_ = pattern(5 * 1024 * 1024);
    // The "books" folder is not made here, so a finished download has to create it. Tests that
    // need an old book in place make the folder themselves.
    destination_ = dir_ + "/books/book.epub";
    temporary_ = dir_ + "/book.epub.download";
  }
  Ref<Request> download(const std::string& path) {
    auto request = Request::requestWithURL(server_.url(path));
    // Turns the request into a POST, which is why the replies in these tests are set for "POST".
    request->setPostValue("action", "getBookFile");
    request->setDownloadDestinationPath(destination_);
    request->setTemporaryFileDownloadPath(temporary_);
    request->setAllowResumeForFileDownloads(true);
    return request;
  }
  std::string source_;
  std::string destination_;
  std::string temporary_;
};

TEST_F(DownloadTest, ProgressStepsAddUpToTheWholeFile) {
  server_.reply("POST", "/book", Reply::text(source_));
  auto request = download("/book");
  Trace trace;
  run(request, &trace);

  ASSERT_TRUE(trace.response);
  EXPECT_EQ(trace.response->filePath, destination_);
  EXPECT_TRUE(trace.response->body.isEmpty());
  EXPECT_TRUE(readFile(destination_) == source_);
  EXPECT_FALSE(std::filesystem::exists(temporary_));
  ASSERT_GT(trace.downloads.size(), 1u);
  EXPECT_EQ(trace.downloadedSteps(), static_cast<int64_t>(source_.size()));
  // The total is known from the first report on, not only at the end.
  for (const auto& p : trace.downloads) EXPECT_EQ(p.totalBytes, static_cast<int64_t>(source_.size()));
  EXPECT_DOUBLE_EQ(trace.downloads.back().fraction(), 1.0);
  // Resuming is allowed, but there is no partial file yet, so no range is asked for.
  EXPECT_FALSE(server_.requests()[0].header("Range"));
}

TEST_F(DownloadTest, PauseAndResumeEndEqualToTheSource) {
  // 2097275 bytes: the extra 123 keep the break off a round block size, where a wrong offset could
  // go unnoticed.
  const size_t half = 2 * 1024 * 1024 + 123;
  for (const bool honour : {true, false}) {
    SCOPED_TRACE(honour ? "range honoured" : "range ignored");
    // The first pass left a finished book here, and the check after the pause needs it gone.
    std::filesystem::remove(destination_);
    const size_t before = server_.requestCount();
    Reply stalled = Reply::text(source_);
    // The server sends exactly this much and then nothing more, so the partial file has a known
    // size however late the cancel comes.
    stalled.stallAfterBytes = half;
    server_.reply("POST", "/book", stalled);

    // Pause: the request is dropped without a word once half has arrived.
    auto first = download("/book");
    Trace firstTrace;
    firstTrace.attach(*first);
    // Replaces the trace's handler, so firstTrace records no download steps.
    first->setProgressHandler([&](Request& r, const Progress& p) {
      if (p.doneBytes >= static_cast<int64_t>(half)) r.clearDelegatesAndCancel();
    });
    first->start();
    ASSERT_TRUE(MainLoop::main().runUntil([&] { return first->isFinished(); }, 30));
    EXPECT_EQ(std::filesystem::file_size(temporary_), half);
    EXPECT_FALSE(std::filesystem::exists(destination_));
    // The silent cancel ended the request, yet its failed handler was not called.
    EXPECT_FALSE(firstTrace.failure);

    Reply whole = Reply::text(source_);
    // When false, the server answers the range with 200 and the whole body, and the partial file
    // must be started over rather than added to.
    whole.honourRange = honour;
    server_.reply("POST", "/book", whole);
    auto second = download("/book");
    Trace trace;
    run(second, &trace);
    ASSERT_TRUE(trace.response);
    EXPECT_EQ(trace.response->status, honour ? 206 : 200);
    EXPECT_TRUE(readFile(destination_) == source_);
    EXPECT_FALSE(std::filesystem::exists(temporary_));
    ASSERT_FALSE(trace.downloads.empty());
    EXPECT_DOUBLE_EQ(trace.downloads.back().fraction(), 1.0);
    // A resumed download moves only the rest, 5242880 - 2097275 = 3145605 bytes, yet its fraction
    // above still ends at 1.
    EXPECT_EQ(trace.downloadedSteps(), static_cast<int64_t>(honour ? source_.size() - half : source_.size()));

    const auto seen = server_.requests();
    ASSERT_EQ(seen.size(), before + 2);
    EXPECT_EQ(seen.back().header("Range"), "bytes=" + std::to_string(half) + "-");
    EXPECT_EQ(seen.back().formValue("action"), "getBookFile");  // a POST that still asks for a range
  }
}

TEST_F(DownloadTest, AnErrorReplyLeavesThePartialFileAlone) {
  const std::string partial = source_.substr(0, 1000);
  ASSERT_TRUE(Data::fromString(partial).writeToFile(temporary_));
  // True only when the folder was really created, so this also shows that none was there before.
  ASSERT_TRUE(std::filesystem::create_directories(dir_ + "/books"));
  ASSERT_TRUE(Data::fromString("old book").writeToFile(destination_));
  server_.reply("POST", "/book", Reply::text("{\"error\":1}", 500));
  auto request = download("/book");
  Trace trace;
  run(request, &trace);

  ASSERT_TRUE(trace.response);
  EXPECT_EQ(trace.response->status, 500);
  EXPECT_EQ(trace.response->body.view(), "{\"error\":1}");
  // An empty path tells the caller that the body is in memory and the destination was not written.
  EXPECT_TRUE(trace.response->filePath.empty());
  EXPECT_EQ(readFile(temporary_), partial);
  EXPECT_EQ(readFile(destination_), "old book");
}

TEST_F(DownloadTest, ABrokenConnectionKeepsWhatArrived) {
  Reply cut = Reply::text(source_);
  cut.closeAfterBytes = 300000;
  server_.reply("POST", "/book", cut);
  auto request = download("/book");
  Trace trace;
  run(request, &trace);
  EXPECT_EQ(trace.failure, FailureKind::kConnection);
  // The kept file is an exact start of the source, which is what a later range request builds on.
  EXPECT_TRUE(readFile(temporary_) == source_.substr(0, 300000));
  EXPECT_FALSE(std::filesystem::exists(destination_));
}

TEST_F(DownloadTest, ARefusedRangeFetchesTheWholeOnce) {
  // A partial file longer than the source: the server answers 416, and the
  // request starts over without a range.
  ASSERT_TRUE(Data::fromString(source_ + "tail").writeToFile(temporary_));
  // The partial file has 5242884 bytes, so the range would start beyond the last byte of the
  // source, number 5242879.
  server_.reply("POST", "/book", Reply::text(source_));
  auto request = download("/book");
  Trace trace;
  run(request, &trace);

  ASSERT_TRUE(trace.response) << failureKindName(trace.failure.value_or(FailureKind::kOther));
  EXPECT_EQ(trace.response->status, 200);
  EXPECT_TRUE(readFile(destination_) == source_);
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 2u);
  // Only the first attempt carries a range. A second refusal is thereby ruled out, and two
  // requests are enough.
  EXPECT_TRUE(seen[0].header("Range"));
  EXPECT_FALSE(seen[1].header("Range"));
}

TEST_F(DownloadTest, WithoutResumeAnOldPartialFileIsReplaced) {
  // Were the download added to this file, the book would begin with these bytes.
  ASSERT_TRUE(Data::fromString("stale bytes").writeToFile(temporary_));
  server_.reply("POST", "/book", Reply::text(source_));
  auto request = download("/book");
  request->setAllowResumeForFileDownloads(false);
  Trace trace;
  run(request, &trace);
  ASSERT_TRUE(trace.response);
  EXPECT_TRUE(readFile(destination_) == source_);
  EXPECT_FALSE(server_.requests()[0].header("Range"));
}

TEST_F(DownloadTest, ACancelThatMeetsTheLastByteNeverReplacesTheBook) {
  ASSERT_TRUE(std::filesystem::create_directories(dir_ + "/books"));
  ASSERT_TRUE(Data::fromString("old book").writeToFile(destination_));
  server_.reply("POST", "/book", Reply::text(source_));
  auto& transport = detail::Transport::shared();
  std::atomic<bool> arrived{false};
  std::promise<void> cancelled;
  // A std::function needs a callable that can be copied; a shared future can be, a plain one
  // cannot.
  auto goOn = cancelled.get_future().share();
  // Stops the transport between the last byte and the move, and tells the test so through the
  // atomic flag. The main loop must keep running meanwhile, so the wait takes place on the
  // transport's side.
  transport.setBeforeMoveHookForTesting([&arrived, goOn] {
    arrived = true;
    goOn.wait();
  });
  auto request = download("/book");
  Trace trace;
  trace.attach(*request);
  request->start();
  // The whole file is in; the user cancels before it is moved into place.
  ASSERT_TRUE(MainLoop::main().runUntil([&] { return arrived.load(); }, 30));
  request->cancel();
  // Let go only after cancel() has returned, so the cancel has claimed the end before the move can
  // go on.
  cancelled.set_value();
  ASSERT_TRUE(MainLoop::main().runUntil([&] { return request->isFinished(); }, 30));
  MainLoop::main().settle();
  // The hook refers to a local of this test and the transport is shared by the process, so it must
  // be taken out before later downloads run.
  transport.setBeforeMoveHookForTesting(nullptr);

  EXPECT_EQ(trace.failure, FailureKind::kCancelled);
  EXPECT_FALSE(trace.response);
  EXPECT_TRUE(readFile(destination_) == "old book");  // the file itself is megabytes: no dump
  EXPECT_TRUE(readFile(temporary_) == source_);       // kept to resume from
}

}  // namespace
}  // namespace pf::net
