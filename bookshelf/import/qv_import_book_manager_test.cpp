#include "bookshelf/import/qv_import_book_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <csignal>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/qv_sandbox.h"
#include "foundation/qv_sandbox_helper.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/core/pf_string.h"
#include "platform/system/file_manager.h"
#include "reader/screen/qv_reader_book_handler.h"
#include "service/qv_book_file_manager.h"
#include "platform/testing/platform_test.h"

namespace {

namespace fs = std::filesystem;
using pf::Ref;

class Delegate : public pf::Object, public QVImportBookManagerDelegate {
 public:
  void didHandleFileWithDestinationPath(const std::string& path) override { handled.push_back(path); }
  void didHandleFilesWithDestinationPaths(const std::vector<std::string>& paths) override {
    batches.push_back(paths.size());
    QVImportBookManagerDelegate::didHandleFilesWithDestinationPaths(paths);
  }
  std::vector<std::string> handled;
  std::vector<size_t> batches;  // the size of each batch reported
};

class ImportTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    registerModelClasses();
    db_ = QVDatabaseManager::defaultManager();
    db_->createAllBookShelfTables();
    db_->createAllBookShelfTriggers();
    docs_ = QVSandbox::documentPath();
    fs::create_directories(docs_);
    delegate_ = pf::make<Delegate>();
    QVImportBookManager::setBatchStepHook(nullptr);
  }

  Ref<QVImportBookManager> start() {
    auto manager = QVImportBookManager::defaultManager();
    manager->setDelegate(delegate_);
    EXPECT_NE(manager->directoryWatcher(), nullptr);
    return manager;
  }
  static void write(const std::string& path, const std::string& text, bool append = false) {
    std::ofstream(path, append ? std::ios::app : std::ios::trunc) << text;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The watcher's table once the folder's change has been seen.
  bool listed(const Ref<QVImportBookManager>& m, const std::string& name) {
    return runUntil([&] { return m->directoryWatcher()->observedFiles().count(name) == 1; });
  }
  // One tick of the one-second poll, with its reports delivered. The
  // listing asked for before it (a scan runs on the watcher's queue) is
  // made first, as it would be a second after it was asked for.
  void poll() {
    ASSERT_TRUE(settle()) << failureContext();
    advance(QVDirectoryWatcher::kPollInterval);
    ASSERT_TRUE(settle()) << failureContext();
  }
  // The folder as the watcher lists it, once its queue has done so.
  std::map<std::string, uint64_t> table(const Ref<QVImportBookManager>& m) {
    EXPECT_TRUE(settle()) << failureContext();
    return m->directoryWatcher()->observedFiles();
  }
  std::vector<Ref<QVEBook>> books() { return db_->getAllEBooks().value_or(std::vector<Ref<QVEBook>>{}); }
  std::string txtFolder() const { return QVSandbox::importedTxtBooksDirectory(); }

  Ref<QVDatabaseManager> db_;
  std::string docs_;
  Ref<Delegate> delegate_;
};

TEST_F(ImportTest, AFileWrittenInPiecesIsImportedOnceTwoPollsSawOneSize) {
  auto m = start();
  write(docs_ + "/Notes.TXT", "第一");
  ASSERT_TRUE(listed(m, "Notes.TXT")) << failureContext();
  poll();  // 0 -> 6 bytes
  write(docs_ + "/Notes.TXT", "第二", true);
  poll();  // still growing
  EXPECT_TRUE(delegate_->handled.empty());
  EXPECT_TRUE(fs::exists(docs_ + "/Notes.TXT"));
  poll();  // the same size twice: finished
  const std::string target = txtFolder() + "/Notes.txt";
  ASSERT_EQ(delegate_->handled, std::vector<std::string>{target});
  EXPECT_FALSE(fs::exists(docs_ + "/Notes.TXT"));
  EXPECT_EQ(read(target), "第一第二");
  EXPECT_EQ(pf::FileManager::extendedAttribute(target, "importType").value_or(pf::Data()).view(), "itunesImport");

  const auto rows = books();
  ASSERT_EQ(rows.size(), 1u);
  const QVEBook& b = *rows[0];
  const double now = pf::testing::PlatformTest::now().timeIntervalSince1970();
  EXPECT_EQ(b.bookId().utf8(), "Notes.txt");
  EXPECT_EQ(b.name().utf8(), "Notes");
  EXPECT_EQ(b.importPath().utf8(), "Notes.txt");
  EXPECT_EQ(b.importType(), QVEBook::kImportTypeTxt);
  EXPECT_EQ(b.importMode(), 1);
  EXPECT_EQ(b.imported(), 1);
  EXPECT_EQ(b.type(), 1);
  EXPECT_EQ(b.downloadState(), QVEBook::kDownloadDone);
  EXPECT_FLOAT_EQ(b.downloadProgress(), 1.0f);
  EXPECT_EQ(b.isNew(), 1);
  EXPECT_EQ(b.appStore(), 0);
  EXPECT_EQ(b.groupId(), -1);
  EXPECT_NEAR(b.downloadTime(), now, 5);
  EXPECT_NEAR(b.operationTime(), now, 5);
  EXPECT_EQ(b.categoryId(), 0);
  EXPECT_TRUE(b.user().isEmpty());
  EXPECT_TRUE(b.cover().isEmpty());
  EXPECT_EQ(b.borrowDuration(), 0);

  // Nothing more comes of it.
  poll();
  poll();
  EXPECT_EQ(delegate_->handled.size(), 1u);
  EXPECT_FALSE(m->directoryWatcher()->isPolling());
}

TEST_F(ImportTest, WhatIsNeverImported) {
  auto m = start();
  fs::create_directories(docs_ + "/sub");
  write(docs_ + "/sub/Deep.txt", "below the folder");
  write(docs_ + "/book.epub", "an EPUB");
  write(docs_ + "/letter.docx", "a Word file");
  write(docs_ + "/empty.txt", "");
  fs::create_directories(docs_ + "/folder.txt");
  write(scratch() + "/outside.txt", "not ours");
  fs::create_symlink(scratch() + "/outside.txt", docs_ + "/link.txt");
  ASSERT_EQ(::mkfifo((docs_ + "/pipe.txt").c_str(), 0600), 0);
  m->startMonitoring();
  EXPECT_EQ(table(m), (std::map<std::string, uint64_t>{{"empty.txt", 0}}));
  // Empty at a poll: dropped unread (a late change of the folder may list it
  // again, to be dropped at the next poll).
  for (int i = 0; i < 3; ++i) poll();
  EXPECT_TRUE(delegate_->handled.empty());
  EXPECT_TRUE(books().empty());
  for (const char* stays : {"sub/Deep.txt", "book.epub", "letter.docx", "empty.txt", "folder.txt", "link.txt"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(docs_ + "/" + stays))) << stays;
  }
  EXPECT_EQ(read(scratch() + "/outside.txt"), "not ours");
}

TEST_F(ImportTest, FilesWaitingAtLaunchAreTakenByTheFirstScan) {
  write(docs_ + "/a.pdf", "%PDF-1.4 one");
  write(docs_ + "/b.txt", "two");
  auto m = start();
  EXPECT_EQ(table(m).size(), 2u);
  poll();
  poll();
  EXPECT_EQ(delegate_->handled.size(), 2u);
  const auto rows = books();
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& b : rows) {
    EXPECT_EQ(b->importType(), b->bookId().utf8() == "a.pdf" ? QVEBook::kImportTypePdf : QVEBook::kImportTypeTxt);
  }
  EXPECT_TRUE(fs::exists(QVSandbox::importedPDFBooksDirectory() + "/a.pdf"));
}

TEST_F(ImportTest, NamesOfImportedFiles) {
  fs::create_directories(txtFolder());
  write(txtFolder() + "/Kept.txt", "already on the shelf");
  const std::string longName = std::string(251, 'n') + ".txt";  // 255 bytes
  struct Case {
    std::string dropped;
    std::string arrives;  // in the import folder; "" when it stays in Documents
    std::string name;
  };
  const Case cases[] = {
      {"Notes.TXT", "Notes.txt", "Notes"},
      {"Notes.txt", "Notes-1.txt", "Notes-1"},
      {"Kept.txt", "Kept-1.txt", "Kept-1"},
      {"line\nbreak.txt", "line\nbreak.txt", "line\nbreak"},
      // "<name>-1.txt" would be too long for the file system: the name is cut to fit.
      {longName, std::string(249, 'n') + "-1.txt", std::string(249, 'n') + "-1"},
  };
  write(txtFolder() + "/" + longName, "taken");
  auto m = start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dropped);
    delegate_->handled.clear();
    write(docs_ + "/" + c.dropped, "text of " + c.dropped);
    m->startMonitoring();
    poll();
    poll();
    ASSERT_EQ(delegate_->handled, std::vector<std::string>{txtFolder() + "/" + c.arrives});
    EXPECT_EQ(read(txtFolder() + "/" + c.arrives), "text of " + c.dropped);
    bool found = false;
    for (const auto& b : books()) found |= b->importPath().utf8() == c.arrives && b->name().utf8() == c.name;
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(read(txtFolder() + "/Kept.txt"), "already on the shelf");
  EXPECT_EQ(read(txtFolder() + "/" + longName), "taken");
}

TEST_F(ImportTest, AFileNamedInGBKIsFiledUnderTheNameItsRecordHolds) {
  const std::string gbk = "\xca\xab\xbe\xad";  // a name in GBK, as an old archive leaves it
  const std::string repaired = pf::sanitizeUtf8(gbk);
  ASSERT_NE(repaired, gbk);
  auto m = start();
  write(docs_ + "/" + gbk + ".txt", "关关雎鸠");
  m->startMonitoring();
  poll();
  poll();
  const auto shelf = books();
  ASSERT_EQ(shelf.size(), 1u);
  const auto& book = shelf.front();
  EXPECT_EQ(book->name().utf8(), repaired);
  EXPECT_EQ(book->importPath().utf8(), repaired + ".txt");
  // The reader finds the file by the record, and deleting the book leaves no
  // file behind.
  const std::string path = QVReaderBookHandler::filePathForBook(*book);
  EXPECT_EQ(path, txtFolder() + "/" + repaired + ".txt");
  EXPECT_EQ(read(path), "关关雎鸠");
  QVBookFileManager::removeEBookFileWithEBook(book);
  EXPECT_TRUE(db_->deleteModelWithObject(book));
  EXPECT_TRUE(fs::is_empty(txtFolder()));
  EXPECT_TRUE(books().empty());
}

TEST_F(ImportTest, AFileGrowingPastFourGibibytesIsNotTakenAsFinished) {
  auto m = start();
  const std::string path = docs_ + "/big.pdf";
  const uint64_t fourGiB = uint64_t(1) << 32;
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t(fourGiB + 10)), 0);
  ASSERT_TRUE(listed(m, "big.pdf"));
  poll();
  EXPECT_EQ(m->directoryWatcher()->observedFiles().at("big.pdf"), fourGiB + 10);
  ASSERT_EQ(::ftruncate(fd, off_t(fourGiB + 20)), 0);  // still being copied
  poll();
  EXPECT_TRUE(delegate_->handled.empty());
  EXPECT_EQ(m->directoryWatcher()->observedFiles().at("big.pdf"), fourGiB + 20);
  ::close(fd);
  fs::remove(path);
  poll();
  EXPECT_TRUE(delegate_->handled.empty());
  EXPECT_TRUE(m->directoryWatcher()->observedFiles().empty());
}

TEST_F(ImportTest, RecordsByChannelAndKind) {
  struct Case {
    std::string path;
    int channel;
    int importType;  // 0: no record
    int importMode;
  };
  const Case cases[] = {
      {"/x/a.txt", 0, QVEBook::kImportTypeTxt, 1}, {"/x/b.PDF", 1, QVEBook::kImportTypePdf, 0},
      {"/x/c.txt", 2, QVEBook::kImportTypeTxt, 2}, {"/x/d.epub", 0, 0, 0},
      {"/x/noextension", 2, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto b = QVImportBookManager::ebookWithImportPath_importMode(c.path, c.channel);
    if (c.importType == 0) {
      EXPECT_EQ(b, nullptr);
      EXPECT_EQ(QVImportBookManager::fileTypeWithPath(c.path), QVImportBookManager::kFileTypeOther);
      continue;
    }
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->importType(), c.importType);
    EXPECT_EQ(b->importMode(), c.importMode);
  }
  EXPECT_EQ(QVImportBookManager::txtBookWithPath_importMode("/x/a.pdf", 0), nullptr);
  EXPECT_EQ(QVImportBookManager::pdfBookWithPath_importMode("/x/a.txt", 0), nullptr);
  // Channel 2 as the application delegate files a handed-over book.
  EXPECT_TRUE(QVImportBookManager::defaultManager()->importBookSaveToDatabaseWithFilePath_importMode(
      txtFolder() + "/handed.txt", 2));
  EXPECT_FALSE(QVImportBookManager::defaultManager()->importBookSaveToDatabaseWithFilePath_importMode(
      txtFolder() + "/handed.epub", 2));
  const auto rows = books();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->importMode(), 2);
  EXPECT_TRUE(delegate_->handled.empty()) << "the delegate hears only of the watched folder";
}

// Many files finished at once are filed in batches: one report per batch,
// every file once under its own name, the rows of a batch stored together.
TEST_F(ImportTest, FilesFinishedTogetherAreFiledInBatchesEachOnce) {
  const size_t files = QVImportBookManager::kFileBatchSize + 7;
  for (size_t i = 0; i < files; ++i) write(docs_ + "/第" + std::to_string(i) + "本.txt", "text " + std::to_string(i));
  auto m = start();
  EXPECT_EQ(table(m).size(), files);
  poll();
  poll();
  EXPECT_EQ(delegate_->batches, (std::vector<size_t>{QVImportBookManager::kFileBatchSize, 7}));
  EXPECT_EQ(delegate_->handled.size(), files);
  const auto rows = books();
  ASSERT_EQ(rows.size(), files);
  std::set<std::string> paths;
  for (const auto& b : rows) {
    paths.insert(b->importPath().utf8());
    EXPECT_EQ(read(txtFolder() + "/" + b->importPath().utf8()), "text " + b->name().utf8().substr(3, b->name().utf8().size() - 6));
  }
  EXPECT_EQ(paths.size(), files) << "each file has a row of its own";
  EXPECT_TRUE(fs::is_empty(docs_));
}

// The watcher lists a file again at every change of the folder while it
// waits there, and reports it again: a report of files still queued plans
// and stores none of them a second time. Once its batch is back, the same
// path may come again (a new file of that name).
TEST_F(ImportTest, AFileReportedAgainWhileQueuedIsFiledOnceAndMayComeAgainLater) {
  auto m = start();
  std::vector<std::string> paths;
  for (const char* name : {"甲", "乙", "丙"}) {
    paths.push_back(docs_ + "/" + name + ".txt");
    write(paths.back(), std::string("text ") + name);
  }
  int rows = 0;
  QVImportBookManager::setBatchStepHook([&](std::string_view step) { rows += step == "row"; });
  m->fileBooksAtPaths(paths);
  m->fileBooksAtPaths({paths[1], paths[2]});  // before the first batch is back
  ASSERT_TRUE(settle()) << failureContext();
  EXPECT_EQ(rows, 3) << "each file's row made once";
  EXPECT_EQ(delegate_->handled.size(), 3u);

  write(paths[0], "a second 甲");
  m->fileBooksAtPaths({paths[0]});
  ASSERT_TRUE(settle()) << failureContext();
  QVImportBookManager::setBatchStepHook(nullptr);
  ASSERT_EQ(delegate_->handled.size(), 4u);
  EXPECT_EQ(delegate_->handled.back(), txtFolder() + "/甲-1.txt");
  EXPECT_EQ(read(txtFolder() + "/甲-1.txt"), "a second 甲");
  EXPECT_EQ(books().size(), 4u);
}

// A process killed while it files a batch (a child the death test forks,
// ended by SIGKILL): the next launch's scan finds what it left and every
// book ends on the shelf once, with its file. With more files than a batch
// holds, the child files them batch after batch as the manager's queue does
// (the forked child has no queue threads), and the kill falls in a later
// batch than the first, whose books are filed already.
struct KillPoint {
  const char* step;
  int after;  // the step's nth call, counted over every batch
  int files = 12;
};

class ImportDeathTest : public ImportTest, public testing::WithParamInterface<KillPoint> {};

TEST_P(ImportDeathTest, AKillWhileFilingABatchLosesNoBookAndFilesEachOnce) {
  const int kFiles = GetParam().files;
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    paths.push_back(docs_ + "/book" + std::to_string(i) + ".txt");
    write(paths.back(), "text " + std::to_string(i));
  }
  ASSERT_TRUE(prepareToFork());
  EXPECT_EXIT(
      {
        int seen = 0;
        const KillPoint point = GetParam();
        QVImportBookManager::setBatchStepHook([&](std::string_view step) {
          if (step == point.step && ++seen == point.after) std::raise(SIGKILL);
        });
        for (size_t start = 0; start < paths.size(); start += QVImportBookManager::kFileBatchSize) {
          QVImportBookManager::fileBatch(std::vector<std::string>(
              paths.begin() + long(start),
              paths.begin() + long(std::min(paths.size(), start + QVImportBookManager::kFileBatchSize))));
        }
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGKILL), "");
  resumeAfterFork();

  auto m = start();
  poll();
  poll();
  const auto rows = books();
  ASSERT_EQ(rows.size(), size_t(kFiles));
  std::set<std::string> names;
  for (const auto& b : rows) {
    const std::string name = b->importPath().utf8();
    names.insert(name);
    EXPECT_EQ(read(txtFolder() + "/" + name), "text " + name.substr(4, name.size() - 8)) << name;
  }
  EXPECT_EQ(names.size(), size_t(kFiles)) << "no book twice, none under a second name";
  EXPECT_TRUE(fs::is_empty(docs_));
}

INSTANTIATE_TEST_SUITE_P(KillPoints, ImportDeathTest,
                         testing::Values(KillPoint{"row", 5}, KillPoint{"committed", 1}, KillPoint{"moved", 5},
                                         KillPoint{"row", int(QVImportBookManager::kFileBatchSize) + 5,
                                                   int(QVImportBookManager::kFileBatchSize) + 12},
                                         KillPoint{"moved", int(QVImportBookManager::kFileBatchSize) + 5,
                                                   int(QVImportBookManager::kFileBatchSize) + 12}),
                         [](const testing::TestParamInfo<KillPoint>& info) {
                           return std::string(info.param.step) + std::to_string(info.param.after) + "of" +
                                  std::to_string(info.param.files);
                         });

}  // namespace
