/*
 * Translates desktop input into what the app's windows, keyboard and pasteboard understand. Mouse
 * events pass through mapper_, which makes touches of them, and dispatch sends these to one window
 * that stays the target in touchWindow_ for as long as the mapper is down. The wheel goes straight
 * to a scroll view under the pointer. Text, composition and editing keys act on the keyboard's
 * current input and do nothing without one. The remaining keys drive the application or use the
 * in_ and out_ streams.
 */
#include "platform/shell/host.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "platform/system/application.h"
#include "platform/system/pasteboard.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/render.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_editing.h"
#include "platform/ui/text_field.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view_dump.h"

namespace pf::shell {

// Names must match exactly, case included: "f1" finds nothing.
std::optional<Key> keyNamed(std::string_view name) {
  static const std::pair<std::string_view, Key> kNames[] = {
      {"F1", Key::F1},           {"F2", Key::F2},       {"F3", Key::F3},       {"F4", Key::F4},
      {"F11", Key::F11},         {"F12", Key::F12},     {"Return", Key::Return},
      {"Backspace", Key::Backspace}, {"Left", Key::Left}, {"Right", Key::Right},
      {"Ctrl+C", Key::Copy},     {"Ctrl+V", Key::Paste},
  };
  for (const auto& [n, k] : kNames) {
    if (n == name) return k;
  }
  return std::nullopt;
}

// Searches from the end of the window list, where the topmost window is, and tests the point in
// each window's own coordinates. When no window is hit the key window serves, which may be null,
// so callers check.
Ref<ui::Window> windowAt(Point p) {
  const auto stack = ui::windows();
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    const Rect f = (*it)->frame();
    const Point local{p.x - f.minX(), p.y - f.minY()};
    if ((*it)->hitTest_withEvent(local, nullptr)) return *it;
  }
  return ui::keyWindow();
}

Host::Host(Size points, Size window, std::istream& in, std::ostream& out)
    : mapper_(window, points), points_(points), in_(in), out_(out) {}

void Host::dispatch(const std::vector<ui::Touch>& touches) {
  if (touches.empty()) return;
  // The window is chosen once, at the first touch, so a drag that leaves it still reaches the
  // window where it began.
  if (!touchWindow_) {
    touchWindow_ = windowAt(touches.front().locationInWindow);
    if (!touchWindow_) return;
  }
  auto event = make<ui::Event>();
  event->timestamp = touches.front().timestamp;
  event->touches = touches;
  // Touches arrive in screen points and are made relative to the window in the event's own copy:
  // (100, 60) in a window at (0, 20) becomes (100, 40).
  const Rect f = touchWindow_->frame();
  for (auto& t : event->touches) {
    t.locationInWindow = Point{t.locationInWindow.x - f.minX(), t.locationInWindow.y - f.minY()};
  }
  // The local reference keeps the window alive through sendEvent. touchWindow_ is cleared before
  // the event is sent, so a handler that causes another dispatch after the last touch ends does
  // not find the finished gesture's window.
  auto window = touchWindow_;
  if (!mapper_.isDown()) touchWindow_ = nullptr;
  window->sendEvent(*event);
}

// In these four the mapper runs before dispatch is entered, so the isDown() that dispatch reads
// already reflects the event being sent.
void Host::mouseDown(Point mouse, bool alt, double time) { dispatch(mapper_.press(mouse, alt, time)); }
void Host::mouseMove(Point mouse, bool alt, double time) { dispatch(mapper_.move(mouse, alt, time)); }
void Host::mouseUp(Point mouse, double time) { dispatch(mapper_.release(mouse, time)); }
void Host::mouseLost(double time) { dispatch(mapper_.cancel(time)); }

// Walks outwards from the view under the pointer to the first scroll view with scrolling enabled,
// and returns true only if that one moved. At its limit the wheel does nothing; an outer scroll
// view is not tried.
bool Host::wheel(Point mouse, double notchesX, double notchesY) {
  const Point p = mapper_.toPoints(mouse);
  auto window = windowAt(p);
  if (!window) return false;
  const Rect f = window->frame();
  auto hit = window->hitTest_withEvent(Point{p.x - f.minX(), p.y - f.minY()}, nullptr);
  for (ui::View* v = hit.get(); v != nullptr; v = v->superview()) {
    auto* scroll = dynamic_cast<ui::ScrollView*>(v);
    if (scroll == nullptr || !scroll->isScrollEnabled()) continue;
    const Point now = scroll->contentOffset();
    const Point lo = scroll->minimumContentOffset(), hi = scroll->maximumContentOffset();
    // Positive vertical notches reduce the offset, while horizontal ones add to it. The upper
    // bound is raised to the lower one where needed, since std::clamp requires them in order:
    // limits of 0 and -100 become 0 and 0, which pins the offset at 0.
    const Point to{std::clamp(now.x + notchesX * kWheelStep, lo.x, std::max(lo.x, hi.x)),
                   std::clamp(now.y - notchesY * kWheelStep, lo.y, std::max(lo.y, hi.y))};
    if (to.x == now.x && to.y == now.y) return false;
    scroll->setContentOffset(to);
    return true;
  }
  return false;
}

bool Host::hasTextInput() const { return ui::Keyboard::sharedKeyboard()->currentInput() != nullptr; }

bool Host::insertText(const std::string& utf8) {
  if (!hasTextInput() || utf8.empty()) return false;
  ui::Keyboard::sharedKeyboard()->typeText(String(utf8));
  return true;
}

void Host::composition(const std::string& utf8) {
  auto keyboard = ui::Keyboard::sharedKeyboard();
  // Empty text means the composition is over: the candidate bar is hidden and the marked text is
  // set to nothing.
  const bool composing = !utf8.empty() && hasTextInput();
  if (keyboard->showsCandidateBar() != composing) keyboard->setShowsCandidateBar(composing);
  // The input shows the composition as marked text; the committed text
  // arrives through insertText, which replaces it (whichever comes first,
  // the commit or the end of the composition, the other finds nothing).
  if (hasTextInput()) keyboard->setMarkedText(String(utf8));
}

// The input's bounds are converted to window coordinates, then shifted by the window's origin to
// give screen points. The result is an empty rectangle if there is no input, if it is not a view,
// or if it is in no window.
Rect Host::textInputRect() const {
  auto input = std::dynamic_pointer_cast<ui::View>(ui::Keyboard::sharedKeyboard()->currentInput());
  auto window = input ? input->window() : nullptr;
  if (!window) return Rect{};
  Rect r = input->convertRect_toView(input->bounds(), nullptr);
  r.origin.x += window->frame().minX();
  r.origin.y += window->frame().minY();
  return r;
}

bool Host::moveCaret(int direction) {
  auto input = ui::Keyboard::sharedKeyboard()->currentInput();
  auto* field = dynamic_cast<ui::TextField*>(input.get());
  auto* view = dynamic_cast<ui::TextView*>(input.get());
  if (field == nullptr && view == nullptr) return false;
  const String& text = field != nullptr ? field->text() : view->text();
  ui::TextRange r = field != nullptr ? field->selectedRange() : view->selectedRange();
  // A selection collapses to its edge without a further step: with 3 to 7 selected, left gives 3
  // and right gives 7.
  size_t at = direction < 0 ? r.location : r.end();
  if (r.length == 0) {
    // A step over one character: a surrogate pair moves as one.
    auto isLow = [&](size_t i) {
      const char16_t u = text.characterAtIndex(i);
      return u >= 0xDC00 && u <= 0xDFFF;
    };
    // Positions count UTF-16 units. In a text of one letter and one surrogate pair (length 3),
    // left from 3 lands on 2, the low half, and goes on to 1; right from 1 passes 2 and stops at
    // 3. At either end of the text the caret stays, and the key still counts as handled.
    if (direction < 0 && at > 0) {
      --at;
      if (at > 0 && isLow(at)) --at;
    } else if (direction > 0 && at < text.length()) {
      ++at;
      if (at < text.length() && isLow(at)) ++at;
    }
  }
  const ui::TextRange caret{at, 0};
  if (field != nullptr) {
    field->setSelectedRange(caret);
  } else {
    view->setSelectedRange(caret);
  }
  return true;
}

// Returns whether the key had an effect; editing keys return false when there is no input to act
// on.
bool Host::pressKey(Key key) {
  auto app = Application::sharedApplication();
  auto keyboard = ui::Keyboard::sharedKeyboard();
  switch (key) {
    case Key::F1:
      if (app->applicationState() == ApplicationState::Background) {
        app->enterForeground();
      } else {
        app->enterBackground();
      }
      return true;
    case Key::F2:
      app->receiveMemoryWarning();
      return true;
    case Key::F3: {
      // The prompt has no newline, so it is flushed to be visible before getline blocks this
      // thread waiting for an answer.
      out_ << "URL to open: " << std::flush;
      std::string url;
      if (!std::getline(in_, url)) return false;
      while (!url.empty() && (url.back() == '\r' || url.back() == ' ')) url.pop_back();
      // Trailing spaces and carriage returns are gone by now, so a line of blanks counts as no
      // URL, just as the end of input does above.
      if (url.empty()) return false;
      const bool handled = app->openURL_sourceApplication(url, "desktop");
      out_ << (handled ? "opened " : "not handled: ") << url << "\n";
      return handled;
    }
    case Key::F4:
      NotificationCenter::defaultCenter()->postNotificationName(kShakeNotification);
      return true;
    case Key::F11: {
      // The number is used up even when writing fails, so the next snapshot gets a new name.
      const std::string path = snapshotFolder_ + "/snapshot-" + std::to_string(++snapshots_) + ".png";
      const bool written = writeSnapshot(path);
      out_ << (written ? "wrote " : "could not write ") << path << "\n";
      return written;
    }
    case Key::F12: {
      const std::string text = tree();
      out_ << (text.empty() ? "no key window\n" : text) << std::flush;
      return !text.empty();
    }
    case Key::Return:
      if (!hasTextInput()) return false;
      keyboard->pressReturn();
      return true;
    case Key::Backspace:
      if (!hasTextInput()) return false;
      keyboard->deleteBackward();
      return true;
    case Key::Left:
      return moveCaret(-1);
    case Key::Right:
      return moveCaret(1);
    case Key::Copy: {
      auto input = keyboard->currentInput();
      auto pasteboard = Pasteboard::generalPasteboard();
      // Read before the action runs, as the count is the only sign here that the copy stored
      // something; comparing text would miss a copy of the same words.
      const uint64_t before = pasteboard->changeCount();
      if (!input || !input->performAction_withSender(ui::Action(ui::kCopyAction), nullptr)) return false;
      // Only what this copy put there: a refused copy (secure text) leaves
      // older content behind, which must not reach the desktop.
      const auto copied = pasteboard->changeCount() != before ? pasteboard->string() : std::nullopt;
      // Without a setText hook the text stays on the app's own pasteboard, and the copy still
      // counts as done.
      if (copied && clipboard_.setText) clipboard_.setText(*copied);
      return copied.has_value();
    }
    case Key::Paste: {
      auto input = keyboard->currentInput();
      if (!input) return false;
      // The desktop's text wins; without any, what the app copied itself.
      if (clipboard_.text) {
        if (const auto text = clipboard_.text(); text && !text->empty()) {
          // This replaces what the app had on its pasteboard, and must come before the paste
          // action below so that the action finds the desktop's text there.
          Pasteboard::generalPasteboard()->setString(*text);
        }
      }
      return input->performAction_withSender(ui::Action(ui::kPasteAction), nullptr);
    }
  }
  return false;
}

// Renders the windows anew instead of reading pixels already on screen. False covers no windows,
// no image and a failed write alike.
bool Host::writeSnapshot(const std::string& path) const {
  const auto stack = ui::windows();
  if (stack.empty()) return false;
  auto image = ui::snapshot(*stack.front());
  return image && image->writePNGToFile(path, gfx::Image::PngEffort::Fast, Data::Durability::kCache);
}

// Empty when there is no key window, which F12 reports as a message of its own.
std::string Host::tree() const {
  auto window = ui::keyWindow();
  return window ? ui::dumpViewTree(*window) : std::string();
}

}  // namespace pf::shell
