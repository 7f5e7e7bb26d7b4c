#include "bookshelf/wifi/qv_http_uploader_manager.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "bookshelf/wifi/qv_http_connection.h"
#include "bookshelf/wifi/wifi_test_support.h"
#include "platform/core/json.h"

namespace {

namespace fs = std::filesystem;
using pf::net::testing::BlockingClient;
using pf::net::testing::UploadPart;

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A connection written byte by byte, for uploads cut or paused midway.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { close(); }
  bool connected() const { return connected_; }
  void send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  // Everything until the server closes.
  std::string readAll() {
    std::string got;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) got.append(buffer, static_cast<size_t>(n));
    return got;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

pf::Value member(const pf::Value& object, const char* key) {
  const pf::Dictionary* d = object.dictionary();
  return d ? (*d)[key] : pf::Value();
}

constexpr const char* kBoundary = "qvBoundary7MA4YWxk";

std::string partHead(const std::string& fileName) {
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
         "\"\r\nContent-Type: text/plain\r\n\r\n";
}
std::string bodyTail() { return std::string("\r\n--") + kBoundary + "--\r\n"; }
std::string postHead(size_t length) {
  return "POST / HTTP/1.1\r\nHost: phone\r\nConnection: close\r\nContent-Type: multipart/form-data; boundary=" +
         std::string(kBoundary) + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

class UploaderTest : public WifiTransferTest {
 protected:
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
      const std::string path = QVHTTPActionHandler::filePathOfBook(*book);
      fs::create_directories(fs::path(path).parent_path());
      std::ofstream(path, std::ios::binary) << *bytes;
    }
    return book;
  }
  pf::Value json(const std::string& pathAndQuery) {
    const auto reply = BlockingClient::get(url(pathAndQuery));
    EXPECT_EQ(reply.status, 200) << pathAndQuery;
    return pf::jsonParse(reply.body).value_or(pf::Value());
  }
  std::string upload(const std::vector<UploadPart>& parts, int expectedStatus = 200) {
    const auto reply = BlockingClient::postMultipart(url("/"), parts);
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
  bool uploadsLeftBehind() const {
    std::error_code ec;
    return fs::exists(uploadFolder()) && !fs::is_empty(uploadFolder(), ec);
  }
};

TEST_F(UploaderTest, TheUploadNameAndTheBoundaryAreReadSafely) {
  struct NameCase {
    std::string sent;
    std::string stored;
  } names[] = {{"Notes.txt", "Notes.txt"},       {"../../x.txt", "x.txt"},   {"C:\\books\\y.pdf", "y.pdf"},
               {"a/b\\c.txt", "c.txt"},          {"", ""},                   {".", ""},
               {"..", ""},                       {"dir/", ""},               {"a\x01.txt", ""},
               {"tab\t.txt", ""},                {std::string(255, 'n'), std::string(255, 'n')},
               {std::string(256, 'n'), ""},      {"诗经.txt", "诗经.txt"}};
  for (const auto& c : names) EXPECT_EQ(QVHTTPConnection::uploadFileName(c.sent), c.stored) << c.sent;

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

  const auto query = QVHTTPConnection::parseQuery("action=beforeupload&bookname=%E8%AF%97+%E7%BB%8F&size=12&bad&=x");
  EXPECT_EQ(query.at("action"), "beforeupload");
  EXPECT_EQ(query.at("bookname"), "诗+经");
  EXPECT_EQ(query.at("size"), "12");
  EXPECT_EQ(query.count("bad"), 0u);
}

TEST_F(UploaderTest, ActionsAnswerThePage) {
  show();
  EXPECT_EQ(BlockingClient::get(url("/?action=getbooklist")).body, R"({"status":0,"filenum":0,"filelist":[]})");
  const std::string notes = "十二个字节";  // 15 bytes
  insertBook("Old.pdf", QVEBook::kImportTypePdf, 1000, nullptr);  // its file is gone
  insertBook("Notes.txt", QVEBook::kImportTypeTxt, 2000, &notes);
  QVHTTPActionHandler::setFreeSpaceForTesting([] { return int64_t{100}; });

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
  for (const auto& c : cases) EXPECT_EQ(BlockingClient::get(url(c.query)).body, c.answer) << c.query;
  // Free space that cannot be read fails every sized check.
  QVHTTPActionHandler::setFreeSpaceForTesting([] { return int64_t{-1}; });
  EXPECT_EQ(BlockingClient::get(url("/?action=beforeupload&bookname=New&size=1")).body, R"({"status":3})");

  const pf::Value list = json("/?action=getbooklist");
  EXPECT_EQ(member(list, "filenum").intValue(), 2);
  const pf::Value fileList = member(list, "filelist");
  const pf::Array* files = fileList.array();
  ASSERT_NE(files, nullptr);
  ASSERT_EQ(files->count(), 2u);
  EXPECT_EQ(member(files->at(0), "name").description(), "Notes");
  EXPECT_EQ(member(files->at(0), "url").description(), txtFolder() + "/Notes.txt");
  EXPECT_EQ(member(files->at(0), "size").intValue(), 15);
  EXPECT_EQ(member(files->at(0), "time").description(), QVHTTPActionHandler::stringFromDate(2000));
  EXPECT_EQ(member(files->at(1), "name").description(), "Old");
  EXPECT_TRUE(member(files->at(1), "size").isNil());

  clearNotifications();
  EXPECT_EQ(BlockingClient::get(url("/?action=deletebook&bookname=Notes")).body, R"({"status":0})");
  EXPECT_FALSE(fs::exists(txtFolder() + "/Notes.txt"));
  EXPECT_EQ(names(), std::vector<std::string>{"Old"});
  EXPECT_EQ(BlockingClient::get(url("/?action=deletebook&bookname=Notes")).body, R"({"status":1})");
  ASSERT_TRUE(runUntil([&] {
    const auto n = notificationNames();
    return std::count(n.begin(), n.end(), kWiFiTransferDeleteBookNotification) == 2;
  }));
}

TEST_F(UploaderTest, DownloadsGiveTheBooksBytesAndNothingElse) {
  show();
  const std::string poem = "关关雎鸠，在河之洲。";
  const std::string escaped = std::string("a b&c\0d", 7);
  insertBook("诗经.txt", QVEBook::kImportTypeTxt, 1000, &poem);
  insertBook("a b&c.pdf", QVEBook::kImportTypePdf, 1001, &escaped);
  auto reply = BlockingClient::get(url("/download/%E8%AF%97%E7%BB%8F"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, poem);
  EXPECT_EQ(reply.header("Content-Type"), "application/octet-stream");
  reply = BlockingClient::get(url("/download/a%20b%26c"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, escaped);
  EXPECT_EQ(BlockingClient::get(url("/download/Missing")).status, 404);
  EXPECT_EQ(BlockingClient::get(url("/../")).status, 404);
  EXPECT_EQ(BlockingClient::get(url("/download/../../Documents")).status, 404);
  // The page itself.
  reply = BlockingClient::get(url("/"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("upload.js"), std::string::npos);
  EXPECT_EQ(BlockingClient::postMultipart(url("/upload"), {{"file", "a.txt", "x"}}).status, 405);
}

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
  EXPECT_EQ((std::set<std::string>{shelf.begin(), shelf.end()}), (std::set<std::string>{"Notes", "Notes-1"}));
  const auto posted = notificationNames();
  EXPECT_EQ(std::count(posted.begin(), posted.end(), kWiFiTransferStartNotification), 2);

  upload({{"file", "Book.EPUB", "PK-epub"}});
  ASSERT_TRUE(waitForBooks(3));
  EXPECT_EQ(read(QVSandbox::documentPath() + "/Book.epub"), "PK-epub");
  const auto epub = QVHTTPActionHandler::sharedInstance().getBookWithName("Book");
  ASSERT_NE(epub, nullptr);
  EXPECT_EQ(epub->importType(), 0);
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
  for (size_t i = 0; i < fileList.array()->count(); ++i) {
    if (member(fileList.array()->at(i), "name").description() == "Book") entry = fileList.array()->at(i);
  }
  EXPECT_EQ(member(entry, "url").description(), QVSandbox::documentPath() + "/Book.epub");
  EXPECT_EQ(member(entry, "size").intValue(), 7);
  EXPECT_EQ(BlockingClient::get(url("/download/Book")).body, "PK-epub");

  upload({{"file", "../../x.txt", "x"}, {"file", "..\\y.PDF", "%PDF-y"}});  // two files in one POST
  ASSERT_TRUE(waitForBooks(5));
  EXPECT_EQ(read(txtFolder() + "/x.txt"), "x");
  EXPECT_EQ(read(QVSandbox::importedPDFBooksDirectory() + "/y.pdf"), "%PDF-y");
  EXPECT_FALSE(fs::exists(QVSandbox::cachePath() + "/x.txt"));

  for (const std::string& refused : std::vector<std::string>{"..", ".", "bad\x01.txt", std::string(256, 'n') + ".txt"}) {
    upload({{"file", refused, "refused"}});
  }
  upload({{"file", "", "no name"}});
  EXPECT_EQ(BlockingClient::get(url("/?action=deletebook&bookname=Book")).body, R"({"status":0})");
  EXPECT_FALSE(fs::exists(QVSandbox::documentPath() + "/Book.epub"));
  ASSERT_TRUE(settle());
  EXPECT_EQ(wifiBooks().size(), 4u);
  EXPECT_FALSE(uploadsLeftBehind());
}

TEST_F(UploaderTest, OneNameFromTwoConnectionsAtOnceGivesTwoWholeBooks) {
  show();
  const std::string a(300000, 'a');
  const std::string b(300000, 'b');
  std::thread first([&] { upload({{"file", "Same.txt", a}}); });
  std::thread second([&] { upload({{"file", "Same.txt", b}}); });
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
  auto reply = BlockingClient::postMultipart(url("/"), {{"file", "Big.txt", std::string(100, 'x')}});
  EXPECT_EQ(reply.status, 507);
  QVHTTPActionHandler::setFreeSpaceForTesting(nullptr);

  // No boundary: refused before the body.
  RawConnection bare(port());
  ASSERT_TRUE(bare.connected());
  bare.send("POST / HTTP/1.1\r\nHost: phone\r\nContent-Type: multipart/form-data\r\nContent-Length: 5\r\n\r\nhello");
  EXPECT_EQ(bare.readAll().substr(0, 12), "HTTP/1.1 400");

  // Dropped halfway: the part is removed, nothing is filed.
  const std::string content(200000, 'z');
  const std::string body = partHead("Cut.txt") + content + bodyTail();
  {
    RawConnection cut(port());
    ASSERT_TRUE(cut.connected());
    cut.send(postHead(body.size()) + body.substr(0, body.size() / 2));
    ASSERT_TRUE(runUntil([] { return QVHTTPActionHandler::sharedInstance().transferSize() > 0; }));
    // The page asks how far it got, mid-upload.
    const pf::Value progress = json("/?action=getProgress&bookName=Cut.txt");
    EXPECT_EQ(member(progress, "status").intValue(), 0);
    EXPECT_GT(member(progress, "progress").intValue(), 0);
    EXPECT_LT(member(progress, "progress").intValue(), int64_t(content.size()));
    EXPECT_EQ(member(progress, "booksize").intValue(), int64_t(body.size()));
    // What is still to come is what must fit.
    const int64_t remaining = int64_t(body.size()) - member(progress, "progress").intValue();
    QVHTTPActionHandler::setFreeSpaceForTesting([remaining] { return remaining + 1000; });
    EXPECT_EQ(member(json("/?action=getProgress"), "status").intValue(), 0);
    QVHTTPActionHandler::setFreeSpaceForTesting([remaining] { return remaining / 2; });
    EXPECT_EQ(member(json("/?action=getProgress"), "status").intValue(), 3);
    QVHTTPActionHandler::setFreeSpaceForTesting(nullptr);
  }
  ASSERT_TRUE(runUntil([&] { return !uploadsLeftBehind(); }));
  // A whole raw upload files (the same connection code path as curl's).
  RawConnection whole(port());
  const std::string small = partHead("Whole.txt") + "whole" + bodyTail();
  whole.send(postHead(small.size()) + small);
  EXPECT_EQ(whole.readAll().substr(0, 12), "HTTP/1.1 200");
  ASSERT_TRUE(waitForBooks(1));
  EXPECT_EQ(names(), std::vector<std::string>{"Whole"});
  EXPECT_FALSE(fs::exists(txtFolder() + "/Cut.txt"));
}

TEST_F(UploaderTest, RefusedAndTakenPortsFallBackToAFreeOne) {
  QVHTTPUploaderManager::setBindingForTesting("127.0.0.1", {80, 8888, 0});
  std::vector<int> tried;
  pf::net::HTTPServer::setBindHookForTesting([&tried](const std::string&, int port) {
    tried.push_back(port);
    return port == 80 ? EACCES : port == 8888 ? EADDRINUSE : 0;
  });
  show();
  EXPECT_EQ(tried, (std::vector<int>{80, 8888, 0}));
  ASSERT_GT(port(), 0);
  EXPECT_NE(port(), 8888);
  EXPECT_EQ(screen_->ipLabel()->text().utf8(), "http://127.0.0.1:" + std::to_string(port()));
  EXPECT_EQ(BlockingClient::get(url("/?action=isbookexit&bookname=x")).body, R"({"status":0})");

  // Another failure is not cured by another port.
  auto manager = pf::make<QVHTTPUploaderManager>();
  tried.clear();
  pf::net::HTTPServer::setBindHookForTesting([&tried](const std::string&, int port) {
    tried.push_back(port);
    return EADDRNOTAVAIL;
  });
  EXPECT_FALSE(manager->startHTTPServer());
  EXPECT_EQ(tried, std::vector<int>{80});
  EXPECT_FALSE(manager->isRunning());
}

}  // namespace
