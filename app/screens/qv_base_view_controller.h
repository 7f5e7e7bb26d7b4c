// QVBaseViewController: the base of the application's screens. It gives each
// screen the same frame: a title view and bar buttons in the application's
// style, a loading HUD, an animated loading picture, an information view for
// empty, failed and not-logged-in states, short tips that go away by
// themselves, and content rectangles computed between the status bar, the
// navigation bar and the tab bar. QVViewController adds the texts shown for
// failed requests. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/observation.h"
#include "platform/gfx/color.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/view_controller.h"
#include "ui/qv_information_view.h"
#include "ui/qv_loading_hud.h"
#include "ui/qv_navigation_bar_button.h"
#include "ui/qv_simple_gif_view.h"

// What a screen offers its bar-button rows; every method may be left out.
class QVMainTabBarController;

class QVNavigationBarButtonProtocol {
 public:
  virtual ~QVNavigationBarButtonProtocol() = default;
  virtual void setLeftButtons_withButtonCount(const std::vector<unsigned>* styles, size_t count) {}
  virtual void setRightButtons_withButtonCount(const std::vector<unsigned>* styles, size_t count) {}
  virtual void setLeftButton(unsigned style) {}
  virtual void setRightButton(unsigned style) {}
};

class QVBaseViewController : public pf::ui::ViewController,
                             public QVLoadingHUDDelegate,
                             public QVNavigationBarButtonProtocol,
                             public QVInformationDelegate {
 public:
  static constexpr const char* kLoadingGIFKey = "QV_COMMON_LOADDING";
  static constexpr const char* kWindowLoadingGIFKey = "QV_COMMON_LOADDING2";
  static constexpr double kStatusBarHeight = 20;
  static constexpr double kTabBarHeight = 49;

  ~QVBaseViewController() override;
  std::string className() const override { return "QVBaseViewController"; }
  bool init() override;
  bool initWithNibName_bundle(const std::string& nibName, const pf::Ref<pf::Bundle>& bundle) override;
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillLayoutSubviews() override;

  bool shouldAutorotate() override { return false; }
  pf::ui::StatusBarStyle preferredStatusBarStyle() override { return pf::ui::StatusBarStyle::LightContent; }

  // -- Fields.
  bool externalAdjustmentFrame() const { return externalAdjustmentFrame_; }
  void setExternalAdjustmentFrame(bool on) { externalAdjustmentFrame_ = on; }
  pf::Rect contentRect() const { return contentRect_; }
  void setContentRect(const pf::Rect& r) { contentRect_ = r; }
  pf::Rect oldRect() const { return oldRect_; }
  const pf::Value& iFrom() const { return iFrom_; }
  void setIFrom(const pf::Value& from) { iFrom_ = from; }
  const pf::Ref<QVLoadingHUD>& hud() const { return hud_; }
  const pf::Ref<QVSimpleGIFView>& GIFView() const { return GIFView_; }
  const pf::Ref<QVInformationView>& informationView() const { return informationView_; }
  bool isShowingTip() const { return isShowingTip_; }
  bool lastStatusBarHidden() const { return lastStatusBarHidden_; }

  // -- Title and bar buttons.
  void setTitle_withColor(const pf::String& title, const pf::Ref<pf::gfx::Color>& color);
  void setNavBarTitleStyle();
  // A null row or a count of 0 removes that side's item; the buttons of the
  // row replaced stop reaching this controller.
  void setLeftButtons_withButtonCount(const std::vector<unsigned>* styles, size_t count) override;
  void setRightButtons_withButtonCount(const std::vector<unsigned>* styles, size_t count) override;
  void setLeftButton(unsigned style) override;
  void setRightButton(unsigned style) override;
  // Position 0 searches the left items, 1 the right ones; others answer null.
  pf::Ref<QVNavigationBarButton> buttonWithStyle_position(unsigned style, unsigned position);

  // -- Frames.
  pf::Rect subViewFrame() { return inner_SubFrame(); }
  pf::Rect subViewLayoutFrame();
  // The part of this screen's view (in its own coordinates) that neither
  // the navigation bar nor the main tab bar covers, from where the container
  // placed the view: what a screen lays its content into in its layout
  // pass, whichever screen came before it.
  pf::Rect areaBetweenBars();
  // States this screen's navigation bar picture (cut as every bar's picture
  // is): the stack shows it while the screen is on top, and only then.
  void setNavigationBarPicture(const pf::Ref<pf::gfx::Image>& picture);
  double tabBarHeight();
  // Lays the content out again when its rectangle changed since last time.
  void resetFrame();
  bool inner_HasScroll();

  // -- Loading, information and tips.
  void showLoading() { showLoadingWithTip(std::nullopt); }
  virtual void showLoadingWithTip(const std::optional<pf::String>& tip);
  void hideLoading();
  void hideLoadingAfterDelay(double seconds);

  void showLoadingGIF() { showLoadingGIFWithTip(std::nullopt); }
  void showLoadingGIFWithTip(const std::optional<pf::String>& tip) {
    showLoadingGIFWithName_withTip_offsetTop_canTouch(kLoadingGIFKey, tip, 0, true);
  }
  void showLoadingGIFWithTip_canTouch(const std::optional<pf::String>& tip, bool canTouch) {
    showLoadingGIFWithName_withTip_offsetTop_canTouch(kLoadingGIFKey, tip, 0, canTouch);
  }
  void showLoadingGIFWithTip_offsetTop(const std::optional<pf::String>& tip, double offset) {
    showLoadingGIFWithName_withTip_offsetTop_canTouch(kLoadingGIFKey, tip, offset, true);
  }
  // The flag is not passed on: screens rely on the picture blocking taps.
  void showLoadingGIFWithTip_offsetTop_canTouch(const std::optional<pf::String>& tip, double offset,
                                                bool canTouch) {
    showLoadingGIFWithName_withTip_offsetTop_canTouch(kLoadingGIFKey, tip, offset, true);
  }
  void showLoadingGIFWithName_withTip_offsetTop(const std::string& name,
                                                const std::optional<pf::String>& tip,
                                                double offset) {
    showLoadingGIFWithName_withTip_offsetTop_canTouch(name, tip, offset, true);
  }
  // The picture inside the view always takes touches, whatever the flag.
  void showLoadingGIFWithName_withTip_offsetTop_canTouch(const std::string& name,
                                                         const std::optional<pf::String>& tip,
                                                         double offset, bool canTouch);
  void showLoadingGIFOnWindowWithTip(const std::optional<pf::String>& tip) {
    showLoadingGIFOnWindowWithName_withTip_offsetTop_canTouch(kWindowLoadingGIFKey, tip, 0, false);
  }
  // On the window the flag counts: YES lets touches through to what lies below.
  void showLoadingGIFOnWindowWithName_withTip_offsetTop_canTouch(
      const std::string& name, const std::optional<pf::String>& tip, double offset, bool canTouch);
  void hideLoadingGIF();
  bool isLoadding() const;

  pf::Ref<QVInformationView> showInforamtion_withTip_offsetTop(
      unsigned type, const std::optional<pf::String>& tip, double offset);
  pf::Ref<QVInformationView> showInforamtion_offsetTop(unsigned type, double offset) {
    return showInforamtion_withTip_offsetTop(type, std::nullopt, offset);
  }
  pf::Ref<QVInformationView> showInforamtion_withTip(unsigned type,
                                                     const std::optional<pf::String>& tip) {
    return showInforamtion_withTip_offsetTop(type, tip, 0);
  }
  pf::Ref<QVInformationView> showInforamtion(unsigned type) {
    return showInforamtion_withTip_offsetTop(type, std::nullopt, 0);
  }
  void hideInformation();

  void showTips_withImage_withOffset_hideAfterDelay(const pf::String& tip,
                                                    const pf::Ref<pf::gfx::Image>& image,
                                                    pf::Point offset, double delay);
  void showTips(const pf::String& tip) {
    showTips_withImage_withOffset_hideAfterDelay(tip, nullptr, {}, 1.5);
  }
  void showTips_hideAfterDelay(const pf::String& tip, double delay) {
    showTips_withImage_withOffset_hideAfterDelay(tip, nullptr, {}, delay);
  }
  void showTips_withOffset(const pf::String& tip, pf::Point offset) {
    showTips_withImage_withOffset_hideAfterDelay(tip, nullptr, offset, 1.5);
  }
  void showTips_withImage(const pf::String& tip, const pf::Ref<pf::gfx::Image>& image) {
    showTips_withImage_withOffset_hideAfterDelay(tip, image, {}, 1.5);
  }
  void showTips_withOffset_hideAfterDelay(const pf::String& tip, pf::Point offset, double delay) {
    showTips_withImage_withOffset_hideAfterDelay(tip, nullptr, offset, delay);
  }

  // Observes `keyPath` of `object` while this screen lives, or until
  // inner_RemovePublisher_withKeyPath ends it.
  void addPublisher_withKeyPath_handler(const pf::Ref<pf::Object>& object, const std::string& keyPath,
                                        pf::ObserverHandler handler);
  // Ends this screen's observations of `keyPath` of `object`; nothing for a
  // null object or a key path this screen never observed.
  void inner_RemovePublisher_withKeyPath(const pf::Ref<pf::Object>& object, const std::string& keyPath);

  // Stores a usage-log record of the action and the time; nothing for an
  // empty name. The record of kWifiImportBookCountSizeAction also carries
  // the device's serial number ("deviceSerialNo"), the imported TXT and PDF
  // books ("txtCount", "pdfCount") and the bytes of their folders
  // ("txtSize", "pdfSize"), all as text. Stored off the main thread
  // (QVNavigation::saveQVClickDataDicInBackground).
  static constexpr const char* kWifiImportBookCountSizeAction = "wifiImportBookCountSize";
  void saveClickWithAction(const std::optional<std::string>& action);

  // -- What subclasses override.
  virtual void layoutControllerView(const pf::Rect& rect);
  // Pops for the back styles (1 and 6) and ignores the others.
  virtual void navigationBarButtonAction(QVNavigationBarButton* button);
  virtual void doSomethingWithInformationView(QVInformationView& view) {}
  virtual bool isChildControllerWithManulLayoutView() { return false; }
  void informationView_informationType(QVInformationView& view, unsigned type) override {}
  void hudDidDisappear(QVLoadingHUD& hud) override { isShowingTip_ = false; }

 private:
  pf::Rect inner_SubFrame();
  // The rectangle steps both frames share: the screen, turned for a
  // landscape key window, at the origin.
  pf::Rect baseFrame();
  double navigationBarHeight() const;
  bool showsNavigationBar() const;
  bool inPlatformTabBarShowingBar() const;
  // The application's main tab bar controller holding this screen, if any.
  QVMainTabBarController* mainTabBarController() const;
  void setButtons(const std::vector<unsigned>* styles, size_t count, unsigned position);
  pf::Ref<pf::ui::BarButtonItem> inner_ItemWithButtons_withCount_withPosition(
      const std::vector<unsigned>& styles, size_t count, unsigned position);
  void putHUDInFront();
  std::string loadingGIFPath(const std::string& name) const;
  void configureGIF(const std::string& name, const std::optional<pf::String>& tip, double offset);

  bool externalAdjustmentFrame_ = false;
  pf::Rect contentRect_;
  pf::Rect oldRect_;
  pf::Value iFrom_;
  pf::Ref<QVLoadingHUD> hud_;
  pf::Ref<QVSimpleGIFView> GIFView_;
  pf::Ref<QVInformationView> informationView_;
  bool isShowingTip_ = false;
  bool lastStatusBarHidden_ = false;
  struct Publisher {
    pf::Weak<pf::Object> object;
    std::string keyPath;
    pf::Observation observation;
  };
  std::vector<Publisher> publishers_;
};

class QVViewController : public QVBaseViewController {
 public:
  std::string className() const override { return "QVViewController"; }
  // Tips the text for a failed request's state for 3 seconds: 4 and 6 bad
  // data, 3 a poor network, 5 no network; other states show nothing.
  void showSystemErrorInfo(int state);
  void showUserErrorInfo(const std::optional<pf::String>& text);
  void showModalUserErrorInfo(const pf::String& text);
};

void registerScreensClasses();
