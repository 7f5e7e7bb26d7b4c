// The set-up the reading screens' tests share: a sandbox with the shelf and
// mark tables, a small main screen so that books lay out quickly, the
// reflowable screen registered with the router, and clean-up of the
// kernels' background work.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/qv_kernel.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_render_operation.h"
#include "model/ebook_test_support.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "foundation/qv_global.h"
#include "app/screens/qv_navigation.h"
#include "platform/core/json.h"
#include "platform/system/screen.h"
#include "platform/testing/ui_test.h"
#include "reader/screen/qv_reader_view_controller.h"

namespace reader_screen_test {

// A colour's red, green and blue in 0...255 (empty for no colour).
inline unsigned channel(double component) { return unsigned(std::lround(component * 255)); }
inline std::vector<unsigned> rgb(const pf::Ref<pf::gfx::Color>& c) {
  return c ? std::vector<unsigned>{channel(c->red()), channel(c->green()), channel(c->blue())}
           : std::vector<unsigned>{};
}

class ScreenTest : public pf::testing::UiTest {
 protected:
  static constexpr double kBound = 120.0;

  void SetUp() override {
    UiTest::SetUp();
    registerModelClasses();
    QVDatabaseManager::defaultManager()->createAllBookShelfTables();
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    pf::Screen::setMainScreen(pf::Size{200, 300}, 2);
    QVReaderViewController::registerReaderOpener();
  }

  void TearDown() override {
    QVRenderOperation::waitForPendingAdditions();
    QVRenderOperation::workingQueue()->cancelAllOperations();
    QVParserOperation::cancelAllTasks();
    EXPECT_TRUE(settle(kBound));
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, nullptr);
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::PDF, nullptr);
    QVKernel::setDefaultPageStyle(nullptr);
    UiTest::TearDown();
  }

  bool settleAll() {
    QVRenderOperation::waitForPendingAdditions();
    return settle(kBound);
  }

  // A shelf record written to the database: a bought store book as its
  // download left it (`importType` kImportTypeBuilt, the value the app
  // writes), or the same record made a preset book or an import.
  pf::Ref<QVEBook> shelfBook(const std::string& bookId, int32_t importType, int32_t imported = 0,
                             const std::string& importPath = "") {
    auto book = ebook_test::downloadedStoreBook(bookId);
    book->setName("书");
    book->setImportType(importType);
    book->setImported(imported);
    book->setImportPath(importPath);
    int64_t row = 0;
    EXPECT_TRUE(QVDatabaseManager::defaultManager()->insertModelWithWithObject(book, &row));
    book->set_id(int32_t(row));
    return book;
  }
};


// A reflowable screen presented over the window's root as the opening
// presents it, with the book's shelf record written first.
class ReaderScreenTest : public ScreenTest {
 protected:
  static constexpr const char* kSampleEpub = QV_SOURCE_DIR "/resources/books/lunyu.epub";

  void SetUp() override {
    ScreenTest::SetUp();
    // The first-use tip would cover the pages these tests turn; the tests
    // of the tips clear the flag.
    QVGlobal::setHasOpenNewReader(true);
    root_ = pf::make<pf::ui::ViewController>(&pf::ui::ViewController::init);
    window()->setRootViewController(root_);
  }

  void TearDown() override {
    screen_ = nullptr;
    ScreenTest::TearDown();
  }

  // `type` is the shelf record's kind: 0 and 3 samples, 1 bought, 2 borrowed.
  pf::Ref<QVReadBook> book(const std::string& bookId, const std::string& path, int32_t importType,
                           int32_t type = 1) {
    auto shelf = shelfBook(bookId, importType, importType == QVEBook::kImportTypeTxt ? 1 : 0);
    shelf->setType(type);
    auto read = QVReadBook::readBookWithEBook(shelf);
    read->setFilePath(path);
    return read;
  }

  // Makes the screen and presents it over the window's root, as the
  // opening does; the loading is not settled yet.
  pf::Ref<QVReaderViewController> present(const pf::Ref<QVReadBook>& b,
                                          int32_t from = QVBaseReaderViewController::kFromBookshelf) {
    hidden_ = 0;
    screen_ = QVReaderViewController::openReaderWithReadBook_showBlock_hideBlock(
        b,
        [this](const pf::Ref<QVBaseReaderViewController>& s) {
          root_->presentViewController_animated_completion(s, false, nullptr);
        },
        [this](const pf::Ref<QVBaseReaderViewController>& s) {
          ++hidden_;
          s->dismissViewControllerAnimated_completion(false, nullptr);
        });
    screen_->setFrom(from);
    screen_->show();
    return screen_;
  }
  pf::Ref<QVReaderViewController> open(const pf::Ref<QVReadBook>& b) {
    present(b);
    EXPECT_TRUE(settleAll());
    return screen_;
  }

  pf::Ref<QVPageView> currentPage() const {
    return std::dynamic_pointer_cast<QVPageView>(
        screen_->contentViewController()->contentScrollView()->curContentPageView());
  }
  std::pair<int, int> shownPlace() const {
    auto pv = currentPage();
    if (!pv) return {-1, -1};
    auto o = pv->page()->outline();
    return {o ? int(o->outlineIndex()) : 0, pv->page()->pageNumber()};
  }
  bool shownHasImage() const {
    auto pv = currentPage();
    return pv && pv->contentImageView()->image() != nullptr;
  }
  void turnByPan() {
    pan({180, 150}, {20, 150});
    advance(1.0);
    ASSERT_TRUE(settleAll());
  }
  void closeScreen() {
    screen_->close();
    ASSERT_TRUE(settleAll());
  }

  // The actions of the stored click records, in order, without the
  // first-open record every loaded screen writes.
  static std::vector<std::string> clickActions() {
    std::vector<std::string> out;
    for (const auto& click : QVNavigation::getAllClickRecords()) {
      auto value = pf::jsonParse(click->QVClickContent().utf8());
      auto dic = value ? value->dictionary() : nullptr;
      const std::string action = dic ? dic->get("action").description() : "?";
      if (action != "firstOpenReader") out.push_back(action);
    }
    return out;
  }

  pf::Ref<pf::ui::ViewController> root_;
  pf::Ref<QVReaderViewController> screen_;
  int hidden_ = 0;
};

}  // namespace reader_screen_test
