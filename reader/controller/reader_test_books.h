// Books for the page controller's tests: a generated TXT text of titled
// chapters, a page style small enough to lay out quickly, and a scripted TXT
// kernel whose pages, element ranges and counts are set by the test.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "kernel/qv_txt_kernel.h"

namespace reader_test {

// A UTF-8 TXT book of `chapters` chapters ("第一章" ...) of `lines` lines.
std::string txtBook(int chapters, int lines);

// A page style of `width` x `height` pixels with the installed Chinese face,
// made the kernels' default. Null when no Chinese face is installed.
pf::Ref<QVPageStyle> installPageStyle(double width, double height, uint32_t charsPerLine);

// A TXT kernel with no engine behind it: outline k has pagesOfOutline[k]
// pages, page p of outline k holds elements [p * 10, p * 10 + 9], and its
// image is a small white picture. Counts answer on the main queue.
class ScriptedTxtKernel : public QVTxtKernel {
 public:
  static constexpr int32_t kElementsPerPage = 10;

  // Installs it as the factory's kernel for ".txt" files until `restore`.
  static void install(std::vector<uint32_t> pagesOfOutline, std::vector<pf::Ref<QVOutline>> chapters = {});
  static void restore();
  // The kernel the factory made last.
  static pf::Ref<ScriptedTxtKernel> last();

  std::string className() const override { return "ScriptedTxtKernel"; }

  // When set, drawing gives no image and no element range.
  std::atomic<bool> failDrawing{false};
  // When set, whole-book counts wait (as a count whose task has not started
  // yet) until releaseCount. Main thread.
  bool holdCounts = false;
  size_t heldCounts() const { return held_.size(); }
  // Finishes the held count `index`: the outlines get the pages they have
  // now, and its completion gets `finished` and the total.
  void releaseCount(size_t index, bool finished);
  // Pages of each outline from now on, as after a new layout.
  void setPages(std::vector<uint32_t> pages) { pages_ = std::move(pages); }

  bool loadDocumentWithFilePath(const std::string& path) override;
  uint32_t totalPageNumber() const override;
  void getTotalPageCountWithCompletion(TotalPageCountCompletion completion) override;
  void getPageCountWithChapterNum_completion(uint32_t outlineIndex,
                                             PageCountCompletion completion) override;
  void syncPageStyleSettingToKernel() override {}
  void resetBackgroundColor_foregroundColor(const pf::Ref<pf::gfx::Color>&,
                                            const pf::Ref<pf::gfx::Color>&) override {}
  pf::Ref<pf::gfx::Image> imageOfPage_inOutline(uint32_t pageIndex,
                                                const pf::Ref<QVOutline>& outline) override;
  bool getPageStartIndex_endIndex_withPageNumber_inOutline(int32_t* startIndex, int32_t* endIndex,
                                                           uint32_t pageIndex,
                                                           const pf::Ref<QVOutline>& outline) override;
  int32_t getPageIndexByElementIndex_inOutline(int32_t elementIndex,
                                               const pf::Ref<QVOutline>& outline) override;
  int32_t getPageIndexByAnchor_inOutline(const std::string& anchorLabel,
                                         const pf::Ref<QVOutline>& outline) override;
  std::string getContentByPage(const PageModel& page) override;
  void unloadDocument() override {}
  void cancel() override {}

 protected:
  std::optional<QVOutlineList> makeOutlines() override;
  std::optional<QVOutlineList> makeChapters() override;

 private:
  void publishCounts();

  std::vector<uint32_t> pages_;
  std::vector<TotalPageCountCompletion> held_;
  std::vector<pf::Ref<QVOutline>> chapters_;
};

}  // namespace reader_test
