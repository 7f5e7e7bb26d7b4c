/*
 * Drives the Wi-Fi transfer server over real sockets and checks three things after a request: the
 * reply, the files on disk and the book records in the database. UploaderTest adds book, upload
 * and JSON helpers to the shared Wi-Fi fixture; HostileClientTest builds on it with short server
 * limits, hand-written requests and snapshots of folders and shelf. A test calls show() to start
 * the server and sends requests from the main or helper threads. It then waits for the server to
 * settle before it compares. Limits, port bindings and hooks are static, so they are set before
 * the step they affect and put back afterwards.
 */
#include "bookshelf/wifi/qv_http_uploader_manager.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bookshelf/wifi/qv_http_connection.h"
#include "bookshelf/wifi/wifi_test_support.h"
#include "platform/core/json.h"
#include "platform/core/pf_string.h"

namespace {

namespace fs = std::filesystem;
using pf::net::testing::BlockingClient;
using pf::net::testing::RawConnection;
using pf::net::testing::UploadPart;

// A file that is not there reads as "", the same as an empty one, so the tests compare with
// non-empty contents when they mean that a file exists.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A value that is no dictionary gives an empty Value, so a malformed reply fails the expectation
// on it instead of dereferencing null.
pf::Value member(const pf::Value& object, const char* key) {
  const pf::Dictionary* d = object.dictionary();
  return d ? (*d)[key] : pf::Value();
}

// The raw bodies below are framed by hand with this one boundary, so no file content may contain a
// line that starts with "--" and this text.
constexpr const char* kBoundary = "qvBoundary7MA4YWxk";

// The name goes in exactly as given, unescaped, which lets a test send control bytes, a NUL or
// text that is not UTF-8. The result ends with the blank line, so the file's bytes must follow
// directly.
std::string partHead(const std::string& fileName) {
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
         "\"\r\nContent-Type: text/plain\r\n\r\n";
}
// The leading line end belongs to the delimiter and not to the file before it: "whole" followed by
// this tail is a file of 5 bytes.
std::string bodyTail() { return std::string("\r\n--") + kBoundary + "--\r\n"; }
// The head of the page's upload to the server on `port`.
std::string pageHead(int port) {
  // Host and Origin name the same address, as they do when the server's own page posts. An upload
  // whose Origin names another host is answered 403 in the table further down.
  const std::string host = "127.0.0.1:" + std::to_string(port);
  return "POST / HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host + "\r\n";
}
// `length` counts the whole body with part heads and tail, not the file alone. It is only declared
// here: a caller may send less to imitate a connection that drops.
std::string postHead(int port, size_t length) {
  return pageHead(port) + "Connection: close\r\nContent-Type: multipart/form-data; boundary=" +
         std::string(kBoundary) + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

class UploaderTest : public WifiTransferTest {
 protected:
  // Puts a record straight into the database without an upload. The name is the file name without
  // its extension ("Notes.txt" becomes "Notes"), and `time` decides the place in the page's list,
  // later first. With null `bytes` the record stands without a file.
  pf::Ref<QVEBook> insertBook(const std::string& file, int importType, double time, const std::string* bytes) {
    auto book = pf::make<QVEBook>();
    book->setName(pf::String(fs::path(file).stem().string()));
    book->setImportPath(pf::String(file));
    book->setBookId(pf::String(file));
    book->setImportType(importType);
    book->setImported(1);
    book->setImportMode(0);
    book->setOperationTime(time);
    book->setType(1);
    EXPECT_TRUE(db_->insertModelWithWithObject(book));
    if (bytes) {
      // The path is worked out from the record, so the import type and path have to be set before
      // this point.
      const std::string path = QVHTTPActionHandler::filePathOfBook(*book);
      fs::create_directories(fs::path(path).parent_path());
      std::ofstream(path, std::ios::binary) << *bytes;
    }
    return book;
  }
  // A body that does not parse becomes an empty Value; the caller's checks on its members then
  // report the failure.
  pf::Value json(const std::string& pathAndQuery) {
    const auto reply = get(pathAndQuery);
    EXPECT_EQ(reply.status, 200) << pathAndQuery;
    return pf::jsonParse(reply.body).value_or(pf::Value());
  }
  // Posts with the page's own headers and returns the reply's body. The status is checked here, so
  // a caller that expects a refusal has to pass the status it wants.
  std::string upload(const std::vector<UploadPart>& parts, int expectedStatus = 200) {
    const auto reply = BlockingClient::postMultipart(url("/"), parts, pageHeaders());
    EXPECT_EQ(reply.status, expectedStatus) << reply.error;
    return reply.body;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& book : wifiBooks()) out.push_back(book->name().utf8());
    return out;
  }
  std::string txtFolder() const { return QVSandbox::importedTxtBooksDirectory(); }
  std::string uploadFolder() const { return QVSandbox::cachePath() + "/Upload"; }
  // A folder that does not exist counts as nothing left. If it cannot be read, is_empty answers
  // false and this answers true, so an error shows up as a leftover rather than passing unnoticed.
  bool uploadsLeftBehind() const {
    std::error_code ec;
    return fs::exists(uploadFolder()) && !fs::is_empty(uploadFolder(), ec);
  }
};

// Calls the parsers directly, with no server started: the upload's file name, the multipart
// boundary and the query string.
TEST_F(UploaderTest, TheUploadNameAndTheBoundaryAreReadSafely) {
  std::string chinese100;
  for (int i = 0; i < 100; ++i) chinese100 += "书";
  // An empty `stored` means the name is refused. Otherwise the part after the last slash or
  // backslash is kept, in at most 255 bytes. For 100 characters of 3 bytes plus ".txt", 251 bytes
  // remain for the stem: 83 characters take 249, and an 84th would need 252.
  struct NameCase {
    std::string sent;
    std::string stored;
  } names[] = {{"Notes.txt", "Notes.txt"},       {"../../x.txt", "x.txt"},   {"C:\\books\\y.pdf", "y.pdf"},
               {"a/b\\c.txt", "c.txt"},          {"", ""},                   {".", ""},
               {"..", ""},                       {"dir/", ""},               {"a\x01.txt", ""},
               {"tab\t.txt", ""},                {std::string(255, 'n'), std::string(255, 'n')},
               // Too long for a file system: cut at a character, the extension kept.
               {std::string(256, 'n'), std::string(255, 'n')},
               {std::string(300, 'n') + ".txt", std::string(251, 'n') + ".txt"},
               {chinese100 + ".txt", chinese100.substr(0, 83 * 3) + ".txt"},
               {"诗经.txt", "诗经.txt"},
               // As a browser escapes a quote and line ends; no other escape is read.
               {"Say %22hi%22.txt", "Say \"hi\".txt"}, {"a%0D%0Ab.txt", ""}, {"a%0ab.txt", ""},
               {"100%25.txt", "100%25.txt"}, {"%22", "\""}};
  for (const auto& c : names) EXPECT_EQ(QVHTTPConnection::uploadFileName(c.sent), c.stored) << c.sent;

  // An empty `boundary` means none was found. The type and the parameter's name match in any case,
  // quotes are taken off, and the value ends at the next semicolon; a boundary on a type other
  // than form data does not count.
  struct TypeCase {
    const char* type;
    const char* boundary;
  } types[] = {{"multipart/form-data; boundary=abc", "abc"},
               {"multipart/form-data;boundary=abc", "abc"},
               {"multipart/form-data; boundary=\"abc\"", "abc"},
               {"Multipart/Form-Data; charset=utf-8; BOUNDARY=abc", "abc"},
               {"multipart/form-data; boundary=abc; charset=utf-8", "abc"},
               {"multipart/form-data", ""},
               {"multipart/form-data;", ""},
               {"multipart/form-data; boundary=", ""},
               {"text/plain; boundary=abc", ""},
               {"", ""}};
  for (const auto& c : types) EXPECT_EQ(pf::net::multipartBoundary(c.type), c.boundary) << c.type;

  // Percent escapes are decoded but "+" stays a plus, so a book whose name contains one can still
  // be asked for. A piece without "=" gives no entry.
  const auto query = QVHTTPConnection::parseQuery("action=beforeupload&bookname=%E8%AF%97+%E7%BB%8F&size=12&bad&=x");
  EXPECT_EQ(query.at("action"), "beforeupload");
  EXPECT_EQ(query.at("bookname"), "诗+经");
  EXPECT_EQ(query.at("size"), "12");
  EXPECT_EQ(query.count("bad"), 0u);
}

TEST_F(UploaderTest, ActionsAnswerThePage) {
  show();
  EXPECT_EQ(get("/?action=getbooklist").body, R"({"status":0,"filenum":0,"filelist":[]})");
  const std::string notes = "十二个字节";  // 15 bytes
  // The later time of the second book puts it first in the list, although it is inserted last.
  insertBook("Old.pdf", QVEBook::kImportTypePdf, 1000, nullptr);  // its file is gone
  insertBook("Notes.txt", QVEBook::kImportTypeTxt, 2000, &notes);
  QVHTTPActionHandler::setFreeSpaceForTesting([] { return int64_t{100}; });

  // For beforeupload, 0 means go ahead, 1 that the name is on the shelf and 3 that the size does
  // not fit. With 100 bytes free, 101 gives 3 even for a name that exists, while 10 gets as far as
  // the name check. Names are matched without extension and by case, so "notes" does not find
  // "Notes". The action is read from the query whatever the path.
  struct Case {
    const char* query;
    const char* answer;
  } cases[] = {
      {"/?action=beforeupload&bookname=Notes&size=10", R"({"status":1})"},
      {"/?action=beforeupload&bookname=New&size=10", R"({"status":0})"},
      {"/?action=beforeupload&bookname=Notes&size=101", R"({"status":3})"},  // full beats exists
      {"/?action=beforeupload&bookname=New&size=101", R"({"status":3})"},
      {"/?action=beforeupload&bookname=Notes&size=0", R"({"status":1})"},    // size 0 is never too big
      {"/?action=beforeupload&bookname=New&size=-5", R"({"status":0})"},
      {"/?action=beforeupload&bookname=New&size=abc", R"({"status":0})"},
      {"/?action=isbookexit&bookname=Notes", R"({"status":1})"},
      {"/?action=isbookexit&bookname=notes", R"({"status":0})"},
      {"/anything?action=isbookexit&bookname=Old", R"({"status":1})"},
  };
  for (const auto& c : cases) EXPECT_EQ(get(c.query).body, c.answer) << c.query;
  // Free space that cannot be read fails every sized check.
  QVHTTPActionHandler::setFreeSpaceForTesting([] { return int64_t{-1}; });
  EXPECT_EQ(get("/?action=beforeupload&bookname=New&size=1").body, R"({"status":3})");
  // A count no signed number holds: still more than any free space.
  QVHTTPActionHandler::setFreeSpaceForTesting([] { return int64_t{100}; });
  // The size is reported as 2^63-1, the largest signed value. Converted without that cap,
  // UINT64_MAX would become -1, which is below 100 and would look as if it fitted.
  EXPECT_EQ(QVHTTPActionHandler::sharedInstance().getProgressWithName_andProgress_andFileSize("", 5, UINT64_MAX),
            R"({"status":3,"progress":5,"booksize":9223372036854775807})");

  const pf::Value list = json("/?action=getbooklist");
  EXPECT_EQ(member(list, "filenum").intValue(), 2);
  const pf::Value fileList = member(list, "filelist");
  const pf::Array* files = fileList.array();
  // An assertion and not an expectation, because the lines after it index into the array.
  ASSERT_NE(files, nullptr);
  ASSERT_EQ(files->count(), 2u);
  EXPECT_EQ(member(files->at(0), "name").description(), "Notes");
  EXPECT_EQ(member(files->at(0), "url").description(), txtFolder() + "/Notes.txt");
  EXPECT_EQ(member(files->at(0), "size").intValue(), 15);
  EXPECT_EQ(member(files->at(0), "time").description(), QVHTTPActionHandler::stringFromDate(2000));
  EXPECT_EQ(member(files->at(1), "name").description(), "Old");
  // The book without a file is still listed, so the page can delete it; only its size is left out.
  EXPECT_TRUE(member(files->at(1), "size").isNil());

  // Forgets what the steps above posted, so that the count at the end covers the two deletes
  // alone. The delete that finds no book posts the notification as well, which makes two.
  clearNotifications();
  EXPECT_EQ(get("/?action=deletebook&bookname=Notes").body, R"({"status":0})");
  EXPECT_FALSE(fs::exists(txtFolder() + "/Notes.txt"));
  EXPECT_EQ(names(), std::vector<std::string>{"Old"});
  EXPECT_EQ(get("/?action=deletebook&bookname=Notes").body, R"({"status":1})");
  ASSERT_TRUE(runUntil([&] {
    const auto n = notificationNames();
    return std::count(n.begin(), n.end(), kWiFiTransferDeleteBookNotification) == 2;
  }));
}

TEST_F(UploaderTest, DownloadsGiveTheBooksBytesAndNothingElse) {
  show();
  const std::string poem = "关关雎鸠，在河之洲。";
  // The length is given because the text holds a NUL: built from the literal alone it would end
  // after 5 bytes. All 7 have to come back, so the body must be sent by length and not as a C
  // string.
  const std::string escaped = std::string("a b&c\0d", 7);
  insertBook("诗经.txt", QVEBook::kImportTypeTxt, 1000, &poem);
  insertBook("a b&c.pdf", QVEBook::kImportTypePdf, 1001, &escaped);
  auto reply = get("/download/%E8%AF%97%E7%BB%8F");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, poem);
  EXPECT_EQ(reply.header("Content-Type"), "application/octet-stream");
  // The escaped "&" is part of the path here. It has to be decoded into the name and must not
  // start a query.
  reply = get("/download/a%20b%26c");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, escaped);
  EXPECT_EQ(get("/download/Missing").status, 404);
  // Parent-folder segments lead nowhere, whether at the root or behind the download path; both are
  // plain 404 replies.
  EXPECT_EQ(get("/../").status, 404);
  EXPECT_EQ(get("/download/../../Documents").status, 404);
  // The page itself.
  reply = get("/");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("upload.js"), std::string::npos);
  // Uploads go to "/", as the page sends them; a POST to another path is refused for its method.
  EXPECT_EQ(BlockingClient::postMultipart(url("/upload"), {{"file", "a.txt", "x"}}).status, 405);
}

// Follows uploads of each kind from the POST to the shelf: a repeated name, another kind of book,
// two files in one body, and names that are refused. The expected book count grows from step to
// step, so the order matters.
TEST_F(UploaderTest, UploadsAreFiledUnderFreeNamesInTheirFolders) {
  show();
  clearNotifications();
  EXPECT_NE(upload({{"file", "Notes.txt", "first"}}).find("upload.js"), std::string::npos);  // the page again
  ASSERT_TRUE(waitForBooks(1));
  upload({{"file", "Notes.txt", "second"}});
  ASSERT_TRUE(waitForBooks(2));
  EXPECT_EQ(read(txtFolder() + "/Notes.txt"), "first");
  EXPECT_EQ(read(txtFolder() + "/Notes-1.txt"), "second");
  const auto shelf = names();
  // Compared as sets, because the order of the two on the shelf is not the point here.
  EXPECT_EQ((std::set<std::string>{shelf.begin(), shelf.end()}), (std::set<std::string>{"Notes", "Notes-1"}));
  const auto posted = notificationNames();
  EXPECT_EQ(std::count(posted.begin(), posted.end(), kWiFiTransferStartNotification), 2);

  upload({{"file", "Book.EPUB", "PK-epub"}});
  ASSERT_TRUE(waitForBooks(3));
  // The extension is stored in lower case, and a kind that is neither TXT nor PDF lands in
  // Documents. The record keeps the bare file name as its import path, not the full one.
  EXPECT_EQ(read(QVSandbox::documentPath() + "/Book.epub"), "PK-epub");
  const auto epub = QVHTTPActionHandler::sharedInstance().getBookWithName("Book");
  ASSERT_NE(epub, nullptr);
  EXPECT_EQ(epub->importType(), QVEBook::kImportTypeBuilt);
  EXPECT_EQ(epub->importPath().utf8(), "Book.epub");
  EXPECT_EQ(epub->importMode(), 0);
  EXPECT_EQ(epub->imported(), 1);
  EXPECT_EQ(epub->groupId(), -1);
  EXPECT_EQ(epub->downloadState(), QVEBook::kDownloadDone);
  EXPECT_EQ(epub->type(), 1);
  EXPECT_EQ(epub->downloadTime(), 0);
  // A book of another kind is listed, downloaded and deleted in Documents.
  const pf::Value list = json("/?action=getbooklist");
  const pf::Value fileList = member(list, "filelist");
  ASSERT_NE(fileList.array(), nullptr);
  pf::Value entry;
  // Looks the entry up by name, since the list also holds the two text books filed before.
  for (size_t i = 0; i < fileList.array()->count(); ++i) {
    if (member(fileList.array()->at(i), "name").description() == "Book") entry = fileList.array()->at(i);
  }
  EXPECT_EQ(member(entry, "url").description(), QVSandbox::documentPath() + "/Book.epub");
  EXPECT_EQ(member(entry, "size").intValue(), 7);
  EXPECT_EQ(get("/download/Book").body, "PK-epub");

  upload({{"file", "../../x.txt", "x"}, {"file", "..\\y.PDF", "%PDF-y"}});  // two files in one POST
  ASSERT_TRUE(waitForBooks(5));
  EXPECT_EQ(read(txtFolder() + "/x.txt"), "x");
  EXPECT_EQ(read(QVSandbox::importedPDFBooksDirectory() + "/y.pdf"), "%PDF-y");
  // Each upload has its own folder below "Upload", so "../../x.txt" taken literally would have
  // landed here, two levels up.
  EXPECT_FALSE(fs::exists(QVSandbox::cachePath() + "/x.txt"));

  for (const std::string& refused : std::vector<std::string>{"..", ".", "bad\x01.txt"}) {
    upload({{"file", refused, "refused"}}, 400);
  }
  upload({{"file", "", "no name"}}, 400);
  EXPECT_EQ(get("/?action=deletebook&bookname=Book").body, R"({"status":0})");
  EXPECT_FALSE(fs::exists(QVSandbox::documentPath() + "/Book.epub"));
  // Lets the refused uploads finish before counting: 5 books less the deleted one leave 4, so none
  // of the refusals added a record.
  ASSERT_TRUE(settle());
  EXPECT_EQ(wifiBooks().size(), 4u);
  EXPECT_FALSE(uploadsLeftBehind());
}

// Each file holds one repeated letter, so a file mixed from both uploads would equal neither `a`
// nor `b`. Which of them gets the plain name is open, hence the comparison as sets.
TEST_F(UploaderTest, OneNameFromTwoConnectionsAtOnceGivesTwoWholeBooks) {
  show();
  const std::string a(300000, 'a');
  const std::string b(300000, 'b');
  std::thread first([&] { upload({{"file", "Same.txt", a}}); });
  std::thread second([&] { upload({{"file", "Same.txt", b}}); });
  // Both joins block the main thread, so the two uploads have to be filed and answered without its
  // help.
  first.join();
  second.join();
  ASSERT_TRUE(waitForBooks(2));
  const std::set<std::string> contents = {read(txtFolder() + "/Same.txt"), read(txtFolder() + "/Same-1.txt")};
  EXPECT_EQ(contents, (std::set<std::string>{a, b}));
  EXPECT_FALSE(uploadsLeftBehind());
}

TEST_F(UploaderTest, NoBookIsReplacedHoweverManyNamesAreTaken) {
  show();
  fs::create_directories(txtFolder());
  std::ofstream(txtFolder() + "/Notes.txt") << "original";
  // These files have no records, so a name counts as taken when it is on disk, not only when a
  // book on the shelf has it. With "Notes" and "Notes-1" to "Notes-99" present, the first free one
  // is "Notes-100".
  for (int i = 1; i <= 99; ++i) std::ofstream(txtFolder() + "/Notes-" + std::to_string(i) + ".txt") << i;
  upload({{"file", "Notes.txt", "new"}});
  ASSERT_TRUE(waitForBooks(1));
  EXPECT_EQ(read(txtFolder() + "/Notes-100.txt"), "new");
  EXPECT_EQ(read(txtFolder() + "/Notes.txt"), "original");
  EXPECT_EQ(read(txtFolder() + "/Notes-99.txt"), "99");
  EXPECT_EQ(names(), std::vector<std::string>{"Notes-100"});
}

TEST_F(UploaderTest, TooBigCutShortOrUnboundedBodiesFileNothing) {
  show();
  QVHTTPActionHandler::setFreeSpaceForTesting([] { return int64_t{50}; });
  // The file alone is 100 bytes against 50 free, so the upload is refused for space.
  auto reply = BlockingClient::postMultipart(url("/"), {{"file", "Big.txt", std::string(100, 'x')}}, pageHeaders());
  EXPECT_EQ(reply.status, 507);
  // Takes the faked figure away again; left at 50, it would refuse the uploads below for space and
  // hide what they are meant to show.
  QVHTTPActionHandler::setFreeSpaceForTesting(nullptr);

  // No boundary: refused before the body.
  RawConnection bare(port());
  ASSERT_TRUE(bare.connected());
  bare.send(pageHead(port()) + "Content-Type: multipart/form-data\r\nContent-Length: 5\r\n\r\nhello");
  // The first 12 characters of a reply are "HTTP/1.1 " and the three digits of the status; the raw
  // tests below compare the same piece.
  EXPECT_EQ(bare.readAll().substr(0, 12), "HTTP/1.1 400");

  // Dropped halfway: the part is removed, nothing is filed.
  const std::string content(200000, 'z');
  const std::string body = partHead("Cut.txt") + content + bodyTail();
  {
    // The connection lives in this block only. Leaving the block closes it with half of the
    // declared body still owed, and that is the drop being tested.
    RawConnection cut(port());
    ASSERT_TRUE(cut.connected());
    cut.send(postHead(port(), body.size()) + body.substr(0, body.size() / 2));
    // Without this wait the questions below could arrive before the server has taken any of the
    // file, and the progress would be 0.
    ASSERT_TRUE(runUntil([] { return QVHTTPActionHandler::sharedInstance().transferSize() > 0; }));
    // The page asks how far it got, mid-upload.
    const pf::Value progress = json("/?action=getProgress&bookName=Cut.txt");
    EXPECT_EQ(member(progress, "status").intValue(), 0);
    EXPECT_GT(member(progress, "progress").intValue(), 0);
    EXPECT_LT(member(progress, "progress").intValue(), int64_t(content.size()));
    // The size reported is that of the whole body, part head and tail included, because the length
    // of the file itself is not known until its part ends.
    EXPECT_EQ(member(progress, "booksize").intValue(), int64_t(body.size()));
    // What is still to come is what must fit.
    const int64_t remaining = int64_t(body.size()) - member(progress, "progress").intValue();
    // Bytes may still arrive between the questions, which only makes the need smaller, so this
    // check cannot turn into a refusal.
    QVHTTPActionHandler::setFreeSpaceForTesting([remaining] { return remaining + 1000; });
    EXPECT_EQ(member(json("/?action=getProgress"), "status").intValue(), 0);
    // Holds however much has arrived. Take a body of about 200,000 with 40,000 received at the
    // first question: `remaining` is 160,000 and half of it 80,000, while at least 100,000 bytes
    // were not sent at all and are still to come.
    QVHTTPActionHandler::setFreeSpaceForTesting([remaining] { return remaining / 2; });
    EXPECT_EQ(member(json("/?action=getProgress"), "status").intValue(), 3);
    QVHTTPActionHandler::setFreeSpaceForTesting(nullptr);
  }
  // The server notices the closed connection in its own time, so the removal is waited for.
  ASSERT_TRUE(runUntil([&] { return !uploadsLeftBehind(); }));
  // A whole raw upload files (the same connection code path as curl's).
  RawConnection whole(port());
  const std::string small = partHead("Whole.txt") + "whole" + bodyTail();
  whole.send(postHead(port(), small.size()) + small);
  EXPECT_EQ(whole.readAll().substr(0, 12), "HTTP/1.1 200");
  ASSERT_TRUE(waitForBooks(1));
  EXPECT_EQ(names(), std::vector<std::string>{"Whole"});
  EXPECT_FALSE(fs::exists(txtFolder() + "/Cut.txt"));
}

TEST_F(UploaderTest, RefusedAndTakenPortsFallBackToAFreeOne) {
  QVHTTPUploaderManager::setBindingForTesting("127.0.0.1", {80, 8888, 0});
  std::vector<int> tried;
  // Stands in for the bind's result: an errno fails that port, and 0 lets the real bind go ahead.
  // Ports 80 and 8888 are thus refused the same way on any machine, whatever its privileges and
  // whatever listens there.
  pf::net::HTTPServer::setBindHookForTesting([&tried](const std::string&, int port) {
    tried.push_back(port);
    return port == 80 ? EACCES : port == 8888 ? EADDRINUSE : 0;
  });
  show();
  EXPECT_EQ(tried, (std::vector<int>{80, 8888, 0}));
  ASSERT_GT(port(), 0);
  EXPECT_NE(port(), 8888);
  // The label has to show the port the system chose, not the 0 that was asked for.
  EXPECT_EQ(screen_->ipLabel()->text().utf8(), "http://127.0.0.1:" + std::to_string(port()));
  EXPECT_EQ(get("/?action=isbookexit&bookname=x").body, R"({"status":0})");

  // Another failure is not cured by another port.
  auto manager = pf::make<QVHTTPUploaderManager>();
  tried.clear();
  pf::net::HTTPServer::setBindHookForTesting([&tried](const std::string&, int port) {
    tried.push_back(port);
    // Only a refused or a taken port moves on to the next one. For this error the start gives up
    // after port 80, which is why `tried` holds a single entry.
    return EADDRNOTAVAIL;
  });
  EXPECT_FALSE(manager->startHTTPServer());
  EXPECT_EQ(tried, std::vector<int>{80});
  EXPECT_FALSE(manager->isRunning());
}


// Hostile clients against the transfer screen's server, over a real socket:
// each row's request, the status it gets, and what it leaves: the files in
// the book folders and the Wi-Fi books on the shelf. A row starts from a
// shelf holding the book "Keep" only.
class HostileClientTest : public UploaderTest {
 protected:
  // The limits are in place before a test calls show(), which starts the server. The short header
  // time keeps the row with an unfinished head from taking long; a test that needs other limits
  // sets them before its own show().
  void SetUp() override {
    UploaderTest::SetUp();
    pf::net::HTTPServerLimits limits;
    limits.headerSeconds = 0.3;
    QVHTTPUploaderManager::setServerLimitsForTesting(limits);
  }
  void TearDown() override {
    // The limits are static and outlive the test, so the defaults are put back for whatever runs
    // next.
    QVHTTPUploaderManager::setServerLimitsForTesting(pf::net::HTTPServerLimits{});
    UploaderTest::TearDown();
  }
  // Empties the shelf and the two import folders, then files "Keep" afresh; insertBook creates its
  // folder again. The "Upload" folder is left alone on purpose of the checks, as remains there
  // must show up in files(). Documents is not emptied either.
  void resetShelf() {
    for (const auto& book : wifiBooks()) db_->deleteModelWithObject(book);
    for (const auto& folder : {txtFolder(), QVSandbox::importedPDFBooksDirectory()}) fs::remove_all(folder);
    const std::string keep = "kept";
    insertBook("Keep.txt", QVEBook::kImportTypeTxt, 1000, &keep);
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
  // The page's own headers.
  std::string page() const {
    // The Referer is what marks a request as coming from the page when there is no Origin. Asking
    // to close lets the client read the reply to its end.
    return "Host: " + host() + "\r\nReferer: http://" + host() + "/\r\nConnection: close\r\n";
  }
  // Only builds the text of a request; it hides the base class's upload(), which sends one. The
  // part's header is free, so a row can leave out the disposition or the plain file name. The
  // length is taken from the finished body and so counts a NUL inside a name.
  std::string upload(const std::string& headers, const std::string& disposition, const std::string& bytes) const {
    const std::string body = std::string("--") + kBoundary + "\r\n" + disposition + "\r\n\r\n" + bytes + bodyTail();
    return "POST / HTTP/1.1\r\n" + headers + "Content-Type: multipart/form-data; boundary=" + kBoundary +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  std::string named(const std::string& fileName, const std::string& bytes = "text") const {
    return upload(page(), "Content-Disposition: form-data; name=\"file\"; filename=\"" + fileName + "\"", bytes);
  }
  // Every file below the book folders, and what remains of uploads.
  std::set<std::string> files() const {
    // Bare names without folders, so two files of one name in different folders would appear once.
    // Documents is not searched; tests that file books there look for themselves.
    std::set<std::string> out;
    for (const auto& folder : {txtFolder(), QVSandbox::importedPDFBooksDirectory(), uploadFolder()}) {
      if (!fs::exists(folder)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) out.insert(entry.path().filename().string());
      }
    }
    return out;
  }
  // Each entry joins the shown name and the import path, so a record whose two names do not belong
  // together fails the comparison.
  std::set<std::string> shelf() {
    std::set<std::string> out;
    for (const auto& book : wifiBooks()) out.insert(book->name().utf8() + "|" + book->importPath().utf8());
    return out;
  }
};

TEST_F(HostileClientTest, EachRequestGetsItsStatusAndLeavesOnlyWhatItShould) {
  show();
  // Stops before the blank line that ends the head, so that one row can still add a
  // Content-Length, which may not stand beside chunked coding.
  const std::string chunkedHead = "POST / HTTP/1.1\r\n" + page() + "Content-Type: multipart/form-data; boundary=" +
                                  kBoundary + "\r\nTransfer-Encoding: chunked\r\n";
  const auto chunked = [&](const std::string& fileName, const std::string& bytes) {
    const std::string body = partHead(fileName) + bytes + bodyTail();
    char size[16];
    // A chunk's size is written in hexadecimal: a body of 150 bytes is announced as "96". One
    // chunk carries the whole body, and the chunk of size 0 ends it.
    std::snprintf(size, sizeof size, "%zx", body.size());
    return chunkedHead + "\r\n" + size + "\r\n" + body + "\r\n0\r\n\r\n";
  };
  std::string manyHeaders;
  for (int i = 0; i < 150; ++i) manyHeaders += "X-Flood-" + std::to_string(i) + ": y\r\n";
  // A delete request without its last headers. As a body it tests that a refused request's bytes
  // are not then read as the next request on the connection: with the page's headers behind it, it
  // would be a valid delete of "Keep". As a head, each row adds the Host and Referer or Origin it
  // is about.
  const std::string deleteKeep = "GET /?action=deletebook&bookname=Keep HTTP/1.1\r\nConnection: close\r\n";
  // A length that does not fit a signed count, the body's start behind it.
  const auto hugeLength = [&](const std::string& length) {
    // 2^63 is one more than a signed 64-bit count can hold. Wrapped to a negative number it would
    // pass the free-space check, so the reply has to be 507, as for any other length that is too
    // big.
    return "POST / HTTP/1.1\r\n" + page() + "Content-Type: multipart/form-data; boundary=" + kBoundary +
           "\r\nContent-Length: " + length + "\r\n\r\n" + partHead("Huge.txt") + std::string(3000, 'h');
  };
  const std::string gbk = "\xca\xe9\xbe\xad";  // a name written in GBK, not UTF-8
  // The expected name comes from the platform's own repair function, so the row checks that the
  // file and the record both carry the repaired text, not what the repair looks like.
  const std::string repaired = pf::sanitizeUtf8(gbk);
  const std::string long255 = std::string(251, 'n') + ".txt";
  std::string chinese100;
  for (int i = 0; i < 100; ++i) chinese100 += "书";
  // 300 bytes: as much of it as fits beside ".txt" in 255, whole characters.
  const std::string chinese83 = chinese100.substr(0, 83 * 3);
  const std::set<std::string> kept = {"Keep|Keep.txt"};

  // `newFiles` and `newBooks` are what a row adds to "Keep"; both empty means the request must
  // change nothing, and "Keep" itself has to survive in each row. The request is a std::string
  // because one row holds a NUL.
  struct Row {
    const char* what;
    std::string request;
    const char* status;
    std::set<std::string> newFiles;
    std::set<std::string> newBooks;
  } rows[] = {
      {"a slow head", "GET / HTTP/1.1\r\nHost: 127", "408", {}, {}},
      {"a header flood", "GET / HTTP/1.1\r\n" + page() + manyHeaders + "\r\n", "431", {}, {}},
      {"a PUT's body smuggling a delete", "PUT / HTTP/1.1\r\n" + page() + "Content-Length: 60\r\n\r\n" + deleteKeep +
       page() + "\r\n", "405", {}, {}},
      {"a refused upload smuggling a delete",
       "POST / HTTP/1.1\r\n" + page() + "Content-Type: text/plain\r\nContent-Length: 60\r\n\r\n" + deleteKeep + page() +
           "\r\n",
       "400", {}, {}},
      {"a length of 2^63", hugeLength("9223372036854775808"), "507", {}, {}},
      {"a length of 10^19-1", hugeLength("9999999999999999999"), "507", {}, {}},
      {"chunked with a length", chunkedHead + "Content-Length: 10\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "400", {}, {}},
      {"a chunked upload", chunked("Chunked.txt", "chunked"), "200", {"Chunked.txt"}, {"Chunked|Chunked.txt"}},
      {"a chunked upload above the free space", chunked("Huge.txt", std::string(3000, 'h')), "507", {}, {}},
      {"HEAD of a delete", "HEAD /?action=deletebook&bookname=Keep HTTP/1.1\r\n" + page() + "\r\n", "405", {}, {}},
      {"a delete from a foreign page",
       deleteKeep + "Host: " + host() + "\r\nOrigin: http://evil.example\r\nReferer: http://" + host() + "/\r\n\r\n",
       "403", {}, {}},
      {"a delete by an <img> without a referrer", deleteKeep + "Host: " + host() + "\r\n\r\n", "403", {}, {}},
      {"a delete through a foreign name of this address",
       deleteKeep + "Host: evil.example:" + std::to_string(port()) + "\r\nReferer: http://evil.example:" +
           std::to_string(port()) + "/\r\n\r\n",
       "403", {}, {}},
      {"an upload from a foreign page",
       upload("Host: " + host() + "\r\nOrigin: http://evil.example\r\n",
              "Content-Disposition: form-data; name=\"file\"; filename=\"Evil.txt\"", "x"),
       "403", {}, {}},
      {"a quote as the browser escapes it", named("Say %22hi%22.txt"), "200", {"Say \"hi\".txt"},
       {"Say \"hi\"|Say \"hi\".txt"}},
      {"line ends as the browser escapes them", named("a%0D%0Ab.txt"), "400", {}, {}},
      {"a NUL", named(std::string("a\0b.txt", 7)), "400", {}, {}},
      {"a control character", named("a\x01.txt"), "400", {}, {}},
      {"a name of 256 bytes", named(std::string(252, 'n') + ".txt"), "200", {long255},
       {std::string(251, 'n') + "|" + long255}},
      {"a Chinese name of 100 characters", named(chinese100 + ".txt"), "200", {chinese83 + ".txt"},
       {chinese83 + "|" + chinese83 + ".txt"}},
      {"no Content-Disposition", upload(page(), "Content-Type: text/plain", "x"), "400", {}, {}},
      {"filename* only",
       upload(page(), "Content-Disposition: form-data; name=\"file\"; filename*=UTF-8''a.txt", "x"), "400", {}, {}},
      {"0 bytes", named("Empty.txt", ""), "400", {}, {}},
      {"a GBK name", named(gbk + ".txt"), "200", {repaired + ".txt"}, {repaired + "|" + repaired + ".txt"}},
      {"a name of 255 bytes", named(long255), "200", {long255}, {std::string(251, 'n') + "|" + long255}},
  };
  for (const auto& row : rows) {
    // Rows must not see each other's books: the names of 256 and of 255 bytes both end up as the
    // same stored name, and without a fresh shelf the later one would get a counter.
    resetShelf();
    // Room for the small uploads but not for the 3000 bytes of "Huge.txt". The chunked one
    // declares no length, so it can only be refused once its bytes have been counted.
    QVHTTPActionHandler::setFreeSpaceForTesting([] { return int64_t{2000}; });
    const std::string reply = BlockingClient::sendRaw(port(), row.request, 20);
    EXPECT_EQ(reply.substr(0, 12), std::string("HTTP/1.1 ") + row.status) << row.what << "\n" << reply.substr(0, 200);
    std::set<std::string> expectedFiles = row.newFiles;
    expectedFiles.insert("Keep.txt");
    std::set<std::string> expectedBooks = row.newBooks;
    expectedBooks.insert(kept.begin(), kept.end());
    // The reply can arrive before the server is done with the connection. Looking at the folders
    // only when none is left keeps the clean-up from racing with the checks.
    ASSERT_TRUE(runUntil([&] { return screen_->httpManager()->httpServer()->connectionCount() == 0; })) << row.what;
    EXPECT_EQ(files(), expectedFiles) << row.what;
    EXPECT_EQ(shelf(), expectedBooks) << row.what;
  }
}

TEST_F(HostileClientTest, NamesStayUniqueAndFitWhateverIsUploadedTwice) {
  show();
  resetShelf();
  const std::string long255 = std::string(251, 'n') + ".txt";
  size_t count = wifiBooks().size();
  for (const auto& request : {named(long255, "first"), named(long255, "second"), named("Notes.txt", "words"),
                              named("Notes.pdf", "%PDF-1")}) {
    // The count is compared right after the reply, without waiting, because a book has to be on
    // the shelf by then.
    EXPECT_EQ(BlockingClient::sendRaw(port(), request, 20).substr(0, 12), "HTTP/1.1 200");
    // Filed before the reply: the page's next list has it.
    EXPECT_EQ(wifiBooks().size(), ++count);
  }
  // The second long name is cut at a character boundary to make room for
  // its counter; the PDF of a TXT's name gets a name of its own.
  const std::string second = std::string(249, 'n') + "-1.txt";
  // The counter "-1" takes 2 bytes, so the stem shrinks from 251 to 249: 249 + 2 + 4 is 255 again.
  EXPECT_EQ(second.size(), 255u);
  EXPECT_EQ(read(txtFolder() + "/" + long255), "first");
  EXPECT_EQ(read(txtFolder() + "/" + second), "second");
  // The PDF folder held no "Notes.pdf"; the counter comes from the text book of that name.
  // Otherwise the download and delete by name below could not tell the two apart.
  EXPECT_EQ(read(QVSandbox::importedPDFBooksDirectory() + "/Notes-1.pdf"), "%PDF-1");
  EXPECT_EQ(get("/download/Notes").body, "words");
  EXPECT_EQ(get("/download/Notes-1").body, "%PDF-1");
  EXPECT_EQ(get("/?action=deletebook&bookname=Notes-1").body, R"({"status":0})");
  EXPECT_FALSE(fs::exists(QVSandbox::importedPDFBooksDirectory() + "/Notes-1.pdf"));
  EXPECT_EQ(read(txtFolder() + "/Notes.txt"), "words");
  // A name cut inside a character keeps the character whole or not at all.
  const std::string wide = std::string(249, 'w') + "书.txt";  // 256 bytes: the character goes
  // The stem may take 251 bytes beside ".txt", and 249 letters with the 3-byte character make 252,
  // so the character is dropped whole.
  EXPECT_EQ(BlockingClient::sendRaw(port(), named(wide), 20).substr(0, 12), "HTTP/1.1 200");
  EXPECT_TRUE(fs::exists(txtFolder() + "/" + std::string(249, 'w') + ".txt"));
  const std::string fits = std::string(248, 'w') + "书.txt";  // 255 bytes
  EXPECT_EQ(BlockingClient::sendRaw(port(), named(fits), 20).substr(0, 12), "HTTP/1.1 200");
  // The second copy needs 2 bytes for "-1", which leaves 249 for the stem. The character takes
  // bytes 249 to 251, so a cut at 249 would split it; it goes entirely and 248 letters remain.
  EXPECT_EQ(BlockingClient::sendRaw(port(), named(fits), 20).substr(0, 12), "HTTP/1.1 200");
  EXPECT_TRUE(fs::exists(txtFolder() + "/" + std::string(248, 'w') + "-1.txt"));
}

TEST_F(HostileClientTest, LeavingTheScreenDuringATricklingUploadReturnsAtOnce) {
  show();
  // What a kill left of an earlier upload is gone once the server starts.
  hide();
  // Made while no server runs, so that it is the next start that has to find and remove it.
  fs::create_directories(uploadFolder() + "/part-old");
  std::ofstream(uploadFolder() + "/part-old/Big.txt") << "partial";
  show();
  EXPECT_FALSE(uploadsLeftBehind());

  RawConnection trickle(port());
  trickle.send(pageHead(port()) + "Content-Type: multipart/form-data; boundary=" + kBoundary +
               "\r\nContent-Length: 100000\r\n\r\n" + partHead("Slow.txt") + std::string(200, 'f'));
  // Leaving has to happen in the middle of a body, so the test waits until the server has taken
  // part of the file.
  ASSERT_TRUE(runUntil([] { return QVHTTPActionHandler::sharedInstance().transferSize() > 0; }));
  std::atomic<bool> going{true};
  // A byte every 20 ms keeps the connection from ever looking idle. The rest of the 100,000 bytes
  // would take over half an hour at that pace, so a stop that waited for the body would far exceed
  // the second allowed below.
  std::thread trickler([&] {
    while (going) {
      trickle.send("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto before = std::chrono::steady_clock::now();
  hide();
  const auto took = std::chrono::steady_clock::now() - before;
  going = false;
  trickler.join();
  EXPECT_LT(took, std::chrono::seconds(1));
  // Checked without waiting: the partial file has to be gone by the time the screen has been left.
  EXPECT_FALSE(uploadsLeftBehind());
  EXPECT_TRUE(wifiBooks().empty());
}


// A body of several file parts, as a browser sends one.
std::string multipartBody(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string body;
  for (const auto& [name, bytes] : files) body += partHead(name) + bytes + "\r\n";
  // Each part ends with a line end, and the tail begins with one. Without dropping these two bytes
  // the last file would arrive 2 bytes longer than it was given.
  if (!body.empty()) body.erase(body.size() - 2);
  return body + bodyTail();
}

// A connection from another address of this machine (all of 127/8 is the
// loopback), which the server counts as another client; -1 when refused.
int connectFrom(const char* source, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  // Binding before connecting is what sets the source address; the port stays 0, so the system
  // picks one. On success the descriptor belongs to the caller, who closes it.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What a socket receives until it is closed or `seconds` pass.
std::string readUntilClosed(int fd, double seconds) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return out;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted wait goes back to the clock check above, which alone decides
    // when to give up. Whatever was received by then is returned.
    if (::poll(&p, 1, int(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return out;
    out.append(chunk, size_t(n));
  }
}


// Of several files in one body, each is answered for: what landed is filed
// and said to be stored, what did not is removed and said not to be.
TEST_F(HostileClientTest, EachFileOfABodyIsAnsweredForAndOnlyWhatLandedIsFiled) {
  show();
  resetShelf();
  const auto post = [&](const std::string& body) {
    return BlockingClient::sendRaw(port(), postHead(port(), body.size()) + body, 20);
  };
  const auto answer = [](const std::string& reply) {
    // The JSON starts after the blank line that ends the headers, 4 bytes past where that mark
    // begins.
    return pf::jsonParse(reply.substr(reply.find("\r\n\r\n") + 4)).value_or(pf::Value());
  };
  // One file that failed makes the whole reply a 400, although the other is stored. The per-file
  // list is therefore what tells the page which of them to send again.
  std::string reply = post(multipartBody({{"Good.txt", "text"}, {"Empty.txt", ""}}));
  EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 400");
  pf::Value said = member(answer(reply), "files");
  ASSERT_NE(said.array(), nullptr) << reply;
  ASSERT_EQ(said.array()->count(), 2u);
  EXPECT_EQ(member(said.array()->at(0), "stored").intValue(), 1);
  EXPECT_EQ(member(said.array()->at(0), "book").description(), "Good");
  EXPECT_EQ(member(said.array()->at(1), "name").description(), "Empty.txt");
  EXPECT_EQ(member(said.array()->at(1), "stored").intValue(), 0);
  EXPECT_EQ(shelf(), (std::set<std::string>{"Keep|Keep.txt", "Good|Good.txt"}));

  // The disk fills while the second file's last bytes are flushed: a file
  // may be no larger than the limit, so the write that crosses it fails
  // (EFBIG, as ENOSPC would) after most of the file was taken.
  resetShelf();
  const std::string large(200000, 'L');
  const std::string body = multipartBody({{"Small.txt", "small"}, {"Large.txt", large}});
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // Crossing the limit also raises this signal, whose default action ends the process. Ignored, it
  // leaves the write to fail with an error the server can handle.
  const auto previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = before;
  // 199,999 bytes, one fewer than the file needs. Only the soft limit is lowered, so it can be
  // raised again without privileges. It applies to the whole process and is put back before
  // anything else is checked.
  limit.rlim_cur = large.size() - 1;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  reply = post(body);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, previous);
  EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 507") << reply.substr(0, 300);
  said = member(answer(reply), "files");
  ASSERT_NE(said.array(), nullptr) << reply;
  ASSERT_EQ(said.array()->count(), 2u);
  EXPECT_EQ(member(said.array()->at(0), "stored").intValue(), 1);
  EXPECT_EQ(member(said.array()->at(1), "stored").intValue(), 0);
  EXPECT_EQ(member(said.array()->at(1), "status").intValue(), 507);
  ASSERT_TRUE(runUntil([&] { return screen_->httpManager()->httpServer()->connectionCount() == 0; }));
  // The half-written file must not remain in the "Upload" folder either, which files() also
  // searches.
  EXPECT_EQ(files(), (std::set<std::string>{"Keep.txt", "Small.txt"}));
  EXPECT_EQ(shelf(), (std::set<std::string>{"Keep|Keep.txt", "Small|Small.txt"}));
}

// The Documents folder, where books of other kinds land, holds the
// application's own files: no upload ever takes one of their names.
TEST_F(HostileClientTest, UploadsNeverTakeANameTheApplicationKeeps) {
  show();
  resetShelf();
  const std::string documents = QVSandbox::documentPath();
  // Names differing only in case count as kept too, and so does one made of digits alone. None of
  // these files exists in the folder beforehand, so it is the rule about names that moves the
  // uploads aside, not a file in the way.
  for (const std::string name : {"QVReader.db", "qvreader.DB", "QVReader.db-journal", "IAP.plist",
                                 "searchHistory.arr", "style.css", "1000000042"}) {
    EXPECT_EQ(BlockingClient::sendRaw(port(), named(name, "not the application's"), 20).substr(0, 12),
              "HTTP/1.1 200")
        << name;
    EXPECT_FALSE(fs::exists(documents + "/" + name)) << name;
  }
  // Each went in under a name of its own.
  std::set<std::string> inDocuments;
  for (const auto& entry : fs::directory_iterator(documents)) inDocuments.insert(entry.path().filename().string());
  // The journal gets 2 and not 1 because the shelf name "QVReader-1" already belongs to the first
  // upload, and names are unique whatever the extension. "qvreader-1" differs in case and is free.
  EXPECT_EQ(inDocuments, (std::set<std::string>{"QVReader-1.db", "qvreader-1.db", "QVReader-2.db-journal", "IAP-1.plist",
                                                "searchHistory-1.arr", "style-1.css", "1000000042-1"}));
  // The seven uploads and "Keep".
  EXPECT_EQ(wifiBooks().size(), 8u);
  for (const auto& book : wifiBooks()) {
    EXPECT_EQ(read(QVHTTPActionHandler::filePathOfBook(*book)), book->name().utf8() == "Keep" ? "kept" : "not the application's");
  }
}

// One client holding every connection it can, and reconnecting as fast as
// it is dropped, leaves room for a real upload beside it; a client past its
// share is told 503.
TEST_F(HostileClientTest, OneGreedyClientDoesNotShutOthersOut) {
  // Back to the default limits, before the server starts: with the fixture's 0.3 seconds for a
  // head, the idle connections would be dropped for that reason and not to make room.
  QVHTTPUploaderManager::setServerLimitsForTesting(pf::net::HTTPServerLimits{});
  show();
  resetShelf();
  std::vector<int> idle;
  for (int i = 0; i < 64; ++i) {
    const int fd = connectFrom("127.0.0.2", port());
    if (fd >= 0) idle.push_back(fd);
  }
  std::atomic<bool> attacking{true};
  std::thread attacker([&] {
    std::vector<int> held;
    while (attacking) {
      const int fd = connectFrom("127.0.0.2", port());
      if (fd >= 0) held.push_back(fd);
      // Keeps up to 64 connections open and closes the oldest beyond that, so the attacker keeps
      // arriving anew as well as holding on.
      if (held.size() > 64) {
        ::close(held.front());
        held.erase(held.begin());
      }
    }
    for (int fd : held) ::close(fd);
  });
  for (int i = 0; i < 5; ++i) {
    const std::string name = "Real" + std::to_string(i) + ".txt";
    const auto reply = BlockingClient::postMultipart(url("/"), {{"file", name, "a real book"}}, pageHeaders());
    EXPECT_EQ(reply.status, 200) << name << " " << reply.error;
  }
  attacking = false;
  attacker.join();
  for (int fd : idle) ::close(fd);
  EXPECT_EQ(wifiBooks().size(), 6u);

  // Past its share, with no idle connection of its own to give way: 503.
  std::vector<int> busy;
  for (size_t i = 0; i < pf::net::HTTPServerLimits{}.maxConnectionsPerAddress; ++i) {
    const int fd = connectFrom("127.0.0.3", port());
    ASSERT_GE(fd, 0);
    // One byte of a request makes the connection busy instead of idle, so the server has none of
    // this client's to drop in favour of a newcomer. The new address starts with a share of its
    // own.
    ASSERT_EQ(::send(fd, "G", 1, MSG_NOSIGNAL), 1);
    busy.push_back(fd);
  }
  // All of them must be accepted before the extra one arrives. The count may be higher, as
  // connections from the part above can still be closing.
  ASSERT_TRUE(runUntil([&] { return screen_->httpManager()->httpServer()->connectionCount() >= busy.size(); }));
  const int extra = connectFrom("127.0.0.3", port());
  ASSERT_GE(extra, 0);
  // Nothing was sent on this connection, so the refusal comes on arrival, without waiting for a
  // request.
  EXPECT_EQ(readUntilClosed(extra, 10).substr(0, 12), "HTTP/1.1 503");
  ::close(extra);
  for (int fd : busy) ::close(fd);
}

// A download read a few bytes at a time is cut at the reply's deadline: a
// reader that always takes something never stalls, and would otherwise hold
// its connection for as long as it liked.
TEST_F(HostileClientTest, ASlowReaderIsCutAtTheRepliesDeadline) {
  pf::net::HTTPServerLimits limits;
  limits.responseSeconds = 1;
  QVHTTPUploaderManager::setServerLimitsForTesting(limits);
  show();
  resetShelf();
  // Far more than the socket buffers take, so the server has to wait for the reader. At 4096 bytes
  // at most every 50 ms, reading 16 MiB would need over 200 seconds, against a deadline of 1.
  const std::string big(16 * 1024 * 1024, 'b');
  insertBook("Big.txt", QVEBook::kImportTypeTxt, 2000, &big);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The small receive buffer is set before connecting, so that little of the file can pile up on
  // the client's side.
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port()));
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  const std::string request = "GET /download/Big HTTP/1.1\r\n" + page() + "\r\n";
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
  std::atomic<bool> reading{true};
  std::thread reader([&] {
    char chunk[4096];
    while (reading) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0 && ::recv(fd, chunk, sizeof chunk, 0) <= 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // Seen as connected first; otherwise the wait for 0 below could succeed before the server had
  // accepted the connection at all.
  ASSERT_TRUE(runUntil([&] { return screen_->httpManager()->httpServer()->connectionCount() == 1; }));
  EXPECT_TRUE(runUntil([&] { return screen_->httpManager()->httpServer()->connectionCount() == 0; }, 15));
  reading = false;
  // The thread uses the descriptor, so it has to end before that is closed.
  reader.join();
  ::close(fd);
}

// Thousands of files in one body: filed in one pass, each under the filing
// lock on its own, so another upload is filed while this one is under way.
TEST_F(HostileClientTest, ThousandsOfFilesInOneBodyKeepNoOtherUploadWaiting) {
  show();
  resetShelf();
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 2000; ++i) many.emplace_back("Many" + std::to_string(i) + ".txt", "book " + std::to_string(i));
  const std::string body = multipartBody(many);

  std::atomic<bool> paused{false};
  std::atomic<bool> otherFiled{false};
  std::atomic<bool> otherFiledWhilePaused{false};
  // Runs on the thread that files the body, after its first book was moved and with the lock free.
  // The big upload is held here until the other one has been answered; if that were blocked, the
  // deadline ends the wait and the flag stays false, so the test fails instead of hanging.
  QVHTTPUploaderManager::setFilingHookForTesting([&](size_t index) {
    // Only the big body waits (the other upload's one book is its first too).
    if (index != 0 || paused.exchange(true)) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!otherFiled && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    otherFiledWhilePaused = otherFiled.load();
  });
  std::string reply;
  std::thread big([&] { reply = BlockingClient::sendRaw(port(), postHead(port(), body.size()) + body, 60); });
  // The second upload may only start once the big one is held, or it could be the one to take the
  // pause itself.
  ASSERT_TRUE(runUntil([&] { return paused.load(); }));
  // The other upload is filed while the big one waits between two books.
  EXPECT_EQ(BlockingClient::postMultipart(url("/"), {{"file", "Other.txt", "other"}}, pageHeaders()).status, 200);
  otherFiled = true;
  big.join();
  // The hook refers to local variables, so it is removed once the thread that calls it has ended.
  QVHTTPUploaderManager::setFilingHookForTesting(nullptr);
  EXPECT_TRUE(otherFiledWhilePaused);
  EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 200");
  // 2000 from the big body, "Other" and "Keep".
  EXPECT_EQ(wifiBooks().size(), 2002u);
  EXPECT_EQ(read(txtFolder() + "/Many1999.txt"), "book 1999");
  EXPECT_FALSE(uploadsLeftBehind());

  // The same again with no pause: the answer comes once every book is filed.
  resetShelf();
  const auto before = std::chrono::steady_clock::now();
  reply = BlockingClient::sendRaw(port(), postHead(port(), body.size()) + body, 60);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
  EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 200");
  EXPECT_EQ(wifiBooks().size(), 2001u);
  // Recorded in the test's report without a limit, as the time depends on the machine.
  RecordProperty("two_thousand_files_ms", static_cast<int>(took.count()));
}

// Leaving the screen while a body's books are being filed: the filing stops
// at the next book, and every file of the body is either a book on the
// shelf or gone.
TEST_F(HostileClientTest, LeavingMidFilingLeavesEachFileFiledOrRemoved) {
  show();
  resetShelf();
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 200; ++i) many.emplace_back("Part" + std::to_string(i) + ".txt", "text");
  const std::string body = multipartBody(many);
  std::atomic<bool> paused{false};
  std::atomic<bool> left{false};
  QVHTTPUploaderManager::setFilingHookForTesting([&](size_t index) {
    // Index 10 is the eleventh file, so 11 books have been moved when the screen is left.
    if (index != 10) return;
    paused = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!left && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  // The reply is not looked at: the server stops under this request, so what the client gets is
  // not part of the check.
  std::thread upload([&] { BlockingClient::sendRaw(port(), postHead(port(), body.size()) + body, 30); });
  ASSERT_TRUE(runUntil([&] { return paused.load(); }));
  // Called while the filing is held in the hook, so the request to stop is there when the filing
  // goes on to the next file.
  hide();
  left = true;
  upload.join();
  // Filed up to the book it was at; the rest removed.
  ASSERT_TRUE(runUntil([&] { return wifiBooks().size() == 12 && !uploadsLeftBehind(); }));
  // Removed only after the wait above, since the filing may still be inside the hook until then.
  QVHTTPUploaderManager::setFilingHookForTesting(nullptr);
  std::set<std::string> onShelf;
  for (const auto& book : wifiBooks()) onShelf.insert(book->importPath().utf8());
  // Equal sets rule out both faults at once: a file without a record, and a record without its
  // file.
  EXPECT_EQ(files(), onShelf);
}

}  // namespace
