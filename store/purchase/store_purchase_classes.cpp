#include "store/purchase/store_purchase_classes.h"

#include "app/screens/qv_neighbour_services.h"
#include "platform/core/class_registry.h"
#include "store/purchase/qv_guess_you_like_view_controller.h"
#include "store/purchase/qv_shopping_car_view_controller.h"
#include "store/purchase/qv_iap_pay_procedures.h"

namespace {

// Passes each call to the shared purchase manager, made on first use: the
// manager observes the device's store from its creation, which a
// registration must not start by itself (tests register classes without a
// store of their own).
class QVIapPurchaseService : public QVPurchaseService {
 public:
  void buyBookWithBookID_IAPPayDelegate_From(const std::string& productId, const pf::Ref<pf::Object>& delegate,
                                             int from) override {
    QVIapPayProcedures::defaultIapManager()->buyBookWithBookID_IAPPayDelegate_From(productId, delegate, from);
  }
  void getAppStoreBooksWithIAPPayDelegate(const pf::Ref<pf::Object>& delegate) override {
    QVIapPayProcedures::defaultIapManager()->getAppStoreBooksWithIAPPayDelegate(delegate);
  }
  void syncBookToUserWithIAPPayDelegate(const pf::Ref<pf::Object>& delegate) override {
    QVIapPayProcedures::defaultIapManager()->syncBookToUserWithIAPPayDelegate(delegate);
  }
  bool CanMakePay() override { return QVIapPayProcedures::defaultIapManager()->CanMakePay(); }
  std::optional<bool> bookPaidOnThisDevice(const std::string& productId) override {
    return QVIapPayProcedures::defaultIapManager()->bookIsPaidOrPending(productId);
  }
};

}  // namespace

void registerStorePurchaseClasses() {
  qvSetPurchaseService(std::make_shared<QVIapPurchaseService>());
  pf::ClassBuilder<QVShoppingCarViewController, QVTableViewController>("QVShoppingCarViewController").commit();
  using G = QVGuessYouLikeViewController;
  pf::ClassBuilder<G, QVBaseViewController>("QVGuessYouLikeViewController")
      .property("guessUlikeType", &G::guessUlikeType, &G::setGuessUlikeType)
      .property("productId", &G::productId, &G::setProductId, {.type = "NSNumber"})
      .commit();
}
