// What the qvbook commands that read a book through its kernel share (run,
// bench, count): the page style a reading screen would build, the folders
// the caches go to, and driving the kernel the way the screens do, with the
// main loop turning while pagination tasks and the render queue work.
//
// Page-style options (pixels): --size WxH (default 640x960), --margins
// L,T,R,B (default 40,80,40,80, as the other qvbook commands take them),
// --chars N (characters a line, default 20)
// or --font-size PX (the characters a line that come closest to that size),
// --font FILE[#INDEX] (default: the installed Chinese serif face).
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/interface/engine_interface.h"
#include "engine/render/font_locator.h"
#include "kernel/kernel_classes.h"
#include "kernel/qv_book_layout_cache.h"
#include "kernel/qv_kernel.h"
#include "kernel/qv_page_style.h"
#include "kernel/qv_render_operation.h"
#include "kernel/qv_resources.h"
#include "kernel/qv_txt_kernel.h"
#include "platform/core/format.h"
#include "platform/core/path.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"
#include "platform/system/screen.h"
#include "tools/qvbook/book_location.h"
#include "tools/qvbook/command.h"

namespace qvbook {

using SessionClock = std::chrono::steady_clock;

inline double millisecondsSince(SessionClock::time_point start) {
  return std::chrono::duration<double, std::milli>(SessionClock::now() - start).count();
}

// Processor time of the whole process so far, every thread, in
// milliseconds. Counts run on pagination threads while the main thread
// waits, so a difference of two readings is what the count cost on a machine
// that other work keeps busy (the wall time is not).
inline double processCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

// The process's resident size now and its peak so far, in megabytes.
inline double residentMegabytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

inline double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

struct StyleOptions {
  int width = 640;
  int height = 960;
  double margins[4] = {40, 80, 40, 80};  // left, top, right, bottom
  int chars = 20;
  double fontSize = 0;  // when set, decides `chars`
  std::string font;
};

// Takes the option at args[i] (and its value) when it is a style option:
// 1 taken, 0 not a style option, -1 a bad value (recorded for usageError).
inline int takeStyleOption(const Args& args, size_t& i, StyleOptions& options) {
  const std::string& a = args[i];
  if (a != "--size" && a != "--margins" && a != "--chars" && a != "--font-size" && a != "--font")
    return 0;
  if (i + 1 >= args.size()) {
    refuseArgument(a, "", "a value is needed");
    return -1;
  }
  const std::string& v = args[++i];
  char tail = 0;
  if (a == "--size") {
    int w = 0, h = 0;
    if (std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 64 || h < 64 || w > 8192 ||
        h > 8192) {
      refuseArgument(a, v, "expected WxH in pixels, each side from 64 to 8192");
      return -1;
    }
    options.width = w;
    options.height = h;
  } else if (a == "--margins") {
    double m[4];
    if (std::sscanf(v.c_str(), "%lf,%lf,%lf,%lf%c", &m[0], &m[1], &m[2], &m[3], &tail) != 4 ||
        !std::all_of(m, m + 4, [](double x) { return x >= 0 && x < 2048; })) {
      refuseArgument(a, v, "expected L,T,R,B in pixels, each from 0 to 2047");
      return -1;
    }
    std::copy(m, m + 4, options.margins);
  } else if (a == "--chars") {
    long n = 0;
    if (!parseWholeNumber(a, v, 1, 500, &n))
      return -1;
    options.chars = static_cast<int>(n);
  } else if (a == "--font-size") {
    double px = 0;
    if (std::sscanf(v.c_str(), "%lf%c", &px, &tail) != 1 || !(px >= 4 && px <= 512)) {
      refuseArgument(a, v, "expected pixels from 4 to 512");
      return -1;
    }
    options.fontSize = px;
  } else {
    options.font = v;
  }
  return 1;
}

inline bool leavesTextArea(const StyleOptions& options) {
  return leavesTextArea(options.width, options.height, options.margins);
}

// The characters a line whose base font size comes closest to `fontSize`.
inline int charsForFontSize(const StyleOptions& options) {
  const double text = options.width - 2 * options.margins[0];
  if (!(options.fontSize > 0) || text < options.fontSize)
    return options.chars;
  // The engine rounds the base size to whole pixels by moving the side
  // margins; fewer characters keep it at or just above the size asked for.
  return std::max(1, static_cast<int>(std::floor(text / options.fontSize + 1e-9)));
}

// The page style a reading screen builds: white paper, near-black ink, the
// given geometry and font. Installs it as the kernels' default and sets a
// main screen of that many pixels at scale 2 (PDF pages and taps are sized
// from the main screen). False, with the reason on stderr, when no font can
// be found.
inline pf::Ref<QVPageStyle> installPageStyle(const StyleOptions& options, const char* command) {
  std::string font = options.font;
  if (font.empty()) {
    const auto cjk = qvDefaultCjkFont();
    if (!cjk) {
      std::fprintf(stderr, "qvbook %s: no Chinese font installed (use --font)\n", command);
      return nullptr;
    }
    font = cjk->enginePath();
  }
  pf::Screen::setMainScreen(pf::Size{options.width / 2.0, options.height / 2.0}, 2);
  const int chars = charsForFontSize(options);
  auto style = QVPageStyle::pageStyleUsingBlock([&](const pf::Ref<QVPageStyle>& s) {
    const double* m = options.margins;
    s->setScreenSize(pf::Size{static_cast<double>(options.width), static_cast<double>(options.height)});
    s->setPageSize(pf::Size{options.width - m[0] - m[2], options.height - m[1] - m[3]});
    s->setMargine(pf::EdgeInsets{m[1], m[0], m[3], m[2]});
    s->setNumberOfCharsOneLine(static_cast<uint32_t>(chars));
    s->setVerticalSpaceFactor(1.0f);
    s->setBackgroundColor(pf::gfx::Color::colorWithHex(0xFFFFFF));
    s->setForegroundColor(pf::gfx::Color::colorWithHex(0x1A1A1A));
    s->setFontFilePath(font);
  });
  QVKernel::setDefaultPageStyle(style);
  // The system's symbol face, for the arrows and signs the book's fonts lack,
  // as a phone's font cascade would find them.
  if (const auto symbols = qvDefaultSymbolFont())
    CEpubInterface::instance()->registerLastResortFont(symbols->enginePath().c_str());
  return style;
}

inline std::string describeStyle(const pf::Ref<QVPageStyle>& style) {
  const pf::Size size = style->screenSize();
  const pf::EdgeInsets m = style->margine();
  const double text = size.width - 2 * m.left;
  return pf::format("%@x%@ px, margins %@,%@,%@,%@, %u chars a line (about %.1f px), font %@",
                    size.width, size.height, m.left, m.top, m.right, m.bottom,
                    style->numberOfCharsOneLine(), text / style->numberOfCharsOneLine(),
                    pf::path::lastComponent(style->fontFilePath()));
}

// As the reading screen does before it opens a book: copies the shipped
// reader style sheet into the style-sheet folder when that folder has none
// (an existing copy is never overwritten), and hands it to the kernels.
inline void installReaderStyleSheet(const char* command) {
  const std::string folder = pf::Sandbox::libraryPath() + "/qvre/css";
  const std::string target = folder + "/style.css";
  std::error_code error;
  if (!std::filesystem::exists(target, error)) {
    const std::string source = qvResourcePath("style.css");
    std::filesystem::create_directories(folder, error);
    std::filesystem::copy_file(source, target, error);
    if (error) {
      std::fprintf(stderr, "qvbook %s: no reader style sheet (%s: %s)\n", command, source.c_str(),
                   error.message().c_str());
      return;
    }
  }
  QVKernel::setCSSFilePath(target);
}

// Makes the sandbox home (QV_HOME, else `fallback`, else the user's data
// folder) and its folders, where the layout cache and the chapter-list cache
// go, and hands the reader style sheet to the kernels.
inline bool prepareHome(const std::string& fallback, const char* command) {
  const char* named = std::getenv("QV_HOME");
  if (!fallback.empty() && (named == nullptr || *named == '\0'))
    pf::Sandbox::setHome(fallback);
  if (!pf::Sandbox::createFolders()) {
    std::fprintf(stderr, "qvbook %s: cannot make the home folder %s\n", command,
                 pf::Sandbox::home().c_str());
    return false;
  }
  installReaderStyleSheet(command);
  return true;
}

// What every command that reads an EPUB or TXT book through its kernel does
// first, as the reading screen does before it opens a book: the home folder
// and style sheet (prepareHome, the user's data folder unless QV_HOME is
// set), then the page style. Null, with the reason on stderr, when either
// cannot be had.
inline pf::Ref<QVPageStyle> startTypesetSession(const StyleOptions& options, const char* command) {
  if (!prepareHome("", command))
    return nullptr;
  return installPageStyle(options, command);
}

// The kernel factory's answer for `book`; null, with the reason on stderr,
// when it has no kernel for it. A path that cannot be a book (missing, a
// pipe, a device) is refused here, before the factory looks at it.
inline pf::Ref<QVKernel> kernelFromFactory(const char* command, const std::string& book) {
  std::string reason = refusedBookReason(book);
  pf::Ref<QVKernel> kernel;
  if (reason.empty()) {
    registerKernelClasses();
    kernel = QVKernel::kernelByLoadingDocumentPath(book);
    reason = "not a kind of book a kernel opens (EPUB, EPUB folder, TXT, PDF)";
  }
  if (!kernel)
    std::fprintf(stderr, "qvbook %s: %s: %s\n", command, book.c_str(), reason.c_str());
  return kernel;
}

// Opens the book through the kernel factory, reading a TXT book's chapter
// list through the chapter-list cache as the reading screen does. The list
// is stored in the background; the command's process waits for the store
// when it ends (the application lives on, a command would drop the write).
// A command that draws pages (`drawsPages`) has the first page's buffer made
// ready beside the rest of the opening, as the reading screen has. Given
// `whileListIsRead`, a TXT book's first entry (QVTxtKernel::openFirstEntry)
// goes to it on this thread while the list is read on another, as the
// reading screen shows a book opened at its start.
inline pf::Ref<QVKernel> openThroughFactory(
    const std::string& book, const char* command, bool drawsPages = false,
    const std::function<void(const pf::Ref<QVKernel>&, const pf::Ref<QVOutline>&)>&
        whileListIsRead = nullptr) {
  auto kernel = kernelFromFactory(command, book);
  if (!kernel)
    return nullptr;
  // As the reading screen does once the book is open.
  if (drawsPages)
    kernel->preparePageImage();
  if (auto txt = pf::cast<QVTxtKernel>(kernel)) {
    const pf::Ref<QVOutline> first = whileListIsRead ? txt->openFirstEntry() : nullptr;
    if (first) {
      std::thread list([txt] { txt->outlinesUsingChapterListCache(); });
      whileListIsRead(kernel, first);
      list.join();
    } else {
      txt->outlinesUsingChapterListCache();
    }
    static std::once_flag settleAtExit;
    std::call_once(settleAtExit, [] {
      pf::MainLoop::main();  // made before the handler, so it outlives it
      std::atexit([] { pf::MainLoop::main().settle(600); });
    });
  }
  return kernel;
}

// What the layout caches' folder holds now: looked at before a count, told
// apart from what the count saved by the book's cache file's name after it.
// The name comes from the book's digest, a read of the whole file: asked for
// before the count, it held the count back that long (a third of a cold
// count of 20 MB of pictures), where the reader reads it beside the count.
class LayoutCacheBefore {
 public:
  LayoutCacheBefore() {
    if (const auto folder = QVBookLayoutCache::cachesFolder()) {
      if (auto names = pf::FileManager::contentsOfDirectory(*folder))
        names_ = std::move(*names);
    }
  }

  // How the count met the book's layout cache for `style`; asked after the
  // count, when the digest it read is remembered.
  const char* outcome(const std::string& book, const pf::Ref<QVPageStyle>& style) const {
    const auto file = QVBookLayoutCache::cachedPathForBook_withPageStyle(book, style);
    if (!file)
      return "not saved";
    if (std::find(names_.begin(), names_.end(), pf::path::lastComponent(*file)) != names_.end())
      return "read from disk";
    return pf::FileManager::fileExists(*file) ? "built and saved" : "not saved";
  }

 private:
  std::vector<std::string> names_;
};

struct CountOutcome {
  bool called = false;
  bool finished = false;
  uint32_t total = 0;
  double milliseconds = 0;
  double cpuMilliseconds = 0;  // processor time of the process meanwhile
};

// Starts a whole-book count and returns at once; `outcome` fills in on the
// main thread when it ends.
inline void startWholeBookCount(const pf::Ref<QVKernel>& kernel,
                                const std::shared_ptr<CountOutcome>& outcome) {
  const auto start = SessionClock::now();
  const double cpuStart = processCpuMilliseconds();
  kernel->getTotalPageCountWithCompletion([outcome, start, cpuStart](bool finished, uint32_t total) {
    outcome->called = true;
    outcome->finished = finished;
    outcome->total = total;
    outcome->milliseconds = millisecondsSince(start);
    outcome->cpuMilliseconds = processCpuMilliseconds() - cpuStart;
  });
}

// Runs the main loop until the callback of a whole-book count arrives (or
// `seconds` pass).
inline CountOutcome countWholeBook(const pf::Ref<QVKernel>& kernel, double seconds) {
  auto outcome = std::make_shared<CountOutcome>();
  startWholeBookCount(kernel, outcome);
  pf::MainLoop::main().runUntil([outcome] { return outcome->called; }, seconds);
  return *outcome;
}

// The pages of one content file, asked for ahead of the whole-book count as
// the screen asks for the chapter it is about to show; nullopt when the
// request did not finish.
inline std::optional<uint32_t> countChapter(const pf::Ref<QVKernel>& kernel, uint32_t outline,
                                            double seconds) {
  struct State {
    bool called = false;
    bool finished = false;
    uint32_t pages = 0;
  };
  auto state = std::make_shared<State>();
  kernel->getPageCountWithChapterNum_completion(outline, [state](bool finished, uint32_t pages) {
    state->called = true;
    state->finished = finished;
    state->pages = pages;
  });
  pf::MainLoop::main().runUntil([state] { return state->called; }, seconds);
  if (!state->called || !state->finished)
    return std::nullopt;
  return state->pages;
}

// Draws one page on the render queue, as the reading screen does, and waits
// for it with the main loop turning. Null when nothing was drawn.
inline pf::Ref<pf::gfx::Image> renderOnQueue(const pf::Ref<QVKernel>& kernel, uint32_t page,
                                             uint32_t outline, double seconds) {
  struct State {
    std::mutex mutex;
    bool done = false;
    pf::Ref<pf::gfx::Image> image;
  };
  auto state = std::make_shared<State>();
  const std::string identifier =
      pf::format("load:%@,%u,%u", kernel->documentPath(), page, outline);
  QVRenderOperation::addRenderWithIdentifier_usingBlock_error(
      identifier,
      [kernel, page, outline, state](const pf::Ref<QVRenderOperation>& operation) {
        pf::Ref<pf::gfx::Image> image;
        if (!operation->isCancelled())
          image = kernel->imageOfPageNumber_inChapterNumber(page, outline);
        {
          std::lock_guard<std::mutex> lock(state->mutex);
          state->image = std::move(image);
          state->done = true;
        }
        pf::MainLoop::main().wake();
      },
      nullptr);
  pf::MainLoop::main().runUntil(
      [state] {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->done;
      },
      seconds);
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->image;
}

// Every qvbook command numbers pages from 0, and the ones that write a page
// image name it by its page of the whole book: FOLDER/page-0000.png.
inline std::string pageImagePath(const std::string& folder, uint32_t bookPage) {
  return pf::format("%@/page-%04u.png", folder, bookPage);
}

// A page image as qvbook writes it: quickly packed and not waited for on
// the disk, since the command can always draw it again.
inline bool writePageImage(const pf::gfx::Image& image, const std::string& path) {
  return image.writePNGToFile(path, pf::gfx::Image::PngEffort::Fast, pf::Data::Durability::kCache);
}

inline std::string bookStem(const std::string& book) {
  std::string name = pf::path::lastComponent(book);
  if (name.empty())
    name = "book";
  // "lunyu.epub" gives "lunyu-epub": books of one name and different kinds
  // keep apart.
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0)
    name[dot] = '-';
  return name;
}

}  // namespace qvbook
