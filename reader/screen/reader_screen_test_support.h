// The set-up the reading screens' tests share: a sandbox with the shelf and
// mark tables, a small main screen so that books lay out quickly, the
// reflowable screen registered with the router, and clean-up of the
// kernels' background work.
#pragma once

#include <gtest/gtest.h>

#include "kernel/qv_kernel.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_render_operation.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "app/screens/qv_navigation.h"
#include "platform/system/screen.h"
#include "platform/testing/ui_test.h"
#include "reader/screen/qv_reader_view_controller.h"

namespace reader_screen_test {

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

  // A shelf record written to the database.
  pf::Ref<QVEBook> shelfBook(const std::string& bookId, int32_t importType, int32_t imported = 0,
                             const std::string& importPath = "") {
    auto book = QVEBook::buildEbook();
    book->setBookId(bookId);
    book->setName("书");
    book->setType(1);
    book->setImportType(importType);
    book->setImported(imported);
    book->setImportPath(importPath);
    int64_t row = 0;
    EXPECT_TRUE(QVDatabaseManager::defaultManager()->insertModelWithWithObject(book, &row));
    book->set_id(int32_t(row));
    return book;
  }
};

}  // namespace reader_screen_test
