#include "reader/screen/qv_reader_view_controller.h"

#include "foundation/qv_global.h"
#include "foundation/qv_sandbox.h"
#include "foundation/uicolor_ext.h"
#include "app/screens/qv_navigation.h"
#include "kernel/qv_kernel.h"
#include "kernel/qv_page_style.h"
#include "kernel/qv_txt_chapter_cache_manager.h"
#include "kernel/qv_txt_kernel.h"
#include "model/qv_book_mark_database_manager.h"
#include "platform/core/logger.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/application.h"
#include "platform/system/bundle.h"
#include "platform/system/file_manager.h"
#include "platform/system/screen.h"
#include "reader/pages/qv_clock.h"
#include "reader/settings/qv_reader_font_manager.h"

namespace {

constexpr const char* kLog = "reader";

// Page margins in points: top, left, bottom, right.
constexpr double kMarginTop = 40, kMarginSide = 20, kMarginBottom = 40;
constexpr float kFontSize = 18;

struct Rgb {
  unsigned r, g, b;
};
constexpr Rgb kDayColors[] = {{246, 245, 241}, {240, 226, 206}, {199, 223, 201},
                              {203, 222, 238}, {254, 220, 252}, {253, 182, 183}};
constexpr Rgb kNightColors[] = {{91, 91, 91}, {3, 3, 3}, {47, 79, 73}, {57, 68, 86}};

std::vector<pf::Ref<pf::gfx::Color>> colorTable(const Rgb* rgb, size_t count) {
  std::vector<pf::Ref<pf::gfx::Color>> colors;
  for (size_t i = 0; i < count; ++i) {
    colors.push_back(UIColor_Ext::colorWithAlpha_Red_green_blue(255, rgb[i].r, rgb[i].g, rgb[i].b));
  }
  return colors;
}

double screenScale() {
  auto screen = pf::Screen::mainScreen();
  return screen && screen->scale() > 0 ? screen->scale() : 1.0;
}

// Points to whole pixels, fractions dropped.
double pixels(double points) { return double(int64_t(points * screenScale())); }

}  // namespace

pf::Ref<QVReaderViewController> QVReaderViewController::openReaderWithReadBook_showBlock_hideBlock(
    const pf::Ref<QVReadBook>& book, Block showBlock, Block hideBlock) {
  auto screen = pf::make<QVReaderViewController>(&QVReaderViewController::init);
  if (!screen) return nullptr;
  screen->setBook(book);
  screen->setShowBlock(std::move(showBlock));
  screen->setHideBlock(std::move(hideBlock));
  return screen;
}

void QVReaderViewController::registerReaderOpener() {
  QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, std::make_shared<QVReaderScreenOpener<QVReaderViewController>>());
}

bool QVReaderViewController::initWithNibName_bundle(const std::string& nibName,
                                                    const pf::Ref<pf::Bundle>& bundle) {
  if (!QVBaseReaderViewController::initWithNibName_bundle(nibName, bundle)) return false;
  QVClock::sharedClock()->startTick();
  initSetup();
  setCssFile();
  setPageStyle();
  return true;
}

QVReaderViewController::~QVReaderViewController() {
  if (contentViewController_) {
    contentViewController_->setContentDelegate({});
    contentViewController_->setGestureDelegate({});
    contentViewController_->setReaderView({});
  }
  readerServicesRelease();
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

// ---------------------------------------------------------------------------
// Set-up

void QVReaderViewController::initSetup() {
  isNightMode_ = QVGlobal::getReaderNightModeState();
  // A stored 0 means no brightness was ever chosen.
  if (QVGlobal::getReaderBrightness(false) == 0) {
    QVGlobal::setReaderBrightness_nightMode(kDefaultDayBrightness, false);
  }
  if (QVGlobal::getReaderBrightness(true) == 0) {
    QVGlobal::setReaderBrightness_nightMode(kDefaultNightBrightness, true);
  }
  backgroundColors_ = colorTable(kDayColors, std::size(kDayColors));
  nightModeBackgroundColors_ = colorTable(kNightColors, std::size(kNightColors));
  startReadChapterIndex_ = 0;
  startReadElementIndex_ = 0;
}

void QVReaderViewController::setCssFile() {
  const std::string packaged = pf::Bundle::mainBundle()->pathForResource("style", "css");
  const std::string folder = QVSandbox::cssFilesDirectory();
  const std::string installed = folder.empty() ? std::string() : folder + "/" + kStyleSheetName;
  // A sheet already installed is the reader's own and is never replaced.
  if (!installed.empty() && !pf::FileManager::fileExists(installed) && !packaged.empty() &&
      pf::FileManager::fileExists(packaged)) {
    pf::Error error;
    if (!pf::FileManager::copyItem(packaged, installed, &error)) {
      pf::logWarning(kLog, "设置epuboldcss 文件失败 %@", error.message);
    }
  }
  // Without an installed sheet the kernels take the packaged one rather than
  // a path that does not exist.
  QVKernel::setCSSFilePath(pf::FileManager::fileExists(installed) ? installed : packaged);
}

pf::Ref<pf::gfx::Color> QVReaderViewController::backgroundColorAt(int64_t index) const {
  const auto& table = isNightMode_ ? nightModeBackgroundColors_ : backgroundColors_;
  // Indexes come from the user defaults; one out of range takes the first
  // colour.
  if (index < 0 || size_t(index) >= table.size()) index = 0;
  return table[size_t(index)];
}

pf::Ref<pf::gfx::Color> QVReaderViewController::currentBackgroundColor() const {
  return backgroundColorAt(QVGlobal::getReaderBackgroundIndex(isNightMode_));
}

pf::Ref<pf::gfx::Color> QVReaderViewController::textColor() const {
  return isNightMode_ ? pf::gfx::Color::whiteColor() : pf::gfx::Color::blackColor();
}

std::string QVReaderViewController::selectedFontFilePath() {
  auto manager = QVReaderFontManager::sharedManager();
  if (!manager || manager->fonts().empty()) return {};
  return manager->fonts()[manager->selectedFontIndex()]->fontFilePath();
}

void QVReaderViewController::setPageStyle() {
  pf::Size size{0, 0};
  if (auto screen = pf::Screen::mainScreen()) size = screen->bounds().size;
  auto app = pf::Application::sharedApplication();
  const auto orientation = app ? app->statusBarOrientation() : pf::InterfaceOrientation::Portrait;
  if (orientation == pf::InterfaceOrientation::LandscapeLeft ||
      orientation == pf::InterfaceOrientation::LandscapeRight) {
    std::swap(size.width, size.height);
  }
  const double scale = screenScale();
  const int64_t scaleIndex = QVReaderSettingViewController::storedFontScaleIndex();
  const auto background = currentBackgroundColor();
  const auto foreground = textColor();
  const std::string font = selectedFontFilePath();
  auto style = QVPageStyle::pageStyleUsingBlock([&](const pf::Ref<QVPageStyle>& ps) {
    QVPageStyle& s = *ps;
    s.setScreenSize({size.width * scale, size.height * scale});
    s.setMargine({pixels(kMarginTop), pixels(kMarginSide), pixels(kMarginBottom), pixels(kMarginSide)});
    s.setFontSize(kFontSize);
    s.setNumberOfCharsOneLine(uint32_t(int64_t(kCharsPerLine) - scaleIndex));
    s.setBackgroundColor(background);
    s.setForegroundColor(foreground);
    s.setFontFilePath(font);
  });
  QVKernel::setDefaultPageStyle(style);
}

// ---------------------------------------------------------------------------
// Views and loading

bool QVReaderViewController::isTxtBook() const {
  return book() && book()->importType() == QVEBook::kImportTypeTxt;
}

void QVReaderViewController::viewDidLoad() {
  QVBaseReaderViewController::viewDidLoad();
  auto style = QVKernel::defaulPpageStyle();
  if (style && style->backgroundColor()) view()->setBackgroundColor(style->backgroundColor());

  contentView_ = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame, view()->bounds());
  contentView_->setBackgroundColor(pf::gfx::Color::whiteColor());
  contentView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                    pf::ui::ViewAutoresizingFlexibleHeight);
  contentView_->setExclusiveTouch(true);
  view()->addSubview(contentView_);

  contentViewController_ = pf::make<QVPDFContentController>(&QVPDFContentController::init);
  contentViewController_->setReaderView(self<QVReaderViewController>());
  contentViewController_->setReadBook(book());
  contentViewController_->setContentDelegate(self<QVReaderViewController>());
  contentViewController_->view()->setFrame(contentView_->bounds());
  contentViewController_->view()->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                                      pf::ui::ViewAutoresizingFlexibleHeight);
  contentView_->addSubview(contentViewController_->view());
  addChildViewController(contentViewController_);
  contentViewController_->didMoveToParentViewController(this);
  contentViewController_->contentScrollView()->setAnimationType(
      unsigned(QVGlobal::getReaderPageFlipAnimationType()));
  contentViewController_->loadPageViews();

  // Fonts downloaded earlier are known to the TXT engine only once
  // registered; an EPUB book has no TXT kernel.
  if (auto txt = contentViewController_->txtKernel()) {
    std::vector<std::string> files;
    for (const auto& font : QVReaderFontManager::sharedManager()->fonts()) {
      if (font->fontState() == QVReaderFont::kDownloaded) files.push_back(font->fontFilePath());
    }
    if (!files.empty()) txt->registFontWithFiles(files);
  }

  if (isTxtBook()) {
    // The loading picture covers the screen until the list is there. A book
    // opened at its start has its first page drawn under it meanwhile, so
    // the page shows as soon as the picture goes. The list is looked for
    // next: its thread runs while the page and the picture's frames are
    // drawn, and ends on this thread only after the picture is up.
    showFirstTxtPage();
    loadTxtChanpersInThread();
    showLoadingGIFWithName_withTip_offsetTop_canTouch(kLoadingPictureName, pf::String(kTypesettingTip), 0,
                                                      false);
  } else {
    loadBookContent();
  }
  initTopToolBar();
  initBottomView();
  initLeftView();
  initBrightnessView();
  initGestures();
  // The bars start hidden; their alpha follows only from a change.
  toolBarHidden_ = false;
  setControlsHidden_animated(true, false);
  // The page shown may already carry a bookmark.
  curPageBookmarkStateChanged(contentViewController_->hasBookmarkForCurPage());
  // The observers, the sync download and the first-open click record.
  setUpReaderServices();
}

void QVReaderViewController::loadTxtChanpersInThread() {
  auto kernel = contentViewController_->txtKernel();
  const uint64_t opening = opening_;
  isParserTxtChanpters_ = true;
  updateContentFileTitles(false);
  pf::Weak<QVReaderViewController> weak = self<QVReaderViewController>();
  auto queue = pf::DispatchQueue::createSerial("net.quorvina.reader.txtChapters");
  queue->async([kernel, opening, weak, queue] {
    // The stored chapter list, or the detected one stored in the background:
    // the first page need not wait for a big book's list to be written.
    if (kernel) kernel->outlinesUsingChapterListCache();
    pf::DispatchQueue::main()->sync([weak, opening] {
      if (auto screen = weak.lock()) screen->finishTxtChapters(opening);
    });
  });
}

void QVReaderViewController::showFirstTxtPage() {
  auto kernel = contentViewController_ ? contentViewController_->txtKernel() : nullptr;
  if (!kernel) return;
  // A reading position may lie in any chapter: that waits for the list.
  const std::string bookId = book() ? book()->bookId().utf8() : std::string();
  if (QVBookMarkDatabaseManager::curReadBookmarkForBook(bookId)) return;
  if (auto first = kernel->openFirstEntry()) contentViewController_->showOpeningOutline(first);
}

void QVReaderViewController::finishTxtChapters(uint64_t opening) {
  isParserTxtChanpters_ = false;
  // A screen closed meanwhile has cancelled its kernel: nothing to load.
  if (closed_ || opening != opening_) return;
  hideLoadingGIF();
  // The page set up ahead stays where it is when the list begins with its
  // entry (it always should); otherwise the book opens anew.
  auto kernel = contentViewController_ ? contentViewController_->kernel() : nullptr;
  auto ahead = contentViewController_ ? contentViewController_->currentPageView() : nullptr;
  const QVOutlineList list = kernel ? kernel->outlines() : QVOutlineList{};
  installBookContent(!ahead || list.empty() || ahead->page()->outline() != list.front());
}

void QVReaderViewController::loadBookContent() { installBookContent(true); }

void QVReaderViewController::installBookContent(bool openAtPosition) {
  auto kernel = contentViewController_ ? contentViewController_->kernel() : nullptr;
  if (isTxtBook() && kernel && leftViewController_) {
    leftViewController_->categoryView()->setOutlines(kernel->chapters());
    leftViewController_->categoryView()->refreshData();
  }
  if (!kernel || kernel->outlines().empty()) {
    openBookFailed_ = true;
    return;
  }
  openBookFailed_ = false;
  updateContentFileTitles(true);
  if (openAtPosition) {
    const std::string bookId = book() ? book()->bookId().utf8() : std::string();
    if (auto mark = QVBookMarkDatabaseManager::curReadBookmarkForBook(bookId)) {
      startReadChapterIndex_ = mark->chapterIndex();
      startReadElementIndex_ = mark->elementStartIndex();
      contentViewController_->gotoPageWithBookmark(mark);
    } else {
      contentViewController_->gotoProgress(0);
    }
  }
  contentViewController_->calculeTotalPage();
}

void QVReaderViewController::viewWillAppear(bool animated) {
  QVBaseReaderViewController::viewWillAppear(animated);
  setControlsHidden_animated(true, false);
  if (auto app = pf::Application::sharedApplication()) app->setStatusBarHidden(toolBarHidden_);
  readerServicesWillAppear();
}

void QVReaderViewController::viewDidAppear(bool animated) {
  QVBaseReaderViewController::viewDidAppear(animated);
  if (openBookFailed_ && !openFailedAlert_) {
    openFailedAlert_ = pf::ui::AlertView::alert(pf::String(kFileErrorTitle), pf::String(),
                                                self<QVReaderViewController>(), pf::String("确定"));
    openFailedAlert_->setTag(kOpenFailedAlertTag);
    openFailedAlert_->show();
  } else if (!openBookFailed_) {
    showReaderTipIfNecessary();
  }
  // The reading-time span opens and a waiting cloud position is offered.
  readerServicesDidAppear();
}

void QVReaderViewController::viewWillDisappear(bool animated) {
  QVBaseReaderViewController::viewWillDisappear(animated);
  // The status bar goes back as the screens below want it, through them, so
  // their navigation bars move down under it again. Setting it on the
  // application alone moved no bar: a screen closed by its error alert,
  // whose bars never showed, left the page below with its bar drawn where
  // the status bar is.
  setNeedsStatusBarAppearanceUpdate();
  if (auto app = pf::Application::sharedApplication()) app->setStatusBarHidden(false);
  readerServicesWillDisappear();
}

bool QVReaderViewController::shouldAutorotate() {
  return contentViewController_ ? contentViewController_->shouldAutorotate() : false;
}

unsigned QVReaderViewController::supportedInterfaceOrientations() {
  return contentViewController_ ? contentViewController_->supportedInterfaceOrientations()
                                : pf::ui::InterfaceOrientationMaskPortrait;
}

void QVReaderViewController::alertView_didDismissWithButtonIndex(pf::ui::AlertView& alert, int64_t index) {
  if (alert.tag() == kOpenFailedAlertTag) {
    openFailedAlert_ = nullptr;
    close();
    return;
  }
  answerServiceAlert(alert, index);
}

// ---------------------------------------------------------------------------
// Closing

void QVReaderViewController::close() {
  if (closed_) return;
  closed_ = true;
  ++opening_;
  if (contentViewController_) {
    if (auto kernel = contentViewController_->kernel()) kernel->cancel();
  }
  // The sync dialogs go, the position's time is stamped, the marks and
  // position are uploaded and the reading time is saved.
  readerServicesClose();
  QVBaseReaderViewController::close();
}
