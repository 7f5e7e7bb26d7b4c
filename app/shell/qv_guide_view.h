// QVGuideView: the full-screen guide of the first launch. Three illustrated
// pages whose pictures slide and fade at their own speeds under the finger,
// then a fourth page showing a snapshot of the application's real screen:
// reaching it removes the guide, and the real screen, identical to the
// snapshot, is what remains. Its pages are white: while it lies over the
// screens the status bar's text is dark, whatever they ask for, and as it
// comes and goes (however it is taken away) the status bar is decided
// again. Dots at the foot tell which illustrated page shows; a tap on the
// last one (its picture says 开始阅读) takes the guide away, as the swipe
// onto the snapshot does. Main thread only.
#pragma once

#include "app/shell/qv_slide_show_view.h"
#include <cstdint>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/window.h"

class QVGuideView : public pf::ui::View {
 public:
  // The page after the last illustrated one: the snapshot.
  static constexpr int64_t kSnapshotPage = 3;
  // Seconds after its making that the guide decodes the pictures its first
  // page does not show.
  static constexpr double kLaterPicturesDelay = 0.5;

  // Lays a guide of the window's bounds over it and answers it; the snapshot
  // of the window under it fills the last page kLaterPicturesDelay later.
  static pf::Ref<QVGuideView> showOnWindow(const pf::Ref<pf::ui::Window>& window);

  std::string className() const override { return "QVGuideView"; }
  std::optional<pf::ui::StatusBarStyle> statusBarStyleOverScreens() const override {
    return pf::ui::StatusBarStyle::Default;
  }
  void didMoveToWindow() override;
  bool initWithFrame(const pf::Rect& frame) override;
  bool initWithFrame_screenShot(const pf::Rect& frame, const pf::Ref<pf::gfx::Image>& screenShot);

  const pf::Ref<QVSlideShowView>& slideShowView() const { return slideShowView_; }
  // The picture view showing the image of `key`, or null.
  pf::Ref<pf::ui::ImageView> imageViewForKey(const std::string& key) const;

  void initSlideShowView();
  pf::Ref<pf::ui::ImageView> imageViewWithImageName_originX(const std::string& key, double x);
  void setupSlideShowSubviewsAndAnimations();
  // Gives the picture views their pictures: at once those on the first page,
  // the others after kLaterPicturesDelay, decoded on other threads.
  void loadPictures();
  // Gone: the screens under it choose the status bar again (as they do
  // when the guide is taken from the window any other way).
  void dismiss();

  // One dot for each illustrated page, the current one in the accent colour.
  const std::vector<pf::Ref<pf::ui::View>>& pageDots() const { return dots_; }
  static constexpr uint32_t kDotColor = 0xc8c8c8;
  static constexpr uint32_t kCurrentDotColor = 0x23b6aa;

 private:
  pf::Ref<QVSlideShowView> slideShowView_;
  pf::Ref<pf::ui::ImageView> snapshotView_;
  std::vector<std::pair<std::string, pf::Ref<pf::ui::ImageView>>> pictures_;
  std::vector<pf::Ref<pf::ui::View>> dots_;
  void makePageDots();
  void updatePageDots();
  void tapped();
};
