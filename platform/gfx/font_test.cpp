#include "platform/gfx/font.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/gfx/font_catalogue.h"
#include "platform/gfx/font_registration.h"
#include "platform/gfx/font_test_fixture.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/bundle.h"
#include "platform/system/sandbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pf::gfx {
namespace {

namespace fs = std::filesystem;

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pf-font-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    Sandbox::resetHome();
    FontCatalogue::setCatalogueFolder({});
    FontCatalogue::setDownloadFolder({});
    FontCatalogue::setFailsDownloads(false);
    fs::remove_all(folder_);
  }
  // A font file under a fresh name, in `dir`; its path.
  std::string writeRenamed(const std::string& dir, const std::string& family,
                           const std::string& postScript) {
    fs::create_directories(dir);
    const std::string bytes =
        testing::renamedFont(Font::fontWithName_size("DejaVuSans", 12), family, postScript);
    EXPECT_FALSE(bytes.empty());
    const std::string path = dir + "/" + postScript + ".ttf";
    EXPECT_TRUE(Data::fromString(bytes).writeToFile(path));
    return path;
  }
  std::string folder_;
};

TEST_F(FontTest, NamesAliasesAndMetrics) {
  struct Case {
    const char* asked;
    const char* found;  // PostScript name; null for no font
  };
  const Case cases[] = {
      {"DejaVuSans-Bold", "DejaVuSans-Bold"},
      {"DejaVu Sans", "DejaVuSans"},  // a family gives its regular face
      {"Helvetica-Bold", "DejaVuSans-Bold"},
      {"FZLTKHK--GBK1-0", "NotoSansCJKsc-Regular"},  // the application font, not registered
      {"NoSuchFont-Regular", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const auto font = Font::fontWithName_size(c.asked, 20);
    if (c.found == nullptr) {
      EXPECT_EQ(font, nullptr);
      continue;
    }
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->fontName(), c.found);
    EXPECT_EQ(font->pointSize(), 20);
  }
  EXPECT_EQ(Font::fontWithName_size("DejaVuSans", 0), nullptr);
  EXPECT_EQ(Font::fontWithName_size("DejaVuSans", NAN), nullptr);

  const auto system = Font::systemFontOfSize(10);
  const auto bold = Font::boldSystemFontOfSize(10);
  ASSERT_NE(system, nullptr);
  ASSERT_NE(bold, nullptr);
  EXPECT_FALSE(system->isBold());
  EXPECT_TRUE(bold->isBold());
  EXPECT_EQ(system->familyName(), bold->familyName());

  const auto font = Font::fontWithName_size("DejaVuSans", 10);
  EXPECT_GT(font->ascender(), 5);
  EXPECT_LT(font->descender(), 0);
  EXPECT_GE(font->lineHeight(), font->ascender() - font->descender());
  EXPECT_GT(font->capHeight(), font->xHeight());
  const auto twice = font->fontWithSize(20);
  EXPECT_DOUBLE_EQ(twice->ascender(), 2 * font->ascender());
}

// Aliased names follow the main bundle of the moment: a look-up made while
// it pointed at a folder without fonts (as a test's own bundle does) leaves
// them unknown only until it points at the resources again.
TEST_F(FontTest, AliasesFollowTheMainBundle) {
  const std::string resources = Bundle::mainBundle()->bundlePath();
  Bundle::setMainBundlePath(folder_);
  EXPECT_EQ(Font::fontWithName_size("Helvetica-Bold", 12), nullptr) << "no aliases in " << folder_;
  Bundle::setMainBundlePath(resources);
  const auto font = Font::fontWithName_size("Helvetica-Bold", 12);
  Bundle::setMainBundlePath("");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->fontName(), "DejaVuSans-Bold");
}

TEST_F(FontTest, TablesOfAFace) {
  const auto font = Font::fontWithName_size("DejaVuSans", 12);
  const auto tags = font->tableTags();
  const uint32_t head = 0x68656164, glyf = 0x676C7966;
  EXPECT_NE(std::find(tags.begin(), tags.end(), head), tags.end());
  EXPECT_NE(std::find(tags.begin(), tags.end(), glyf), tags.end());
  const auto data = font->tableData(head);
  ASSERT_TRUE(data.has_value());
  ASSERT_EQ(data->length(), 54u);  // 'head' is always 54 bytes
  EXPECT_EQ(std::string(data->view().substr(12, 4)), "\x5F\x0F\x3C\xF5");  // its magic number
  EXPECT_FALSE(font->tableData(0x41424344).has_value());
}

TEST_F(FontTest, RegisteredFileIsFoundByItsPostScriptName) {
  EXPECT_EQ(Font::fontWithName_size("QvRegistered-Regular", 12), nullptr);
  const uint64_t before = FontManager::generation();
  const std::string path = writeRenamed(folder_, "Qv Registered", "QvRegistered-Regular");
  EXPECT_EQ(FontManager::registeredName(path), "") << "not registered yet";
  EXPECT_EQ(FontManager::registerFontFile(path), "QvRegistered-Regular");
  EXPECT_GT(FontManager::generation(), before);
  EXPECT_EQ(FontManager::registeredName(path), "QvRegistered-Regular");
  const auto font = Font::fontWithName_size("QvRegistered-Regular", 12);
  ASSERT_NE(font, nullptr) << "a name looked up before registration is not remembered as missing";
  EXPECT_EQ(font->filePath(), path);
  EXPECT_EQ(font->familyName(), "Qv Registered");
  ASSERT_NE(Font::fontWithName_size("Qv Registered", 12), nullptr);

  // The same file again (a web page names its faces on every load) changes
  // nothing; a file written anew under the same path is registered anew.
  const uint64_t registered = FontManager::generation();
  EXPECT_EQ(FontManager::registerFontFile(path), "QvRegistered-Regular");
  EXPECT_EQ(FontManager::generation(), registered);
  const std::string rewritten = writeRenamed(folder_, "Qv Rewritten", "QvRewritten-Regular");
  std::filesystem::rename(rewritten, path);
  EXPECT_EQ(FontManager::registeredName(path), "") << "the file registered is no longer there";
  EXPECT_EQ(FontManager::registerFontFile(path), "QvRewritten-Regular");
  EXPECT_GT(FontManager::generation(), registered);

  const std::string junk = folder_ + "/junk.ttf";
  ASSERT_TRUE(Data::fromString("not a font").writeToFile(junk));
  EXPECT_EQ(FontManager::registerFontFile(junk), "");
  EXPECT_EQ(FontManager::registerFontFile(folder_ + "/missing.ttf"), "");
}

// A file registered in the background is read there, but its faces reach
// fontconfig only on the main loop's turn: until then no lookup, on any
// thread, walks a set of fonts that is being added to.
TEST_F(FontTest, FacesReadInTheBackgroundAreAddedOnTheMainLoopsTurn) {
  const std::string path = writeRenamed(folder_, "Qv Background", "QvBackground-Regular");
  std::string named;
  bool called = false, onMain = false;
  registerFontFileInBackground(path, [&](const std::string& name) {
    named = name;
    called = true;
    onMain = MainLoop::isMainThread();
  });
  // The read finished, the main loop not run since.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!MainLoop::main().busyQueues().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(MainLoop::main().busyQueues().empty());
  EXPECT_FALSE(called);
  EXPECT_EQ(FontManager::registeredName(path), "");
  EXPECT_EQ(Font::fontWithName_size("QvBackground-Regular", 12), nullptr) << "added off the main thread";

  ASSERT_TRUE(MainLoop::main().runUntil([&] { return called; }, 30));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(named, "QvBackground-Regular");
  EXPECT_EQ(FontManager::registeredName(path), "QvBackground-Regular");
  const auto font = Font::fontWithName_size("QvBackground-Regular", 12);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->filePath(), path);

  // Read again on another thread: that thread waits for the main loop to add it.
  const std::string other = writeRenamed(folder_, "Qv Worker", "QvWorker-Regular");
  std::atomic<bool> finished{false};
  std::string fromWorker;
  std::thread worker([&] {
    fromWorker = FontManager::registerFontFile(other);
    finished = true;
  });
  EXPECT_TRUE(MainLoop::main().runUntil([&] { return finished.load(); }, 30));
  worker.join();
  EXPECT_EQ(fromWorker, "QvWorker-Regular");
  EXPECT_NE(Font::fontWithName_size("QvWorker-Regular", 12), nullptr);
}

// A face's names and metrics are read from the file once and then from the
// home's caches, for as long as the file stays as it was; a cache that does
// not parse is read as none and written anew.
TEST_F(FontTest, FaceNamesAndMetricsAreKeptInTheHome) {
  Sandbox::setHome(folder_ + "/home");
  ASSERT_TRUE(Sandbox::createFolders());
  const std::string cache = Sandbox::cachesPath() + "/font-faces.json";
  const std::string path = writeRenamed(folder_ + "/fonts", "Qv Cached", "QvCached-Regular");
  ASSERT_EQ(FontManager::registerFontFile(path), "QvCached-Regular");
  const auto read = Font::fontWithName_size("QvCached-Regular", 10);
  ASSERT_NE(read, nullptr);
  ASSERT_TRUE(fs::exists(cache));

  // Another launch on the same home: the same face, to the last bit.
  Sandbox::setHome(folder_ + "/elsewhere");
  Sandbox::setHome(folder_ + "/home");
  FontManager::forgetFoundFaces();
  const auto kept = Font::fontWithName_size("QvCached-Regular", 10);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->fontName(), "QvCached-Regular");
  EXPECT_EQ(kept->familyName(), read->familyName());
  EXPECT_EQ(kept->ascender(), read->ascender());
  EXPECT_EQ(kept->descender(), read->descender());
  EXPECT_EQ(kept->lineHeight(), read->lineHeight());
  EXPECT_EQ(kept->capHeight(), read->capHeight());
  EXPECT_EQ(kept->xHeight(), read->xHeight());

  // The file's bytes spoilt in place, its size and time kept: still the
  // cache's (so the file was not read); its time moved: read again, and no
  // longer a font.
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::string junk(64, 'x');
  ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), 0), ssize_t(junk.size()));
  ::close(fd);
  timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(FontManager::postScriptNameOfFile(path), "QvCached-Regular");
  times[1].tv_sec -= 60;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(FontManager::postScriptNameOfFile(path), "");

  ASSERT_TRUE(Data::fromString("{\"version\": 1, \"faces\": [{\"file\": 3}").writeToFile(cache));
  Sandbox::setHome(folder_ + "/elsewhere");
  Sandbox::setHome(folder_ + "/home");
  const std::string other = writeRenamed(folder_ + "/fonts", "Qv Other", "QvOther-Regular");
  EXPECT_EQ(FontManager::postScriptNameOfFile(other), "QvOther-Regular");
  const auto written = Data::contentsOfFile(cache, 1 << 20);
  ASSERT_TRUE(written);
  EXPECT_NE(written->view().find("QvOther-Regular"), std::string_view::npos);
  EXPECT_EQ(written->view().front(), '{');

  // A home without its caches folder gets no file.
  Sandbox::setHome(folder_ + "/bare");
  const std::string third = writeRenamed(folder_ + "/fonts", "Qv Third", "QvThird-Regular");
  EXPECT_EQ(FontManager::postScriptNameOfFile(third), "QvThird-Regular");
  EXPECT_FALSE(fs::exists(folder_ + "/bare"));
}

// Collects a download's events until it ends.
struct Recorder {
  std::mutex mutex;
  std::vector<FontCatalogue::Event> events;
  bool ended = false;
  FontCatalogue::Handler handler() {
    return [this](const FontCatalogue::Event& e) {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(e);
      if (e.state == FontCatalogue::State::Failed || e.state == FontCatalogue::State::Finished) {
        ended = true;
      }
    };
  }
  // Runs the main loop meanwhile: the downloaded font is added to the fonts
  // on its turn.
  bool wait() {
    return MainLoop::main().runUntil(
        [this] {
          std::lock_guard<std::mutex> lock(mutex);
          return ended;
        },
        30);
  }
};

TEST_F(FontTest, CatalogueDownloadReportsItsStatesThenTheFontIsFound) {
  writeRenamed(folder_ + "/catalogue", "Qv Download", "QvDownload-Regular");
  FontCatalogue::setCatalogueFolder(folder_ + "/catalogue");
  FontCatalogue::setDownloadFolder(folder_ + "/downloaded");
  EXPECT_EQ(FontCatalogue::availableFontNames(), std::vector<std::string>{"QvDownload-Regular"});
  EXPECT_EQ(Font::fontWithName_size("QvDownload-Regular", 12), nullptr);

  Recorder recorder;
  FontCatalogue::downloadFontNamed("QvDownload-Regular", recorder.handler());
  ASSERT_TRUE(recorder.wait());
  std::lock_guard<std::mutex> lock(recorder.mutex);
  const auto& events = recorder.events;
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().state, FontCatalogue::State::Begin);
  EXPECT_EQ(events.back().state, FontCatalogue::State::Finished);
  double last = 0;
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].state, FontCatalogue::State::Progress);
    EXPECT_GT(events[i].progress, last);
    last = events[i].progress;
  }
  EXPECT_EQ(last, 1.0);
  EXPECT_TRUE(fs::exists(events.back().filePath));
  const auto font = Font::fontWithName_size("QvDownload-Regular", 12);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->filePath(), events.back().filePath);
}

TEST_F(FontTest, FailedDownloads) {
  writeRenamed(folder_ + "/catalogue", "Qv Fails", "QvFails-Regular");
  FontCatalogue::setCatalogueFolder(folder_ + "/catalogue");
  FontCatalogue::setDownloadFolder(folder_ + "/downloaded");
  for (const char* name : {"QvFails-Regular", "NotInTheCatalogue"}) {
    SCOPED_TRACE(name);
    FontCatalogue::setFailsDownloads(std::string(name) == "QvFails-Regular");
    Recorder recorder;
    FontCatalogue::downloadFontNamed(name, recorder.handler());
    ASSERT_TRUE(recorder.wait());
    std::lock_guard<std::mutex> lock(recorder.mutex);
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[0].state, FontCatalogue::State::Begin);
    EXPECT_EQ(recorder.events[1].state, FontCatalogue::State::Failed);
    EXPECT_FALSE(recorder.events[1].error.empty());
  }
  EXPECT_EQ(Font::fontWithName_size("QvFails-Regular", 12), nullptr);
  EXPECT_FALSE(fs::exists(folder_ + "/downloaded/QvFails-Regular.ttf"));
}

// A collection in the catalogue offers each of its faces, and a font this
// machine has installed stays out of reach by name until it is downloaded.
TEST_F(FontTest, CatalogueCollectionsOfferEveryFaceAndHideInstalledCopies) {
  const std::string installed = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  if (!fs::exists(installed)) GTEST_SKIP() << "fonts-wqy-microhei is not installed";
  fs::create_directories(folder_ + "/catalogue");
  fs::create_symlink(installed, folder_ + "/catalogue/wqy-microhei.ttc");
  FontCatalogue::setCatalogueFolder(folder_ + "/elsewhere");
  ASSERT_NE(Font::fontWithName_size("WenQuanYiMicroHeiMono", 12), nullptr) << "installed here";
  FontCatalogue::setCatalogueFolder(folder_ + "/catalogue");
  FontCatalogue::setDownloadFolder(folder_ + "/downloaded");
  EXPECT_EQ(FontCatalogue::availableFontNames(),
            (std::vector<std::string>{"WenQuanYiMicroHei", "WenQuanYiMicroHeiMono"}));
  EXPECT_EQ(Font::fontWithName_size("WenQuanYiMicroHeiMono", 12), nullptr);

  Recorder recorder;
  FontCatalogue::downloadFontNamed("WenQuanYiMicroHeiMono", recorder.handler());
  ASSERT_TRUE(recorder.wait());
  std::lock_guard<std::mutex> lock(recorder.mutex);
  ASSERT_EQ(recorder.events.back().state, FontCatalogue::State::Finished);
  const auto font = Font::fontWithName_size("WenQuanYiMicroHeiMono", 12);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->filePath(), recorder.events.back().filePath);
  EXPECT_EQ(font->faceIndex(), 1);
  EXPECT_EQ(FontManager::postScriptNamesOfFile(font->filePath()),
            (std::vector<std::string>{"WenQuanYiMicroHei", "WenQuanYiMicroHeiMono"}));
  // Without the catalogue the installed face counts again.
  FontCatalogue::setCatalogueFolder(folder_ + "/elsewhere");
  EXPECT_NE(Font::fontWithName_size("WenQuanYiMicroHei", 12), nullptr);
}

}  // namespace
}  // namespace pf::gfx
