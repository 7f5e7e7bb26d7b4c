/*
 * Checks the program from its command line up to a launched application. Option parsing, server
 * addresses, class registration and the store option are tested by direct calls; the tour, reading
 * and hand-over tests start the application over the shipped resources and judge it by what it
 * leaves behind: PNG files, the filed book, its database row. Bundle path, home, keychain file and
 * main loop are process-wide, so each of those tests sets what it needs before the launch. The
 * reading tests share one helper, which takes a book and compares the pictures of its first two
 * pages.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "quorvina/quorvina_app.h"
#include "foundation/qv_sandbox.h"
#include "model/qv_database_manager.h"
#include "platform/runtime/main_loop.h"
#include "platform/shell/shell.h"
#include "platform/system/file_manager.h"
#include "platform/system/keychain.h"
#include "platform/system/sandbox.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "kernel/pdf/pdf_test_fixtures.h"
#include "platform/core/class_registry.h"
#include "platform/core/data.h"
#include "platform/gfx/image.h"
#include "platform/system/bundle.h"
#include "platform/testing/platform_test.h"
#include "platform/testing/process_state.h"
#include "foundation/qv_version_manager.h"
#include "platform/store/store_backend.h"
#include "service/qv_http_client.h"

namespace {

TEST(QuorvinaOptionsTest, Options) {
  std::string error;
  auto options = parseQuorvinaOptions(
      {"--open", "a.txt", "--push", "p.json", "--server", "http://h/s", "--read", "b.epub", "--store", "payments=off"},
      &error);
  // Parsing hands the values back as they were written: none of these files has to exist, and the
  // server address is not yet reduced to its root.
  ASSERT_TRUE(options.has_value()) << error;
  EXPECT_EQ(options->openFile, "a.txt");
  EXPECT_EQ(options->readBook, "b.epub");
  EXPECT_EQ(options->pushFile, "p.json");
  EXPECT_EQ(options->server, "http://h/s");
  EXPECT_EQ(options->store, "payments=off");
  // Three ways to be refused: no value after the option, an empty value, and an option that is not
  // known. The message must name the option at fault, and `error` is reused, so a text left from
  // the round before would not pass.
  for (const auto& bad : std::vector<std::vector<std::string>>{{"--open"}, {"--push", ""}, {"--page", "x"}, {"--read"}}) {
    EXPECT_FALSE(parseQuorvinaOptions(bad, &error).has_value()) << bad[0];
    EXPECT_NE(error.find(bad[0]), std::string::npos) << error;
  }
}

class QuorvinaServerTest : public pf::testing::PlatformTest {};

// One address names the bookstore's four: an address of the service itself
// names the same root.
TEST_F(QuorvinaServerTest, OneAddressPointsTheServiceThePagesTheLoginAndTheHelpAtTheBookstore) {
  for (const std::string given : {"http://127.0.0.1:8123", "http://127.0.0.1:8123/", "http://127.0.0.1:8123/reader/service"}) {
    configureServer(given);
    auto config = QVVersionManager::defaultVersionManager();
    // The addresses go into the test set, so the configuration must count as not online for them
    // to be the ones in use.
    EXPECT_FALSE(config->isOnline()) << given;
    EXPECT_EQ(config->getVersionInfoWithKey(HTTP_TEST_URL).description(), "http://127.0.0.1:8123/reader/service") << given;
    EXPECT_EQ(config->getVersionInfoWithKey(HTTP_TEST_HTML5).description(), "http://127.0.0.1:8123/reader/h5") << given;
    EXPECT_EQ(config->getVersionInfoWithKey(HTTP_TEST_H5LOGIN).description(), "http://127.0.0.1:8123/reader/h5/login.html")
        << given;
    EXPECT_EQ(config->getVersionInfoWithKey("HTTP_HELP_HOST").description(), "http://127.0.0.1:8123") << given;
    // The client is asked for after configureServer, which makes it anew; one that kept its
    // earlier address would fail here although the configuration is right.
    EXPECT_EQ(QVHTTPClient::defaultClient()->serviceURL(), "http://127.0.0.1:8123/reader/service") << given;
  }
}

// The program registers its real screens only: each tab's root, made by
// name, is the feature's own screen, and the tests' stand-ins are not there.
TEST_F(QuorvinaServerTest, TheTabsAreMadeAsTheirRealScreens) {
  registerQuorvinaClasses();
  for (const char* name : {"QVBSViewController", "QVBookStoreViewController", "QVBookReviewsViewController",
                           "QVMoreViewController"}) {
    const pf::ClassInfo* info = pf::classNamed(name);
    // Fatal, because the next line reads through `info`.
    ASSERT_NE(info, nullptr) << name;
    EXPECT_TRUE(info->isSubclassOf("QVBaseViewController")) << name;
  }
  EXPECT_EQ(pf::classNamed("QVTabPlaceholder"), nullptr);
}

// Distinct colours on a coarse grid: a blank picture has one.
size_t colours(const pf::Ref<pf::gfx::Image>& image) {
  std::set<uint32_t> seen;
  // Every seventh pixel each way is enough to tell a drawn screen from a blank one: a 640 by 1136
  // picture gives 92 columns and 163 rows, 14,996 samples. Detail thinner than the step can be
  // missed, so the count is a lower bound.
  for (int y = 0; y < image->pixelHeight(); y += 7) {
    for (int x = 0; x < image->pixelWidth(); x += 7) seen.insert(image->pixelAt(x, y));
  }
  return seen.size();
}

// `--store` sets how the device's store answers; a word it does not know
// stops the start with the reason.
TEST_F(QuorvinaServerTest, TheStoreOptionSetsTheDevicesStore) {
  std::ostringstream err;
  QuorvinaOptions options;
  options.store = "payments=sometimes";
  EXPECT_EQ(makeQuorvinaDelegate(options, err), nullptr);
  EXPECT_NE(err.str().find("--store payments=sometimes"), std::string::npos) << err.str();
  // The same options and stream serve again: a refused start returns null and leaves the process
  // able to make a delegate on the next call.
  options.store = "payments=off";
  EXPECT_NE(makeQuorvinaDelegate(options, err), nullptr);
  EXPECT_FALSE(pf::store::StoreBackend::defaultBackend()->canMakePayments());
  // The default backend outlives the delegate made here, so it is taken away once checked;
  // otherwise payments would stay off for whatever runs next in this process.
  pf::store::StoreBackend::setDefaultBackend(nullptr);
}

// The whole tour, headless, as `quorvina --snapshot DIR` runs it.
TEST(QuorvinaTourTest, RendersEveryScreenThatExistsAsAPictureWithContent) {
  // The tour's home goes at its end: so do the shared instances (the open
  // database among them) it made there.
  pf::testing::ProcessStateScope scope;
  pf::Bundle::setMainBundlePath(QV_QUORVINA_RESOURCES);
  const std::string folder = std::string(QV_BINARY_DIR) + "/snapshots/quorvina-tour";
  std::ostringstream out, err;
  pf::shell::Options shell;
  shell.snapshotPath = folder;
  // Only the result is required here, not an empty `err`: a screen the tour could not find is
  // reported there while the tour still returns 0. That text is therefore printed again beside
  // each missing file below.
  ASSERT_EQ(runSnapshotTour(folder, shell, QuorvinaOptions{}, out, err), 0) << err.str();

  std::ifstream index(folder + "/index.txt");
  std::vector<std::string> files;
  for (std::string line; std::getline(index, line);) files.push_back(line);
  // These names must be present, but the index may hold more; extra pictures still go through the
  // checks of the next loop. An empty index fails here, where the next loop would have nothing to
  // check.
  for (const char* file : {"01-guide.png", "02-tab-shelf.png", "03-tab-store.png", "04-tab-reviews.png",
                           "05-tab-personal.png", "06-settings.png", "07-about.png", "08-help.png",
                           "09-menu-sheet.png", "10-shelf-by-time.png", "11-shelf-by-time-end.png",
                           "12-shelf-by-group.png", "17-store-catalog.png",
                           "29-store-purchase-prompt.png", "30-store-payments-off.png"}) {
    EXPECT_NE(std::find(files.begin(), files.end(), file), files.end()) << file << "\n" << err.str();
  }
  for (const auto& file : files) {
    // Loaded at scale 2, the 640 by 1136 pixels expected below are a screen of 320 by 568 points.
    auto image = pf::gfx::Image::imageWithContentsOfFile(folder + "/" + file, 2);
    ASSERT_NE(image, nullptr) << file;
    EXPECT_EQ(image->pixelWidth(), 640) << file;
    EXPECT_EQ(image->pixelHeight(), 1136) << file;
    EXPECT_GT(colours(image), 8u) << file;
  }
  // Tabs differ from each other: the selection moved.
  auto shelf = pf::Data::contentsOfFile(folder + "/02-tab-shelf.png");
  auto store = pf::Data::contentsOfFile(folder + "/03-tab-store.png");
  ASSERT_TRUE(shelf && store);
  // The encoded files are compared byte for byte, without decoding them.
  EXPECT_NE(shelf->view(), store->view());
}

// `quorvina --read BOOK --snapshot DIR`: the book opens in the reading
// screen and its first two pages are pictured. One tour a process, as the
// tour's home goes away with it.
void readAndPicture(const std::string& book, const std::string& name) {
  pf::Bundle::setMainBundlePath(QV_QUORVINA_RESOURCES);
  // Each caller's `name` gives it a folder of its own, as the picture names are the same for every
  // book.
  const std::string folder = std::string(QV_BINARY_DIR) + "/snapshots/quorvina-read/" + name;
  std::ostringstream out, err;
  pf::shell::Options shell;
  shell.snapshotPath = folder;
  QuorvinaOptions options;
  options.readBook = book;
  // A fatal assertion leaves only this helper, not the test that called it, so callers do nothing
  // after the call that relies on its success.
  ASSERT_EQ(runSnapshotTour(folder, shell, options, out, err), 0) << err.str();
  // Stricter than the full tour: both pictures are expected for any book, so nothing at all may be
  // reported.
  EXPECT_EQ(err.str(), "");
  for (const char* file : {"01-reader-first.png", "02-reader-next.png"}) {
    auto image = pf::gfx::Image::imageWithContentsOfFile(folder + "/" + file, 2);
    ASSERT_NE(image, nullptr) << file;
    EXPECT_GT(colours(image), 8u) << file;
  }
  auto first = pf::Data::contentsOfFile(folder + "/01-reader-first.png");
  auto next = pf::Data::contentsOfFile(folder + "/02-reader-next.png");
  ASSERT_TRUE(first && next);
  EXPECT_NE(first->view(), next->view()) << "the page did not turn";
}

TEST(QuorvinaReadTest, SampleEpub) { readAndPicture(QV_SOURCE_DIR "/resources/books/lunyu.epub", "epub"); }

TEST(QuorvinaReadTest, Txt) {
  const std::string base = std::string(QV_BINARY_DIR) + "/snapshots/quorvina-read";
  std::filesystem::create_directories(base);
  const std::string txt = base + "/short.txt";
  {
    // The inner block closes the stream, so the whole text is on disk before the reader is given
    // the file.
    std::ofstream book(txt);
    for (int chapter = 1; chapter <= 3; ++chapter) {
      book << "第" << chapter << "章\n";
      // The body lines are all alike, so in the text only the chapter headings tell one page from
      // another. Three chapters of 30 lines and a heading make 93 lines, meant to run past the
      // first page.
      for (int line = 0; line < 30; ++line) book << "学而时习之，不亦说乎？有朋自远方来，不亦乐乎？\n";
    }
  }
  readAndPicture(txt, "txt");
}

// A PDF opens in its own screen; the drag turns to its second page.
TEST(QuorvinaReadTest, Pdf) {
  const std::string base = std::string(QV_BINARY_DIR) + "/snapshots/quorvina-read";
  std::filesystem::create_directories(base);
  pdffix::Document doc;
  const char* colours[] = {"0.8 0.2 0.2", "0.2 0.5 0.8", "0.3 0.7 0.3"};
  for (int p = 0; p < 3; ++p) {
    // Each page has its own fill colour and number, so a turned page cannot look like the one
    // before. `0 g` goes back to black for the text. The title's baseline is at 480, and the last
    // `Td` moves the line start 40 down to 440.
    std::string content = std::string(colours[p]) + " rg 60 560 200 120 re f 0 g BT /F1 36 Tf 60 480 Td (Page " +
                          std::to_string(p + 1) + ") Tj /F1 14 Tf 18 TL 0 -40 Td";
    // The `'` operator steps down by the leading of 18 before it shows its string, so the twelve
    // lines run from 422 down to 224, still on the page.
    for (int line = 0; line < 12; ++line) content += " (A line of text on this page, number " + std::to_string(line + 1) + ") ' ";
    content += " ET\n";
    doc.pages.push_back({420, 595, content});
  }
  // The space in the name is carried through the whole opening as well.
  const std::string pdf = base + "/three pages.pdf";
  ASSERT_TRUE(pdffix::writeFile(pdf, pdffix::build(doc)));
  readAndPicture(pdf, "pdf");
}

}  // namespace

namespace {

// `quorvina --open FILE`, as another application hands a book over: the
// file is filed on the shelf as that channel's book and opens in the
// reading screen; the original stays where it was. One process, as the
// launch's home goes away with it.
TEST(QuorvinaOpenTest, AHandedOverTextFileIsFiledAndOpensInTheReader) {
  namespace fs = std::filesystem;
  pf::testing::ProcessStateScope scope;
  pf::Bundle::setMainBundlePath(QV_QUORVINA_RESOURCES);
  std::string scratch = (fs::temp_directory_path() / "quorvina-open-XXXXXX").string();
  // mkdtemp writes the real name over the six X's in place, at the same length, so `scratch` is
  // valid afterwards. It has to come before the paths built from it.
  ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
  pf::Sandbox::setHome(scratch + "/home");
  pf::Keychain::setStorePath(scratch + "/keychain.plist");
  auto& loop = pf::MainLoop::main();
  // Switched before the launch, so that the delayed hand-over of the file waits on the clock this
  // test advances.
  loop.useVirtualClock();
  // The capital extension is deliberate input: the book is expected on the shelf as Handed.txt and
  // named Handed.
  const std::string original = scratch + "/Handed.TXT";
  {
    std::ofstream book(original);
    for (int chapter = 1; chapter <= 2; ++chapter) {
      book << "第" << chapter << "章\n";
      for (int line = 0; line < 20; ++line) book << "学而时习之，不亦说乎？\n";
    }
  }
  const auto bytes = pf::Data::contentsOfFile(original);

  QuorvinaOptions options;
  options.openFile = original;
  std::ostringstream err;
  pf::shell::Options shell;
  shell.snapshotPath = scratch + "/pictures";
  pf::Ref<QVAppDelegate> delegate;
  pf::shell::launch(shell, [&](const std::vector<std::string>&) -> pf::Ref<pf::ApplicationDelegate> {
    // The delegate is kept outside the lambda so the test can tell a refused start, explained in
    // `err`, from a reader that never opened.
    delegate = makeQuorvinaDelegate(options, err);
    return delegate;
  });
  ASSERT_NE(delegate, nullptr) << err.str();
  // Whether a controller of the reading screen is shown over the tabs.
  auto readerShown = [] {
    auto window = pf::ui::keyWindow();
    auto root = window ? std::dynamic_pointer_cast<pf::ui::ViewController>(window->rootViewController()) : nullptr;
    // Starts at what the root presents, not at the root itself, and follows the chain upwards.
    // With no window yet the answer is simply false, so this can be asked from the first step on.
    for (auto c = root ? root->presentedViewController() : nullptr; c; c = c->presentedViewController()) {
      std::vector<pf::Ref<pf::ui::ViewController>> shown{c};
      // A navigation controller stands for its stack: the reader counts wherever it is in it, not
      // only on top.
      if (auto nav = std::dynamic_pointer_cast<pf::ui::NavigationController>(c)) shown = nav->viewControllers();
      for (const auto& s : shown) {
        if (s->className() == "QVReaderViewController") return true;
      }
    }
    return false;
  };
  // At most 40 steps of 0.25, ten seconds of virtual time; the wait ends as soon as the reader is
  // up.
  for (int step = 0; step < 40 && !readerShown(); ++step) {
    loop.settle();
    loop.advance(0.25);
  }
  loop.settle();
  // Asked again after the last settle, so a reader that appears and is closed at once does not
  // pass.
  EXPECT_TRUE(readerShown()) << err.str();

  const std::string filed = QVSandbox::importedTxtBooksDirectory() + "/Handed.txt";
  EXPECT_TRUE(fs::is_regular_file(filed));
  // A missing attribute becomes empty data and fails the comparison instead of reading an absent
  // value.
  EXPECT_EQ(pf::FileManager::extendedAttribute(filed, "importType").value_or(pf::Data()).view(), "thirdAppImport");
  ASSERT_TRUE(fs::exists(original)) << "the original stays where it was";
  EXPECT_EQ(pf::Data::contentsOfFile(original)->view(), bytes->view());
  int rows = 0;
  // A failed query counts as no books, which the row count below then reports.
  for (const auto& b : QVDatabaseManager::defaultManager()->getAllEBooks().value_or(std::vector<pf::Ref<QVEBook>>{})) {
    if (b->importPath().utf8() != "Handed.txt") continue;
    ++rows;
    EXPECT_EQ(b->importMode(), 2);
    EXPECT_EQ(b->importType(), QVEBook::kImportTypeTxt);
    EXPECT_EQ(b->name().utf8(), "Handed");
  }
  // The checks in the loop say nothing when no row matches, so the count carries the test: 0 means
  // the book was not filed, 2 that it was filed twice.
  EXPECT_EQ(rows, 1);
  fs::remove_all(scratch);
}

}  // namespace
