// The note writer over the real mark table: typing through the keyboard
// stand-in, its limits, the rows it stores for new and edited marks, and
// what it does when the place is already marked or the store is refused.
#include "reader/marks/qv_write_note_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frame/qv_navigation_view_controller.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_editing.h"

namespace {

using pf::Ref;

// Rows are stored and searched under this one id, so rows() sees what a test's writer or storeRow
// put in the table and nothing filed under another book.
constexpr const char* kBook = "2001";

// Keeps the marks in the order the writer reported them. The writer holds its delegate only
// weakly, so the fixture's recorder_ must keep this object alive for as long as a store may
// happen.
class Recorder : public pf::Object, public QVWriteNoteDelegate {
 public:
  void didSaveNote(const Ref<QVBookMark>& mark) override { saved.push_back(mark); }
  std::vector<Ref<QVBookMark>> saved;
};

// One page's part of a selection: entry `chapter` of the outlines, the
// elements [start, end].
Ref<QVSelectionHandler> part(uint32_t chapter, const std::string& title, uint32_t start,
                             uint32_t end) {
  // Builds the chain that a store reads back: the handler's location gives the page, the page
  // gives the outline entry, and the entry gives the chapter's index and name. The start and end
  // are set on the location itself.
  auto outline = pf::make<QVOutline>();
  outline->setOutlineIndex(chapter);
  outline->setText(title);
  auto page = pf::make<QVBookPage>();
  page->setOutline(outline);
  auto handler = pf::make<QVSelectionHandler>();
  handler->location()->setPage(page);
  handler->location()->setStartIndex(start);
  handler->location()->setEndIndex(end);
  return handler;
}

// Reads the table afresh on each call, so a test sees what reached the database and not what a
// mark object in memory holds. A failed search gives an empty list, the same as no rows.
std::vector<Ref<QVBookMark>> rows() {
  auto found = QVDatabaseManager::getUsingDBHelper()->search(*pf::classFor<QVBookMark>(),
                                                             "bookId = ?", {pf::Value(kBook)},
                                                             "elementStartIndex");
  std::vector<Ref<QVBookMark>> out;
  for (const auto& o : found.value_or(QVDBHelper::Records{})) out.push_back(pf::cast<QVBookMark>(o));
  return out;
}

// Puts a row in place without going through the writer. The chapter index is fixed at 3, so the
// row has the same key as a selection made with part(3, ..., start, end), which is how the tests
// set up a place already marked.
Ref<QVBookMark> storeRow(int32_t type, int32_t start, int32_t end, const std::string& note,
                         double cloud, int32_t status) {
  auto m = pf::make<QVBookMark>();
  m->setBookId(kBook);
  m->setType(type);
  m->setChapterIndex(3);
  m->setChapterName("第三章");
  m->setElementStartIndex(start);
  m->setElementEndIndex(end);
  m->setText("原文");
  m->setNoteText(note);
  // Both times are far below any present time, so a modifyTime above 100 later shows that an edit
  // has renewed it.
  m->setAddTime(100);
  m->setModifyTime(100);
  m->setCloudModifyTime(cloud);
  m->setStatusForSync(status);
  EXPECT_TRUE(m->saveToDatabase());
  return m;
}

// Here n counts copies, not bytes: 990 copies of "字" are 990 UTF-16 units but 2970 bytes of UTF-8.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class WriterTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerModelClasses();
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    recorder_ = pf::make<Recorder>();
    // A plain controller over which the editor is presented. It stays at the bottom when the
    // editor closes, and one test dismisses the editor through it.
    root_ = pf::make<pf::ui::ViewController>(&pf::ui::ViewController::init);
    window()->setRootViewController(root_);
  }

  // A writer for a new note on `handles`, presented as the page controller
  // presents it, with the keyboard up.
  Ref<QVWriteNoteViewController> open(std::vector<Ref<QVSelectionHandler>> handles,
                                      Ref<QVBookMark> edit = nullptr) {
    Ref<pf::ui::NavigationController> navigation;
    auto writer = QVWriteNoteViewController::writerWithNavigationController(&navigation);
    EXPECT_TRUE(writer && navigation);
    writer->setDelegate(recorder_);
    writer->setBookId(kBook);
    // A stored mark already carries its place, so an editor for one gets no selection and
    // `handles` is ignored. Passage and note are handed over separately from the mark, as the
    // editor takes them from its own fields.
    if (edit) {
      writer->setEditNote(edit);
      writer->setContent(edit->text());
      writer->setNote(edit->noteText());
    } else {
      writer->setContent("学而时习之，不亦说乎");
      writer->setNote("");
      writer->setSelectedHandles(std::move(handles));
    }
    // The presentation is animated. The clock is moved on and the pending work settled before
    // returning, so that the editor is up and its text box has the keyboard when the test starts
    // typing.
    root_->presentViewController_animated_completion(navigation, true, nullptr);
    advance(1);
    settle();
    return writer;
  }
  // A writer that is never presented. Its view is not loaded, so it has no text box, and what it
  // stores is the text given to setNote: "" here, hence an underline unless a test sets another
  // note.
  Ref<QVWriteNoteViewController> hidden(std::vector<Ref<QVSelectionHandler>> handles) {
    auto writer = pf::make<QVWriteNoteViewController>(&QVWriteNoteViewController::init);
    writer->setDelegate(recorder_);
    writer->setBookId(kBook);
    writer->setContent("有朋自远方来");
    writer->setNote("");
    writer->setSelectedHandles(std::move(handles));
    return writer;
  }
  // The chain counts the root controller too, so a length of 1 means that nothing is presented
  // over it.
  bool isOpen() const { return presentedChain().size() > 1; }
  // Presses nothing itself: it gives a dismissal already begun the time to finish. After a refused
  // store it serves the opposite purpose, showing that the editor is still there once a dismissal
  // would have ended.
  void leave() {
    advance(1);
    settle();
  }
  // A touch on the screen below the text box.
  void touchOutside() {
    // Such a touch ends the editing, and the end of editing is the moment at which an overlong
    // text is cut.
    tap({160, 540});
    settle();
  }
  // Makes the database itself fail, so the writer meets a real error. Inserts and updates are both
  // aborted, which covers new and edited marks alike, while reading still works and rows() can be
  // used meanwhile. Calls must alternate between true and false: creating a trigger that exists,
  // or dropping one that does not, is an SQL error.
  void refuseStores(bool on) {
    auto helper = QVDatabaseManager::getUsingDBHelper();
    if (on) {
      ASSERT_TRUE(helper->execute(
          "CREATE TRIGGER refuseInsert BEFORE INSERT ON BookMarks BEGIN SELECT RAISE(ABORT, 'full'); END"));
      ASSERT_TRUE(helper->execute(
          "CREATE TRIGGER refuseUpdate BEFORE UPDATE ON BookMarks BEGIN SELECT RAISE(ABORT, 'full'); END"));
    } else {
      ASSERT_TRUE(helper->execute("DROP TRIGGER refuseInsert"));
      ASSERT_TRUE(helper->execute("DROP TRIGGER refuseUpdate"));
    }
  }

  Ref<Recorder> recorder_;
  Ref<pf::ui::ViewController> root_;
};

// -- New notes

class WriterLeaveTest : public WriterTest, public ::testing::WithParamInterface<pf::testing::BarSide> {};

TEST_P(WriterLeaveTest, EitherButtonStoresATwoPageSelectionAsOneNote) {
  // Two adjoining parts, 40 to 90 and 91 to 130, must become a single row from 40 to 130.
  auto writer = open({part(3, "第三章", 40, 90), part(3, "第三章", 91, 130)});
  EXPECT_TRUE(writer->noteView()->isFirstResponder());
  typeText("温故而知新");
  ASSERT_TRUE(tapBarButton(GetParam(), 0));
  leave();
  EXPECT_FALSE(isOpen());
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  const auto& m = stored[0];
  EXPECT_EQ(m->type(), QVBookMark::kTypeNote);
  EXPECT_EQ(m->noteText(), pf::String("温故而知新"));
  EXPECT_EQ(m->text(), pf::String("学而时习之，不亦说乎"));
  // The first page's start and chapter, the last page's end.
  EXPECT_EQ(m->chapterIndex(), 3);
  EXPECT_EQ(m->chapterName(), pf::String("第三章"));
  EXPECT_EQ(m->elementStartIndex(), 40);
  EXPECT_EQ(m->elementEndIndex(), 130);
  // A new mark has never been on the server, so it carries no cloud time and is not flagged as
  // changed. Only an edit of a synced mark sets that flag.
  EXPECT_EQ(m->statusForSync(), 0);
  EXPECT_EQ(m->cloudModifyTime(), 0);
  EXPECT_GT(m->addTime(), 0);
  EXPECT_EQ(m->addTime(), m->modifyTime());
  ASSERT_EQ(recorder_->saved.size(), 1u);
  EXPECT_EQ(recorder_->saved[0]->elementEndIndex(), 130);
}

// The test taps the first item on the given side, so it runs once for back on the left and once
// for save on the right.
INSTANTIATE_TEST_SUITE_P(Buttons, WriterLeaveTest,
                         ::testing::Values(pf::testing::BarSide::Left, pf::testing::BarSide::Right));

TEST_F(WriterTest, GoingToTheBackgroundStoresTheNoteAndLaterStoresEditThatRow) {
  auto writer = open({part(4, "第四章", 10, 30)});
  typeText("后台之前");
  // Sent to the background and, as may happen there, never woken again:
  // the row is in the database already.
  pf::Application::sharedApplication()->enterBackground();
  // The row is looked up with no time passing in between: the store has to be complete when the
  // background notification returns, since nothing may run afterwards.
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]->noteText(), pf::String("后台之前"));
  EXPECT_TRUE(isOpen());

  // Back again and on writing: the same row changes, cleared it becomes an underline.
  pf::Application::sharedApplication()->enterForeground();
  settle();
  // With the box emptied, the next store has to turn the note row into an underline. Still one row
  // afterwards shows that the editor had taken over the row it stored in the background.
  writer->noteView()->setText("");
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Left, 0));
  leave();
  EXPECT_FALSE(isOpen());
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]->type(), QVBookMark::kTypeUnderline);
  EXPECT_TRUE(rows()[0]->noteText().isEmpty());
}

TEST_F(WriterTest, ClosedByAnotherTheNoteIsStoredOnce) {
  open({part(5, "第五章", 1, 8)});
  typeText("被关上的");
  // The dismissal comes from the presenting controller and no bar button is pressed, so the store
  // has to come from the editor's own disappearing. One report to the recorder shows it is not
  // repeated on the way out.
  root_->dismissViewControllerAnimated_completion(true, nullptr);
  leave();
  EXPECT_FALSE(isOpen());
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]->noteText(), pf::String("被关上的"));
  EXPECT_EQ(recorder_->saved.size(), 1u);
}

TEST_F(WriterTest, AnEmptyNoteIsStoredAsAnUnderline) {
  // Nothing is typed, so the box is empty when save is pressed, and the type follows from the
  // missing text.
  open({part(2, "第二章", 5, 9)});
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Right, 0));
  leave();
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->type(), QVBookMark::kTypeUnderline);
  EXPECT_TRUE(stored[0]->noteText().isEmpty());
}

TEST_F(WriterTest, TheCountFollowsTheTextAndALayoutPassKeepsWhatWasTyped) {
  auto writer = open({part(1, "一", 0, 4)});
  EXPECT_EQ(writer->leftWordsLabel()->text(), pf::String("剩余1000字"));
  EXPECT_EQ(writer->autoSaveLabel()->text(), pf::String("您的笔记会自动保存"));
  // The placeholder is shown by being in the view tree and hidden by being taken out of it, so its
  // superview is what tells the two states apart.
  ASSERT_NE(writer->noteView()->placeHolderLabel()->superview(), nullptr);
  // 990 units leave 1000 - 990 = 10. The ten typed next bring the count to exactly 0.
  typeText(pf::String(repeat("字", 990)));
  EXPECT_EQ(writer->leftWordsLabel()->text(), pf::String("剩余10字"));
  EXPECT_EQ(writer->noteView()->placeHolderLabel()->superview(), nullptr);
  typeText(pf::String(repeat("字", 10)));
  EXPECT_EQ(writer->leftWordsLabel()->text(), pf::String("剩余0字"));
  // A later layout pass (a turn, the bars changing) keeps the typing.
  writer->view()->setNeedsLayout();
  writer->view()->layoutIfNeeded();
  EXPECT_EQ(writer->noteView()->text().length(), 1000u);
}

TEST_F(WriterTest, ALongPasteAtTheStartIsCutTo1000WithATipAndStoredSo) {
  auto writer = open({part(1, "一", 0, 4)});
  typeText("短");
  // With the caret at 0 the paste replaces an empty range at the start, which the position check
  // lets through however long the pasted text is.
  writer->noteView()->setSelectedRange({0, 0});
  pasteboard()->setString(repeat("长", 1500));
  ASSERT_TRUE(writer->noteView()->performAction_withSender(pf::ui::Action(pf::ui::kPasteAction),
                                                           nullptr));
  // 1500 pasted units and the one typed before stand uncut while the editing goes on. Only its end
  // cuts them, keeping the first 1000, so the "短" pushed to the back is lost.
  EXPECT_EQ(writer->noteView()->text().length(), 1501u);
  touchOutside();
  EXPECT_FALSE(writer->noteView()->isFirstResponder());
  EXPECT_EQ(writer->noteView()->text().length(), 1000u);
  EXPECT_TRUE(writer->isShowingTip());
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Right, 0));
  leave();
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]->noteText(), pf::String(repeat("长", 1000)));
}

TEST_F(WriterTest, TypingIsRefusedPastPosition1001ButDeletingIsNot) {
  auto writer = open({part(1, "一", 0, 4)});
  auto& box = *writer->noteView();
  // Asks the delegate method directly, without changing the box. The answer is an optional, so
  // comparing it with true or false also fails if no answer is given.
  const auto guard = [&](size_t location, size_t length, const char* text) {
    return writer->textView_shouldChangeTextInRange_replacementText(box, {location, length}, text);
  };
  // What counts is where the replaced range ends: 1001 + 0 = 1001 is still accepted, while 1000 +
  // 2 = 1002 and 1002 + 0 = 1002 are refused. An empty replacement is a deletion and passes even
  // at 1500 + 3, or an overlong text could not be shortened.
  EXPECT_EQ(guard(1001, 0, "a"), true);
  EXPECT_EQ(guard(1000, 2, "a"), false);
  EXPECT_EQ(guard(1002, 0, "a"), false);
  EXPECT_EQ(guard(1500, 3, ""), true);
}

TEST(NoteCut, CutsBetweenCharacters) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  // The last two cases both have 1001 units. In 999 + emoji a cut at 1000 would fall between the
  // halves of the pair, so 999 are kept. In 998 + emoji + "b" the pair ends exactly at 1000 and
  // stays whole.
  struct Case {
    std::string text;
    size_t kept;
  } cases[] = {
      {"", 0},
      {repeat("a", 1000), 1000},
      {repeat("a", 1001), 1000},
      {repeat("a", 999) + emoji, 999},
      {repeat("a", 998) + emoji + "b", 1000},
  };
  for (const auto& c : cases) {
    const pf::String cut = QVNoteCutToLength(pf::String(c.text), 1000);
    EXPECT_EQ(cut.length(), c.kept) << c.text.size();
    // These bytes are U+FFFD in UTF-8, the replacement character that a lone surrogate commonly
    // becomes in conversion. Finding it would mean that a pair was split.
    EXPECT_EQ(cut.utf8().find("\xEF\xBF\xBD"), std::string::npos);
  }
}

TEST_F(WriterTest, AnEmojiAcrossTheLimitIsNotSplitWhenStored) {
  auto writer = open({part(1, "一", 0, 4)});
  // 1001 units typed in one go at position 0, so they are accepted. The touch outside then cuts
  // them to 999, because the emoji takes units 999 and 1000.
  typeText(pf::String(repeat("a", 999) + "\xF0\x9F\x98\x80"));
  touchOutside();
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Right, 0));
  leave();
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]->noteText(), pf::String(repeat("a", 999)));
}

// -- Editing

TEST_F(WriterTest, EditingMarksOnlyASyncedMarkChangedAndClearingMakesAnUnderline) {
  // `cloud` and `clear` describe the mark and what is done to it, `status` and `type` the row
  // expected afterwards. Without a cloud time the status stays 0, since the server has no copy
  // that could be out of date.
  struct Case {
    double cloud;
    bool clear;
    int32_t status;
    int32_t type;
  } cases[] = {
      {0, false, 0, QVBookMark::kTypeNote},
      {5000, false, QVBookMark::kSyncChanged, QVBookMark::kTypeNote},
      {5000, true, QVBookMark::kSyncChanged, QVBookMark::kTypeUnderline},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cloud);
    // Each case stores its row under the same key, so the row of the case before has to go first.
    ASSERT_TRUE(QVDatabaseManager::getUsingDBHelper()->execute("DELETE FROM BookMarks"));
    recorder_->saved.clear();
    auto mark = storeRow(QVBookMark::kTypeNote, 10, 20, "旧笔记", c.cloud, 0);
    auto writer = open({}, mark);
    EXPECT_EQ(writer->noteView()->text(), pf::String("旧笔记"));
    if (c.clear) {
      // Selecting everything and deleting backward empties the box as a reader would, through the
      // keyboard's path and not by setting the text.
      writer->noteView()->setSelectedRange({0, writer->noteView()->text().length()});
      writer->noteView()->deleteBackward();
    }
    ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Left, 0));
    leave();
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->type(), c.type);
    EXPECT_EQ(stored[0]->noteText(), pf::String(c.clear ? "" : "旧笔记"));
    EXPECT_EQ(stored[0]->statusForSync(), c.status);
    // The time moves on even where the text was left as it was: leaving an editor opened on a
    // stored mark counts as an edit.
    EXPECT_GT(stored[0]->modifyTime(), 100);
    // The cloud time belongs to the last exchange with the server, so a local edit must leave it
    // alone.
    EXPECT_EQ(stored[0]->cloudModifyTime(), c.cloud);
    EXPECT_EQ(recorder_->saved.size(), 1u);
  }
}

// -- A refused store

TEST_F(WriterTest, ARefusedStoreKeepsTheEditorOpenSaveRetries) {
  auto writer = open({part(1, "一", 0, 4)});
  typeText("不可丢");
  refuseStores(true);
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Right, 0));
  leave();
  EXPECT_TRUE(isOpen());
  EXPECT_EQ(writer->noteView()->text(), pf::String("不可丢"));
  EXPECT_TRUE(writer->isShowingTip());
  // The delegate hears only of marks that are in the table. A refused store must not be reported,
  // or the page would show a mark that has no row.
  EXPECT_TRUE(recorder_->saved.empty());
  EXPECT_TRUE(rows().empty());
  // With the triggers gone the same open editor can store the text it kept, now as its first row.
  refuseStores(false);
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Right, 0));
  leave();
  EXPECT_FALSE(isOpen());
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]->noteText(), pf::String("不可丢"));
}

TEST_F(WriterTest, AfterARefusedStoreBackLeavesWithoutStoring) {
  auto mark = storeRow(QVBookMark::kTypeNote, 10, 20, "旧笔记", 5000, 0);
  auto writer = open({}, mark);
  typeText("新");
  refuseStores(true);
  // The first back tries to store and is refused, so the editor stays. The second, below, gives
  // the text up and leaves, although the database still refuses.
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Left, 0));
  leave();
  EXPECT_TRUE(isOpen());
  // The mark keeps the values of its row, so a retry would find it.
  EXPECT_EQ(mark->type(), QVBookMark::kTypeNote);
  EXPECT_EQ(mark->noteText(), pf::String("旧笔记"));
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Left, 0));
  leave();
  EXPECT_FALSE(isOpen());
  // Lifted only after the editor has closed, so the checks below see the row as the refused edit
  // left it, with the old note and status 0.
  refuseStores(false);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]->noteText(), pf::String("旧笔记"));
  EXPECT_EQ(rows()[0]->statusForSync(), 0);
}

// -- New marks on a place already marked, as the hidden writer stores them

TEST_F(WriterTest, APlaceAlreadyMarkedKeepsItsRow) {
  // The fields `type` to `status` are the row already there, `newNote` is what the hidden writer
  // is given, and the fields ending in 2 are the row expected afterwards. An underline over a note
  // leaves status 0 despite the cloud time, as nothing changed. Over a deleted row it brings the
  // row back without the old note and marks it changed.
  struct Case {
    const char* name;
    int32_t type;
    const char* note;
    double cloud;
    int32_t status;
    const char* newNote;
    bool ok;
    int32_t type2;
    const char* note2;
    int32_t status2;
  } cases[] = {
      {"underline over a note", QVBookMark::kTypeNote, "留着", 5000, 0, "", true,
       QVBookMark::kTypeNote, "留着", 0},
      {"note over an underline", QVBookMark::kTypeUnderline, "", 5000, 0, "新笔记", true,
       QVBookMark::kTypeNote, "新笔记", QVBookMark::kSyncChanged},
      {"note over a note", QVBookMark::kTypeNote, "旧", 0, 0, "新", true, QVBookMark::kTypeNote,
       "新", 0},
      {"underline over a deleted row", QVBookMark::kTypeNote, "旧", 5000,
       QVBookMark::kSyncDeleted, "", true, QVBookMark::kTypeUnderline, "",
       QVBookMark::kSyncChanged},
      {"underline over a bookmark", QVBookMark::kTypeBookmark, "", 5000, 0, "", false,
       QVBookMark::kTypeBookmark, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QVDatabaseManager::getUsingDBHelper()->execute("DELETE FROM BookMarks"));
    recorder_->saved.clear();
    storeRow(c.type, 10, 20, c.note, c.cloud, c.status);
    // Chapter 3 with elements 10 to 20 is exactly the key of the row just stored, which is what
    // makes this new mark meet it.
    auto writer = hidden({part(3, "第三章", 10, 20)});
    writer->setNote(c.newNote);
    EXPECT_EQ(writer->saveNote(), c.ok);
    // Storing must not load the view. Doing so would make the text box, and the note would then be
    // read from there and not from setNote.
    EXPECT_FALSE(writer->isViewLoaded());
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->type(), c.type2);
    EXPECT_EQ(stored[0]->noteText(), pf::String(c.note2));
    EXPECT_EQ(stored[0]->statusForSync(), c.status2);
    // The row keeps its own passage, although the writer was given a different one: of the new
    // mark only the note is taken over.
    EXPECT_EQ(stored[0]->text(), pf::String("原文"));
    EXPECT_EQ(stored[0]->cloudModifyTime(), c.cloud);
    EXPECT_EQ(recorder_->saved.size(), c.ok ? 1u : 0u);
  }
}

TEST_F(WriterTest, ANewMarkWithoutASelectionStoresNothing) {
  // Neither writer can form a key: the first has no handler at all, and the second has a handler
  // whose location was given no page, hence no chapter. The store returns false before any row or
  // report is made.
  auto none = hidden({});
  EXPECT_FALSE(none->saveNote());
  auto pageless = hidden({pf::make<QVSelectionHandler>()});
  EXPECT_FALSE(pageless->saveNote());
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(recorder_->saved.empty());
}

TEST_F(WriterTest, TheHiddenWriterCutsThePassageTo1000) {
  auto writer = hidden({part(0, "序", 0, 3000)});
  // setContent keeps all 1200 units, so the cut to 1000 happens in the store. The selected range
  // of 3000 elements has no part in it.
  writer->setContent(pf::String(repeat("文", 1200)));
  ASSERT_TRUE(writer->saveNote());
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]->text().length(), 1000u);
  EXPECT_EQ(rows()[0]->type(), QVBookMark::kTypeUnderline);
}

}  // namespace
