/*
 * Runs a navigation stack whose screens can be dragged back. Before a push over an existing screen
 * it pictures the window, and the pan handler shows the last picture beneath the moving view. The
 * pictures in screens_ stand for the levels below the top one, so pushes, refused pushes and pops
 * must keep that list in step with the stack. Stack changes also refit the top item to the bar's
 * brightness and make the tab bar follow the screen on top. The free functions at the end choose
 * the status bar style, test for overlap with the bars and wrap a controller in a navigation
 * controller.
 */
#include "app/frame/qv_navigation_view_controller.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <cairo.h>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "base/log/log.h"
#include "platform/runtime/perform_request.h"
#include "platform/system/application.h"
#include "platform/system/screen.h"
#include "platform/gfx/context.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "ui/qv_color_contrast.h"

using pf::Ref;
using pf::ui::GestureRecognizerState;
using pf::ui::ViewController;
using UIViewController_QVMainTabBarControllerSupport::qvMainTabBarController;

namespace {

constexpr const char* kLog = "frame";

// Overlap of the insides: rectangles that only touch do not intersect.
bool overlaps(const pf::Rect& a, const pf::Rect& b) {
  return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

// Shares the pixels but counts one point per pixel. The new image takes over a reference to the
// surface, so one is added first; without it the surface would be released once too often.
// inner_HandlePan relies on this form and divides the pixel size by the screen scale itself.
pf::Ref<pf::gfx::Image> atScaleOne(const pf::Ref<pf::gfx::Image>& image) {
  if (!image) return nullptr;
  return pf::gfx::Image::imageAdoptingSurface(cairo_surface_reference(image->cairoSurface()), 1.0,
                                             image->hasAlpha());
}

// -- Readable bars. The screens ask for white titles and bar pictures, made
// for a dark bar; over a light bar they would hardly show. Whatever the top
// item puts on the bar is checked against the bar's own colour, and what
// does not stand out enough is drawn in the bar's title colour (over a light
// bar) or in white (over a dark one).

// Below this contrast a title or a picture is not read at a glance; the
// accent green (about 2.3 over the light bar) stays as it is.
constexpr double kReadableContrast = 2;
constexpr uint32_t kDefaultBarColour = 0xF7F7F7;  // the platform bar's own
// The same value as the title colour set in viewDidLoad; change both together, or refitted items
// will differ from the bar's own title.
constexpr uint32_t kDarkInk = 0x323232;           // the bar's title colour

// The bar's brightness as it shows: its picture's average over white when it
// has one, else its tint.
double barLuminance(pf::ui::NavigationBar& bar) {
  const auto image = bar.backgroundImageForBarMetrics(pf::ui::BarMetrics::Default);
  // A picture without pixels has nothing to sample, so it counts as no picture and the tint
  // decides.
  if (!image || image->pixelWidth() == 0 || image->pixelHeight() == 0) {
    const auto tint = bar.barTintColor() ? bar.barTintColor() : pf::gfx::Color::colorWithHex(kDefaultBarColour);
    return QVRelativeLuminance(*tint);
  }
  constexpr int kSamples = 24;
  double sum[3] = {0, 0, 0};
  for (int j = 0; j < kSamples; ++j) {
    for (int i = 0; i < kSamples; ++i) {
      // Samples the centres of a 24 by 24 grid. For a width of 48 that gives columns 1, 3 and so
      // on to 47; the factor stays below 1, so even a one-pixel picture is read at index 0 and not
      // beyond its edge.
      const uint32_t p = image->pixelAt((2 * i + 1) * image->pixelWidth() / (2 * kSamples),
                                        (2 * j + 1) * image->pixelHeight() / (2 * kSamples));
      // Half-covered black, for example, has channels of 0 and about 0.5 uncovered, so it counts
      // as mid grey.
      const double uncovered = 1 - ((p >> 24) & 0xFF) / 255.0;  // premultiplied: white shows through
      sum[0] += ((p >> 16) & 0xFF) / 255.0 + uncovered;
      sum[1] += ((p >> 8) & 0xFF) / 255.0 + uncovered;
      sum[2] += (p & 0xFF) / 255.0 + uncovered;
    }
  }
  const double n = kSamples * kSamples;
  return QVRelativeLuminance(sum[0] / n, sum[1] / n, sum[2] / n);
}

// The brightness of a picture's ink: the average of its mostly opaque
// pixels; nothing for a picture without any.
std::optional<double> inkLuminance(const pf::gfx::Image& image) {
  double sum[3] = {0, 0, 0};
  int count = 0;
  // Takes about 48 samples along the longer side: 96 pixels give a step of 2. Below 48 the
  // division yields 0, which would loop for ever, so the step is at least 1.
  const int step = std::max(1, std::max(image.pixelWidth(), image.pixelHeight()) / 48);
  for (int y = 0; y < image.pixelHeight(); y += step) {
    for (int x = 0; x < image.pixelWidth(); x += step) {
      const uint32_t p = image.pixelAt(x, y);
      const double a = ((p >> 24) & 0xFF) / 255.0;
      if (a < 0.5) continue;
      // Dividing by the alpha undoes the premultiplication, so a soft edge counts with its full
      // colour. The test above keeps the divisor at 0.5 or more.
      sum[0] += ((p >> 16) & 0xFF) / 255.0 / a;
      sum[1] += ((p >> 8) & 0xFF) / 255.0 / a;
      sum[2] += (p & 0xFF) / 255.0 / a;
      ++count;
    }
  }
  if (count == 0) return std::nullopt;
  return QVRelativeLuminance(sum[0] / count, sum[1] / count, sum[2] / count);
}

// The picture's shape in one colour: every pixel keeps its coverage.
Ref<pf::gfx::Image> inColour(const Ref<pf::gfx::Image>& image, const Ref<pf::gfx::Color>& colour) {
  auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale(image->size(), false, image->scale());
  // Without a context the picture stays as it was: hard to see is better than gone.
  if (!context) return image;
  const pf::Rect all = pf::makeRect(0, 0, image->size().width, image->size().height);
  context->clipToMask(all, image);
  context->setFillColor(colour);
  context->fillRect(all);
  return context->image();
}

// Walks down the view tree and recolours labels and buttons whose contrast with the bar is too
// low. The bar is passed as a luminance, measured once by the caller. Views that stand out already
// keep their colours, so the accent green survives and repeated calls do little.
void fitToBar(pf::ui::View& view, double bar, const Ref<pf::gfx::Color>& ink) {
  auto unreadable = [bar](double l) { return QVContrastRatio(l, bar) < kReadableContrast; };
  if (auto* label = dynamic_cast<pf::ui::Label*>(&view)) {
    if (label->textColor() && unreadable(QVRelativeLuminance(*label->textColor()))) label->setTextColor(ink);
  }
  if (auto* button = dynamic_cast<pf::ui::Button*>(&view)) {
    const auto title = button->titleColorForState(pf::ui::ControlStateNormal);
    if (!button->titleForState(pf::ui::ControlStateNormal).isEmpty() && title &&
        unreadable(QVRelativeLuminance(*title))) {
      button->setTitleColor_forState(ink, pf::ui::ControlStateNormal);
    }
    const auto image = button->imageForState(pf::ui::ControlStateNormal);
    const auto inkOfImage = image ? inkLuminance(*image) : std::nullopt;
    // A picture with no mostly opaque pixels has no ink value and is left alone.
    if (inkOfImage && unreadable(*inkOfImage)) button->setImage_forState(inColour(image, ink), pf::ui::ControlStateNormal);
    return;  // its own title label and picture follow the states set above
  }
  for (const auto& sub : view.subviews()) fitToBar(*sub, bar, ink);
}

// 0 and 1 are the luminances of black and white: a bar is light when black would stand out on it
// more than white.
bool isLightBar(double bar) { return QVContrastRatio(bar, 0) > QVContrastRatio(bar, 1); }

// Fits the top item's title view and bar items to the shown bar.
void fitTopItemToBar(pf::ui::NavigationController& navigation) {
  // A hidden bar shows nothing to fit. A later push, pop or did-show call tries again.
  if (navigation.isNavigationBarHidden()) return;
  const auto& bar = navigation.navigationBar();
  const auto top = bar ? bar->topItem() : nullptr;
  if (!top) return;
  const double shade = barLuminance(*bar);
  const auto ink = isLightBar(shade) ? pf::gfx::Color::colorWithHex(kDarkInk) : pf::gfx::Color::whiteColor();
  if (top->titleView()) fitToBar(*top->titleView(), shade, ink);
  // Loops over the addresses of the two lists, so the accessors must go on returning references
  // and not copies.
  for (const auto* items : {&top->leftBarButtonItems(), &top->rightBarButtonItems()}) {
    for (const auto& item : *items) {
      if (item->customView()) fitToBar(*item->customView(), shade, ink);
    }
  }
}

}  // namespace

bool QVNavigationViewController::initWithNibName_bundle(const std::string& nibName,
                                                        const Ref<pf::Bundle>& bundle) {
  if (!NavigationController::initWithNibName_bundle(nibName, bundle)) return false;
  // Dragging starts switched off. Pushes and single pops copy this flag to the pan recognizer, so
  // a changed value takes effect with the next of them.
  iCanDragBack_ = false;
  return true;
}

void QVNavigationViewController::viewDidLoad() {
  NavigationController::viewDidLoad();
  const auto& bar = navigationBar();
  const auto titleColor = QVColorFromHexString(std::string("#323232"));
  if (QVUtility::iOS_7_0()) {
    pf::gfx::TextAttributes attributes;
    attributes.foregroundColor = titleColor;
    attributes.font = QVFont::systemFontOfSize(18);
    bar->setTitleTextAttributes(attributes);
  } else {
    bar->setShadowImage(pf::gfx::Image::imageWithColor_size(pf::gfx::Color::clearColor(),
                                                            pf::Size{1, 1}));
    if (auto background = QVUtility::imageNamed("QV_NAVI_BG")) {
      bar->setBackgroundImage_forBarMetrics(
          background->resizableImageWithCapInsets(pf::EdgeInsets{0, 0, 0, 640}),
          pf::ui::BarMetrics::Default);
    }
    pf::gfx::TextAttributes attributes;
    attributes.foregroundColor = titleColor;
    attributes.font = QVFont::systemFontOfSize(18);
    attributes.shadow = pf::gfx::TextShadow{pf::Size{0, 0}, 0, pf::gfx::Color::clearColor()};
    bar->setTitleTextAttributes(attributes);
  }

  screens_.clear();
  // Exists from here on, which is why the push and pop methods test it for null: they may run
  // before the view has loaded.
  panGesture_ = pf::ui::makeRecognizer<pf::ui::PanGestureRecognizer>(
      self(), pf::ui::Action(&QVNavigationViewController::inner_HandlePan));
  panGesture_->setDelegate(self<QVNavigationViewController>());
  view()->addGestureRecognizer(panGesture_);

  const pf::Rect bounds = view()->bounds();
  // Not added to any view yet: inner_HandlePan puts it under the navigation view when a drag
  // begins. The dark mask is its subview and so moves along with it.
  screenImageView_ = pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame,
                                                 pf::makeRect(0, 0, bounds.width(), bounds.height()));
  screenMaskView_ = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame,
                                           pf::makeRect(0, 0, bounds.width(), bounds.height()));
  screenMaskView_->setBackgroundColor(
      pf::gfx::Color::colorWithWhite_alpha(0, static_cast<double>(static_cast<float>(kMaskAlpha))));
  screenImageView_->addSubview(screenMaskView_);

  // Being its delegate lets gestureRecognizerShouldBegin turn down the platform's own swipe back,
  // leaving the drag to panGesture_.
  interactivePopGestureRecognizer()->setDelegate(self<QVNavigationViewController>());
  setDelegate(self<QVNavigationViewController>());
}

pf::ui::StatusBarStyle QVNavigationViewController::preferredStatusBarStyle() {
  return UINavigationController_StatusBarStyle::preferredStatusBarStyle(*this);
}

// ---------------------------------------------------------------------------
// Pushes and pops

bool QVNavigationViewController::pushViewController_animated(const Ref<ViewController>& controller,
                                                             bool animated) {
  if (!controller) return false;
  // Stays off during the transition; the did-show callback turns it on again.
  interactivePopGestureRecognizer()->setEnabled(false);
  bool pictured = false;
  // The first controller of a stack has no screen beneath it, so it needs no picture. It also
  // skips the tab check, which lets a tab that is not shown receive its root.
  if (topViewController()) {
    // The picture is taken from the window, so a push on a tab that is not shown would store
    // another tab's screen.
    if (auto* tabs = qvMainTabBarController(*this); tabs && tabs->selectedViewController().get() != this) {
      QV_LOG_INFO(kLog, "push of %s refused: its tab is not shown", controller->className().c_str());
      return false;
    }
    // Has to come before the base call, while the window still shows the screen being covered.
    inner_PushScreen(*controller);
    pictured = true;
  }
  if (panGesture_) panGesture_->setEnabled(iCanDragBack_);
  auto delegate = iDeleage_.lock();
  // The cast yields null both for a delegate that is gone and for one of another type, so one test
  // covers both. The locked reference keeps the delegate alive during the call.
  auto* listener = dynamic_cast<QVNavigationViewControllerDelegate*>(delegate.get());
  if (listener != nullptr) listener->navigationControllerWillShowSubController(*this);
  if (!NavigationController::pushViewController_animated(controller, animated)) {
    // The platform refused (a transition under way, a controller held
    // elsewhere): the picture belongs to no level, and the tab buttons must
    // not stay disabled waiting for a push that never shows.
    if (pictured && !screens_.empty()) screens_.pop_back();
    showLastScreen();
    inner_DidShowSubController();
    return false;
  }
  fitTopItemToBar(*this);
  if (animated) {
    // The weak reference lets the delayed call do nothing if the controller is gone by then.
    pf::Weak<QVNavigationViewController> weak = self<QVNavigationViewController>();
    pf::performAfterDelay(self(), "inner_DidShowSubController", kDidShowDelay, [weak] {
      if (auto nav = weak.lock()) nav->inner_DidShowSubController();
    });
  } else {
    inner_DidShowSubController();
  }
  // Comes after the base call has succeeded, so a refused push leaves the tab bar as it was.
  matchTabBar(controller.get(), animated);
  return true;
}

Ref<ViewController> QVNavigationViewController::popViewControllerAnimated(bool animated) {
  auto popped = NavigationController::popViewControllerAnimated(animated);
  // Null means that nothing was popped, so the pictures and the tab bar must stay as they are.
  if (popped) {
    fitTopItemToBar(*this);
    schedulePopBar(animated);
    // With three controllers there are two pictures; the pop leaves two controllers and one
    // picture. trimScreens then drops any surplus.
    if (!screens_.empty()) screens_.pop_back();
    trimScreens();
    showLastScreen();
  }
  if (panGesture_) panGesture_->setEnabled(iCanDragBack_);
  return popped;
}

std::vector<Ref<ViewController>> QVNavigationViewController::popToViewController_animated(
    const Ref<ViewController>& controller, bool animated) {
  auto popped = NavigationController::popToViewController_animated(controller, animated);
  if (!popped.empty()) {
    fitTopItemToBar(*this);
    schedulePopBar(animated);
    // Several levels may go at once, so the list is cut to the new depth: going from five
    // controllers back to the second leaves one picture.
    trimScreens();
    showLastScreen();
  }
  if (panGesture_) panGesture_->setEnabled(iCanDragBack_);
  return popped;
}

std::vector<Ref<ViewController>> QVNavigationViewController::popToRootViewControllerAnimated(
    bool animated) {
  auto popped = NavigationController::popToRootViewControllerAnimated(animated);
  fitTopItemToBar(*this);
  // Matches the bar at once instead of after the delay, and does so even when the root was on top
  // already.
  matchTabBar(topViewController().get(), animated);
  screens_.clear();
  showLastScreen();
  return popped;
}

// The delayed call asks for the top controller when it runs, not now, so the tab bar follows
// whatever screen is on top by then.
void QVNavigationViewController::schedulePopBar(bool animated) {
  pf::Weak<QVNavigationViewController> weak = self<QVNavigationViewController>();
  pf::performAfterDelay(self(), "inner_PopController", static_cast<double>(static_cast<float>(kPopBarDelay)),
                        [weak, animated] {
                          if (auto nav = weak.lock()) nav->inner_PopController(animated);
                        });
}

void QVNavigationViewController::trimScreens() {
  // The empty case is split off because the size is unsigned: 0 - 1 would wrap to a huge number
  // and nothing would be trimmed.
  const size_t levels = viewControllers().empty() ? 0 : viewControllers().size() - 1;
  if (screens_.size() > levels) screens_.resize(levels);
}

void QVNavigationViewController::showLastScreen() {
  // With no picture left the image is cleared, so an old screen cannot appear under a later drag.
  if (screenImageView_) screenImageView_->setImage(screens_.empty() ? nullptr : screens_.back());
}

// Goes by this one controller's wish, not by those further down the stack. Outside a tab bar
// controller it does nothing.
void QVNavigationViewController::matchTabBar(ViewController* controller, bool animated) {
  if (controller == nullptr) return;
  if (auto* tabs = qvMainTabBarController(*this)) {
    tabs->hidesTabBar_animated(controller->hidesBottomBarWhenPushed(), animated);
  }
}

// Also runs after a refused push, to end what the will-show notice began, so a listener must not
// take it as proof that a screen was added.
void QVNavigationViewController::inner_DidShowSubController() {
  auto delegate = iDeleage_.lock();
  if (auto* listener = dynamic_cast<QVNavigationViewControllerDelegate*>(delegate.get())) {
    listener->navigationControllerDidShowSubController(*this);
  }
}

void QVNavigationViewController::inner_PopController(bool animated) {
  matchTabBar(topViewController().get(), animated);
}

// Pops without animation because the finished drag has already moved the screen away.
void QVNavigationViewController::inner_PopViewController() { popViewControllerAnimated(false); }

void QVNavigationViewController::inner_PushScreen(ViewController& controller) {
  auto screen = pf::Screen::mainScreen();
  const pf::Rect s = screen ? screen->bounds() : view()->bounds();
  const double k = screen ? screen->scale() : 1;
  auto window = view()->window();
  Ref<pf::gfx::Image> shot = window ? pf::ui::snapshot(*window) : pf::ui::snapshot(*view());
  if (!shot) shot = pf::gfx::Image::imageWithColor_size(pf::gfx::Color::blackColor(), s.size, k);
  // The crop is in points of the picture, which is at the screen's scale.
  double top = s.minY();
  // Before iOS 7 the 20 points of the status bar are cut off: a 568-point screen gives top 20 and
  // height 548.
  if (!QVUtility::iOS_7_0()) top += 20;
  double height = s.height() - (top - s.minY());
  auto* tabs = qvMainTabBarController(*this);
  // If the new screen keeps the tab bar, the live bar stays in view during a drag, so the picture
  // leaves it out: 548 - 49 = 499 points. If it hides the bar, the picture includes it.
  if (!controller.hidesBottomBarWhenPushed()) {
    height -= tabs ? tabs->tabBarHeight() : QVMainTabBarController::kTabBarHeight;
  }
  // The height is held at 1 or more so that the crop is not empty. If cropping fails, the whole
  // shot is used.
  auto cut = shot->imageByCroppingToRect(pf::makeRect(s.minX(), top, s.width(), std::max(1.0, height)));
  auto picture = atScaleOne(cut ? cut : shot);
  screens_.push_back(picture);
  showLastScreen();
}

// ---------------------------------------------------------------------------
// The drag back

std::optional<bool> QVNavigationViewController::gestureRecognizerShouldBegin(
    pf::ui::GestureRecognizer& recognizer) {
  if (&recognizer == panGesture_.get()) {
    const double vy = panGesture_->velocityInView(view().get()).y;
    // A drag that starts with much vertical speed is taken as scrolling and left to the content.
    return std::fabs(vy) <= kMaxVerticalSpeed;
  }
  auto delegate = recognizer.delegate().lock();
  // Reached by the interactive pop recognizer, which has this object as its delegate. The cast
  // picks the delegate base of this object, so that like pointers are compared.
  if (delegate.get() == static_cast<pf::ui::GestureRecognizerDelegate*>(this)) return false;
  return NavigationController::gestureRecognizerShouldBegin(recognizer);
}

void QVNavigationViewController::navigationController_didShowViewController_animated(
    pf::ui::NavigationController&, ViewController&, bool) {
  interactivePopGestureRecognizer()->setEnabled(true);
  // Fits once more, since a screen may set its title or bar items while it is appearing.
  fitTopItemToBar(*this);
}

void QVNavigationViewController::inner_HandlePan(pf::ui::PanGestureRecognizer* g) {
  if (g == nullptr || viewControllers().size() <= 1) return;
  auto v = view();
  auto* superview = v->superview();
  if (superview == nullptr || !screenImageView_) return;
  // Half the width, which is the centre's place at rest. At a width of 320, h is 160 and the view
  // is fully off to the right at 3h = 480.
  const double h = superview->bounds().width() / 2;
  auto p = screenImageView_;
  pf::Point c = v->center();

  const double t = g->translationInView(v.get()).x;
  const double x = c.x + t;
  double d = 0;
  // The view may not go left of its rest position, and d becomes the distance really moved. With h
  // = 160, a centre at 200 and a translation of -60, x is 140, so the centre stops at 160 and d is
  // -40. Beyond 3h the centre stays put and d is 0.
  if (x < h) {
    d = h - c.x;
    c.x = h;
  } else if (x <= 3 * h) {
    c.x = x;
    d = t;
  }

  switch (g->state()) {
    case GestureRecognizerState::Began: {
      superview->insertSubview_belowSubview(p, v);
      screenMaskView_->setAlpha(1);
      const double k = pf::ui::screenScale();
      double w = 0, ph = 0;
      if (p->image()) {
        w = p->image()->pixelWidth();
        ph = p->image()->pixelHeight();
      }
      // The picture's pixels are divided by the screen scale, then it starts a fifth of its width
      // to the left: 640 pixels at scale 2 are 320 points, placed at x = -64.
      p->setFrame(pf::makeRect(-0.2 * w / k, 0, w / k, ph / k));
      screenMaskView_->setFrame(pf::makeRect(0, 0, p->frame().width(), p->frame().height()));
      p->setHidden(false);
      moving_ = true;
      break;
    }
    case GestureRecognizerState::Changed: {
      v->setCenter(c);
      // The picture follows by a fraction of the view's movement and stops when centred, so it
      // does not run past its final place.
      double px = p->center().x + d * kParallax;
      if (auto* ps = p->superview()) px = std::min(px, ps->bounds().width() / 2);
      p->setCenter(pf::Point{px, p->center().y});
      // Sets the translation back to zero, so the next one holds just the new movement; otherwise
      // earlier movement would be added again.
      g->setTranslation_inView(pf::Point{0, 0}, v.get());
      moving_ = true;
      break;
    }
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled:
    case GestureRecognizerState::Failed: {
      const double width = p->superview() ? p->superview()->bounds().width() : 2 * h;
      pf::Point target = p->center();
      // Measures how far the centre is from rest. At the limit or past it the view slides out to
      // 4h and the picture to the middle; below it the view returns to h and the picture to a
      // quarter of the width.
      const bool leaves = c.x - h >= kPopDistance;
      if (leaves) {
        c.x = 4 * h;
        target.x = width / 2;
      } else {
        c.x = h;
        target.x = width / 4;
      }
      pf::Weak<QVNavigationViewController> weak = self<QVNavigationViewController>();
      pf::ui::View::animateWithDuration_animations_completion(
          static_cast<double>(static_cast<float>(kSettleDuration)),
          [&] {
            v->setCenter(c);
            p->setCenter(target);
          },
          [weak, c, h, leaves](bool finished) {
            auto nav = weak.lock();
            if (!nav || !finished) return;
            nav->moving_ = false;
            // The drag moved the navigation controller's whole view, which also shows the screen
            // below after the pop, so it must return to the centre.
            if (c.x >= 2 * h) nav->view()->setCenter(pf::Point{h, c.y});
            nav->screenImageView_->setHidden(true);
            if (!leaves) return;
            const auto& stack = nav->viewControllers();
            if (stack.size() > 1) {
              // The second controller from the top will be on top after the pop; the tab bar is
              // matched to it beforehand, without a slide.
              nav->matchTabBar(stack[stack.size() - 2].get(), false);
              pf::Weak<QVNavigationViewController> again = nav;
              // The zero delay moves the pop out of the animation's completion. The block checks
              // again that the controller still exists.
              pf::performAfterDelay(nav, "inner_PopViewController", 0, [again] {
                if (auto n = again.lock()) n->inner_PopViewController();
              });
            }
          });
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Categories

namespace UINavigationController_StatusBarStyle {

pf::ui::StatusBarStyle preferredStatusBarStyle(pf::ui::NavigationController& navigation) {
  auto top = navigation.topViewController();
  // Under a shown light bar light text could not be read, whatever the top
  // screen prefers for its own background.
  if (top && !navigation.isNavigationBarHidden() && navigation.navigationBar() &&
      isLightBar(barLuminance(*navigation.navigationBar()))) {
    return pf::ui::StatusBarStyle::Default;
  }
  // Under a dark or hidden bar the top screen decides; an empty stack gets the default style.
  return top ? top->preferredStatusBarStyle() : pf::ui::StatusBarStyle::Default;
}

}  // namespace UINavigationController_StatusBarStyle

namespace UIViewController_Helper {

bool isInterectedWithNavigationBar(ViewController& controller) {
  auto* navigation = controller.navigationController();
  // Without a navigation controller there is no bar to meet.
  if (navigation == nullptr) return false;
  auto v = controller.view();
  const pf::Rect barFrame = navigation->navigationBar()->frame();
  const pf::Rect frame = v->convertRect_toView(v->frame(), navigation->view().get());
  QV_LOG_INFO(kLog, "%s  /  %s", pf::describe(barFrame).c_str(), pf::describe(frame).c_str());
  return overlaps(barFrame, frame);
}

bool isInterectedWithStatusBar(ViewController& controller) {
  auto v = controller.view();
  const pf::Rect barFrame = pf::Application::sharedApplication()->statusBarFrame();
  const pf::Rect frame = v->convertRect_toView(v->frame(), v->window().get());
  QV_LOG_INFO(kLog, "%s  /  %s", pf::describe(barFrame).c_str(), pf::describe(frame).c_str());
  return overlaps(barFrame, frame);
}

bool initWithNavigationController_withNibName_bundle(const Ref<ViewController>& controller,
                                                     Ref<pf::ui::NavigationController>* navigation,
                                                     const std::string& nibName,
                                                     const Ref<pf::Bundle>& bundle) {
  return initWithNavigationControllerClass_navigationController_withNibName_bundle(
      controller, pf::classFor<QVNavigationViewController>(), navigation, nibName, bundle);
}

// The result tells whether the controller itself was initialised, not whether a navigation
// controller was made. With a null class, a null out pointer or a class of another kind it still
// returns true and leaves *navigation untouched, so callers should set that to null first and test
// it afterwards.
bool initWithNavigationControllerClass_navigationController_withNibName_bundle(
    const Ref<ViewController>& controller, const pf::ClassInfo* navigationClass,
    Ref<pf::ui::NavigationController>* navigation, const std::string& nibName,
    const Ref<pf::Bundle>& bundle) {
  if (!controller || !controller->initWithNibName_bundle(nibName, bundle)) return false;
  if (navigationClass == nullptr || navigation == nullptr) return true;
  auto made = pf::cast<pf::ui::NavigationController>(navigationClass->create());
  if (!made) return true;
  *navigation = made;
  // The new stack is empty, so this push takes no picture and is not held back by the tab check.
  made->pushViewController_animated(controller, false);
  return true;
}

}  // namespace UIViewController_Helper
