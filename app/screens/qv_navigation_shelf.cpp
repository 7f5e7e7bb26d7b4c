// Login, favourites and shelf-state answers of QVNavigation.
#include "foundation/qv_bs_user_defaults.h"
#include "foundation/qv_global.h"
#include "app/screens/qv_navigation.h"
#include "model/qv_cloud_book.h"
#include "model/qv_database_manager.h"
#include "model/qv_ebook_group.h"
#include "platform/core/class_registry.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "service/qv_book_file_manager.h"
#include "service/qv_download_handler.h"
#include "service/qv_download_manager.h"

namespace {

constexpr const char* kCollectionSlot = "QVNavigation.collectionData";

struct CollectionSlot {
  std::optional<pf::Dictionary> data;
};

// With `make` false this only looks the slot up and returns null if nothing has been stored yet,
// so reading favourites does not create it. The cast is unchecked, so the key must hold nothing
// but a CollectionSlot.
std::shared_ptr<CollectionSlot> collectionSlot(bool make) {
  if (!make) return std::static_pointer_cast<CollectionSlot>(pf::Singleton::find(kCollectionSlot));
  return pf::Singleton::shared<CollectionSlot>(kCollectionSlot,
                                               [] { return std::make_shared<CollectionSlot>(); });
}

// States 1 to 3 count as a download in progress, 3 being a paused one. Others, such as -1, 0 and
// 4, let the book's type decide the shelf state.
bool isDownloading(int32_t downloadState) {
  return downloadState == 1 || downloadState == 2 || downloadState == 3;
}

}  // namespace

// The flag alone is not enough: a missing or empty token also counts as logged out.
bool QVNavigation::isLogin() {
  if (!QVGlobal::isLogin()) return false;
  auto token = QVGlobal::getToken();
  return token.has_value() && !token->empty();
}

// Gives nullopt both before the first setCollectionData and after it was called with nullopt.
std::optional<pf::Dictionary> QVNavigation::collectionData() {
  auto slot = collectionSlot(false);
  return slot ? slot->data : std::nullopt;
}

void QVNavigation::setCollectionData(const std::optional<pf::Dictionary>& data) {
  collectionSlot(true)->data = data;
}

// A product counts as a favourite only if its entry is a non-empty string; a missing key, another
// value type or "" gives false.
bool QVNavigation::isCollectionExit(const std::string& productId) {
  auto data = collectionData();
  if (!data) return false;
  const pf::Value value = data->get(productId);
  return value.string() != nullptr && value.string()->length() > 0;
}

void QVNavigation::addCollection(const std::string& productId) {
  // `data` is a local copy, yet the change reaches the stored favourites because copies of a
  // pf::Dictionary share their contents. Before favourites are loaded the call does nothing.
  if (auto data = collectionData()) data->set(productId, pf::String(productId));
}

void QVNavigation::deleteCollection(const std::string& productId) {
  if (auto data = collectionData()) data->remove(productId);
}

pf::Ref<QVEBook> QVNavigation::eBookFromBookShelfWithProductId(const std::string& productId) {
  const pf::ClassInfo* cls = pf::classFor<QVEBook>();
  if (cls == nullptr) return nullptr;
  return std::dynamic_pointer_cast<QVEBook>(
      QVDatabaseManager::defaultManager()->getModelWithModelClass_productId(*cls, productId));
}

// The shelf is asked first, and a row found there settles the answer, even for an unknown type:
// type 9 in state 4 gives none without a look at the cloud tables. A running download outranks the
// type, so a borrowed book in state 3 reports downloading.
unsigned QVNavigation::checkBookInBookShelfWithProductId(const std::string& productId) {
  if (auto book = eBookFromBookShelfWithProductId(productId)) {
    if (isDownloading(book->downloadState())) return kShelfStateDownloading;
    switch (book->type()) {
      case 0:
      case 3: return kShelfStateFree;
      case 1: return kShelfStateBought;
      case 2: return kShelfStateBorrowed;
      default: return kShelfStateNone;
    }
  }
  auto manager = QVDatabaseManager::defaultManager();
  // Purchases are checked before loans, so a product present in both is reported as bought.
  if (manager->cloudPurchaseBookWithProductID(productId)) return kShelfStateCloudBought;
  if (manager->cloudBorrowBookWithProductID(productId)) return kShelfStateCloudBorrowed;
  return kShelfStateNone;
}

int QVNavigation::getCategoryIdIfOrNotExistByName(const std::string& name) {
  return QVDatabaseManager::defaultManager()->getCategoryIdIfOrNotExistByName(name);
}

pf::Ref<QVEBook> QVNavigation::buildEBookWithCategoryName(const std::optional<std::string>& name) {
  auto book = QVEBook::buildEbook();
  // A null or empty name leaves the category that buildEbook set. Any other name is looked up and,
  // if absent, created, so building a book can write to the database.
  if (name && !name->empty()) book->setCategoryId(getCategoryIdIfOrNotExistByName(*name));
  return book;
}

void QVNavigation::updateGroupOperationTimeWithGroupId(int groupId) {
  // -1 stands for no group, so there is no time to move.
  if (groupId == -1) return;
  const pf::ClassInfo* cls = pf::classFor<QVEBookGroup>();
  if (cls == nullptr) return;
  auto manager = QVDatabaseManager::defaultManager();
  // The id is passed as decimal text, so 7 is looked up as "7".
  auto group = std::dynamic_pointer_cast<QVEBookGroup>(
      manager->getModelWithModelClass_modelId(*cls, pf::Value(pf::String(pf::format("%d", groupId)))));
  if (!group) return;
  group->setLastOperaTime(pf::Date::now().timeIntervalSince1970());
  manager->updateModelWithModelObject(group);
}

void QVNavigation::resetNewPersonGuide() {
  QVBSUserDefaults::resetAllBookShelfNewcomerGuide();
  QVGlobal::resetAllReaderGuide();
}

void QVNavigation::downloadBookWithReadBook(const pf::Ref<QVEBook>& book) {
  if (!book) return;
  auto handler =
      pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL, std::nullopt);
  QVDownloadManager::defaultManager()->startDwonloadBookWithBook_delegate(book, handler);
}

// Replaces the shelf copy with `book` and downloads it afresh. The caller sets the new type
// beforehand; this method keeps it and resets the reading, loan and download fields on the
// caller's own object.
void QVNavigation::overlayEBookWithEBook(const pf::Ref<QVEBook>& book) {
  if (!book) return;
  auto manager = QVDatabaseManager::defaultManager();
  // The old row goes while `book` still carries its id, which is cleared to 0 further down before
  // the insert.
  manager->deleteModelWithObject(book);
  QVBookFileManager::removeEBookFileWithEBook(book);
  const double now = pf::Date::now().timeIntervalSince1970();
  book->setLastReadTime(now);
  book->setIsNew(1);
  book->set_id(0);
  book->setDownloadProgress(0);
  book->setOperationTime(now);
  book->setBorrowCreateTime(0);
  book->setBorrowDuration(0);
  // State 1 is stored with the new row, so checkBookInBookShelfWithProductId reports downloading
  // as soon as the insert succeeds. A failed insert returns before any download starts.
  book->setDownloadState(1);
  // The record learns its new row, so the download manager does not add a
  // second one for it.
  int64_t rowId = 0;
  if (!manager->insertModelWithWithObject(book, &rowId)) {
    pf::logWarning("QVNavigation", "replacing copy not stored");
    return;
  }
  book->set_id(static_cast<int32_t>(rowId));
  downloadBookWithReadBook(book);
}

// Turns a loan into a purchase by changing only the type. The row id, file and download state stay
// as they are, so nothing is fetched again.
void QVNavigation::overlayBorrowEBookWithEBook(const pf::Ref<QVEBook>& book) {
  if (!book) return;
  book->setType(1);
  QVDatabaseManager::defaultManager()->updateModelWithModelObject(book);
}

void QVNavigation::deleteEBookFileAndDatabaseRecordWithProductId(const std::string& productId) {
  auto book = eBookFromBookShelfWithProductId(productId);
  if (!book) return;
  auto manager = QVDatabaseManager::defaultManager();
  // The row goes first, and a failed delete stops here, leaving the file and the cloud record
  // untouched so that they still match the shelf.
  if (!manager->deleteModelWithObject(book)) return;
  QVBookFileManager::removeEBookFileWithEBook(book);
  manager->modifyCloudBookToUndownloadStateWithProductID(book->bookId().utf8());
}
