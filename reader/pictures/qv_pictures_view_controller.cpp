/*
 * Shows the pictures of a tapped place in a book full screen, with zoom, a caption, saving and
 * sharing. One shared controller serves every opening: openFromController_clickResult_readBook
 * stores what was tapped and two blocks, and showOnView_animating grows the view from the
 * picture's place on the page to the whole host. When that ends, the first block presents the
 * controller so that it can rotate. Closing goes the other way: the second block puts the view
 * back on the host, it shrinks to the old place, and finishHiding clears the state for the next
 * opening. QVPictureView does the zooming and centring, while the controller sizes the pictures to
 * the screen.
 */
#include "reader/pictures/qv_pictures_view_controller.h"

#include <algorithm>
#include <cmath>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "app/screens/qv_navigation.h"
#include "platform/core/class_registry.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/gfx/color.h"
#include "platform/ui/animation.h"
#include "platform/ui/saved_photos_album.h"

using pf::Point;
using pf::Rect;
using pf::Ref;
using pf::makeRect;
using pf::ui::ImageView;
using pf::ui::View;

namespace {

constexpr const char* kLog = "QVPicturesViewController";

// Orientations are the device's numbers: 1 and 2 upright, 3 and 4 on a side. Any other value
// belongs to neither kind.
bool isPortraitKind(int orientation) { return orientation == 1 || orientation == 2; }
bool isLandscapeKind(int orientation) { return orientation == 3 || orientation == 4; }
// True only when width and height change places: 1 to 3 does, 1 to 2 and 3 to 4 do not. A value of
// neither kind, on either side, gives false, so sizes are then left unswapped.
bool crossesKinds(int from, int to) {
  return (isPortraitKind(from) && isLandscapeKind(to)) ||
         (isLandscapeKind(from) && isPortraitKind(to));
}

int deviceOrientationNow() {
  return static_cast<int>(pf::Device::currentDevice()->orientation());
}

// The device held so that the interface shows in `orientation` (the
// landscape sides are named from the device's point of view).
int deviceOrientationFor(pf::InterfaceOrientation orientation) {
  switch (orientation) {
    case pf::InterfaceOrientation::Portrait: return 1;
    case pf::InterfaceOrientation::PortraitUpsideDown: return 2;
    case pf::InterfaceOrientation::LandscapeLeft: return 4;
    case pf::InterfaceOrientation::LandscapeRight: return 3;
  }
  // Reached only by a value outside the enumeration, which is taken as upright.
  return 1;
}

Point centreOf(const Rect& r) { return Point{r.minX() + r.width() / 2, r.minY() + r.height() / 2}; }

}  // namespace

// ---------------------------------------------------------------------------
// QVPictureView

bool QVPictureView::initWithFrame(const Rect& frame) {
  if (!ScrollView::initWithFrame(frame)) return false;
  imageViews_.reserve(QVClickResult::kImagesCapacity);
  // Kept as a member because the controller's closing tap has to wait until this recogniser has
  // failed.
  doubleTap_ = pf::make<pf::ui::TapGestureRecognizer>();
  doubleTap_->setNumberOfTapsRequired(2);
  doubleTap_->addTarget_action(self(), pf::ui::Action(&QVPictureView::handleScrollViewDoubleTap));
  addGestureRecognizer(doubleTap_);
  return true;
}

// Null while there are no pictures, which callers must check. Otherwise the index is forced into
// the list, whatever the scroll offset is.
Ref<ImageView> QVPictureView::currentView() const {
  if (imageViews_.empty()) return nullptr;
  const double width = contentSize().width;
  double index = width > 0 ? std::floor(contentOffset().x / width) : 0;
  // Written as a negation so that NaN is caught along with negative values; converting either to
  // size_t would be undefined.
  if (!(index >= 0)) index = 0;
  // The list is not empty here, so size() - 1 cannot wrap around.
  const size_t i = std::min(static_cast<size_t>(index), imageViews_.size() - 1);
  return imageViews_[i];
}

// The offset is set after the zoom, so that it ends at 0,0 whatever the change of scale did to it.
void QVPictureView::reset() {
  setZoomScale(1);
  setContentOffset(Point{0, 0});
}

void QVPictureView::clearSubviews() {
  // The scroll view holds the pictures too, so they are taken out of it before the list forgets
  // them.
  for (const auto& view : imageViews_) view->removeFromSuperview();
  imageViews_.clear();
}

// Each double tap multiplies the zoom by a fixed step up to the maximum; a further one at the
// maximum goes back to scale 1, which updateZoomScale_withCenter decides.
void QVPictureView::handleScrollViewDoubleTap(pf::ui::TapGestureRecognizer* recognizer) {
  auto current = currentView();
  if (!current || !current->image() || recognizer == nullptr) return;
  const Point point = adjustPointIntoImageView(recognizer->locationInView(this));
  // 0,0 is what adjustPointIntoImageView gives without a picture, so it counts as no point at all.
  if (point.x == 0 && point.y == 0) return;
  const double scale = std::min(zoomScale() * kDoubleTapZoomStep, maximumZoomScale());
  // The animation holds a strong reference, so the view outlives it.
  Ref<QVPictureView> me = self<QVPictureView>();
  View::animateWithDuration_animations(kDoubleTapZoomDuration,
                                       [me, scale, point] { me->updateZoomScale_withCenter(scale, point); });
}

Point QVPictureView::adjustPointIntoImageView(Point point) const {
  auto current = currentView();
  if (!current) return Point{0, 0};
  // A scale of zero or less would spoil the division, so 1 is used instead.
  const double scale = zoomScale() > 0 ? zoomScale() : 1;
  const Rect b = current->bounds();
  // Taken back to unscaled size, then kept within the picture. With a zoom of 2 and a picture 200
  // wide, x = 300 gives 150, while x = 500 gives 250 and is cut to 200.
  return Point{std::clamp(point.x / scale, b.minX(), b.maxX()),
               std::clamp(point.y / scale, b.minY(), b.maxY())};
}

void QVPictureView::updateZoomScale_withCenter(double scale, Point center) {
  // Fully zoomed in, both arguments are ignored and the picture returns to its plain size.
  if (zoomScale() >= maximumZoomScale()) {
    setZoomScale(1);
    return;
  }
  // The limits also keep the scale from reaching zero as long as the minimum is above it, which
  // the division in zoomRectForScale_withCenter needs.
  scale = std::clamp(scale, minimumZoomScale(), maximumZoomScale());
  zoomToRect_animated(zoomRectForScale_withCenter(scale, center), true);
}

// The part of the picture that fills the view at this scale. For a frame of 320 by 480, scale 2
// and centre 100,100 it is 160 by 240 with its origin at 20,-20; the origin may lie outside the
// picture.
Rect QVPictureView::zoomRectForScale_withCenter(double scale, Point center) const {
  const double width = frame().width() / scale;
  const double height = frame().height() / scale;
  return makeRect(center.x - width / 2, center.y - height / 2, width, height);
}

// Keeps the picture in the middle as long as it is smaller than the view, each direction by
// itself. scrollViewDidZoom asks for this layout after each change of zoom.
void QVPictureView::layoutSubviews() {
  ScrollView::layoutSubviews();
  auto current = currentView();
  if (!current) return;
  const Rect b = bounds();
  Rect f = current->frame();
  // A picture 200 wide in a view 320 wide starts at 60. One that is as wide or wider starts at 0,
  // so that scrolling reaches both of its edges.
  f.origin.x = f.width() < b.width() ? (b.width() - f.width()) / 2 : 0;
  f.origin.y = f.height() < b.height() ? (b.height() - f.height()) / 2 : 0;
  // Moved by its centre: the frame of a zoomed picture is its scaled box,
  // which setFrame would take for its unscaled size.
  current->setCenter(centreOf(f));
  Point offset = contentOffset();
  // A direction in which the picture was centred has nothing to scroll, and an offset left over
  // there would push it out of the middle.
  if (f.minX() != 0) offset.x = 0;
  if (f.minY() != 0) offset.y = 0;
  // Written only when it differs, so a settled layout leaves the scroll position alone.
  if (offset != contentOffset()) setContentOffset(offset);
  // The centring is done by position alone; an inset would shift the picture a second time.
  setContentInset(pf::EdgeInsets{});
}

// ---------------------------------------------------------------------------
// QVPicturesViewController: creation and views

Ref<QVPicturesViewController> QVPicturesViewController::sharedQVPicturesViewController() {
  // There is one viewer for the whole program, so anything one opening leaves behind is met by the
  // next.
  return pf::Singleton::shared<QVPicturesViewController>(
      "QVPicturesViewController", [] { return pf::make<QVPicturesViewController>(); });
}

QVPicturesViewController::~QVPicturesViewController() {
  // Ends the observation that init started.
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

bool QVPicturesViewController::init() {
  if (!QVBaseViewController::init()) return false;
  images_.emplace();
  images_->reserve(QVClickResult::kImagesCapacity);
  // The parts are built before the view is loaded, because openFromController_clickResult_readBook
  // sets the caption text on a viewer whose view may not exist yet.
  initSubViews();
  lastDeviceOrientation_ = deviceOrientationNow();
  pf::NotificationCenter::defaultCenter()->addObserver(
      self<QVPicturesViewController>(), &QVPicturesViewController::deviceOrientationDidChange,
      pf::Device::kOrientationDidChangeNotification);
  return true;
}

// Called from init, viewDidLoad and each showing. Every part is made only when missing, so
// repeated calls neither replace a part nor add it twice. Frames start empty and are set once the
// size of the view is known.
void QVPicturesViewController::initSubViews() {
  auto black = pf::gfx::Color::blackColor();
  auto clear = pf::gfx::Color::clearColor();
  if (!backgroundMask_) {
    backgroundMask_ = pf::make<View>(&View::initWithFrame, Rect{});
    backgroundMask_->setBackgroundColor(black);
    backgroundMask_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                         pf::ui::ViewAutoresizingFlexibleHeight);
  }
  if (!scrollView_) {
    scrollView_ = pf::make<QVPictureView>(&QVPictureView::initWithFrame, Rect{});
    scrollView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                     pf::ui::ViewAutoresizingFlexibleHeight);
    // As its delegate the controller names the view to zoom and hears of each zoom.
    scrollView_->setDelegate(self<QVPicturesViewController>());
    scrollView_->setBouncesZoom(true);
    scrollView_->setMinimumZoomScale(kMinimumZoomScale);
    scrollView_->setMaximumZoomScale(kMaximumZoomScale);
  }
  if (!panel_) {
    panel_ = pf::make<View>(&View::initWithFrame, Rect{});
    // With a flexible top margin and a fixed height, the panel stays at the bottom edge when the
    // view changes its height.
    panel_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin |
                                pf::ui::ViewAutoresizingFlexibleRightMargin |
                                pf::ui::ViewAutoresizingFlexibleTopMargin);
    panel_->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(0, 0.7));
  }
  if (!descriptionTextView_) {
    descriptionTextView_ = pf::make<pf::ui::TextView>(&pf::ui::TextView::initWithFrame, Rect{});
    descriptionTextView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                              pf::ui::ViewAutoresizingFlexibleHeight);
    descriptionTextView_->setEditable(false);
    descriptionTextView_->setBackgroundColor(clear);
    descriptionTextView_->setTextColor(pf::gfx::Color::whiteColor());
    descriptionTextView_->setFont(QVFont::systemFontOfSize(12));
    panel_->addSubview(descriptionTextView_);
  }
  // Makes a picture button of the panel. Its left and top margins are flexible, so it keeps to the
  // lower right corner when the panel grows wider after a turn.
  auto makeButton = [&](const char* imageKey, void (QVPicturesViewController::*action)(pf::ui::Button*)) {
    auto button = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
    button->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin |
                                pf::ui::ViewAutoresizingFlexibleTopMargin);
    button->setImage_forState(QVUtility::imageNamed(imageKey), pf::ui::ControlStateNormal);
    button->setBackgroundColor(clear);
    button->addTarget_action_forControlEvents(self(), pf::ui::Action(action),
                                              pf::ui::ControlEventTouchUpInside);
    panel_->addSubview(button);
    return button;
  };
  if (!downloadButton_) {
    downloadButton_ = makeButton("IMAGE_DOWNLOAD", &QVPicturesViewController::handleDownloadButton);
  }
  if (!shareButton_) {
    shareButton_ = makeButton("READER_TOP_SHARE", &QVPicturesViewController::handleShareButton);
  }
}

// Needs scrollView_ to exist, as the tap is tied to its double tap. The early return keeps a
// second call from adding another recogniser.
void QVPicturesViewController::initGestures() {
  if (tapGesture_) return;
  tapGesture_ = pf::make<pf::ui::TapGestureRecognizer>();
  tapGesture_->addTarget_action(self(), pf::ui::Action(&QVPicturesViewController::handleTapGesture));
  tapGesture_->setDelegate(self<QVPicturesViewController>());
  // A single tap closes the viewer, so it must wait until a double tap is ruled out; otherwise the
  // first tap of a double tap would close the viewer instead of zooming.
  tapGesture_->requireGestureRecognizerToFail(scrollView_->doubleTap());
}

void QVPicturesViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  view()->setBackgroundColor(pf::gfx::Color::blackColor());
  initSubViews();
  initGestures();
  // The zoom view follows the view from the start, so the pictures of the
  // very first opening are sized against the real screen.
  scrollView_->setFrame(view()->bounds());
  view()->addSubview(scrollView_);
  view()->addGestureRecognizer(tapGesture_);
  // The caption stays hidden while the view grows; the end of the opening animation reveals it.
  panel_->setAlpha(0);
  // Added after the zoom view, so the panel and its buttons lie above the picture and receive
  // their touches.
  view()->addSubview(panel_);
  // Covers the case where the click result was set before the view was loaded.
  if (clickResult_) descriptionTextView_->setText(pf::String(clickResult_->text()));
}

// The inset is the gap at the left, top and bottom. The 100 points taken from the width are the
// space of the two buttons, which start 100 and 50 points from the right edge.
void QVPicturesViewController::layoutPanel(double captionInset) {
  const Rect p = panel_->bounds();
  descriptionTextView_->setFrame(makeRect(p.minX() + captionInset, p.minY() + captionInset,
                                          p.width() - 100, p.height() - 2 * captionInset));
}

// Sets all frames anew at each appearance, since the viewer is reused and the view may have
// changed its size in between.
void QVPicturesViewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  scrollView_->setFrame(view()->bounds());
  // Starting from the present orientation, a turn made while the viewer was closed is not taken
  // for one made now.
  lastDeviceOrientation_ = deviceOrientationNow();
  const double width = view()->bounds().width();
  panel_->setFrame(makeRect(0, scrollView_->frame().height() - kPanelHeight, width, kPanelHeight));
  panel_->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(0, 0.7));
  layoutPanel(5);
  // In a view 320 wide the two buttons start at 220 and 270, both 50 points above the panel's
  // lower edge.
  downloadButton_->setFrame(makeRect(width - 100, kPanelHeight - 50, kButtonSize, kButtonSize));
  shareButton_->setFrame(makeRect(width - 50, kPanelHeight - 50, kButtonSize, kButtonSize));
  downloadButton_->setBackgroundColor(pf::gfx::Color::clearColor());
  shareButton_->setBackgroundColor(pf::gfx::Color::clearColor());
}

// ---------------------------------------------------------------------------
// Opening and closing

Ref<QVPicturesViewController> QVPicturesViewController::openFromController_clickResult_readBook(
    const Ref<pf::ui::ViewController>& host, const Ref<QVClickResult>& clickResult,
    const Ref<QVReadBook>& readBook, std::function<void(bool)> setAutorotate) {
  if (!host || !clickResult) return nullptr;
  auto viewer = sharedQVPicturesViewController();
  // Must come before the showing, which reads the start rectangle and the pictures from the click
  // result.
  viewer->setClickResult(clickResult);
  viewer->setReadBook(readBook);
  viewer->descriptionTextView()->setText(pf::String(clickResult->text()));
  // The shared viewer keeps both blocks after closing, so a strong reference here would keep the
  // reading screen alive with them.
  pf::Weak<pf::ui::ViewController> weakHost = host;
  // Runs when the view has grown to full size. Until then it is only a subview of the host's view;
  // it is taken out there before the controller that owns it is presented. With the host gone the
  // block does nothing.
  viewer->setEndShowBlock([weakHost, setAutorotate](QVPicturesViewController& v) {
    auto h = weakHost.lock();
    if (!h) return;
    if (setAutorotate) setAutorotate(true);
    v.view()->removeFromSuperview();
    h->presentViewController_animated_completion(v.self<QVPicturesViewController>(), false, nullptr);
  });
  // The reverse step, run before the closing animation: the controller is dismissed without
  // animation and its view goes back on the host at full size, so that it can shrink over the
  // page. Rotation is switched back off here, having been allowed only while the controller was
  // presented.
  viewer->setBeginHideBlock([weakHost, setAutorotate](QVPicturesViewController& v) {
    auto h = weakHost.lock();
    if (!h) return;
    v.dismissViewControllerAnimated_completion(false, nullptr);
    if (setAutorotate) setAutorotate(false);
    v.view()->setFrame(h->view()->bounds());
    h->view()->addSubview(v.view());
  });
  viewer->showOnView_animating(host->view(), true);
  return viewer;
}

// Puts the black mask on the host and the viewer's view above it. Without animation the pictures
// are loaded and the end block runs at once; with it, the block waits for the animation's end.
void QVPicturesViewController::showOnView_animating(const Ref<View>& host, bool animated) {
  if (!host) return;
  initSubViews();
  backgroundMask_->setFrame(host->bounds());
  backgroundMask_->setAlpha(0);
  host->addSubview(backgroundMask_);
  Ref<View> v = view();
  Ref<QVPicturesViewController> me = self<QVPicturesViewController>();
  if (!animated) {
    host->addSubview(v);
    v->setBackgroundColor(pf::gfx::Color::blackColor());
    loadAllImageView();
    if (endShowBlock_) endShowBlock_(*this);
    return;
  }
  // Starts exactly over the tapped picture, or from an empty rectangle when there is no click
  // result.
  v->setFrame(clickResult_ ? clickResult_->bounds() : Rect{});
  host->insertSubview_aboveSubview(v, backgroundMask_);
  v->setBackgroundColor(pf::gfx::Color::blackColor());
  panel_->setAlpha(0);
  Ref<View> hostRef = host;
  View::animateWithDuration_animations_completion(
      kOpenDuration,
      [me, v, hostRef] {
        me->backgroundMask_->setAlpha(1);
        v->setFrame(hostRef->bounds());
        // Comes after the frame is set: the zoom view follows the view's size, and the pictures
        // are measured against both. Loaded earlier, they would be fitted to the small start
        // rectangle.
        me->loadAllImageView();
      },
      [me](bool) {
        me->panel_->setAlpha(1);
        // Presenting the controller can run viewWillAppear, which lays the caption out with an
        // inset of 5; that is why the panel is laid out again with 10 only after this call.
        if (me->endShowBlock_) me->endShowBlock_(*me);
        me->view()->setBackgroundColor(pf::gfx::Color::blackColor());
        me->layoutPanel(10);
        // The caption is first shown at full strength and fades to its resting alpha after a
        // delay.
        View::animateWithDuration_delay_options_animations_completion(
            kPanelFadeDuration, kPanelFadeDelay, pf::ui::ViewAnimationOptionNone,
            [me] { me->panel_->setAlpha(kPanelAlpha); }, nullptr);
      });
}

void QVPicturesViewController::loadAllImageView() {
  // Without pictures nothing is added, and the viewer opens with just its background and caption.
  if (!clickResult_ || clickResult_->images().empty()) return;
  images_ = clickResult_->images();
  std::vector<Ref<ImageView>> views;
  views.reserve(QVClickResult::kImagesCapacity);
  const int now = deviceOrientationNow();
  for (const auto& image : *images_) {
    auto imageView = ImageView::imageViewWithImage(image);
    views.push_back(imageView);
    scrollView_->addSubview(imageView);
    imageView->setCenter(centreOf(scrollView_->bounds()));
    // Sized only after the image view is in place, from the last known orientation to the present
    // one. If the two are of different kinds, the screen is measured with its sides swapped.
    willResizeView_fromOrientation_toOrientation_atScale(*imageView, lastDeviceOrientation_, now,
                                                          kPictureScale);
    // All four margins are flexible, so a change of the zoom view's size moves the picture but
    // does not stretch it.
    imageView->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin |
                                   pf::ui::ViewAutoresizingFlexibleRightMargin |
                                   pf::ui::ViewAutoresizingFlexibleTopMargin |
                                   pf::ui::ViewAutoresizingFlexibleBottomMargin);
  }
  // From here on currentView finds the pictures; until this call the zoom view has them only as
  // subviews.
  scrollView_->setImageViews(views);
  if (!views.empty()) scrollView_->scrollRectToVisible_animated(views.front()->frame(), false);
}

// The hide block comes first because it moves the view back to the host, where both ways of
// closing go on.
void QVPicturesViewController::hideAnimating(bool animated) {
  if (beginHideBlock_) beginHideBlock_(*this);
  if (!animated) {
    finishHiding();
    return;
  }
  // With the caption gone and the background clear, only the picture is seen shrinking while the
  // black mask fades behind it.
  panel_->setAlpha(0);
  view()->setBackgroundColor(pf::gfx::Color::clearColor());
  Ref<QVPicturesViewController> me = self<QVPicturesViewController>();
  // Read before the animation starts, so the picture returns to the place it came from.
  const Rect target = clickResult_ ? clickResult_->bounds() : Rect{};
  View::animateWithDuration_animations_completion(
      kCloseDuration,
      [me, target] {
        me->backgroundMask_->setAlpha(0);
        me->view()->setFrame(target);
      },
      [me](bool) { me->finishHiding(); });
}

// The last step of every closing. The zoom is reset while the current picture still exists, as
// viewForZoomingInScrollView names that picture as the view to scale; the pictures are dropped
// afterwards. The click result and the book stay until the next opening replaces them.
void QVPicturesViewController::finishHiding() {
  scrollView_->reset();
  view()->removeFromSuperview();
  backgroundMask_->removeFromSuperview();
  scrollView_->clearSubviews();
  images_.reset();
}

void QVPicturesViewController::handleTapGesture(pf::ui::TapGestureRecognizer*) { hideAnimating(true); }

std::optional<bool> QVPicturesViewController::gestureRecognizer_shouldReceiveTouch(
    pf::ui::GestureRecognizer&, const pf::ui::Touch&) {
  // While a tip is showing, touches do not reach the closing tap, so tapping then does not close
  // the viewer.
  return !isShowingTip();
}

// ---------------------------------------------------------------------------
// Sizing and rotation

Ref<ImageView> QVPicturesViewController::currentView() const { return scrollView_->currentView(); }

// Gives the picture its own size times `scale`, and makes it smaller only when that exceeds the
// screen in either direction. A picture of 200 by 150 at scale 2 becomes 400 by 300; on a screen
// of 320 by 480 it is too wide and goes on to be fitted.
void QVPicturesViewController::willResizeView_fromOrientation_toOrientation_atScale(
    ImageView& imageView, int from, int to, double scale) {
  const auto image = imageView.image();
  if (!image) return;
  const pf::Size size{image->size().width * scale, image->size().height * scale};
  imageView.setBounds(makeRect(0, 0, size.width, size.height));
  // Measured against the screen as it will stand once turned.
  pf::Size screen = view()->bounds().size;
  // Before the turn the view still has its old size, so 320 by 480 is read as 480 by 320 when the
  // turn crosses kinds.
  if (crossesKinds(from, to)) std::swap(screen.width, screen.height);
  if (size.width > screen.width || size.height > screen.height) {
    willResizeView_fromOrientation_toOrientation(imageView, from, to);
  }
}

// Fits the picture's present bounds into the zoom view and keeps its proportions. The bounds must
// have been set before; only their ratio counts for the result.
void QVPicturesViewController::willResizeView_fromOrientation_toOrientation(ImageView& imageView,
                                                                            int from, int to) {
  pf::Size box = scrollView_->bounds().size;
  if (crossesKinds(from, to)) std::swap(box.width, box.height);
  const Rect b = imageView.bounds();
  // An empty box or picture would lead to a division by zero, so the bounds are left as they are.
  if (box.width <= 0 || box.height <= 0 || b.width() <= 0 || b.height() <= 0) return;
  double width = 0, height = 0;
  // The wider shape decides which side is filled. 400 by 300 has a ratio of 1.33 against 0.67 for
  // a box of 320 by 480, so the width becomes 320 and the height 320 / 400 * 300 = 240. A taller
  // shape fills the height instead.
  if (b.width() / b.height() >= box.width / box.height) {
    width = box.width;
    height = box.width / b.width() * b.height();
  } else {
    height = box.height;
    width = box.height / b.height() * b.width();
  }
  imageView.setBounds(makeRect(0, 0, width, height));
}

// Refits the picture on show for a turn of the interface, over the same time as the turn itself.
void QVPicturesViewController::willResizeAllImageViewFrom_toOrient(int from, int to,
                                                                   double duration) {
  auto current = currentView();
  if (!current) return;
  const Point centre = centreOf(view()->bounds());
  // A picture the reader has zoomed keeps its size and is only centred; refitting it would throw
  // the chosen zoom away.
  if (scrollView_->zoomScale() > 1) {
    current->setCenter(centre);
    return;
  }
  Ref<QVPicturesViewController> me = self<QVPicturesViewController>();
  View::animateWithDuration_animations(duration, [me, current, from, to, centre] {
    me->willResizeView_fromOrientation_toOrientation_atScale(*current, from, to, kPictureScale);
    current->setCenter(centre);
  });
}

// Keeps the last orientation up to date. Once a turn has been noted here, loadAllImageView finds
// both of its orientations equal and measures the screen without swapping its sides.
void QVPicturesViewController::deviceOrientationDidChange(const pf::Notification&) {
  const int now = deviceOrientationNow();
  if (now != lastDeviceOrientation_) lastDeviceOrientation_ = now;
}

unsigned QVPicturesViewController::supportedInterfaceOrientations() {
  return pf::ui::InterfaceOrientationMaskPortrait | pf::ui::InterfaceOrientationMaskPortraitUpsideDown |
         pf::ui::InterfaceOrientationMaskLandscapeLeft | pf::ui::InterfaceOrientationMaskLandscapeRight;
}

void QVPicturesViewController::willRotateToInterfaceOrientation_duration(
    pf::InterfaceOrientation orientation, double duration) {
  // Hidden for the length of the turn, as the panel's frame still fits the old width;
  // didRotateFromInterfaceOrientation places it again and shows it.
  panel_->setAlpha(0);
  // The device's orientation is announced before the interface turns, so
  // the turn is taken from the interface itself: from where it stands to
  // where it goes.
  willResizeAllImageViewFrom_toOrient(deviceOrientationFor(interfaceOrientation()),
                                      deviceOrientationFor(orientation), duration);
}

void QVPicturesViewController::didRotateFromInterfaceOrientation(pf::InterfaceOrientation) {
  // The zoom view has already followed the view to its new size, so its frame gives the new width
  // and bottom edge. The caption and the buttons follow the panel through their resizing masks.
  const Rect zoom = scrollView_->frame();
  panel_->setFrame(makeRect(0, zoom.height() - kPanelHeight, zoom.width(), kPanelHeight));
  panel_->setAlpha(1);
}

// ---------------------------------------------------------------------------
// Zoom

Ref<View> QVPicturesViewController::viewForZoomingInScrollView(pf::ui::ScrollView&) {
  // The same picture that saving, sharing and turning work on; null when there are no pictures,
  // and then there is nothing to zoom.
  return currentView();
}

void QVPicturesViewController::scrollViewDidZoom(pf::ui::ScrollView& scrollView) {
  // The picture is centred again for its new size.
  scrollView.setNeedsLayout();
  // The caption gives way as soon as the picture is larger than its plain size and comes back at
  // scale 1 or below.
  const double alpha = scrollView.zoomScale() > 1 ? 0 : kPanelAlpha;
  // The animation needs the panel alone, so it holds that and not the whole controller.
  Ref<View> panel = panel_;
  View::animateWithDuration_animations(kPanelFadeDuration, [panel, alpha] { panel->setAlpha(alpha); });
}

// ---------------------------------------------------------------------------
// Saving and sharing

void QVPicturesViewController::handleDownloadButton(pf::ui::Button*) {
  auto current = currentView();
  Ref<pf::gfx::Image> image = current ? current->image() : nullptr;
  // Without a picture the reader still gets an answer, the same tip as for a failed save.
  if (!image) {
    showTips(kSaveFailedTip);
    return;
  }
  // The result may come after the viewer is gone; a weak reference lets it go, and the answer is
  // then dropped without a tip.
  pf::Weak<QVPicturesViewController> weak = self<QVPicturesViewController>();
  pf::ui::SavedPhotosAlbum::writeImage(image, [weak](const std::optional<pf::Error>& error) {
    auto me = weak.lock();
    if (!me) return;
    if (error) pf::logWarning(kLog, "picture not saved: %@", error->message);
    // No error means that the picture was saved; an error is logged as well, because the tip does
    // not tell the reason.
    me->showTips(error ? kSaveFailedTip : kSavedTip);
  });
}

void QVPicturesViewController::handleShareButton(pf::ui::Button*) {
  pf::Dictionary content;
  // The book is optional: without it the details of the book are left out, and the picture can
  // still be shared.
  if (readBook_) {
    QVSetObjectForKeySafely(content, pf::Value(readBook_->name()), pf::Value("bookName"));
    QVSetObjectForKeySafely(content, pf::Value(readBook_->bookId()), pf::Value("productId"));
    QVSetObjectForKeySafely(content, pf::Value(readBook_->desc()), pf::Value("bookDesc"));
  }
  auto current = currentView();
  // The picture is added only when there is one, so the receiver has to cope with content that
  // lacks shareImage.
  if (current && current->image()) {
    QVSetObjectForKeySafely(content, pf::Value(Ref<pf::Object>(current->image())),
                            pf::Value("shareImage"));
  }
  QVSetObjectForKeySafely(content, pf::Value(pf::String("")), pf::Value("content"));
  shareWithContent_source(content, kShareSourcePicture);
}

void QVPicturesViewController::shareWithContent_source(const pf::Dictionary& content, int source) {
  // A copy is handed over, so changes made to it do not reach the caller's dictionary. The
  // returned view is kept in shareView_, and the controller is its delegate.
  shareView_ = QVNavigation::openShareThirdPlatViewWithDic_delegate_from(
      content.mutableCopy(), self(), source);
}

void registerPicturesClasses() {
  // The screens' classes go first, so a caller that registers the viewer gets them with it and
  // need not register them separately.
  registerScreensClasses();
  pf::ClassBuilder<QVPicturesViewController, QVBaseViewController>("QVPicturesViewController")
      .commit();
}
