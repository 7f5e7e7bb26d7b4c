// The store search's history in a real Documents folder: the order and the
// limit of the words, words that differ only in case or a trailing space,
// the history rows and their "清空历史" row, files that are missing, broken
// or of the wrong shape, and quick searches followed by a result screen that
// reads the file at once.
#include "store/web/qv_search_history.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/frame/frame_classes.h"
#include "app/frame/qv_controller_manager.h"
#include "platform/core/plist.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"
#include "store/web/qv_search_base_view_controller.h"
#include "store/web/qv_search_result_view_controller.h"
#include "store/web/store_web_classes.h"

namespace {

using Words = std::vector<std::string>;

Words texts(const std::vector<pf::String>& words) {
  Words out;
  for (const auto& w : words) out.push_back(w.utf8());
  return out;
}

std::string plistText(const pf::Value& value) { return std::string(pf::plist::write(value).view()); }

class SearchHistoryTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerFrameClasses();
    registerStoreWebClasses();
  }
  void TearDown() override {
    window()->setRootViewController(nullptr);
    nav_.reset();
    screen_.reset();
    settle();
    UiTest::TearDown();
  }
  // A search screen in a navigation controller in the window.
  void showScreen() {
    screen_ = pf::make<QVSearchBaseViewController>();
    nav_ = QVControllerManager::shareManager()->navControllerWithClassName_child("QVNavigationViewController", screen_);
    window()->setRootViewController(nav_);
    settle();
  }
  // What the file holds once the writes asked for so far have run.
  static Words fileWords() {
    qv_search_history::load();  // waits for the queued writes
    const pf::Value value = pf::plist::readFile(qv_search_history::filePath());
    Words out;
    if (const pf::Array* array = value.array()) {
      for (const auto& v : *array) out.push_back(v.stringValue().utf8());
    }
    return out;
  }
  int64_t rows() { return screen_->tableView_numberOfRowsInSection(*screen_->tableView(), 0); }
  std::string rowText(int64_t row) {
    auto cell = screen_->tableView_cellForRowAtIndexPath(*screen_->tableView(), pf::ui::IndexPath{0, row});
    auto label = pf::testing::findView(cell, [](const pf::ui::View& v) {
      auto* l = dynamic_cast<const pf::ui::Label*>(&v);
      return l != nullptr && !l->isHidden() && !l->text().isEmpty();
    });
    return label ? std::static_pointer_cast<pf::ui::Label>(label)->text().utf8() : "";
  }

  pf::Ref<QVSearchBaseViewController> screen_;
  pf::Ref<pf::ui::NavigationController> nav_;
};

TEST_F(SearchHistoryTest, WordsGoToTheFrontOnceAndTheOldestGoesPastTen) {
  struct Case {
    const char* name;
    Words searched;
    Words file;
  } const cases[] = {
      {"second of three to the front", {"c", "b", "a", "b"}, {"b", "a", "c"}},
      {"case and spaces make other words", {"ab", "Ab", "a", "a "}, {"a ", "a", "Ab", "ab"}},
      {"an eleventh drops the oldest",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
       {"11", "10", "9", "8", "7", "6", "5", "4", "3", "2"}},
      {"an empty word changes nothing", {"x", ""}, {"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv_search_history::write({});
    auto screen = pf::make<QVSearchBaseViewController>();
    for (const auto& word : c.searched) screen->addSearchWordToHistory(pf::String(word));
    EXPECT_EQ(texts(screen->historyWordsArray()), c.file);
    EXPECT_EQ(fileWords(), c.file);
  }
}

TEST_F(SearchHistoryTest, AFileOfAnotherShapeGivesWhatTextsItHolds) {
  pf::Array twelve;
  Words firstTen;
  for (int i = 0; i < 12; ++i) {
    twelve.add(pf::Value(pf::String("w" + std::to_string(i))));
    if (i < 10) firstTen.push_back("w" + std::to_string(i));
  }
  struct Case {
    const char* name;
    std::string contents;  // empty: no file
    Words loaded;
  } const cases[] = {
      {"missing", "", {}},
      {"broken", "<?xml version=\"1.0\"?><plist><array><string>a", {}},
      {"not an array", plistText(pf::Value(pf::Dictionary{{"a", pf::Value(pf::String("b"))}})), {}},
      {"with numbers",
       plistText(pf::Value(pf::Array{pf::Value(pf::String("a")), pf::Value(int64_t(7)), pf::Value(pf::String("b"))})),
       {"a", "b"}},
      {"twelve words", plistText(pf::Value(twelve)), firstTen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(qv_search_history::filePath().c_str());
    if (!c.contents.empty()) writeHomeFile("Documents/searchHistory.arr", c.contents);
    EXPECT_EQ(texts(qv_search_history::load()), c.loaded);
  }
  // A word searched over a broken file starts a sound one.
  writeHomeFile("Documents/searchHistory.arr", "not a property list");
  auto screen = pf::make<QVSearchBaseViewController>();
  screen->updateSearchHistoryArray();
  screen->addSearchWordToHistory(pf::String("新"));
  EXPECT_EQ(fileWords(), Words{"新"});
}

TEST_F(SearchHistoryTest, TheHistoryRowsEndWithClearingAndAnEmptyHistoryShowsNone) {
  showScreen();
  // Something of the screen's own that the tips go in front of or behind.
  auto content = pf::ui::View::viewWithFrame(screen_->view()->bounds());
  screen_->view()->addSubview(content);
  // Empty: tapping into the field shows no list and no clearing row.
  screen_->searchTextField()->becomeFirstResponder();
  settle();
  EXPECT_TRUE(screen_->isHistoryNotRalationWord());
  EXPECT_EQ(rows(), 0);
  EXPECT_FALSE(screen_->tipsInFront());
  screen_->searchTextField()->resignFirstResponder();

  qv_search_history::write({pf::String("红楼梦"), pf::String("曹雪芹")});
  screen_->updateSearchHistoryArray();
  screen_->searchTextField()->becomeFirstResponder();
  settle();
  ASSERT_EQ(rows(), 3);
  EXPECT_EQ(rowText(0), "红楼梦");
  EXPECT_EQ(rowText(1), "曹雪芹");
  EXPECT_EQ(rowText(2), QVSearchBaseViewController::kClearHistoryTitle);
  EXPECT_TRUE(screen_->tipsInFront());
  EXPECT_EQ(screen_->tableView()->frame().minY(), QVSearchBaseViewController::kHeaderHeight)
      << "the list starts below the history header";

  screen_->tableView_didSelectRowAtIndexPath(*screen_->tableView(), pf::ui::IndexPath{0, 2});
  EXPECT_EQ(rows(), 0);
  EXPECT_FALSE(screen_->tipsInFront());
  EXPECT_TRUE(fileWords().empty());
  EXPECT_TRUE(pf::plist::readFile(qv_search_history::filePath()).array()) << "the file holds an empty list";
}

// Writes run in order on one queue, and a load waits for those queued before
// it: the result screen shown right after two quick searches reads both, and
// its own search writes on top of them. (Run under AddressSanitizer: the
// queue's order makes the outcome the same on every run.)
TEST_F(SearchHistoryTest, QuickSearchesAndTheResultScreenShownAtOnceKeepEveryWord) {
  showScreen();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    qv_search_history::write({});
    screen_->updateSearchHistoryArray();
    screen_->addSearchWordToHistory(pf::String("a"));
    screen_->doSearch(pf::String("b"));
    auto result = std::dynamic_pointer_cast<QVSearchResultViewController>(nav_->topViewController());
    ASSERT_TRUE(result);
    EXPECT_EQ(texts(result->historyWordsArray()), (Words{"b", "a"}));
    advance(1);  // the push's animation
    result->doSearch(pf::String("c"));
    EXPECT_EQ(fileWords(), (Words{"c", "b", "a"}));
    nav_->popToRootViewControllerAnimated(false);
    advance(1);
  }
}

}  // namespace
