/*
 * Shows modal prompts one at a time, over a dimmed background, in a window kept for them. Showing
 * a prompt puts it at the back of one shared queue; if the queue was empty it is presented at
 * once, otherwise it waits. A tapped button reports the click and then starts the dismissal, and
 * the end of the dismissal takes the prompt out of the queue and presents the next one or hides
 * the window. ModalPrompt runs this course; the alert and the action sheet supply measuring,
 * layout and delegate calls, and the sheet its own slide.
 */
#include "platform/ui/alert_view.h"

#include <algorithm>

#include "platform/core/logger.h"
#include "platform/gfx/font.h"
#include "platform/system/screen.h"
#include "platform/ui/gestures.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/scroll_view.h"

namespace pf::ui {

namespace {

constexpr const char* kLog = "ui";
constexpr double kPadding = 16;
constexpr double kSpacing = 4;
constexpr double kDimAlpha = 0.4;
// Space an alert keeps free above and below itself.
constexpr double kScreenMargin = 20;
// UTF-16 units of an alert's message that are set; the rest is cut. No one
// reads further in a box 270 points wide, and setting millions of
// characters would hold the screen.
constexpr size_t kMaximumMessageLength = 10000;

// Falls back to 320 x 568 when there is no main screen, so the window still gets a size.
Rect screenBounds() {
  auto screen = Screen::mainScreen();
  return screen ? screen->bounds() : makeRect(0, 0, 320, 568);
}

Ref<gfx::Color> hairlineColor() { return gfx::Color::colorWithWhite_alpha(0, 0.2); }

// A thin line inside a prompt, between buttons.
Ref<View> hairline(const Rect& frame) {
  auto line = View::viewWithFrame(frame);
  line->setBackgroundColor(hairlineColor());
  line->setUserInteractionEnabled(false);
  return line;
}

// The dimmed screen behind the prompts; a tap on it goes to the sheet shown.
class DimView : public View {
 public:
  std::string className() const override { return "AlertDimView"; }
  void tapped() {
    auto q = ModalPrompt::queue();
    // The front prompt is the one on screen. An alert fails the cast, so a tap beside an alert
    // does nothing.
    if (auto sheet = q.empty() ? nullptr : cast<ActionSheet>(q.front())) sheet->backgroundTapped();
  }
};

// What holds an alert's title and message: however long they are, the alert
// stays within the screen with its buttons in view, and the texts scroll
// here.
class AlertTextScrollView : public ScrollView {
 public:
  std::string className() const override { return "AlertTextScrollView"; }
};

// Found by type: the class is local to this file, so a content view cannot be mistaken for it.
Ref<AlertTextScrollView> textScrollOf(const View& alert) {
  for (const auto& sub : alert.subviews()) {
    if (auto scroll = cast<AlertTextScrollView>(sub)) return scroll;
  }
  return nullptr;
}

}  // namespace

// The front of `prompts` is the one presented, the rest wait in order of arrival. These strong
// references keep a prompt alive while it is shown or waiting, even if the caller lets go of it.
struct PromptQueue {
  std::vector<Ref<ModalPrompt>> prompts;
  Ref<Window> window;
  Ref<View> dim;  // a DimView, held as a View: PromptQueue is named outside this file
  Weak<Window> previousKey;

  static PromptQueue& shared() {
    // Never deleted, so no static destructor releases windows and views while the program exits.
    static auto* q = new PromptQueue();
    return *q;
  }

  // Builds the window once and keeps it for later prompts. The fade and the record of the key
  // window belong to a hidden window only: between two queued prompts it stays up, so the dim does
  // not fade in again and the alert window is not recorded as its own predecessor.
  void showWindow() {
    if (!window) {
      window = Window::windowWithFrame(screenBounds());
      window->setWindowLevel(WindowLevelAlert);
      window->setBackgroundColor(gfx::Color::clearColor());
      auto dimView = make<DimView>(&View::initWithFrame, window->bounds());
      dimView->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
      dimView->setBackgroundColor(gfx::Color::blackColor());
      dimView->addGestureRecognizer(makeRecognizer<TapGestureRecognizer>(dimView, Action(&DimView::tapped)));
      dim = dimView;
    }
    if (window->isHidden()) {
      previousKey = keyWindow();
      dim->setAlpha(0);
      window->addSubview(dim);
      View::animateWithDuration_animations(ModalPrompt::kFadeDuration, [&] { dim->setAlpha(kDimAlpha); });
      window->makeKeyAndVisible();
    }
  }

  void hideWindow() {
    // There is no window after reset(), which a dismissal that ends late may run into.
    if (!window) return;
    window->setHidden(true);
    dim->removeFromSuperview();
    // The earlier key window takes over again only if it still exists and is visible.
    if (auto key = previousKey.lock(); key && !key->isHidden()) key->makeKeyWindow();
    previousKey.reset();
  }
};

// ---------------------------------------------------------------------------
// ModalPrompt

String ModalPrompt::buttonTitleAtIndex(int64_t index) const {
  return index >= 0 && index < numberOfButtons() ? titles_[static_cast<size_t>(index)] : String();
}

// An index outside the titles, such as 3 with three buttons, becomes -1, meaning no cancel button.
// The rebuild gives the bold font to the right button.
void ModalPrompt::setCancelButtonIndex(int64_t index) {
  cancelIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
  rebuildButtons();
}

int64_t ModalPrompt::addTitle(const String& title) {
  titles_.push_back(title);
  rebuildButtons();
  return numberOfButtons() - 1;
}

// Makes every button anew, so that buttons_[i] belongs to titles_[i]. Whatever was set on an old
// button, such as a tint, is lost.
void ModalPrompt::rebuildButtons() {
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  for (size_t i = 0; i < titles_.size(); ++i) {
    auto button = Button::buttonWithType(ButtonType::System);
    button->setTitle_forState(titles_[i], ControlStateNormal);
    const bool cancel = static_cast<int64_t>(i) == cancelIndex_;
    button->titleLabel()->setFont(cancel ? gfx::Font::boldSystemFontOfSize(17)
                                         : gfx::Font::systemFontOfSize(17));
    // buttonTapped reads the index back from the tag. It is never negative, which keeps buttons
    // apart from the lines and panels tagged -1.
    button->setTag(static_cast<int64_t>(i));
    button->addTarget_action_forControlEvents(self(), Action(&ModalPrompt::buttonTapped),
                                              ControlEventTouchUpInside);
    addSubview(button);
    buttons_.push_back(button);
  }
  setNeedsLayout();
}

std::vector<Ref<ModalPrompt>> ModalPrompt::queue() { return PromptQueue::shared().prompts; }

// The window outlives the prompts, so one that exists but is hidden counts as none.
Ref<Window> ModalPrompt::alertWindow() {
  auto& q = PromptQueue::shared();
  return q.window && !q.window->isHidden() ? q.window : nullptr;
}

// Drops everything at once: no delegate is told, nothing is animated and the earlier key window is
// not made key again.
void ModalPrompt::reset() {
  auto& q = PromptQueue::shared();
  q.prompts.clear();
  q.window = nullptr;
  q.dim = nullptr;
  q.previousKey.reset();
}

// A prompt that was not yet shown, or is already dismissed, is not in the queue and so is not
// waiting either.
bool ModalPrompt::isWaiting() const {
  const auto& prompts = PromptQueue::shared().prompts;
  return !visible_ &&
         std::any_of(prompts.begin(), prompts.end(), [&](const Ref<ModalPrompt>& p) { return p.get() == this; });
}

void ModalPrompt::enqueue() {
  auto& q = PromptQueue::shared();
  if (std::any_of(q.prompts.begin(), q.prompts.end(),
                  [&](const Ref<ModalPrompt>& p) { return p.get() == this; })) {
    logWarning(kLog, "%s \"%s\" is already shown or waiting", className().c_str(),
               promptTitle().utf8().c_str());
    return;
  }
  q.prompts.push_back(self<ModalPrompt>());
  // A size of 1 after the push means nothing else is shown, so this prompt goes up now. Otherwise
  // the dismissals of those ahead bring it up.
  if (q.prompts.size() == 1) present();
}

// The order matters: the window must exist before its bounds are read, and placeIn must come
// before appear, because the action sheet slides to the frame placeIn stored. didShow comes last,
// when the prompt is in the window and a text field can start editing.
void ModalPrompt::present() {
  auto& q = PromptQueue::shared();
  q.showWindow();
  Ref<ModalPrompt> keep = self<ModalPrompt>();
  placeIn(q.window->bounds());
  q.window->addSubview(keep);
  visible_ = true;
  notifyWillPresent();
  appear(true);
  didShow();
}

void ModalPrompt::appear(bool animated) {
  setAlpha(0);
  Weak<ModalPrompt> weak = self<ModalPrompt>();
  View::animateWithDuration_delay_options_animations_completion(
      animated ? kFadeDuration : 0, 0, 0, [&] { setAlpha(1); }, [weak](bool) {
        // The animation holds no strong reference, and a prompt already off screen when it ends
        // gets no didPresent.
        if (auto p = weak.lock(); p && p->visible_) p->notifyDidPresent();
      });
}

// Without animation `done` runs inside this call, so didDismiss and the next prompt's presentation
// happen before the dismissing call returns.
void ModalPrompt::disappear(bool animated, const std::function<void()>& done) {
  if (!animated) {
    done();
    return;
  }
  View::animateWithDuration_delay_options_animations_completion(
      kFadeDuration, 0, 0, [&] { setAlpha(0); }, [done](bool) { done(); });
}

void ModalPrompt::buttonTapped(Button* button) {
  // Taps during the dismissal are ignored, so a quick second tap reports no second click.
  if (button == nullptr || !visible_ || dismissing_) return;
  Ref<ModalPrompt> keep = self<ModalPrompt>();
  const int64_t index = button->tag();
  // The click is reported first. If the delegate dismisses the prompt from that call, the
  // dismissal below finds dismissing_ set or visible_ cleared and does nothing.
  notifyClicked(index);
  dismissWithClickedButtonIndex_animated(index, true);
}

void ModalPrompt::dismissWithClickedButtonIndex_animated(int64_t index, bool animated) {
  auto& q = PromptQueue::shared();
  Ref<ModalPrompt> keep = self<ModalPrompt>();
  // A prompt still waiting just leaves the queue; its delegate gets neither willDismiss nor
  // didDismiss.
  if (isWaiting()) {
    std::erase(q.prompts, keep);
    return;
  }
  if (!visible_ || dismissing_) return;
  // Set before the delegate is told, so dismissing again from willDismiss has no effect.
  dismissing_ = true;
  notifyWillDismiss(index);
  if (auto window = this->window()) {
    if (auto first = window->firstResponder()) first->resignFirstResponder();
  }
  Weak<ModalPrompt> weak = keep;
  disappear(animated, [weak, index] {
    auto p = weak.lock();
    if (!p) return;
    auto& queue = PromptQueue::shared();
    p->removeFromSuperview();
    // Cleared before didDismiss, so the delegate finds the prompt neither shown nor waiting.
    p->visible_ = false;
    p->dismissing_ = false;
    std::erase(queue.prompts, p);
    p->notifyDidDismiss(index);
    if (!queue.prompts.empty()) {
      queue.prompts.front()->present();
    } else {
      queue.hideWindow();
    }
  });
}

// ---------------------------------------------------------------------------
// AlertView

bool AlertView::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(gfx::Color::colorWithWhite_alpha(0.97, 1));
  layer()->setCornerRadius(7);
  setClipsToBounds(true);
  titleLabel_ = Label::labelWithFrame(Rect{});
  titleLabel_->setFont(gfx::Font::boldSystemFontOfSize(17));
  titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
  titleLabel_->setNumberOfLines(0);
  messageLabel_ = Label::labelWithFrame(Rect{});
  messageLabel_->setFont(gfx::Font::systemFontOfSize(13));
  messageLabel_->setTextAlignment(gfx::TextAlignment::Center);
  messageLabel_->setNumberOfLines(0);
  // Both labels live in the scroll view, so layoutSubviews sets their frames in its coordinates,
  // not the alert's.
  auto texts = make<AlertTextScrollView>(&ScrollView::initWithFrame, Rect{});
  texts->setBackgroundColor(gfx::Color::clearColor());
  texts->setBounces(false);
  texts->addSubview(titleLabel_);
  texts->addSubview(messageLabel_);
  addSubview(texts);
  return true;
}

bool AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
    const String& title, const String& message, const Weak<AlertViewDelegate>& delegate,
    const String& cancelButtonTitle, const std::vector<String>& otherButtonTitles) {
  // Must come first: it makes the labels that setTitle and setMessage write to.
  if (!initWithFrame(Rect{})) return false;
  setTitle(title);
  setMessage(message);
  delegate_ = delegate;
  // Cancel comes first: "Cancel" with the others "A" and "B" gives the indexes 0, 1 and 2. An
  // empty cancel title adds no button, and the others start at 0. The titles are pushed directly
  // so that the buttons are built once, below.
  if (!cancelButtonTitle.isEmpty()) {
    titles_.push_back(cancelButtonTitle);
    cancelIndex_ = 0;
  }
  for (const auto& other : otherButtonTitles) titles_.push_back(other);
  rebuildButtons();
  return true;
}

Ref<AlertView> AlertView::alert(const String& title, const String& message,
                                const Weak<AlertViewDelegate>& delegate, const String& cancel,
                                const std::vector<String>& others) {
  return make<AlertView>(&AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles,
                         title, message, delegate, cancel, others);
}

// New text is laid out in the box as it stands; the box's height is worked out in placeIn, when
// the alert is presented.
void AlertView::setTitle(const String& title) {
  title_ = title;
  titleLabel_->setText(title);
  setNeedsLayout();
}

void AlertView::setMessage(const String& message) {
  // Keeps the whole text; only the label gets the shortened one.
  message_ = message;
  if (message.length() <= kMaximumMessageLength) {
    messageLabel_->setText(message);
  } else {
    // Never cut a surrogate pair in two.
    size_t cut = kMaximumMessageLength;
    // A high surrogate at index 9999 has its other half at 10000, beyond the cut, so the cut moves
    // to 9999 and both halves are left out.
    const char16_t last = message.characterAtIndex(cut - 1);
    if (last >= 0xD800 && last < 0xDC00) --cut;
    messageLabel_->setText(message.substringToIndex(cut) + String("\u2026"));
  }
  setNeedsLayout();
}

int64_t AlertView::addButtonWithTitle(const String& title) { return addTitle(title); }

// With cancel at 0 this is 1, without a cancel button it is 0, and it is -1 when there is no other
// button.
int64_t AlertView::firstOtherButtonIndex() const {
  for (int64_t i = 0; i < numberOfButtons(); ++i) {
    if (i != cancelIndex_) return i;
  }
  return -1;
}

// Throws away the old fields with whatever was typed in them. The style belongs before show():
// placeIn uses the number of fields for the height and for leaving room for the keyboard.
void AlertView::setAlertViewStyle(AlertViewStyle style) {
  style_ = style;
  for (auto& f : fields_) f->removeFromSuperview();
  fields_.clear();
  auto field = [&](const String& placeholder, bool secure) {
    auto f = TextField::textFieldWithFrame(Rect{});
    f->setBorderStyle(TextBorderStyle::Line);
    f->setPlaceholder(placeholder);
    f->setSecureTextEntry(secure);
    f->setFont(gfx::Font::systemFontOfSize(13));
    addSubview(f);
    fields_.push_back(f);
  };
  switch (style) {
    case AlertViewStyle::Default: break;
    case AlertViewStyle::PlainTextInput: field("", false); break;
    case AlertViewStyle::SecureTextInput: field("", true); break;
    // The order here is the index textFieldAtIndex takes: login 0, password 1.
    case AlertViewStyle::LoginAndPasswordInput:
      field("Login", false);
      field("Password", true);
      break;
  }
  setNeedsLayout();
}

Ref<TextField> AlertView::textFieldAtIndex(int64_t index) const {
  if (index < 0 || index >= static_cast<int64_t>(fields_.size())) {
    logWarning(kLog, "the alert \"%s\" has no text field %lld", title_.utf8().c_str(),
               static_cast<long long>(index));
    return nullptr;
  }
  return fields_[static_cast<size_t>(index)];
}

// Made on first use without a height, which is the caller's to give: layoutSubviews sets the
// position and width but keeps the height.
const Ref<View>& AlertView::contentView() {
  if (!contentView_) setContentView(View::viewWithFrame(makeRect(0, 0, kWidth, 0)));
  return contentView_;
}

void AlertView::setContentView(const Ref<View>& view) {
  if (contentView_) contentView_->removeFromSuperview();
  contentView_ = view;
  if (contentView_) addSubview(contentView_);
  setNeedsLayout();
}

void AlertView::show() { enqueue(); }

double AlertView::heightForWidth(double width) {
  // The title and the message, spacing included, then everything below
  // them: fields, the content view, padding and buttons.
  const double inner = width - 2 * kPadding;
  auto height = [&](Label& label) {
    return label.text().isEmpty() ? 0.0 : label.sizeThatFits(Size{inner, 0}).height;
  };
  // The sum has to match layoutSubviews, or texts scroll needlessly or a gap stays at the bottom.
  // A title 20 high and a message 30 high, without fields or content view, give 16 + 4 + 20 + 4 +
  // 30 + 16 = 90, plus one kButtonHeight for two buttons side by side, or three for three stacked
  // ones.
  double y = kPadding + 4 + height(*titleLabel_);
  if (!message_.isEmpty()) y += kSpacing + height(*messageLabel_);
  for (size_t i = 0; i < fields_.size(); ++i) y += (i == 0 ? 12 : 0) + kFieldHeight;
  if (contentView_) y += kSpacing + contentView_->frame().height();
  y += kPadding;
  const size_t n = buttons_.size();
  return y + (n == 2 ? 1 : static_cast<double>(n)) * kButtonHeight;
}

void AlertView::placeIn(const Rect& bounds) {
  // With text fields the keyboard comes up: the box stays above it.
  const double room = fields_.empty() ? bounds.height() : bounds.height() - Keyboard::kHeight;
  const double most = std::max(0.0, room - 2 * kScreenMargin);
  // Capped so that the margins stay free, then centred in the room. In 568 points without fields,
  // a box 200 high starts at (568 - 200) / 2 = 184; one that would need 700 is held at 528 and
  // starts at 20.
  const double height = std::min(heightForWidth(kWidth), most);
  setFrame(makeRect((bounds.width() - kWidth) / 2, std::max(kScreenMargin, (room - height) / 2), kWidth, height));
  setNeedsLayout();
}

// Works in two passes: the texts are measured at full height, then the space needed below them
// decides how much of them shows. Only after that are the fields, content view and buttons placed
// downwards from there.
void AlertView::layoutSubviews() {
  const Rect b = bounds();
  const double inner = b.width() - 2 * kPadding;
  // The texts first, at their full height inside the scroll view.
  double y = kPadding + 4;
  auto place = [&](Label& label) {
    const double h = label.text().isEmpty() ? 0.0 : label.sizeThatFits(Size{inner, 0}).height;
    label.setFrame(makeRect(kPadding, y, inner, h));
    y += h;
  };
  place(*titleLabel_);
  if (!message_.isEmpty()) {
    y += kSpacing;
    place(*messageLabel_);
  }
  const double texts = y;
  double below = 0;
  for (size_t i = 0; i < fields_.size(); ++i) below += (i == 0 ? 12 : 0) + kFieldHeight;
  if (contentView_) below += kSpacing + contentView_->frame().height();
  below += kPadding + (buttons_.size() == 2 ? 1 : static_cast<double>(buttons_.size())) * kButtonHeight;
  // They scroll in what the rest leaves of the box, and keep one line's
  // worth when the box is very short.
  const double shown = std::max(std::min(texts, b.height() - below), std::min(texts, 24.0));
  if (auto scroll = textScrollOf(*this)) {
    scroll->setFrame(makeRect(0, 0, b.width(), shown));
    scroll->setContentSize(Size{b.width(), texts});
    // Half a point of slack keeps rounding differences from turning scrolling on.
    scroll->setScrollEnabled(texts > shown + 0.5);
  }
  y = shown;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (i == 0) y += 12;
    fields_[i]->setFrame(makeRect(kPadding, y, inner, kFieldHeight));
    y += kFieldHeight;
  }
  if (contentView_) {
    y += kSpacing;
    Rect f = contentView_->frame();
    contentView_->setFrame(makeRect(0, y, b.width(), f.height()));
    y += f.height();
  }
  y += kPadding;
  // Lines between the buttons: the ones there are moved, and only a change
  // in their number adds or removes any (adding and removing views marks
  // the alert for layout again, which would lay out its texts on every
  // pass).
  std::vector<Ref<View>> lines;
  for (const auto& sub : subviews()) {
    if (sub->tag() == -1) lines.push_back(sub);
  }
  size_t used = 0;
  // Takes up the lines of the last pass one by one and adds a new one when they run out.
  auto line = [&](const Rect& r) {
    if (used < lines.size()) {
      lines[used++]->setFrame(r);
      return;
    }
    auto l = hairline(r);
    l->setTag(-1);
    addSubview(l);
    ++used;
  };
  if (buttons_.size() == 2) {
    // Index 0 goes on the left, whichever of the two is the cancel button.
    buttons_[0]->setFrame(makeRect(0, y, b.width() / 2, kButtonHeight));
    buttons_[1]->setFrame(makeRect(b.width() / 2, y, b.width() / 2, kButtonHeight));
    line(makeRect(0, y, b.width(), 0.5));
    line(makeRect(b.width() / 2, y, 0.5, kButtonHeight));
  } else {
    // Stacked, the cancel button last.
    std::vector<size_t> order;
    // Cancel 0, A 1 and B 2 are stacked as 1, 2, 0. Only the places change: the tags, and so the
    // indexes the delegate gets, stay as they were.
    for (size_t i = 0; i < buttons_.size(); ++i) {
      if (static_cast<int64_t>(i) != cancelIndex_) order.push_back(i);
    }
    if (cancelIndex_ >= 0 && cancelIndex_ < numberOfButtons()) order.push_back(static_cast<size_t>(cancelIndex_));
    for (size_t i : order) {
      buttons_[i]->setFrame(makeRect(0, y, b.width(), kButtonHeight));
      line(makeRect(0, y, b.width(), 0.5));
      y += kButtonHeight;
    }
  }
  // Removes lines left over from the last pass. If new ones had to be added, `used` is past the
  // end of `lines` and nothing happens.
  for (size_t i = used; i < lines.size(); ++i) lines[i]->removeFromSuperview();
}

void AlertView::didShow() {
  if (!fields_.empty()) fields_.front()->becomeFirstResponder();
}

// The delegate is held weakly, so these calls simply stop once it is gone. After a tap the order
// is clicked, willDismiss, didDismiss.
void AlertView::notifyWillPresent() {
  if (auto d = delegate_.lock()) d->willPresentAlertView(*this);
}
void AlertView::notifyDidPresent() {
  if (auto d = delegate_.lock()) d->didPresentAlertView(*this);
}
void AlertView::notifyClicked(int64_t index) {
  if (auto d = delegate_.lock()) d->alertView_clickedButtonAtIndex(*this, index);
}
void AlertView::notifyWillDismiss(int64_t index) {
  if (auto d = delegate_.lock()) d->alertView_willDismissWithButtonIndex(*this, index);
}
void AlertView::notifyDidDismiss(int64_t index) {
  if (auto d = delegate_.lock()) d->alertView_didDismissWithButtonIndex(*this, index);
}

// ---------------------------------------------------------------------------
// ActionSheet

bool ActionSheet::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(gfx::Color::clearColor());
  titleLabel_ = Label::labelWithFrame(Rect{});
  titleLabel_->setFont(gfx::Font::systemFontOfSize(13));
  titleLabel_->setTextColor(gfx::Color::colorWithWhite_alpha(0.45, 1));
  titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
  titleLabel_->setNumberOfLines(0);
  addSubview(titleLabel_);
  return true;
}

bool ActionSheet::initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
    const String& title, const Weak<ActionSheetDelegate>& delegate, const String& cancelButtonTitle,
    const String& destructiveButtonTitle, const std::vector<String>& otherButtonTitles) {
  if (!initWithFrame(Rect{})) return false;
  title_ = title;
  titleLabel_->setText(title);
  delegate_ = delegate;
  // The destructive button comes first and cancel last: "Delete", "Copy" and "Cancel" get 0, 1 and
  // 2. An empty title for either adds no button.
  if (!destructiveButtonTitle.isEmpty()) {
    titles_.push_back(destructiveButtonTitle);
    destructiveIndex_ = 0;
  }
  for (const auto& other : otherButtonTitles) titles_.push_back(other);
  if (!cancelButtonTitle.isEmpty()) {
    titles_.push_back(cancelButtonTitle);
    cancelIndex_ = numberOfButtons() - 1;
  }
  rebuildButtons();
  if (destructiveIndex_ >= 0) {
    buttons_[0]->setTintColor(gfx::Color::colorWithHex(0xFF3B30));
  }
  return true;
}

int64_t ActionSheet::firstOtherButtonIndex() const {
  for (int64_t i = 0; i < numberOfButtons(); ++i) {
    if (i != cancelIndex_ && i != destructiveIndex_) return i;
  }
  return -1;
}

int64_t ActionSheet::addButtonWithTitle(const String& title) {
  // addTitle rebuilds the buttons and loses the tint, so it is set again. The new button gets the
  // highest index, even after a cancel button, yet is laid out above it.
  const int64_t index = addTitle(title);
  if (destructiveIndex_ >= 0) buttons_[static_cast<size_t>(destructiveIndex_)]->setTintColor(gfx::Color::colorWithHex(0xFF3B30));
  return index;
}

// The view is not used: a sheet appears in the shared alert window, as alerts do.
void ActionSheet::showInView(const Ref<View>&) { enqueue(); }

void ActionSheet::backgroundTapped() {
  if (!visible_ || dismissing_) return;
  // Takes the same path as a tap on the cancel button, click call included. A sheet without one
  // stays up.
  if (cancelIndex_ >= 0) {
    buttonTapped(buttons_[static_cast<size_t>(cancelIndex_)].get());
  }
}

// Has to add up as layoutSubviews does. A title 20 high takes 20 + 2 * 16 = 52. Of three buttons
// with one cancel, two are rows and the third follows a gap of kMargin; another kMargin stays free
// at the bottom.
double ActionSheet::panelHeight(double width) {
  const double inner = width - 2 * kMargin;
  double h = 0;
  if (!title_.isEmpty()) h += titleLabel_->sizeThatFits(Size{inner - 2 * kPadding, 10000}).height + 2 * kPadding;
  const double rows = static_cast<double>(buttons_.size()) - (cancelIndex_ >= 0 ? 1 : 0);
  h += rows * kButtonHeight;
  if (cancelIndex_ >= 0) h += kMargin + kButtonHeight;
  return h + kMargin;
}

void ActionSheet::placeIn(const Rect& bounds) {
  const double h = panelHeight(bounds.width());
  shownFrame_ = makeRect(0, bounds.height() - h, bounds.width(), h);
  setFrame(shownFrame_);
  setNeedsLayout();
}

void ActionSheet::appear(bool animated) {
  // Starts one panel height lower: in bounds 568 high, a panel of 200 rests at y 368 and starts at
  // 568, just out of sight.
  Rect start = shownFrame_;
  start.origin.y += start.height();
  setFrame(start);
  Weak<ActionSheet> weak = self<ActionSheet>();
  const Rect end = shownFrame_;
  View::animateWithDuration_delay_options_animations_completion(
      animated ? kFadeDuration : 0, 0, 0, [&] { setFrame(end); }, [weak](bool) {
        if (auto p = weak.lock(); p && p->visible_) p->notifyDidPresent();
      });
}

void ActionSheet::disappear(bool animated, const std::function<void()>& done) {
  if (!animated) {
    done();
    return;
  }
  // Worked out from shownFrame_ rather than the current frame, so a sheet dismissed while still
  // sliding in also ends fully below the edge.
  Rect end = shownFrame_;
  end.origin.y += end.height();
  View::animateWithDuration_delay_options_animations_completion(
      kFadeDuration, 0, 0, [&] { setFrame(end); }, [done](bool) { done(); });
}

void ActionSheet::layoutSubviews() {
  const Rect b = bounds();
  const double inner = b.width() - 2 * kMargin;
  // Walks a copy, since removing a view changes the list. The panels and lines of the last pass
  // carry the tag -1 and are made anew.
  for (const auto& sub : std::vector<Ref<View>>(subviews())) {
    if (sub->tag() == -1) sub->removeFromSuperview();
  }
  auto panel = [&](const Rect& r) {
    auto p = View::viewWithFrame(r);
    p->setTag(-1);
    p->setBackgroundColor(gfx::Color::colorWithWhite_alpha(0.97, 1));
    p->layer()->setCornerRadius(4);
    p->setUserInteractionEnabled(false);
    // Index 0 puts the panel behind the title and the buttons.
    insertSubview_atIndex(p, 0);
  };
  double y = 0;
  double groupTop = 0;
  if (!title_.isEmpty()) {
    const double h = titleLabel_->sizeThatFits(Size{inner - 2 * kPadding, 10000}).height;
    titleLabel_->setFrame(makeRect(kMargin + kPadding, kPadding, inner - 2 * kPadding, h));
    y = h + 2 * kPadding;
  }
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (static_cast<int64_t>(i) == cancelIndex_) continue;
    buttons_[i]->setFrame(makeRect(kMargin, y, inner, kButtonHeight));
    // The first row gets no line unless a title stands above it.
    if (y > 0) {
      auto l = hairline(makeRect(kMargin, y, inner, 0.5));
      l->setTag(-1);
      addSubview(l);
    }
    y += kButtonHeight;
  }
  // Comes after the loop, when y is the height of the title and rows together.
  panel(makeRect(kMargin, groupTop, inner, y));
  if (cancelIndex_ >= 0) {
    y += kMargin;
    buttons_[static_cast<size_t>(cancelIndex_)]->setFrame(makeRect(kMargin, y, inner, kButtonHeight));
    panel(makeRect(kMargin, y, inner, kButtonHeight));
  }
}

void ActionSheet::notifyWillPresent() {
  if (auto d = delegate_.lock()) d->willPresentActionSheet(*this);
}
void ActionSheet::notifyDidPresent() {
  if (auto d = delegate_.lock()) d->didPresentActionSheet(*this);
}
void ActionSheet::notifyClicked(int64_t index) {
  if (auto d = delegate_.lock()) d->actionSheet_clickedButtonAtIndex(*this, index);
}
void ActionSheet::notifyWillDismiss(int64_t index) {
  if (auto d = delegate_.lock()) d->actionSheet_willDismissWithButtonIndex(*this, index);
}
void ActionSheet::notifyDidDismiss(int64_t index) {
  if (auto d = delegate_.lock()) d->actionSheet_didDismissWithButtonIndex(*this, index);
}

}  // namespace pf::ui
