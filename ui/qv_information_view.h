// QVInformationView: the placeholder of a screen with nothing to show — a
// picture, a short text and, where the user can act, one button — for the
// kinds below (empty results, failed loading, no network, not logged in,
// payment results, loading). The owning screen is its delegate and hears of
// taps on the button. Main thread only.
#pragma once

#include <optional>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"
#include "ui/qv_label.h"

enum QVInformationType : unsigned {
  QVInformationTypeNone = 0,
  QVInformationTypeLoadFailed = 1,
  QVInformationTypeSearchEmpty = 2,
  QVInformationTypeNoNetwork = 3,
  QVInformationTypeNotLoggedIn = 4,
  QVInformationTypePaySucceeded = 6,
  QVInformationTypePayFailed = 7,
  QVInformationTypeEmptyWithButton = 8,
  QVInformationTypeLoading = 9,
  QVInformationTypeEmpty = 10,
  QVInformationTypeNoNetworkRefresh = 11,
  QVInformationTypeNoNetworkButton = 12,
};

class QVInformationView;

class QVInformationDelegate {
 public:
  virtual ~QVInformationDelegate() = default;
  virtual void informationView_informationType(QVInformationView& view, unsigned type) {}
};

inline constexpr const char* kQVInformationLoaddingAnimKey = "QVInformationLoaddingAnimKey";

class QVInformationView : public pf::ui::View {
 public:
  std::string className() const override { return "QVInformationView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVInformationView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVInformationView>(&QVInformationView::initWithFrame, frame);
  }

  unsigned informationType() const { return type_; }
  void setInformationType(unsigned type);

  const pf::Ref<pf::ui::ImageView>& imageView() const { return imageView_; }
  const pf::Ref<pf::ui::Button>& button() const { return button_; }
  const pf::Ref<QVLabel>& label() const { return label_; }

  pf::Size buttonSize() const { return buttonSize_; }
  void setButtonSize(pf::Size size) { buttonSize_ = size; }
  double offsetTop() const { return offsetTop_; }
  void setOffsetTop(double offset) { offsetTop_ = offset; }
  double lineSpacing() const { return lineSpacing_; }
  void setLineSpacing(double spacing) { lineSpacing_ = spacing; }
  pf::Weak<QVInformationDelegate> iDelegate() const { return delegate_; }
  void setIDelegate(const pf::Weak<QVInformationDelegate>& d) { delegate_ = d; }
  // Shown instead of the kind's own text when set; read at the next kind.
  const std::optional<pf::String>& tips() const { return tips_; }
  void setTips(const std::optional<pf::String>& tips) { tips_ = tips; }
  // Applies the current kind again.
  const std::optional<pf::String>& buttonTitle() const { return buttonTitle_; }
  void setButtonTitle(const std::optional<pf::String>& title);
  // A picture the owner may give; the loading kind turns it.
  const pf::Ref<pf::ui::ImageView>& imageViewCircle() const { return circle_; }
  void setImageViewCircle(const pf::Ref<pf::ui::ImageView>& circle) { circle_ = circle; }
  // On: touches anywhere but on the button reach the views below, so a
  // list under an empty or failed state can still be pulled to refresh.
  bool canTouchThrough() const { return canTouchThrough_; }
  void setCanTouchThrough(bool through) { canTouchThrough_ = through; }
  pf::Ref<pf::ui::View> hitTest_withEvent(pf::Point point, const pf::ui::Event* event) override;

  void stopLoadding();
  bool isLoadding() const;

  void layoutSubviews() override;

  void inner_ButtonAction(pf::ui::Button* sender);

 private:
  void applyButtonTitleRule();
  pf::Ref<pf::gfx::Image> accentBackground() const;

  unsigned type_ = 0;
  pf::Ref<pf::ui::ImageView> imageView_;
  pf::Ref<pf::ui::Button> button_;
  pf::Ref<QVLabel> label_;
  pf::Size buttonSize_{82, 25};
  double offsetTop_ = 44;
  double lineSpacing_ = 15;
  pf::Weak<QVInformationDelegate> delegate_;
  std::optional<pf::String> tips_;
  std::optional<pf::String> buttonTitle_;
  pf::Ref<pf::ui::ImageView> circle_;
  bool canTouchThrough_ = false;
};
