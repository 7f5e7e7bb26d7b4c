// The selection menu, the marks it stores, and the note and footnote
// pop-ups, on the sample book through its kernel over the real mark table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/qv_font.h"
#include "foundation/uicolor_hex_value.h"
#include "app/screens/qv_navigation.h"
#include "app/screens/qv_neighbour_services.h"
#include "model/qv_database_manager.h"
#include "platform/core/class_registry.h"
#include "platform/core/json.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/navigation_controller.h"
#include "reader/controller/reader_selection_test_fixture.h"
#include "reader/marks/qv_note_pop_view_controller.h"
#include "reader/marks/qv_write_note_view_controller.h"

namespace {

using pf::Point;
using pf::Rect;
using pf::Ref;
using Direction = pf::ui::MenuControllerArrowDirection;

constexpr const char* kBook = "book-1";
// An entry of the sample book full of text (the first is its title page).
constexpr size_t kTextEntry = 1;

// Reads the marks afresh from the table, ordered by start index and without rows of type 0. A
// search that fails gives an empty vector just as an empty table does, so tests assert the size
// before they rely on an element.
std::vector<Ref<QVBookMark>> rows() {
  auto found = QVDatabaseManager::getUsingDBHelper()->search(
      *pf::classFor<QVBookMark>(), "bookId = ? AND type != 0", {pf::Value(kBook)}, "elementStartIndex");
  std::vector<Ref<QVBookMark>> out;
  for (const auto& o : found.value_or(QVDBHelper::Records{})) out.push_back(pf::cast<QVBookMark>(o));
  return out;
}

// Lists the action names logged so far, skipping records whose content is not a JSON dictionary.
// Reading them also checks each time: a value such as 12.5 contains a dot and fails the calling
// test.
std::vector<std::string> clickActions() {
  std::vector<std::string> out;
  for (const auto& c : QVNavigation::getAllClickRecords()) {
    auto parsed = pf::jsonParse(c->QVClickContent().utf8());
    if (!parsed || !parsed->dictionary()) continue;
    out.push_back(parsed->dictionary()->get("action").description());
    const std::string time = parsed->dictionary()->get("operateTime").description();
    EXPECT_EQ(time.find('.'), std::string::npos) << "whole seconds: " << time;
  }
  return out;
}

std::shared_ptr<QVStandInShareService> shares() {
  return std::dynamic_pointer_cast<QVStandInShareService>(qvShareService());
}

class MenuTest : public reader_test::SelectionFixture {
 protected:
  // A word as the kernel places it: the chapter's outline index and the start and end element
  // indices. storeMark writes the same numbers into a row, so the mark covers exactly what was
  // selected.
  struct Word {
    std::string text;
    int32_t chapter;
    int32_t start;
    int32_t end;
  };

  // Presses a word near `from` and lifts the finger: the new selection's
  // menu shows. Answers what the kernel says of the word.
  Word selectWord(Point from = {100, 60}) {
    const auto [p, rects] = wordNear(from);
    press(p)->lift();
    settle();
    // The location is read while the selection still stands. Menu commands such as underline or
    // copy clear it, so tests keep these numbers from before the tap.
    const auto loc = handler()->location();
    return {controller_->_selectedString(),
            static_cast<int32_t>(page()->page()->outline()->outlineIndex()),
            static_cast<int32_t>(loc->startIndex()), static_cast<int32_t>(loc->endIndex())};
  }
  // A mark stored at the place of `w`, shown on the page after a reload.
  Ref<QVBookMark> storeMark(const Word& w, const std::string& note, double cloud = 0) {
    auto m = pf::make<QVBookMark>();
    m->setBookId(kBook);
    // The note text alone decides the type: an empty string makes an underline, anything else a
    // note.
    m->setType(note.empty() ? QVBookMark::kTypeUnderline : QVBookMark::kTypeNote);
    m->setChapterIndex(w.chapter);
    m->setElementStartIndex(w.start);
    m->setElementEndIndex(w.end);
    // The prefix makes the stored passage differ from the word on the page, so a test can tell
    // whether a command used the row or the live selection.
    m->setText("原文：" + w.text);
    m->setNoteText(note);
    // A small fixed time serves as a tell-tale: if a command saved the row again with the current
    // time, the value would no longer be 100.
    m->setModifyTime(100);
    m->setCloudModifyTime(cloud);
    EXPECT_TRUE(m->saveToDatabase());
    return m;
  }
  void reloadMarks() {
    for (const auto& v : controller_->contentScrollView()->allContentPageViews()) {
      // Scroll view children that are not QVPageView fail the cast and are passed over, since only
      // page views have notes to reload.
      if (auto pv = std::dynamic_pointer_cast<QVPageView>(v)) pv->reloadNotesData();
    }
  }
  // The stored mark's menu over its passage, as the reading screen asks.
  void showEditMenu(const Ref<QVBookMark>& mark, Rect passage = pf::makeRect(60, 200, 120, 20)) {
    // The mark is set before the menu shows because the menu's commands work on the controller's
    // note: copy takes its stored passage and share its note text.
    controller_->setNote(mark);
    controller_->showEditNoteMenuControllerInRect(passage);
    settle();
  }
  bool selectionGone() {
    // A selection leaves traces in three places: the kernel's handler, the page's mask view and
    // the master's hits. Clearing only one or two of them does not count as gone.
    return handler()->selectedRects().empty() && page()->selectionMaskView()->selectedRects().empty() &&
           master()->selectionHits().empty();
  }
  Point windowCentre(const pf::ui::View& v) const {
    // A view's centre is given in its superview's coordinates, so the conversion starts from the
    // superview and not from the view itself.
    return v.superview()->convertPoint_toView(v.center(), window().get());
  }
  void goToTextPage() {
    const auto entries = controller_->kernel()->outlines();
    // A failed ASSERT here leaves only this helper, not the test that called it, so the caller
    // runs on with whatever page is showing.
    ASSERT_GT(entries.size(), kTextEntry);
    controller_->setCurPageViewWithOutline_pageIndex(entries[kTextEntry], 0);
    ASSERT_TRUE(settleAll());
    ASSERT_EQ(page()->page()->outline()->outlineIndex(), kTextEntry);
  }
  Ref<QVWriteNoteViewController> presentedWriter() const {
    auto chain = presentedChain();
    // The chain holds one controller when nothing is presented. The writer is looked for as the
    // top of a navigation controller at the chain's end, and a miss at any step gives null, so
    // tests can also use this to see that the writer has closed.
    if (chain.size() < 2) return nullptr;
    auto nav = pf::cast<pf::ui::NavigationController>(chain.back());
    return nav ? pf::cast<QVWriteNoteViewController>(nav->topViewController()) : nullptr;
  }
};

// -- The menus

TEST_F(MenuTest, TheMenuSitsByThePassage) {
  openSample();
  controller_->becomeFirstResponder();
  const auto mask = page()->selectionMaskView();
  const double bottom = mask->bounds().maxY();
  // In each case the target starts half the passage's width further right: 40 + 100 / 2 = 90. Near
  // the top the arrow points up and the target starts at the passage's lower edge, 30 + 20 = 50.
  // The 250-high passage gets the default arrow and its own middle, 100 + 125 = 225. Near the
  // bottom the target moves up by 20, from bottom - 90 to bottom - 110, while in mid-page it stays
  // at 200. The 20-high passages get a target 40 high.
  struct Case {
    Rect passage;
    Direction direction;
    Rect target;
  } cases[] = {
      {pf::makeRect(40, 30, 100, 20), Direction::Up, pf::makeRect(90, 50, 100, 40)},
      {pf::makeRect(40, 100, 100, 250), Direction::Default, pf::makeRect(90, 225, 100, 250)},
      {pf::makeRect(40, bottom - 90, 100, 20), Direction::Down, pf::makeRect(90, bottom - 110, 100, 40)},
      {pf::makeRect(40, 200, 100, 20), Direction::Down, pf::makeRect(90, 200, 100, 40)},
  };
  const auto menu = controller_->menuController();
  for (const auto& c : cases) {
    controller_->_showSelectionMenu_inAera_onView(menu, c.passage, mask);
    EXPECT_EQ(menu->arrowDirection(), c.direction);
    EXPECT_EQ(menu->targetRect(), c.target);
    EXPECT_TRUE(menu->isMenuVisible());
  }
}

TEST_F(MenuTest, ANewSelectionAndAStoredMarkOfferTheirItemsInOrder) {
  openSample();
  const Word w = selectWord();
  // The titles are underline, note, share, copy and dictionary. Over a stored mark, underline and
  // dictionary drop out and delete comes first.
  const std::vector<pf::String> fresh{"划线", "笔记", "分享", "复制", "字典"};
  EXPECT_EQ(menuItems(), fresh);
  showEditMenu(storeMark(w, "批注"));
  const std::vector<pf::String> stored{"删除", "笔记", "分享", "复制"};
  EXPECT_EQ(menuItems(), stored);
}

TEST_F(MenuTest, CopyPutsTheSelectionOrTheStoredPassageOnThePasteboard) {
  openSample();
  const Word w = selectWord();
  // With an empty word the pasteboard comparison below could pass without anything having been
  // copied.
  ASSERT_FALSE(w.text.empty());
  ASSERT_TRUE(tapMenuItem("复制"));
  settle();
  EXPECT_EQ(pasteboard()->string(), w.text);
  EXPECT_TRUE(controller_->isShowingTip());
  EXPECT_TRUE(selectionGone());

  // A stored note copies its passage, not its note.
  showEditMenu(storeMark(w, "我的批注"));
  ASSERT_TRUE(tapMenuItem("复制"));
  EXPECT_EQ(pasteboard()->string(), "原文：" + w.text);
  EXPECT_EQ(clickActions(), (std::vector<std::string>{"copyInReading", "copyInReading"}));
}

TEST_F(MenuTest, DeleteRemovesAnUnsyncedMarkAndMarksASyncedOne) {
  openSample();
  const Word w = selectWord();
  // A cloud time of 0 stands for a mark the server never had, and any other value for one it
  // knows. The first row may simply vanish; the second must stay as a deleted row so that the
  // deletion can still be synced.
  for (const double cloud : {0.0, 7000.0}) {
    SCOPED_TRACE(cloud);
    ASSERT_TRUE(QVDatabaseManager::getUsingDBHelper()->execute("DELETE FROM BookMarks"));
    storeMark(w, "删掉的批注", cloud);
    reloadMarks();
    // The mark has to be visible first, or the empty page checked at the end of the round would
    // prove nothing.
    ASSERT_FALSE(page()->selectionMaskView()->notesRects().empty());
    showEditMenu(rows()[0]);
    ASSERT_TRUE(tapMenuItem("删除"));
    EXPECT_EQ(controller_->note(), nullptr);
    if (cloud == 0) {
      EXPECT_TRUE(rows().empty());
    } else {
      ASSERT_EQ(rows().size(), 1u);
      EXPECT_EQ(rows()[0]->statusForSync(), QVBookMark::kSyncDeleted);
    }
    // The page no longer shows it.
    EXPECT_TRUE(page()->selectionMaskView()->notesRects().empty());
    EXPECT_TRUE(page()->notesButtons().empty());
  }
  // Clearing BookMarks between rounds leaves the click records alone, so both deletions are
  // counted here.
  EXPECT_EQ(clickActions(), (std::vector<std::string>{"delNoteInReading", "delNoteInReading"}));
}

TEST_F(MenuTest, UnderlineStoresTheKernelsPlaceAndShowsAfterReload) {
  openSample();
  const Word w = selectWord();
  ASSERT_TRUE(tapMenuItem("划线"));
  settle();
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->type(), QVBookMark::kTypeUnderline);
  EXPECT_EQ(stored[0]->chapterIndex(), w.chapter);
  EXPECT_EQ(stored[0]->elementStartIndex(), w.start);
  EXPECT_EQ(stored[0]->elementEndIndex(), w.end);
  EXPECT_EQ(stored[0]->text(), pf::String(w.text));
  EXPECT_TRUE(stored[0]->noteText().isEmpty());
  EXPECT_TRUE(selectionGone());
  EXPECT_FALSE(page()->selectionMaskView()->notesRects().empty());
  EXPECT_TRUE(page()->notesButtons().empty()) << "an underline has no marker";
  EXPECT_EQ(clickActions(), std::vector<std::string>{"doLineInReading"});
}

TEST_F(MenuTest, SharingASelectionAlsoUnderlinesItAndAStoredNoteStaysAsItIs) {
  openSample();
  const Word w = selectWord();
  ASSERT_TRUE(tapMenuItem("分享"));
  settle();
  ASSERT_EQ(shares()->calls.size(), 1u);
  const auto& first = shares()->calls[0].arguments;
  // Argument 0 is the dictionary of shared content and argument 2 tells the kinds apart: 0 for a
  // bare passage, 1 for one with a note. The bookNote key is left out, not sent empty, when there
  // is no note.
  EXPECT_EQ(first[2].intValue(), 0);
  EXPECT_EQ(first[0].dictionary()->get("content").description(), w.text);
  EXPECT_FALSE(first[0].dictionary()->contains("bookNote"));
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]->type(), QVBookMark::kTypeUnderline);
  EXPECT_TRUE(selectionGone());

  // Sharing the passage again once it carries a note.
  ASSERT_TRUE(QVDatabaseManager::getUsingDBHelper()->execute("DELETE FROM BookMarks"));
  auto note = storeMark(w, "共勉", 9000);
  showEditMenu(note);
  ASSERT_TRUE(tapMenuItem("分享"));
  settle();
  ASSERT_EQ(shares()->calls.size(), 2u);
  const auto& second = shares()->calls[1].arguments;
  EXPECT_EQ(second[2].intValue(), 1);
  EXPECT_EQ(second[0].dictionary()->get("bookNote").description(), "共勉");
  EXPECT_EQ(second[0].dictionary()->get("content").description(), "原文：" + w.text);
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->type(), QVBookMark::kTypeNote);
  EXPECT_EQ(stored[0]->noteText(), pf::String("共勉"));
  // Status 0 together with the unchanged time of 100 shows that sharing did not save the row
  // again, so the note is not queued for another sync.
  EXPECT_EQ(stored[0]->statusForSync(), 0);
  EXPECT_EQ(stored[0]->modifyTime(), 100);
}

TEST_F(MenuTest, UnderliningANotedPassageKeepsTheNote) {
  openSample();
  const Word w = selectWord();
  // The row is written while the selection's menu is still open, so the underline command meets a
  // note already stored at the very same place. It must neither add a second row nor turn the note
  // into an underline.
  storeMark(w, "别擦掉", 9000);
  ASSERT_TRUE(tapMenuItem("划线"));
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->type(), QVBookMark::kTypeNote);
  EXPECT_EQ(stored[0]->noteText(), pf::String("别擦掉"));
  EXPECT_EQ(stored[0]->statusForSync(), 0);
}

TEST_F(MenuTest, NoteOpensTheWriterWhoseNoteShowsAMarkerOnThePage) {
  openSample();
  const Word w = selectWord();
  ASSERT_TRUE(tapMenuItem("笔记"));
  advance(1);
  settle();
  auto writer = presentedWriter();
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->content(), pf::String(w.text));
  // Null means the writer starts a new note; when it is opened from an existing note's pop-up,
  // editNote holds that note.
  EXPECT_EQ(writer->editNote(), nullptr);
  typeText("学而不思则罔");
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Right, 0));
  advance(1);
  settle();
  EXPECT_EQ(presentedWriter(), nullptr);
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->type(), QVBookMark::kTypeNote);
  EXPECT_EQ(stored[0]->elementStartIndex(), w.start);
  EXPECT_EQ(stored[0]->noteText(), pf::String("学而不思则罔"));
  EXPECT_EQ(page()->notesButtons().size(), 1u);
  EXPECT_TRUE(master()->selectionHits().empty());
  EXPECT_EQ(clickActions(), std::vector<std::string>{"doNoteInReading"});
}

TEST_F(MenuTest, DictionaryOpensTheReferenceScreenForTheSelectedTerm) {
  openSample();
  const Word w = selectWord();
  // The empty text makes this an underline. Setting it on the controller before the menu shows
  // gives the later null check on note() something to prove: the dictionary command lets go of the
  // mark.
  controller_->setNote(storeMark(w, ""));
  controller_->showAddNoteMenuControllerInRect(pf::makeRect(60, 200, 40, 20));
  // The length is kept so that closing the dictionary can be checked as a return to the same
  // chain, whatever its length was.
  const size_t chainBefore = presentedChain().size();
  ASSERT_TRUE(tapMenuItem("字典"));
  advance(1);
  settle();
  auto dictionary = std::dynamic_pointer_cast<QVStandInDictionaryService>(qvDictionaryService());
  ASSERT_EQ(dictionary->calls.size(), 1u);
  EXPECT_EQ(dictionary->calls[0].arguments[0].description(), w.text);
  auto nav = pf::cast<pf::ui::NavigationController>(presentedChain().back());
  ASSERT_NE(nav, nullptr);
  EXPECT_TRUE(nav->isNavigationBarHidden());
  EXPECT_EQ(controller_->note(), nullptr);
  EXPECT_TRUE(selectionGone());
  EXPECT_EQ(clickActions(), std::vector<std::string>{"hitDictionary"});

  // The screen defines what it knows of the selection (the sample's text is
  // common characters) and its own button takes it away again.
  const auto entries = dictionary->entriesForTerm(pf::String(w.text));
  ASSERT_FALSE(entries.empty()) << w.text;
  auto labelWith = [this](const std::string& text) {
    // The text is captured by value, so the predicate holds its own copy. Hidden labels are
    // skipped, because a not-found label could be in the tree without being shown.
    return findView([text](const pf::ui::View& v) {
      auto label = dynamic_cast<const pf::ui::Label*>(&v);
      return label && !label->isHidden() && label->text().utf8().find(text) != std::string::npos;
    });
  };
  EXPECT_NE(labelWith(entries[0].pinyin + "\n" + entries[0].definition), nullptr);
  EXPECT_EQ(labelWith(QVStandInDictionaryService::kNotFoundText), nullptr);
  auto close = findButton(pf::String(QVStandInDictionaryService::kCloseTitle));
  ASSERT_NE(close, nullptr);
  // The point comes from the button's own bounds and is therefore converted from the button,
  // unlike windowCentre, which starts from the superview.
  tap(close->convertPoint_toView(pf::Point{close->bounds().width() / 2, close->bounds().height() / 2}, nullptr));
  advance(1);
  settle();
  EXPECT_EQ(presentedChain().size(), chainBefore) << "the dictionary is gone";
  EXPECT_EQ(pf::cast<pf::ui::NavigationController>(presentedChain().back()), nullptr);
}

// The word list answers common characters and words, a term it lacks by its
// characters, and nothing for text it holds no character of.
TEST_F(MenuTest, TheDictionaryStandInAnswersFromItsWordList) {
  QVStandInDictionaryService dictionary;
  struct Case {
    const char* term;
    std::vector<std::string> terms;
  };
  // The cases fix the order of the lookup. Surrounding blanks are trimmed and a term the list
  // holds is answered whole, so 不亦乐乎 gives one entry. 学而不思 is not held and gives four, one per
  // character. A repeated character is answered once, so 不不 gives a single entry, and xyz gives
  // none.
  const Case cases[] = {
      {"不", {"不"}},
      {"学习", {"学习"}},
      {" 不亦乐乎\n", {"不亦乐乎"}},
      {"学而不思", {"学", "而", "不", "思"}},
      {"不不", {"不"}},
      {"xyz", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& e : dictionary.entriesForTerm(pf::String(c.term))) {
      got.push_back(e.term);
      EXPECT_FALSE(e.definition.empty()) << e.term;
      EXPECT_FALSE(e.pinyin.empty()) << e.term;
    }
    EXPECT_EQ(got, c.terms) << c.term;
  }
  EXPECT_NE(dictionary.entriesForTerm(pf::String("不"))[0].definition.find("否定"), std::string::npos);
}

TEST_F(MenuTest, ADraggedUnderlineIsStoredAtTheKernelsPlace) {
  openSample();
  const auto [p, rects] = wordNear({100, 60});
  auto f = press(p);
  const Point end{p.x + 60, p.y + 50};
  f->moveTo(toWindow({p.x, p.y + 10}));
  f->moveTo(toWindow(end));
  // The finger is still down here. Lifting it after a drag stores the underline at once, with no
  // menu item tapped, so the expected place has to be read before the lift.
  const auto loc = handler()->location();
  const int32_t start = static_cast<int32_t>(loc->startIndex());
  const int32_t last = static_cast<int32_t>(loc->endIndex());
  f->lift();
  settle();
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->type(), QVBookMark::kTypeUnderline);
  EXPECT_EQ(stored[0]->elementStartIndex(), start);
  EXPECT_EQ(stored[0]->elementEndIndex(), last);
  EXPECT_FALSE(page()->selectionMaskView()->notesRects().empty());
}

// -- Pop-ups

TEST_F(MenuTest, PopUpSizesFollowTheText) {
  openSample();
  const auto font = QVFont::systemFontOfSize(14);
  const pf::Size one = controller_->popoverContentSizeWithContent_font("注", font);
  EXPECT_GE(one.width, 50);
  EXPECT_GE(one.height, 40);
  const pf::Size empty = controller_->popoverContentSizeWithContent_font("", font);
  // Empty text gets exactly the smallest size, 50 by 40, the same floor the one-character note is
  // held to above.
  EXPECT_EQ(empty, (pf::Size{50, 40}));
  std::string lots;
  // Seven characters repeated 200 times make 1,400, far more than fits, so the height must stop at
  // exactly a third of the view.
  for (int i = 0; i < 200; ++i) lots += "很长的注释文字";
  const pf::Size big = controller_->popoverContentSizeWithContent_font(pf::String(lots), font);
  EXPECT_EQ(big.height, controller_->view()->bounds().height() / 3);
  EXPECT_LE(big.width, 320);
}

TEST_F(MenuTest, AFootnotePopUpShowsItsTextAndIgnoresTaps) {
  openSample();
  controller_->showFootNotePopWithContent_fromPoint("子曰：注释在此。", {160, 200});
  advance(0.5);
  const auto popover = controller_->popover();
  ASSERT_NE(popover, nullptr);
  ASSERT_TRUE(popover->isPopoverVisible());
  auto pop = pf::cast<QVNotePopViewController>(popover->contentController());
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(pop->textView()->text(), pf::String("子曰：注释在此。"));
  // A footnote is black on a pale yellow bubble with a brown border, while a reader's note is
  // white on dark grey. The colours are how the tests tell the two kinds of pop-up apart.
  EXPECT_EQ(UIColor_HexValue::hexRGBValue(popover->theme().fillTopColor), 0xFFF2B2u);
  EXPECT_EQ(UIColor_HexValue::hexRGBValue(popover->theme().borderColor), 0x805229u);
  EXPECT_EQ(UIColor_HexValue::hexRGBValue(pop->textView()->textColor()), 0x000000u);
  const Rect bubble = popover->popoverFrame();
  tap({bubble.minX() + bubble.width() / 2, bubble.minY() + bubble.height() / 2});
  settle();
  EXPECT_TRUE(popover->isPopoverVisible());
  EXPECT_EQ(presentedChain().size(), 1u);
  // A tap outside dismisses it and the controller forgets it.
  tap({10, 540});
  advance(0.5);
  EXPECT_EQ(controller_->popover(), nullptr);
  // The test's own reference keeps the content controller alive after the pop-up is forgotten, so
  // its view can still be asked whether it left the window.
  EXPECT_EQ(pop->view()->window(), nullptr);
}

TEST_F(MenuTest, ReopenedMarksShowAndTheirMarkerOpensTheNote) {
  openSample();
  goToTextPage();
  const Word underlined = selectWord({100, 60});
  ASSERT_TRUE(tapMenuItem("划线"));
  std::vector<int32_t> starts{underlined.start};
  for (const auto& [y, text] : {std::pair{120.0, "第二条"}, std::pair{180.0, "第三条"}}) {
    const Word w = selectWord({100, y});
    // Three rows are expected later, so each press must land on a different word. A second mark at
    // the same start could meet the row already there instead of adding one.
    ASSERT_EQ(std::count(starts.begin(), starts.end(), w.start), 0) << "a word of its own";
    starts.push_back(w.start);
    ASSERT_TRUE(tapMenuItem("笔记"));
    advance(1);
    settle();
    typeText(text);
    ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Right, 0));
    advance(1);
    settle();
  }
  ASSERT_EQ(rows().size(), 3u);

  // The book again, on the same database.
  controller_ = nullptr;
  // Work still pending from the released controller is run out before the book opens again, so
  // what shows afterwards comes from the database.
  settleAll();
  openSample();
  goToTextPage();
  // Two markers for three marks, because the underline has none. The highlight count is only a
  // lower bound, since one mark may cover several rectangles.
  ASSERT_EQ(page()->notesButtons().size(), 2u);
  EXPECT_GE(page()->selectionMaskView()->notesRects().size(), 3u);

  const auto& marker = page()->notesButtons()[0];
  tap(windowCentre(*marker));
  advance(0.5);
  auto popover = controller_->popover();
  ASSERT_NE(popover, nullptr);
  auto pop = pf::cast<QVNotePopViewController>(popover->contentController());
  ASSERT_NE(pop, nullptr);
  const auto mark = pf::cast<QVBookMark>(pop->userInfo());
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(pop->textView()->text(), mark->noteText());
  EXPECT_EQ(UIColor_HexValue::hexRGBValue(popover->theme().fillTopColor), 0x373737u);
  EXPECT_EQ(UIColor_HexValue::hexRGBValue(pop->textView()->textColor()), 0xFFFFFFu);

  // The other marker replaces the pop-up.
  controller_->noteButton_clickedInPageView(page()->notesButtons()[1].get(), *page());
  auto replaced = controller_->popover();
  ASSERT_NE(replaced, popover);
  EXPECT_FALSE(popover->isPopoverVisible());
  auto pop2 = pf::cast<QVNotePopViewController>(replaced->contentController());
  // The start index identifies the mark, as the words were checked to be distinct. Comparing it
  // shows that the new pop-up carries the other note and not the same one reopened.
  EXPECT_NE(pf::cast<QVBookMark>(pop2->userInfo())->elementStartIndex(), mark->elementStartIndex());

  // A tap on the pop-up opens the writer with the note.
  advance(0.5);
  const Rect bubble = replaced->popoverFrame();
  // Unlike a footnote's pop-up, a note's reacts to a tap inside it: the pop-up goes away and the
  // writer opens on that note.
  tap({bubble.minX() + bubble.width() / 2, bubble.minY() + bubble.height() / 2});
  advance(1);
  settle();
  auto writer = presentedWriter();
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->editNote()->elementStartIndex(), pf::cast<QVBookMark>(pop2->userInfo())->elementStartIndex());
  EXPECT_EQ(writer->noteView()->text(), pf::cast<QVBookMark>(pop2->userInfo())->noteText());
  EXPECT_EQ(controller_->popover(), nullptr);
}

// -- Pictures for a person to look at: real text, a page full of it.

class MenuPictureTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // The metrics switch is static and so shared with the tests that run afterwards. These
    // pictures need real glyph widths, and TearDown must turn fixed metrics back on or later
    // layout would change.
    pf::gfx::TextLayout::setUsesFixedMetrics(false);
  }
  void TearDown() override {
    pf::gfx::TextLayout::setUsesFixedMetrics(true);
    MenuTest::TearDown();
  }
  void openTextPage() {
    openSample();
    goToTextPage();
  }
};

TEST_F(MenuPictureTest, MenusAndTheWriter) {
  openTextPage();
  const Word w = selectWord({100, 200});
  ASSERT_EQ(menuItems().size(), 5u);
  saveSnapshot(*window(), "menu_new_selection");
  ASSERT_TRUE(tapMenuItem("笔记"));
  advance(1);
  settle();
  ASSERT_NE(presentedWriter(), nullptr);
  typeText("学而时习之，温故而知新。");
  // The typed text is set out by the next layout pass.
  window()->layoutIfNeeded();
  saveSnapshot(*window(), "writer_with_keyboard");
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Right, 0));
  advance(1);
  settle();
  ASSERT_EQ(rows().size(), 1u);
  // Over the note's passage on the page, as the reading screen shows it.
  ASSERT_EQ(page()->notesButtons().size(), 1u);
  // The marker button carries the note as laid out on this page, with its rectangles. The first of
  // them places the menu over the real passage, where other tests use a made-up one.
  auto shown = pf::cast<QVReadNote>(page()->notesButtons()[0]->note());
  ASSERT_TRUE(shown && !shown->rects().empty());
  showEditMenu(rows()[0], shown->rects().front());
  ASSERT_EQ(menuItems().size(), 4u);
  saveSnapshot(*window(), "menu_stored_mark");
  EXPECT_EQ(rows()[0]->elementStartIndex(), w.start);
}

TEST_F(MenuPictureTest, MarksAndPopUpsByDayAndAtNight) {
  openTextPage();
  selectWord({100, 60});
  ASSERT_TRUE(tapMenuItem("划线"));
  const Word w = selectWord({100, 200});
  // As after a store: the marks reload and the selection goes.
  controller_->didSaveNote(storeMark(w, "有朋自远方来，不亦乐乎？这是一条读书笔记。"));
  controller_->_hideSelectionMenu();
  advance(0.5);
  ASSERT_EQ(page()->notesButtons().size(), 1u);
  saveSnapshot(*window(), "marks_by_day");
  tap(windowCentre(*page()->notesButtons()[0]));
  advance(0.5);
  ASSERT_NE(controller_->popover(), nullptr);
  saveSnapshot(*window(), "note_popup");
  controller_->showFootNotePopWithContent_fromPoint("注：此处为脚注的文字，说明原文的出处。", {160, 300});
  advance(0.5);
  saveSnapshot(*window(), "footnote_popup");
  // Dismissing without animation takes the footnote away at once, so it does not linger into the
  // night picture.
  controller_->popover()->dismissPopoverAnimated(false);

  controller_->setBackgroundColor_foregroundColor(pf::gfx::Color::colorWithHex(0x1E1E1E),
                                                  pf::gfx::Color::colorWithHex(0x8C8C8C));
  ASSERT_TRUE(settleAll());
  // New colours make the pages draw again, and the marks must survive that: one marker for the
  // note, and at least two highlights, for the underline and the note.
  EXPECT_EQ(page()->notesButtons().size(), 1u);
  EXPECT_GE(page()->selectionMaskView()->notesRects().size(), 2u);
  window()->layoutIfNeeded();
  saveSnapshot(*window(), "marks_at_night");
}

}  // namespace
