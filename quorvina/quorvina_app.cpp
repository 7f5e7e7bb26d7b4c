#include "quorvina/quorvina_app.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "foundation/qv_sandbox.h"
#include "foundation/qv_global.h"
#include "foundation/qv_sandbox_helper.h"
#include "foundation/qv_utility.h"
#include "foundation/qv_version_manager.h"
#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_base_view_controller.h"
#include "app/shell/qv_guide_view.h"
#include "app/shell/qv_person_help_view_controller.h"
#include "app/shell/shell_classes.h"
#include "app/services/qv_motion.h"
#include "app/services/qv_push_service.h"
#include "app/services/qv_stand_in.h"
#include "app/screens/qv_navigation.h"
#include "app/screens/qv_tour.h"
#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/bookshelf_tour.h"
#include "bookshelf/nearby/bookshelf_nearby_tour.h"
#include "cloud/cloud_tour.h"
#include "personal/personal_tour.h"
#include "reviews/reviews_tour.h"
#include "share/share_tour.h"
#include "store/store_tour.h"
#include "store/web/store_web_tour.h"
#include "bookshelf/nearby/bookshelf_nearby_classes.h"
#include "foundation/qv_global.h"
#include "bookshelf/import/bookshelf_import_classes.h"
#include "bookshelf/wifi/bookshelf_wifi_classes.h"
#include "cloud/qv_cloud_sync_manager.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "personal/personal_classes.h"
#include "personal/qv_notification_view_controller.h"
#include "personal/qv_more_view_controller.h"
#include "personal/qv_suggestion_view_controller.h"
#include "platform/core/data.h"
#include "platform/core/json.h"
#include "platform/core/key_value.h"
#include "platform/core/logger.h"
#include "platform/gfx/color.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/notification_center.h"
#include "platform/shell/host.h"
#include "platform/shell/shell.h"
#include "platform/system/bundle.h"
#include "platform/system/user_defaults.h"
#include "platform/system/file_manager.h"
#include "platform/system/keychain.h"
#include "platform/system/reachability.h"
#include "platform/system/sandbox.h"
#include "platform/system/screen.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "reader/pdf/qv_pdf_view_controller.h"
#include "reader/screen/qv_reader_book_handler.h"
#include "reader/screen/qv_reader_tip_view.h"
#include "reader/screen/qv_reader_view_controller.h"
#include "reader/marks/qv_write_note_view_controller.h"
#include "reviews/qv_book_reviews_person_view_controller.h"
#include "reviews/qv_book_reviews_view_controller.h"
#include "reviews/reviews_classes.h"
#include "platform/net/image_cache.h"
#include "platform/net/request.h"
#include "service/qv_http_client.h"
#include "service/qv_service_classes.h"
#include "share/qv_activity_sheet.h"
#include "share/share_classes.h"
#include "store/qv_store_book_list_view_controller.h"
#include "store/store_classes.h"
#include "store/purchase/qv_iap_pay_procedures.h"
#include "store/purchase/qv_purchase_prompt_alert.h"
#include "store/purchase/store_purchase_classes.h"
#include "store/web/qv_book_store_view_controller.h"
#include "store/web/qv_search_history.h"
#include "store/web/store_web_classes.h"
#include "platform/store/local_store_backend.h"
#include "ui/qv_menu_sheet.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"

namespace {

// Where requests go in the tour without --server: a port that refuses at
// once, so every request fails quickly and quietly.
constexpr const char* kTourServer = "http://127.0.0.1:9/reader/service";
// Seconds on the virtual clock each screen gets before its picture.
constexpr double kSettleSeconds = 1.5;
constexpr const char* kDesktopSource = "net.quorvina.desktop";

constexpr const char* kServicePath = "/reader/service";

// The navigation controller on tab `index` of the main tab bar (0 the shelf,
// 1 the store, 2 the reviews, 3 the personal tab), or null when there is no
// tab bar or no such tab.
pf::Ref<pf::ui::NavigationController> tabNavigationOf(const pf::Ref<QVMainTabBarController>& root, size_t index) {
  return root && root->viewControllers().size() > index
             ? std::dynamic_pointer_cast<pf::ui::NavigationController>(root->viewControllers()[index])
             : nullptr;
}

// The store tab's navigation controller, on which the tour pushes the store's screens.
pf::Ref<pf::ui::NavigationController> storeTabOf(const pf::Ref<QVMainTabBarController>& root) {
  return tabNavigationOf(root, 1);
}

// The store tab's root screen (the store with its top segments), or null.
pf::Ref<QVBookStoreViewController> storeFrontOf(const pf::Ref<pf::ui::NavigationController>& storeTab) {
  return storeTab ? pf::cast<QVBookStoreViewController>(storeTab->viewControllers().front()) : nullptr;
}

// What scripts/check_snapshots.py reads beside each picture: the controls a
// user could see and press (shown, enabled, taking touches), the part of
// each that its clipping parents leave, in screen points, and whether a tap
// on the middle of that part reaches it. The window itself does not clip
// here: a button pushed below the screen must show as such. Controls under a
// layer that covers the whole screen (the guide, an alert's dimming) are
// left out: they are not offered while it is up.
std::string controlsReport() {
  std::ostringstream out;
  auto screen = pf::Screen::mainScreen();
  const pf::Rect bounds = screen ? screen->bounds() : pf::makeRect(0, 0, 320, 568);
  out << "# screen " << bounds.width() << " " << bounds.height() << "\n";
  const auto stack = pf::ui::windows();
  auto clip = [](pf::Rect a, const pf::Rect& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    return pf::makeRect(x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0));
  };
  std::function<void(const pf::Ref<pf::ui::View>&, const pf::Ref<pf::ui::Window>&, pf::Rect, bool)> walk =
      [&](const pf::Ref<pf::ui::View>& view, const pf::Ref<pf::ui::Window>& window, pf::Rect visible, bool clipped) {
        if (view->isHidden() || view->alpha() < 0.01 || !view->isUserInteractionEnabled()) return;
        const pf::Rect frame = view->convertRect_toView(view->bounds(), nullptr);
        const pf::Rect shown = clipped ? clip(frame, visible) : frame;
        if (clipped && (shown.width() <= 0 || shown.height() <= 0)) return;
        auto control = std::dynamic_pointer_cast<pf::ui::Control>(view);
        // A panel parked wholly beside the screen (the reading screen's side
        // panel, waiting to slide in) offers none of its controls yet. Only
        // sideways: what is pushed below the screen is a fault to report.
        if (!control && (frame.maxX() <= bounds.minX() || frame.minX() >= bounds.maxX())) return;
        if (control && control->isEnabled() && frame.width() > 0 && frame.height() > 0) {
          const pf::Point middle{shown.minX() + shown.width() / 2, shown.minY() + shown.height() / 2};
          bool reachable = false;
          bool underModalLayer = false;
          // What covers it in `over`: the outermost view over it that does
          // not hold it. A layer over the whole screen (a guide, a dimmed
          // alert, a sheet) takes the screen on purpose; anything smaller
          // hides a control the screen offers.
          auto coveredByLayer = [&](const pf::Ref<pf::ui::View>& hit) {
            pf::ui::View* cover = hit.get();
            auto holds = [&](pf::ui::View* v) {
              for (pf::ui::View* c = view.get(); c != nullptr; c = c->superview()) {
                if (c == v) return true;
              }
              return false;
            };
            while (cover->superview() != nullptr && !holds(cover->superview())) cover = cover->superview();
            const pf::Rect covered = cover->convertRect_toView(cover->bounds(), nullptr);
            return covered.width() * covered.height() >= 0.9 * bounds.width() * bounds.height();
          };
          for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            if ((*it)->isHidden()) continue;
            const pf::Point at{middle.x - (*it)->frame().minX(), middle.y - (*it)->frame().minY()};
            auto hit = (*it)->hitTest_withEvent(at, nullptr);
            if (!hit) continue;
            for (pf::ui::View* v = hit.get(); v != nullptr; v = v->superview()) reachable |= v == view.get();
            if (!reachable) underModalLayer = coveredByLayer(hit);
            // Under the keyboard and, in its own window, under a layer that
            // takes the screen (a panel typed into): taken on purpose too.
            if (!reachable && !underModalLayer && *it != window) {
              const pf::Point own{middle.x - window->frame().minX(), middle.y - window->frame().minY()};
              auto inOwn = window->hitTest_withEvent(own, nullptr);
              bool ownReach = false;
              for (pf::ui::View* v = inOwn.get(); v != nullptr; v = v->superview()) ownReach |= v == view.get();
              underModalLayer = inOwn && !ownReach && coveredByLayer(inOwn);
            }
            break;
          }
          if (underModalLayer) {
            const bool clips = view->clipsToBounds();
            const pf::Rect inner = clips ? shown : visible;
            for (const auto& sub : view->subviews()) walk(sub, window, inner, clipped || clips);
            return;
          }
          auto button = std::dynamic_pointer_cast<pf::ui::Button>(view);
          std::string title = button ? button->currentTitle().utf8() : std::string();
          std::replace(title.begin(), title.end(), '\t', ' ');
          std::replace(title.begin(), title.end(), '\n', ' ');
          const pf::Point origin = window->frame().origin;
          out << view->className() << "\t" << title << "\t" << shown.minX() + origin.x << "\t"
              << shown.minY() + origin.y << "\t" << shown.width() << "\t" << shown.height() << "\t"
              << (reachable ? 1 : 0) << "\n";
        }
        const bool clips = view->clipsToBounds() && view.get() != window.get();
        const pf::Rect inner = clips ? (clipped ? clip(frame, visible) : frame) : visible;
        for (const auto& sub : view->subviews()) walk(sub, window, inner, clipped || clips);
      };
  for (const auto& window : stack) {
    if (!window->isHidden()) walk(window, window, window->bounds(), false);
  }
  return out.str();
}

// The texts a user reads on the screen, for the picture check's contrast
// rule: one line a text, "text  TEXT  x  y  width  height  1", with the box
// its glyphs take (clipped by its clipping parents, in screen points).
// Left out: text painted over later by something with a background (under a
// sheet, an alert's dimming, a covering screen), which is not meant to be
// read while that is up; a field's placeholder, a hint that gives way to
// what is typed; the titles of disabled controls, which show on purpose
// that they cannot be used; and lines mostly clipped away.
std::string textsReport() {
  struct Text {
    size_t order;
    pf::Rect box;
    std::string text;
  };
  struct Cover {
    size_t order;
    pf::Rect area;
  };
  std::vector<Text> texts;
  std::vector<Cover> covers;
  size_t order = 0;
  auto clip = [](pf::Rect a, const pf::Rect& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    return pf::makeRect(x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0));
  };
  auto add = [&](const pf::Ref<pf::ui::View>& view, pf::Rect local, const std::string& text, const pf::Rect& visible,
                 const pf::Point& origin) {
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
    const pf::Rect whole = view->convertRect_toView(local, nullptr);
    pf::Rect box = clip(whole, visible);
    // A line mostly cut off by its clipping parent (a row scrolled under a
    // bar's edge) leaves a sliver of glyphs nobody reads there.
    if (box.width() < 1 || box.height() < 1 || box.height() < whole.height() / 2) return;
    box.origin.x += origin.x;
    box.origin.y += origin.y;
    // Sixty bytes at most, cut before a character, never inside one.
    size_t cut = std::min<size_t>(text.size(), 60);
    while (cut < text.size() && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    std::string line = text.substr(0, cut);
    std::replace(line.begin(), line.end(), '\t', ' ');
    std::replace(line.begin(), line.end(), '\n', ' ');
    texts.push_back(Text{order, box, line});
  };
  std::function<void(const pf::Ref<pf::ui::View>&, pf::Rect, double, bool, const pf::Point&)> walk =
      [&](const pf::Ref<pf::ui::View>& view, pf::Rect visible, double alpha, bool disabled, const pf::Point& origin) {
        alpha *= view->alpha();
        if (view->isHidden() || alpha < 0.01) return;
        ++order;
        const pf::Rect frame = view->convertRect_toView(view->bounds(), nullptr);
        if (const auto& background = view->backgroundColor(); background && background->alpha() > 0) {
          pf::Rect area = clip(frame, visible);
          area.origin.x += origin.x;
          area.origin.y += origin.y;
          covers.push_back(Cover{order, area});
        }
        if (auto control = std::dynamic_pointer_cast<pf::ui::Control>(view)) disabled |= !control->isEnabled();
        if (auto label = std::dynamic_pointer_cast<pf::ui::Label>(view); label && !disabled) {
          auto* field = dynamic_cast<pf::ui::TextField*>(view->superview());
          const bool placeholder = field && !field->hasText();
          const pf::Rect bounds = label->bounds();
          const pf::Rect glyphs = label->textRectForBounds_limitedToNumberOfLines(bounds, label->numberOfLines());
          double x = bounds.minX();
          if (label->textAlignment() == pf::gfx::TextAlignment::Center) {
            x += (bounds.width() - glyphs.width()) / 2;
          } else if (label->textAlignment() == pf::gfx::TextAlignment::Right) {
            x += bounds.width() - glyphs.width();
          }
          if (!placeholder) {
            add(view, pf::makeRect(x, glyphs.minY(), glyphs.width(), glyphs.height()), label->text().utf8(), visible,
                origin);
          }
        } else if (auto textView = std::dynamic_pointer_cast<pf::ui::TextView>(view); textView && !disabled) {
          if (auto layout = textView->textLayout()) {
            const auto inset = textView->textContainerInset();
            const pf::Size used = layout->usedSize();
            add(textView->textContentView(), pf::makeRect(inset.left, inset.top, used.width, used.height),
                textView->text().utf8(), visible, origin);
          }
        }
        const pf::Rect inner = view->clipsToBounds() ? clip(frame, visible) : visible;
        for (const auto& sub : view->subviews()) walk(sub, inner, alpha, disabled, origin);
      };
  // The status bar's clock, drawn between the windows under the bar's level
  // and those over it, in the ink the top screen asks for.
  auto app = pf::Application::sharedApplication();
  bool barAdded = !app || app->isStatusBarHidden();
  auto addBar = [&] {
    barAdded = true;
    auto screen = pf::Screen::mainScreen();
    const double width = screen ? screen->bounds().width() : 320;
    pf::gfx::TextAttributes attributes;
    attributes.font = pf::gfx::Font::boldSystemFontOfSize(12);
    const auto time = pf::gfx::TextLayout::layoutWithAttributedString_size_maximumLines(
        pf::gfx::AttributedString::attributedStringWithString_attributes("9:41 AM", attributes), pf::Size{width, 20},
        1);
    if (!time) return;
    const pf::Size used = time->usedSize();
    texts.push_back(Text{++order,
                         pf::makeRect((width - used.width) / 2, (20 - used.height) / 2, used.width, used.height),
                         "status bar 9:41 AM"});
  };
  for (const auto& window : pf::ui::windows()) {
    if (window->isHidden()) continue;
    if (!barAdded && window->windowLevel() > pf::ui::WindowLevelStatusBar) addBar();
    walk(window, window->bounds(), 1.0, false, window->frame().origin);
  }
  if (!barAdded) addBar();
  std::ostringstream out;
  for (const auto& text : texts) {
    const bool covered = std::any_of(covers.begin(), covers.end(), [&](const Cover& cover) {
      return cover.order > text.order && cover.area.minX() <= text.box.minX() + 0.5 &&
             cover.area.minY() <= text.box.minY() + 0.5 && cover.area.maxX() >= text.box.maxX() - 0.5 &&
             cover.area.maxY() >= text.box.maxY() - 0.5;
    });
    if (covered) continue;
    out << "text\t" << text.text << "\t" << text.box.minX() << "\t" << text.box.minY() << "\t" << text.box.width()
        << "\t" << text.box.height() << "\t1\n";
  }
  return out.str();
}

// The bookstore's root: the address given, or what comes before the service
// path when the address names the service itself.
std::string serverRoot(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  const std::string service = kServicePath;
  if (url.size() >= service.size() && url.compare(url.size() - service.size(), service.size(), service) == 0) {
    url.resize(url.size() - service.size());
  }
  return url;
}



// A reader of the tour's own at the bookstore: registered (once per
// bookstore), logged in on this device, its fields where the login page
// would put them. False when the bookstore does not answer.
// The reply to a form POST through the client, waited for on the loop; nil
// when the request failed.
pf::Value tourPost(pf::MainLoop& loop, const pf::Dictionary& params) {
  pf::Value reply;
  bool done = false;
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [&](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        reply = result;
        done = true;
      },
      [&](pf::net::Request&, const pf::Dictionary&) { done = true; });
  loop.runUntil([&] { return done; }, 20);
  return reply;
}

bool tourLogin(pf::MainLoop& loop) {
  constexpr const char* kUser = "tour-reader";
  constexpr const char* kPassword = "tour-reader-pass";
  auto post = [&loop](const pf::Dictionary& params) { return tourPost(loop, params); };
  post(pf::Dictionary{{"action", "register"}, {"userName", kUser}, {"passWord", kPassword}, {"nickName", "夜读人"}});
  const pf::Value login = post(pf::Dictionary{{"action", "login"}, {"userName", kUser}, {"passWord", kPassword},
                                              {"deviceSerialNo", QVUtility::getSecureUDID()}});
  const pf::Dictionary* reply = login.dictionary();
  const pf::Value data = reply ? reply->get("data") : pf::Value();
  const pf::Dictionary* fields = data.dictionary();
  if (!fields || fields->get("token").stringValue().isEmpty()) return false;
  QVGlobal::setUserId(fields->get("userPubId").stringValue().utf8());
  QVGlobal::setToken(fields->get("token").stringValue().utf8());
  QVGlobal::setUserName(std::string(kUser));
  QVGlobal::setCustName(std::string("夜读人"));
  QVGlobal::setIsLogin(true);
  return true;
}

void openFile(const std::string& file) {
  const std::string inbox = pf::Sandbox::documentsPath() + "/Inbox";
  pf::FileManager::createDirectory(inbox, true);
  const std::string copy = inbox + "/" + std::filesystem::path(file).filename().string();
  pf::Error error;
  if (!pf::FileManager::copyItem(file, copy, &error)) {
    pf::logWarning("quorvina", "--open %@: %@", file, error.message);
    return;
  }
  pf::Application::sharedApplication()->openURL_sourceApplication(QVSandboxHelper::fileURLWithPath(copy),
                                                                  kDesktopSource);
}

// The first-start guide lies over everything; a book to read goes first.
void removeGuide() {
  auto window = pf::ui::keyWindow();
  if (!window) return;
  for (const auto& view : window->subviews()) {
    if (view->className() == QVAppDelegate::kGuideClassName) view->removeFromSuperview();
  }
}

std::string lowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

void configureServer(const std::string& url) {
  auto manager = QVVersionManager::defaultVersionManager();
  pf::Dictionary config;
  if (const pf::Dictionary* current = manager->iVerDic().dictionary()) config = current->mutableCopy();
  const std::string root = serverRoot(url);
  config.set(IS_ONLINE_FLAG, "0");
  config.set(HTTP_TEST_URL, root + kServicePath);
  config.set(HTTP_TEST_HTML5, root + "/reader/h5");
  config.set(HTTP_TEST_H5LOGIN, root + "/reader/h5/login.html");
  config.set(HTTP_HELP_HOST, root);
  manager->setIVerDic(pf::Value(config));
  QVHTTPClient::cleanUp();
}

bool readBookOnShelf(const std::string& path, std::function<void()> closed) {
  std::error_code error;
  const bool isFolder = std::filesystem::is_directory(path, error);
  const std::string ext = lowerExtension(path);
  std::string name = std::filesystem::path(path).filename().string();
  if (name.empty()) name = std::filesystem::path(path).parent_path().filename().string();
  int32_t importType = QVEBook::kImportTypePreset;
  int32_t imported = 0;
  std::string folder = QVSandbox::qvCorporationBooksDirectory();
  if (!isFolder && ext == ".txt") {
    importType = QVEBook::kImportTypeTxt;
    imported = 1;
    folder = QVSandbox::importedTxtBooksDirectory();
  } else if (!isFolder && ext == ".pdf") {
    importType = QVEBook::kImportTypePdf;
    imported = 1;
    folder = QVSandbox::importedPDFBooksDirectory();
  } else if (!isFolder && ext != ".epub") {
    pf::logWarning("quorvina", "--read %@: not a TXT, PDF or EPUB book", path);
    return false;
  }
  if (folder.empty() || name.empty()) return false;
  const std::string target = folder + "/" + name;
  // The copy from an earlier run stays, so the book reopens where it
  // stopped, unless the book has changed since.
  pf::Error copyError;
  if (!QVReaderBookHandler::placeCopyOfBookFile(path, target, &copyError)) {
    pf::logWarning("quorvina", "--read %@: %@", path, copyError.message);
    return false;
  }
  auto book = QVNavigation::eBookFromBookShelfWithProductId(name);
  if (!book) {
    book = QVEBook::buildEbook();
    book->setBookId(name);
    book->setName(std::filesystem::path(name).stem().string());
    book->setType(1);
    book->setImportType(importType);
    book->setImported(imported);
    if (importType == QVEBook::kImportTypePreset) book->setImportPath(name);
    int64_t row = 0;
    if (!QVDatabaseManager::defaultManager()->insertModelWithWithObject(book, &row)) {
      pf::logWarning("quorvina", "--read %@: the shelf record could not be written", path);
      return false;
    }
    book->set_id(int32_t(row));
  }
  auto root = QVControllerManager::shareManager()->rootViewController();
  auto shelf = root ? root->selectedViewController() : nullptr;
  if (!shelf) {
    pf::logWarning("quorvina", "--read %@: no shelf tab to open it over", path);
    return false;
  }
  QVReaderBookHandler::openBookWithEBook_viewController_dismissHandler_from(book, shelf, std::move(closed), 0);
  return true;
}

const char* const kQuorvinaUsage =
    "usage: quorvina [--size WxH] [--scale 1|2|3] [--open FILE] [--read BOOK] [--push FILE]\n"
    "                [--server URL] [--services FILE] [--store OPTIONS]\n"
    "       quorvina --snapshot DIR [--read BOOK]\n"
    "       quorvina --help\n"
    "  --size WxH        the screen in points (default 320x568)\n"
    "  --scale 1|2|3     pixels per point (default 2)\n"
    "  --open FILE       hand FILE over as another application would\n"
    "  --read BOOK       put BOOK on the shelf and open it; quit when it closes\n"
    "  --push FILE       deliver a tapped push notification (a JSON payload)\n"
    "  --server URL      the bookstore's root (service, web pages, login, help)\n"
    "  --services FILE   the stand-ins' answers (JSON; also QV_SERVICES)\n"
    "  --store OPTIONS   how the device's store answers, e.g. \"payments=off\",\n"
    "                    \"payment=cancel\", \"missing=ID\", \"restore-fails-after=N\"\n"
    "  --snapshot DIR    the tour of the screens (or the book of --read) as PNGs\n"
    "                    in DIR, headless on the virtual clock\n"
    "  --help            this text\n";

std::optional<QuorvinaOptions> parseQuorvinaOptions(const std::vector<std::string>& args, std::string* error) {
  QuorvinaOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string* target = nullptr;
    if (args[i] == "--open") target = &options.openFile;
    if (args[i] == "--read") target = &options.readBook;
    if (args[i] == "--push") target = &options.pushFile;
    if (args[i] == "--server") target = &options.server;
    if (args[i] == "--services") target = &options.services;
    if (args[i] == "--store") target = &options.store;
    if (!target) {
      *error = "unknown option " + args[i] +
               " (--open FILE, --read BOOK, --push FILE, --server URL, --services FILE, --store OPTIONS;"
               " --help lists all)";
      return std::nullopt;
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      *error = args[i] + " needs a value";
      return std::nullopt;
    }
    *target = args[++i];
  }
  return options;
}

void registerQuorvinaClasses() {
  registerModelClasses();
  registerServicePathClasses();
  registerScreensClasses();
  registerShellClasses();
  QVReaderViewController::registerReaderOpener();
  registerReaderPdfClasses();
  registerShareClasses();
  registerStoreClasses();
  registerBookDetailClasses();
  registerStorePurchaseClasses();
  registerStoreWebClasses();
  registerCloudClasses();
  registerBookshelfClasses();
  registerBookshelfImportClasses();
  registerBookshelfWifiClasses();
  registerBookshelfNearbyClasses();
  registerReviewsClasses();
  registerPersonalClasses();
}

pf::Ref<QVAppDelegate> makeQuorvinaDelegate(const QuorvinaOptions& options, std::ostream& err) {
  registerQuorvinaClasses();
  QVAppDelegate::setGuidePresenter(
      [](const pf::Ref<pf::ui::Window>& window) { QVGuideView::showOnWindow(window); });
  if (!options.server.empty()) configureServer(options.server);
  if (!options.services.empty()) {
    pf::Error error;
    if (!QVStandIn::loadAnswersFile(options.services, &error)) {
      err << "--services " << options.services << ": " << error.message << "\n";
      return nullptr;
    }
  }
  if (auto local = std::dynamic_pointer_cast<pf::store::LocalStoreBackend>(pf::store::StoreBackend::defaultBackend())) {
    pf::Error error;
    if (!options.store.empty() && !local->applyOptions(options.store, &error)) {
      err << "--store " << options.store << ": " << error.message << "\n";
      return nullptr;
    }
    // The person is asked in the window, with the book's title and price.
    local->setPurchasePrompt(pf::make<QVPurchasePromptAlert>());
  }
  std::optional<pf::Dictionary> push;
  if (!options.pushFile.empty()) {
    auto bytes = pf::Data::contentsOfFile(options.pushFile, 1 << 20);
    auto value = bytes ? pf::jsonParse(bytes->view()) : std::nullopt;
    if (!value || !value->dictionary()) {
      err << "--push " << options.pushFile << ": not a readable JSON object\n";
      return nullptr;
    }
    push = *value->dictionary();
  }
  if (!options.readBook.empty() && !pf::FileManager::fileExists(options.readBook)) {
    err << "--read " << options.readBook << ": no such file\n";
    return nullptr;
  }
  if (!options.openFile.empty() && !pf::FileManager::fileExists(options.openFile)) {
    err << "--open " << options.openFile << ": no such file\n";
    return nullptr;
  }
  pf::Sandbox::createFolders();
  // The desktop's shake key moves the accelerometer's stand-in.
  static pf::Ref<pf::NotificationToken> shakeKey;
  shakeKey = pf::NotificationCenter::defaultCenter()->addObserverForName(
      pf::shell::kShakeNotification, nullptr, [](const pf::Notification&) { QVStandInMotion::feedShake(); });
  // After the launch has settled, as another application or the push
  // service would hand them over.
  const std::string file = options.openFile;
  pf::MainLoop::main().schedule(0.5, [file, push] {
    // The purchase manager watches the store from now on: a purchase a quit
    // left unfinished is validated and its receipt kept.
    QVIapPayProcedures::defaultIapManager();
    if (!file.empty()) openFile(file);
    if (push) QVPushService::deliver(*push, true);
  });
  if (!options.readBook.empty()) {
    const std::string book = options.readBook;
    auto closed = options.readerClosed;
    pf::MainLoop::main().schedule(0.5, [book, closed] {
      removeGuide();
      if (!readBookOnShelf(book, closed)) {
        pf::logError("quorvina", "--read %@: the book could not be put on the shelf", book);
        if (closed) closed();
      }
    });
  }
  return pf::make<QVAppDelegate>();
}

namespace {

// Asks the bookstore at `server` to go away for `seconds` and waits until
// it refuses; false when it could not be asked (no bookstore of ours).
bool tourBookstoreAway(pf::MainLoop& loop, const std::string& server, int seconds) {
  bool asked = false, done = false;
  auto request = pf::net::Request::requestWithURL(serverRoot(server) + "/_bookstore/outage?seconds=" +
                                                  std::to_string(seconds));
  request->setMethod("GET");
  request->setFinishedHandler([&](pf::net::Request&, const pf::net::Response& response) {
    asked = response.status == 200;
    done = true;
  });
  request->setFailedHandler([&](pf::net::Request&, pf::net::FailureKind) { done = true; });
  request->start();
  loop.runUntil([&] { return done; }, 10);
  request->clearDelegatesAndCancel();
  if (!asked) return false;
  const pf::Dictionary probe{{"action", "getPublicMessageInfoList"}};
  for (int i = 0; i < 100; ++i) {
    if (tourPost(loop, probe).isNil()) return true;
    loop.runUntil([] { return false; }, 0.05);
  }
  return false;
}

// Waits (in real time) until the bookstore answers again.
bool tourBookstoreBack(pf::MainLoop& loop, double seconds) {
  const pf::Dictionary probe{{"action", "getPublicMessageInfoList"}};
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (!tourPost(loop, probe).isNil()) return true;
    loop.runUntil([] { return false; }, 0.2);
  }
  return false;
}

using TourShoot = std::function<void(const std::string& file, const std::string& what, const std::string& extra)>;

// The four screens of the outage pictures: each shown while the bookstore
// is away, then again once it is back and the state's button was tapped.
// The controls files say which state a picture shows ("# state") and how
// many rows the recovered screen has ("# rows"), for check_snapshots.py.
void tourOutages(pf::MainLoop& loop, pf::shell::Host& host, const pf::Ref<QVMainTabBarController>& root,
                 const std::string& server, const TourShoot& shoot, std::ostream& err) {
  constexpr int kAwaySeconds = 3;
  auto settle = [&loop](double seconds) {
    loop.settle();
    loop.advance(seconds);
    loop.settle();
  };
  auto storeTab = storeTabOf(root);
  auto front = storeFrontOf(storeTab);
  auto personal = tabNavigationOf(root, 3);
  if (!front || !personal) {
    err << "outages: no store tab or personal tab\n";
    return;
  }
  struct Outage {
    const char* stem;
    const char* what;
    // Shows the screen (asking the bookstore), on its tab.
    std::function<pf::Ref<QVBaseViewController>()> open;
    // The rows it shows; 0 while it has none.
    std::function<size_t(QVBaseViewController&)> rows;
    pf::Ref<pf::ui::NavigationController> tab;
    // How the user asks again once the bookstore is back; null: a tap on
    // the state's button.
    std::function<void()> askAgain = nullptr;
  };
  auto webRows = [](QVBaseViewController& screen) -> size_t {
    auto* page = dynamic_cast<QVBookStoreWebViewController*>(&screen);
    if (!page || page->webView()->isHidden() || page->informationView()) return 0;
    return size_t(std::max(0, std::atoi(page->webView()
                                            ->stringByEvaluatingJavaScriptFromString(
                                                "document.querySelectorAll('.book').length")
                                            .c_str())));
  };
  auto storePage = [front](unsigned type) -> pf::Ref<QVBaseViewController> {
    front->topSegmentTypeControl()->setCurrentType(type);
    auto page = front->getSubViwControllerWithType(type);
    // Loaded before: a pull loads it again.
    if (page) page->refreshControl()->beginRefreshing();
    return page;
  };
  const Outage outages[] = {
      {"130-store-front", "the store's front page", [&] { return storePage(0); }, webRows, storeTab},
      {"131-store-ranklist", "the store's rankings page", [&] { return storePage(2); }, webRows, storeTab},
      // Back by choosing another segment and then the page's own, as a
      // user does: the state goes as the page loads again, not left over
      // its books.
      {"137-store-specialoffer-by-segment", "the store's special-price page", [&] { return storePage(1); }, webRows,
       storeTab,
       [&] {
         for (unsigned type : {0u, 1u}) {
           front->topSegmentTypeControl()->buttonsArray().at(type)->sendActionsForControlEvents(
               pf::ui::ControlEventTouchUpInside);
           settle(kSettleSeconds);
         }
       }},
      {"132-store-list", "a ranking's whole list",
       [&]() -> pf::Ref<QVBaseViewController> {
         auto list = pf::make<QVStoreBookListViewController>();
         list->setBookListStyle(0);
         list->setTitle(pf::String("畅销榜"));
         storeTab->pushViewController_animated(list, false);
         return list;
       },
       [](QVBaseViewController& screen) -> size_t {
         auto* list = dynamic_cast<QVStoreBookListViewController*>(&screen);
         return list && !list->informationView() ? list->bookModelArray().size() : 0;
       },
       storeTab},
      {"133-messages", "the messages, the public list",
       [&]() -> pf::Ref<QVBaseViewController> {
         auto messages = pf::make<QVNotificationViewController>();
         personal->pushViewController_animated(messages, false);
         return messages;
       },
       [](QVBaseViewController& screen) -> size_t {
         auto* messages = dynamic_cast<QVNotificationViewController*>(&screen);
         return messages && !messages->informationView() && !messages->iTableView()->isHidden()
                    ? messages->iPublicData().size()
                    : 0;
       },
       personal},
  };
  for (const auto& outage : outages) {
    const std::string stem = outage.stem;
    root->setSelectedIndex(outage.tab == personal ? 3 : 1);
    outage.tab->popToRootViewControllerAnimated(false);
    settle(kSettleSeconds);
    if (!tourBookstoreAway(loop, server, kAwaySeconds)) {
      err << stem << ": the bookstore could not be asked to go away\n";
      return;
    }
    auto screen = outage.open();
    if (!screen) {
      err << stem << ": no screen\n";
      continue;
    }
    // The state itself, once a passing tip over it (which dims the screen) is gone.
    auto shown = [&] {
      const auto& information = screen->informationView();
      return information && information->informationType() != QVInformationTypeLoading && !screen->isLoadding() &&
             !screen->isShowingTip();
    };
    for (int i = 0; i < 100 && !shown(); ++i) {
      settle(0.1);
      loop.runUntil(shown, 0.1);
    }
    settle(kSettleSeconds);
    shoot(stem + "-offline.png", std::string(outage.what) + " while the bookstore is away", "# state offline\n");
    if (!tourBookstoreBack(loop, kAwaySeconds + 20.0)) {
      err << stem << ": the bookstore did not come back\n";
      return;
    }
    if (outage.askAgain) {
      outage.askAgain();
    } else if (const auto& information = screen->informationView()) {
      // The user's tap on the state's button, through the shell.
      const auto button = information->button();
      const pf::Rect frame = button->convertRect_toView(button->bounds(), nullptr);
      const pf::Point middle{frame.minX() + frame.width() / 2, frame.minY() + frame.height() / 2};
      host.mouseDown(middle, false, loop.now());
      host.mouseUp(middle, loop.now());
    }
    for (int i = 0; i < 200 && outage.rows(*screen) == 0; ++i) {
      settle(0.1);
      loop.runUntil([&] { return outage.rows(*screen) > 0; }, 0.1);
    }
    settle(kSettleSeconds);
    shoot(stem + "-recovered.png", std::string(outage.what) + " after the bookstore came back",
          "# state recovered\n# rows " + std::to_string(outage.rows(*screen)) + "\n");
    outage.tab->popToRootViewControllerAnimated(false);
    settle(kSettleSeconds);
  }
  front->topSegmentTypeControl()->setCurrentType(0);
  settle(kSettleSeconds);
}

// The reviews home and a member's page made afresh while the bookstore is
// away, as after a start without network: each shows what its cache holds
// before any reply, its rows laid out at the screen's full width (the
// controls say "# full-width" and carry the first and last rows).
void tourOfflineStart(pf::MainLoop& loop, const pf::Ref<QVMainTabBarController>& root, const std::string& server,
                      const TourShoot& shoot, std::ostream& err) {
  constexpr int kAwaySeconds = 5;
  constexpr double kTipGoneSeconds = 4;
  auto settle = [&loop](double seconds) {
    loop.settle();
    loop.advance(seconds);
    loop.settle();
  };
  auto reviewsTab = tabNavigationOf(root, 2);
  if (!reviewsTab || reviewsTab->viewControllers().empty()) {
    err << "offline start: no reviews tab\n";
    return;
  }
  const auto home = reviewsTab->viewControllers().front();
  root->setSelectedIndex(2);
  reviewsTab->popToRootViewControllerAnimated(false);
  settle(kSettleSeconds);
  if (!tourBookstoreAway(loop, server, kAwaySeconds)) {
    err << "offline start: the bookstore could not be asked to go away\n";
    return;
  }
  struct Start {
    const char* file;
    const char* what;
    const char* screen;
    pf::Value parameter;
    bool asRoot;
  };
  const Start starts[] = {
      {"134-reviews-home-offline-start.png", "the reviews home made without the bookstore: its cached list",
       "QVBookReviewsViewController", pf::Value(), true},
      {"135-reviews-person-offline-start.png", "a member's page opened without the bookstore: its cached list",
       "QVBookReviewsPersonContainerViewController",
       pf::Value(pf::Dictionary{{"iUserId", int64_t{900001}}, {"iFrom", 9}}), false},
  };
  for (const auto& start : starts) {
    auto screen = QVControllerManager::shareManager()->controllerWithClassName_parameter(start.screen, start.parameter);
    if (!screen) {
      err << start.file << ": no screen of class " << start.screen << "\n";
      continue;
    }
    if (start.asRoot) {
      reviewsTab->setViewControllers({screen});
    } else {
      reviewsTab->pushViewController_animated(screen, false);
    }
    // Its request refused, and the tip its list shows for that gone.
    auto base = pf::cast<QVBaseViewController>(screen);
    for (int i = 0; i < 100 && base && base->isLoadding(); ++i) settle(0.1);
    settle(kTipGoneSeconds);
    shoot(start.file, start.what, QVTourSteps::rowReport(*screen) + "# full-width\n");
    reviewsTab->setViewControllers({home});
    settle(kSettleSeconds);
  }
  if (!tourBookstoreBack(loop, kAwaySeconds + 20.0)) err << "offline start: the bookstore did not come back\n";
  root->setSelectedIndex(0);
  settle(kSettleSeconds);
}


// What the program gives the tour's steps: its loop's clock, the shell's
// camera and pointer, and the bookstore it talks to.
class ProgramTour : public QVTour {
 public:
  ProgramTour(pf::MainLoop& loop, pf::shell::Host& host, pf::Size points, std::string server, std::ostream& err)
      : loop_(loop), host_(host), points_(points), server_(std::move(server)), err_(err) {}
  std::function<void(const std::string&, const std::string&, const std::string&)> camera;

  void wait(double seconds) override {
    loop_.settle();
    loop_.advance(seconds);
    loop_.settle();
  }
  void advance(double seconds) override { loop_.advance(seconds); }
  void waitUntil(const std::function<bool()>& done, double seconds) override { loop_.runUntil(done, seconds); }
  void shoot(const std::string& picture, const std::string& what, const std::string& extra) override {
    camera(picture, what, extra);
  }
  bool logIn() override { return tourLogin(loop_); }
  pf::Size points() override { return points_; }
  void press(const pf::Point& at) override { host_.mouseDown(at, false, loop_.now()); }
  void move(const pf::Point& to) override { host_.mouseMove(to, false, loop_.now()); }
  void release(const pf::Point& at) override { host_.mouseUp(at, loop_.now()); }
  std::string server() override { return server_; }
  pf::Value post(const pf::Dictionary& params) override { return tourPost(loop_, params); }
  void steer(const std::string& command, const std::vector<std::pair<std::string, std::string>>& fields) override {
    auto request = pf::net::Request::requestWithURL(server_ + "/_bookstore/" + command);
    for (const auto& [name, value] : fields) request->setPostValue(name, value);
    request->start();
    loop_.runUntil([&] { return request->isFinished(); }, 20);
  }
  void report(const std::string& text) override { err_ << text << "\n"; }

 private:
  pf::MainLoop& loop_;
  pf::shell::Host& host_;
  pf::Size points_;
  std::string server_;
  std::ostream& err_;
};
}  // namespace

// Every folder's pushed screens, each by its three routes.
static void registerRouteSteps() {
  registerBookshelfRoutesTour();
  registerBookshelfNearbyRoutesTour();
  registerCloudRoutesTour();
  registerStoreRoutesTour();
  registerPersonalRoutesTour();
  registerReviewsRoutesTour();
}

int runSnapshotTour(const std::string& folder, const pf::shell::Options& shell, const QuorvinaOptions& options,
                    std::ostream& out, std::ostream& err) {
  if (!pf::FileManager::createDirectory(folder, true)) {
    err << "--snapshot " << folder << ": cannot make the folder\n";
    return 1;
  }
  // A fresh home, so the tour shows a first launch, and a keychain of its own.
  // QV_TOUR_HOME names an empty folder to use instead, which then stays for a
  // script to read what the tour left there.
  const char* keptHome = std::getenv("QV_TOUR_HOME");
  std::string scratch = (std::filesystem::temp_directory_path() / "quorvina-tour-XXXXXX").string();
  if (keptHome != nullptr && *keptHome != 0) {
    scratch = keptHome;
    if (!pf::FileManager::createDirectory(scratch, true)) {
      err << "QV_TOUR_HOME " << scratch << ": cannot make the folder\n";
      return 1;
    }
  } else if (::mkdtemp(scratch.data()) == nullptr) {
    err << "cannot make a scratch home\n";
    return 1;
  }
  const bool keepHome = keptHome != nullptr && *keptHome != 0;
  pf::Sandbox::setHome(scratch + "/home");
  pf::Keychain::setStorePath(scratch + "/keychain.plist");
  auto& loop = pf::MainLoop::main();
  loop.useVirtualClock();

  QuorvinaOptions tourOptions = options;
  if (tourOptions.server.empty()) tourOptions.server = kTourServer;
  pf::Ref<QVAppDelegate> delegate;
  pf::shell::launch(shell, [&](const std::vector<std::string>&) -> pf::Ref<pf::ApplicationDelegate> {
    delegate = makeQuorvinaDelegate(tourOptions, err);
    return delegate;
  });
  if (!delegate) {
    if (!keepHome) pf::FileManager::removeItem(scratch);
    return 1;
  }
  auto wait = [&loop](double seconds) {
    loop.settle();
    loop.advance(seconds);
    loop.settle();
  };
  wait(kSettleSeconds);

  std::istringstream noInput;
  pf::shell::Host host(shell.points, shell.points, noInput, out);
  std::vector<std::string> written;
  auto shootWith = [&](const std::string& file, const std::string& what, const std::string& extraControls) {
    const std::string path = folder + "/" + file;
    if (host.writeSnapshot(path)) {
      std::ofstream(path + ".controls") << controlsReport() << textsReport() << extraControls;
      written.push_back(file);
      out << path << "  " << what << "\n";
    } else {
      err << path << ": cannot write the picture\n";
    }
  };
  auto shoot = [&](const std::string& file, const std::string& what) { shootWith(file, what, std::string()); };
  auto missing = [&](const std::string& cls, const std::string& what) {
    err << what << ": no screen of class " << cls << " in this build\n";
  };
  ProgramTour tour(loop, host, shell.points, serverRoot(tourOptions.server), err);
  tour.camera = shootWith;

  // With a book to read, the pictures are of its pages only.
  if (!options.readBook.empty()) {
    wait(kSettleSeconds);
    pf::Ref<QVBaseReaderViewController> reader;
    for (const auto& controller : pf::ui::presentedChain()) {
      if (auto r = std::dynamic_pointer_cast<QVBaseReaderViewController>(controller)) reader = r;
    }
    if (!reader) {
      err << "--read " << options.readBook << ": no reading screen\n";
    } else {
      shoot("01-reader-first.png", "the book's page where reading starts");
      // A first opening shows the reader tip, which takes every touch until
      // it goes by itself after five seconds.
      wait(QVReaderTipView::kDefaultAutoDismissDelay + kSettleSeconds);
      // The next page as a reader reaches it: a drag from right to left
      // across the middle of the page, through the shell's mouse.
      const pf::Point from{shell.points.width * 0.85, shell.points.height * 0.5};
      const pf::Point to{shell.points.width * 0.1, shell.points.height * 0.5};
      constexpr int kSteps = 10;
      host.mouseDown(from, false, loop.now());
      for (int i = 1; i <= kSteps; ++i) {
        loop.advance(0.025);
        const double f = double(i) / kSteps;
        host.mouseMove({from.x + (to.x - from.x) * f, from.y}, false, loop.now());
      }
      host.mouseUp(to, loop.now());
      wait(kSettleSeconds);
      shoot("02-reader-next.png", "the page after it, turned by a drag");
      // The note editor over the page, a note typed, as the selection's
      // menu opens it; left without storing.
      pf::Ref<pf::ui::NavigationController> noteNavigation;
      if (auto writer = QVWriteNoteViewController::writerWithNavigationController(&noteNavigation)) {
        writer->setContent("学而时习之，不亦说乎？有朋自远方来，不亦乐乎？");
        writer->setNote("温故而知新，可以为师矣。");
        reader->presentViewController_animated_completion(noteNavigation, false, nullptr);
        wait(kSettleSeconds);
        shoot("03-reader-note.png", "the note editor over the page, a note typed");
        reader->dismissViewControllerAnimated_completion(false, nullptr);
        wait(kSettleSeconds);
      }
      reader->close();
      wait(kSettleSeconds);
    }
  } else {
  // The guide of the first launch, then out of the way as after its last page.
  auto window = delegate->window();
  pf::Ref<pf::ui::View> guide;
  for (const auto& view : window->subviews()) {
    if (view->className() == QVAppDelegate::kGuideClassName) guide = view;
  }
  if (guide) {
    shoot("01-guide.png", "first-start guide");
    guide->removeFromSuperview();
    wait(kSettleSeconds);
  } else {
    missing(QVAppDelegate::kGuideClassName, "first-start guide");
  }

  auto manager = QVControllerManager::shareManager();
  auto root = manager->rootViewController();
  const char* tabs[] = {"02-tab-shelf.png", "03-tab-store.png", "04-tab-reviews.png", "05-tab-personal.png"};
  for (size_t i = 0; i < 4 && root; ++i) {
    root->setSelectedIndex(i);
    wait(kSettleSeconds);
    shoot(tabs[i], "tab " + std::to_string(i));
  }

  // Settings on the personal tab, about and help over it.
  auto personal = tabNavigationOf(root, 3);
  struct Screen {
    const char* cls;
    const char* file;
    const char* what;
  } screens[] = {{"QVSetViewController", "06-settings.png", "settings"},
                 {"QVAboutViewController", "07-about.png", "about"},
                 {"QVPersonHelpViewController", "08-help.png", "help"}};
  for (const auto& screen : screens) {
    auto controller = personal ? manager->controllerWithClassName(screen.cls) : nullptr;
    if (!controller) {
      missing(screen.cls, screen.what);
      continue;
    }
    personal->pushViewController_animated(controller, false);
    wait(kSettleSeconds);
    shoot(screen.file, screen.what);
    personal->popToRootViewControllerAnimated(false);
    wait(kSettleSeconds);
  }

  // The shelf's steps, from its first start to its add-books screens.
  registerBookshelfTour();
  QVTourSteps::runAll(tour);

  // The personal centre's screens, then the store's.
  registerPersonalTour();
  registerStoreTour();
  registerStoreWebTour();
  QVTourSteps::runAll(tour);

  // Screens that load from the bookstore, met while it is away (it closes
  // its port for a few seconds when asked on its control path: refused
  // connections, as a user meets them) and after it came back and the
  // user tapped the state's button: the store's front page and rankings
  // (pulled to load again), a ranking's whole list and the messages.
  tourOutages(loop, host, root, tourOptions.server, shootWith, err);

  registerStoreSearchTour();
  QVTourSteps::runAll(tour);

  if (root) {
    root->setSelectedIndex(0);
    wait(kSettleSeconds);
    auto sheet = QVMenuSheet::sheetWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
        pf::String("排序方式"), {}, pf::String("取消"), std::nullopt,
        std::vector<pf::String>{"按时间排序", "按分组排序", "快速分组"});
    if (sheet) {
      sheet->showInView(root->view());
      wait(kSettleSeconds);
      shoot("09-menu-sheet.png", "menu sheet");
      sheet->tappedCancel();
      wait(kSettleSeconds);
    }
  }

  // The share sheet over the reading screen: the sample book opened as
  // --read opens one, its tip gone by itself, and its share button pressed.
  {
    const std::string sample = pf::Bundle::mainBundle()->resourcePath() + "/books/lunyu.epub";
    pf::Ref<QVReaderViewController> reader;
    if (pf::FileManager::fileExists(sample) && readBookOnShelf(sample, nullptr)) {
      wait(QVReaderTipView::kDefaultAutoDismissDelay + kSettleSeconds);
      for (const auto& controller : pf::ui::presentedChain()) {
        if (auto r = std::dynamic_pointer_cast<QVReaderViewController>(controller)) reader = r;
      }
    }
    if (reader) {
      reader->shareBtnClicked(nullptr);
      wait(kSettleSeconds);
      shoot("13-share-sheet.png", "share sheet over the reading screen");
      for (const auto& view : delegate->window()->subviews()) {
        if (auto sheet = std::dynamic_pointer_cast<QVActivitySheet>(view)) sheet->tappedCancel();
      }
      wait(kSettleSeconds);
      reader->close();
      wait(kSettleSeconds);
    } else {
      missing("QVReaderViewController", "share sheet over the reading screen");
    }
  }

  // The reading trace of the sample book from the reader's footprint
  // button: marks on three days, the circle mid-sweep; then the book read
  // through, the finish row in the timeline and the circle at its end.
  {
    const std::string sample = pf::Bundle::mainBundle()->resourcePath() + "/books/lunyu.epub";
    pf::Ref<QVReaderViewController> reader;
    if (pf::FileManager::fileExists(sample) && readBookOnShelf(sample, nullptr)) {
      wait(QVReaderTipView::kDefaultAutoDismissDelay + kSettleSeconds);
      for (const auto& controller : pf::ui::presentedChain()) {
        if (auto r = std::dynamic_pointer_cast<QVReaderViewController>(controller)) reader = r;
      }
    }
    auto book = reader && reader->contentViewController() ? reader->contentViewController()->readBook() : nullptr;
    if (book) {
      const double day = 86400;
      const double now = pf::Date::now().timeIntervalSince1970();
      struct TourMark {
        int type;
        double ago;
        int chapter;
        const char* text;
        const char* note;
      } marks[] = {{2, 0.2, 3, "学而时习之，不亦说乎？", "温故而知新，可以为师矣。"},
                   {1, 0.25, 2, "有朋自远方来，不亦乐乎？", ""},
                   {3, 3.1, 2, "人不知而不愠，不亦君子乎？", ""},
                   {2, 3.3, 1, "吾日三省吾身", "为人谋而不忠乎？"},
                   {3, 6.5, 1, "巧言令色，鲜矣仁。", ""}};
      for (const auto& m : marks) {
        auto mark = pf::make<QVBookMark>();
        mark->setBookId(book->bookId());
        mark->setType(m.type);
        mark->setChapterIndex(m.chapter);
        mark->setElementStartIndex(int32_t(m.ago * 10));
        mark->setElementEndIndex(m.type == QVBookMark::kTypeBookmark ? 0 : int32_t(m.ago * 10) + 6);
        mark->setText(m.text);
        mark->setNoteText(m.note);
        mark->setAddTime(now - m.ago * day);
        mark->setModifyTime(now - m.ago * day);
        mark->setStatusForSync(QVBookMark::kSyncAdded);
        mark->saveToDatabase();
      }
      book->setFirstReadTime(now - 9 * day);
      book->setReadProgress(0.64f);
      reader->footPrintBtnClicked(nullptr);
      loop.settle();
      loop.advance(0.4 + 0.7);  // the presentation, then half the sweep
      loop.settle();
      shoot("64-personal-trace-sweep.png", "the reading trace mid-sweep: marks on three days");
      auto navigation = reader->presentedViewController();
      if (navigation) navigation->dismissViewControllerAnimated_completion(false, nullptr);
      wait(kSettleSeconds);
      pf::UserDefaults::standardUserDefaults()->setBool(true, book->bookId().utf8());
      book->setReadFinishedTime(now - 0.1 * day);  // after every mark: the finish row on top
      reader->footPrintBtnClicked(nullptr);
      wait(kSettleSeconds + 2);
      shoot("65-personal-trace-finished.png", "the reading trace of a finished book: the finish row and the review button");
      if ((navigation = reader->presentedViewController())) navigation->dismissViewControllerAnimated_completion(false, nullptr);
      wait(kSettleSeconds);
      reader->close();
      wait(kSettleSeconds);
    } else {
      missing("QVReaderViewController", "the reading trace");
    }
  }

  // Taking a book from a nearby reader and people nearby; sharing; the
  // community's screens; the cloud shelf, the reviews tab's home and the
  // search over shelf and cloud; a borrowed book read and noted, its note
  // then held by the bookstore.
  registerBookshelfNearbyTour();
  registerShareTour();
  registerReviewsTour();
  registerCloudTour();
  registerReviewsHomeTour();
  registerCloudSearchTour();
  registerCloudSyncTour();
  QVTourSteps::runAll(tour);

  // The steps the feature folders own: their pushed screens reached by
  // several routes, each checked between the bars.
  registerRouteSteps();
  QVTourSteps::runAll(tour);
  tourOfflineStart(loop, QVControllerManager::shareManager()->rootViewController(), tourOptions.server, shootWith,
                   err);
  }

  std::ofstream index(folder + "/index.txt");
  for (const auto& file : written) index << file << "\n";
  pf::Application::sharedApplication()->terminate();
  loop.settle();
  if (!keepHome) pf::FileManager::removeItem(scratch);
  return written.empty() ? 1 : 0;
}
