/*
 * Keeps one process-wide list of windows, held weakly, beside the key window, the status bar style
 * and a counter that ranks windows by when they were last raised. A window joins the list hidden,
 * in initWithFrame; windows() later picks the living, visible ones and sorts them for drawing.
 * Separately, each window gathers changed rectangles through addDamage until takeDamage hands them
 * over.
 */
#include "platform/ui/window.h"

#include <algorithm>
#include <map>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/rect_ops.h"

namespace pf::ui {

namespace {

struct WindowList {
  std::vector<Weak<Window>> all;
  Weak<Window> key;
  StatusBarStyle style = StatusBarStyle::Default;
  uint64_t order = 0;
};

// Built on first use and never deleted, so it stays valid even for code that runs during program
// exit.
WindowList& list() {
  static WindowList* l = new WindowList();
  return *l;
}

}  // namespace

// The next number puts the window above those of its level that were noted before.
void noteWindowShown(Window& window) { window.order_ = ++list().order; }

bool Window::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setHidden(true);  // shown by makeKeyAndVisible
  auto& l = list();
  // Dead entries are removed only here; windows() merely skips them.
  std::erase_if(l.all, [](const Weak<Window>& w) { return w.expired(); });
  l.all.push_back(self<Window>());
  noteWindowShown(*this);
  return true;
}

Window::~Window() = default;

void Window::setWindowLevel(WindowLevel level) {
  if (level == level_) return;
  level_ = level;
  addDamage(bounds());
}

void Window::makeKeyAndVisible() {
  noteWindowShown(*this);
  setHidden(false);
  makeKeyWindow();
}

void Window::makeKeyWindow() { list().key = self<Window>(); }

bool Window::isKeyWindow() const { return list().key.lock().get() == this; }

void Window::setRootViewController(const Ref<RootController>& controller) {
  // The old view is taken from rootView_, since the old controller's view() might return another
  // one by now.
  if (rootView_) rootView_->removeFromSuperview();
  rootView_ = nullptr;
  root_ = controller;
  if (!controller) return;
  if (auto view = controller->view()) {
    view->setFrame(bounds());
    view->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    addSubview(view);
    rootView_ = view;
  }
}

void Window::sendEvent(const Event& event) { GestureRecognizer::dispatch(*this, event); }

Responder* Window::nextResponder() const { return applicationResponder().get(); }

void Window::addDamage(const Rect& requested) {
  Rect r = detail::intersection(requested, bounds());
  if (detail::isEmpty(r)) return;
  for (const auto& d : damage_) {
    if (detail::contains(d, r)) return;
  }
  // Rectangles that overlap the new one are folded into it, as long as that
  // keeps changing something.
  for (bool merged = true; merged;) {
    merged = false;
    for (auto it = damage_.begin(); it != damage_.end(); ++it) {
      if (detail::intersects(*it, r) || detail::contains(r, *it)) {
        // The grown rectangle may now touch ones already passed over, so the scan restarts; the
        // erase has also invalidated the iterator. Each round removes one entry, so the loop ends.
        r = detail::unite(r, *it);
        damage_.erase(it);
        merged = true;
        break;
      }
    }
  }
  damage_.push_back(r);
  // The seventeenth separate rectangle collapses them all into one.
  if (damage_.size() > kMaxDamageRects) {
    const Rect all = damageBounds();
    damage_.assign(1, all);
  }
}

std::vector<Rect> Window::takeDamage() {
  std::vector<Rect> out;
  out.swap(damage_);
  return out;
}

Rect Window::damageBounds() const {
  if (damage_.empty()) return Rect{};
  Rect r = damage_.front();
  for (const auto& d : damage_) r = detail::unite(r, d);
  return r;
}

std::vector<Ref<Window>> windows() {
  std::vector<Ref<Window>> out;
  for (const auto& w : list().all) {
    if (auto window = w.lock(); window && !window->isHidden()) out.push_back(window);
  }
  std::stable_sort(out.begin(), out.end(), [](const Ref<Window>& a, const Ref<Window>& b) {
    if (a->windowLevel() != b->windowLevel()) return a->windowLevel() < b->windowLevel();
    return a->order_ < b->order_;
  });
  return out;
}

Ref<Window> keyWindow() { return list().key.lock(); }

StatusBarStyle statusBarStyle() { return list().style; }

void setStatusBarStyle(StatusBarStyle style) {
  if (style == list().style) return;
  list().style = style;
  for (const auto& w : windows()) w->addDamage(makeRect(0, 0, w->bounds().width(), 20));
}

// A window still alive after this stays out of windows() for good, because only initWithFrame adds
// to the list.
void resetWindows() {
  auto& l = list();
  l.all.clear();
  l.key.reset();
  l.style = StatusBarStyle::Default;
  l.order = 0;
  GestureRecognizer::resetTouches();
}

}  // namespace pf::ui
