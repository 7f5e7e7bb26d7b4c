// QVShoppingCarBtn: the one cart button of the process, a cart picture with
// a red badge counting the books in the cart file. Store screens place it on
// their view and make themselves its delegate; the screen that placed it
// last hears its taps and opens the cart screen by class name
// ("QVShoppingCarViewController"). Main thread only.
#pragma once

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"

class QVShoppingCarBtn;

class QVShoppingCarBtnEventCallBack {
 public:
  virtual ~QVShoppingCarBtnEventCallBack() = default;
  virtual void shoppingCarButtonClicked(QVShoppingCarBtn& button) = 0;
};

class QVShoppingCarBtn : public pf::ui::Button {
 public:
  static constexpr const char* kImageKey = "IPHONE_SHOPPING_CAR";
  static constexpr const char* kSingletonName = "QVShoppingCarBtn";
  static constexpr double kBadgeHeight = 20;
  static constexpr double kBadgeFontSize = 10;
  // The badge is as wide as its text and this much more.
  static constexpr double kBadgePadding = 13;
  static constexpr double kBounceSeconds = 0.3;
  static constexpr double kBounceScale = 1.5;

  std::string className() const override { return "QVShoppingCarBtn"; }
  bool initWithFrame(const pf::Rect& frame) override;

  // Made once, with an empty frame and the count of the cart file.
  static pf::Ref<QVShoppingCarBtn> sharedShoppingCarBtn();

  int bundleNumber() const { return bundleNumber_; }
  // 0 hides the badge; any other count shows it, sized to its text, with a
  // short bounce.
  void setBundleNumber(int number);
  // The count of the cart file's entries.
  void updateBundleNumber();

  pf::Weak<QVShoppingCarBtnEventCallBack> ishopCarBtnDelegate() const { return ishopCarBtnDelegate_; }
  void setIshopCarBtnDelegate(const pf::Weak<QVShoppingCarBtnEventCallBack>& d) { ishopCarBtnDelegate_ = d; }

  const pf::Ref<pf::ui::Label>& badgeLabel() const { return badgeLabel_; }

  // Sets `list`'s bottom inset so the end of its content scrolls clear of the
  // cart by `margin` points, where the cart floats over it; the list and the
  // cart share a screen. Nothing while the cart is on no screen.
  void keepClearOfListEnd(pf::ui::ScrollView& list, double margin) const;

 private:
  void handleTap(pf::ui::Control* sender);

  int bundleNumber_ = 0;
  pf::Weak<QVShoppingCarBtnEventCallBack> ishopCarBtnDelegate_;
  pf::Ref<pf::ui::Label> badgeLabel_;
};
