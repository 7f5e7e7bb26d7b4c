#include <gtest/gtest.h>

#include "app/services/qv_stand_in.h"
#include "platform/system/application.h"
#include "platform/system/user_defaults.h"
#include "reader/controller/reader_test_books.h"
#include "reader/screen/reader_screen_services_test_support.h"

namespace {

using pf::Ref;
using reader_test::ScriptedTxtKernel;

class ReaderProgressTest : public reader_screen_test::ServicesScreenTest {
 protected:
  void turn(int pages) {
    for (int i = 0; i < pages; ++i) {
      screen_->contentViewController()->scrollToNextPage(false);
      ASSERT_TRUE(settleAll());
    }
  }
  float storedProgress(const std::string& id) { return storedBook(id)->readProgress(); }
  static void post(const char* name) {
    pf::NotificationCenter::defaultCenter()->postNotificationName(name);
  }
  void toBackground() { post(pf::Application::kDidEnterBackgroundNotification); }
  void toForeground() { post(pf::Application::kWillEnterForegroundNotification); }
  std::vector<double> lengths() {
    std::vector<double> out;
    for (const auto& r : clicks("readingTime")) out.push_back(r.get("length").doubleValue());
    return out;
  }
};

// Whole-book numbers exist only once the current layout is counted: turns
// before that (a chapter's last page included) are not progress, and the
// count's end puts the slider and the progress on the page shown.
TEST_F(ReaderProgressTest, ProgressWaitsForTheCountOfTheCurrentLayout) {
  auto b = scriptedBook("p1", 1, {5, 5}, QVEBook::kImportTypeTxt);
  present(b);
  // The count of a text book starts once its chapter list is built.
  ScriptedTxtKernel::last()->holdCounts = true;
  ASSERT_TRUE(settleAll());
  ASSERT_EQ(kernel()->heldCounts(), 1u);
  EXPECT_FALSE(screen_->progressSlider()->enableActions());
  turn(4);  // the first chapter's last page
  EXPECT_EQ(storedProgress("p1"), 0.0f);
  EXPECT_FALSE(b->readingFinished());
  EXPECT_TRUE(clicks("finishRead").empty());

  kernel()->releaseCount(0, true);
  ASSERT_TRUE(settleAll());
  EXPECT_TRUE(screen_->progressSlider()->enableActions());
  EXPECT_EQ(screen_->progressSlider()->minimumValue(), 1);
  EXPECT_EQ(screen_->progressSlider()->maximumValue(), 10);
  EXPECT_EQ(screen_->progressSlider()->value(), 5);
  EXPECT_FLOAT_EQ(storedProgress("p1"), 0.5f);

  // A new layout is counted again: turns meanwhile keep the progress; its
  // end counts with the new numbers.
  kernel()->holdCounts = true;
  screen_->zoomFont();
  ASSERT_TRUE(settleAll());
  turn(2);
  EXPECT_FLOAT_EQ(storedProgress("p1"), 0.5f);
  kernel()->setPages({8, 8});
  kernel()->releaseCount(kernel()->heldCounts() - 1, true);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(screen_->progressSlider()->maximumValue(), 16);
  const float slider = float(screen_->progressSlider()->value());
  EXPECT_GT(slider, 0);
  EXPECT_FLOAT_EQ(storedProgress("p1"), slider / 16);
}

TEST_F(ReaderProgressTest, TheEndReachedTwiceIsRecordedOnceAndSamplesHaveNoRecord) {
  struct Case {
    int32_t type;
    size_t finishRecords;
  };
  for (const Case c : {Case{1, 1}, Case{0, 0}, Case{3, 0}}) {
    SCOPED_TRACE(c.type);
    QVNavigation::removeAllClick();
    const std::string id = "end" + std::to_string(c.type);
    auto b = scriptedBook(id, c.type, {3, 3});
    open(b);
    gotoPage(5);
    EXPECT_FLOAT_EQ(storedProgress(id), 1.0f);
    EXPECT_TRUE(b->readingFinished());
    const double finished = storedBook(id)->readFinishedTime();
    EXPECT_DOUBLE_EQ(finished, now().timeIntervalSince1970());
    advance(30);
    gotoPage(2);
    gotoPage(5);
    EXPECT_DOUBLE_EQ(storedBook(id)->readFinishedTime(), finished);  // the first time stays
    const auto records = clicks("finishRead");
    ASSERT_EQ(records.size(), c.finishRecords);
    if (!records.empty()) {
      EXPECT_EQ(records[0].get("productId").stringValue(), pf::String(id));
      EXPECT_FALSE(records[0].get("operateTime").stringValue().isEmpty());
    }
    closeScreen();
  }
}

TEST_F(ReaderProgressTest, TenMinutesOfReadingAreSavedOnClose) {
  for (int32_t type : {1, 2}) {
    SCOPED_TRACE(type);
    QVNavigation::removeAllClick();
    const std::string id = std::string("t").append(std::to_string(type));
    open(scriptedBook(id, type, {3}));
    const double start = now().timeIntervalSince1970();
    advance(600);
    closeScreen();
    EXPECT_DOUBLE_EQ(storedBook(id)->readInterval(), 600);
    const auto reading = clicks("readingTime");
    ASSERT_EQ(reading.size(), 1u);
    EXPECT_DOUBLE_EQ(reading[0].get("length").doubleValue(), 600);
    EXPECT_EQ(reading[0].get("startTime").stringValue(), pf::String(pf::format("%ld", long(start))));
    EXPECT_EQ(reading[0].get("endTime").stringValue(), pf::String(pf::format("%ld", long(start + 600))));
    EXPECT_EQ(reading[0].get("productId").stringValue(), pf::String(id));
    EXPECT_TRUE(reading[0].get("operateTime").isNil());
    const auto borrowed = clicks("borrowBookReadTime");
    ASSERT_EQ(borrowed.size(), type == 2 ? 1u : 0u);
    if (type == 2) { EXPECT_DOUBLE_EQ(borrowed[0].get("readingTime").doubleValue(), 600); }
  }
}

// Time in the background is never reading time; a return saves the span up
// to the moment the application left, when the last saving is more than a
// minute old or there was none.
TEST_F(ReaderProgressTest, TimeInTheBackgroundIsNotCounted) {
  open(scriptedBook("bg", 1, {3}));
  advance(100);
  toBackground();
  advance(30);
  toForeground();  // the first return saves
  EXPECT_EQ(lengths(), std::vector<double>{100});
  advance(20);
  toBackground();
  advance(30);
  toForeground();  // 50 s after the saving: nothing saved
  EXPECT_EQ(lengths(), std::vector<double>{100});
  advance(10);
  toBackground();
  advance(61);
  toForeground();  // 101 s after the saving: the 30 s on screen
  EXPECT_EQ(lengths(), (std::vector<double>{100, 30}));
  advance(5);
  closeScreen();
  EXPECT_EQ(lengths(), (std::vector<double>{100, 30, 5}));
  EXPECT_DOUBLE_EQ(storedBook("bg")->readInterval(), 135);
}

TEST_F(ReaderProgressTest, AScreenPresentedOverTheReaderIsNotReadingTime) {
  open(scriptedBook("pr", 1, {3}));
  advance(60);
  screen_->showMoreSettingView();
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(lengths(), std::vector<double>{60});  // saved when covered
  advance(120);
  screen_->dismissViewControllerAnimated_completion(false, nullptr);
  advance(1);
  ASSERT_TRUE(settleAll());
  advance(30);
  closeScreen();
  ASSERT_EQ(lengths().size(), 2u);
  EXPECT_NEAR(lengths()[1], 30, 1);
  EXPECT_NEAR(storedBook("pr")->readInterval(), 90, 1);
  // The timed event runs while the reader is on screen.
  std::vector<std::string> events;
  for (const auto& call : QVStandIn::calls()) {
    if (call.name == "beginEvent" || call.name == "endEvent") {
      events.push_back(call.name + " " + call.arguments.at(0).stringValue().utf8());
    }
  }
  const std::vector<std::string> expected{"beginEvent reading_duration", "endEvent reading_duration",
                                          "beginEvent reading_duration", "endEvent reading_duration"};
  EXPECT_EQ(events, expected);
}

TEST_F(ReaderProgressTest, TheFirstOpenRecordCarriesTheSettings) {
  QVGlobal::setReaderFontScaleIndex(-2);
  QVGlobal::setReaderNightModeState(true);
  QVGlobal::setReaderBackgroundIndex_nightMode(3, true);
  QVGlobal::setReaderPageFlipAnimationType(2);
  auto b = scriptedBook("fo", 1, {3});
  present(b, QVBaseReaderViewController::kFromStoreBook);
  ASSERT_TRUE(settleAll());
  const auto records = clicks("firstOpenReader");
  ASSERT_EQ(records.size(), 1u);
  const auto& r = records[0];
  EXPECT_EQ(r.get("fontValue").intValue(), 16);
  EXPECT_EQ(r.get("backgroud").intValue(), 3);
  EXPECT_EQ(r.get("flipPageByVoice").intValue(), 0);
  EXPECT_EQ(r.get("slakeScreen").intValue(), 0);
  EXPECT_EQ(r.get("flipPage").intValue(), 2);
  EXPECT_TRUE(r.get("nightModel").boolValue());
  EXPECT_EQ(r.get("refer").stringValue(), pf::String("itemPage"));
  EXPECT_FALSE(r.get("operateTime").stringValue().isEmpty());
  EXPECT_EQ(r.get("fontName").kind(), pf::Value::Kind::String);
}

// The catalogue lists the table of contents; a page belongs to a content
// file. Choosing a row shows its page, and the panel then lights that same
// row, not the row of the content file's number.
TEST_F(ReaderProgressTest, TheCatalogueLightsTheRowOfThePageShownInTheSample) {
  open(book("lunyu", kSampleEpub, QVEBook::kImportTypeBuilt));
  ASSERT_TRUE(screen_->contentViewController()->isPageCountKnown());
  auto catalogue = screen_->leftViewController()->categoryView();
  const auto rows = catalogue->outlines();
  ASSERT_GE(rows.size(), 3u);
  bool numberingsDiffer = false;
  for (uint32_t row = 0; row < rows.size(); ++row) {
    const auto& entry = rows[row];
    // Rows that share their first page with the next row light that one.
    if (!entry->isExist() ||
        (row + 1 < rows.size() && rows[row + 1]->startPageCount() + rows[row + 1]->pageIndex() ==
                                      entry->startPageCount() + entry->pageIndex())) {
      continue;
    }
    SCOPED_TRACE(entry->text());
    numberingsDiffer = numberingsDiffer || entry->outlineIndex() != row;
    screen_->categoryViewController_didSelectedOutline(*catalogue, entry);
    advance(1);
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(currentPage()->page()->outline()->documentPath(), entry->documentPath());
    EXPECT_EQ(catalogue->curChapterIndex(), row);
  }
  // Otherwise the test would not tell the two numberings apart.
  EXPECT_TRUE(numberingsDiffer);
}

// A text book's text before its first heading is no chapter: its pages are
// titled with the book and light no row; the chapters' pages light theirs.
TEST_F(ReaderProgressTest, ATxtBooksTextBeforeItsFirstHeadingBelongsToNoChapter) {
  std::string text;
  for (int l = 0; l < 40; ++l) text += "　　这是全书的前言，写在第一章之前，不属于任何一章。\n";
  text += reader_test::txtBook(3, 30);
  const std::string path = writeHomeFile("books/preface.txt", text);
  auto b = book("preface.txt", path, QVEBook::kImportTypeTxt);
  b->setName("前言之书");
  open(b);
  ASSERT_TRUE(screen_->contentViewController()->isPageCountKnown());
  auto catalogue = screen_->leftViewController()->categoryView();
  const auto rows = catalogue->outlines();
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(rows[0]->text(), "第一章");
  const auto outlines = screen_->contentViewController()->kernel()->outlines();
  ASSERT_EQ(outlines[0]->text(), "");
  ASSERT_GE(outlines[0]->pageCount(), 2u) << "the preface should span pages";

  auto title = [this] { return currentPage()->chapterNameLabel()->text().utf8(); };
  struct Step {
    uint32_t page;  // whole book, 0-based
    const char* title;
    uint32_t row;  // rows.size(): none lit
  };
  const uint32_t first = rows[0]->startPageCount();
  const uint32_t third = rows[2]->startPageCount();
  const Step steps[] = {
      {1, "前言之书", 3},           // the preface's second page
      {first + 1, "第一章", 0},     // inside the first chapter
      {third + 1, "第三章", 2},     // inside the last
      {first - 1, "前言之书", 3},   // the preface's last page
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "page " << s.page);
    gotoPage(s.page);
    advance(1);
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(title(), s.title);
    EXPECT_EQ(std::min<size_t>(catalogue->curChapterIndex(), rows.size()), s.row);
  }
}

}  // namespace
