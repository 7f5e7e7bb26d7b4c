/*
 * Answers the panel's questions from maps and sets that a test fills, and logs its calls in public
 * vectors for the test to compare. Where a hook is set, it runs after the call has been logged, so
 * it already sees the new entry. The free functions store marks and read them back through the
 * database, independently of the host.
 */
#include "reader/marks/marks_test_host.h"

#include <cmath>

#include "app/screens/qv_navigation.h"
#include "model/qv_book_mark_database_manager.h"
#include "platform/core/format.h"

std::optional<pf::String> MarksTestHost::chapterNameForBookMark(const pf::Ref<QVBookMark>& mark) {
  chapterNamesAsked.push_back(pf::format("%d:%d", mark->chapterIndex(), mark->elementStartIndex()));
  // Runs before the lookup, so changes the hook makes to the mark or to chapterNames already count
  // for this answer.
  if (whileAskingChapterName) whileAskingChapterName(mark);
  auto it = chapterNames.find(mark->chapterIndex());
  if (it == chapterNames.end()) return std::nullopt;
  return pf::String(it->second);
}

int32_t MarksTestHost::pageNumForBookMark(const pf::Ref<QVBookMark>& mark) {
  auto it = pageNumbers.find({mark->chapterIndex(), mark->elementStartIndex()});
  // A mark with no entry gets 0, which the bookmark cell shows as an empty page number.
  return it == pageNumbers.end() ? 0 : it->second;
}

std::optional<bool> MarksTestHost::isChapterShowInCategoryList(int32_t chapterIndex) {
  // The answer always holds a value: true unless the test has put the chapter into
  // unlistedChapters.
  return unlistedChapters.count(chapterIndex) == 0;
}

void MarksTestHost::gotoPageWithBookMark(const pf::Ref<QVBookMark>& mark) {
  wentTo.push_back(mark);
  if (onGoto) onGoto(mark);
}

void MarksTestHost::didDeleteBookMark(const pf::Ref<QVBookMark>& mark) { deleted.push_back(mark); }

void MarksTestHost::shareWithContent_source(const pf::Dictionary& content, int source) {
  shared.emplace_back(content, source);
  QVNavigation::openShareThirdPlatViewWithDic_delegate_from(content, self(), source);
}

void MarksTestHost::categoryViewController_didSelectedOutline(QVReaderCategoryViewController&,
                                                              const pf::Ref<QVOutline>& outline) {
  selectedOutlines.push_back(outline);
  if (onOutline) onOutline(outline);
}

pf::Ref<QVBookMark> saveMark(const std::string& bookId, const MarkSpec& spec) {
  auto m = pf::make<QVBookMark>();
  m->setBookId(pf::String(bookId));
  m->setType(spec.type);
  m->setChapterIndex(spec.chapter);
  m->setChapterName(pf::String(spec.chapterName));
  m->setElementStartIndex(spec.start);
  // A bookmark has only a start; a note covers a range, so a start of 10 gives an end of 15.
  m->setElementEndIndex(spec.type == QVBookMark::kTypeBookmark ? 0 : spec.start + 5);
  m->setText(pf::String(spec.text));
  m->setNoteText(pf::String(spec.note));
  m->setAddTime(spec.addTime);
  m->setModifyTime(spec.addTime);
  m->setCloudModifyTime(spec.cloudModifyTime);
  // Only bookmarks are stored as added for sync; notes get 0.
  m->setStatusForSync(spec.type == QVBookMark::kTypeBookmark ? QVBookMark::kSyncAdded : 0);
  return m->saveToDatabase() ? m : nullptr;
}

pf::Ref<QVBookMark> storedMark(const std::string& bookId, int32_t chapter, int32_t start) {
  // Bookmarks are searched before notes, so when both share a chapter and a start element the
  // bookmark is returned.
  for (auto list : {QVBookMarkDatabaseManager::bookmarksForBook_orderBy_includeDeleted(bookId, 0, true),
                    QVBookMarkDatabaseManager::notesForBook_orderBy_includeDeleted(bookId, 0, true)}) {
    // A query without a result counts as an empty list, and the search goes on with the next one.
    for (const auto& m : list.value_or(std::vector<pf::Ref<QVBookMark>>{})) {
      if (m->chapterIndex() == chapter && m->elementStartIndex() == start) return m;
    }
  }
  return nullptr;
}

pf::Ref<QVEBook> makeTestBook(const std::string& bookId) {
  auto book = pf::make<QVEBook>();
  book->setBookId(pf::String(bookId));
  book->setName(pf::String("论语"));
  book->setDesc(pf::String("孔子及其弟子的言行"));
  book->setCover(pf::String("READER_PAGE_BOOKMARK"));
  return book;
}


std::string hexOfColor(const pf::Ref<pf::gfx::Color>& color) {
  if (!color) return "none";
  // Rounds because 50 / 255 * 255 may come out just under 50, which a plain cast would cut to 49.
  auto byte = [](double v) { return static_cast<int>(std::lround(v * 255)); };
  return pf::format("%02x%02x%02x", byte(color->red()), byte(color->green()), byte(color->blue()));
}
