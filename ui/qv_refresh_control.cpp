/*
 * Drives pull-to-refresh from changes of the scroll view's content offset. Joining a scroll view
 * starts the observation; while the content is pulled below its top, each change fits the control
 * into the gap and scales the picture, arms on a deep enough drag and starts the refresh once the
 * finger is off. refreshState_ changes only in setRefreshState, which also moves the content and
 * calls the delegate, so a pull and beginRefreshing share one path. endRefreshing brings back
 * Normal, the only state in which a pull can arm.
 */
#include "ui/qv_refresh_control.h"

#include <algorithm>
#include <vector>

#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/data.h"
#include "platform/core/logger.h"
#include "platform/gfx/image_source.h"
#include "platform/ui/render.h"

namespace {

constexpr const char* kLog = "QVRefreshControl";

}  // namespace

// The picture and its size must be in place before the insertion at the end, because joining the
// scroll view runs didMoveToSuperview, which positions imageView_ by imageSize_. With a null
// scroll view the control is still created, but unattached.
bool QVRefreshControl::initWithScrollView(const pf::Ref<pf::ui::ScrollView>& scrollView) {
  if (!View::initWithFrame(pf::Rect{})) return false;
  setBackgroundColor(QVColorFromHexString(std::string("#e9e9e9")));
  imageView_ = pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame, pf::Rect{});
  addSubview(imageView_);
  setDefaultImage(QVUtility::imageNamed(kDefaultImageKey));
  if (scrollView) scrollView->insertSubview_atIndex(self<QVRefreshControl>(), 0);
  return true;
}

QVRefreshControl::~QVRefreshControl() { offsetObservation_.remove(); }

void QVRefreshControl::setDefaultImage(const pf::Ref<pf::gfx::Image>& image) {
  defaultImage_ = image;
  imageSize_ = image ? image->size() : pf::Size{};
  imageView_->setImage(image);
  // The picture keeps its place and scale but takes the new size.
  imageView_->setBounds(pf::makeRect(0, 0, imageSize_.width, imageSize_.height));
}

// Hides the picture and nothing else: offsetChanged does not look at this flag, so pulls still arm
// and refresh.
void QVRefreshControl::setINotUserAnimation(bool on) {
  iNotUserAnimation_ = on;
  imageView_->setHidden(on);
}

// superview() is still the old parent here, so the old scroll view is let go before the new one is
// observed. Removal passes null, which fails the second cast and leaves the control observing
// nothing.
void QVRefreshControl::willMoveToSuperview(pf::ui::View* newSuperview) {
  View::willMoveToSuperview(newSuperview);
  if (dynamic_cast<pf::ui::ScrollView*>(superview()) != nullptr) {
    if (scrollView_.lock().get() == superview()) scrollView_.reset();
    offsetObservation_.remove();
  }
  auto* scroll = dynamic_cast<pf::ui::ScrollView*>(newSuperview);
  if (scroll == nullptr) return;
  auto ref = scroll->self<pf::ui::ScrollView>();
  scrollView_ = ref;
  offsetObservation_ = pf::addObserver(ref, "contentOffset", pf::kObserveNew | pf::kObserveOld,
                                       self<QVRefreshControl>(),
                                       [](QVRefreshControl& c, const pf::ObservedChange&) { c.offsetChanged(); });
}

void QVRefreshControl::didMoveToSuperview() {
  View::didMoveToSuperview();
  auto* parent = superview();
  if (parent == nullptr) return;
  if (auto* scroll = dynamic_cast<pf::ui::ScrollView*>(parent)) scroll->sendSubviewToBack(self<QVRefreshControl>());
  const double width = parent->bounds().width();
  // No height at rest, as there is no gap to fill yet. The picture is scaled to a hundredth, so
  // one 40 points high shows as 0.4.
  setFrame(pf::makeRect(0, 0, width, 0));
  imageView_->setFrame(pf::makeRect((width - imageSize_.width) / 2, 0, imageSize_.width, imageSize_.height));
  imageView_->setTransform(pf::gfx::AffineTransform::makeScale(kHiddenScale, kHiddenScale));
  imageView_->setCenter(pf::Point{width / 2, 0.5});
}

void QVRefreshControl::offsetChanged() {
  auto scroll = scrollView();
  if (!scroll) return;
  const double y = scroll->contentOffset().y;
  if (y >= 0) return;
  const bool hasFrames = !imageView_->animationImages().empty();
  // Armed and let go. If frames are loaded they must also be playing. This check comes before the
  // arming at the end, so the change that arms never refreshes; a later one with the finger off
  // does.
  if (refreshState_ == Ready && !(hasFrames && !imageView_->isAnimating()) && !scroll->isDragging()) {
    if (canRefresh_) {
      imageView_->setTransform(pf::gfx::AffineTransform());
      setRefreshState(Refreshing);
    } else {
      pf::logInfo(kLog, "不能加载刷新数据");
    }
  }
  // The refresh may have moved the content: follow where it is now.
  const double top = scroll->contentOffset().y;
  if (top >= 0) return;
  const double d = -top;
  // With a 40-point picture at offset -30, r is 0.75: the control covers the 30 points above the
  // content and the picture is centred 15 points down.
  const double r = d / imageSize_.height;
  setFrame(pf::makeRect(0, top, scroll->bounds().width(), d));
  imageView_->setCenter(pf::Point{bounds().width() / 2, d / 2});
  // Playing frames keep the full scale set on arming. A still picture follows the pull even when
  // armed, so easing back to -20 halves it.
  if (!imageView_->isAnimating()) {
    const double s = std::min(1.0, r);
    imageView_->setTransform(pf::gfx::AffineTransform::makeScale(s, s));
  }
  // Requires a finger on the content, so a bounce cannot arm. For a 40-point picture the limit is
  // 48: a pull of 47.9 gives 1.1975 and is not enough.
  if (refreshState_ == Normal && r >= kArmRatio && scroll->isDragging()) setRefreshState(Ready);
}

void QVRefreshControl::setRefreshState(unsigned state) {
  auto scroll = scrollView();
  // Comes before the equality check, so setting the same state again still puts the control behind
  // views added since.
  if (scroll && superview() == scroll.get()) scroll->sendSubviewToBack(self<QVRefreshControl>());
  if (state == refreshState_) return;
  // Stored before the scroll view is touched: the offset observer runs inside setContentOffset and
  // must find Refreshing, or it would take the Ready branch again.
  refreshState_ = state;
  switch (state) {
    case Ready:
      refreshing_ = false;
      imageView_->setTransform(pf::gfx::AffineTransform());
      if (!imageView_->animationImages().empty()) imageView_->startAnimating();
      break;
    case Refreshing: {
      refreshing_ = true;
      pf::logInfo(kLog, "正在加载数据...");
      // A 40-point picture gives 44, which leaves 2 points free above and below it. The inset
      // makes -44 the offset at which the content rests.
      const double rest = imageSize_.height + 4;
      if (scroll) {
        scroll->setContentInset(pf::EdgeInsets{rest, 0, 0, 0});
        scroll->setContentOffset(pf::Point{0, -rest});
      }
      if (auto d = iDelegate_.lock()) d->refreshControlDidLoadding(*this);
      break;
    }
    case Normal: {
      refreshing_ = false;
      if (imageView_->isAnimating()) imageView_->stopAnimating();
      imageView_->setImage(defaultImage_);
      // The state is already Normal; only the content's return is animated. The weak reference
      // keeps the block from holding the control alive, and offset 0 makes offsetChanged return
      // early, so the hidden scale set last stays.
      pf::Weak<QVRefreshControl> weak = self<QVRefreshControl>();
      pf::ui::View::animateWithDuration_animations(kReturnDuration, [weak] {
        auto c = weak.lock();
        if (!c) return;
        if (auto s = c->scrollView()) {
          s->setContentOffset(pf::Point{0, 0});
          s->setContentInset(pf::EdgeInsets{});
        }
        c->imageView_->setTransform(pf::gfx::AffineTransform::makeScale(kHiddenScale, kHiddenScale));
      });
      break;
    }
    default:
      break;
  }
}

void QVRefreshControl::beginRefreshing() { setRefreshState(Refreshing); }

void QVRefreshControl::endRefreshing() { setRefreshState(Normal); }

void QVRefreshControl::setLoadingGIFPath(const std::string& path) {
  if (innerGIFPath_ && *innerGIFPath_ == path) return;
  const auto data = pf::Data::contentsOfFile(path);
  const auto source = data ? pf::gfx::ImageSource::imageSourceWithData(*data) : nullptr;
  std::vector<pf::Ref<pf::gfx::Image>> frames;
  pf::Size size;
  const double scale = pf::ui::screenScale();
  for (size_t i = 0; source && i < source->frameCount(); ++i) {
    auto image = source->imageAtIndex(i, scale);
    if (!image) continue;
    // Frames that fail to decode are skipped, and the first good one gives the size for all. That
    // size also replaces the still picture's in the arming and resting distances.
    if (frames.empty()) size = image->size();
    frames.push_back(image);
  }
  if (frames.empty()) {
    // Nothing to play: the still picture stays, and a later call with the
    // same path tries the file again.
    pf::logWarning(kLog, "动画文件无法读取: {}", path);
    return;
  }
  innerGIFPath_ = path;
  imageSize_ = size;
  imageView_->setBounds(pf::makeRect(0, 0, size.width, size.height));
  if (!imageView_->image()) imageView_->setImage(frames.front());
  imageView_->setAnimationImages(frames);
  // Playback runs at a fixed 30 frames a second whatever delays the file holds: 15 frames take 0.5
  // s.
  imageView_->setAnimationDuration(static_cast<double>(frames.size()) / kGIFFramesPerSecond);
}

// Brings the picture to full size at the control's centre, then plays it. The completion ignores
// its finished flag, and neither refreshState_ nor the scroll view's inset is changed here.
void QVRefreshControl::restore(bool tellDelegate) {
  pf::Weak<QVRefreshControl> weak = self<QVRefreshControl>();
  pf::ui::View::animateWithDuration_animations_completion(
      kReturnDuration,
      [weak] {
        auto c = weak.lock();
        if (!c) return;
        c->imageView_->setTransform(pf::gfx::AffineTransform());
        c->imageView_->setCenter(pf::Point{c->bounds().width() / 2, c->bounds().height() / 2});
      },
      [weak, tellDelegate](bool) {
        auto c = weak.lock();
        if (!c) return;
        c->imageView_->startAnimating();
        if (!tellDelegate) return;
        if (auto d = c->iDelegate_.lock()) d->refreshControlDidLoadding(*c);
      });
}

void QVRefreshControl::inner_RestoreAnimation() { restore(true); }

void QVRefreshControl::inner_RestoreAnimationInDragging() { restore(false); }
