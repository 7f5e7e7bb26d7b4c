/*
 * Draws a simulated keyboard and slides it on and off the screen as inputs gain and lose focus.
 * inputDidBegin and inputDidEnd keep a weak reference to the current input; the first shows the
 * keyboard at once, the second queues a task that hides it if no input has taken over by then.
 * Showing, hiding and toggling the candidate bar end in moveTo, which posts the notifications,
 * starts the slide and schedules its end. frame() depends on visible_, so that flag has to change
 * before moveTo is called.
 */
#include "platform/ui/keyboard.h"

#include "platform/core/singleton.h"
#include "platform/gfx/bezier_path.h"
#include "platform/gfx/text_layout.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/screen.h"

namespace pf::ui {

namespace {

const char* returnKeyTitle(ReturnKeyType type) {
  switch (type) {
    case ReturnKeyType::Go: return "Go";
    case ReturnKeyType::Join: return "Join";
    case ReturnKeyType::Next: return "Next";
    case ReturnKeyType::Route: return "Route";
    case ReturnKeyType::Search: return "Search";
    case ReturnKeyType::Send: return "Send";
    case ReturnKeyType::Done: return "Done";
    case ReturnKeyType::Default: break;
  }
  return "return";
}

// The keys: three rows of letters, a space bar and the return key, drawn
// for pictures of screens; the keys themselves are driven through Keyboard.
class KeyboardView : public View {
 public:
  std::string className() const override { return "KeyboardView"; }
  void drawRect(const Rect&) override {
    auto context = gfx::getCurrentContext();
    if (!context) return;
    const Rect b = bounds();
    const double top = candidateBar ? Keyboard::kCandidateBarHeight : 0;
    if (candidateBar) {
      context->setFillColor(gfx::Color::colorWithWhite_alpha(0.97, 1));
      context->fillRect(makeRect(0, 0, b.width(), top));
    }
    const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    // Ten keys span the width and four rows share the height: 320 points wide gives cells of 32 by
    // (216 - 8) / 4 = 52.
    const double keyW = b.width() / 10, keyH = (Keyboard::kHeight - 8) / 4;
    auto key = [&](Rect r, const String& title, bool dark) {
      context->setFillColor(dark ? gfx::Color::colorWithWhite_alpha(0.67, 1) : gfx::Color::whiteColor());
      context->fillPath(*gfx::BezierPath::bezierPathWithRoundedRect_cornerRadius(r, 4));
      const auto layout = gfx::TextLayout::layoutWithString_font_size_maximumLines(
          title, gfx::Font::systemFontOfSize(title.length() > 1 ? 14 : 20), Size{r.width(), 0}, 1);
      if (!layout) return;
      const Size used = layout->usedSize();
      layout->drawAtPoint(*context, Point{r.minX() + (r.width() - used.width) / 2,
                                          r.minY() + (r.height() - used.height) / 2});
    };
    for (int row = 0; row < 3; ++row) {
      const std::string letters = rows[row];
      // Centres the shorter rows: in 320 points, nine letters start at (320 - 9 * 32) / 2 = 16 and
      // seven at 48.
      const double indent = (b.width() - keyW * static_cast<double>(letters.size())) / 2;
      for (size_t i = 0; i < letters.size(); ++i) {
        // The cell is inset by 3 points at the sides and 6 above and below, so a 32 by 52 cell
        // shows a key of 26 by 40.
        key(makeRect(indent + keyW * static_cast<double>(i) + 3, top + 6 + keyH * row, keyW - 6,
                     keyH - 12),
            String(letters.substr(i, 1)), false);
      }
    }
    const double y = top + 6 + keyH * 3;
    // The bottom row splits the ten cell widths into 2.5, 5 and 2.5, so its outer edges line up
    // with the top row's.
    key(makeRect(3, y, keyW * 2.5 - 6, keyH - 12), "123", true);
    key(makeRect(keyW * 2.5 + 3, y, keyW * 5 - 6, keyH - 12), "space", false);
    key(makeRect(keyW * 7.5 + 3, y, keyW * 2.5 - 6, keyH - 12), returnKeyTitle(returnKey), true);
  }
  // Set from outside by moveTo and showReturnKey respectively, which then ask for a redraw;
  // assigning these fields alone changes nothing on screen.
  bool candidateBar = false;
  ReturnKeyType returnKey = ReturnKeyType::Default;
};

}  // namespace

Rect keyboardFrameFromUserInfo(const Dictionary& userInfo, std::string_view key) {
  auto boxed = userInfo.get(key).object<RectValue>();
  return boxed ? boxed->rect() : Rect{};
}

Ref<Keyboard> Keyboard::sharedKeyboard() {
  return Singleton::shared<Keyboard>("ui.Keyboard", [] { return make<Keyboard>(); });
}

Keyboard::~Keyboard() {
  // An id of 0 means nothing is pending. Both tasks hold weak references, so cancelling spares a
  // pointless wake-up rather than a dangling access.
  for (auto id : {pendingHide_, pendingDid_}) {
    if (id != 0) MainLoop::main().cancel(id);
  }
}

Rect Keyboard::screenBounds() const {
  if (auto screen = Screen::mainScreen()) return screen->bounds();
  return makeRect(0, 0, 320, 568);
}

double Keyboard::height() const { return kHeight + (candidateBar_ ? kCandidateBarHeight : 0); }

Rect Keyboard::frame() const {
  const Rect s = screenBounds();
  // On a screen 568 high, the keyboard's top is at 352 when up, 316 with the candidate bar, and
  // 568 when down, just past the bottom edge.
  return makeRect(0, visible_ ? s.height() - height() : s.height(), s.width(), height());
}

void Keyboard::setShowsCandidateBar(bool shows) {
  if (shows == candidateBar_) return;
  candidateBar_ = shows;
  // While hidden, the flag is merely stored; the next show() takes the new height from frame().
  if (visible_) moveTo(frame(), true);
}

TextInput* Keyboard::input() const {
  auto current = current_.lock();
  // Responder and TextInput are unrelated types, so this is a cross cast. It gives null for a
  // responder that takes no text.
  return current ? dynamic_cast<TextInput*>(current.get()) : nullptr;
}

void Keyboard::typeText(const String& text) {
  // One character (code point) at a time, as keys are pressed.
  const std::u16string units = text.utf16();
  for (size_t i = 0; i < units.size();) {
    // A character outside the basic plane takes two UTF-16 units: U+1F600 is D83D DE00 and goes
    // out as one insertion. An unpaired surrogate goes out alone.
    const bool pair = i + 1 < units.size() && units[i] >= 0xD800 && units[i] < 0xDC00 &&
                      units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000;
    const size_t n = pair ? 2 : 1;
    // Looked up again for each character because insertText may move the focus: the rest then goes
    // to the new input, or is dropped if there is none.
    TextInput* target = input();
    if (target == nullptr) return;
    target->insertText(String::fromUtf16(units.data() + i, n));
    i += n;
  }
}

void Keyboard::pressReturn() {
  if (TextInput* target = input()) target->returnKeyPressed();
}

void Keyboard::deleteBackward() {
  if (TextInput* target = input()) target->deleteBackward();
}

void Keyboard::setMarkedText(const String& text) {
  if (TextInput* target = input()) target->setMarkedText_selectedRange(text, gfx::TextRange{text.length(), 0});
}

void Keyboard::unmarkText() {
  if (TextInput* target = input()) target->unmarkText();
}

void Keyboard::inputDidBegin(Responder& input) {
  // Stored before show(), which reads the return key type through input().
  current_ = input.self<Responder>();
  if (pendingHide_ != 0) {
    MainLoop::main().cancel(pendingHide_);
    pendingHide_ = 0;
  }
  if (!visible_) {
    show();
  } else {
    showReturnKey();
  }
}

void Keyboard::inputDidEnd(Responder& input) {
  // An input that reports its end late, after another has begun, must not clear the newer one:
  // with B current, A's end is ignored.
  if (current_.lock().get() != &input) return;
  current_.reset();
  if (pendingHide_ != 0) return;
  // Another input may take the focus in the same turn: decide at its end.
  Weak<Keyboard> weak = self<Keyboard>();
  pendingHide_ = MainLoop::main().post([weak] {
    auto keyboard = weak.lock();
    if (!keyboard) return;
    keyboard->pendingHide_ = 0;
    if (!keyboard->current_.lock() && keyboard->visible_) keyboard->hide();
  });
}

void Keyboard::show() {
  if (!window_) {
    const Rect s = screenBounds();
    window_ = Window::windowWithFrame(makeRect(0, s.height(), s.width(), height()));
    window_->setWindowLevel(kWindowLevel);
    window_->setBackgroundColor(gfx::Color::colorWithRed_green_blue_alpha(0.82, 0.84, 0.86, 1));
    auto keys = make<KeyboardView>(&View::initWithFrame, window_->bounds());
    // The keys follow the window when the candidate bar makes it grow from 216 to 252 points.
    keys->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    keys->setContentMode(ContentMode::Redraw);
    window_->addSubview(keys);
  }
  // Has to follow the creation of the window, since showReturnKey returns early without one.
  showReturnKey();
  visible_ = true;
  window_->setHidden(false);
  moveTo(frame(), true);
}

void Keyboard::showReturnKey() {
  TextInput* traits = input();
  // When the current responder is not a TextInput, the previous key title stays.
  if (!traits || !window_ || window_->subviews().empty()) return;
  if (auto keys = std::dynamic_pointer_cast<KeyboardView>(window_->subviews().front())) {
    keys->returnKey = traits->textInputTraits().returnKeyType;
    keys->setNeedsDisplay();
  }
}

void Keyboard::hide() {
  // The window itself stays unhidden here so that the slide down can be seen; the delayed task in
  // moveTo hides it.
  visible_ = false;
  moveTo(frame(), false);
}

void Keyboard::moveTo(Rect end, bool showing) {
  // Read before the animation block sets the new frame, or begin and end would be the same.
  const Rect begin = window_->frame();
  if (auto keys = std::dynamic_pointer_cast<KeyboardView>(window_->subviews().front())) {
    keys->candidateBar = candidateBar_;
    keys->setNeedsDisplay();
  }
  Dictionary info;
  info.set(KeyboardFrameBeginUserInfoKey, std::make_shared<RectValue>(begin));
  info.set(KeyboardFrameEndUserInfoKey, std::make_shared<RectValue>(end));
  info.set(KeyboardAnimationDurationUserInfoKey, kAnimationDuration);
  info.set(KeyboardAnimationCurveUserInfoKey, kAnimationCurve);
  auto center = NotificationCenter::defaultCenter();
  const Ref<Object> me = self();
  // True when a keyboard already on screen changes height, so the show pair is left out. Toggling
  // the bar on goes from top 352, height 216 to top 316, height 252: the heights differ and 352 <
  // 568. A first show begins at 568, fails the last test and posts will-show.
  const bool frameOnly = showing && begin.height() != end.height() && begin.maxY() > end.minY() &&
                         begin.minY() < screenBounds().height();
  if (!frameOnly) {
    center->postNotificationName(showing ? KeyboardWillShowNotification : KeyboardWillHideNotification,
                                 me, info);
  }
  center->postNotificationName(KeyboardWillChangeFrameNotification, me, info);
  auto window = window_;
  View::animateWithDuration_animations(kAnimationDuration, [window, end] { window->setFrame(end); });
  // A move that interrupts another replaces its ending: hiding within 0.25 seconds of showing
  // posts did-hide, and the did-show is dropped.
  if (pendingDid_ != 0) MainLoop::main().cancel(pendingDid_);
  Weak<Keyboard> weak = self<Keyboard>();
  pendingDid_ = MainLoop::main().schedule(kAnimationDuration, [weak, showing, frameOnly, info] {
    auto keyboard = weak.lock();
    if (!keyboard) return;
    // Cleared before posting, because an observer may start another move, and clearing afterwards
    // would lose that move's task id.
    keyboard->pendingDid_ = 0;
    auto center = NotificationCenter::defaultCenter();
    const Ref<Object> me = keyboard;
    if (!frameOnly) {
      center->postNotificationName(showing ? KeyboardDidShowNotification : KeyboardDidHideNotification,
                                   me, info);
    }
    center->postNotificationName(KeyboardDidChangeFrameNotification, me, info);
    // visible_ is checked again because an observer of did-hide may just have brought the keyboard
    // back.
    if (!showing && !keyboard->visible_) keyboard->window_->setHidden(true);
  });
}

}  // namespace pf::ui
