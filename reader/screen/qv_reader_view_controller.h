// QVReaderViewController: the reading screen of reflowable books (store and
// preset EPUB books, imported TXT books). It hands the kernels their page
// style and style sheet, embeds the page controller that shows and turns
// the pages, loads the book (building a TXT book's chapter list on a
// background thread first), tells the reader when the book cannot be opened,
// and closes in a fixed order that ends with the base screen's stamps and
// the opener's hide block.
//
// Threads: main thread, except the TXT chapter list, built on a serial queue
// of its own per opening. That work touches only the kernel (whose own lock
// serialises engine calls) and the chapter-list cache, and hands its end
// back to the main thread, which ignores it once the screen has closed.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/qv_neighbour_services.h"
#include "app/screens/qv_sync_manager.h"
#include "platform/gfx/color.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/gestures.h"
#include "platform/ui/toolbar.h"
#include "reader/marks/qv_bookmark_view_controller.h"
#include "reader/marks/qv_reader_left_view_controller.h"
#include "reader/marks/qv_reader_share_protocol.h"
#include "reader/screen/qv_base_reader_view_controller.h"
#include "reader/settings/qv_chapter_preview_controller.h"
#include "reader/settings/qv_more_setting_view_controller.h"
#include "reader/settings/qv_reader_setting_view_controller.h"
#include "reader/settings/qv_slider.h"

class QVReaderViewController : public QVBaseReaderViewController,
                               public QVPDFContentDelegate,
                               public QVPageGestureDelegate,
                               public QVReaderLeftViewDelegate,
                               public QVReaderCategoryViewControllerDelegate,
                               public QVBookMarkOperationDelegate,
                               public pf::ui::AlertViewDelegate,
                               public QVReaderSettingDelegate,
                               public QVMoreSettingDelegate,
                               public QVSyncManagerDelegate,
                               public QVIAPPayDelegate {
 public:
  // Tag of the alert that the book could not be opened.
  static constexpr int64_t kOpenFailedAlertTag = -1;
  static constexpr const char* kLoadingPictureName = "QV_COMMON_LOADDING2";
  static constexpr const char* kTypesettingTip = "排版中，请稍候...";
  static constexpr const char* kFileErrorTitle = "文件错误";
  static constexpr const char* kStyleSheetName = "style.css";
  static constexpr float kDefaultDayBrightness = 1.0f;
  static constexpr float kDefaultNightBrightness = 0.01f;

  std::string className() const override { return "QVReaderViewController"; }

  // Makes the screen with its book and blocks, without showing it.
  static pf::Ref<QVReaderViewController> openReaderWithReadBook_showBlock_hideBlock(
      const pf::Ref<QVReadBook>& book, Block showBlock, Block hideBlock);
  // Makes this screen the router's opener of reflowable books.
  static void registerReaderOpener();

  bool initWithNibName_bundle(const std::string& nibName, const pf::Ref<pf::Bundle>& bundle) override;
  ~QVReaderViewController() override;

  // -- Set-up, shared with the kernels.
  void initSetup();
  // Installs "style.css" into the style-sheet folder once (an existing one
  // is kept) and points the kernels at it.
  void setCssFile();
  // The kernels' default page style from the stored reader settings.
  void setPageStyle();
  // The stored background colour of the current mode.
  pf::Ref<pf::gfx::Color> currentBackgroundColor() const;

  // -- Views and loading.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void loadBookContent();
  void close() override;

  bool shouldAutorotate() override;
  unsigned supportedInterfaceOrientations() override;
  pf::ui::StatusBarStyle preferredStatusBarStyle() override { return pf::ui::StatusBarStyle::LightContent; }
  bool prefersStatusBarHidden() override { return toolBarHidden_; }

  // -- The page controller's callbacks.
  std::optional<bool> isToolbarVisible() override { return !toolBarHidden_; }

  // -- Alerts.
  void alertView_didDismissWithButtonIndex(pf::ui::AlertView& alert, int64_t index) override;

  // -- State.
  const pf::Ref<pf::ui::View>& contentView() const { return contentView_; }
  const pf::Ref<QVPDFContentController>& contentViewController() const { return contentViewController_; }
  bool isNightMode() const { return isNightMode_; }
  bool toolBarHidden() const { return toolBarHidden_; }
  bool isParserTxtChanpters() const { return isParserTxtChanpters_; }
  bool openBookFailed() const { return openBookFailed_; }
  int32_t startReadChapterIndex() const { return startReadChapterIndex_; }
  int32_t startReadElementIndex() const { return startReadElementIndex_; }
  const std::vector<pf::Ref<pf::gfx::Color>>& backgroundColors() const { return backgroundColors_; }
  const std::vector<pf::Ref<pf::gfx::Color>>& nightModeBackgroundColors() const {
    return nightModeBackgroundColors_;
  }
  const pf::Ref<pf::ui::AlertView>& openFailedAlert() const { return openFailedAlert_; }
  bool isClosed() const { return closed_; }

  // ===========================================================================
  // Tool bars, page slider, first-use tips, taps, gestures and the side panel
  // (qv_reader_view_controller_bars.cpp, _gestures.cpp, _side_panel.cpp).

  // -- Bars.
  static constexpr double kTopBarHeight = 45;
  static constexpr double kBottomBarHeight = 115;
  static constexpr double kBarButtonSize = 40;
  static constexpr double kControlsDuration = 0.3;
  // The plain view inside the top bar that fills the status bar's strip.
  static constexpr int64_t kStatusBarStripTag = 9876;
  static constexpr const char* kBuyTitle = "购买";

  const pf::Ref<pf::ui::Toolbar>& topToolBar() const { return topToolBar_; }
  const pf::Ref<pf::ui::View>& bottomView() const { return bottomView_; }
  const pf::Ref<QVSlider>& progressSlider() const { return progressSlider_; }
  const pf::Ref<pf::ui::Button>& settingBtn() const { return settingBtn_; }
  const pf::Ref<pf::ui::Button>& nightModeBtn() const { return nightModeBtn_; }
  // The custom button of the bar's last item.
  pf::Ref<pf::ui::Button> bookmarkBtn() const;
  // Alive only while the slider is touched.
  const pf::Ref<QVChapterPreviewController>& chapterPreviewView() const { return chapterPreviewView_; }

  void initTopToolBar();
  void initBottomView();
  pf::Ref<pf::ui::Button> bottomFunctionBtnWithFrame_image_title(const pf::Rect& frame,
                                                                 const pf::Ref<pf::gfx::Image>& image,
                                                                 const pf::String& title);
  // Shows or hides both bars (and the font-download strip) and the status bar.
  void setControlsHidden_animated(bool hidden, bool animated);
  void curPageBookmarkStateChanged(bool hasBookmark) override;
  void scrollViewWillBeginDragging() override;

  // -- Bar actions.
  void goBackBtnClicked(pf::ui::Button* sender);
  // From the bar (a sender) or from the page corner (null).
  void bookmarkBtnClicked(pf::ui::Button* sender);
  void categoryBtnClicked(pf::ui::Button* sender);

  // -- Page slider and chapter preview.
  void progressSliderTouchDown(QVSlider* slider);
  void progressSliderTouchMoved(QVSlider* slider);
  void progressSliderValueDidChanged(QVSlider* slider);
  void progressSliderValueDidChangedToPreviosValue();
  void setChapterPreviewViewWithOutline(const pf::Ref<QVOutline>& outline);

  // -- First-use tips: each shown once per installation.
  void showReaderTipIfNecessary();
  void showCategoryTipIfNecessary();
  void showSettingTipIfNecessary();
  void showBightnessTipIfNecessary();

  // -- Gestures.
  const pf::Ref<pf::ui::TapGestureRecognizer>& tapGestureRecognizer() const { return tapGestureRecognizer_; }
  const pf::Ref<pf::ui::PanGestureRecognizer>& panGestureRecognizer() const { return panGestureRecognizer_; }
  bool isPanToChangeBrigntness() const { return isPanToChangeBrigntness_; }
  void initGestures();
  void handleTap(pf::ui::TapGestureRecognizer* recognizer);
  void handlePan(pf::ui::PanGestureRecognizer* recognizer);
  void handleDragLeftViewWithGesture(pf::ui::PanGestureRecognizer* recognizer);
  // A guide overlay, the loading picture or the quick settings panel lies
  // over the screen.
  bool hasModalSubView();
  std::optional<bool> gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) override;
  std::optional<bool> gestureRecognizer_shouldReceiveTouch(pf::ui::GestureRecognizer& recognizer,
                                                           const pf::ui::Touch& touch) override;
  bool QVGestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) override;

  // -- Side panel.
  static constexpr double kLeftViewWidth = 320;
  const pf::Ref<QVReaderLeftViewController>& leftViewController() const { return leftViewController_; }
  void initLeftView();
  bool isLeftViewVisible() const;
  void showLeftView();
  void hideLeftView();
  void resetLeftViewFrameWithOffsetX_animated(float dx, bool animated);
  // The end of an animated move of `context` (only the panel's view counts).
  void animationDidStop_finished_context(bool finished, const pf::Ref<pf::ui::View>& context);
  void closeLeftView() override;
  void categoryViewController_didSelectedOutline(QVReaderCategoryViewController& catalogue,
                                                 const pf::Ref<QVOutline>& outline) override;

  // -- The bookmark and note lists' questions.
  std::optional<pf::String> chapterNameForBookMark(const pf::Ref<QVBookMark>& mark) override;
  int32_t pageNumForBookMark(const pf::Ref<QVBookMark>& mark) override;
  std::optional<bool> isChapterShowInCategoryList(int32_t chapterIndex) override;
  void gotoPageWithBookMark(const pf::Ref<QVBookMark>& mark) override;
  void didDeleteBookMark(const pf::Ref<QVBookMark>& mark) override;

  // -- What the bars, the pan and the side panel hand to the settings,
  // sync and sharing side (the buttons' actions are declared with it below).
  void shareButtonClicked() override;
  // Offers a cloud reading position that waits for the side panel to close.
  void offerWaitingCloudReadProgress();
  // The quick settings panel's view while it is made; null otherwise.
  pf::Ref<pf::ui::View> settingPanelView() const;
  // ===========================================================================

 private:
  // Characters per line at font scale index 0; each index up takes one off.
  static constexpr uint32_t kCharsPerLine = 14;

  bool isTxtBook() const;
  // The colour of the current mode's table at `index` (the first colour
  // for an index out of range), and the text colour of the current mode.
  pf::Ref<pf::gfx::Color> backgroundColorAt(int64_t index) const;
  pf::Ref<pf::gfx::Color> textColor() const;
  void loadTxtChanpersInThread();
  // A TXT book opened at its start has its first chapter's first page
  // drawn from the start of the file alone (QVTxtKernel::openFirstEntry),
  // under the loading picture, while the rest of the file is searched for
  // the others. Nothing for a book with a reading position.
  void showFirstTxtPage();
  void finishTxtChapters(uint64_t opening);
  // loadBookContent, which opens the book at its reading position, or, for
  // the page set up already by showFirstTxtPage, without moving from it.
  void installBookContent(bool openAtPosition);
  // The font file of the stored font choice; empty when there is none.
  static std::string selectedFontFilePath();

  pf::Ref<pf::ui::View> contentView_;
  pf::Ref<QVPDFContentController> contentViewController_;
  pf::Ref<pf::ui::AlertView> openFailedAlert_;
  bool toolBarHidden_ = true;
  bool isNightMode_ = false;
  std::vector<pf::Ref<pf::gfx::Color>> backgroundColors_;
  std::vector<pf::Ref<pf::gfx::Color>> nightModeBackgroundColors_;
  std::atomic<bool> isParserTxtChanpters_{false};
  // The open book's content-file titles, by the content-file number that
  // marks store, copied on the main thread once the kernel's list is known:
  // the sync manager asks for them while it merges marks on its own queue.
  // The mutex guards the other fields; nothing else is taken under it.
  struct ContentFileTitles {
    mutable std::mutex mutex;
    std::string bookId;
    std::vector<std::string> titles;
    bool known = false;
  };
  const std::shared_ptr<ContentFileTitles> contentFileTitles_ = std::make_shared<ContentFileTitles>();
  // Main thread: copies the kernel's titles, or forgets them (a TXT book's
  // list being built).
  void updateContentFileTitles(bool known);
  bool openBookFailed_ = false;
  int32_t startReadChapterIndex_ = 0;
  int32_t startReadElementIndex_ = 0;
  bool closed_ = false;
  // Raised by closing, so that a chapter list finishing afterwards is not
  // applied to a screen that is gone.
  uint64_t opening_ = 0;

  // -- Bars, gestures and the side panel.
  pf::Ref<pf::ui::Toolbar> topToolBar_;
  pf::Ref<pf::ui::View> bottomView_;
  pf::Ref<QVSlider> progressSlider_;
  pf::Ref<pf::ui::Button> settingBtn_;
  pf::Ref<pf::ui::Button> nightModeBtn_;
  pf::Ref<QVChapterPreviewController> chapterPreviewView_;
  pf::Ref<QVReaderLeftViewController> leftViewController_;
  pf::Ref<pf::ui::TapGestureRecognizer> tapGestureRecognizer_;
  pf::Ref<pf::ui::PanGestureRecognizer> panGestureRecognizer_;
  bool isPanToChangeBrigntness_ = false;
  // Where a two-finger drag of the side panel was last seen; the zero point
  // between drags.
  pf::Point leftViewDragPoint_{0, 0};

  // ---- Brightness, night mode and settings; progress, reading time and
  // click records; the cloud sync; buying, sharing, reviews and the trace
  // (qv_reader_view_controller_brightness.cpp, _progress.cpp, _sync.cpp,
  // _services.cpp).
 public:
  static constexpr int64_t kPurchaseSucceededAlertTag = 1001;
  static constexpr int64_t kSyncUse3GAlertTag = 12345;
  static constexpr int64_t kCloudProgressAlertTag = 54321;
  static constexpr int64_t kDownloadFontAlertTag = 654321;
  static constexpr int64_t kSyncUse3GCheckBoxTag = 1111;
  // A stored brightness of 0 reads as "never set", so a true 0 is stored
  // as this.
  static constexpr float kStoredZeroBrightness = 0.0001f;
  static constexpr float kBrightnessGestureStep = 0.01f;
  static constexpr const char* kMaxBrightnessTip = "已达到最大亮度";
  static constexpr const char* kMinBrightnessTip = "已达到最小亮度";
  static constexpr const char* kFontTipTitle = "推荐您下载免费字体，以获得更好的阅读体验 >>";
  static constexpr double kFontTipHeight = 30;
  // A return to the foreground sooner than this after the last saving of
  // the reading time saves nothing.
  static constexpr double kForegroundSaveInterval = 60;
  static constexpr const char* kReadingDurationEvent = "reading_duration";
  static constexpr const char* kPaymentEvent = "payment";
  static constexpr const char* kPurchaseLoadingTip = "交易请求中，请不要退出应用";

  // -- Brightness and night mode.
  void initBrightnessView();
  // Clamped to 0...1; nothing is stored here.
  void changeBrightnessTo_showTips_animated(float value, bool showTips, bool animated);
  // The two-finger vertical pan: one step per change event.
  void changeBrightnessWithGesture(pf::ui::PanGestureRecognizer* gesture);
  // 1 minus the overlay's alpha.
  float currentBrightness() const;
  void setIsNightMode(bool night);
  void resetNightModeBtnState();
  void resetBrightNess();
  void resetBackgroundColor(int64_t index);
  void settingBtnClicked(pf::ui::Button* sender);
  void nightModeBtnClicked(pf::ui::Button* sender);
  void downloadFontTipBtnClicked(pf::ui::Button* sender);
  void brightNessChanged(float value) override;
  void zoomFont() override;
  void shrinkFont() override;
  void backgroundChanged(unsigned index) override;
  void showMoreSettingView() override;
  void fontChanged(unsigned index) override;
  void pageFlipAnimationChanged(int type) override;
  void nightModeBackgroundChanged(int index) override;
  void fontSizeChanged(unsigned charsPerLine);
  void fontFinishedDownload(const pf::Notification& notification);
  const pf::Ref<pf::ui::View>& brightnessView() const { return brightnessView_; }
  const pf::Ref<QVReaderSettingViewController>& settingViewController() const {
    return settingViewController_;
  }
  const pf::Ref<pf::ui::Button>& downloadFontTipBtn() const { return downloadFontTipBtn_; }

  // -- Progress, reading time and click records.
  void willCaculateTotalPage() override;
  void didCaculateTotalPage() override;
  void didScrollToPageView(const pf::Ref<pf::ui::View>& pageView) override;
  void saveReadProgress();
  void saveReadDuration();
  // The first-open record.
  void addQVClick();
  void addQVClickData(const pf::Dictionary& record);
  void appEnterBackground(const pf::Notification& notification);
  void appEnterForeground(const pf::Notification& notification);
  // The whole-book page of the progress (from 1) and the page count; 0 and
  // 0 until the pages of the current layout are counted.
  uint32_t progressPageNumber() const { return progressPageNumber_; }
  uint32_t progressPageCount() const { return progressPageCount_; }
  double openReaderDate() const { return openReaderDate_; }
  std::optional<double> closeReaderDate() const { return closeReaderDate_; }

  // -- Cloud sync.
  void checkIfNeedAutoSync_onlySyncReadProgress_showSyncUse3GConfirmAlert(int syncType,
                                                                          bool onlyReadProgress,
                                                                          bool mayAsk);
  void startSync_onlySyncReadProgress(int syncType, bool onlyReadProgress);
  void showSyncUse3GConfirmAlert();
  void dismissCloudReadProgressAlert();
  void didFinishedSyncReadProgressForBook_syncType_result(const std::string& bookId, int syncType,
                                                         const pf::Dictionary& result) override;
  void didFinishedSyncBookMarkForBook_syncType_result(const std::string& bookId, int syncType,
                                                     const pf::Dictionary& result) override;
  void didFailedSyncBookMarkForBook_syncType_error(const std::string& bookId, int syncType,
                                                  const pf::Error& error) override;
  void didFailedSyncReadProgressForBook_syncType_error(const std::string& bookId, int syncType,
                                                      const pf::Error& error) override;
  // The short tip of a failed sync: one per sync this screen started.
  static constexpr const char* kSyncFailedTip = "同步失败，请稍后再试";
  static constexpr const char* kSyncOtherAccountTip = "本书笔记属于另一账号，暂未同步";
  // Told while the screen shows; the sync goes on by the bookstore's clock.
  bool syncFoundClockOff(double secondsAhead) override;
  static constexpr const char* kClockOffTip = "本机时间与书城相差%@，同步按书城时间进行，请校准时间";
  // Any thread: the title of a content file of the book `bookId`, by the
  // content-file number a mark stores, as the bookmark and note lists name
  // the mark.
  std::optional<std::string> chapterNameForBook_chapterIndex_isChapterLegal(
      const std::string& bookId, int chapterIndex, bool* legal) override;
  const std::optional<pf::Dictionary>& cloudReadProgress() const { return cloudReadProgress_; }
  const pf::Ref<pf::ui::AlertView>& cloudReadProgressAlert() const { return cloudReadProgressAlert_; }
  const pf::Ref<pf::ui::AlertView>& syncUse3GConfirmAlert() const { return syncUse3GConfirmAlert_; }
  bool isSyncUse3GConfirmAlertConfirmed() const { return isSyncUse3GConfirmAlertConfirmed_; }

  // -- Buying, sharing, reviews and the reading trace.
  void payBtnClicked(pf::ui::Button* sender);
  void buyBook() override;
  void processViewStyle(bool success) override;
  void purchaseEnded(QVPurchaseOutcome outcome) override;
  void shareBtnClicked(pf::ui::Button* sender);
  void shareWithContent_source(const pf::Dictionary& content, int source) override;
  void commentBtnClicked(pf::ui::Button* sender);
  void footPrintBtnClicked(pf::ui::Button* sender);
  const pf::Ref<pf::Object>& shareView() const { return shareView_; }
  void viewDidLayoutSubviews() override;

 private:
  // Steps of the screen's life these parts take part in.
  void setUpReaderServices();
  void readerServicesWillAppear();
  void readerServicesDidAppear();
  void readerServicesWillDisappear();
  void readerServicesClose();
  void readerServicesRelease();
  // Answers the alerts tagged above; false for another tag.
  bool answerServiceAlert(pf::ui::AlertView& alert, int64_t index);
  void answerDownloadFontAlert(int64_t index);
  void answerSyncUse3GAlert(pf::ui::AlertView& alert, int64_t index);
  void answerCloudProgressAlert(int64_t index);
  // The cloud position can be offered now: no alert up, the pages counted,
  // nothing presented and the side panel closed.
  bool canShowCloudReadProgressAlert();
  // Shows the offer of `progress`; false when it is not worth offering.
  bool showCloudReadProgressAlert(const pf::Dictionary& progress);
  void answerPurchaseAlert(pf::ui::AlertView& alert, int64_t index);
  void showDownloadFontTip();
  // Samples and borrowed books: the reader offers to buy them.
  bool sellsBook() const;
  void storeBrightness(float value);
  // One step of the font scale (1 bigger, -1 smaller), within its ends.
  void stepFontScale(int64_t step);
  // Where the bottom bar begins (the screen's bottom without one).
  double bottomBarTop();
  // The slider and the catalogue follow the page count.
  void setPageSliderCounting(bool counting);
  void reloadBookmarkListIfShown();
  void moveProgressTo(uint32_t pageNumber);
  std::string bookIdText() const;
  pf::Dictionary clickRecord(const char* action) const;
  void saveReadDurationUntil(double end);

  pf::Ref<pf::ui::View> brightnessView_;
  pf::Ref<QVReaderSettingViewController> settingViewController_;
  pf::Ref<pf::ui::Button> downloadFontTipBtn_;
  uint32_t progressPageNumber_ = 0;
  uint32_t progressPageCount_ = 0;
  double openReaderDate_ = 0;
  std::optional<double> closeReaderDate_;
  // When the reading time was last saved; a span saved on a return from
  // the background ends earlier, when the application left.
  std::optional<double> lastReadDurationSaving_;
  // While the application is in the background; that time is not reading.
  std::optional<double> backgroundDate_;
  double backgroundSeconds_ = 0;
  // The screen is visible (not behind a screen it presented).
  bool onScreen_ = false;
  std::optional<pf::Dictionary> cloudReadProgress_;
  pf::Ref<pf::ui::AlertView> cloudReadProgressAlert_;
  pf::Ref<pf::ui::AlertView> syncUse3GConfirmAlert_;
  bool isSyncUse3GConfirmAlertConfirmed_ = false;
  // One download and new upload of the marks per sync this screen started,
  // however often the server refuses the upload.
  bool retriedRefusedMarksUpload_ = false;
  bool toldSyncFailure_ = false;
  void tellSyncFailure(const std::string& bookId, const pf::Error& error);
  pf::Ref<pf::Object> shareView_;
};
