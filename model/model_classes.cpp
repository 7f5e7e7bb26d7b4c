#include "model/model_classes.h"

#include <mutex>

#include "model/qv_book_mark.h"
#include "model/qv_database_manager.h"
#include "model/qv_db_helper.h"
#include "model/qv_ebook.h"
#include "model/qv_ebook_group.h"

void registerModelClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    QVEBook::registerClass();
    QVReadBook::registerClass();
    QVEBookGroup::registerClass();
    QVEBookCategory::registerClass();
    QVBookMark::registerClass();
    QVReadNote::registerClass();

    QVDBHelper::registerTable("QVEBook", {.tableName = "BOOKS",
                                          .keys = {"_id"},
                                          .createStatement = qvBooksTableSql()});
    QVDBHelper::registerTable("QVReadBook", {.tableName = "BOOKS",
                                             .keys = {"_id"},
                                             .storesBasePropertiesOnly = true,
                                             .createStatement = qvBooksTableSql()});
    QVDBHelper::registerTable("QVEBookGroup", {.tableName = "BOOKGROUP", .keys = {"_id"}});
    QVDBHelper::registerTable("QVEBookCategory",
                              {.tableName = "ShelfCategoryTable", .keys = {"_id"}});
    const std::vector<std::string> markKeys = {"bookId", "chapterIndex", "elementStartIndex",
                                               "elementEndIndex"};
    QVDBHelper::registerTable("QVBookMark", {.tableName = "BookMarks", .keys = markKeys});
    QVDBHelper::registerTable("QVReadNote", {.tableName = "BookMarks",
                                             .keys = markKeys,
                                             .storesBasePropertiesOnly = true});
  });
}
