// QVInformationView: the placeholder of a screen with nothing to show — a
// picture, a short text and, where the user can act, one button — for the
// kinds below (empty results, failed loading, no network, not logged in,
// payment results, loading). The owning screen is its delegate and hears of
// taps on the button. Main thread only.
//
// It is also the one place that decides what a screen loading from the
// bookstore shows when a load leaves it nothing to show (QVLoadEnd): every
// such screen shows the same kinds, each with a button that asks again, and
// the offline kind asks again by itself when the device's network comes
// back, so no screen stays on a dead end once the bookstore can be reached.
#pragma once

#include <optional>

#include "platform/runtime/notification_center.h"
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

// How a load from the bookstore ended for a screen that has no rows to show.
enum class QVLoadEnd {
  // The bookstore answered with nothing.
  Empty,
  // The request never reached it: no route, refused, dropped or timed out.
  Offline,
  // It answered, but wrongly: a refusal, an HTTP error, a body not JSON.
  Failed,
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
  // What every offline state says, whichever screen shows it: the offline
  // kinds' own text and the tip screens give them.
  static constexpr const char* kOfflineText = "暂无网络，请检查你的网络设置";

  std::string className() const override { return "QVInformationView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVInformationView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVInformationView>(&QVInformationView::initWithFrame, frame);
  }

  unsigned informationType() const { return type_; }
  void setInformationType(unsigned type);

  // -- The states of a load from the bookstore.
  // The kind shown for `end`: the empty kind with its button, the offline
  // kind with "点击刷新", the failed kind with "重新加载". Each button asks
  // again through the delegate, as does the offline kind when the network
  // comes back while it shows in a window. Screens show these kinds with
  // canTouchThrough on, so a list under them can still be pulled.
  static unsigned typeForLoadEnd(QVLoadEnd end);
  // The end of a request the request client failed with `code`: 0 (no
  // connection), 1 (time-out) and -1 (any other transport failure) never
  // reached the bookstore; every other code is an answer gone wrong.
  static QVLoadEnd loadEndForClientCode(int code);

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
  // While the offline kind shows in a window, the network coming back
  // presses the button.
  void watchNetwork(bool on);
  void reachabilityChanged();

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
  pf::Ref<pf::NotificationToken> networkToken_;
};
