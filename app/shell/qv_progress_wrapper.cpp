/*
 * Keeps loading HUDs in a list keyed by owner and puts up short text HUDs that are not listed.
 * Showing looks the owner up first and builds a HUD only when none is stored; hudWasHidden takes
 * the entry out again. The lock covers just the list, and HUD calls are made outside it, because
 * hudWasHidden takes the same non-recursive mutex.
 */
#include "app/shell/qv_progress_wrapper.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "foundation/qv_functions.h"
#include "platform/core/singleton.h"
#include "platform/system/application.h"
#include "platform/ui/window.h"

namespace {

std::string addressKey(const std::string& className, const void* address) {
  char hex[32];
  // Prints upper-case digits without a prefix, so address 0x1F40 gives "[ADDR:1F40]"; 32 bytes
  // leave ample room for a 64-bit address.
  std::snprintf(hex, sizeof hex, "%" PRIXPTR, reinterpret_cast<uintptr_t>(address));
  return className + "[ADDR:" + hex + "]";
}

// Null when there is neither an owner nor a key window; both show methods then return without
// making a HUD.
pf::Ref<pf::ui::View> hostView(const pf::Ref<pf::ui::ViewController>& owner) {
  if (owner) return owner->view();
  return pf::ui::keyWindow();
}

}  // namespace

pf::Ref<QVProgressWrapper> QVProgressWrapper::defaultProgressWrapper() {
  return pf::Singleton::shared<QVProgressWrapper>(kSharedName, [] { return pf::make<QVProgressWrapper>(); });
}

QVProgressWrapper::~QVProgressWrapper() {
  std::map<std::string, pf::Ref<QVLoadingHUD>> list;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Emptying the list by swap lets the HUDs be hidden after the lock is released.
    list.swap(progressList_);
  }
  for (auto& [key, hud] : list) {
    // Cleared before hide(), so that no HUD calls back into a wrapper being destroyed.
    hud->setDelegate({});
    hud->hide();
    hud->removeFromSuperview();
  }
}

std::string QVProgressWrapper::inner_keyWithOwner(const pf::ui::ViewController* owner) {
  if (owner) return addressKey(owner->className(), owner);
  if (auto window = pf::ui::keyWindow()) return addressKey(window->className(), window.get());
  auto delegate = pf::Application::sharedApplication()->delegate();
  return delegate ? delegate->className() : std::string();
}

pf::Ref<QVSpinningCircleView> QVProgressWrapper::inner_CustomActivityView() {
  auto view = QVSpinningCircleView::viewWithCircleSize(QVSpinningCircleSizeDefault);
  view->setColor(QVColorFromHexString("#01ae8b"));
  view->setSpeed(0.55);
  view->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin |
                            pf::ui::ViewAutoresizingFlexibleRightMargin |
                            pf::ui::ViewAutoresizingFlexibleTopMargin |
                            pf::ui::ViewAutoresizingFlexibleBottomMargin);
  view->startAnimating();
  return view;
}

void QVProgressWrapper::showLoaddingWithMessage_withOwner(const pf::String& message,
                                                          const pf::Ref<pf::ui::ViewController>& owner) {
  const std::string key = inner_keyWithOwner(owner.get());
  pf::Ref<QVLoadingHUD> hud;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = progressList_.find(key);
    if (found != progressList_.end()) hud = found->second;
  }
  if (!hud) {
    auto view = hostView(owner);
    if (!view) return;
    hud = QVLoadingHUD::hudWithView(view);
    hud->setDelegate(self<QVProgressWrapper>());
    hud->setCaption(message);
    hud->setCustomView(inner_CustomActivityView());
    // Hiding takes the HUD off its view, while hudWasHidden drops it from the list; the next show
    // then builds a new one with its own caption.
    hud->setRemoveFromSuperViewOnHide(true);
    {
      std::lock_guard<std::mutex> guard(lock_);
      progressList_[key] = hud;
    }
    view->addSubview(hud);
  }
  hud->show();
}

void QVProgressWrapper::hideLoadingWithOwner(const pf::Ref<pf::ui::ViewController>& owner) {
  // hudForOwner has released the lock by the time hide() runs, and the returned reference keeps
  // the HUD alive for the call.
  if (auto hud = hudForOwner(owner.get())) hud->hide();
}

pf::Ref<QVLoadingHUD> QVProgressWrapper::showInformation_withOwner(
    const pf::String& text, const pf::Ref<pf::ui::ViewController>& owner) {
  auto view = hostView(owner);
  if (!view) return nullptr;
  auto hud = QVLoadingHUD::hudWithView(view);
  hud->setCustomView(pf::make<pf::ui::View>(&pf::ui::View::initWithFrame, pf::Rect{}));
  hud->setCaption(text);
  pf::Rect f = hud->frame();
  // Only the height grows, so the extra 200 lies below the old bottom edge: 480 becomes 680.
  f.size.height += 200;
  hud->setFrame(f);
  hud->setRemoveFromSuperViewOnHide(true);
  view->addSubview(hud);
  hud->show();
  hud->hideAfterDelay(kInformationSeconds);
  return hud;
}

void QVProgressWrapper::hudWasHidden(QVLoadingHUD& hud) {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = progressList_.begin(); it != progressList_.end();) {
    // Matched by identity, since the callback brings no owner to form a key from, and a key
    // window's key may differ by now. erase() returns the next iterator, which keeps the walk
    // valid.
    it = it->second.get() == &hud ? progressList_.erase(it) : std::next(it);
  }
}

pf::Ref<QVLoadingHUD> QVProgressWrapper::hudForOwner(const pf::ui::ViewController* owner) const {
  std::lock_guard<std::mutex> guard(lock_);
  // The key can be worked out under the lock because inner_keyWithOwner does not take it.
  auto found = progressList_.find(inner_keyWithOwner(owner));
  return found == progressList_.end() ? nullptr : found->second;
}

size_t QVProgressWrapper::storedHUDCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return progressList_.size();
}
