// Login, favourites and shelf-state answers of QVNavigation.
#include "app/base/qv_bs_user_defaults.h"
#include "app/base/qv_global.h"
#include "app/screens/qv_navigation.h"
#include "model/qv_cloud_book.h"
#include "model/qv_database_manager.h"
#include "model/qv_ebook_group.h"
#include "platform/core/class_registry.h"
#include "platform/core/format.h"
#include "platform/core/singleton.h"

namespace {

constexpr const char* kCollectionSlot = "QVNavigation.collectionData";

struct CollectionSlot {
  std::optional<pf::Dictionary> data;
};

std::shared_ptr<CollectionSlot> collectionSlot(bool make) {
  if (!make) return std::static_pointer_cast<CollectionSlot>(pf::Singleton::find(kCollectionSlot));
  return pf::Singleton::shared<CollectionSlot>(kCollectionSlot,
                                               [] { return std::make_shared<CollectionSlot>(); });
}

bool isDownloading(int32_t downloadState) {
  return downloadState == 1 || downloadState == 2 || downloadState == 3;
}

}  // namespace

bool QVNavigation::isLogin() {
  if (!QVGlobal::isLogin()) return false;
  auto token = QVGlobal::getToken();
  return token.has_value() && !token->empty();
}

std::optional<pf::Dictionary> QVNavigation::collectionData() {
  auto slot = collectionSlot(false);
  return slot ? slot->data : std::nullopt;
}

void QVNavigation::setCollectionData(const std::optional<pf::Dictionary>& data) {
  collectionSlot(true)->data = data;
}

bool QVNavigation::isCollectionExit(const std::string& productId) {
  auto data = collectionData();
  if (!data) return false;
  const pf::Value value = data->get(productId);
  return value.string() != nullptr && value.string()->length() > 0;
}

void QVNavigation::addCollection(const std::string& productId) {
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
  if (manager->cloudPurchaseBookWithProductID(productId)) return kShelfStateCloudBought;
  if (manager->cloudBorrowBookWithProductID(productId)) return kShelfStateCloudBorrowed;
  return kShelfStateNone;
}

int QVNavigation::getCategoryIdIfOrNotExistByName(const std::string& name) {
  return QVDatabaseManager::defaultManager()->getCategoryIdIfOrNotExistByName(name);
}

pf::Ref<QVEBook> QVNavigation::buildEBookWithCategoryName(const std::optional<std::string>& name) {
  auto book = QVEBook::buildEbook();
  if (name && !name->empty()) book->setCategoryId(getCategoryIdIfOrNotExistByName(*name));
  return book;
}

void QVNavigation::updateGroupOperationTimeWithGroupId(int groupId) {
  if (groupId == -1) return;
  const pf::ClassInfo* cls = pf::classFor<QVEBookGroup>();
  if (cls == nullptr) return;
  auto manager = QVDatabaseManager::defaultManager();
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
