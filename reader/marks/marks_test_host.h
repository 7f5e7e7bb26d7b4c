// Tests only: a small stand-in for the reading screen around the side
// panel. It answers the lists' questions from tables the test fills,
// records what the lists and the panel tell it, and passes shares on to the
// router as the reading screen does.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/qv_book_mark.h"
#include "model/qv_ebook.h"
#include "reader/marks/qv_bookmark_view_controller.h"
#include "reader/marks/qv_reader_category_view_controller.h"
#include "reader/marks/qv_reader_left_view_controller.h"

class MarksTestHost : public pf::Object,
                      public QVBookMarkOperationDelegate,
                      public QVReaderLeftViewDelegate,
                      public QVReaderCategoryViewControllerDelegate {
 public:
  std::string className() const override { return "MarksTestHost"; }

  // -- Answers.
  std::map<int32_t, std::string> chapterNames;
  // By (chapter, start element); 0 otherwise.
  std::map<std::pair<int32_t, int32_t>, int32_t> pageNumbers;
  // Chapters without a catalogue entry of their own.
  std::set<int32_t> unlistedChapters;
  // Run while a chapter name is asked (the test changes the row meanwhile).
  std::function<void(const pf::Ref<QVBookMark>&)> whileAskingChapterName;

  // -- What was asked and told.
  std::vector<std::string> chapterNamesAsked;  // "chapter:start"
  std::vector<pf::Ref<QVBookMark>> wentTo;
  std::vector<pf::Ref<QVBookMark>> deleted;
  std::vector<std::pair<pf::Dictionary, int>> shared;
  int closed = 0;
  int bookShares = 0;
  std::vector<pf::Ref<QVOutline>> selectedOutlines;
  // Run on each of these (the test stands in for the screen's reactions).
  std::function<void(const pf::Ref<QVBookMark>&)> onGoto;
  std::function<void(const pf::Ref<QVOutline>&)> onOutline;

  std::optional<pf::String> chapterNameForBookMark(const pf::Ref<QVBookMark>& mark) override;
  int32_t pageNumForBookMark(const pf::Ref<QVBookMark>& mark) override;
  std::optional<bool> isChapterShowInCategoryList(int32_t chapterIndex) override;
  void gotoPageWithBookMark(const pf::Ref<QVBookMark>& mark) override;
  void didDeleteBookMark(const pf::Ref<QVBookMark>& mark) override;
  void shareWithContent_source(const pf::Dictionary& content, int source) override;
  void closeLeftView() override { ++closed; }
  void categoryViewController_didSelectedOutline(QVReaderCategoryViewController&,
                                                 const pf::Ref<QVOutline>& outline) override;
  void shareButtonClicked() override { ++bookShares; }
};

// A mark saved into BookMarks.
struct MarkSpec {
  int32_t type = QVBookMark::kTypeBookmark;
  int32_t chapter = 0;
  int32_t start = 0;
  std::string text = "text";
  std::string note = "";
  std::string chapterName = "";
  double addTime = 0;
  double cloudModifyTime = 0;
};
pf::Ref<QVBookMark> saveMark(const std::string& bookId, const MarkSpec& spec);

// The stored row of a mark (deleted rows too), or null.
pf::Ref<QVBookMark> storedMark(const std::string& bookId, int32_t chapter, int32_t start);

// A store book with a name, a description and an image-key cover.
pf::Ref<QVEBook> makeTestBook(const std::string& bookId);


// "rrggbb" of a colour ("none" for null), for comparing looks.
std::string hexOfColor(const pf::Ref<pf::gfx::Color>& color);
