/*
 * Runs the feedback page from the first keystroke to the server's answer. viewDidLoad builds the
 * views from top to bottom, each placed from the frame of one before it, then registers the
 * observers and brings back a stored draft. The text callbacks keep counter, submit button and
 * draft in step with the text. submit ties a request id to the text and contact, writes the draft
 * with that id and posts; the answer drops the draft or leaves it for another try. The reply
 * blocks hold the page weakly, because it may be gone when they run. Leaving goes through back,
 * which may ask, and close, which pops once.
 */
#include "personal/qv_suggestion_view_controller.h"

#include <unicode/uregex.h>

#include <chrono>
#include <ctime>
#include <memory>

#include "app/screens/qv_navigation.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "personal/qv_personal_records.h"
#include "platform/core/format.h"
#include "platform/core/key_value.h"
#include "platform/core/logger.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/application.h"
#include "platform/system/screen.h"
#include "platform/system/user_defaults.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/layer.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_client_request_id.h"
#include "service/qv_http_client.h"
#include "ui/qv_alert_view.h"
#include "ui/qv_navigation_bar_button.h"
#include "ui/qv_text_colors.h"

namespace {

constexpr const char* kLog = "QVSuggestionViewController";

// Eleven characters: one of 1-9, "_", "." or "-", then ten digits.
constexpr const char* kPhonePattern = "^[1-9_\\.-]{1}[0-9]{10}$";
// The dots in "(.|-)" and before the last group are unescaped and match any
// character: a word, "@" and three letters pass as an address.
constexpr const char* kEmailPattern =
    "^\\w+((-\\w+)|(\\.\\w+))*@[A-Za-z0-9]+((.|-)[A-Za-z0-9]+)*.[A-Za-z0-9]+$";
// The matcher's budget, in its own steps (each of the order of a
// millisecond). The e-mail pattern backtracks exponentially on texts such
// as "a@" and forty letters and "!"; out of steps means no match.
constexpr int32_t kMatchSteps = 20;

// Maps a 0 to 255 level to the 0 to 1 white scale: 200 gives about 0.78.
pf::Ref<pf::gfx::Color> grey(int level) {
  return pf::gfx::Color::colorWithWhite_alpha(level / 255.0, 1);
}
pf::Ref<pf::gfx::Color> textGrey() { return QVSecondaryTextColor(); }
pf::Ref<pf::gfx::Color> borderGrey() { return grey(200); }

void outline(pf::ui::View& view) {
  view.layer()->setBorderWidth(0.5);
  view.layer()->setBorderColor(borderGrey());
  view.layer()->setCornerRadius(3);
}

// Whether `pattern` matches `text`; nullopt when the matcher ran out of
// steps or the pattern did not compile.
std::optional<bool> matches(const char* pattern, const std::u16string& text) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  // The deleter closes the expression on every return below. After a failed open the pointer is
  // null and the deleter is not run.
  std::unique_ptr<URegularExpression, decltype(&uregex_close)> regex(
      uregex_openC(pattern, 0, &parseError, &status), &uregex_close);
  if (U_FAILURE(status)) {
    pf::logError(kLog, "pattern does not compile: %s", u_errorName(status));
    return std::nullopt;
  }
  // ICU calls do nothing once `status` holds a failure, so the checks after the find also cover
  // this call and the next.
  uregex_setTimeLimit(regex.get(), kMatchSteps, &status);
  // ICU reads the caller's buffer in place, so `text` must stay unchanged until the find is over.
  // The length is passed, so no terminating zero is needed.
  uregex_setText(regex.get(), reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                 &status);
  const UBool found = uregex_find(regex.get(), 0, &status);
  // Tested before the general failure check, which a time-out would also satisfy. The caller could
  // then not tell "gave up" from "does not match".
  if (status == U_REGEX_TIME_OUT) return std::nullopt;
  if (U_FAILURE(status)) return false;
  return found != 0;
}

// The narrow test, used by submit to choose its tip. The wider one below decides about the button,
// the draft and the question on leaving.
bool isBlankOrTab(char16_t c) { return c == u' ' || c == u'\t'; }
// Besides the ASCII blanks this takes in line and paragraph separators, no-break spaces and the
// ideographic space 0x3000, which Chinese keyboards type.
bool isWhitespaceOrNewline(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 ||
         c == 0xa0 || c == 0x2028 || c == 0x2029 || c == 0x3000 || (c >= 0x2000 && c <= 0x200a) ||
         c == 0x1680 || c == 0x202f || c == 0x205f;
}
// True for an empty text, since no unit fails the test. Callers rely on that to treat "nothing
// typed" and "only blanks" alike.
bool allOf(const pf::String& text, bool (*test)(char16_t)) {
  for (char16_t c : text.utf16()) {
    if (!test(c)) return false;
  }
  return true;
}

// The draft of the account now logged in; nil when the stored one is
// another account's (or there is none).
pf::Dictionary storedDraft() {
  const pf::Value stored = pf::UserDefaults::standardUserDefaults()->objectForKey(
      QVSuggestionViewController::kDraftKey);
  // Null when nothing is stored or when the stored value is not a dictionary; both count as no
  // draft.
  const pf::Dictionary* draft = stored.dictionary();
  if (draft == nullptr) return pf::Dictionary();
  if (draft->get("custId").stringValue().utf8() != QVGlobal::getCustId().value_or("")) return pf::Dictionary();
  return *draft;
}

// The feedback sent with `requestId` was taken: its draft goes, unless the
// form was opened again meanwhile and holds another text by now.
void dropDraftSentWith(const std::string& requestId) {
  // Read through storedDraft, so if another account has logged in since the send, a draft that is
  // not its own is not touched.
  const pf::Dictionary draft = storedDraft();
  if (draft.get("requestId").stringValue().utf8() != requestId) return;
  auto defaults = pf::UserDefaults::standardUserDefaults();
  defaults->removeObjectForKey(QVSuggestionViewController::kDraftKey);
  defaults->synchronize();
}

// A tip for whatever screen shows now, the form having gone.
void tell(const pf::String& tip) {
  // The cast gives null when there is no top controller or it is not one of the app's base
  // screens; the alert then carries the tip.
  if (auto top = std::dynamic_pointer_cast<QVBaseViewController>(pf::ui::topController())) {
    top->showTips(tip);
    return;
  }
  QVAlertViewHelper::showMessage(tip);
}

}  // namespace

namespace qv_feedback {

QVContactKind classifyContact(const pf::String& text, bool* timedOut) {
  // Reset before the early return, so the caller's flag is set on every path, also for an empty
  // text.
  if (timedOut) *timedOut = false;
  if (text.isEmpty()) return QVContactKind::None;
  const std::u16string units = text.utf16();
  // No text can match both patterns: the phone one has no place for "@" and the e-mail one
  // requires it. The order therefore does not change the answer.
  for (const auto& [pattern, kind] : {std::pair{kPhonePattern, QVContactKind::Phone},
                                      std::pair{kEmailPattern, QVContactKind::Email}}) {
    const auto found = matches(pattern, units);
    // Giving up on one pattern does not end the search; the next one is still tried.
    if (!found) {
      if (timedOut) *timedOut = true;
      pf::logWarning(kLog, "contact matching ran out of time: taken as no contact");
      continue;
    }
    if (*found) return kind;
  }
  return QVContactKind::None;
}

pf::String cutToLength(const pf::String& text, size_t limit) {
  if (text.length() <= limit) return text;
  size_t cut = limit;
  // With a limit of 0 there is no unit before the cut, and `cut - 1` would wrap round to a huge
  // index.
  if (cut > 0) {
    const char16_t last = text.characterAtIndex(cut - 1);
    // 0xd800 to 0xdbff is the first half of a surrogate pair. If an emoji takes units 499 and 500
    // (from 0) and the limit is 500, the last unit kept would be that first half, so the cut moves
    // to 499.
    if (last >= 0xd800 && last <= 0xdbff) --cut;
  }
  return text.substringToIndex(cut);
}

}  // namespace qv_feedback

bool QVSuggestionViewController::init() {
  if (!QVBaseViewController::init()) return false;
  // The page lies below the bar: its figures count from the bar's bottom.
  if (QVIsIOS7OrLater()) {
    setAutomaticallyAdjustsScrollViewInsets(false);
    setEdgesForExtendedLayout(0);
  }
  return true;
}

QVSuggestionViewController::~QVSuggestionViewController() {
  // Counterpart of the three registrations at the end of viewDidLoad.
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

// The order of the steps matters: frames are read from views already built, serviceLine needs
// iTextField_, and changeSubmitButtonState and restoreDraft need the views they write to.
void QVSuggestionViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  setTitle_withColor("意见反馈", pf::gfx::Color::whiteColor());
  const auto pageColour = QVColorFromHexString(std::string("#ebebeb"));
  view()->setBackgroundColor(pageColour);
  const double width = view()->bounds().width();
  // The whole form sits in this one container, so that moveBackground can slide it while the
  // page's own view stays in place.
  iBgView_ = pf::ui::View::viewWithFrame(view()->bounds());
  iBgView_->setBackgroundColor(pageColour);
  view()->addSubview(iBgView_);
  isPhone_ = false;
  isEmail_ = false;
  setLeftButton(QVNavigationBarButtonStyleBackWhite);

  auto screen = pf::Screen::mainScreen();
  // Screens of 480 points or less, and a missing screen, get the lower text box, which leaves room
  // for the service lines.
  const bool tall = screen && screen->bounds().height() > 480;
  iCustomView_ = pf::ui::View::viewWithFrame(pf::makeRect(15, 10, width - 30, tall ? 155 : 125));
  iCustomView_->setBackgroundColor(pf::gfx::Color::whiteColor());
  outline(*iCustomView_);
  iBgView_->addSubview(iCustomView_);

  // Coordinates are relative to the box. On a page 320 wide the box is 290 and the text 280, which
  // leaves 5 on either side.
  iMainTextView_ = QVTextView::textViewWithFrame(pf::makeRect(5, 0, width - 40, iCustomView_->frame().height()));
  iMainTextView_->setBackgroundColor(pf::gfx::Color::clearColor());
  iMainTextView_->setFont(QVFont::systemFontOfSize(14));
  iMainTextView_->setTextAlignment(pf::gfx::TextAlignment::Left);
  iMainTextView_->setText(kPlaceholder);
  iMainTextView_->setTextColor(textGrey());
  iMainTextView_->setMaxWordsNum(static_cast<long>(kMaxWords));
  iMainTextView_->setLineHeight(16);
  iMainTextView_->setDelegate(self<QVSuggestionViewController>());
  iCustomView_->addSubview(iMainTextView_);
  // Reference for what follows below the box. With the taller box maxY is 165, so the counter
  // starts at 174 and the contact field at 195; the counter's right edge, width - 15, is also the
  // box's.
  const pf::Rect box = iCustomView_->frame();

  iWordNumLabel_ = pf::ui::Label::labelWithFrame(pf::makeRect(width - 15 - 100, box.maxY() + 9, 100, 14));
  iWordNumLabel_->setText("0/500");
  iWordNumLabel_->setTextAlignment(pf::gfx::TextAlignment::Right);
  iWordNumLabel_->setFont(QVFont::systemFontOfSize(14));
  iWordNumLabel_->setTextColor(grey(50));
  iWordNumLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  iBgView_->addSubview(iWordNumLabel_);

  iTextField_ = pf::make<pf::ui::TextField>(&pf::ui::TextField::initWithFrame,
                                            pf::makeRect(box.minX(), box.maxY() + 30, box.width(), 40));
  iTextField_->setContentVerticalAlignment(pf::ui::ControlContentVerticalAlignment::Center);
  iTextField_->setBackgroundColor(pf::gfx::Color::whiteColor());
  outline(*iTextField_);
  // An empty view as left padding, so that the contact does not start right at the border.
  iTextField_->setLeftView(pf::ui::View::viewWithFrame(pf::makeRect(0, 0, 10, 40)));
  iTextField_->setLeftViewMode(pf::ui::TextFieldViewMode::Always);
  iTextField_->setPlaceholder("邮箱或手机号");
  iTextField_->setFont(QVFont::systemFontOfSize(14));
  iTextField_->setTextColor(textGrey());
  iTextField_->setDelegate(self<QVSuggestionViewController>());
  // Only a first suggestion: restoreDraft runs later and puts the draft's contact in its place.
  if (QVNavigation::isLogin()) iTextField_->setText(QVGlobal::getCustEmail().value_or(""));
  iBgView_->addSubview(iTextField_);
  const pf::Rect field = iTextField_->frame();

  auto phone = pf::ui::ImageView::imageViewWithImage(QVUtility::getImage("IPHONE_PHONE"));
  phone->setFrame(pf::makeRect(field.minX(), field.maxY() + 25, 17, 17));
  iBgView_->addSubview(phone);
  const auto serviceColour = pf::gfx::Color::colorWithHex(kQVTealTextHex);
  auto caption = pf::ui::Label::labelWithFrame(pf::makeRect(phone->frame().maxX() + 5, phone->frame().minY(), 200, 17));
  caption->setText("客服电话");
  caption->setTextAlignment(pf::gfx::TextAlignment::Left);
  caption->setFont(QVFont::systemFontOfSize(16));
  caption->setTextColor(serviceColour);
  caption->setBackgroundColor(pf::gfx::Color::clearColor());
  iBgView_->addSubview(caption);
  // The returned labels serve as anchors: the second line starts 4 below the first, and the hours
  // 20 below the second.
  auto first = serviceLine(kServicePhone1, caption->frame().maxY() + 10, kFirstLineTag);
  auto second = serviceLine(kServicePhone2, first->frame().maxY() + 4, kSecondLineTag);

  auto smallLine = [&](const pf::String& text, double y) {
    auto label = pf::ui::Label::labelWithFrame(pf::makeRect(first->frame().minX(), y, field.width(), 14));
    label->setText(text);
    label->setTextColor(pf::gfx::Color::colorWithWhite_alpha(1.0 / 3, 1));
    label->setFont(QVFont::systemFontOfSize(14));
    label->setBackgroundColor(pf::gfx::Color::clearColor());
    iBgView_->addSubview(label);
    return label;
  };
  auto hours = smallLine("周一到周日,Quorvina客服24小时为您服务!", second->frame().maxY() + 20);
  smallLine(pf::String("QQ群：") + kServiceQQGroup, hours->frame().maxY() + 10);

  iSubmitButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  iSubmitButton_->setFrame(pf::makeRect(0, 7, 40, 30));
  iSubmitButton_->setTitle_forState("提交", pf::ui::ControlStateNormal);
  iSubmitButton_->titleLabel()->setFont(QVFont::systemFontOfSize(16));
  iSubmitButton_->setContentHorizontalAlignment(pf::ui::ControlContentHorizontalAlignment::Right);
  iSubmitButton_->setBackgroundColor(pf::gfx::Color::clearColor());
  iSubmitButton_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVSuggestionViewController::submit),
                                                    pf::ui::ControlEventTouchUpInside);
  // The bar item wraps the button, so the enabled state lives on the item and the title colour on
  // the button. changeSubmitButtonState sets both.
  submitItem_ = pf::ui::BarButtonItem::itemWithCustomView(iSubmitButton_);
  navigationItem()->setRightBarButtonItem(submitItem_);
  // The form starts with the placeholder only, so there is nothing to send yet.
  changeSubmitButtonState(false);

  auto center = pf::NotificationCenter::defaultCenter();
  const auto me = self<QVSuggestionViewController>();
  center->addObserver(me, &QVSuggestionViewController::pasteBeyond, kBeyondNotification);
  center->addObserver(me, &QVSuggestionViewController::keyboardWillShow, pf::ui::KeyboardWillShowNotification);
  center->addObserver(me, &QVSuggestionViewController::keyboardWillHidden, pf::ui::KeyboardWillHideNotification);
  auto tap = pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(
      self(), pf::ui::Action(&QVSuggestionViewController::hideKeyBoard));
  // Touches still go on to the controls under the finger, so the service buttons keep working
  // while this recognizer watches the page.
  tap->setCancelsTouchesInView(false);
  view()->addGestureRecognizer(tap);
  // Last, because it overwrites the text, counter, button state and contact set above.
  restoreDraft();
}

// Draft and leaving logic must use this and not the view's text; otherwise the grey prompt would
// be stored, and asked about, as if the user had written it.
pf::String QVSuggestionViewController::typedText() const {
  return isPlaceholder() ? pf::String() : iMainTextView_->text();
}

void QVSuggestionViewController::saveDraft() {
  // Before the view is loaded the text view and contact field read below do not exist.
  if (!isViewLoaded()) return;
  auto defaults = pf::UserDefaults::standardUserDefaults();
  const pf::String text = typedText();
  const pf::String contact = iTextField_->text();
  const pf::Dictionary stored = storedDraft();
  // The text alone decides. A contact without any text is not kept as a draft, and clearing the
  // text removes the draft stored earlier.
  if (allOf(text, isWhitespaceOrNewline)) {
    // Nothing worth keeping; a draft of another account is not this form's to remove.
    if (stored.count() > 0) defaults->removeObjectForKey(kDraftKey);
    return;
  }
  // The id is stored together with the content it was made for, so a retry after reopening the
  // form can still be recognised as the same feedback.
  pf::Dictionary draft{{"content", text},
                       {"contact", contact},
                       {"requestId", pf::String(requestId_)},
                       {"requestIdFor", pf::String(requestIdFor_)},
                       {"custId", pf::String(QVGlobal::getCustId().value_or(""))}};
  // Not synchronized here, as this runs on each text change; the callers that leave the page or
  // send do that themselves.
  defaults->setObject(draft, kDraftKey);
}

void QVSuggestionViewController::restoreDraft() {
  const pf::Dictionary draft = storedDraft();
  // Cut again on reading, so that the form's limit holds whatever length was stored.
  const pf::String text = qv_feedback::cutToLength(draft.get("content").stringValue(), kMaxWords);
  // Without a draft the placeholder and the suggested e-mail address stay as viewDidLoad set them.
  if (text.isEmpty()) return;
  iMainTextView_->setText(text);
  iMainTextView_->setTextColor(pf::gfx::Color::blackColor());
  showCount(text.length());
  submitStateFromTrimmedText();
  const pf::Value contact = draft.get("contact");
  // An empty contact is a string as well and clears the suggested address, so a user who had
  // erased it does not get it back. Only a value of another kind leaves the field alone.
  if (const pf::String* text = contact.string()) iTextField_->setText(*text);
  // With both restored, submitting the unchanged text and contact finds requestIdFor_ equal and
  // sends the old id again.
  requestId_ = draft.get("requestId").stringValue().utf8();
  requestIdFor_ = draft.get("requestIdFor").stringValue().utf8();
}

// The label only draws the number. A clear button with the same frame, added after it and so on
// top, takes the tap, and its tag tells callTel which number was meant.
pf::Ref<pf::ui::Label> QVSuggestionViewController::serviceLine(const std::string& number, double y, int tag) {
  const double x = iTextField_->frame().minX();
  auto label = pf::ui::Label::labelWithFrame(pf::makeRect(x, y, 105, 18));
  label->setBackgroundColor(pf::gfx::Color::whiteColor());
  outline(*label);
  label->setClipsToBounds(true);
  label->setFont(QVFont::systemFontOfSize(12));
  label->setTextColor(pf::gfx::Color::colorWithHex(kQVTealTextHex));
  label->setTextAlignment(pf::gfx::TextAlignment::Left);
  label->setText("  " + number);
  iBgView_->addSubview(label);
  auto button = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  button->setFrame(label->frame());
  button->setBackgroundColor(pf::gfx::Color::clearColor());
  button->setTag(tag);
  button->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVSuggestionViewController::callTel),
                                            pf::ui::ControlEventTouchUpInside);
  iBgView_->addSubview(button);
  return label;
}

void QVSuggestionViewController::viewWillDisappear(bool animated) {
  QVBaseViewController::viewWillDisappear(animated);
  // A send under way goes on: the server may have the feedback already, and
  // its outcome is told wherever the user is by then.
  saveDraft();
  pf::UserDefaults::standardUserDefaults()->synchronize();
}

void QVSuggestionViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  if (button && button->style() == QVNavigationBarButtonStyleBackWhite) back();
}

void QVSuggestionViewController::back() {
  // No question while a send runs, since the draft is already written and its outcome will be
  // told, nor when nothing worth keeping was typed. The delayed call after an accepted feedback
  // ends here too, because the placeholder is showing by then.
  if (sending_ || allOf(typedText(), isWhitespaceOrNewline)) {
    close();
    return;
  }
  // Written before the question is put, so the text is stored even if the alert is never answered.
  saveDraft();
  pf::UserDefaults::standardUserDefaults()->synchronize();
  // The alert may outlive the page, and the handler must not keep the page alive.
  pf::Weak<QVSuggestionViewController> weak = self<QVSuggestionViewController>();
  QVAlertViewHelper::showWithCompletion_message_cancelButtonTitle_otherButtonTitles(
      [weak](pf::ui::AlertView&, int64_t index) {
        auto form = weak.lock();
        // Indexes follow the button titles below: 0 stays, 1 keeps the draft, 2 discards it.
        if (!form || index == 0) return;  // stays in the form
        if (index == 2) {
          form->iMainTextView_->resignFirstResponder();
          // This is what discards the draft: with the placeholder showing, typedText is empty, and
          // the saveDraft inside close removes the stored entry.
          form->showPlaceholder();
          form->requestId_.clear();
          form->requestIdFor_.clear();
        }
        form->close();
      },
      kLeaveMessage, pf::String(kLeaveStay), {pf::String(kLeaveKeep), pf::String(kLeaveDiscard)});
}

void QVSuggestionViewController::close() {
  saveDraft();
  pf::UserDefaults::standardUserDefaults()->synchronize();
  // Stops a second pop. If the user taps back during the pause after the thanks, the delayed back
  // still reaches this point, and without the flag it could take another page off the stack.
  if (closed_ || !navigationController()) return;
  closed_ = true;
  navigationController()->popViewControllerAnimated(true);
}

// False until viewDidLoad has made the bar item.
bool QVSuggestionViewController::isSubmitEnabled() const { return submitItem_ && submitItem_->isEnabled(); }

void QVSuggestionViewController::changeSubmitButtonState(bool enabled) {
  if (submitItem_) submitItem_->setEnabled(enabled);
  // The button must exist already: unlike the item, it is not checked.
  iSubmitButton_->setTitleColor_forState(QVColorFromHexString(std::string(enabled ? "#ffffff" : "#c8c8c8")),
                                         pf::ui::ControlStateNormal);
}

bool QVSuggestionViewController::isPlaceholder() const { return iMainTextView_->text() == pf::String(kPlaceholder); }

void QVSuggestionViewController::showPlaceholder() {
  iMainTextView_->setText(kPlaceholder);
  iMainTextView_->setTextColor(textGrey());
}

void QVSuggestionViewController::showCount(size_t length) {
  // Capped for display: a length of 530 shows as "500/500".
  iWordNumLabel_->setText(pf::format("%d/500", static_cast<int>(std::min(length, kMaxWords))));
}

void QVSuggestionViewController::cutToLimit() {
  iMainTextView_->setText(qv_feedback::cutToLength(iMainTextView_->text(), kMaxWords));
  // Callers come here only with a length at or above the limit, hence the fixed figure.
  showCount(kMaxWords);
}

void QVSuggestionViewController::submitStateFromTrimmedText() {
  // Uses the wide blank test, so a text made only of line breaks keeps the button off.
  changeSubmitButtonState(!allOf(iMainTextView_->text(), isWhitespaceOrNewline));
}

void QVSuggestionViewController::textViewDidBeginEditing(pf::ui::TextView&) {
  // Text the user typed earlier, or a restored draft, is left alone; only the prompt is cleared
  // for typing.
  if (!isPlaceholder()) return;
  iMainTextView_->setText("");
  iMainTextView_->setTextColor(pf::gfx::Color::blackColor());
  changeSubmitButtonState(false);
}

std::optional<bool> QVSuggestionViewController::textView_shouldChangeTextInRange_replacementText(
    pf::ui::TextView&, pf::gfx::TextRange range, const pf::String& replacement) {
  // Deleting is allowed at any length. Otherwise a full text could never be shortened.
  if (replacement.isEmpty() && range.length > 0) return true;
  // Looks at the length before the change. At 500 units further input is refused, but ten units
  // pasted at 499 pass here, and cutting them is left to pasteBeyond.
  if (iMainTextView_->text().length() >= kMaxWords) {
    cutToLimit();
    return false;
  }
  return true;
}

void QVSuggestionViewController::textViewDidChange(pf::ui::TextView&) {
  // The prompt is not blank, so without this check it would switch the button on.
  if (!isPlaceholder()) submitStateFromTrimmedText();
  showCount(iMainTextView_->text().length());
  saveDraft();
}

void QVSuggestionViewController::pasteBeyond(const pf::Notification& notification) {
  const int64_t length = notification.userInfo.get(kBeyondNotificationLengthKey).integerValue();
  if (length <= static_cast<int64_t>(kMaxWords)) {
    // A negative length is raised to 0 before the cast. As an unsigned value -1 would become huge,
    // and the counter would show 500.
    showCount(static_cast<size_t>(std::max<int64_t>(length, 0)));
  } else {
    cutToLimit();
  }
}

void QVSuggestionViewController::textViewDidEndEditing(pf::ui::TextView&) {
  if (isPlaceholder()) return;
  // Must come before showPlaceholder: afterwards the view holds the prompt, which is not blank,
  // and the button would be enabled with nothing to send.
  submitStateFromTrimmedText();
  if (iMainTextView_->text().isEmpty()) {
    showPlaceholder();
    showCount(0);
  }
}

std::optional<bool> QVSuggestionViewController::textFieldShouldReturn(pf::ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

void QVSuggestionViewController::hideKeyBoard(pf::ui::TapGestureRecognizer* recognizer) {
  // Only the recognizer attached to the page's own view may close the keyboard.
  if (!recognizer || recognizer->view().get() != view().get()) return;
  if (!iMainTextView_->isFirstResponder() && !iTextField_->isFirstResponder()) return;
  // A tap on either field is the field's own: it keeps the keyboard.
  const pf::Point at = recognizer->locationInView(view().get());
  if (auto hit = view()->hitTest_withEvent(at, nullptr)) {
    if (hit->isDescendantOfView(iMainTextView_.get()) || hit->isDescendantOfView(iTextField_.get())) return;
  }
  // Read once before the prompt may be put back, so the button state is worked out from what the
  // user left there.
  const pf::String text = iMainTextView_->text();
  changeSubmitButtonState(!text.isEmpty() && !isPlaceholder());
  if (text.isEmpty()) showPlaceholder();
  iMainTextView_->resignFirstResponder();
  iTextField_->resignFirstResponder();
}

void QVSuggestionViewController::submit(pf::ui::Button*) {
  const pf::String text = iMainTextView_->text();
  if (text.isEmpty() || isPlaceholder()) {
    showTips(kEmptyTip);
    return;
  }
  // Tells a text of spaces or tabs from no text at all, to give the fitting tip.
  if (allOf(text, isBlankOrTab)) {
    showTips(kBlankTip);
    return;
  }
  const pf::String contact = iTextField_->text();
  // A contact that fits neither pattern does not stop the send: both flags are false and both
  // contact parameters go out empty.
  const QVContactKind kind = qv_feedback::classifyContact(contact);
  isPhone_ = kind == QVContactKind::Phone;
  isEmail_ = kind == QVContactKind::Email;
  // Off until the answer arrives, so a second tap cannot post the same feedback again.
  changeSubmitButtonState(false);
  // The line break keeps the two parts apart: text "ab" with contact "c" and text "a" with contact
  // "bc" would otherwise give the same key.
  const std::string sent = text.utf8() + '\n' + contact.utf8();
  // A new id for the first send or after any change to text or contact; a plain retry keeps the
  // old one.
  if (requestId_.empty() || requestIdFor_ != sent) {
    requestId_ = QVNewClientRequestId();
    requestIdFor_ = sent;
  }
  pf::Dictionary params{{"action", "userFeedback"},
                        {kQVClientRequestIdParameter, pf::String(requestId_)},
                        {"type", "1"},
                        {"content", text},
                        {"mobile", isPhone_ ? contact : pf::String()},
                        {"email", isEmail_ ? contact : pf::String()},
                        {"custId", QVGlobal::getCustId().value_or("")}};
  // Has to follow the choice of id: dropDraftSentWith finds the draft by the id stored in it, and
  // one saved earlier would carry the previous id.
  saveDraft();
  pf::UserDefaults::standardUserDefaults()->synchronize();
  sending_ = true;
  pf::Weak<QVSuggestionViewController> weak = self<QVSuggestionViewController>();
  // Whether the form still shows: once left, the outcome is told elsewhere.
  const auto shown = [](const pf::Ref<QVSuggestionViewController>& me) {
    return me && !me->closed_ && me->navigationController() != nullptr;
  };
  auto client = QVHTTPClient::defaultClient();
  // The reply gets its own copy of the id, because the form may be gone, or hold another id, when
  // the answer comes.
  auto request = client->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [weak, shown, sentId = requestId_](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        auto me = weak.lock();
        if (me) me->sending_ = false;
        // Only a dictionary with a success code is a feedback taken;
        // anything else is said, and the text stays for another try.
        const bool taken =
            result.dictionary() && pf::valueForKeyPath(result, "status.code").integerValue() == 0;
        // Done before asking whether the form still shows, so a draft already accepted does not
        // come back the next time the form opens.
        if (taken) dropDraftSentWith(sentId);
        if (!shown(me)) {
          tell(taken ? kSentAfterLeavingTip : kFailedAfterLeavingTip);
          return;
        }
        me->changeSubmitButtonState(true);
        if (!taken) {
          me->showTips(kFailedTip);
          return;
        }
        // An empty id makes the next submit create a new one, so the same words sent again later
        // count as new feedback.
        me->requestId_.clear();
        me->showTips(kThanksTip);
        // Also makes typedText empty, so the delayed back leaves without asking.
        me->showPlaceholder();
        me->iMainTextView_->resignFirstResponder();
        me->iTextField_->resignFirstResponder();
        // Takes back the enabling above, as the form is empty again.
        me->changeSubmitButtonState(false);
        // Leaves the thanks on screen for a moment. The page is held weakly, so nothing happens if
        // it has gone by then.
        pf::DispatchQueue::main()->after(kPopDelay, [weak] {
          if (auto page = weak.lock()) page->back();
        });
      },
      [weak, shown](pf::net::Request&, const pf::Dictionary&) {
        auto me = weak.lock();
        // Text, draft and id all stay on this path, so another tap on submit repeats the same
        // request.
        if (me) me->sending_ = false;
        if (!shown(me)) {
          tell(kFailedAfterLeavingTip);
          return;
        }
        me->changeSubmitButtonState(true);
        me->showTips(kFailedTip);
      });
  client->setRequest_forKey(request, std::string(kRequestKey));
}

void QVSuggestionViewController::callTel(pf::ui::Button* sender) {
  // A missing sender, or any tag other than the first line's, dials the second number.
  const std::string number = sender && sender->tag() == kFirstLineTag ? kServicePhone1 : kServicePhone2;
  pf::Application::sharedApplication()->openURL("tel:" + number);
  QVNavigation::saveClickAction("customServicePhone");
}

// The shift is relative to the current frame, so each move up needs exactly one equal move down:
// -50, then +50. moved_ keeps the two paired.
void QVSuggestionViewController::moveBackground(double dy) {
  pf::ui::View::animateWithDuration_animations(0.5, [this, dy] {
    pf::Rect frame = iBgView_->frame();
    frame.origin.y += dy;
    iBgView_->setFrame(frame);
  });
}

void QVSuggestionViewController::keyboardWillShow(const pf::Notification&) {
  // Only the contact field lies low enough to need the shift; the main text stays put. The moved_
  // check matters because the notification can come again while the keyboard is up, and each one
  // would push the form another 50 points.
  if (qv_personal::isFourInchScreen() || moved_ || !iTextField_->isFirstResponder()) return;
  moved_ = true;
  moveBackground(-kKeyboardShift);
}

void QVSuggestionViewController::keyboardWillHidden(const pf::Notification&) {
  // The field may have let go of the keyboard already: what moved up comes
  // down, and nothing else does.
  if (qv_personal::isFourInchScreen() || !moved_) return;
  // Cleared so that the next time the keyboard appears for the contact field the form can move up
  // again.
  moved_ = false;
  moveBackground(kKeyboardShift);
}
