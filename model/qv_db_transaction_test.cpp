/*
 * Inserts books through the database manager inside transactions and reads the shelf back to see
 * which rows stand. The steps share one table and build on each other: the rows of the first step
 * must survive the two rollbacks after it.
 */
#include "model/qv_db_transaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/qv_database_manager.h"
#include "platform/testing/platform_test.h"

namespace {

class TransactionTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    manager_ = QVDatabaseManager::defaultManager();
    manager_->createAllBookShelfTables();
  }
  void addBook(const std::string& bookId, double operationTime) {
    auto book = QVEBook::buildEbook();
    book->setBookId(bookId);
    book->setOperationTime(operationTime);
    EXPECT_TRUE(manager_->insertModelWithWithObject(book));
  }
  std::vector<std::string> bookIds() {
    std::vector<std::string> out;
    // A failed read counts as an empty shelf, so it shows up as a mismatch in the comparison.
    for (const auto& b : manager_->getAllEBooks().value_or(std::vector<pf::Ref<QVEBook>>{})) {
      out.push_back(b->bookId().utf8());
    }
    return out;
  }
  pf::Ref<QVDatabaseManager> manager_;
};

TEST_F(TransactionTest, WorkStandsWholeOrNotAtAll) {
  // Committed: every row.
  EXPECT_TRUE(QVPerformInTransaction([&] {
    addBook("a", 2);
    addBook("b", 1);
    return true;
  }));
  EXPECT_EQ(bookIds(), (std::vector<std::string>{"a", "b"}));
  // Answered false: none of its rows, and the connection is free again.
  EXPECT_FALSE(QVPerformInTransaction([&] {
    addBook("c", 3);
    return false;
  }));
  EXPECT_EQ(bookIds(), (std::vector<std::string>{"a", "b"}));
  // Nested: the inner work joins the outer transaction, which decides.
  EXPECT_FALSE(QVPerformInTransaction([&] {
    // The inner call answers true although nothing is committed yet; its row goes when the outer
    // body answers false.
    EXPECT_TRUE(QVPerformInTransaction([&] {
      addBook("d", 4);
      return true;
    }));
    return false;
  }));
  EXPECT_EQ(bookIds(), (std::vector<std::string>{"a", "b"}));
  // A plain insert after the rollbacks shows that later writes outside a transaction still stand.
  addBook("e", 0);
  EXPECT_EQ(bookIds(), (std::vector<std::string>{"a", "b", "e"}));
}

}  // namespace
