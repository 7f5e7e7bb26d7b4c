#include "platform/ui/window.h"

#include <algorithm>
#include <map>

#include "platform/ui/rect_ops.h"

namespace pf::ui {

namespace {

struct WindowList {
  std::vector<Weak<Window>> all;
  Weak<Window> key;
  StatusBarStyle style = StatusBarStyle::Default;
  uint64_t order = 0;
};

WindowList& list() {
  static WindowList* l = new WindowList();
  return *l;
}

// Touches that began, by identifier, and the view each began on.
std::map<uint64_t, Weak<View>>& touchViews() {
  static auto* m = new std::map<uint64_t, Weak<View>>();
  return *m;
}

}  // namespace

void noteWindowShown(Window& window) { window.order_ = ++list().order; }

bool Window::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setHidden(true);  // shown by makeKeyAndVisible
  auto& l = list();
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

void Window::sendEvent(const Event& event) {
  auto& views = touchViews();
  // Touches grouped by the view they go to and their phase, in event order.
  std::vector<std::pair<Ref<View>, std::vector<Touch>>> batches;
  for (Touch touch : event.touches) {
    Ref<View> target;
    const uint64_t id = touch.identifier;
    if (touch.phase == TouchPhase::Began) {
      target = hitTest_withEvent(touch.locationInWindow, &event);
      views[id] = target;
    } else if (auto it = views.find(id); it != views.end()) {
      target = it->second.lock();
    }
    if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Cancelled) views.erase(id);
    if (!target) continue;
    touch.view = target;
    touch.window = self<Window>();
    auto batch = std::find_if(batches.begin(), batches.end(), [&](const auto& b) {
      return b.first == target && b.second.front().phase == touch.phase;
    });
    if (batch == batches.end()) {
      batches.push_back({target, {touch}});
    } else {
      batch->second.push_back(touch);
    }
  }
  for (const auto& [view, touches] : batches) {
    switch (touches.front().phase) {
      case TouchPhase::Began: view->touchesBegan_withEvent(touches, event); break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary: view->touchesMoved_withEvent(touches, event); break;
      case TouchPhase::Ended: view->touchesEnded_withEvent(touches, event); break;
      case TouchPhase::Cancelled: view->touchesCancelled_withEvent(touches, event); break;
    }
  }
}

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
        r = detail::unite(r, *it);
        damage_.erase(it);
        merged = true;
        break;
      }
    }
  }
  damage_.push_back(r);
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

void resetWindows() {
  auto& l = list();
  l.all.clear();
  l.key.reset();
  l.style = StatusBarStyle::Default;
  l.order = 0;
  touchViews().clear();
}

}  // namespace pf::ui
