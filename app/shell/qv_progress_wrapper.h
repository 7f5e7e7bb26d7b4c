// QVProgressWrapper: one loading HUD per owner screen, and short
// information HUDs that go away by themselves. The owner's key is its class
// name with its whole address, so two live screens of one class never share
// a HUD. Main thread only; the list itself has its own lock.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ui/view_controller.h"
#include "ui/qv_loading_hud.h"
#include "ui/qv_spinning_circle_view.h"

class QVProgressWrapper : public pf::Object, public QVLoadingHUDDelegate {
 public:
  static constexpr const char* kSharedName = "QVProgressWrapper.default";
  static constexpr const char* kDefaultLoadingText = "正在努力加载中...";
  static constexpr double kInformationSeconds = 1.5;

  static pf::Ref<QVProgressWrapper> defaultProgressWrapper();
  std::string className() const override { return "QVProgressWrapper"; }
  ~QVProgressWrapper() override;

  // The owner's HUD, made on first use on its view (the key window without
  // an owner); a later call shows the same HUD and keeps its first text.
  void showLoaddingWithMessage_withOwner(const pf::String& message,
                                         const pf::Ref<pf::ui::ViewController>& owner);
  void showLoaddingWithOwner(const pf::Ref<pf::ui::ViewController>& owner) {
    showLoaddingWithMessage_withOwner(kDefaultLoadingText, owner);
  }
  void hideLoadingWithOwner(const pf::Ref<pf::ui::ViewController>& owner);
  // A text alone, shown for a moment and not kept.
  pf::Ref<QVLoadingHUD> showInformation_withOwner(const pf::String& text,
                                                  const pf::Ref<pf::ui::ViewController>& owner);

  void hudWasHidden(QVLoadingHUD& hud) override;

  // "<class>[ADDR:<address in upper-case hex>]" of the owner, else of the
  // key window; the application delegate's class name alone without either.
  static std::string inner_keyWithOwner(const pf::ui::ViewController* owner);
  static pf::Ref<QVSpinningCircleView> inner_CustomActivityView();

  // The HUD stored for the owner, or null.
  pf::Ref<QVLoadingHUD> hudForOwner(const pf::ui::ViewController* owner) const;
  size_t storedHUDCount() const;

 private:
  mutable std::mutex lock_;  // guards progressList_
  std::map<std::string, pf::Ref<QVLoadingHUD>> progressList_;
};
