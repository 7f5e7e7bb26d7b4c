/*
 * Shows the state of a load or a payment as a centred picture, text and button. setInformationType
 * is the hub: kindFor supplies picture and text, a switch dresses or hides the button, and then
 * the spin, the network watch and a new layout follow. Setting a button title runs the same path
 * again. A tap and, in the NoNetworkRefresh state, a returning network both end in
 * inner_ButtonAction, which reports the current type to the delegate. initWithFrame has to succeed
 * first, because the other methods use the picture, label and button it creates without checking
 * them.
 */
#include "ui/qv_information_view.h"

#include <algorithm>
#include <numbers>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/ui/animation.h"
#include "platform/ui/layer.h"
#include "platform/system/reachability.h"
#include "ui/qv_text_colors.h"

namespace {

constexpr uint32_t kAccent = 0x2eb6aa;
// What the outlined refresh button says.
constexpr const char* kRefreshTitle = "重新加载";

// The outlined picture carries the arrow only: a failed load's button says
// what a tap does, in the outline's colour, right of the arrow.
void showRefreshButton(pf::ui::Button& button) {
  button.setBackgroundImage_forState(QVUtility::getImage("iPhone_Touch_Refresh"),
                                     pf::ui::ControlStateNormal);
  button.setTitle_forState(pf::String(kRefreshTitle), pf::ui::ControlStateNormal);
  // The outline keeps the brand's teal; its title takes the darker teal of
  // text, which reads at 4.5:1 on the white and light grey screens.
  button.setTitleColor_forState(pf::gfx::Color::colorWithHex(kQVTealTextHex), pf::ui::ControlStateNormal);
  button.titleLabel()->setFont(QVFont::systemFontOfSize(13));
  // The left inset moves the title clear of the arrow; showAccentButton has to undo it.
  button.setTitleEdgeInsets(pf::EdgeInsets{0, 14, 0, 0});
}

// A filled button of the accent colour with a white title.
void showAccentButton(pf::ui::Button& button, const pf::Ref<pf::gfx::Image>& background,
                      const pf::String& title) {
  button.setBackgroundImage_forState(background, pf::ui::ControlStateNormal);
  button.setTitle_forState(title, pf::ui::ControlStateNormal);
  button.setTitleColor_forState(pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
  button.titleLabel()->setFont(QVFont::systemFontOfSize(16));
  // The same button may have been a refresh button before, whose inset of 14 would push this title
  // off centre.
  button.setTitleEdgeInsets(pf::EdgeInsets{});
}

// Holds pointers to static text and owns nothing. imageKey is dereferenced without a null check,
// so a state without a picture needs "" rather than null.
struct Kind {
  const char* imageKey;  // "" leaves the picture as it is
  const char* text;
};

Kind kindFor(unsigned type) {
  switch (type) {
    case QVInformationTypeLoadFailed:
      return {"iPhone_Loading_Failed", "呜呜，数据加载失败啦～"};
    case QVInformationTypeSearchEmpty:
      return {"QV_RESULT_NULL", "小柯没有搜索到～"};
    case QVInformationTypeNoNetwork:
    case QVInformationTypeNoNetworkRefresh:
    case QVInformationTypeNoNetworkButton:
      return {"iPhone_Network_No_Connection", QVInformationView::kOfflineText};
    case QVInformationTypeNotLoggedIn:
      return {"iPhone_Not_Login", "亲，要登录哟～"};
    case QVInformationTypePaySucceeded:
      return {"QV_IAP_SUCCESS", "亲，支付成功了哦～"};
    case QVInformationTypePayFailed:
      return {"QV_IAP_FAIL", "亲，支付失败了～"};
    case QVInformationTypeEmptyWithButton:
    case QVInformationTypeEmpty:
      return {"QV_RESULT_NULL", "亲，结果为空哦～"};
    // The empty text leaves the label blank while loading, unless tips_ is set.
    case QVInformationTypeLoading:
      return {"QV_LOADDING_BODY", ""};
    // The type is a plain unsigned, so any value can arrive; an unknown one keeps the picture and
    // empties the text.
    default:
      return {"", ""};
  }
}

}  // namespace

bool QVInformationView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::clearColor());
  imageView_ = pf::ui::ImageView::imageViewWithImage(nullptr);
  addSubview(imageView_);

  button_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  button_->setTitleColor_forState(pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
  button_->titleLabel()->setFont(QVFont::systemFontOfSize(16));
  button_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVInformationView::inner_ButtonAction),
                                             pf::ui::ControlEventTouchUpInside);
  addSubview(button_);

  // Starts with an empty frame, as layoutSubviews places all the subviews.
  label_ = QVLabel::labelWithFrame(pf::Rect{});
  label_->setTextColor(QVSecondaryTextColor());
  label_->setFont(QVFont::systemFontOfSize(16));
  label_->setBackgroundColor(pf::gfx::Color::clearColor());
  label_->setNumberOfLines(99);
  label_->setTextAlignment(pf::gfx::TextAlignment::Center);
  // Must equal the spacing of 4 that layoutSubviews measures with, or the label's height would not
  // fit its text.
  label_->setILineSpacing(4);
  addSubview(label_);
  return true;
}

// The picture is requested at twice the button's size, so a 100 by 40 button gives 200 by 80. It
// uses buttonSize_ as it is at the call, and layout does not redraw it.
pf::Ref<pf::gfx::Image> QVInformationView::accentBackground() const {
  const auto accent = pf::gfx::Color::colorWithHex(kAccent);
  return QVRoundedRectImage(accent, accent, buttonSize_.width * 2, buttonSize_.height * 2, 6);
}

// Reads the hidden flag to choose the dress, so callers set the flag first. A visible button with
// a title gets the accent look, and one without gets the refresh look.
void QVInformationView::applyButtonTitleRule() {
  if (button_->isHidden() || !buttonTitle_ || buttonTitle_->isEmpty()) {
    // A button shown without a title of the caller's is a retry: it says
    // so beside its arrow, never a bare picture a user cannot read.
    if (!button_->isHidden()) {
      showRefreshButton(*button_);
      return;
    }
    // Reached just for a hidden button. Its old title and inset may stay, because each state that
    // shows the button dresses it in full.
    button_->setBackgroundImage_forState(QVUtility::getImage("iPhone_Touch_Refresh"),
                                         pf::ui::ControlStateNormal);
    return;
  }
  showAccentButton(*button_, accentBackground(), *buttonTitle_);
}

void QVInformationView::setInformationType(unsigned type) {
  type_ = type;
  const Kind kind = kindFor(type);
  switch (type) {
    case QVInformationTypeLoadFailed:
      button_->setHidden(false);
      showRefreshButton(*button_);
      break;
    case QVInformationTypeSearchEmpty:
    case QVInformationTypeNoNetwork:
    case QVInformationTypeLoading:
      button_->setHidden(true);
      break;
    case QVInformationTypeNotLoggedIn:
      button_->setHidden(false);
      showAccentButton(*button_, accentBackground(), pf::String("登录"));
      break;
    case QVInformationTypeEmptyWithButton:
    case QVInformationTypeNoNetworkButton:
      button_->setHidden(false);
      applyButtonTitleRule();
      break;
    case QVInformationTypeEmpty:
      button_->setHidden(true);
      applyButtonTitleRule();
      break;
    case QVInformationTypeNoNetworkRefresh:
      button_->setHidden(false);
      // Has to come before the rule is applied, which would otherwise choose by the previous
      // title.
      buttonTitle_ = pf::String("点击刷新");
      applyButtonTitleRule();
      break;
    // The two payment types and unknown values land here and leave the button as the state before
    // had it.
    default:
      break;
  }
  if (type == QVInformationTypeLoading && circle_) {
    auto spin = pf::ui::BasicAnimation::animationWithKeyPath("transform.rotation.z");
    spin->setToValue(pf::ui::AnimationValue{2 * std::numbers::pi_v<float>});
    spin->setDuration(0.4);
    // At 0.4 seconds a turn this lasts about 26,214 seconds, a little over seven hours, so in
    // practice it runs until stopLoadding.
    spin->setRepeatCount(65535);
    spin->setCumulative(false);
    spin->setRemovedOnCompletion(false);
    spin->setFillMode(pf::ui::FillMode::Forwards);
    circle_->layer()->addAnimation_forKey(spin, kQVInformationLoaddingAnimKey);
  }
  if (*kind.imageKey != '\0') imageView_->setImage(QVUtility::getImage(kind.imageKey));
  // tips_ wins over the built-in text in every state, including those whose own text is empty.
  label_->setText(tips_ ? *tips_ : pf::String(kind.text));
  // Any type other than NoNetworkRefresh drops the observer, so a state that no longer waits for
  // the network cannot trigger a retry.
  watchNetwork(type == QVInformationTypeNoNetworkRefresh);
  // Picture and text may have changed size, and all positions are derived from them.
  setNeedsLayout();
}

unsigned QVInformationView::typeForLoadEnd(QVLoadEnd end) {
  switch (end) {
    case QVLoadEnd::Empty:
      return QVInformationTypeEmptyWithButton;
    case QVLoadEnd::Offline:
      return QVInformationTypeNoNetworkRefresh;
    case QVLoadEnd::Failed:
      break;
  }
  // Outside the switch so that a value beyond the enumerators also counts as a failed load.
  return QVInformationTypeLoadFailed;
}

QVLoadEnd QVInformationView::loadEndForClientCode(int code) {
  // For example, -1 gives Offline, which typeForLoadEnd turns into the self-retrying
  // NoNetworkRefresh, while 2 gives Failed and so LoadFailed with its refresh button.
  return code == 0 || code == 1 || code == -1 ? QVLoadEnd::Offline : QVLoadEnd::Failed;
}

void QVInformationView::watchNetwork(bool on) {
  if (!on) {
    networkToken_ = nullptr;
    return;
  }
  // The same type can be set repeatedly, as setButtonTitle does; one observer must remain one, or
  // a single change would be reported several times.
  if (networkToken_) return;
  // The closure lives as long as the registration, so a strong reference in it would keep the view
  // alive with it.
  pf::Weak<QVInformationView> weak = weakSelf<QVInformationView>();
  networkToken_ = pf::NotificationCenter::defaultCenter()->addObserverForName(
      pf::Reachability::kReachabilityChangedNotification, nullptr, [weak](const pf::Notification&) {
        if (auto view = weak.lock()) view->reachabilityChanged();
      });
}

void QVInformationView::reachabilityChanged() {
  // Only a state the user can see asks again: one left behind on a screen
  // that went away, or hidden under another, waits for its screen.
  if (type_ != QVInformationTypeNoNetworkRefresh || window() == nullptr || isHidden()) return;
  // The notification also arrives when the network is lost, and asking again then would be
  // pointless.
  if (pf::Reachability::internetStatus() == pf::Reachability::Status::NotReachable) return;
  inner_ButtonAction(nullptr);
}

void QVInformationView::setButtonTitle(const std::optional<pf::String>& title) {
  buttonTitle_ = title;
  // The button's look is chosen per type, so the whole state is applied again instead of touching
  // the button here.
  setInformationType(type_);
}

void QVInformationView::stopLoadding() {
  // type_ stays at Loading; isLoadding turns false because it also looks for the animation.
  if (circle_) circle_->layer()->removeAnimationForKey(kQVInformationLoaddingAnimKey);
}

bool QVInformationView::isLoadding() const {
  return type_ == QVInformationTypeLoading && circle_ &&
         circle_->layer()->animationForKey(kQVInformationLoaddingAnimKey) != nullptr;
}

pf::Ref<pf::ui::View> QVInformationView::hitTest_withEvent(pf::Point point, const pf::ui::Event* event) {
  auto hit = View::hitTest_withEvent(point, event);
  if (!canTouchThrough_ || !hit) return hit;
  // The hit may be a view inside the button, such as its title, so the walk goes up through the
  // parents. Anything outside the button yields null, which lets the touch reach what lies
  // beneath.
  for (auto* v = hit.get(); v != nullptr && v != this; v = v->superview()) {
    if (v == button_.get()) return hit;
  }
  return nullptr;
}

void QVInformationView::layoutSubviews() {
  const double w = bounds().width();
  const double h = bounds().height();
  pf::Size labelSize =
      QVTextSizeWithLineSpacing(label_->text(), label_->font(), w - 60, 8192, 4);
  // At least w - 60 wide, which leaves 30 on either side: 260 at x 30 in a 320 wide view.
  labelSize.width = std::max(labelSize.width, w - 60);
  const auto image = imageView_->image();
  const pf::Size imageSize = image ? image->size() : pf::Size{};
  const pf::Size b = buttonSize_;
  // Centres picture, label and button as one block, then lifts it by 22. With h 500, heights of
  // 100, 20 and 40 and a spacing of 10, the block is 180 and y0 is 138 at zero offset; the label
  // then starts at 248 and the button at 278. The button's height counts even while it is hidden.
  const double y0 =
      (h - (imageSize.height + lineSpacing_ + b.height + labelSize.height + lineSpacing_)) * 0.5 -
      22 + offsetTop_;
  imageView_->setFrame(
      pf::makeRect((w - imageSize.width) * 0.5, y0, imageSize.width, imageSize.height));
  if (circle_) {
    const auto ci = circle_->image();
    const pf::Size c = ci ? ci->size() : pf::Size{};
    circle_->setFrame(pf::makeRect((w - c.width) * 0.5, y0 + 6, c.width, c.height));
  }
  const double y1 = y0 + imageSize.height + lineSpacing_;
  label_->setFrame(pf::makeRect((w - labelSize.width) * 0.5, y1, labelSize.width, labelSize.height));
  button_->setFrame(
      pf::makeRect((w - b.width) * 0.5, y1 + labelSize.height + lineSpacing_, b.width, b.height));
}

void QVInformationView::inner_ButtonAction(pf::ui::Button*) {
  // The delegate may drop the last reference to this view during the call, so one is held until it
  // returns.
  const pf::Ref<pf::Object> keep = self();
  if (auto delegate = delegate_.lock()) delegate->informationView_informationType(*this, type_);
}
