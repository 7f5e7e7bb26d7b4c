#include "platform/ui/render.h"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/runtime/main_loop.h"
#include "platform/system/application.h"
#include "platform/system/screen.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/layer.h"
#include "platform/ui/paint_order.h"
#include "platform/ui/rect_ops.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace pf::ui {

namespace {

// Requests of the current turn; main thread only, like everything here.
struct UpdatePass {
  bool posted = false;
  std::vector<Weak<View>> layouts;
  // Views whose layout, or their subviews', waits until they may show.
  std::vector<Weak<View>> parked;
  std::vector<Weak<Layer>> displays;
  uint64_t count = 0;
};

UpdatePass& pass() {
  static auto* p = new UpdatePass();
  return *p;
}

// True when nothing of `area` (in the layer's coordinates) can show: the
// layer or one above it is hidden or fully transparent, its tree is in no
// window, or the area lies wholly outside the window.
bool unseenArea(const Layer& layer, Rect area) {
  Rect r = area;
  const Layer* l = &layer;
  for (; l->superlayer() != nullptr; l = l->superlayer()) {
    if (l->isHidden() || l->opacity() <= 0) return true;
    r = l->transformToSuperlayer().apply(r);
  }
  if (l->isHidden() || l->opacity() <= 0) return true;
  if (!cast<Window>(l->delegate())) return true;
  return !intersects(r, l->bounds());
}

// True when nothing of the layer can show (a side panel parked off the
// screen, bars made clear).
bool unseen(const Layer& layer) { return unseenArea(layer, layer.visibleBounds()); }

void postPass() {
  auto& p = pass();
  if (p.posted) return;
  p.posted = true;
  MainLoop::main().post([] { runUpdatePass(); });
}

}  // namespace

double screenScale() {
  const auto screen = Screen::mainScreen();
  return screen ? screen->scale() : 1.0;
}

void requestLayout(View& view) {
  pass().layouts.push_back(view.weakSelf<View>());
  postPass();
}

// Only the bounds count: a panel parked off the screen may cast its shadow
// into it, while nothing it holds can show.
bool cannotShowSubviews(const View& view) { return unseenArea(*view.layer(), view.layer()->bounds()); }

namespace {

bool isParked(const UpdatePass& p, const View& view) {
  return std::any_of(p.parked.begin(), p.parked.end(),
                     [&view](const Weak<View>& weak) { return weak.lock().get() == &view; });
}

}  // namespace

void viewMayShow(View& view) {
  if (isParked(pass(), view)) postPass();
}

void layOutWhatMayShow() {
  auto& p = pass();
  for (const auto& weak : p.parked) {
    auto view = weak.lock();
    if (view && view->subtreeNeedsLayout() && !cannotShowSubviews(*view)) {
      runUpdatePass();
      return;
    }
  }
}

void requestDisplay(Layer& layer) {
  pass().displays.push_back(layer.weakSelf<Layer>());
  postPass();
}

void runUpdatePass() {
  auto& p = pass();
  p.posted = true;  // requests made during the pass join it
  ++p.count;
  // Views that left part of their layout try again: they may show now.
  std::vector<Weak<View>> parked;
  parked.swap(p.parked);
  for (const auto& weak : parked) {
    if (auto view = weak.lock(); view && view->subtreeNeedsLayout()) view->remarkForLayout();
  }
  const auto park = [&p](View& view) {
    if (!isParked(p, view)) p.parked.push_back(view.weakSelf<View>());
  };
  // Layout first, a tree at a time from its root, until no layout asks for
  // more (bounded, so two views that keep marking each other cannot hang).
  for (int round = 0; round < 8 && !p.layouts.empty(); ++round) {
    std::vector<Weak<View>> requests;
    requests.swap(p.layouts);
    std::vector<Ref<View>> roots;
    std::set<View*> seen;
    for (const auto& weak : requests) {
      auto view = weak.lock();
      if (!view) continue;
      View* root = view.get();
      while (root->superview() != nullptr) root = root->superview();
      if (seen.insert(root).second) roots.push_back(root->self<View>());
    }
    for (const auto& root : roots) root->layoutForPass(park);
  }
  p.layouts.clear();
  std::vector<Weak<Layer>> displays;
  displays.swap(p.displays);
  // A layer that cannot be seen keeps its request: rendering draws whatever
  // still needs it, so it is drawn once it shows, not on every change while
  // unseen (a spinner in a hidden box would otherwise be drawn twelve times a
  // second), nor ahead of a screen's first picture that it is no part of
  // (bars made clear, a panel off the screen, views not yet put in one).
  for (const auto& weak : displays) {
    auto layer = weak.lock();
    if (layer && !unseen(*layer)) layer->displayIfNeeded();
  }
  p.posted = false;
  if (!p.layouts.empty() || !p.displays.empty()) postPass();
}

void resetUpdatePass() {
  auto& p = pass();
  p.posted = false;
  p.layouts.clear();
  p.parked.clear();
  p.displays.clear();
  p.count = 0;
}

uint64_t updatePassCount() { return pass().count; }

void render(View& view, gfx::Context& context) { view.layer()->renderInContext(context); }

void drawStatusBar(gfx::Context& ctx, double width) {
  const auto ink = statusBarStyle() == StatusBarStyle::LightContent ? gfx::Color::whiteColor()
                                                                    : gfx::Color::blackColor();
  ctx.saveGState();
  ctx.setFillColor(ink);
  ctx.setStrokeColor(ink);
  // Signal strength: five dots.
  for (int i = 0; i < 5; ++i) ctx.fillEllipseInRect(makeRect(6 + i * 6.5, 7.5, 5.5, 5.5));
  // The time, in the middle.
  gfx::TextAttributes attributes;
  attributes.font = gfx::Font::boldSystemFontOfSize(12);
  attributes.foregroundColor = ink;
  attributes.paragraphStyle = gfx::ParagraphStyle::defaultParagraphStyle();
  attributes.paragraphStyle->alignment = gfx::TextAlignment::Center;
  const auto time = gfx::TextLayout::layoutWithAttributedString_size_maximumLines(
      gfx::AttributedString::attributedStringWithString_attributes("9:41 AM", attributes),
      Size{width, 20}, 1);
  if (time) time->drawAtPoint(ctx, Point{0, (20 - time->usedSize().height) / 2});
  // The battery, full.
  ctx.strokeRect(makeRect(width - 32.5, 5.5, 22, 10));
  ctx.fillRect(makeRect(width - 31, 7, 19, 7));
  ctx.fillRect(makeRect(width - 10, 8.5, 2, 4));
  ctx.restoreGState();
}

void renderWindowStack(Window& window, gfx::Context& context) {
  // The screen as it shows the window: it, the windows above it, the status
  // bar between the windows under its level and those over it.
  std::vector<Ref<Window>> stack = windows();
  auto self = std::find_if(stack.begin(), stack.end(), [&](const Ref<Window>& w) { return w.get() == &window; });
  if (self == stack.end()) {
    stack.assign(1, window.self<Window>());
  } else {
    stack.erase(stack.begin(), self);
  }
  const Rect frame = window.frame();
  bool barDrawn = Application::sharedApplication()->isStatusBarHidden();
  auto drawBar = [&] {
    // A painting resumed further up has the bar in its target already.
    if (auto* split = PaintSplit::active(context.cairo()); split != nullptr && split->skips()) {
      barDrawn = true;
      return;
    }
    context.saveGState();
    context.translateCTM(-frame.minX(), -frame.minY());
    const auto screen = Screen::mainScreen();
    drawStatusBar(context, screen ? screen->bounds().width() : frame.width());
    context.restoreGState();
    barDrawn = true;
  };
  for (const auto& w : stack) {
    if (!barDrawn && w->windowLevel() > WindowLevelStatusBar) drawBar();
    context.saveGState();
    if (w.get() != &window) {
      // Another window: from its place on the screen to this one's.
      context.translateCTM(-frame.minX(), -frame.minY());
      context.concatCTM(w->layer()->transformToSuperlayer());
    }
    w->layer()->renderInContext(context);
    context.restoreGState();
  }
  if (!barDrawn) drawBar();
}

Ref<gfx::Image> snapshot(View& view) {
  // A view shown by a change no pass has seen yet (a view above it shown
  // again) is laid out before it is drawn.
  layOutWhatMayShow();
  const Rect b = view.bounds();
  if (b.width() <= 0 || b.height() <= 0) return nullptr;
  auto context = gfx::ImageContext::imageContextWithSize_opaque_scale(b.size, false, screenScale());
  if (!context) return nullptr;
  context->translateCTM(-b.minX(), -b.minY());
  // The context is done once drawn: its bitmap becomes the picture rather
  // than a copy of it (a whole window's pixels cleared and copied again).
  auto* window = dynamic_cast<Window*>(&view);
  if (window == nullptr) {
    render(view, *context);
    return context->takeImage();
  }
  renderWindowStack(*window, *context);
  return context->takeImage();
}

}  // namespace pf::ui
