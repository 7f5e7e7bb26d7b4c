// QVPurchasePromptAlert: how the device's store asks the person to buy, in
// the window: an alert titled with the product's title, its price as the
// message, and the buttons "取消" (the payment is cancelled) and "购买"
// (the payment ends as the store's settings say). The desktop program puts
// it behind the local store; tests keep the store's own prompt, which
// answers at once. Main thread.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/store/store_backend.h"
#include "platform/ui/alert_view.h"

class QVPurchasePromptAlert : public pf::store::PurchasePrompt, public pf::ui::AlertViewDelegate {
 public:
  static constexpr const char* kCancelTitle = "取消";
  static constexpr const char* kBuyTitle = "购买";

  std::string className() const override { return "QVPurchasePromptAlert"; }
  void askToBuy(const pf::Ref<pf::store::Product>& product, pf::store::PaymentOutcome configured,
                std::function<void(pf::store::PaymentOutcome)> answer) override;
  void alertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index) override;

 private:
  struct Pending {
    pf::Ref<pf::ui::AlertView> alert;
    pf::store::PaymentOutcome configured;
    std::function<void(pf::store::PaymentOutcome)> answer;
  };
  std::map<const pf::ui::AlertView*, Pending> pending_;
};
