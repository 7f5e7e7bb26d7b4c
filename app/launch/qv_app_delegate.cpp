// QVAppDelegate: launch, life cycle and the favourites set.
#include "app/launch/qv_app_delegate.h"

#include <sys/utsname.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/qv_font.h"
#include "foundation/qv_global.h"
#include "foundation/qv_images_manager.h"
#include "foundation/qv_sandbox.h"
#include "foundation/qv_sandbox_helper.h"
#include "foundation/qv_utility.h"
#include "foundation/qv_version_manager.h"
#include "foundation/uiview_categories.h"
#include "app/frame/qv_controller_manager.h"
#include "app/launch/launch_internal.h"
#include "app/launch/qv_uncaught_exception_handler.h"
#include "app/screens/qv_navigation.h"
#include "app/screens/qv_personal_info.h"
#include "app/services/qv_analytics.h"
#include "app/services/qv_share_engines.h"
#include "app/services/qv_shelf_services.h"
#include "model/qv_database_upgrade.h"
#include "platform/core/class_registry.h"
#include "platform/core/key_value.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/gfx/prepared_fonts.h"
#include "platform/net/image_cache.h"
#include "platform/net/network_start.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/bundle.h"
#include "platform/system/screen.h"
#include "platform/system/user_defaults.h"
#include "platform/system/zip.h"
#include "platform/ui/view.h"
#include "service/qv_command.h"
#include "service/qv_download_manager.h"
#include "service/qv_http_client.h"

namespace {

constexpr const char* kLog = "QVAppDelegate";
using qv_launch::replyCode;

}  // namespace

QVAppDelegate::~QVAppDelegate() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
  if (updateTimer_) updateTimer_->invalidate();
}

namespace {

// Set once prepareLaunch has upgraded the database; taken by the launch it
// prepared.
std::atomic<bool>& launchPrepared() {
  static std::atomic<bool> prepared{false};
  return prepared;
}

// The pictures the first screen shows: the tab bar's and the shelf's.
constexpr const char* kFirstScreenPictures[] = {
    "QV_TAB_BG", "QV_TAB_BOOKSHELF_N", "QV_TAB_BOOKSHELF_S", "QV_TAB_BOOKSTORE_N", "QV_TAB_BOOKSTORE_S",
    "QV_TAB_BOOKREVIEW_N", "QV_TAB_BOOKREVIEW_S", "QV_TAB_PERSON_N", "QV_TAB_PERSON_S",
    "IPHONE_BOOKSHELF_RECOMMEND_NAV", "IPHONE_BOOKSHELF_CLOUD_WHITE", "IPHONE_BOOKSHELF_POSITION_WHITE",
    "IPHONE_BOOKSHELF_MORE_WHITE", "IPHONE_BOOKSHELF_ RECOMMEND_BG", "IPHONE_BOOKSHELF_ADD_BOOK", "TIP_CIRCLE",
    "BookShelf_CloudTip", "QV_BOOK_SHADOW_168X240", "IPHONE_BOOKSHELF_DELETE_BTN", "PRESET_LUNYU_COVER",
    "IPHONE_BOOKSHELF_SHOWVIEW_0-0", "IPHONE_BOOKSHELF_SHOWVIEW_0-1", "IPHONE_BOOKSHELF_SHOWVIEW_0-2",
    "IPHONE_BOOKSHELF_SHOWVIEW_0-3", "IPHONE_BOOKSHELF_SHOWVIEW_1-0", "IPHONE_BOOKSHELF_SHOWVIEW_1-1",
    "IPHONE_BOOKSHELF_SHOWVIEW_1-2", "IPHONE_BOOKSHELF_SHOWVIEW_1-3", "IPHONE_BOOKSHELF_SHOWVIEW_2-0",
    "IPHONE_BOOKSHELF_SHOWVIEW_2-1", "IPHONE_BOOKSHELF_SHOWVIEW_2-2", "IPHONE_BOOKSHELF_SHOWVIEW_2-3"};

// The first-start guide's first page: full-screen pictures, the longest
// decodes of a first launch (see prepareLaunch).
constexpr const char* kGuideFirstPagePictures[] = {"GUIDE_1_BG", "GUIDE_1_TREE", "GUIDE_1_BOOK", "GUIDE_1_QUOR",
                                                   "GUIDE_2_TREE"};

// Set in every size prepared ahead: Latin and Han are found as separate runs,
// each with a set of faces of its own.
const std::vector<std::string> kSampleTexts = {"Quorvina 2026", "书架书城"};

struct PreparedPictures {
  std::mutex mutex;
  std::vector<pf::Ref<pf::gfx::Image>> pictures;
};

PreparedPictures& preparedPictures() {
  static auto* const prepared = new PreparedPictures();  // never destroyed: a late timer may clear it
  return *prepared;
}

}  // namespace

void QVAppDelegate::prepareLaunch() {
  // The faces the first screens ask for are found beside the upgrade
  // (fontconfig reads its configuration, the home's cache of faces is read,
  // a fresh home's faces are opened), once by name, whatever the size: the
  // system font's and the application's own, which every label is set in.
  // Left to the first screen, the application's name missed twice in the
  // system's list (as a face and as a family) before its stand-in was
  // found, on the main thread between the window and its first frame.
  // Then the first text the main thread sets is set here in the sizes the
  // first screen uses (the tab bar, the navigation bars, the shelf's names
  // and buttons: Pango keeps a font set for each size), in a font map the
  // main thread takes over: finding, opening and reading the faces (Latin
  // and Han) is done by the first frame.
  std::thread fonts([] {
    pf::gfx::Font::systemFontOfSize(12);
    pf::gfx::Font::boldSystemFontOfSize(12);
    QVFont::systemFontOfSize(12);
    pf::gfx::prepareFontsForMainThread(
        {QVFont::systemFontOfSize(10), QVFont::systemFontOfSize(18), pf::gfx::Font::systemFontOfSize(10),
         QVFont::systemFontOfSize(13), QVFont::systemFontOfSize(14), pf::gfx::Font::boldSystemFontOfSize(12)},
        kSampleTexts);
  });
  // A first launch shows the first-start guide over the first screen. Its
  // first page's pictures are full-screen, each decoded in about 15 ms: left
  // to the guide they were most of a first launch's time on the main thread,
  // between the window and its first frame. They are decoded here, each on a
  // thread of its own, while the display starts, and held with the first
  // screen's pictures below until the guide's views hold them. (The list of
  // the pictures' names is read first, once, for all of them.)
  std::vector<std::future<pf::Ref<pf::gfx::Image>>> guidePictures;
  if (!pf::UserDefaults::standardUserDefaults()->boolForKey(kFirstUseKey)) {
    QVImagesManager::defaultImageManager();
    for (const char* key : kGuideFirstPagePictures) {
      guidePictures.push_back(std::async(std::launch::async, [key] { return QVUtility::getImage(key); }));
    }
  }
  // The launch's first request (the recommendation switch) waits for the
  // network thread to open libcurl and the two dozen libraries behind it;
  // started here, that loading runs beside the upgrade below instead. (A
  // window holds the network until its first frame is shown: the thread
  // starts here and opens the library then.) It starts after the threads
  // above: while a library is being mapped and bound, the loader holds the
  // lock a new thread needs for its thread-local storage, and the faces'
  // thread, started after it, began only once libcurl had been loaded.
  pf::net::startNetwork();
  QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase();
  launchPrepared().store(true);
  // The list of the pictures' file names, which the first picture the tabs
  // ask for would otherwise read and parse on the main thread. The launch
  // joins this thread before it starts, so what is made here is whole by then.
  QVImagesManager::defaultImageManager();
  // The first screen's pictures, decoded while the faces are still being
  // found rather than one by one on the main thread as its views are made
  // and laid out; the cache of the bundle's pictures hands them over, and
  // the launch holds them until its views do.
  std::vector<pf::Ref<pf::gfx::Image>> decoded;
  for (const char* key : kFirstScreenPictures) {
    if (auto picture = QVUtility::getImage(key)) decoded.push_back(std::move(picture));
  }
  for (auto& picture : guidePictures) {
    if (auto image = picture.get()) decoded.push_back(std::move(image));
  }
  {
    auto& prepared = preparedPictures();
    std::lock_guard<std::mutex> lock(prepared.mutex);
    prepared.pictures = std::move(decoded);
  }
  fonts.join();
}

void QVAppDelegate::prepareReadingText() {
  // A page's time and the catalogue's details (12), a page's title and the
  // catalogue's book name (16).
  pf::gfx::prepareFonts({QVFont::systemFontOfSize(12), QVFont::systemFontOfSize(16)}, kSampleTexts);
}

std::optional<bool> QVAppDelegate::application_willFinishLaunchingWithOptions(pf::Application&,
                                                                              const pf::Dictionary&) {
  // Before any screen or service touches the database.
  if (!launchPrepared().exchange(false)) QVDatabaseUpgrade::defaultUpgrader()->upgradeDatabase();
  return true;
}

std::optional<bool> QVAppDelegate::application_didFinishLaunchingWithOptions(pf::Application&,
                                                                             const pf::Dictionary&) {
  pf::logInfo(kLog, "launching");

  auto analytics = qvAnalytics();
  analytics->setCrashReportEnabled(true);
  const std::string channel =
      QVVersionManager::defaultVersionManager()->getVersionInfoWithKey(CHANNLE_ID).stringValue().utf8();
  analytics->startWithAppkey_reportPolicy_channelId(kAnalyticsAppKey, kAnalyticsReportPolicy, channel);
  analytics->checkUpdate();
  analytics->updateOnlineConfig();

  caculateAppUserTime();
  getUMRecommandValue();
  QVInstallUncaughtExceptionHandler();
  qvPushService()->registerForRemoteNotificationTypes(kRemoteNotificationTypes);
  setDeviceAndOSInfo();
  qvWXApi()->registerApp(kWeiXinAppId);

  const bool firstUseDone = pf::UserDefaults::standardUserDefaults()->boolForKey(kFirstUseKey);
  if (!firstUseDone) {
    pf::net::ImageCache::shared()->clear();
    QVGlobal::setIsAutoSyncOn(true);
    QVGlobal::setIsOnlySyncInWifi(true);
    QVGlobal::setIsReceiveNotification(true);
  }

  iCollectionData_ = pf::Dictionary();
  // The router reads and changes the same set.
  QVNavigation::setCollectionData(iCollectionData_);
  if (QVNavigation::isLogin()) createLocalCollectionData();
  auto center = pf::NotificationCenter::defaultCenter();
  auto me = self<QVAppDelegate>();
  center->addObserver(me, &QVAppDelegate::didLogin, didLoginNotification);
  center->addObserver(me, &QVAppDelegate::didLogout, didLogoutNotification);

  qvPresetBooks()->parsePresetBooks();

  auto screen = pf::Screen::mainScreen();
  window_ = pf::ui::Window::windowWithFrame(screen ? screen->bounds() : pf::makeRect(0, 0, 320, 568));
  QVControllerManager::shareManager()->loaddingRootControllerAtWindow(window_);
  updateNotificationNum(0);
  window_->setBackgroundColor(pf::gfx::Color::whiteColor());
  window_->makeKeyAndVisible();

  unpackEngineResources();
  const std::string dict = pf::Bundle::mainBundle()->pathForResource("dict", "");
  pf::logInfo(kLog, "-->>>%@", dict);
  pf::logInfo(kLog, "file :%@", dict.empty() ? std::string() : dict + "/rules.ini");

  scheduleUpdateCheck();
  if (QVGlobal::shouldAutoDownloadFont()) qvReaderFontService()->startAutoDownloadTask();
  if (!firstUseDone) showGuide();
  pf::MainLoop::main().schedule(kReadingTextPrepared, [] { prepareReadingText(); });
  pf::MainLoop::main().schedule(kPreparedPicturesHeld, [] {
    std::vector<pf::Ref<pf::gfx::Image>> done;
    auto& prepared = preparedPictures();
    std::lock_guard<std::mutex> lock(prepared.mutex);
    done.swap(prepared.pictures);
  });
  return true;
}

void QVAppDelegate::unpackEngineResources() {
  const std::string archive =
      pf::Bundle::mainBundle()->pathForResource(kEngineResourcesArchive, "");
  const std::string library = QVSandbox::libraryPath();
  if (archive.empty() || library.empty()) {
    pf::logWarning(kLog, "engine resources not unpacked: no %@", kEngineResourcesArchive);
    return;
  }
  pf::Error error;
  if (!pf::Zip::unzipFileAtPath(archive, library, true, &error)) {
    pf::logWarning(kLog, "engine resources not unpacked: %@", error.message);
    return;
  }
  QVSandboxHelper::addSkipBackupAttributeToItemAtURL(
      QVSandboxHelper::fileURLWithPath(library + "/" + kEngineResourcesFolder));
}

namespace {

struct GuidePresenterSlot {
  QVAppDelegate::GuidePresenter presenter;
};

std::shared_ptr<GuidePresenterSlot> guidePresenterSlot() {
  return pf::Singleton::shared<GuidePresenterSlot>("QVAppDelegate.guidePresenter",
                                                   [] { return std::make_shared<GuidePresenterSlot>(); });
}

}  // namespace

void QVAppDelegate::setGuidePresenter(GuidePresenter presenter) {
  guidePresenterSlot()->presenter = std::move(presenter);
}

void QVAppDelegate::showGuide() {
  if (!window_) return;
  window_->layoutIfNeeded();
  if (const auto& presenter = guidePresenterSlot()->presenter) {
    presenter(window_);
    return;
  }
  const pf::ClassInfo* cls = pf::classNamed(kGuideClassName);
  auto guide = cls ? std::dynamic_pointer_cast<pf::ui::View>(cls->create()) : nullptr;
  if (!guide) {
    pf::logWarning(kLog, "no first-start guide of class %@", kGuideClassName);
    return;
  }
  if (const pf::PropertyInfo* shot = cls->property("screenShot")) {
    if (auto picture = UIView_CaptureImage::captureImage(*window_)) shot->set(*guide, pf::Value(picture));
  }
  guide->setFrame(window_->bounds());
  window_->addSubview(guide);
}

void QVAppDelegate::scheduleUpdateCheck() {
  if (updateTimer_) updateTimer_->invalidate();
  pf::Weak<QVAppDelegate> weak = self<QVAppDelegate>();
  updateTimer_ = pf::Timer::scheduledTimer(kUpdateCheckDelay, false, [weak](pf::Timer&) {
    if (auto me = weak.lock()) me->startUpdateConnect();
  });
}

void QVAppDelegate::applicationDidEnterBackground(pf::Application& application) {
  QVDownloadManager::defaultManager()->pauseAllDownloadTask();
  sendClickData();
  iCloseAppDate_ = pf::Date::now();
  application.setApplicationIconBadgeNumber(0);
}

void QVAppDelegate::applicationWillEnterForeground(pf::Application& application) {
  application.setApplicationIconBadgeNumber(0);
  qvPushService()->cancelAllLocalNotifications();
  caculateAppUserTime();
  scheduleUpdateCheck();
}

void QVAppDelegate::setDeviceAndOSInfo() {
  struct utsname name {};
  if (::uname(&name) == 0) QVGlobal::setDeviceType(name.machine);
  QVGlobal::setDviceSerialNo(QVUtility::getSecureUDID());
}

void QVAppDelegate::getUMRecommandValue() {
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), pf::Dictionary{{"action", "block"}, {"code", "ios40_umeng_check"}},
      [](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        if (replyCode(result) != 0) return;
        const pf::Value start = result.dictionary()->get("umengStart");
        if (start == pf::Value("true")) {
          QVGlobal::setIsShowUMRecommand(false);
        } else if (start == pf::Value("false")) {
          QVGlobal::setIsShowUMRecommand(true);
        }
      },
      nullptr);
}

void QVAppDelegate::createLocalCollectionData() {
  pf::Weak<QVAppDelegate> weak = self<QVAppDelegate>();
  // The personal tab asks for the same reply at a login: one request serves
  // both.
  QVPersonalInfo::fetch([weak](const pf::Value& result) {
    auto me = weak.lock();
    if (!me || !me->iCollectionData_ || replyCode(result) != 0) return;
    const pf::Value ids = pf::valueForKeyPath(result, "data.favProductIds");
    const pf::Array* list = ids.array();
    // An empty list keeps what the set held.
    if (!list || list->count() == 0) return;
    me->iCollectionData_->removeAll();
    for (const pf::Value& id : *list) {
      const pf::String text = id.stringValue();
      pf::logInfo(kLog, "favourite %@", text);
      me->iCollectionData_->set(text.utf8(), text);
    }
  });
}

void QVAppDelegate::didLogin(const pf::Notification&) { createLocalCollectionData(); }

void QVAppDelegate::didLogout(const pf::Notification&) { deleteLocalCollectionData(); }

void QVAppDelegate::deleteLocalCollectionData() {
  if (iCollectionData_) iCollectionData_->removeAll();
}
