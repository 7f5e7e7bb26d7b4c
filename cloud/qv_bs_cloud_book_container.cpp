#include "cloud/qv_bs_cloud_book_container.h"

#include "app/services/qv_stand_in.h"
#include "model/qv_database_manager.h"
#include "platform/core/singleton.h"

namespace {
constexpr const char* kService = "cloud";
}  // namespace

pf::Ref<QVBSCloudBookContainer> QVBSCloudBookContainer::sharedCloudBookContainer() {
  return pf::Singleton::shared<QVBSCloudBookContainer>(
      "QVBSCloudBookContainer", [] { return pf::make<QVBSCloudBookContainer>(); });
}

void QVBSCloudBookContainer::updateBuyBookListWithCompletionBlock_failedBlock_fromType(
    CompletionBlock completion, FailedBlock failed, int fromType) {
  QVStandIn::record(kService, "updateBuyBookListWithCompletionBlock_failedBlock_fromType",
                    {static_cast<bool>(completion), static_cast<bool>(failed), fromType});
}

void QVBSCloudBookContainer::updateBorrowBookListWithCompletionBlock_failedBlock_fromType(
    CompletionBlock completion, FailedBlock failed, int fromType) {
  QVStandIn::record(kService, "updateBorrowBookListWithCompletionBlock_failedBlock_fromType",
                    {static_cast<bool>(completion), static_cast<bool>(failed), fromType});
}

void QVBSCloudBookContainer::modifyCloudBookToUndownloadStateWithProductID(const std::string& productId) {
  QVDatabaseManager::defaultManager()->modifyCloudBookToUndownloadStateWithProductID(productId);
}
