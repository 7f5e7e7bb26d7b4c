/*
 * Builds the reply panel and ties together its input, its buttons and the movement of the
 * keyboard. Each change of the input goes through textViewDidChange, which applies the limit, sets
 * the send button and the hint, and then tells the delegate. While the panel observes the
 * keyboard, its show and hide notifications both end in moveTo, which slides the panel with the
 * keyboard's own timing. A close is a flag, hide_, set before the input gives up the focus; the
 * delegate hears of it either from the end of that slide or directly from closeReplyView.
 */
#include "reviews/qv_book_reviews_reply_view.h"

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/keyboard.h"
#include "reviews/qv_book_reviews_request_managers.h"
#include "ui/qv_text_colors.h"

namespace {

constexpr const char* kCloseImage = "BR_COMMENT_CLOSE";
constexpr const char* kSendImage = "BR_COMMENT_SEND";
constexpr const char* kSendDisabledImage = "BR_COMMENT_SEND_N";

}  // namespace

QVBookReviewsReplyView::~QVBookReviewsReplyView() { pf::NotificationCenter::defaultCenter()->removeObserver(this); }

bool QVBookReviewsReplyView::initWithFrame(const pf::Rect& frame) {
  if (!pf::ui::View::initWithFrame(frame)) return false;
  hide_ = false;
  iMaxWordCount_ = 300;
  // Its x, width and height are used again for every keyboard position; only the top edge is
  // worked out anew.
  iDefaultRect_ = frame;
  // Opaque: at the 0.94 it once had, the review under the panel showed
  // through and muddled the reply being typed.
  setBackgroundColor(pf::gfx::Color::colorWithRed_green_blue_alpha(26 / 255.0, 26 / 255.0, 26 / 255.0, 1));

  const auto me = self<QVBookReviewsReplyView>();
  buttonClose_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  buttonClose_->setImage_forState(QVUtility::imageNamed(kCloseImage), pf::ui::ControlStateNormal);
  buttonClose_->addTarget_action_forControlEvents(me, pf::ui::Action(&QVBookReviewsReplyView::closeTapped),
                                                  pf::ui::ControlEventTouchUpInside);
  addSubview(buttonClose_);
  buttonSend_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  buttonSend_->setImage_forState(QVUtility::imageNamed(kSendImage), pf::ui::ControlStateNormal);
  buttonSend_->setImage_forState(QVUtility::imageNamed(kSendDisabledImage), pf::ui::ControlStateDisabled);
  buttonSend_->addTarget_action_forControlEvents(me, pf::ui::Action(&QVBookReviewsReplyView::sendTapped),
                                                 pf::ui::ControlEventTouchUpInside);
  // The input starts empty, so there is nothing to send; textViewDidChange sets this again at each
  // change.
  buttonSend_->setEnabled(false);
  addSubview(buttonSend_);

  labelTitle_ = pf::ui::Label::labelWithFrame(pf::Rect{});
  labelTitle_->setBackgroundColor(pf::gfx::Color::clearColor());
  labelTitle_->setTextColor(QVColorFromHexString(std::string("#ffffff")));
  labelTitle_->setFont(QVFont::systemFontOfSize(16));
  labelTitle_->setText(kTitle);
  addSubview(labelTitle_);

  textView_ = pf::ui::TextView::textViewWithFrame(pf::Rect{});
  const auto grey = QVColorFromHexString(std::string(kFieldColor));
  textView_->setBackgroundColor(grey);
  textView_->layer()->setBorderWidth(1);
  textView_->layer()->setBorderColor(grey);
  textView_->setFont(QVFont::systemFontOfSize(14));
  textView_->setTextColor(QVColorFromHexString(std::string("#ffffff")));
  // Weak, because the panel owns the text view and a strong reference back would keep both alive.
  textView_->setDelegate(pf::Weak<pf::ui::TextViewDelegate>(me));
  if (!QVIsIOS7OrLater()) {
    pf::EdgeInsets inset = textView_->contentInset();
    inset.top += 6;
    textView_->setContentInset(inset);
  }
  addSubview(textView_);

  textViewPlaceHolder_ = pf::ui::Label::labelWithFrame(pf::Rect{});
  textViewPlaceHolder_->setBackgroundColor(pf::gfx::Color::clearColor());
  textViewPlaceHolder_->setFont(textView_->font());
  // The usual secondary grey is for light grounds: on the field's dark
  // grey a lighter one reads at 4.5:1.
  textViewPlaceHolder_->setTextColor(QVColorFromHexString(std::string(kPlaceholderColor)));
  textViewPlaceHolder_->setText(kPlaceholder);
  // The hint lies on top of the input, so touches have to pass through it to the text view.
  textViewPlaceHolder_->setUserInteractionEnabled(false);
  // As a child of the input, the hint is placed in the input's coordinates in layoutSubviews, not
  // in the panel's.
  textView_->addSubview(textViewPlaceHolder_);
  return true;
}

pf::String QVBookReviewsReplyView::replyText() const { return pf::String(QVTrimmedString(textView_->text().utf8())); }

// Touches only the text and the hint. The limit, the send button and the delegate belong to
// textViewDidChange, which the controller calls itself after putting back a kept draft.
void QVBookReviewsReplyView::setDefaultReplyText(const pf::String& text) {
  textView_->setText(text);
  if (!text.isEmpty()) textViewPlaceHolder_->setHidden(true);
}

void QVBookReviewsReplyView::setEnabled_button(bool enabled, unsigned button) {
  if (button == kButtonSend) buttonSend_->setEnabled(enabled);
  if (button == kButtonClose) buttonClose_->setEnabled(enabled);
}

void QVBookReviewsReplyView::showKeyboard() { textView_->becomeFirstResponder(); }

void QVBookReviewsReplyView::hideKeyboard() { textView_->resignFirstResponder(); }

void QVBookReviewsReplyView::closeReplyView() {
  // The report can make the delegate take the panel off the screen and drop it; this reference
  // keeps the object alive until the method returns.
  const auto keep = self();
  // Set before the focus goes, because the slide this starts reads it when it ends. Nothing sets
  // it back, so a focus still pending from registerKeyboard is dropped too.
  hide_ = true;
  // With the keyboard up the close is reported when it is down. Without it
  // (a reply refused or sent, a login not made) no keyboard animation would
  // ever report it: the panel is out of sight already, so close now.
  const bool keyboardComing = observing_ && textView_->isFirstResponder() &&
                              pf::ui::Keyboard::sharedKeyboard()->isVisible();
  // keyboardComing had to be worked out before this call, which takes away the focus it tests.
  textView_->resignFirstResponder();
  if (!keyboardComing) report(kButtonClose);
}

void QVBookReviewsReplyView::observeKeyboard() {
  // Both the screen's appearance and the controller's inner_BringPanelBack may ask for this; the
  // flag keeps it to one registration until removeKeyboard.
  if (observing_) return;
  observing_ = true;
  auto center = pf::NotificationCenter::defaultCenter();
  const auto me = self<QVBookReviewsReplyView>();
  center->addObserver(me, &QVBookReviewsReplyView::keyboardWillShow, pf::ui::KeyboardWillShowNotification);
  center->addObserver(me, &QVBookReviewsReplyView::keyboardWillHide, pf::ui::KeyboardWillHideNotification);
}

void QVBookReviewsReplyView::registerKeyboard() {
  observeKeyboard();
  pf::Weak<QVBookReviewsReplyView> weak = self<QVBookReviewsReplyView>();
  pf::MainLoop::main().schedule(kFocusDelay, [weak] {
    // The state is read when the delay ends: a panel released, closed or told to stop following in
    // the meantime does not take the focus.
    if (auto panel = weak.lock(); panel && panel->observing_ && !panel->hide_) panel->showKeyboard();
  });
}

void QVBookReviewsReplyView::removeKeyboard() {
  auto center = pf::NotificationCenter::defaultCenter();
  // The observers go before the focus does, so the keyboard dropping because of this call neither
  // moves the panel nor reports a close.
  center->removeObserver(this, pf::ui::KeyboardWillShowNotification);
  center->removeObserver(this, pf::ui::KeyboardWillHideNotification);
  observing_ = false;
  textView_->resignFirstResponder();
}

void QVBookReviewsReplyView::layoutSubviews() {
  pf::ui::View::layoutSubviews();
  const double width = bounds().width();
  buttonClose_->setFrame(pf::makeRect(8, 4, 32, 44));
  // Leaves the same 8 points at the right edge as the close button has at the left: at width 320
  // the button spans 280 to 312, and the input below is 290 wide.
  buttonSend_->setFrame(pf::makeRect(width - 40, 4, 32, 44));
  const pf::Size title = QVSingleLineTextSize(labelTitle_->text(), labelTitle_->font());
  labelTitle_->setFrame(pf::makeRect((width - title.width) / 2, 15, title.width, title.height));
  // With a title 20 high the input spans 50 to 130, which fits the panel's height of 142. A taller
  // title font or input needs a larger kHeight.
  textView_->setFrame(pf::makeRect(15, labelTitle_->frame().maxY() + 15, width - 30, 80));
  const pf::EdgeInsets inset = textView_->textContainerInset();
  if (QVIsIOS7OrLater()) {
    textViewPlaceHolder_->setFrame(pf::makeRect(inset.left + 4, inset.top + 4, 200, 24));
  } else {
    textViewPlaceHolder_->setFrame(pf::makeRect(inset.left + 10, 6, 200, 24));
  }
}

void QVBookReviewsReplyView::textViewDidChange(pf::ui::TextView& view) {
  const auto keep = self();
  const pf::String trimmed = replyText();
  // The limit counts trimmed text, so two spaces and 300 characters stay as typed. At 301 trimmed
  // characters the input is replaced by the cut text, and the outer white space goes with it.
  if (trimmed.length() > iMaxWordCount_) view.setText(QVBookReviewsTextPrefix(trimmed, iMaxWordCount_));
  buttonSend_->setEnabled(!trimmed.isEmpty());
  textViewPlaceHolder_->setHidden(!trimmed.isEmpty());
  // Comes last, so a delegate reading the text view gets the text after the cut.
  if (auto delegate = iDelegate_.lock()) delegate->bookReviewsReplyViewTextDidChange(*this);
}

void QVBookReviewsReplyView::keyboardWillShow(const pf::Notification& notification) {
  auto parent = superview();
  if (!parent) return;
  // The keyboard's frame is in the window's terms (the window fills the screen).
  const pf::Rect keyboard = parent->convertRect_fromView(
      pf::ui::keyboardFrameFromUserInfo(notification.userInfo, pf::ui::KeyboardFrameEndUserInfoKey), nullptr);
  // The panel's bottom edge meets the keyboard's top: with the keyboard at 300 and a height of
  // 142, the panel starts at 158.
  moveTo(pf::makeRect(iDefaultRect_.minX(), keyboard.minY() - iDefaultRect_.height(), iDefaultRect_.width(),
                      iDefaultRect_.height()),
         notification.userInfo, false);
}

void QVBookReviewsReplyView::keyboardWillHide(const pf::Notification& notification) {
  auto parent = superview();
  if (!parent) return;
  // The top edge goes to the parent's bottom edge, just out of sight. Passing true only allows a
  // close to be reported; moveTo still asks hide_.
  moveTo(pf::makeRect(iDefaultRect_.minX(), parent->bounds().height(), iDefaultRect_.width(),
                      iDefaultRect_.height()),
         notification.userInfo, true);
}

void QVBookReviewsReplyView::moveTo(const pf::Rect& frame, const pf::Dictionary& keyboardInfo, bool reportClose) {
  const double duration = keyboardInfo.get(pf::ui::KeyboardAnimationDurationUserInfoKey).doubleValue();
  const unsigned curve = unsigned(keyboardInfo.get(pf::ui::KeyboardAnimationCurveUserInfoKey).integerValue());
  pf::Weak<QVBookReviewsReplyView> weak = self<QVBookReviewsReplyView>();
  // The curve number belongs in the animation options from bit 16 up, so curve 2 becomes 131072.
  // Duration and curve come from the notification, which keeps the panel in step with the
  // keyboard.
  pf::ui::View::animateWithDuration_delay_options_animations_completion(
      duration, 0, curve << 16, [weak, frame] {
        if (auto panel = weak.lock()) panel->setFrame(frame);
      },
      [weak, reportClose](bool) {
        auto panel = weak.lock();
        // hide_ is read at the end of the slide, so a keyboard that drops for another reason, such
        // as a send, leaves the panel open. The finished flag is ignored: an interrupted slide
        // still reports its close.
        if (panel && reportClose && panel->hide_) panel->report(kButtonClose);
      });
}

void QVBookReviewsReplyView::report(unsigned button) {
  if (auto delegate = iDelegate_.lock()) delegate->bookReviewsReplyView_button(*this, button);
}

void QVBookReviewsReplyView::closeTapped(pf::ui::Button*) { closeReplyView(); }

// Only passes the wish on; the panel neither checks the text nor closes, as both are up to the
// delegate.
void QVBookReviewsReplyView::sendTapped(pf::ui::Button*) {
  const auto keep = self();
  report(kButtonSend);
}
