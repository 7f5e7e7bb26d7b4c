// Reader fonts on a fresh home with the real download catalogue (Debian's
// CJK faces): the list, downloads with their progress, the font files and
// what a file written here draws through the kernel, failures, the archive
// and the automatic downloads.
#include "reader/settings/qv_reader_font_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "kernel/qv_kernel.h"
#include "kernel/qv_txt_kernel.h"
#include "platform/core/observation.h"
#include "platform/core/path.h"
#include "platform/core/singleton.h"
#include "platform/gfx/font_catalogue.h"
#include "platform/system/file_manager.h"
#include "platform/system/local_notification.h"
#include "platform/system/reachability.h"
#include "platform/system/user_defaults.h"
#include "platform/testing/ui_test.h"
#include "reader/settings/qv_font_list_view_controller.h"

namespace {

using pf::Ref;
using Status = pf::Reachability::Status;

// PostScript names, which serve as list keys, file names and catalogue names. Together the three
// reach both outline formats, and both the first and a later face of a collection.
constexpr const char* kWenKai = "LXGWWenKai-Regular";   // TrueType
constexpr const char* kMicroHei = "WenQuanYiMicroHei";  // TrueType, first face of a collection
constexpr const char* kNotoSerif = "NotoSerifCJKsc-Regular";  // CFF, third face of a collection

// -- An sfnt reader of our own, to check what the manager writes.
uint32_t u32(const pf::Data& d, size_t at) {
  // The sfnt format stores numbers big-endian, so the bytes are put together by hand. The caller
  // must make sure that four bytes exist from `at` on.
  const uint8_t* b = d.bytes() + at;
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}
uint16_t u16(const pf::Data& d, size_t at) { return uint16_t(d.bytes()[at] << 8 | d.bytes()[at + 1]); }

// The fields stand in the order of a record on disk, 16 bytes in all. checkFontFile fills them by
// position, so reordering them would mix up the values.
struct TableRecord {
  uint32_t tag, checksum, offset, length;
};

// Checks the header and every record of an sfnt file; the records read.
std::vector<TableRecord> checkFontFile(const pf::Data& file, uint32_t version) {
  // The checks are EXPECTs because a function that returns a value cannot use ASSERT. Hence the
  // explicit early exits, and the callers comparing the number of records returned.
  std::vector<TableRecord> records;
  EXPECT_GE(file.length(), 12u);
  if (file.length() < 12) return records;
  EXPECT_EQ(u32(file, 0), version);
  const uint16_t n = u16(file, 4);
  // The largest power of two not above n, with its logarithm, gives the three search fields of the
  // header. For n = 10: power 8 and log2 3, so the fields must read 128, 3 and 160 - 128 = 32.
  uint16_t power = 1, log2 = 0;
  while (power * 2 <= n) power *= 2, ++log2;
  EXPECT_EQ(u16(file, 6), 16 * power);
  EXPECT_EQ(u16(file, 8), log2);
  EXPECT_EQ(u16(file, 10), 16 * n - 16 * power);
  EXPECT_GE(file.length(), 12u + 16u * n);
  // The first table starts right behind the directory: with 10 tables at 12 + 160 = 172.
  size_t expectedOffset = 12 + 16 * size_t(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t at = 12 + 16 * i;
    TableRecord r{u32(file, at), u32(file, at + 4), u32(file, at + 8), u32(file, at + 12)};
    EXPECT_EQ(r.offset % 4, 0u) << i;
    EXPECT_EQ(r.offset, expectedOffset) << "tables follow one another in record order";
    EXPECT_LE(size_t(r.offset) + r.length, file.length());
    // The EXPECT above only records the failure; leaving the loop keeps the checksum from reading
    // beyond the end of the file.
    if (size_t(r.offset) + r.length > file.length()) break;
    // The checksum is the sum of the table's big-endian 32-bit words, wrapping at 2^32. A short
    // last word is filled with zeros: a table of 5 bytes adds bytes 0 to 3, then byte 4 followed
    // by three zeros. Every table is summed as stored, "head" included.
    uint32_t sum = 0;
    for (size_t k = 0; k < r.length; k += 4) {
      uint32_t word = 0;
      for (size_t j = 0; j < 4; ++j) word = word << 8 | (k + j < r.length ? file.bytes()[r.offset + k + j] : 0);
      sum += word;
    }
    EXPECT_EQ(r.checksum, sum) << i;
    // Padding is outside the record's length but must be zero. A table of 5 bytes has three
    // padding bytes, and the next one is expected 8 bytes after its start.
    for (size_t pad = r.offset + r.length; pad % 4 != 0; ++pad) EXPECT_EQ(file.bytes()[pad], 0);
    expectedOffset = r.offset + ((r.length + 3) & ~3u);
    records.push_back(r);
  }
  // Nothing may follow the padding of the last table.
  EXPECT_EQ(file.length(), expectedOffset);
  return records;
}

// The helpers ask for the shared manager on each call, so after restart() they see the new one. A
// font Ref taken earlier still belongs to the old list and has to be looked up again.
class ReaderFontTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Has to come before a test reads or writes the archived font list, whose entries are objects
    // of these classes.
    registerReaderSettingsClasses();
  }
  void TearDown() override {
    // The switch is static and would otherwise outlive its test, making the downloads of the next
    // one fail.
    pf::gfx::FontCatalogue::setFailsDownloads(false);
    UiTest::TearDown();
  }
  static Ref<QVReaderFontManager> manager() { return QVReaderFontManager::sharedManager(); }
  static Ref<QVReaderFont> font(const std::string& name) {
    for (const auto& f : manager()->fonts())
      if (f->fontName() == name) return f;
    // Records the failure without ending the test, so the caller goes on with a null font.
    ADD_FAILURE() << "no font " << name;
    return nullptr;
  }
  // A copy of the states at this moment. Indexing it with a name that is not in the list gives 0,
  // which equals kNotDownloaded.
  static std::map<std::string, int64_t> states() {
    std::map<std::string, int64_t> s;
    for (const auto& f : manager()->fonts()) s[f->fontName()] = f->fontState();
    return s;
  }
  // Downloads and waits until the font has settled (state 2 or 3).
  bool download(const Ref<QVReaderFont>& f) {
    manager()->downloadFont(f);
    // kStopped is 2 and kDownloaded 3, so the comparison accepts either outcome. A font that is
    // already kStopped meets it from the start; then the manager's flag alone makes the wait last.
    // The result says that the download ended, not that it succeeded.
    const bool done = runUntil([&] { return f->fontState() >= QVReaderFont::kStopped && !manager()->hasFontDownloading(); });
    settle();
    return done;
  }
  std::vector<pf::testing::PostedNotification> finished() const {
    std::vector<pf::testing::PostedNotification> list;
    for (const auto& n : notifications())
      if (n.name == QVReaderFontManager::kFontDidFinishDownloading) list.push_back(n);
    return list;
  }
  static size_t localNotificationCount() {
    return pf::LocalNotificationCenter::sharedCenter()->presentedNotifications().size();
  }
  // Forgets the manager as a new run would.
  static void restart() { pf::Singleton::reset("QVReaderFontManager"); }
};

TEST_F(ReaderFontTest, AFreshHomeListsThePresetAsDownloadedAndTheRestNot) {
  const auto& fonts = manager()->fonts();
  // The order matters beyond this test: the preset comes first, and chooseRow(2) further down
  // counts on the place of the WenQuanYi font.
  ASSERT_EQ(fonts.size(), 4u);
  EXPECT_EQ(fonts[0]->fontName(), QVReaderFontManager::kPresetFontName);
  EXPECT_EQ(fonts[0]->displayFontName(), "方正刊黑");
  EXPECT_EQ(fonts[0]->fontState(), QVReaderFont::kDownloaded);
  // Nothing is awaited before this check, so the preset's file must already be in place when the
  // list is first handed out.
  EXPECT_TRUE(pf::FileManager::fileExists(fonts[0]->fontFilePath()));
  EXPECT_EQ(fonts[0]->fontFilePath(),
            pf::path::appendingComponent(QVSandbox::fontFilesDirectory(), "FZLTKHK--GBK1-0"));
  for (size_t i = 1; i < fonts.size(); ++i) {
    EXPECT_EQ(fonts[i]->fontState(), QVReaderFont::kNotDownloaded) << fonts[i]->fontName();
    // The download tests rest on this: a font the device already has is written directly and would
    // never go through a download.
    EXPECT_FALSE(pf::gfx::Font::fontWithName_size(fonts[i]->fontName(), 12))
        << "the device does not have " << fonts[i]->fontName() << " before its download";
  }
  EXPECT_EQ(manager()->selectedFontIndex(), 0u);
  EXPECT_FALSE(manager()->hasFontDownloading());
  // The manager holds a background task from the start; the expiry test below watches this count
  // drop to 0.
  EXPECT_EQ(backgroundTaskCount(), 1u);
}

// A TrueType face and a CFF face of a collection, each through the catalogue.
TEST_F(ReaderFontTest, ADownloadedFontGetsAFileOfItsOwnAndIsAnnounced) {
  struct Case {
    const char* name;
    const char* display;
    uint32_t version;
  };
  // The first four bytes of the file name the outline format: 0x00010000 for TrueType, and
  // 0x4F54544F, the ASCII letters "OTTO", for CFF.
  for (const Case& c : {Case{kWenKai, "霞鹜文楷", 0x00010000}, Case{kNotoSerif, "思源宋体", 0x4F54544F}}) {
    SCOPED_TRACE(c.name);
    // Cleared in each pass so that the single announcement expected below can only belong to this
    // font.
    clearNotifications();
    const auto f = font(c.name);
    ASSERT_NE(f, nullptr);
    // The handlers write into these vectors, so they are declared before the observers and the
    // guard. Locals are destroyed in reverse order, which ends the observations while the vectors
    // still exist.
    std::vector<float> progress;
    std::vector<int64_t> seenStates;
    auto o1 = pf::addObserver(f, "downloadProgress", pf::kObserveNew,
                              [&](const pf::ObservedChange&) { progress.push_back(f->downloadProgress()); });
    auto o2 = pf::addObserver(f, "fontState", pf::kObserveNew,
                              [&](const pf::ObservedChange&) { seenStates.push_back(f->fontState()); });
    // Ended on every way out: after a failed wait the download still ends
    // later, and its handlers must not write into this scope by then.
    struct EndedAtScopeEnd {
      pf::Observation& a;
      pf::Observation& b;
      ~EndedAtScopeEnd() {
        a.remove();
        b.remove();
      }
    } ended{o1, o2};
    manager()->downloadFont(f);
    EXPECT_TRUE(manager()->hasFontDownloading()) << "taken at once";
    // A CJK face of several megabytes, fetched, checked and written: slow
    // under the thread sanitizer on a busy machine.
    ASSERT_TRUE(runUntil([&] { return f->fontState() == QVReaderFont::kDownloaded; }, 120));
    settle();
    // On this path the guard calls remove() a second time at the end of the scope, so remove() has
    // to tolerate being repeated.
    o1.remove();
    o2.remove();
    EXPECT_FALSE(manager()->hasFontDownloading());
    ASSERT_FALSE(progress.empty());
    // Equal neighbours pass; only a step backwards fails.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    // Only the first and last states are fixed, leaving room for repeated reports in between.
    EXPECT_EQ(seenStates.front(), QVReaderFont::kDownloading);
    EXPECT_EQ(seenStates.back(), QVReaderFont::kDownloaded);

    // The second argument is a size limit: 256 << 20 is 268435456 bytes, or 256 MiB.
    const auto file = pf::Data::contentsOfFile(f->fontFilePath(), size_t{256} << 20);
    ASSERT_TRUE(file.has_value());
    const auto records = checkFontFile(*file, c.version);
    // The same lookup gave null before the download. The face it gives now is the reference for
    // the tables in the written file.
    const auto face = pf::gfx::Font::fontWithName_size(c.name, 12);
    ASSERT_NE(face, nullptr);
    const auto tags = face->tableTags();
    // An ASSERT, because the loop below indexes the records by the position of the tag.
    ASSERT_EQ(records.size(), tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
      EXPECT_EQ(records[i].tag, tags[i]);
      // A tag for which the face gives no data is expected as a record of length 0.
      EXPECT_EQ(records[i].length, face->tableData(tags[i]).value_or(pf::Data()).length());
    }
    // Reads the name back from the file itself. For the serif font this shows that the third face
    // of the collection was written, not the first.
    EXPECT_EQ(pf::gfx::FontManager::postScriptNameOfFile(f->fontFilePath()), c.name);

    const auto announced = finished();
    ASSERT_EQ(announced.size(), 1u);
    // Compares addresses: the sender must be the very font object of the list. The user info
    // carries the display name, not the PostScript name.
    EXPECT_EQ(announced[0].sender, f.get());
    EXPECT_EQ(announced[0].userInfo.get("fontName").stringValue().utf8(), c.display);
    const auto& shown = pf::LocalNotificationCenter::sharedCenter()->presentedNotifications();
    ASSERT_FALSE(shown.empty());
    // Only the newest notification is looked at, so those left by the earlier pass do not matter.
    EXPECT_EQ(shown.back().alertBody,
              std::string("字体“") + c.display + "”已下载完毕。您可到“设置-其他更多设置-字体”页面更换。");
    EXPECT_EQ(shown.back().soundName, pf::LocalNotification::kDefaultSoundName);
    EXPECT_TRUE(shown.back().userInfo.isEmpty());
  }
  const pf::Value urls = pf::UserDefaults::standardUserDefaults()->objectForKey("fontURLs");
  ASSERT_NE(urls.array(), nullptr);
  // One URL for each of the two downloads; the preset adds none.
  EXPECT_EQ(urls.array()->count(), 2u);
  // The next run registers the downloaded files again and keeps its list.
  const std::string first = urls.array()->at(0).stringValue().utf8();
  EXPECT_EQ(first.rfind("file:///", 0), 0u);
  // Saved before the restart because the new manager takes its list from the archive.
  manager()->saveFontListToFile();
  restart();
  EXPECT_EQ(states()[kWenKai], QVReaderFont::kDownloaded);
  EXPECT_EQ(states()[kMicroHei], QVReaderFont::kNotDownloaded);
}

TEST_F(ReaderFontTest, AWrittenFontFileDrawsATxtPageThroughTheKernel) {
  const auto f = font(kWenKai);
  ASSERT_TRUE(download(f));
  ASSERT_EQ(f->fontState(), QVReaderFont::kDownloaded);
  // Has to precede the loading of the book, since the factory picks the kernel for a .txt
  // document.
  QVTxtKernel::registerWithKernelFactory();
  std::string text = "第一章 学而\n";
  for (int i = 0; i < 20; ++i) text += "　　子曰：学而时习之，不亦说乎？有朋自远方来，不亦乐乎？\n";
  const std::string book = writeHomeFile("Documents/lunyu.txt", text);

  const auto draw = [&](const std::string& fontFile) -> Ref<pf::gfx::Image> {
    // Set again on each call and before the book is loaded, so that both pages differ in nothing
    // but the font file.
    QVKernel::setDefaultPageStyle(QVPageStyle::pageStyleUsingBlock([&](const Ref<QVPageStyle>& s) {
      s->setScreenSize(pf::Size{320, 480});
      // The screen less the margins: 320 - 20 - 20 = 280 wide and 480 - 20 - 20 = 440 high.
      s->setPageSize(pf::Size{280, 440});
      s->setMargine(pf::EdgeInsets{20, 20, 20, 20});
      s->setNumberOfCharsOneLine(12);
      s->setBackgroundColor(pf::gfx::Color::whiteColor());
      s->setForegroundColor(pf::gfx::Color::blackColor());
      s->setFontFilePath(fontFile);
    }));
    const auto kernel = QVKernel::kernelByLoadingDocumentPath(book);
    // Without chapters front() would be undefined; the callers assert on the null instead.
    if (!kernel || kernel->outlines().empty()) return nullptr;
    return kernel->imageOfPageNumber_inChapterNumber(0, kernel->outlines().front()->outlineIndex());
  };
  const auto withWenKai = draw(f->fontFilePath());
  ASSERT_NE(withWenKai, nullptr);
  // The text is black on white, so a pixel whose lowest byte is under 96 counts as ink, while the
  // paler edges of the glyphs do not.
  int ink = 0;
  for (int y = 0; y < withWenKai->pixelHeight(); ++y)
    for (int x = 0; x < withWenKai->pixelWidth(); ++x)
      if ((withWenKai->pixelAt(x, y) & 0xFF) < 96) ++ink;
  EXPECT_GT(ink, 2000) << "the page shows text";
  const auto withPreset = draw(font(QVReaderFontManager::kPresetFontName)->fontFilePath());
  ASSERT_NE(withPreset, nullptr);
  // Ink alone would also appear if the engine had fallen back to another face, so the same page is
  // compared with one drawn in the preset.
  int differing = 0;
  for (int y = 0; y < withWenKai->pixelHeight(); ++y)
    for (int x = 0; x < withWenKai->pixelWidth(); ++x)
      if (withWenKai->pixelAt(x, y) != withPreset->pixelAt(x, y)) ++differing;
  EXPECT_GT(differing, 1000) << "the page is drawn in the downloaded face, not another";
  // The picture is only stored for viewing; nothing compares it with a reference.
  const auto png = withWenKai->pngData();
  ASSERT_TRUE(png.has_value());
  const std::string out = pf::path::appendingComponent(pf::testing::snapshotFolder(), "txt_page_wenkai.png");
  std::filesystem::create_directories(pf::testing::snapshotFolder());
  EXPECT_TRUE(png->writeToFile(out));
}

TEST_F(ReaderFontTest, ThePresetFontsPagesShowDigitsAndLatinLetters) {
  // The preset face is Chinese only; letters and digits come from the faces
  // behind it, as on a phone, and never as the same empty boxes.
  QVTxtKernel::registerWithKernelFactory();
  const auto draw = [&](const std::string& name, const std::string& line) -> Ref<pf::gfx::Image> {
    std::string text = "第一章\n";
    for (int i = 0; i < 6; ++i) text += "　　学而" + line + "\n";
    const std::string book = writeHomeFile("Documents/" + name, text);
    QVKernel::setDefaultPageStyle(QVPageStyle::pageStyleUsingBlock([&](const Ref<QVPageStyle>& s) {
      s->setScreenSize(pf::Size{320, 480});
      s->setPageSize(pf::Size{280, 440});
      s->setMargine(pf::EdgeInsets{20, 20, 20, 20});
      s->setNumberOfCharsOneLine(12);
      s->setBackgroundColor(pf::gfx::Color::whiteColor());
      s->setForegroundColor(pf::gfx::Color::blackColor());
      s->setFontFilePath(font(QVReaderFontManager::kPresetFontName)->fontFilePath());
    }));
    const auto kernel = QVKernel::kernelByLoadingDocumentPath(book);
    if (!kernel || kernel->outlines().empty()) return nullptr;
    return kernel->imageOfPageNumber_inChapterNumber(0, kernel->outlines().front()->outlineIndex());
  };
  // The two books have the same length and the same Chinese text; only digits and letters differ.
  // If missing glyphs were drawn as one common box, the pages would match and the count would be
  // 0.
  const auto ones = draw("ones.txt", "1111 AAAA");
  const auto twos = draw("twos.txt", "2222 BBBB");
  ASSERT_TRUE(ones && twos);
  ASSERT_EQ(ones->pixelWidth(), twos->pixelWidth());
  int differing = 0;
  for (int y = 0; y < ones->pixelHeight(); ++y)
    for (int x = 0; x < ones->pixelWidth(); ++x)
      if (ones->pixelAt(x, y) != twos->pixelAt(x, y)) ++differing;
  EXPECT_GT(differing, 500) << "different digits and letters draw differently";
}

TEST_F(ReaderFontTest, AFailedDownloadStaysStoppedAndIsRetriedFirst) {
  pf::gfx::FontCatalogue::setFailsDownloads(true);
  const auto f = font(kWenKai);
  ASSERT_TRUE(download(f));
  // A failure leaves kStopped rather than kNotDownloaded, and that difference lets the automatic
  // task pick this font first.
  EXPECT_EQ(f->fontState(), QVReaderFont::kStopped);
  EXPECT_FALSE(manager()->hasFontDownloading());
  EXPECT_TRUE(finished().empty());
  EXPECT_EQ(localNotificationCount(), 0u);
  EXPECT_FALSE(pf::FileManager::fileExists(f->fontFilePath()));

  pf::gfx::FontCatalogue::setFailsDownloads(false);
  manager()->startAutoDownloadTask();
  EXPECT_TRUE(manager()->hasFontDownloading());
  // The manager's flag is set within the call, but the font's state changes only with the
  // platform's first report, so it has to be awaited.
  ASSERT_TRUE(runUntil([&] { return f->fontState() == QVReaderFont::kDownloading; }));
  EXPECT_EQ(states()[kMicroHei], QVReaderFont::kNotDownloaded) << "the failed font goes first";
  // Wi-Fi goes before the chain reaches the next font.
  pf::Reachability::setStatusForTesting(Status::NotReachable, Status::NotReachable);
  ASSERT_TRUE(runUntil([&] { return f->fontState() == QVReaderFont::kDownloaded; }));
  settle();
  EXPECT_EQ(states()[kMicroHei], QVReaderFont::kNotDownloaded) << "no next font off Wi-Fi";
  EXPECT_FALSE(manager()->hasFontDownloading());
  // Back on Wi-Fi the chain goes on to the end of the list.
  pf::Reachability::setStatusForTesting(Status::ReachableViaWiFi, Status::ReachableViaWiFi);
  ASSERT_TRUE(runUntil([&] { return states()[kNotoSerif] == QVReaderFont::kDownloaded; }, 120));
  settle();
  EXPECT_EQ(states()[kMicroHei], QVReaderFont::kDownloaded);
  // Three fonts succeeded, one announcement each; the failed first attempt added none.
  EXPECT_EQ(finished().size(), 3u);
  EXPECT_EQ(localNotificationCount(), 3u);
}

TEST_F(ReaderFontTest, AnArchiveWrittenMidDownloadReadsBackStopped) {
  const auto f = font(kMicroHei);
  manager()->downloadFont(f);
  ASSERT_TRUE(runUntil([&] { return f->fontState() == QVReaderFont::kDownloading && f->downloadProgress() > 0; }));
  // Taken before entering the background, because the download runs on and its progress keeps
  // changing after the archive is written.
  const float archived = f->downloadProgress();
  pf::Application::sharedApplication()->enterBackground();
  settle();
  // The live font has finished, yet the archive still holds the moment of going to the background.
  // The next manager finds a download that nobody is running any more and shows it as stopped,
  // with its progress kept.
  ASSERT_EQ(f->fontState(), QVReaderFont::kDownloaded);
  restart();
  const auto again = font(kMicroHei);
  EXPECT_EQ(again->fontState(), QVReaderFont::kStopped);
  EXPECT_FLOAT_EQ(again->downloadProgress(), archived);
  EXPECT_EQ(states()[QVReaderFontManager::kPresetFontName], QVReaderFont::kDownloaded);
}

// -- Faults that must not come back

TEST_F(ReaderFontTest, WithoutAFontsFolderNothingIsWrittenAndNothingAnnounced) {
  // A file where the fonts folder should be: the folder cannot be made.
  writeHomeFile("Library/qvre/font", "not a folder");
  // Confirms the setup: all the checks below depend on the folder being reported as an empty path.
  ASSERT_EQ(QVSandbox::fontFilesDirectory(), "");
  const auto before = std::filesystem::directory_iterator(std::filesystem::current_path());
  const auto f = font(kWenKai);
  EXPECT_EQ(f->fontFilePath(), "");
  // With nowhere to put its file, even the preset may not count as downloaded.
  EXPECT_EQ(font(QVReaderFontManager::kPresetFontName)->fontState(), QVReaderFont::kNotDownloaded);
  ASSERT_TRUE(download(f));
  EXPECT_EQ(f->fontState(), QVReaderFont::kStopped);
  EXPECT_TRUE(finished().empty());
  EXPECT_EQ(localNotificationCount(), 0u);
  // Joining an empty folder with a font name would give a relative path, so a stray file would
  // land in the current directory.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / kWenKai));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / QVReaderFontManager::kPresetFontName));
  EXPECT_FALSE(manager()->saveFontListToFile());
}

TEST_F(ReaderFontTest, AFontFileThatCannotBeWrittenIsNoSuccessAndStartsNoChain) {
  // A folder in the way of the font's file.
  std::filesystem::create_directories(pf::path::appendingComponent(QVSandbox::fontFilesDirectory(), kWenKai) + "/x");
  const auto f = font(kWenKai);
  // The check for an existing font must tell a folder from a file, or this font would be listed as
  // downloaded.
  ASSERT_EQ(f->fontState(), QVReaderFont::kNotDownloaded) << "a folder is no font file";
  manager()->startAutoDownloadTask();
  ASSERT_TRUE(runUntil([&] { return f->fontState() == QVReaderFont::kStopped && !manager()->hasFontDownloading(); }));
  settle();
  EXPECT_EQ(f->fontState(), QVReaderFont::kStopped);
  EXPECT_TRUE(finished().empty());
  EXPECT_EQ(localNotificationCount(), 0u);
  // The chain goes on only after a font was written. Here the fetch worked and the write failed,
  // which has to end it.
  EXPECT_EQ(states()[kMicroHei], QVReaderFont::kNotDownloaded) << "no chained download";
  EXPECT_FALSE(manager()->hasFontDownloading());
}

TEST_F(ReaderFontTest, NoSecondDownloadStartsBeforeTheFirstIsReported) {
  const auto list = pf::make<QVFontListViewController>(&QVFontListViewController::init);
  const auto first = font(kWenKai), second = font(kMicroHei), third = font(kNotoSerif);
  // The state of the font before at the moment each later one begins.
  std::vector<int64_t> beforeSecond, beforeThird;
  // Each handler notes how far the preceding font was when its own font began. A start too early
  // would record kDownloading, a second start would add another entry.
  auto o1 = pf::addObserver(second, "fontState", pf::kObserveNew, [&](const pf::ObservedChange&) {
    if (second->fontState() == QVReaderFont::kDownloading) beforeSecond.push_back(first->fontState());
  });
  auto o2 = pf::addObserver(third, "fontState", pf::kObserveNew, [&](const pf::ObservedChange&) {
    if (third->fontState() == QVReaderFont::kDownloading) beforeThird.push_back(second->fontState());
  });
  manager()->downloadFont(first);
  // A quick second tap and a reachability change, before the platform's
  // first report reached the main queue.
  list->chooseRow(2);
  // The row choice, this call and the reachability changes all arrive while the first download is
  // taken but not yet reported; none may begin another.
  manager()->startAutoDownloadTask();
  pf::Reachability::setStatusForTesting(Status::ReachableViaWiFi, Status::NotReachable);
  pf::Reachability::setStatusForTesting(Status::ReachableViaWiFi, Status::ReachableViaWiFi);
  // The automatic chain then fetches the others, one at a time.
  ASSERT_TRUE(runUntil([&] { return third->fontState() == QVReaderFont::kDownloaded; }, 120));
  settle();
  o1.remove();
  o2.remove();
  // Comparing whole vectors checks two things: the font began exactly once, and the one before it
  // was finished by then.
  EXPECT_EQ(beforeSecond, std::vector<int64_t>{QVReaderFont::kDownloaded});
  EXPECT_EQ(beforeThird, std::vector<int64_t>{QVReaderFont::kDownloaded});
  EXPECT_EQ(finished().size(), 3u);
}

TEST_F(ReaderFontTest, ReachabilityComesBackInTheForegroundAfterTheBackgroundTaskExpired) {
  manager()->startAutoDownloadTask();
  // Waits for the last font, so no download is still running when the background time expires.
  ASSERT_TRUE(runUntil([&] { return states()[kNotoSerif] == QVReaderFont::kDownloaded; }, 120));
  settle();
  EXPECT_TRUE(manager()->isWatchingReachability());
  pf::Application::sharedApplication()->enterBackground();
  // One second past the allowance, so that the task surely expires.
  advance(pf::Application::kBackgroundTaskSeconds + 1);
  settle();
  EXPECT_FALSE(manager()->isWatchingReachability());
  EXPECT_EQ(backgroundTaskCount(), 0u);
  pf::Application::sharedApplication()->enterForeground();
  // Checked without settle(): watching has to resume within the call that enters the foreground.
  EXPECT_TRUE(manager()->isWatchingReachability());
}

TEST_F(ReaderFontTest, ListAndArchiveNamesStayInsideTheFontsFolder) {
  pf::Array list;
  // The first five are not plain file names; the last is plain and names a font the device already
  // has.
  for (const char* name : {"../escape", "a/b", "..", ".", "", "NotoSansCJKsc-Regular"}) {
    auto f = pf::make<QVReaderFont>();
    f->setFontName(name);
    f->setDisplayFontName(name);
    f->setFontState(QVReaderFont::kStopped);
    list.add(f);
  }
  // Written before the first call of manager() in this test, because the list is read from the
  // archive when the manager is made.
  ASSERT_TRUE(pf::KeyedArchiver::archiveRootObject(
      list, pf::path::appendingComponent(QVSandbox::fontFilesDirectory(), "fontList")));
  const auto& fonts = manager()->fonts();
  ASSERT_EQ(fonts.size(), 6u);
  // Leaves out the last font, the plain one: with 6 entries i runs from 0 to 4.
  for (size_t i = 0; i + 1 < fonts.size(); ++i) {
    EXPECT_EQ(fonts[i]->fontFilePath(), "") << fonts[i]->fontName();
    ASSERT_TRUE(download(fonts[i]));
    EXPECT_EQ(fonts[i]->fontState(), QVReaderFont::kStopped);
  }
  // Where "../escape" would lead from the fonts folder Library/qvre/font.
  EXPECT_FALSE(pf::FileManager::fileExists(pf::path::appendingComponent(QVSandbox::libraryPath(), "qvre/escape")));
  // A font the device already has is written at once, without a download.
  const auto known = fonts.back();
  manager()->downloadFont(known);
  // The state changes within the call, while the file and the announcement are checked only after
  // settle().
  EXPECT_EQ(known->fontState(), QVReaderFont::kDownloaded);
  EXPECT_FALSE(manager()->hasFontDownloading());
  settle();
  // Only the known font is announced; the five refused names added nothing.
  EXPECT_EQ(finished().size(), 1u);
  EXPECT_TRUE(pf::FileManager::fileExists(known->fontFilePath()));

  // Six fonts make 0 to 5 the valid range: -1 lies below it, 6 is the first value past it, and all
  // of these fall back to 0.
  for (int64_t stored : {int64_t{-1}, int64_t{6}, int64_t{99}}) {
    QVGlobal::setReaderFontIndex(stored);
    EXPECT_EQ(manager()->selectedFontIndex(), 0u) << stored;
  }
  // The last valid index is kept as it is, which pins the upper bound from the inside.
  QVGlobal::setReaderFontIndex(5);
  EXPECT_EQ(manager()->selectedFontIndex(), 5u);
}

}  // namespace
