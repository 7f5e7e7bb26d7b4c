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
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/ui/alert_view.h"
#include "reader/screen/qv_base_reader_view_controller.h"

class QVReaderViewController : public QVBaseReaderViewController,
                               public QVPDFContentDelegate,
                               public pf::ui::AlertViewDelegate {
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

 private:
  bool isTxtBook() const;
  void loadTxtChanpersInThread();
  void finishTxtChapters(uint64_t opening);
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
  bool openBookFailed_ = false;
  int32_t startReadChapterIndex_ = 0;
  int32_t startReadElementIndex_ = 0;
  bool closed_ = false;
  // Raised by closing, so that a chapter list finishing afterwards is not
  // applied to a screen that is gone.
  uint64_t opening_ = 0;
};
