// What the tests of the book detail share: shelf and cloud shelf rows put
// into the test's database, from which the header reads what the reader
// holds of a book. Header-only, for tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "model/qv_cloud_book.h"
#include "model/qv_database_manager.h"
#include "model/qv_ebook.h"

namespace book_detail_test {

// A shelf record of the book: type 0 sample, 1 whole, 2 borrowed, 3 taken
// from a nearby reader; download state 1 to 3 while it downloads, 4 done.
inline void putOnShelf(const std::string& productId, int32_t type, int32_t downloadState) {
  auto book = QVEBook::buildEbook();
  book->setBookId(productId);
  book->setType(type);
  book->setDownloadState(downloadState);
  ASSERT_TRUE(QVDatabaseManager::defaultManager()->insertModelWithWithObject(book));
}

// A row of the cloud shelf, bought or borrowed.
inline void putInCloud(const std::string& productId, bool borrowed) {
  auto book = pf::make<QVBSCloudBook>();
  book->setBookID(productId);
  book->setRelationType(borrowed ? QVBSCloudBook::kRelationBorrowed : 1);
  ASSERT_TRUE(QVDatabaseManager::defaultManager()->insertToDBWithCloudBook(book));
}

}  // namespace book_detail_test
