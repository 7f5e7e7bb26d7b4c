// QVNavigation: the application's router (opening screens by purpose, the
// shelf's state of a book, favourites) and the store of the usage log's
// records. Everything here runs on the main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/qv_ebook.h"
#include "model/qv_notification.h"
#include "platform/core/object.h"
#include "platform/core/value.h"

class QVNavigation : public pf::Object {
 public:
  std::string className() const override { return "QVNavigation"; }

  // -- Usage-log records, kept in the click table until an upload the
  // server acknowledged removes them.

  // Stores the dictionary as one JSON object text; nothing for nil, an
  // encoding failure or an empty text.
  static void saveQVClickDataDic(const std::optional<pf::Dictionary>& dic);
  // Stores an already encoded record. Only a text that parses as a JSON
  // object is kept: the upload joins the stored texts into one array, so a
  // single bad text would make every later upload invalid and the log would
  // never empty. Others are logged and dropped.
  static void insertClickWithClickContent(const std::optional<std::string>& content);
  // A copy of every stored record, in database order; empty on failure.
  static std::vector<pf::Ref<QVClick>> getAllClickRecords();
  static void removeSingleClick(const pf::Ref<QVClick>& click);
  static void removeAllClick();

  // -- Login and favourites.
  // YES only with the login flag set and a non-empty token.
  static bool isLogin();
  // The user's favourites (product id under product id), owned by the
  // application's delegate, which hands it over once it is loaded for the
  // logged-in user; nil before that.
  static std::optional<pf::Dictionary> collectionData();
  static void setCollectionData(const std::optional<pf::Dictionary>& data);
  // YES when the favourites hold a non-empty value for the id.
  static bool isCollectionExit(const std::string& productId);
  // Both do nothing before the favourites exist.
  static void addCollection(const std::string& productId);
  static void deleteCollection(const std::string& productId);

  // -- Shelf books.
  enum ShelfState : unsigned {
    kShelfStateNone = 0,
    kShelfStateFree = 1,         // free, or taken from a nearby reader's shelf
    kShelfStateBought = 2,
    kShelfStateDownloading = 3,  // started, running, paused or failed
    kShelfStateCloudBought = 4,
    kShelfStateCloudBorrowed = 5,
    kShelfStateBorrowed = 6,
  };
  static pf::Ref<QVEBook> eBookFromBookShelfWithProductId(const std::string& productId);
  static unsigned checkBookInBookShelfWithProductId(const std::string& productId);
  static int getCategoryIdIfOrNotExistByName(const std::string& name);
  static pf::Ref<QVEBook> buildEBookWithCategoryName(const std::optional<std::string>& name);
  // Moves the group to the front of the shelf's time order; nothing for -1.
  static void updateGroupOperationTimeWithGroupId(int groupId);
  // Makes the shelf's newcomer guides and the reader's first-use tips show
  // again.
  static void resetNewPersonGuide();
};
