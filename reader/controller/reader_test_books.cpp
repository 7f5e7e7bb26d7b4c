/*
 * Supplies the page controller's tests with a generated TXT book, a default page style and a TXT
 * kernel that answers from a list of page counts instead of a laid-out document. install() puts
 * the script into one static object and registers a factory that copies it into each kernel it
 * makes, so restore() has to follow before other tests need the real TXT kernel. Count completions
 * are posted to the main queue, so a caller sees them after its own call has returned.
 */
#include "reader/controller/reader_test_books.h"

#include "engine/render/font_locator.h"
#include "platform/runtime/dispatch_queue.h"

namespace reader_test {

namespace {

const char* const kNumerals[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};

// What the factory hands to new kernels. The weak reference lets a test reach the newest kernel
// without keeping it alive.
struct Script {
  std::vector<uint32_t> pages;
  std::vector<pf::Ref<QVOutline>> chapters;
  pf::Weak<ScriptedTxtKernel> last;
};

Script& script() {
  static Script s;
  return s;
}

}  // namespace

std::string txtBook(int chapters, int lines) {
  std::string text;
  for (int c = 1; c <= chapters; ++c) {
    // Chapter 10 still comes from the table; chapter 12 is 十 followed by kNumerals[11 % 10], which
    // gives 十二.
    std::string numeral = c <= 10 ? kNumerals[c - 1] : std::string("十") + kNumerals[(c - 1) % 10];
    text += "第" + numeral + "章\n";
    for (int l = 0; l < lines; ++l) {
      text += "　　第" + std::to_string(c) + "章第" + std::to_string(l) +
              "行。子曰：学而时习之，不亦说乎？有朋自远方来，不亦乐乎？\n";
    }
  }
  return text;
}

pf::Ref<QVPageStyle> installPageStyle(double width, double height, uint32_t charsPerLine) {
  const auto face = qvDefaultCjkFont();
  // Leaves before the default style is touched, so a missing face changes nothing.
  if (!face) return nullptr;
  auto style = QVPageStyle::pageStyleUsingBlock([&](const pf::Ref<QVPageStyle>& s) {
    s->setScreenSize(pf::Size{width, height});
    // The 40 taken off is the 20 of margin on both sides: a 640 x 1136 screen has a 600 x 1096
    // page.
    s->setPageSize(pf::Size{width - 40, height - 40});
    s->setMargine(pf::EdgeInsets{20, 20, 20, 20});
    s->setNumberOfCharsOneLine(charsPerLine);
    s->setVerticalSpaceFactor(1.0f);
    s->setBackgroundColor(pf::gfx::Color::whiteColor());
    s->setForegroundColor(pf::gfx::Color::blackColor());
    s->setFontFilePath(face->enginePath());
  });
  QVKernel::setDefaultPageStyle(style);
  return style;
}

void ScriptedTxtKernel::install(std::vector<uint32_t> pagesOfOutline,
                                std::vector<pf::Ref<QVOutline>> chapters) {
  script().pages = std::move(pagesOfOutline);
  script().chapters = std::move(chapters);
  // The factory reads the script when a kernel is made, not when it is registered. A second
  // install() therefore affects later kernels, while existing ones keep their own copies.
  QVKernel::registerKernelClass(QVKernel::DocumentKind::Txt, [] {
    auto kernel = pf::make<ScriptedTxtKernel>();
    kernel->pages_ = script().pages;
    kernel->chapters_ = script().chapters;
    script().last = kernel;
    return pf::Ref<QVKernel>(kernel);
  });
}

void ScriptedTxtKernel::restore() {
  QVKernel::registerKernelClass(QVKernel::DocumentKind::Txt,
                                &QVKernel::makeKernel<QVTxtKernel>);
  // Clears the weak reference too, so last() gives null until a kernel is made by a new install().
  script() = Script{};
}

pf::Ref<ScriptedTxtKernel> ScriptedTxtKernel::last() { return script().last.lock(); }

// The path is recorded but not opened, so loading succeeds even for a file that does not exist.
bool ScriptedTxtKernel::loadDocumentWithFilePath(const std::string& path) {
  setDocumentPath(path);
  setPageStyle(defaulPpageStyle());
  return true;
}

uint32_t ScriptedTxtKernel::totalPageNumber() const {
  uint32_t total = 0;
  for (uint32_t p : pages_) total += p;
  return total;
}

// Start pages are a running sum: outlines of 3, 2 and 4 pages start at 0, 3 and 5. pages_ needs an
// entry for each outline's index.
void ScriptedTxtKernel::publishCounts() {
  uint32_t start = 0;
  for (const auto& o : outlines()) {
    o->setStartPageCount(start);
    o->setPageCount(pages_[o->outlineIndex()]);
    start += pages_[o->outlineIndex()];
  }
}

void ScriptedTxtKernel::getTotalPageCountWithCompletion(TotalPageCountCompletion completion) {
  if (holdCounts) {
    held_.push_back(std::move(completion));
    return;
  }
  // The outlines are brought up to date before the completion is queued, so it finds them already
  // counted.
  publishCounts();
  const uint32_t total = totalPageNumber();
  pf::DispatchQueue::main()->async([completion, total] { completion(true, total); });
}

void ScriptedTxtKernel::releaseCount(size_t index, bool finished) {
  publishCounts();
  const uint32_t total = totalPageNumber();
  // The completion is copied and its entry stays, so the indexes of the other held counts do not
  // move and they can be released in any order. An index out of range throws.
  auto completion = held_.at(index);
  pf::DispatchQueue::main()->async([completion, finished, total] { completion(finished, total); });
}

void ScriptedTxtKernel::getPageCountWithChapterNum_completion(uint32_t outlineIndex,
                                                              PageCountCompletion completion) {
  // An outline outside the list answers false with a count of 0, through the main queue like a
  // known one.
  const bool known = outlineIndex < pages_.size();
  const uint32_t count = known ? pages_[outlineIndex] : 0;
  pf::DispatchQueue::main()->async([completion, known, count] { completion(known, count); });
}

pf::Ref<pf::gfx::Image> ScriptedTxtKernel::imageOfPage_inOutline(uint32_t pageIndex,
                                                                 const pf::Ref<QVOutline>& outline) {
  // A null outline becomes the largest index, which the range check below turns down together with
  // real indexes that are too high.
  const uint32_t outlineIndex = outline ? outline->outlineIndex() : UINT32_MAX;
  if (failDrawing || outlineIndex >= pages_.size() || pageIndex >= pages_[outlineIndex]) {
    return nullptr;
  }
  return pf::gfx::Image::imageWithColor_size(pf::gfx::Color::whiteColor(), pf::Size{8, 8}, 2);
}

// Page 2 gives elements 20 to 29, both ends included. On false the two outputs are left unwritten.
bool ScriptedTxtKernel::getPageStartIndex_endIndex_withPageNumber_inOutline(
    int32_t* startIndex, int32_t* endIndex, uint32_t pageIndex, const pf::Ref<QVOutline>& outline) {
  if (failDrawing || !outline || outline->outlineIndex() >= pages_.size() ||
      pageIndex >= pages_[outline->outlineIndex()]) {
    return false;
  }
  *startIndex = int32_t(pageIndex) * kElementsPerPage;
  *endIndex = *startIndex + kElementsPerPage - 1;
  return true;
}

// The inverse of the element ranges: element 25 is on page 2, or gives -1 when the outline has
// just two pages.
int32_t ScriptedTxtKernel::getPageIndexByElementIndex_inOutline(int32_t elementIndex,
                                                                const pf::Ref<QVOutline>& outline) {
  if (!outline || elementIndex < 0 || outline->outlineIndex() >= pages_.size()) return -1;
  const int32_t page = elementIndex / kElementsPerPage;
  return page < int32_t(pages_[outline->outlineIndex()]) ? page : -1;
}

int32_t ScriptedTxtKernel::getPageIndexByAnchor_inOutline(const std::string& anchorLabel,
                                                          const pf::Ref<QVOutline>& outline) {
  return -1;
}

std::string ScriptedTxtKernel::getContentByPage(const PageModel& page) {
  return "page " + std::to_string(page->pageNumber());
}

// Makes one outline per entry of pages_, with its position as its index, so the index leads
// straight back to the page count. Titles count from 1 and paths from 0: the first is "Chapter 1"
// with "chapter0".
std::optional<QVOutlineList> ScriptedTxtKernel::makeOutlines() {
  QVOutlineList list;
  for (size_t i = 0; i < pages_.size(); ++i) {
    auto o = pf::make<QVOutline>();
    o->setOutlineIndex(uint32_t(i));
    o->setChapterIndex(uint32_t(i));
    o->setText("Chapter " + std::to_string(i + 1));
    o->setDocumentPath("chapter" + std::to_string(i));
    list.push_back(o);
  }
  return list;
}

std::optional<QVOutlineList> ScriptedTxtKernel::makeChapters() {
  // An empty scripted list counts as none given, and the outlines then serve as chapters.
  if (!chapters_.empty()) return chapters_;
  return outlines();
}

}  // namespace reader_test
