#include "app/shell/qv_guide_view.h"

#include <atomic>
#include <cmath>
#include <future>
#include <memory>

#include "foundation/qv_global.h"
#include "foundation/qv_url_cache.h"
#include "foundation/qv_utility.h"
#include "foundation/uiview_categories.h"
#include "platform/gfx/color.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/layer.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

// The snapshot page is off screen until the reader has swiped through three
// pages: drawing the whole window into a picture is taken off the path to
// the first frame, and done kLaterPicturesDelay later with the guide hidden
// for that one drawing (no frame is drawn in between).
pf::Ref<QVGuideView> QVGuideView::showOnWindow(const pf::Ref<pf::ui::Window>& window) {
  if (!window) return nullptr;
  auto guide = pf::make<QVGuideView>(&QVGuideView::initWithFrame_screenShot, window->bounds(), nullptr);
  if (!guide) return nullptr;
  window->addSubview(guide);
  pf::Weak<QVGuideView> weakGuide = guide;
  pf::Weak<pf::ui::Window> weakWindow = window;
  pf::MainLoop::main().schedule(kLaterPicturesDelay, [weakGuide, weakWindow] {
    auto me = weakGuide.lock();
    auto win = weakWindow.lock();
    if (!me || !win || me->superview() != win.get() || !me->snapshotView_ || me->snapshotView_->image()) return;
    const bool wasHidden = me->isHidden();
    me->setHidden(true);
    auto shot = UIView_CaptureImage::captureImage(*win);
    me->setHidden(wasHidden);
    me->snapshotView_->setImage(shot);
  });
  return guide;
}

void QVGuideView::dismiss() { removeFromSuperview(); }

void QVGuideView::didMoveToWindow() {
  View::didMoveToWindow();
  if (auto top = pf::ui::topController()) top->setNeedsStatusBarAppearanceUpdate();
}

bool QVGuideView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::whiteColor());
  initSlideShowView();
  return true;
}

bool QVGuideView::initWithFrame_screenShot(const pf::Rect& frame,
                                           const pf::Ref<pf::gfx::Image>& screenShot) {
  if (!initWithFrame(frame)) return false;
  const pf::Rect b = slideShowView_->bounds();
  auto page = pf::make<pf::ui::ImageView>(
      &pf::ui::ImageView::initWithFrame,
      pf::makeRect(slideShowView_->contentSize().width, 0, b.width(), b.height()));
  page->setImage(screenShot);
  slideShowView_->addSubview(page);
  snapshotView_ = page;
  return true;
}

void QVGuideView::initSlideShowView() {
  slideShowView_ = pf::make<QVSlideShowView>(&QVSlideShowView::initWithFrame, bounds());
  slideShowView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                      pf::ui::ViewAutoresizingFlexibleHeight);
  slideShowView_->setBackgroundColor(pf::gfx::Color::clearColor());
  slideShowView_->setBounces(true);
  pf::Weak<QVGuideView> weak = self<QVGuideView>();
  slideShowView_->setDidReachPageBlock([weak](int64_t page) {
    auto guide = weak.lock();
    if (guide && page == kSnapshotPage) guide->dismiss();
  });
  slideShowView_->setDidScrollBlock([weak](QVSlideShowView&) {
    if (auto guide = weak.lock()) guide->updatePageDots();
  });
  addSubview(slideShowView_);
  setupSlideShowSubviewsAndAnimations();
  makePageDots();
  slideShowView_->addGestureRecognizer(
      pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(self(), pf::ui::Action(&QVGuideView::tapped)));
}

void QVGuideView::makePageDots() {
  constexpr double kSide = 7, kGap = 9, kFromBottom = 24;
  const double w = bounds().width();
  const double all = kSnapshotPage * kSide + (kSnapshotPage - 1) * kGap;
  for (int64_t page = 0; page < kSnapshotPage; ++page) {
    auto dot = pf::ui::View::viewWithFrame(pf::makeRect((w - all) / 2 + page * (kSide + kGap),
                                                        bounds().height() - kFromBottom - kSide, kSide, kSide));
    dot->layer()->setCornerRadius(kSide / 2);
    dot->setUserInteractionEnabled(false);
    dot->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleTopMargin | pf::ui::ViewAutoresizingFlexibleLeftMargin |
                             pf::ui::ViewAutoresizingFlexibleRightMargin);
    addSubview(dot);
    dots_.push_back(dot);
  }
  updatePageDots();
}

void QVGuideView::updatePageDots() {
  const double w = slideShowView_->bounds().width();
  const double shown = w > 0 ? std::round(slideShowView_->contentOffset().x / w) : 0;
  for (size_t i = 0; i < dots_.size(); ++i) {
    dots_[i]->setBackgroundColor(pf::gfx::Color::colorWithHex(static_cast<double>(i) == shown ? kCurrentDotColor
                                                                                                : kDotColor));
    // The snapshot page is the real screen: no dots over it.
    dots_[i]->setHidden(shown >= static_cast<double>(kSnapshotPage));
  }
}

void QVGuideView::tapped() {
  if (slideShowView_->currentPage() == kSnapshotPage - 1) dismiss();
}

pf::Ref<pf::ui::ImageView> QVGuideView::imageViewWithImageName_originX(const std::string& key, double x) {
  const pf::Rect b = slideShowView_->bounds();
  auto view = pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame,
                                          pf::makeRect(x, 0, b.width(), b.height()));
  // The picture itself comes in loadPictures, once every view is placed.
  view->setContentMode(pf::ui::ContentMode::Center);
  pictures_.emplace_back(key, view);
  return view;
}

pf::Ref<pf::ui::ImageView> QVGuideView::imageViewForKey(const std::string& key) const {
  for (const auto& [name, view] : pictures_) {
    if (name == key) return view;
  }
  return nullptr;
}

void QVGuideView::setupSlideShowSubviewsAndAnimations() {
  auto& show = *slideShowView_;
  const double w = show.bounds().width();
  const double midY = show.bounds().height() / 2;
  auto centreAt = [midY](double x) { return QVSlideShowValue{pf::Point{x, midY}}; };
  auto add = [&show](const pf::Ref<pf::ui::View>& view, int64_t page, const char* key,
                     std::optional<QVSlideShowValue> from, QVSlideShowValue to) {
    if (auto animation = QVSlideShowAnimation::animationWithSubview_page_keyPath_fromValue_toValue_delay(
            view, page, key, from, to, 0)) {
      show.addAnimation(*animation);
    }
  };
  auto moveBy = [&](const pf::Ref<pf::ui::View>& view, int64_t page, double dx) {
    add(view, page, "center", std::nullopt, centreAt(view->center().x + dx));
  };

  // Page 3's pictures first, on top of each other.
  auto bg3 = imageViewWithImageName_originX("GUIDE_3_BG", 2 * w);
  show.addSubview(bg3);
  auto tree3 = imageViewWithImageName_originX("GUIDE_3_TREE", 2 * w);
  show.addSubview(tree3);
  add(tree3, 1, "alpha", 0.0, 1.0);
  add(tree3, 2, "alpha", 1.0, 0.0);
  auto water3 = imageViewWithImageName_originX("GUIDE_3_WATER", 2 * w + 200);
  show.addSubview(water3);
  moveBy(water3, 1, -200);
  add(water3, 2, "center", centreAt(2.5 * w), centreAt(2.5 * w - 200));
  auto quor3 = imageViewWithImageName_originX("GUIDE_3_QUOR", 2 * w + 300);
  show.addSubview(quor3);
  moveBy(quor3, 1, -300);
  add(quor3, 2, "center", centreAt(2.5 * w), centreAt(1.5 * w));

  // Page 2 goes below page 3's background.
  auto circle2 = imageViewWithImageName_originX("GUIDE_2_CIRCLE", w);
  show.insertSubview_belowSubview(circle2, bg3);
  moveBy(circle2, 1, 50);
  auto bg2 = imageViewWithImageName_originX("GUIDE_2_BG", w);
  show.insertSubview_belowSubview(bg2, bg3);
  moveBy(bg2, 1, 50);
  auto tree2 = imageViewWithImageName_originX("GUIDE_2_TREE", w - 40);
  show.insertSubview_belowSubview(tree2, bg2);
  moveBy(tree2, 0, 40);
  add(tree2, 1, "center", centreAt(1.5 * w), centreAt(1.5 * w - 40));
  auto quor2 = imageViewWithImageName_originX("GUIDE_2_QUOR", 2 * w);
  show.addSubview(quor2);
  moveBy(quor2, 0, -w);
  add(quor2, 1, "center", centreAt(1.5 * w), centreAt(0.5 * w));

  // Page 1: its background below page 2's, its figures on top.
  auto bg1 = imageViewWithImageName_originX("GUIDE_1_BG", 0);
  show.insertSubview_belowSubview(bg1, bg2);
  moveBy(bg1, 0, 50);
  auto tree1 = imageViewWithImageName_originX("GUIDE_1_TREE", 0);
  show.addSubview(tree1);
  moveBy(tree1, 0, -60);
  auto book1 = imageViewWithImageName_originX("GUIDE_1_BOOK", 0);
  show.addSubview(book1);
  moveBy(book1, 0, -w);
  auto quor1 = imageViewWithImageName_originX("GUIDE_1_QUOR", 0);
  show.addSubview(quor1);
  moveBy(quor1, 0, -180);

  show.applyAnimations();
  loadPictures();
}

// The pictures are decoded in full screen size: twelve of them are most of
// the first launch's start. Those the first page shows are decoded here,
// side by side: all but one on other threads while this one decodes the
// last, each put in place once all are there, before anything is drawn.
// The rest, off screen until the reader swipes, come once the first frame
// is up (kLaterPicturesDelay), on other threads, each put in place on the
// main thread when it is ready.
void QVGuideView::loadPictures() {
  const pf::Rect shown = slideShowView_->bounds();
  auto cache = QVURLCache::sharedCache();
  std::vector<std::pair<std::string, pf::Weak<pf::ui::ImageView>>> later;
  std::vector<std::pair<std::string, pf::Ref<pf::ui::ImageView>>> now;
  for (const auto& [key, view] : pictures_) {
    const auto name = QVUtility::getImageName(key);
    if (!name) continue;
    const std::string url = QVGlobal::getImagePath(*name);
    const pf::Rect f = view->frame();
    if (f.maxX() > shown.minX() && f.minX() < shown.maxX() && f.maxY() > shown.minY() && f.minY() < shown.maxY()) {
      now.emplace_back(url, view);
    } else {
      later.emplace_back(url, view);
    }
  }
  // A decoding no worker has taken yet by the time this thread wants it is
  // done here: the launch never waits for a busy pool.
  struct Decoding {
    std::packaged_task<pf::Ref<pf::gfx::Image>()> task;
    std::atomic<bool> taken{false};
    void run() {
      if (!taken.exchange(true)) task();
    }
  };
  std::vector<std::shared_ptr<Decoding>> decodings;
  for (const auto& entry : now) {
    auto decoding = std::make_shared<Decoding>();
    decoding->task = std::packaged_task<pf::Ref<pf::gfx::Image>()>(
        [cache, url = entry.first] { return cache->imageForURL(url); });
    decodings.push_back(decoding);
  }
  auto futures = std::vector<std::future<pf::Ref<pf::gfx::Image>>>();
  for (const auto& decoding : decodings) futures.push_back(decoding->task.get_future());
  for (size_t i = 1; i < decodings.size(); ++i) {
    pf::DispatchQueue::global()->async([decoding = decodings[i]] { decoding->run(); });
  }
  for (size_t i = 0; i < decodings.size(); ++i) {
    decodings[i]->run();
    now[i].second->setImage(futures[i].get());
  }
  pf::MainLoop::main().schedule(kLaterPicturesDelay, [cache, later] {
    for (const auto& entry : later) {
      const std::string& url = entry.first;
      const auto& weak = entry.second;
      if (weak.expired()) continue;
      pf::DispatchQueue::global()->async([cache, url, weak] {
        auto image = cache->imageForURL(url);
        pf::DispatchQueue::main()->async([weak, image] {
          if (auto view = weak.lock()) view->setImage(image);
        });
      });
    }
  });
}
