/*
 * Registers the model's record classes with the class registry, then gives the mapping layer the
 * table name and key columns of those that have a table. One pf::RegistrationOnce guards the whole
 * block, so repeated calls share a single registration. The table entries name their classes as
 * text, so each must match the name its class registers under. BOOKS and BookMarks are each shared
 * by two classes.
 */
#include "model/model_classes.h"

#include "model/qv_book_mark.h"
#include "model/qv_cloud_book.h"
#include "model/qv_database_manager.h"
#include "model/qv_db_helper.h"
#include "model/qv_ebook.h"
#include "model/qv_ebook_group.h"
#include "model/qv_notification.h"
#include "platform/core/class_registry_marks.h"

void registerModelClasses() {
  static pf::RegistrationOnce once;
  once([] {
    QVEBook::registerClass();
    QVReadBook::registerClass();
    QVEBookGroup::registerClass();
    QVEBookCategory::registerClass();
    // QVBookMark goes before QVReadNote, whose builder names it as its base.
    QVBookMark::registerClass();
    QVReadNote::registerClass();
    QVBSCloudBook::registerClass();
    QVBSCloudBookCategory::registerClass();
    QVNotification::registerClass();
    QVPersonNotification::registerClass();
    QVClick::registerClass();

    QVDBHelper::registerTable("QVEBook", {.tableName = "BOOKS",
                                          .keys = {"_id"},
                                          .createStatement = qvBooksTableSql()});
    // Uses the same create statement as QVEBook, so BOOKS has the same columns whichever class
    // creates it.
    QVDBHelper::registerTable("QVReadBook", {.tableName = "BOOKS",
                                             .keys = {"_id"},
                                             .storesBasePropertiesOnly = true,
                                             .createStatement = qvBooksTableSql()});
    QVDBHelper::registerTable("QVEBookGroup", {.tableName = "BOOKGROUP", .keys = {"_id"}});
    QVDBHelper::registerTable("QVEBookCategory",
                              {.tableName = "ShelfCategoryTable", .keys = {"_id"}});
    // The type is not part of the key: an underline and a note over elements 10 to 20 of one
    // chapter are the same row, and the later save replaces the earlier.
    const std::vector<std::string> markKeys = {"bookId", "chapterIndex", "elementStartIndex",
                                               "elementEndIndex"};
    QVDBHelper::registerTable("QVBookMark", {.tableName = "BookMarks", .keys = markKeys});
    QVDBHelper::registerTable("QVReadNote", {.tableName = "BookMarks",
                                             .keys = markKeys,
                                             .storesBasePropertiesOnly = true});
    QVDBHelper::registerTable("QVBSCloudBook", {.tableName = "cloudBooks", .keys = {"_id"}});
    QVDBHelper::registerTable("QVBSCloudBookCategory",
                              {.tableName = "cloudBookCategory", .keys = {"_id"}});
    QVDBHelper::registerTable("QVNotification", {.tableName = "Notifications", .keys = {"_id"}});
    QVDBHelper::registerTable("QVClick", {.tableName = "QVClickTable", .keys = {"_id"}});
  });
}
