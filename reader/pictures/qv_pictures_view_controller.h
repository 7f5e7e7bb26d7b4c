// QVPicturesViewController: the full-screen viewer of a picture tapped on a
// page. The picture grows out of its rectangle on the page over a black
// backdrop, zooms by pinch and double tap, follows the device into the four
// orientations, can be saved to the photo album or shared from the bottom
// panel, and shrinks back into its rectangle when tapped once.
//
// One viewer serves the whole run (sharedQVPicturesViewController); its views
// are built once and kept. It knows nothing of books beyond the tap's click
// result and the read book whose name and description go into a share.
//
// QVPictureView is its zoom view: the picture views sit in it, centred while
// they are smaller than it. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "kernel/qv_click_result.h"
#include "model/qv_ebook.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/device.h"
#include "platform/ui/button.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_view.h"

class QVPictureView : public pf::ui::ScrollView {
 public:
  static constexpr double kDoubleTapZoomStep = 2.5;
  static constexpr double kDoubleTapZoomDuration = 0.27;

  std::string className() const override { return "QVPictureView"; }
  bool initWithFrame(const pf::Rect& frame) override;

  const std::vector<pf::Ref<pf::ui::ImageView>>& imageViews() const { return imageViews_; }
  void setImageViews(std::vector<pf::Ref<pf::ui::ImageView>> views) { imageViews_ = std::move(views); }
  const pf::Ref<pf::ui::TapGestureRecognizer>& doubleTap() const { return doubleTap_; }

  // The picture view shown at the content offset; null without pictures.
  pf::Ref<pf::ui::ImageView> currentView() const;
  // Zoom scale 1 and offset (0, 0).
  void reset();
  void clearSubviews();

  void handleScrollViewDoubleTap(pf::ui::TapGestureRecognizer* recognizer);
  // A point of this view, unscaled and kept inside the current picture's bounds.
  pf::Point adjustPointIntoImageView(pf::Point point) const;
  // Back to 1 from the maximum scale, else a zoom onto `center` at `scale`.
  void updateZoomScale_withCenter(double scale, pf::Point center);
  pf::Rect zoomRectForScale_withCenter(double scale, pf::Point center) const;
  void layoutSubviews() override;

 private:
  std::vector<pf::Ref<pf::ui::ImageView>> imageViews_;
  pf::Ref<pf::ui::TapGestureRecognizer> doubleTap_;
};

class QVPicturesViewController : public QVBaseViewController,
                                 public pf::ui::ScrollViewDelegate,
                                 public pf::ui::GestureRecognizerDelegate {
 public:
  using Block = std::function<void(QVPicturesViewController& viewer)>;

  static constexpr const char* kSavedTip = "已保存到系统相册";
  static constexpr const char* kSaveFailedTip = "图片保存失败";
  // The share source of a picture read in a book.
  static constexpr int kShareSourcePicture = 5;

  static constexpr double kOpenDuration = 0.4;
  static constexpr double kCloseDuration = 0.25;
  static constexpr double kPanelFadeDuration = 0.4;
  static constexpr double kPanelFadeDelay = 0.1;
  static constexpr double kPanelAlpha = 0.75;
  static constexpr double kPanelHeight = 80;
  static constexpr double kButtonSize = 44;
  static constexpr double kPictureScale = 1.3;
  static constexpr double kMinimumZoomScale = 0.5;
  static constexpr double kMaximumZoomScale = 2.0;

  // The one viewer; made on first use.
  static pf::Ref<QVPicturesViewController> sharedQVPicturesViewController();

  // What the page controller does for a tap on a picture: the shared viewer
  // takes the click result, the book and the caption, and opens over the
  // host's view. Once it has grown to full size it is presented modally from
  // the host (which may turn with it: `setAutorotate(true)`); when it starts
  // to close it is dismissed and laid back over the host's view to shrink
  // there (`setAutorotate(false)`). Both blocks hold the host weakly.
  static pf::Ref<QVPicturesViewController> openFromController_clickResult_readBook(
      const pf::Ref<pf::ui::ViewController>& host, const pf::Ref<QVClickResult>& clickResult,
      const pf::Ref<QVReadBook>& readBook, std::function<void(bool)> setAutorotate);

  ~QVPicturesViewController() override;
  std::string className() const override { return "QVPicturesViewController"; }
  bool init() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // -- Fields.
  // The pictures shown; nullopt once the viewer has closed.
  const std::optional<std::vector<pf::Ref<pf::gfx::Image>>>& images() const { return images_; }
  const pf::Ref<QVPictureView>& scrollView() const { return scrollView_; }
  const pf::Ref<pf::ui::TapGestureRecognizer>& tapGesture() const { return tapGesture_; }
  const pf::Ref<QVClickResult>& clickResult() const { return clickResult_; }
  void setClickResult(const pf::Ref<QVClickResult>& result) { clickResult_ = result; }
  const pf::Ref<pf::ui::View>& backgroundMask() const { return backgroundMask_; }
  const pf::Ref<pf::Object>& shareView() const { return shareView_; }
  const pf::Ref<QVReadBook>& readBook() const { return readBook_; }
  void setReadBook(const pf::Ref<QVReadBook>& book) { readBook_ = book; }
  const pf::Ref<pf::ui::View>& panel() const { return panel_; }
  const pf::Ref<pf::ui::TextView>& descriptionTextView() const { return descriptionTextView_; }
  const pf::Ref<pf::ui::Button>& downloadButton() const { return downloadButton_; }
  const pf::Ref<pf::ui::Button>& shareButton() const { return shareButton_; }
  const Block& endShowBlock() const { return endShowBlock_; }
  void setEndShowBlock(Block block) { endShowBlock_ = std::move(block); }
  const Block& beginHideBlock() const { return beginHideBlock_; }
  void setBeginHideBlock(Block block) { beginHideBlock_ = std::move(block); }
  int lastDeviceOrientation() const { return lastDeviceOrientation_; }

  void showOnView_animating(const pf::Ref<pf::ui::View>& host, bool animated);
  void hideAnimating(bool animated);

  void handleDownloadButton(pf::ui::Button* sender);
  void handleShareButton(pf::ui::Button* sender);
  void shareWithContent_source(const pf::Dictionary& content, int source);

  // -- Zoom view.
  pf::Ref<pf::ui::View> viewForZoomingInScrollView(pf::ui::ScrollView& scrollView) override;
  void scrollViewDidZoom(pf::ui::ScrollView& scrollView) override;

  // -- Gestures: the closing tap is refused while a tip shows, so a tip is
  // never left behind over the page.
  std::optional<bool> gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) override {
    return true;
  }
  std::optional<bool> gestureRecognizer_shouldReceiveTouch(pf::ui::GestureRecognizer& recognizer,
                                                           const pf::ui::Touch& touch) override;

  // -- Rotation: the viewer turns to all four orientations.
  bool shouldAutorotate() override { return true; }
  unsigned supportedInterfaceOrientations() override;
  bool shouldAutorotateToInterfaceOrientation(pf::InterfaceOrientation) override { return true; }
  pf::InterfaceOrientation preferredInterfaceOrientationForPresentation() override {
    return pf::InterfaceOrientation::Portrait;
  }
  void willRotateToInterfaceOrientation_duration(pf::InterfaceOrientation orientation,
                                                 double duration) override;
  void didRotateFromInterfaceOrientation(pf::InterfaceOrientation from) override;

 private:
  void initSubViews();
  void initGestures();
  void handleTapGesture(pf::ui::TapGestureRecognizer* recognizer);
  void loadAllImageView();
  void finishHiding();
  void deviceOrientationDidChange(const pf::Notification& notification);
  pf::Ref<pf::ui::ImageView> currentView() const;
  void willResizeView_fromOrientation_toOrientation_atScale(pf::ui::ImageView& view, int from,
                                                            int to, double scale);
  void willResizeView_fromOrientation_toOrientation(pf::ui::ImageView& view, int from, int to);
  void willResizeAllImageViewFrom_toOrient(int from, int to, double duration);
  void layoutPanel(double captionInset);

  std::optional<std::vector<pf::Ref<pf::gfx::Image>>> images_;
  pf::Ref<QVPictureView> scrollView_;
  pf::Ref<pf::ui::TapGestureRecognizer> tapGesture_;
  pf::Ref<QVClickResult> clickResult_;
  pf::Ref<pf::ui::View> backgroundMask_;
  pf::Ref<pf::Object> shareView_;
  pf::Ref<QVReadBook> readBook_;
  pf::Ref<pf::ui::View> panel_;
  pf::Ref<pf::ui::TextView> descriptionTextView_;
  pf::Ref<pf::ui::Button> downloadButton_;
  pf::Ref<pf::ui::Button> shareButton_;
  Block endShowBlock_;
  Block beginHideBlock_;
  int lastDeviceOrientation_ = 0;
};

void registerPicturesClasses();
