/*
 * Asks with an alert and passes the button tapped back as the payment's outcome, keeping the open
 * questions in a map by alert.
 */
#include "store/purchase/qv_purchase_prompt_alert.h"

void QVPurchasePromptAlert::askToBuy(const pf::Ref<pf::store::Product>& product,
                                     pf::store::PaymentOutcome configured,
                                     std::function<void(pf::store::PaymentOutcome)> answer) {
  const pf::Weak<pf::ui::AlertViewDelegate> delegate =
      std::dynamic_pointer_cast<pf::ui::AlertViewDelegate>(self<QVPurchasePromptAlert>());
  auto alert = pf::ui::AlertView::alert(pf::String(product->localizedTitle()), pf::String(product->priceText()),
                                        delegate, kCancelTitle, {kBuyTitle});
  // The entry holds the alert, so its address stays a unique key while it waits.
  pending_[alert.get()] = Pending{alert, configured, std::move(answer)};
  alert->show();
}

void QVPurchasePromptAlert::alertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index) {
  auto found = pending_.find(&alert);
  if (found == pending_.end()) return;
  // Taken out before answering, so a second tap finds nothing and answer may ask again.
  Pending pending = std::move(found->second);
  pending_.erase(found);
  pending.answer(index == alert.cancelButtonIndex() ? pf::store::PaymentOutcome::Cancelled : pending.configured);
}
