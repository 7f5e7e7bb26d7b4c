/*
 * Draws a cart picture with a count badge on its corner, shares one instance through the singleton
 * store, and passes taps on to a weakly held delegate. The count is pulled, not watched:
 * updateBundleNumber reads the cart and hands the number to setBundleNumber, which sizes, places
 * and bounces the badge, so code that changes the cart has to ask for the update. The badge is
 * placed from the button's own bounds, and those come from the picture loaded in initWithFrame.
 */
#include "store/qv_shopping_car_btn.h"

#include <algorithm>
#include <string>

#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/singleton.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/ui/animation.h"
#include "ui/qv_text_colors.h"

using pf::gfx::AffineTransform;
using pf::gfx::Color;

bool QVShoppingCarBtn::initWithFrame(const pf::Rect& frame) {
  if (!pf::ui::Button::initWithFrame(frame)) return false;
  // With a picture, just the origin of the given frame is kept and the size is the picture's,
  // which is how the shared button can start from an empty frame.
  if (auto image = QVUtility::imageNamed(kImageKey)) {
    setImage_forState(image, pf::ui::ControlStateNormal);
    setFrame(pf::makeRect(frame.minX(), frame.minY(), image->size().width, image->size().height));
  }
  badgeLabel_ = pf::make<pf::ui::Label>(&pf::ui::View::initWithFrame, pf::makeRect(0, 0, kBadgeHeight, kBadgeHeight));
  badgeLabel_->setBackgroundColor(pf::gfx::Color::colorWithHex(kQVBadgeRedHex));
  badgeLabel_->setTextColor(Color::whiteColor());
  badgeLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
  badgeLabel_->setFont(pf::gfx::Font::systemFontOfSize(kBadgeFontSize));
  badgeLabel_->layer()->setCornerRadius(kBadgeHeight / 2);
  badgeLabel_->setClipsToBounds(true);
  badgeLabel_->setUserInteractionEnabled(false);
  badgeLabel_->setHidden(true);
  addSubview(badgeLabel_);
  addTarget_action_forControlEvents(self(), pf::ui::Action(&QVShoppingCarBtn::handleTap),
                                    pf::ui::ControlEventTouchUpInside);
  return true;
}

pf::Ref<QVShoppingCarBtn> QVShoppingCarBtn::sharedShoppingCarBtn() {
  return pf::Singleton::shared<QVShoppingCarBtn>(kSingletonName, [] {
    auto button = pf::make<QVShoppingCarBtn>(&QVShoppingCarBtn::initWithFrame, pf::Rect{});
    if (button) button->updateBundleNumber();
    return button;
  });
}

void QVShoppingCarBtn::updateBundleNumber() {
  setBundleNumber(static_cast<int>(QVUtility::getCartBooks().count()));
}

void QVShoppingCarBtn::setBundleNumber(int number) {
  bundleNumber_ = number;
  // Text, size and transform stay as they were under the hidden badge; the next count other than 0
  // sets them afresh.
  if (number == 0) {
    badgeLabel_->setHidden(true);
    return;
  }
  const pf::String text(std::to_string(number));
  badgeLabel_->setHidden(false);
  badgeLabel_->setText(text);
  // A call during a running bounce finds the badge scaled, so it goes back to its own size before
  // the new bounce starts.
  badgeLabel_->setTransform(AffineTransform{});
  const double width = QVSingleLineTextSize(text, badgeLabel_->font()).width + kBadgePadding;
  // Bounds and centre are set instead of the frame, which depends on the transform. On a button 44
  // wide the centre is (39, 5), and a wider text grows the badge to both sides of it.
  badgeLabel_->setBounds(pf::makeRect(0, 0, width, badgeLabel_->bounds().height()));
  badgeLabel_->setCenter(pf::Point{bounds().width() - 5, 5});
  // Up to half again its size and back, then exactly its own size.
  pf::Weak<pf::ui::Label> weakBadge = badgeLabel_;
  // The second stage starts from the first one's completion, so the whole bounce takes 0.3 + 0.3
  // seconds. The blocks hold the label weakly and do nothing once it is gone.
  pf::ui::View::animateWithDuration_delay_options_animations_completion(
      kBounceSeconds, 0, pf::ui::ViewAnimationOptionNone,
      [weakBadge] {
        if (auto badge = weakBadge.lock()) badge->setTransform(AffineTransform::makeScale(kBounceScale, kBounceScale));
      },
      [weakBadge](bool) {
        auto badge = weakBadge.lock();
        if (!badge) return;
        pf::ui::View::animateWithDuration_animations_completion(
            kBounceSeconds, [weakBadge] {
              if (auto b = weakBadge.lock()) b->setTransform(AffineTransform{});
            },
            [weakBadge](bool) {
              if (auto b = weakBadge.lock()) b->setTransform(AffineTransform{});
            });
      });
}

void QVShoppingCarBtn::keepClearOfListEnd(pf::ui::ScrollView& list, double margin) const {
  pf::ui::View* screen = superview();
  pf::ui::View* holder = list.superview();
  if (!screen || !holder) return;
  // The list may sit in another parent than the cart, so its frame is brought into the cart's
  // coordinates before the two are compared.
  const pf::Rect frame = holder->convertRect_toView(list.frame(), screen);
  pf::EdgeInsets inset = list.contentInset();
  // A list ending at 480 under a cart whose top is at 420, with a margin of 10, gets 480 - 420 +
  // 10 = 70. A list that ends well above the cart gives a negative number, held at 0.
  inset.bottom = std::max(0.0, frame.maxY() - this->frame().minY() + margin);
  if (inset != list.contentInset()) list.setContentInset(inset);
}

void QVShoppingCarBtn::handleTap(pf::ui::Control*) {
  if (auto d = ishopCarBtnDelegate_.lock()) d->shoppingCarButtonClicked(*this);
}
