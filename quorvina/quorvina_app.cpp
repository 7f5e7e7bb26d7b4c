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
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "foundation/qv_version_manager.h"
#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_base_view_controller.h"
#include "app/shell/qv_guide_view.h"
#include "app/shell/qv_helper_view.h"
#include "app/shell/qv_person_help_view_controller.h"
#include "app/shell/shell_classes.h"
#include "app/services/qv_location.h"
#include "app/services/qv_motion.h"
#include "app/services/qv_push_service.h"
#include "app/services/qv_stand_in.h"
#include "app/services/qv_wifi_network.h"
#include "app/screens/qv_navigation.h"
#include "app/screens/qv_tour.h"
#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/bookshelf_tour.h"
#include "bookshelf/nearby/bookshelf_nearby_tour.h"
#include "cloud/cloud_tour.h"
#include "personal/personal_tour.h"
#include "reviews/reviews_tour.h"
#include "store/store_tour.h"
#include "bookshelf/qv_bs_group_collection_controller.h"
#include "bookshelf/nearby/bookshelf_nearby_classes.h"
#include "bookshelf/nearby/qv_sb_personal_view_controller.h"
#include "bookshelf/nearby/qv_share_book_controller.h"
#include "bookshelf/nearby/qv_steal_view_controller.h"
#include "bookshelf/qv_bs_view_controller.h"
#include "foundation/qv_global.h"
#include "model/qv_ebook_group.h"
#include "service/qv_download_handler.h"
#include "service/qv_download_manager.h"
#include "bookshelf/import/bookshelf_import_classes.h"
#include "bookshelf/wifi/bookshelf_wifi_classes.h"
#include "bookshelf/wifi/qv_bs_add_ebooks_view_controller.h"
#include "bookshelf/wifi/qv_http_uploader_manager.h"
#include "cloud/qv_bs_app_store_view_controller.h"
#include "cloud/qv_bs_cloud_search_view_controller.h"
#include "cloud/qv_bs_cloud_book_container.h"
#include "cloud/qv_bs_cloud_view_controller.h"
#include "cloud/qv_cloud_sync_manager.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "personal/personal_classes.h"
#include "personal/qv_collection_book_view_controller.h"
#include "personal/qv_my_note_view_controller.h"
#include "personal/qv_notification_view_controller.h"
#include "personal/qv_person_note_detail_view_controller.h"
#include "personal/qv_experience_detail_view_controller.h"
#include "personal/qv_person_history_view_controller.h"
#include "personal/qv_book_trace_view_controller.h"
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
#include "reviews/qv_book_reviews_card_view.h"
#include "reviews/qv_book_reviews_data_manager.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/qv_book_reviews_reply_view_controller.h"
#include "reviews/qv_book_reviews_send_view_controller.h"
#include "reviews/qv_book_reviews_detail_view_controller.h"
#include "reviews/qv_book_reviews_more_view_controller.h"
#include "reviews/qv_book_reviews_person_view_controller.h"
#include "reviews/qv_book_reviews_search_view_controller.h"
#include "reviews/qv_book_reviews_table_view_controller.h"
#include "reviews/qv_book_reviews_view_controller.h"
#include "reviews/reviews_classes.h"
#include "platform/net/image_cache.h"
#include "platform/net/request.h"
#include "service/qv_command.h"
#include "service/qv_http_client.h"
#include "service/qv_service_classes.h"
#include "share/qv_activity_sheet.h"
#include "share/qv_share_to_frends_view_controller.h"
#include "share/share_classes.h"
#include "store/qv_book_detail_view_controller.h"
#include "store/qv_category_list_view_controller.h"
#include "store/qv_shopping_car_btn.h"
#include "store/qv_store_bd_cells.h"
#include "store/qv_store_book_info_model.h"
#include "store/qv_store_book_list_view_controller.h"
#include "store/store_classes.h"
#include "store/purchase/qv_iap_pay_procedures.h"
#include "store/purchase/qv_purchase_prompt_alert.h"
#include "store/purchase/store_purchase_classes.h"
#include "store/web/qv_book_store_view_controller.h"
#include "store/web/qv_hot_word_view_controller.h"
#include "store/web/qv_search_history.h"
#include "store/web/qv_search_result_view_controller.h"
#include "store/web/qv_category_view_controller.h"
#include "store/web/qv_subject_view_controller.h"
#include "store/web/store_web_classes.h"
#include "platform/store/local_store_backend.h"
#include "ui/qv_menu_sheet.h"
#include "ui/qv_navigation_bar_button.h"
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


// Shelf rows of every kind and state for the tour's pictures of the shelf,
// newest first: a preset book, an imported TXT and PDF, store books with the
// bookstore's covers (read, downloading at 45%, paused, borrowed, expired).
void seedTourShelf(const std::string& root) {
  auto db = QVDatabaseManager::defaultManager();
  const double now = pf::Date::now().timeIntervalSince1970();
  const double day = 86400;
  struct Row {
    const char* productId;
    const char* name;
    int type;
    int importType;
    int state;
    float progress;
    float read;
    double borrowStart;
  };
  const Row rows[] = {
      {"preset-lunyu", "论语", 1, QVEBook::kImportTypePreset, 4, 1, 0.6f, 0},
      {"诗经选.txt", "诗经选", 1, QVEBook::kImportTypeTxt, 4, 1, 0.2f, 0},
      {"地图册.pdf", "地图册", 1, QVEBook::kImportTypePdf, 4, 1, 0, 0},
      {"10002", "孟子（选）", 1, QVEBook::kImportTypeStore, 4, 1, 0.35f, 0},
      {"10003", "道德经（选）", 1, QVEBook::kImportTypeStore, 2, 0.45f, 0, 0},
      {"10004", "庄子（选）", 1, QVEBook::kImportTypeStore, 3, 0.3f, 0, 0},
      {"10006", "宋诗一百首（选）", 2, QVEBook::kImportTypeStore, 4, 1, 0.1f, now - day},
      {"10001", "论语", 2, QVEBook::kImportTypeStore, 4, 1, 0.8f, now - 8 * day},
      {"10005", "唐诗三百首（选）", 0, QVEBook::kImportTypeStore, 4, 1, 0, 0},
  };
  double time = now;
  for (const Row& row : rows) {
    auto book = QVEBook::buildEbook();
    book->setBookId(row.productId);
    book->setName(row.name);
    book->setType(row.type);
    book->setImportType(row.importType);
    const bool imported = row.importType == QVEBook::kImportTypeTxt || row.importType == QVEBook::kImportTypePdf;
    book->setImported(imported ? 1 : 0);
    book->setImportPath(imported ? row.productId : "");
    book->setCover(row.importType == QVEBook::kImportTypePreset
                       ? std::string("IPHONE_BOOKSHELF_DEFAULT")
                       : root + "/files/covers/cover_g_" + row.productId + ".png");
    book->setDownloadState(row.state);
    book->setDownloadProgress(row.progress);
    book->setReadProgress(row.read);
    book->setBorrowCreateTime(row.borrowStart);
    book->setBorrowDuration(row.borrowStart > 0 ? 7 * day : 0);
    book->setOperationTime(time -= 60);
    int64_t id = 0;
    if (!db->insertModelWithWithObject(book, &id)) continue;
    book->set_id(int32_t(id));
    if (row.state == 2) {
      // A download under way, held at its fraction: its handler is known to
      // the download manager, its request stopped at once.
      auto handler = pf::make<QVDownloadHandler>(&QVDownloadHandler::initDownloadHandlerWithURL, std::nullopt);
      QVDownloadManager::defaultManager()->startDwonloadBookWithBook_delegate(book, handler);
      QVDownloadManager::defaultManager()->pauseDownloadWithBookId(row.productId);
      book->setDownloadState(row.state);
      book->setDownloadProgress(row.progress);
      db->updateModelWithModelObject(book);
    }
  }
}

// The group of store books opened over the shelf, its name being edited, in
// edit mode with a book chosen, and the group picker with its new-group
// alert; the shelf is left as it was.
void tourOpenedGroup(QVBSViewController& shelf, const std::function<void(double)>& wait,
                     const std::function<void(const std::string&, const std::string&)>& shoot) {
  const auto& items = shelf.booksArray();
  size_t row = 0;
  while (row < items.size() && !(items[row]->isGrouped() && items[row]->groupId() > 0)) ++row;
  if (row == items.size()) return;
  shelf.tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(int64_t(row), 0));
  wait(kSettleSeconds);
  auto group = shelf.expandGroupController();
  if (!group || group->booksArray().empty()) return;
  shoot("21-shelf-group-open.png", "an opened shelf group");
  const pf::String name = group->textView()->text();
  group->textView()->becomeFirstResponder();
  wait(kSettleSeconds);
  shoot("22-shelf-group-rename.png", "an opened group's name being edited");
  group->textView()->resignFirstResponder();
  group->textView()->setText(name);
  wait(kSettleSeconds);
  group->setLongPressEditing(true);
  group->selectedDic()->setListForKey(group->currentIndexPath(), {group->booksArray().front()});
  group->collectionView()->reloadData();
  wait(kSettleSeconds);
  shoot("23-shelf-group-edit.png", "an opened group in edit mode, a book chosen");
  group->moveButtonClicked(nullptr);
  wait(kSettleSeconds);
  pf::Ref<QVBSGroupCollectionController> picker;
  for (const auto& controller : pf::ui::presentedChain()) {
    auto navigation = std::dynamic_pointer_cast<pf::ui::NavigationController>(controller);
    if (navigation && !navigation->viewControllers().empty()) {
      picker = std::dynamic_pointer_cast<QVBSGroupCollectionController>(navigation->viewControllers().front());
    }
  }
  if (picker) {
    shoot("24-shelf-group-picker-list.png", "the group picker over the shelf group");
    picker->tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(int64_t(picker->booksArray().size()), 0));
    wait(kSettleSeconds);
    shoot("24-shelf-group-picker.png", "the group picker and its new-group alert");
    if (auto alert = picker->newGroupAlert()) alert->dismissWithClickedButtonIndex_animated(0, false);
    picker->dismiss(nullptr);
    wait(kSettleSeconds);
  }
  shelf.editedGroupCollectionView_selectedDictionary(*group, group->selectedDic());
  wait(kSettleSeconds);
}

// The shelf in edit mode with everything chosen, a group's delete
// confirmation with its check box, and the expiry question of a borrowed
// book in the opened ungrouped item; the shelf leaves edit mode after.
void tourShelfEditing(QVBSViewController& shelf, const std::function<void(double)>& wait,
                      const std::function<void(const std::string&, const std::string&)>& shoot) {
  auto answerAlert = [&wait] {
    auto prompts = pf::ui::ModalPrompt::queue();
    if (!prompts.empty()) prompts.front()->dismissWithClickedButtonIndex_animated(0, false);
    wait(kSettleSeconds);
  };
  if (!shelf.editing()) shelf.setEditing(true);
  shelf.selectAll(nullptr);
  wait(kSettleSeconds);
  shoot("44-shelf-editing.png", "the shelf in edit mode, every book chosen");
  const auto& items = shelf.booksArray();
  size_t row = 0;
  while (row < items.size() && !(items[row]->isGrouped() && items[row]->groupId() > 0)) ++row;
  if (row < items.size()) {
    if (auto cell = shelf.collectionView()->cellForItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(int64_t(row), 0))) {
      shelf.deleteCollectionCell(*cell);
      wait(kSettleSeconds);
      shoot("45-shelf-delete-group.png", "deleting a group: the confirmation and its check box");
      answerAlert();
    }
  }
  shelf.setEditing(false);
  wait(kSettleSeconds);
  if (items.empty() || items.front()->groupId() != QVBSBook::kUngroupedGroupId) return;
  shelf.tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(0, 0));
  wait(kSettleSeconds);
  auto group = shelf.expandGroupController();
  if (!group) return;
  const auto& books = group->booksArray();
  for (size_t i = 0; i < books.size(); ++i) {
    const auto& book = books[i]->eBook();
    const double now = pf::Date::now().timeIntervalSince1970();
    if (!book || book->type() != 2 || now - book->borrowCreateTime() <= book->borrowDuration()) continue;
    group->tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(int64_t(i), 0));
    wait(kSettleSeconds);
    shoot("46-shelf-group-expired.png", "an expired borrowed book in an opened group: return or buy");
    answerAlert();
    break;
  }
  shelf.dismissGroupCollectionView_selectedDictionary(*group, group->selectedDic());
  wait(kSettleSeconds);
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

// A browser's connection to the Wi-Fi transfer server on 127.0.0.1, asking
// for the upload page; -1 when it cannot connect. The caller closes it.
static int tourConnect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  return fd;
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
    // The user's tap on the state's button, through the shell.
    if (const auto& information = screen->informationView()) {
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

}  // namespace

// Every folder's tour steps, once.
static void registerTourSteps() {
  static bool done = false;
  if (done) return;
  done = true;
  registerBookshelfTour();
  registerBookshelfNearbyTour();
  registerCloudTour();
  registerStoreTour();
  registerPersonalTour();
  registerReviewsTour();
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
  // Web pages and the data their scripts ask for take a few rounds.
  auto waitForPage = [&wait] {
    for (int i = 0; i < 4; ++i) wait(kSettleSeconds);
  };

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


  // The shelf at its first start: its two newcomer guides (each tapped
  // away), the strip filled by the bookstore and, as a failed request
  // leaves it, with the covers it remembered; the more menu in each sort
  // mode, the add-books sheet, and the choice an expired borrowed book
  // offers (a row of its own, taken away again).
  {
    auto tab = tabNavigationOf(root, 0);
    auto shelf = tab && !tab->viewControllers().empty()
                     ? std::dynamic_pointer_cast<QVBSViewController>(tab->viewControllers().front())
                     : nullptr;
    if (shelf && shelf->showView()) {
      root->setSelectedIndex(0);
      wait(kSettleSeconds);
      const pf::Point middle{shell.points.width / 2, shell.points.height / 2};
      for (const char* file : {"40-shelf-guide-cloud.png", "40-shelf-guide-nearby.png"}) {
        if (!shelf->newcomerGuide()) break;
        shoot(file, "the shelf's newcomer guide");
        host.mouseDown(middle, false, loop.now());
        host.mouseUp(middle, loop.now());
        wait(kSettleSeconds);
      }
      shoot("41-shelf-strip.png", "the shelf's strip filled by the bookstore");
      auto strip = shelf->showView();
      const auto recommended = strip->recommendArray(), freeToday = strip->freeArray(), lent = strip->borrowArray();
      strip->setRecommendArray({});
      strip->setFreeArray({});
      strip->setBorrowArray({});
      wait(kSettleSeconds);
      shoot("41-shelf-strip-offline.png", "the strip without the bookstore: its remembered covers");
      strip->setRecommendArray(recommended);
      strip->setFreeArray(freeToday);
      strip->setBorrowArray(lent);
      const int64_t mode = QVGlobal::getBookshelfSortedMode();
      const char* menus[] = {"42-shelf-more-by-time.png", "42-shelf-more-by-group.png", "42-shelf-more-quick.png"};
      for (int64_t shown = 0; shown < 3; ++shown) {
        QVGlobal::setBookshelfSortedMode(shown);
        shelf->showMenu(nullptr);
        wait(kSettleSeconds);
        shoot(menus[shown], "the shelf's more menu");
        shelf->moreView()->dismiss();
        wait(kSettleSeconds);
      }
      QVGlobal::setBookshelfSortedMode(mode);
      shelf->showActionSheet();
      wait(kSettleSeconds);
      shoot("42-shelf-add-books.png", "the shelf's add-books sheet");
      shelf->actionSheet()->tappedCancel();
      wait(kSettleSeconds);
      auto expired = QVEBook::buildEbook();
      const double now = pf::Date::now().timeIntervalSince1970();
      expired->setBookId("10001");
      expired->setName("论语");
      expired->setType(2);
      expired->setImportType(QVEBook::kImportTypeStore);
      expired->setCover(serverRoot(tourOptions.server) + "/files/covers/cover_g_10001.png");
      expired->setDownloadState(4);
      expired->setDownloadProgress(1);
      expired->setBorrowCreateTime(now - 8 * 86400);
      expired->setBorrowDuration(7 * 86400);
      expired->setOperationTime(now);
      auto db = QVDatabaseManager::defaultManager();
      int64_t id = 0;
      if (db->insertModelWithWithObject(expired, &id)) {
        expired->set_id(int32_t(id));
        shelf->refreshBookShelf();
        wait(kSettleSeconds);
        shelf->tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(0, 0));
        wait(kSettleSeconds);
        shoot("43-shelf-expired.png", "an expired borrowed book: return or buy");
        if (auto alert = shelf->expiryAlert()) alert->dismissWithClickedButtonIndex_animated(0, false);
        db->deleteModelWithObject(expired);
        shelf->refreshBookShelf();
        wait(kSettleSeconds);
      }
    } else {
      missing("QVBSViewController", "the shelf's menus and strip");
    }
  }

  // The shelf filled: by time (the strip covered by a drag up, then the end
  // of the grid) and by group.
  auto shelfNavigation = tabNavigationOf(root, 0);
  auto shelf = shelfNavigation && !shelfNavigation->viewControllers().empty()
                   ? std::dynamic_pointer_cast<QVBSViewController>(shelfNavigation->viewControllers().front())
                   : nullptr;
  if (!shelf) {
    missing("QVBSViewController", "the shelf");
  } else {
    root->setSelectedIndex(0);
    seedTourShelf(serverRoot(tourOptions.server));
    shelf->refreshBookShelf();
    wait(kSettleSeconds);
    const pf::Point from{shell.points.width / 2, shell.points.height * 0.75};
    host.mouseDown(from, false, loop.now());
    for (int i = 1; i <= 10; ++i) {
      loop.advance(0.025);
      host.mouseMove({from.x, from.y - 10.0 * i}, false, loop.now());
    }
    host.mouseUp({from.x, from.y - 100}, loop.now());
    wait(kSettleSeconds);
    shoot("10-shelf-by-time.png", "the shelf by time");
    auto grid = shelf->collectionView();
    grid->scrollToItemAtIndexPath_atScrollPosition_animated(
        pf::ui::IndexPath::forItem_inSection(grid->numberOfItemsInSection(0) - 1, 0),
        pf::ui::CollectionViewScrollPosition::Bottom, false);
    wait(kSettleSeconds);
    shoot("11-shelf-by-time-end.png", "the end of the shelf by time");
    auto db = QVDatabaseManager::defaultManager();
    auto classics = pf::make<QVEBookGroup>();
    classics->setName("经典");
    classics->setCTime(pf::Date::now().timeIntervalSince1970());
    classics->setLastOperaTime(classics->CTime());
    int64_t group = 0;
    if (db->insertModelWithWithObject(classics, &group)) {
      for (const auto& book : db->getAllEBooks().value_or(std::vector<pf::Ref<QVEBook>>{})) {
        if (book->importType() != QVEBook::kImportTypeStore || book->type() == 2) continue;
        book->setGroupId(int32_t(group));
        db->updateModelWithModelObject(book);
      }
    }
    QVGlobal::setBookshelfSortedMode(1);
    shelf->refreshBookShelf();
    grid->setContentOffset({0, 0});
    wait(kSettleSeconds);
    shoot("12-shelf-by-group.png", "the shelf by group");
    tourOpenedGroup(*shelf, wait, shoot);
    tourShelfEditing(*shelf, wait, shoot);
  }
  // The add-books screens over the shelf: Wi-Fi transfer with its server
  // listening on the loopback interface (the stand-in's network) and a
  // browser connected, the same screen without a network, and iTunes
  // transfer.
  if (shelfNavigation) {
    root->setSelectedIndex(0);
    QVHTTPUploaderManager::setBindingForTesting("127.0.0.1", {80, 8888, 0});
    QVStandIn::setServiceAnswers(QVWifiNetwork::kService, pf::Dictionary{{"interface", "lo"}, {"ssid", "Quorvina-Home"}});
    auto wifi = std::dynamic_pointer_cast<QVBSAddEbooksViewController>(
        manager->controllerWithClassName_parameter("QVBSAddEbooksViewController", pf::Dictionary{{"transferType", 0}}));
    if (wifi) {
      shelfNavigation->pushViewController_animated(wifi, false);
      wait(kSettleSeconds);
      // A browser opens a connection: the picture turns to its connected form.
      int browser = -1;
      if (wifi->httpManager() && wifi->httpManager()->isRunning()) {
        browser = tourConnect(wifi->httpManager()->httpServerPort());
        auto before = wifi->wifiImageView()->image();
        loop.runUntil([&] { return wifi->wifiImageView()->image() != before; }, 10);
      }
      wait(kSettleSeconds);
      shoot("18-wifi-connected.png", "Wi-Fi transfer, connected");
      if (browser >= 0) ::close(browser);
      wifi->changeWiFiTransferViewWithConnected(false);
      wait(kSettleSeconds);
      shoot("19-wifi-not-connected.png", "Wi-Fi transfer without a network");
      shelfNavigation->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
    } else {
      missing("QVBSAddEbooksViewController", "Wi-Fi transfer");
    }
    QVHTTPUploaderManager::resetBindingForTesting();
    auto itunes = manager->controllerWithClassName_parameter("QVBSAddEbooksViewController",
                                                             pf::Dictionary{{"transferType", 1}});
    if (itunes) {
      shelfNavigation->pushViewController_animated(itunes, false);
      wait(kSettleSeconds);
      shoot("20-itunes-transfer.png", "iTunes transfer");
      shelfNavigation->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
    }
  }

  // The messages on the personal tab: the public list with its unread
  // marks, the reminders' login tip, then the reminders of a reader who
  // registered and logged in at the bookstore.
  if (personal) {
    root->setSelectedIndex(3);
    wait(kSettleSeconds);
    auto openMessages = [&](int segment) -> pf::Ref<pf::ui::ViewController> {
      auto screen = manager->controllerWithClassName_parameter(
          "QVNotificationViewController", pf::Value(pf::Dictionary{{"iCurSegIndex", segment}, {"referType", "personal"}}));
      if (screen) personal->pushViewController_animated(screen, false);
      return screen;
    };
    // The list's request goes out after half a second; its reply comes from
    // the bookstore in real time.
    auto awaitReply = [&](const pf::Ref<pf::ui::ViewController>& screen) {
      wait(kSettleSeconds);
      if (auto messages = std::dynamic_pointer_cast<QVNotificationViewController>(screen)) {
        loop.runUntil([&] { return !messages->isLoadding(); }, 20);
      }
      wait(kSettleSeconds);
    };
    if (auto screen = openMessages(0)) {
      awaitReply(screen);
      shoot("14-messages-public.png", "messages, the public list");
      auto messages = std::dynamic_pointer_cast<QVNotificationViewController>(screen);
      if (messages && messages->iSegmentSwitch()) {
        messages->iSegmentSwitch()->setSelectedSegmentIndex(1);
        messages->segmentedControlValueChanged(messages->iSegmentSwitch().get());
        wait(kSettleSeconds);
        shoot("15-messages-login.png", "messages, reminders before login");
      }
      personal->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
      pf::Ref<pf::ui::ViewController> reminders = tourLogin(loop) ? openMessages(1) : nullptr;
      if (reminders) {
        awaitReply(reminders);
        shoot("16-messages-personal.png", "messages, the reader's reminders");
        personal->popToRootViewControllerAnimated(false);
        wait(kSettleSeconds);
      }
    } else {
      missing("QVNotificationViewController", "messages");
    }
  }

  // The favourites and notes of the tour's reader (logged in above): no
  // favourites, then four with one removed on the screen; the books with
  // notes synced from the reader, and the notes of one book.
  if (personal && QVNavigation::isLogin()) {
    auto post = [&loop](const pf::Dictionary& params) { return tourPost(loop, params); };
    const int64_t favourites[] = {10004, 10003, 10002, 10001};
    for (int64_t id : favourites) post({{"action", "deleteFavorite"}, {"productId", id}});
    root->setSelectedIndex(3);
    // Pushed, and its first page in from the bookstore (in real time).
    auto openPushed = [&](const pf::Ref<pf::ui::ViewController>& screen, const std::function<bool()>& loading) {
      personal->pushViewController_animated(screen, false);
      wait(kSettleSeconds);
      loop.runUntil([&] { return !loading(); }, 20);
      wait(kSettleSeconds);
    };
    if (auto empty = std::dynamic_pointer_cast<QVCollectionBookViewController>(
            QVNavigation::openCollectionViewControllerFromType(3))) {
      openPushed(empty, [&] { return empty->isListLoading(); });
      shoot("67-personal-favourites-empty.png", "favourites, none yet");
      personal->popToRootViewControllerAnimated(false);
      for (int64_t id : favourites) post({{"action", "addFavoriteNew"}, {"productId", id}});
      auto list = std::dynamic_pointer_cast<QVCollectionBookViewController>(
          QVNavigation::openCollectionViewControllerFromType(3));
      if (list) {
        openPushed(list, [&] { return list->isListLoading(); });
        list->iTableView()->layoutIfNeeded();
        auto row = pf::cast<QVCollectionBookCell>(
            list->iTableView()->cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(1, 0)));
        if (row) row->iCollectButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
        loop.runUntil([&] { return !list->isChanging("10003"); }, 20);
        wait(1);
        shoot("68-personal-favourites.png", "favourites, the second one removed");
      }
      personal->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
    } else {
      missing("QVCollectionBookViewController", "favourites");
    }
    // Notes as the reader's sync uploads them, on top of what a former tour left.
    const struct {
      int64_t id;
      int count;
    } noted[] = {{10003, 2}, {10001, 3}};
    for (const auto& book : noted) {
      const pf::Value state = post({{"action", "getBookCloudSyncReadInfo"}, {"productId", book.id}, {"versionTime", 0}});
      const pf::Value data = state.dictionary() ? state.dictionary()->get("data") : pf::Value();
      const int64_t version = data.dictionary() ? data.dictionary()->get("versionTime").integerValue() : 0;
      pf::Array notes;
      const char* passages[] = {"学而时习之，不亦说乎？有朋自远方来，不亦乐乎？",
                                "温故而知新，可以为师矣。",
                                "三人行，必有我师焉。择其善者而从之，其不善者而改之。"};
      const char* comments[] = {"温习与朋友，都是乐事。", "", "处处可学。"};
      for (int i = 0; i < book.count; ++i) {
        notes.add(pf::Dictionary{{"chaptersIndex", 0},
                                 {"characterStartIndex", i * 40},
                                 {"characterEndIndex", i * 40 + 20},
                                 {"callOutInfo", passages[i]},
                                 {"noteInfo", comments[i]},
                                 {"status", 1},
                                 {"clientOperateTime", pf::Date::now().timeIntervalSince1970()}});
      }
      post({{"action", "updateBookCloudSyncReadInfo"},
            {"productId", book.id},
            {"versionTime", version},
            {"markInfo", "[]"},
            {"noteInfo", pf::jsonString(pf::Value(notes)).value_or("[]")}});
    }
    auto notes = std::dynamic_pointer_cast<QVMyNoteViewController>(manager->controllerWithClassName_parameter(
        "QVMyNoteViewController", pf::Value(pf::Dictionary{{"referType", "personal"}})));
    if (notes) {
      openPushed(notes, [&] { return notes->isListLoading(); });
      shoot("69-personal-notes.png", "books with notes");
      if (!notes->iDataArr().empty()) {
        notes->tableView_didSelectRowAtIndexPath(*notes->iTableView(), pf::ui::IndexPath::forRow_inSection(0, 0));
        wait(kSettleSeconds);
        auto book = std::dynamic_pointer_cast<QVPersonNoteDetailViewController>(personal->topViewController());
        if (book) loop.runUntil([&] { return !book->isListLoading(); }, 20);
        wait(kSettleSeconds);
        shoot("69-personal-notes-book.png", "the notes of one book");
      }
      personal->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
    } else {
      missing("QVMyNoteViewController", "notes");
    }
  }

  // The reading experience of the tour's reader: its timeline paged to the
  // closing entry (year rows above it), the experience page with its
  // figures, and a newcomer's empty timeline.
  if (personal && QVNavigation::isLogin()) {
    root->setSelectedIndex(3);
    auto openHistory = [&]() -> pf::Ref<QVPersonHistoryViewController> {
      auto screen = std::dynamic_pointer_cast<QVPersonHistoryViewController>(manager->controllerWithClassName_parameter(
          "QVPersonHistoryViewController", pf::Value(pf::Dictionary{{"referType", "personal"}})));
      if (!screen) return nullptr;
      personal->pushViewController_animated(screen, false);
      wait(kSettleSeconds);
      loop.runUntil([&] { return !screen->isListLoading(); }, 20);
      wait(kSettleSeconds);
      return screen;
    };
    if (auto history = openHistory()) {
      for (int i = 0; i < 5 && history->iHasNextPage(); ++i) {
        history->loadMoreControlDidLoadding(*history->iLoadMoreControl());
        loop.runUntil([&] { return !history->isListLoading(); }, 20);
      }
      wait(kSettleSeconds);
      auto table = history->iTableView();
      table->layoutIfNeeded();
      const double bottom = table->contentSize().height + table->contentInset().bottom - table->bounds().height();
      table->setContentOffset(pf::Point{0, std::max(0.0, bottom)});
      wait(kSettleSeconds);
      shoot("80-personal-history.png", "the reading-experience timeline: year rows and the closing entry");
      history->goToDetaileExprenceDataViewController();
      wait(kSettleSeconds);
      if (auto page = std::dynamic_pointer_cast<QVExperienceDetailViewController>(personal->topViewController())) {
        loop.runUntil([&] { return page->iShareContent().has_value(); }, 20);
        wait(kSettleSeconds);
        shoot("82-personal-experience-page.png", "the reading-experience page");
      }
      personal->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
      // A newcomer: a new account starts without a history at the bookstore.
      const std::string token = QVGlobal::getToken().value_or("");
      auto post = [&loop](const pf::Dictionary& params) { return tourPost(loop, params); };
      post({{"action", "register"}, {"userName", "new-tour-reader"}, {"passWord", "new-tour-pass"}});
      const pf::Value login = post({{"action", "login"}, {"userName", "new-tour-reader"}, {"passWord", "new-tour-pass"},
                                    {"deviceSerialNo", QVUtility::getSecureUDID()}});
      const pf::Value data = login.dictionary() ? login.dictionary()->get("data") : pf::Value();
      if (data.dictionary() && !data.dictionary()->get("token").stringValue().isEmpty()) {
        QVGlobal::setToken(data.dictionary()->get("token").stringValue().utf8());
        if (openHistory()) shoot("81-personal-history-empty.png", "a newcomer's empty reading-experience timeline");
        personal->popToRootViewControllerAnimated(false);
        wait(kSettleSeconds);
        QVGlobal::setToken(token);
      }
    } else {
      missing("QVPersonHistoryViewController", "reading experience");
    }
  }

  // The personal tab logged out, then logged in with its counts and the
  // unread badge (the public messages counted from the start), the photo
  // menu over it; the feedback form empty and filled in.
  if (personal) {
    auto more = std::dynamic_pointer_cast<QVMoreViewController>(personal->viewControllers().front());
    auto reappear = [&] {
      root->setSelectedIndex(0);
      wait(kSettleSeconds);
      root->setSelectedIndex(3);
      personal->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
    };
    if (more) {
      const bool wasIn = QVNavigation::isLogin();
      const std::string token = QVGlobal::getToken().value_or("");
      QVGlobal::setIsLogin(false);
      QVGlobal::setToken(std::string());
      pf::NotificationCenter::defaultCenter()->postNotificationName(didLogoutNotification);
      reappear();
      shoot("92-personal-tab-logged-out.png", "the personal tab, logged out");
      if (wasIn) QVGlobal::setToken(token);
      if (wasIn || tourLogin(loop)) {
        QVGlobal::setIsLogin(true);
        QVGlobal::setPublicNotificationUnReadNum(0);
        QVGlobal::setPublicNotificationUpdateTime(std::string());
        pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
        reappear();
        loop.runUntil([&] { return more->iNoteLabel()->text() != pf::String(QVMoreViewController::kNoCount) &&
                                   !more->badgeText().empty(); }, 20);
        wait(kSettleSeconds);
        shoot("93-personal-tab.png", "the personal tab, logged in: counts and the unread badge");
        more->headerPhotoTapped(nullptr);
        wait(kSettleSeconds);
        if (more->actionSheet()) {
          shoot("94-personal-photo-menu.png", "the avatar's photo menu");
          more->actionSheet()->tappedCancel();
          wait(kSettleSeconds);
        }
      }
    }
    auto form = std::dynamic_pointer_cast<QVSuggestionViewController>(
        manager->controllerWithClassName("QVSuggestionViewController"));
    if (form) {
      personal->pushViewController_animated(form, false);
      wait(kSettleSeconds);
      shoot("95-personal-feedback.png", "the feedback form, empty");
      form->iMainTextView()->becomeFirstResponder();
      form->iMainTextView()->insertText("夜间模式下目录页的字有点暗，希望能调亮一些。");
      form->iTextField()->setText("13812345678");
      form->iMainTextView()->resignFirstResponder();
      wait(kSettleSeconds);
      shoot("96-personal-feedback-filled.png", "the feedback form filled in");
      personal->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
    } else {
      missing("QVSuggestionViewController", "the feedback form");
    }
  }

  // The store: the catalogue of a seed book (a preface and 24 poems).
  {
    auto storeTab = storeTabOf(root);
    auto catalog = storeTab ? manager->controllerWithClassName_parameter(
                                  "QVBookCatalogViewController",
                                  pf::Dictionary{{"productId", "10005"},
                                                 {"bookName", "唐诗三百首（选）(电子书)"},
                                                 {"author", "蘅塘退士 编"}})
                            : nullptr;
    if (catalog) {
      root->setSelectedIndex(1);
      wait(kSettleSeconds);
      storeTab->pushViewController_animated(catalog, false);
      wait(kSettleSeconds);
      shoot("17-store-catalog.png", "a store book's catalogue");
      storeTab->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
    } else {
      missing("QVBookCatalogViewController", "store catalogue");
    }
  }

  // The book detail's cover block, price header and cards as the page will
  // show them: a book on the shelf with reviews (its top, then its reviews),
  // the free book (one green button across the band), a book borrowed onto
  // the shelf (its thirty days).
  {
    auto storeTab = storeTabOf(root);
    // Pushes the book's detail page as the store opens it, once its replies
    // are in.
    auto showDetail = [&](int64_t id) -> pf::Ref<QVBookDetailViewController> {
      auto page = pf::cast<QVBookDetailViewController>(
          QVNavigation::openDetailViewControllerWithProductId_From(std::to_string(id), 0));
      if (!page) return nullptr;
      page->setHidesBottomBarWhenPushed(true);
      storeTab->pushViewController_animated(page, false);
      for (int i = 0; i < 50 && (page->hasPendingRequest() || page->alsoBuy()->otherBookRequest()); ++i) wait(0.2);
      wait(1);
      return page;
    };
    if (storeTab) {
      root->setSelectedIndex(1);
      auto bar = storeTab->navigationBar();
      const auto barImage = bar->backgroundImageForBarMetrics(pf::ui::BarMetrics::Default);
      bar->setBackgroundImage_forBarMetrics(QVUtility::getImage("IPHONE_BG_5"), pf::ui::BarMetrics::Default);
      if (auto detail = showDetail(10002)) {
        shoot("70-store-detail.png", "a store book's detail: cover, price header and cards");
        const auto rows = detail->rows();
        auto titled = std::find_if(rows.begin(), rows.end(), [](const auto& row) {
          auto title = pf::cast<QVStoreBDTitleStyleCell>(row);
          return title && title->titleLabel()->text() == pf::String("名人推荐");
        });
        if (titled != rows.end()) {
          detail->tableView()->scrollToRowAtIndexPath_atScrollPosition_animated(
              pf::ui::IndexPath::forRow_inSection(titled - rows.begin(), 0), pf::ui::TableViewScrollPosition::Top,
              false);
          wait(kSettleSeconds);
          shoot("71-store-detail-reviews.png", "the book's reviews under the floating price header");
        }
      }
      storeTab->popToRootViewControllerAnimated(false);
      if (showDetail(10005)) shoot("72-store-detail-free.png", "the detail of a free book");
      storeTab->popToRootViewControllerAnimated(false);
      if (showDetail(10006)) shoot("73-store-detail-borrow.png", "the detail of a book borrowed onto the shelf");
      storeTab->popToRootViewControllerAnimated(false);
      {
        // The detail's own states: a book the store cannot name, and one put
        // into the cart from its row.
        if (showDetail(987654)) shoot("83-store-detail-no-book.png", "a detail whose book the store cannot name");
        storeTab->popToRootViewControllerAnimated(false);
        if (auto detail = showDetail(10003); detail && detail->shareCell()) {
          detail->addBookToShoppingCar(detail->shareCell()->shoppingCarBtn().get());
          wait(1);
          shoot("84-store-detail-in-cart.png", "a book just put into the cart from its detail");
          QVUtility::deleteBooksWithProductID("10003");
          QVShoppingCarBtn::sharedShoppingCarBtn()->updateBundleNumber();
        }
        storeTab->popToRootViewControllerAnimated(false);
      }
      bar->setBackgroundImage_forBarMetrics(barImage, pf::ui::BarMetrics::Default);
      wait(kSettleSeconds);
    }
  }

  // Buying in-app on the store tab: the store asks the person with the
  // book's title and price; with payments switched off the purchase ends
  // at once with its alert. Each alert is answered by its cancel button.
  if (root && root->viewControllers().size() > 1) {
    auto answerAlert = [&] {
      for (const auto& prompt : pf::ui::ModalPrompt::queue()) {
        const int64_t cancel = prompt->cancelButtonIndex();
        if (cancel >= 0 && cancel < int64_t(prompt->buttons().size())) {
          prompt->buttonTapped(prompt->buttons()[size_t(cancel)].get());
        }
      }
      wait(kSettleSeconds);
    };
    root->setSelectedIndex(1);
    wait(kSettleSeconds);
    QVNavigation::IapBuyBookWithProductId_withDelegate_From("10002", nullptr, 7);
    wait(kSettleSeconds);
    shoot("29-store-purchase-prompt.png", "the store asks to buy a book");
    answerAlert();
    auto local = std::dynamic_pointer_cast<pf::store::LocalStoreBackend>(pf::store::StoreBackend::defaultBackend());
    if (local) {
      local->setPaymentsAllowed(false);
      QVNavigation::IapBuyBookWithProductId_withDelegate_From("10002", nullptr, 7);
      wait(kSettleSeconds);
      shoot("30-store-payments-off.png", "a purchase with payments switched off");
      answerAlert();
      local->setPaymentsAllowed(true);
    }
  }

  // The shopping cart on the store tab: four books put in from their
  // details, of which the one only lent now leaves on opening; the cart
  // emptied, with its recommendations; the search result's empty form.
  {
    auto storeTab = storeTabOf(root);
    auto openCart = [&] {
      auto cart = manager->controllerWithClassName("QVShoppingCarViewController");
      if (!cart) return false;
      cart->setHidesBottomBarWhenPushed(true);
      storeTab->pushViewController_animated(cart, false);
      wait(kSettleSeconds);
      return true;
    };
    if (storeTab) {
      root->setSelectedIndex(1);
      for (int64_t id : {10001, 10002, 10004, 10006}) {
        QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
            "", pf::Value(), pf::Dictionary{{"action", "getBookInfo"}, {"productId", id}},
            [id](pf::net::Request&, const pf::Value& result, const pf::Value&) {
              const pf::Value data = result.dictionary() ? result.dictionary()->get("data") : pf::Value();
              auto detail = QVObject::withDictionary<QVStoreBookInfoModel>(data);
              if (detail && detail->ebook()) {
                QVUtility::addBookIntoCartWith(std::to_string(id), detail->getBookStoreeBookInfo());
              }
            },
            [](pf::net::Request&, const pf::Dictionary&) {});
        wait(kSettleSeconds);
      }
    }
    if (storeTab && openCart()) {
      shoot("52-store-cart.png", "the shopping cart, three books");
      storeTab->popToRootViewControllerAnimated(false);
      for (const auto& id : QVUtility::getCartBooks().keys()) QVUtility::deleteBooksWithProductID(id);
      openCart();
      shoot("53-store-cart-empty.png", "the empty cart and its recommendations");
      storeTab->popToRootViewControllerAnimated(false);
      // A plain screen below the bar stands for the search result.
      auto host = pf::make<QVBaseViewController>();
      host->setEdgesForExtendedLayout(0);
      host->setLeftButton(QVNavigationBarButtonStyleBackWhite);
      host->setTitle_withColor("搜索结果", pf::gfx::Color::whiteColor());
      host->setHidesBottomBarWhenPushed(true);
      storeTab->pushViewController_animated(host, false);
      wait(kSettleSeconds);
      auto empty = manager->controllerWithClassName_parameter("QVGuessYouLikeViewController",
                                                              pf::Dictionary{{"guessUlikeType", 0}});
      if (empty) {
        empty->view()->setFrame(host->view()->bounds());
        host->view()->addSubview(empty->view());
        wait(kSettleSeconds);
        shoot("54-store-search-empty.png", "a search that found nothing, with recommendations");
      }
      storeTab->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
    } else {
      missing("QVShoppingCarViewController", "shopping cart");
    }
  }

  // The store tab's recommendation page and a subject page, filled by the
  // bookstore's page data.
  {
    auto storeTab = storeTabOf(root);
    auto front = storeFrontOf(storeTab);
    if (front) {
      root->setSelectedIndex(1);
      storeTab->popToRootViewControllerAnimated(false);
      if (auto page = front->getSubViwControllerWithType(0)) page->postWebRequest();
      waitForPage();
      shoot("86-store-tab.png", "the store tab's recommendation page");
      auto subject = pf::make<QVSubjectViewController>();
      subject->setSubUrl(pf::String("/store/subject?id=1"));
      subject->setTitle(pf::String("经典重读"));
      subject->setColumnCode(pf::String("iphone40_newBooks"));
      storeTab->pushViewController_animated(subject, false);
      waitForPage();
      shoot("87-store-subject.png", "a subject page of the store");
      storeTab->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
    } else {
      missing("QVBookStoreViewController", "the store tab");
    }
  }

  // The store's book list in four of its styles, pushed as the store's
  // pages open it: a rising-sales ranking (count lines), free today,
  // limited-time borrowing and a category's books by price.
  {
    auto storeTab = storeTabOf(root);
    struct ListShot {
      unsigned style;
      const char* title;
      const char* file;
      const char* what;
    };
    const ListShot lists[] = {
        {3, "飙升榜", "88-store-list-rising.png", "the store's rising-sales ranking"},
        {9, "今日免费", "89-store-list-free.png", "the store's free-today list"},
        {10, "限时借阅", "90-store-list-borrow.png", "the store's limited-time borrowing list"},
        {7, "唐诗", "91-store-list-category.png", "a category's books, dearest first"},
    };
    if (storeTab) {
      root->setSelectedIndex(1);
      for (const auto& shot : lists) {
        auto list = pf::make<QVStoreBookListViewController>();
        list->setBookListStyle(shot.style);
        list->setTitle(shot.title);
        list->setCategoryCat(pf::String("3"));
        list->setDisplayType(4);
        storeTab->pushViewController_animated(list, false);
        for (int i = 0; i < 50 && (list->bookListRequest() || list->bookModelArray().empty()); ++i) wait(0.2);
        wait(1);
        shoot(shot.file, shot.what);
        storeTab->popToRootViewControllerAnimated(false);
        wait(kSettleSeconds);
      }
    } else {
      missing("QVStoreBookListViewController", "store book lists");
    }
  }

  // The store tab's rankings and special-price pages filled by the
  // bookstore.
  {
    auto storeTab = storeTabOf(root);
    auto front = storeFrontOf(storeTab);
    if (front && front->getSubViwControllerWithType(2) && front->getSubViwControllerWithType(1)) {
      root->setSelectedIndex(1);
      storeTab->popToRootViewControllerAnimated(false);
      const struct {
        unsigned type;
        const char* file;
        const char* what;
      } pages[] = {{2, "101-store-ranklist.png", "the store's rankings page"},
                   {1, "102-store-specialoffer.png", "the store's special-price page"}};
      for (const auto& p : pages) {
        front->topSegmentTypeControl()->setCurrentType(p.type);
        waitForPage();
        shoot(p.file, p.what);
      }
      front->topSegmentTypeControl()->setCurrentType(0);
      wait(kSettleSeconds);
    } else {
      missing("QVBandListViewController", "the store's rankings and special-price pages");
    }
  }

  // Screens that load from the bookstore, met while it is away (it closes
  // its port for a few seconds when asked on its control path: refused
  // connections, as a user meets them) and after it came back and the
  // user tapped the state's button: the store's front page and rankings
  // (pulled to load again), a ranking's whole list and the messages.
  tourOutages(loop, host, root, tourOptions.server, shootWith, err);

  // The store's categories: the category page, a sub-category page and a
  // leaf's books sorted by price, dearest first.
  {
    auto storeTab = storeTabOf(root);
    auto front = storeFrontOf(storeTab);
    if (front) {
      root->setSelectedIndex(1);
      storeTab->popToRootViewControllerAnimated(false);
      front->topSegmentTypeControl()->setCurrentType_animation(3, false);
      waitForPage();
      shoot("47-store-categories.png", "the store's categories and their sub-categories");
      auto child = pf::make<QVCategoryWebViewController>();
      child->setCategoryCode(pf::String("shici"));
      child->setTitle(pf::String("诗&词"));
      storeTab->pushViewController_animated(child, false);
      waitForPage();
      shoot("85-store-category-child.png", "a category's page: its sub-categories, one with its own");
      auto list = pf::make<QVCategoryListViewController>();
      list->setCategoryCatCode(pf::String("4"));
      list->setTitle(pf::String("宋诗"));
      storeTab->pushViewController_animated(list, false);
      wait(kSettleSeconds);
      for (unsigned tap = 0; tap < 2; ++tap) {
        list->topTypeBar()->buttonsArray().at(1)->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
        for (int i = 0; i < 50 && list->currentList()->bookListRequest(); ++i) wait(0.2);
      }
      wait(1);
      shoot("109-store-category-list.png", "a category's books by price, dearest first");
      storeTab->popToRootViewControllerAnimated(false);
      front->topSegmentTypeControl()->setCurrentType_animation(0, false);
      wait(kSettleSeconds);
    } else {
      missing("QVCategoryViewController", "the store's categories");
    }
  }

  // The store's search: the hot words, the history, the words suggested
  // while typing, the books found, and a search that found nothing.
  {
    auto storeTab = storeTabOf(root);
    auto hot = pf::cast<QVHotWordViewController>(manager->controllerWithClassName("QVHotWordViewController"));
    if (storeTab && hot) {
      root->setSelectedIndex(1);
      qv_search_history::write({pf::String("论语"), pf::String("唐诗三百首"), pf::String("李白")});
      storeTab->pushViewController_animated(hot, false);
      for (int i = 0; i < 3; ++i) wait(kSettleSeconds);
      shoot("108-store-search-hot-words.png", "the store search's hot words");
      // The tips stay when the keyboard goes, which would cover the tab bar.
      auto field = hot->searchTextField();
      field->becomeFirstResponder();
      field->resignFirstResponder();
      wait(kSettleSeconds);
      shoot("104-store-search-history.png", "the store search's history");
      field->becomeFirstResponder();
      field->setText(pf::String("唐"));
      hot->textFieldValueChanged(field.get());
      wait(kSettleSeconds);
      field->resignFirstResponder();
      wait(kSettleSeconds);
      shoot("105-store-search-suggestions.png", "the words suggested for a text");
      hot->gotoSearchResultVC(pf::Value(pf::String("唐")));
      for (int i = 0; i < 3; ++i) wait(kSettleSeconds);
      shoot("106-store-search-results.png", "the books a search found");
      if (auto result = pf::cast<QVSearchResultViewController>(storeTab->topViewController())) {
        result->doSearch(pf::String("没有这样的书"));
        for (int i = 0; i < 3; ++i) wait(kSettleSeconds);
        shoot("107-store-search-none.png", "a search that found nothing: guess-you-like");
      }
      storeTab->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
    } else {
      missing("QVHotWordViewController", "the store search");
    }
  }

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

  // Taking a book from a nearby reader (a store book not on the shelf):
  // loading, the details under the waiting picture with the first attempt's
  // guide, then two outcomes with the draw fixed, noticed and taken.
  {
    auto openSteal = [&]() -> pf::Ref<QVStealViewController> {
      auto steal = std::dynamic_pointer_cast<QVStealViewController>(manager->controllerWithClassName_parameter(
          "QVStealViewController", pf::Dictionary{{"productId", "20002"}}));
      if (steal) delegate->window()->addSubview(steal->view());
      return steal;
    };
    auto awaitDetails = [&](const pf::Ref<QVStealViewController>& steal) {
      loop.runUntil([&] { return steal->contentView() != nullptr || !steal->view()->superview(); }, 20);
      wait(kSettleSeconds);
    };
    auto takeWith = [&](const pf::Ref<QVStealViewController>& steal, uint32_t draw, const char* file,
                        const char* what) {
      QVStealViewController::setRandomGenerator([draw] { return draw; });
      steal->buttonClicked(nullptr);
      for (int i = 0; i < 100 && steal->imageView() && steal->imageView()->superview(); ++i) wait(0.1);
      shoot(file, what);
      wait(QVStealViewController::kOutcomeCloseDelay + kSettleSeconds);
    };
    if (auto steal = openSteal()) {
      loop.advance(QVStealViewController::kSlideDuration + 0.05);
      shoot("25-nearby-loading.png", "taking a book: loading");
      awaitDetails(steal);
      if (!steal->contentView()) {
        err << "taking a book: the bookstore sent no details\n";
      } else {
        shoot("26-nearby-details.png", "taking a book: the details, the waiting picture and the guide");
        for (const auto& view : steal->view()->subviews()) {
          if (auto guide = std::dynamic_pointer_cast<QVHelperView>(view)) guide->dismiss(false);
        }
        wait(kSettleSeconds);
        takeWith(steal, 1, "27-nearby-noticed.png", "taking a book: noticed");
        auto again = openSteal();
        awaitDetails(again);
        if (again->contentView()) takeWith(again, 0, "28-nearby-taken.png", "taking a book: taken");
      }
      QVStealViewController::setRandomGenerator(nullptr);
    } else {
      missing("QVStealViewController", "taking a book");
    }
  }

  // People nearby, logged in, around the stand-in's position: the list, the
  // tip without a position, the alert that clears the position, a reader's
  // shelf and one of its groups.
  if (shelfNavigation) {
    auto openList = [&]() -> pf::Ref<QVShareBookController> {
      auto list = std::dynamic_pointer_cast<QVShareBookController>(QVNavigation::nearbyControllerWithType_From(0, 0));
      if (!list) return nullptr;
      list->setHidesBottomBarWhenPushed(true);
      shelfNavigation->pushViewController_animated(list, false);
      wait(kSettleSeconds);
      return list;
    };
    const pf::Dictionary located = QVStandIn::answers(QVStandInLocationManager::kService);
    root->setSelectedIndex(0);
    wait(kSettleSeconds);
    if (!QVGlobal::isLogin() && !tourLogin(loop)) {
      err << "people nearby: no reader could log in at the bookstore\n";
    } else if (auto list = openList()) {
      loop.runUntil([&] { return !list->dataStores().empty() || list->tipView(); }, 20);
      wait(kSettleSeconds);
      shoot("48-nearby-list.png", "people nearby");
      list->clearPosition(nullptr);
      wait(kSettleSeconds);
      shoot("49-nearby-clear-alert.png", "people nearby: clearing the own position");
      for (const auto& prompt : pf::ui::ModalPrompt::queue()) {
        const int64_t cancel = prompt->cancelButtonIndex();
        if (cancel >= 0 && cancel < int64_t(prompt->buttons().size())) {
          prompt->buttonTapped(prompt->buttons()[size_t(cancel)].get());
        }
      }
      wait(kSettleSeconds);
      if (!list->dataStores().empty()) {
        list->tableView_didSelectRowAtIndexPath(*list->tableView(), pf::ui::IndexPath::forRow_inSection(0, 0));
        wait(kSettleSeconds);
        auto shelf = std::dynamic_pointer_cast<QVSBPersonalViewController>(shelfNavigation->topViewController());
        if (shelf) {
          loop.runUntil([&] { return shelf->booksArray().has_value() || shelf->failureLabel(); }, 20);
          wait(kSettleSeconds);
          shoot("50-nearby-shelf.png", "a nearby reader's shelf");
          for (const auto& item : shelf->booksArray().value_or(QVSBPersonalViewController::Items{})) {
            if (!item->isGrouped() || item->booksArray().empty()) continue;
            shelf->openGroupItem(item);
            wait(kSettleSeconds);
            shoot("51-nearby-group.png", "a group of a nearby reader's shelf");
            break;
          }
        }
      }
      shelfNavigation->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
      QVStandIn::setServiceAnswers(QVStandInLocationManager::kService, pf::Dictionary{{"failure", 0}});
      if (openList()) {
        wait(kSettleSeconds);
        shoot("48-nearby-tip.png", "people nearby without a position");
      }
      QVStandIn::setServiceAnswers(QVStandInLocationManager::kService, located);
      shelfNavigation->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
    } else {
      missing("QVShareBookController", "people nearby");
    }
  }

  // Sharing: the microblog compose page for a passage and for a book, as the
  // share sheet presents it, then the recommendation page of a reader logged
  // in at the bookstore.
  if (root) {
    const auto cover = QVUtility::imageNamed("IPHONE_BOOKSHELF_DEFAULT");
    struct Compose {
      int source;
      pf::Dictionary dic;
      const char* file;
      const char* what;
    } composes[] = {
        {0, pf::Dictionary{{"content", "学而时习之，不亦说乎？有朋自远方来，不亦乐乎？"}, {"productId", "10001"},
                           {"bookName", "论语"}, {"shareImage", pf::Value(cover)}},
         "34-weibo-compose.png", "the microblog compose page, a passage"},
        {2, pf::Dictionary{{"content", ""}, {"productId", "10001"}, {"bookName", "论语"},
                           {"bookDesc", "孔子弟子及再传弟子记录孔子及其弟子言行的语录集。"},
                           {"shareImage", pf::Value(cover)}},
         "35-weibo-compose-book.png", "the microblog compose page, a book"},
    };
    for (const auto& c : composes) {
      auto page = manager->controllerWithClassName_parameter(
          "QVSendWeiboViewController", pf::Dictionary{{"shareMode", 0}, {"shareSource", c.source}, {"shareDic", c.dic}});
      if (!page) {
        missing("QVSendWeiboViewController", c.what);
        break;
      }
      root->presentViewController_animated_completion(page, false, nullptr);
      wait(kSettleSeconds);
      shoot(c.file, c.what);
      root->dismissViewControllerAnimated_completion(false, nullptr);
      wait(kSettleSeconds);
    }
    auto page = std::dynamic_pointer_cast<QVShareToFrendsViewController>(
        manager->controllerWithClassName("QVShareToFrendsViewController"));
    if (!page || !personal) {
      missing("QVShareToFrendsViewController", "the recommendation page");
    } else if (!QVGlobal::isLogin() && !tourLogin(loop)) {
      err << "the recommendation page: no reader could log in at the bookstore\n";
    } else {
      root->setSelectedIndex(3);
      wait(kSettleSeconds);
      personal->pushViewController_animated(page, false);
      wait(kSettleSeconds);
      loop.runUntil([&] { return !page->webView()->isLoading() && !page->isLoadding(); }, 20);
      wait(kSettleSeconds);
      shoot("36-share-to-friends.png", "the recommendation page, logged in");
      personal->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
    }
  }

  // The community's list base over the bookstore's hot list, with a plain
  // row of the tour's own on slices of one card: the first page, the list
  // loaded to its end, and a first page that could not be fetched.
  if (root) {
    class TourReviewCell : public QVBookReviewsCell {
     public:
      std::string className() const override { return "QVTourReviewCell"; }
      static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value&, double width) {
        auto layout = QVBookReviewsCellLayout::layoutWithSize(pf::Size{width, 64});
        layout->setFrame("card", pf::makeRect(10, 0, width - 20, 64));
        layout->setFrame("title", pf::makeRect(22, 10, width - 44, 20));
        layout->setFrame("comment", pf::makeRect(22, 34, width - 44, 18));
        return layout;
      }
      void layoutSubviews() override {
        QVBookReviewsCell::layoutSubviews();
        if (!card_) {
          setBackgroundColor(pf::gfx::Color::clearColor());
          card_ = QVBookReviewsCardFragment::viewWithFrame(pf::Rect{});
          card_->setIFillColor(pf::gfx::Color::whiteColor());
          title_ = pf::ui::Label::labelWithFrame(pf::Rect{});
          title_->setFont(QVFont::boldSystemFontOfSize(15));
          comment_ = pf::ui::Label::labelWithFrame(pf::Rect{});
          comment_->setFont(QVFont::systemFontOfSize(13));
          comment_->setTextColor(QVColorFromHexString(std::string("#646464")));
          for (const auto& v : {pf::Ref<pf::ui::View>(card_), pf::Ref<pf::ui::View>(title_),
                                pf::Ref<pf::ui::View>(comment_)}) {
            contentView()->addSubview(v);
          }
        }
        const unsigned slices[] = {QVBookReviewsCardFragment::kMiddle, QVBookReviewsCardFragment::kTop,
                                   QVBookReviewsCardFragment::kMiddle, QVBookReviewsCardFragment::kBottom,
                                   QVBookReviewsCardFragment::kWhole};
        card_->setIFragmentPosition(slices[cellPosition() < 5 ? cellPosition() : 0]);
        card_->setNeedsDisplay();
        auto record = data().object();
        title_->setText(record ? pf::valueForKey(*record, "title").stringValue() : pf::String());
        comment_->setText(record ? pf::valueForKey(*record, "comment").stringValue() : pf::String());
        if (!layout()) return;
        card_->setFrame(layout()->frame("card").value_or(pf::Rect{}));
        title_->setFrame(layout()->frame("title").value_or(pf::Rect{}));
        comment_->setFrame(layout()->frame("comment").value_or(pf::Rect{}));
      }

     private:
      pf::Ref<QVBookReviewsCardFragment> card_;
      pf::Ref<pf::ui::Label> title_;
      pf::Ref<pf::ui::Label> comment_;
    };
    class TourReviewList : public QVBookReviewsDataTableViewController {
     public:
      std::string className() const override { return "QVTourReviewList"; }
      std::string dataManagerClassName() override { return managerName; }
      std::string baseURLString() override { return base; }
      pf::Ref<QVServiceParam> paramWithLoadDataType(uint32_t) override {
        auto manager = std::dynamic_pointer_cast<QVBookReviewsPageDataManager>(iDataManager());
        return QVServiceParam::serviceParamWithBaseURLString_withParameter(
            baseURLString(), {{"action", "bookReviewHot"}, {"textFieldType", "txt"},
                              {"pageIndex", manager ? manager->iPage() : pf::Value(1)}, {"referType", "hot"}});
      }
      void viewDidLoad() override {
        QVBookReviewsDataTableViewController::viewDidLoad();
        iDataSource()[0] = "bookReviews";
      }
      std::optional<std::string> cellClassNameWithSection(int64_t) override { return "QVTourReviewCell"; }
      // Shown bare, with no bar above its white rows, unlike the lists the
      // app puts under a bar: the status bar's ink must be dark here.
      pf::ui::StatusBarStyle preferredStatusBarStyle() override { return pf::ui::StatusBarStyle::Default; }
      std::string base = QVServiceParam::baseHostURLString();
      std::string managerName = "QVBookReviewsHotDataManager";
    };
    QVBookReviewsCell::registerCellClass<TourReviewCell, QVBookReviewsCell>("QVTourReviewCell");
    auto showList = [&](const std::string& base, const char* managerName) {
      auto list = pf::make<TourReviewList>();
      list->base = base;
      list->managerName = managerName;
      root->presentViewController_animated_completion(list, false, nullptr);
      wait(kSettleSeconds);
      list->refresh();
      loop.runUntil([&] { return list->iService()->isComplete(); }, 20);
      wait(kSettleSeconds);
      return list;
    };
    auto hot = showList(QVServiceParam::baseHostURLString(), "QVBookReviewsHotDataManager");
    if (hot->iDataManager()->dataTotalCount() == 0) {
      err << "the hot list: the bookstore sent no reviews\n";
    } else {
      shoot("60-reviews-list-hot.png", "the review list base over the hot list");
      for (int page = 0; page < 10 && !hot->isTail(); ++page) {
        hot->tableViewControllerLoadMore(*hot);
        loop.runUntil([&] { return hot->iService()->isComplete(); }, 20);
        wait(kSettleSeconds);
      }
      const auto& table = hot->tableView();
      table->setContentOffset(pf::Point{0, std::max(0.0, table->contentSize().height - table->bounds().height())});
      wait(kSettleSeconds);
      shoot("61-reviews-list-end.png", "the review list loaded to its end");
    }
    root->dismissViewControllerAnimated_completion(false, nullptr);
    wait(kSettleSeconds);
    // Offline: the hot list keeps what its cache file holds; a list without
    // a cache shows the failure in place of rows.
    struct Failed {
      const char* manager;
      const char* file;
      const char* what;
    } failures[] = {{"QVBookReviewsHotDataManager", "62-reviews-list-offline.png",
                     "a review list offline, over its cached first page"},
                    {"QVBookReviewsMoreDataManager", "63-reviews-list-failed.png",
                     "a review list whose first page could not be fetched"}};
    for (const auto& f : failures) {
      showList(kTourServer, f.manager);
      shoot(f.file, f.what);
      root->dismissViewControllerAnimated_completion(false, nullptr);
      wait(kSettleSeconds);
    }
  }

  // A review's detail pushed on the store tab: the hottest review of the
  // bookstore with its replies, the same on its praisers, one opened from a
  // reply message at that reply, and a review that is not there.
  if (root && root->viewControllers().size() > 1) {
    auto storeTab = storeTabOf(root);
    auto post = [&loop](const pf::Dictionary& params) { return tourPost(loop, params); };
    auto field = [](const pf::Value& value, const char* key) {
      const pf::Dictionary* dictionary = value.dictionary();
      return dictionary ? dictionary->get(key) : pf::Value();
    };
    const pf::Value hot = field(field(post({{"action", "bookReviewHot"}, {"pageIndex", 1}}), "data"), "bookReviews");
    const pf::Value hottest = hot.array() && hot.array()->count() > 0 ? hot.array()->at(0) : pf::Value();
    const pf::Value reviewId = field(hottest, "reviewId");
    const pf::Value replies =
        field(field(post({{"action", "bookReviewDetail"}, {"reviewId", reviewId}}), "data"), "bookReviewReplyInfo");
    auto showDetail = [&](const pf::Value& id, int from, const pf::Value& replyId) {
      pf::Dictionary parameter{{"iReviewId", id}, {"iFrom", from}};
      if (!replyId.isNil()) parameter.set("iReplyId", pf::Value(pf::String(replyId.description())));
      auto detail = std::dynamic_pointer_cast<QVBookReviewsDetailViewController>(
          QVControllerManager::shareManager()->controllerWithClassName_parameter("QVBookReviewsDetailViewController", parameter));
      if (!detail) return detail;
      storeTab->pushViewController_animated(detail, false);
      wait(kSettleSeconds);
      loop.runUntil([&] { return !detail->isLoadding(); }, 20);
      wait(kSettleSeconds);
      return detail;
    };
    if (!storeTab || reviewId.isNil() || !replies.array() || replies.array()->count() < 4) {
      err << "the review detail: the bookstore sent no review with replies\n";
    } else {
      root->setSelectedIndex(1);
      wait(kSettleSeconds);
      if (auto detail = showDetail(reviewId, 10, pf::Value())) {
        shoot("76-review-detail-replies.png", "a review's detail with its replies");
        detail->navigateView()->setNavigateSelected(QVBookReviewsDetailNavigateView::kNavigatePraise);
        wait(kSettleSeconds);
        shoot("77-review-detail-praisers.png", "the same review on its praisers");
        storeTab->popToRootViewControllerAnimated(false);
        wait(kSettleSeconds);
      }
      const pf::Value replyId = field(replies.array()->at(3), "id");
      if (showDetail(reviewId, 13, replyId)) {
        shoot("78-review-detail-reply-message.png", "a review opened from a reply message, at that reply");
        storeTab->popToRootViewControllerAnimated(false);
        wait(kSettleSeconds);
      }
      if (showDetail(pf::Value(int64_t{987654321}), 10, pf::Value())) {
        shoot("79-review-detail-failed.png", "the detail of a review that is not there");
        storeTab->popToRootViewControllerAnimated(false);
        wait(kSettleSeconds);
      }
      root->setSelectedIndex(0);
      wait(kSettleSeconds);
    }
  }
  }

  // What a reader does on a review's detail: holding a reply opens the reply
  // panel over the page; the review's share sheet; the book made a
  // favourite and the review praised (the favourite is taken back after).
  if (options.readBook.empty()) {
    auto tabs = QVControllerManager::shareManager()->rootViewController();
    auto storeTab = storeTabOf(tabs);
    const pf::Value hot = pf::valueForKeyPath(tourPost(loop, {{"action", "bookReviewHot"}, {"pageIndex", 1}}),
                                              "data.bookReviews");
    const pf::Value reviewId =
        hot.array() && hot.array()->count() > 0 ? pf::valueForKeyPath(hot.array()->at(0), "reviewId") : pf::Value();
    auto detail = std::dynamic_pointer_cast<QVBookReviewsDetailViewController>(
        QVControllerManager::shareManager()->controllerWithClassName_parameter(
            "QVBookReviewsDetailViewController", pf::Dictionary{{"iReviewId", reviewId}, {"iFrom", 10}}));
    if (!storeTab || !detail || reviewId.isNil()) {
      err << "the review detail's actions: no review or no store tab\n";
    } else if (!QVGlobal::isLogin() && !tourLogin(loop)) {
      err << "the review detail's actions: no reader could log in at the bookstore\n";
    } else {
      tabs->setSelectedIndex(1);
      storeTab->pushViewController_animated(detail, false);
      wait(kSettleSeconds);
      loop.runUntil([&] { return !detail->isLoadding(); }, 20);
      wait(kSettleSeconds);
      const pf::ui::IndexPath firstReply{QVBookReviewsDetailViewController::kSectionList, 0};
      detail->tableView()->scrollToRowAtIndexPath_atScrollPosition_animated(
          firstReply, pf::ui::TableViewScrollPosition::Middle, false);
      wait(kSettleSeconds);
      auto held = std::dynamic_pointer_cast<QVBookReviewsDetailReplyCell>(
          detail->tableView()->cellForRowAtIndexPath(firstReply));
      auto answered = held ? held->data().object<QVBookReviewsReply>() : nullptr;
      if (answered) {
        detail->bookReviewsDetailReplyCellContentLongpress_atUser(*held, "@" + answered->custName_.description() + ":");
        wait(kSettleSeconds);
        pf::ui::Keyboard::sharedKeyboard()->typeText(pf::String("同感，这一句我也抄在了扉页上。"));
        wait(kSettleSeconds);
        shoot("31-review-detail-reply.png", "the reply panel over a review's detail, answering a reply");
        for (const auto& child : tabs->childViewControllers()) {
          if (auto panel = std::dynamic_pointer_cast<QVBookReviewsReplyViewController>(child)) {
            panel->replyView()->closeReplyView();
          }
        }
        wait(kSettleSeconds);
      } else {
        err << "the review detail's actions: the hottest review shows no reply\n";
      }
      detail->tableView()->setContentOffset(pf::Point{0, 0});
      wait(kSettleSeconds);
      detail->bookReviewDetailToolView_withButton(*detail->toolView(), QVBookReviewDetailToolView::kButtonShare);
      wait(kSettleSeconds);
      auto share = pf::cast<QVShareView>(detail->shareView());
      if (auto sheet = share ? share->sheet() : nullptr) {
        shoot("32-review-detail-share.png", "the share sheet of a review");
        sheet->cancelButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
        wait(kSettleSeconds);
      } else {
        err << "the review detail's actions: no share sheet\n";
      }
      const auto book = std::dynamic_pointer_cast<QVBookDetailView>(detail->tableView()->cellForRowAtIndexPath(
          pf::ui::IndexPath{QVBookReviewsDetailViewController::kSectionBook, 0}));
      auto favourite = [&] {
        detail->bookDetailView_withArea(*book, 1);
        loop.runUntil([&] { return detail->favorateManager() && !detail->favorateManager()->hasCompletion(); }, 20);
        wait(kSettleSeconds);
      };
      if (book) {
        const bool wasFavourite = QVNavigation::isCollectionExit(QVStringOrEmpty(detail->book()->productId_));
        if (!wasFavourite) favourite();
        detail->inner_PraiseBookReview();
        loop.runUntil([&] { return !detail->isLoadding(); }, 20);
        wait(kSettleSeconds);
        shoot("33-review-detail-favourite.png", "a review's detail, its book a favourite and the review praised");
        if (!wasFavourite) favourite();
      } else {
        err << "the review detail's actions: no book card\n";
      }
      storeTab->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
      tabs->setSelectedIndex(0);
      wait(kSettleSeconds);
    }
  }

  // All reviews of a book pushed on the store tab, under its card; the
  // empty page of a paper edition as the reader presents it; then the review
  // search with its suggestions while typing and the results of one.
  if (options.readBook.empty()) {
    auto tabs = QVControllerManager::shareManager()->rootViewController();
    auto storeTab = storeTabOf(tabs);
    auto make = [](const char* name, const pf::Dictionary& parameter) {
      return std::dynamic_pointer_cast<QVBaseViewController>(
          QVControllerManager::shareManager()->controllerWithClassName_parameter(name, pf::Value(parameter)));
    };
    auto more = std::dynamic_pointer_cast<QVBookReviewsMoreViewController>(
        make("QVBookReviewsMoreViewController", {{"iProductId", pf::String("10001")}, {"iFrom", 7}}));
    if (!storeTab || !more) {
      missing("QVBookReviewsMoreViewController", "all reviews of a book");
    } else {
      tabs->setSelectedIndex(1);
      wait(kSettleSeconds);
      storeTab->pushViewController_animated(more, false);
      loop.runUntil([&] { return more->iService()->isComplete() && !more->isLoadding(); }, 20);
      wait(kSettleSeconds);
      shoot("97-reviews-more.png", "all reviews of a book under its card");
      storeTab->popToRootViewControllerAnimated(false);
      more.reset();
      wait(kSettleSeconds);
      auto empty = std::dynamic_pointer_cast<QVBookReviewsMoreViewController>(
          make("QVBookReviewsMoreViewController", {{"iProductId", pf::String("510001")}, {"iFrom", 17}}));
      auto presented = QVControllerManager::shareManager()->navControllerWithClassName_child("QVNavigationViewController", empty);
      if (empty && presented) {
        tabs->presentViewController_animated_completion(presented, false, nullptr);
        loop.runUntil([&] { return empty->iService()->isComplete() && !empty->isLoadding(); }, 20);
        wait(kSettleSeconds);
        shoot("98-reviews-more-empty-reader.png", "the reader's list of a book nobody reviewed, offering to write");
        tabs->dismissViewControllerAnimated_completion(false, nullptr);
        wait(kSettleSeconds);
      }
      auto search = std::dynamic_pointer_cast<QVBookReviewsSearchViewController>(
          make("QVBookReviewsSearchViewController", {}));
      if (search) {
        storeTab->pushViewController_animated(search, false);
        wait(kSettleSeconds);
        search->textField()->becomeFirstResponder();
        pf::ui::Keyboard::sharedKeyboard()->typeText(pf::String("论"));
        auto words = search->inner_ControllerWithType(QVBookReviewsSearchViewController::kTypeWords);
        loop.runUntil([&] { return words->iService()->isComplete(); }, 20);
        wait(kSettleSeconds);
        // Without the keyboard, which would cover the tab bar.
        search->textField()->resignFirstResponder();
        wait(kSettleSeconds);
        shoot("99-reviews-search-words.png", "the review search suggesting words while typing");
        search->inner_ShowSearchResultControllerWithKeyword(pf::String("论语"));
        auto found = search->inner_ControllerWithType(QVBookReviewsSearchViewController::kTypeResults);
        loop.runUntil([&] { return found->iService()->isComplete() && !found->isLoadding(); }, 20);
        wait(kSettleSeconds);
        shoot("100-reviews-search-results.png", "the reviews found for a word");
        storeTab->popToRootViewControllerAnimated(false);
        wait(kSettleSeconds);
      }
      tabs->setSelectedIndex(0);
      wait(kSettleSeconds);
    }
  }

  // A member's page of the community (a celebrity's published reviews,
  // grouped by day); the own page logged out, only its login prompt; then
  // logged in, the reviews the reader replied to: one written during the tour
  // (a group of hours) and a seeded one (a group of days).
  if (options.readBook.empty()) {
    auto tabs = QVControllerManager::shareManager()->rootViewController();
    auto storeTab = storeTabOf(tabs);
    auto open = [&](const pf::Dictionary& parameter) {
      auto page = std::dynamic_pointer_cast<QVBookReviewsPersonContainerViewController>(
          QVControllerManager::shareManager()->controllerWithClassName_parameter(
              "QVBookReviewsPersonContainerViewController", pf::Value(parameter)));
      if (!page || !storeTab) return page;
      storeTab->pushViewController_animated(page, false);
      wait(kSettleSeconds);
      loop.runUntil([&] {
        auto list = page->selectedController();
        return !list || (list->iService()->isComplete() && !list->isLoadding());
      }, 20);
      wait(kSettleSeconds);
      return page;
    };
    if (storeTab) {
      tabs->setSelectedIndex(1);
      wait(kSettleSeconds);
    }
    auto member = storeTab ? open({{"iUserId", int64_t{900001}}, {"iFrom", 9}}) : nullptr;
    if (!member) {
      missing("QVBookReviewsPersonContainerViewController", "the person page");
    } else {
      shoot("111-person-member.png", "a member's page: the reviews published, by day");
      storeTab->popToRootViewControllerAnimated(false);
      member.reset();
      const bool wasIn = QVNavigation::isLogin();
      const std::string token = QVGlobal::getToken().value_or("");
      QVGlobal::setIsLogin(false);
      auto own = open({});
      shoot("112-person-logged-out.png", "the own person page logged out: the login prompt");
      if (wasIn) QVGlobal::setToken(token);
      if (own && (wasIn || tourLogin(loop))) {
        QVGlobal::setIsLogin(true);
        const pf::Value written = tourPost(loop, {{"action", "addBookComment"}, {"productId", 10001},
                                                  {"title", "温故而知新"}, {"score", 5},
                                                  {"content", "开篇一句就说尽了读书的乐趣，常读常新。"}});
        const pf::Dictionary* reply = written.dictionary();
        const pf::Value data = reply ? reply->get("data") : pf::Value();
        const pf::Value reviewId = data.dictionary() ? data.dictionary()->get("reviewId") : pf::Value();
        for (const pf::Value& id : {reviewId, pf::Value(int64_t{100010})}) {
          tourPost(loop, {{"action", "bookReviewReplyAction"}, {"reviewId", id}, {"replyContent", "再读一遍，又有新的体会。"}});
        }
        pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
        wait(kSettleSeconds);
        if (own->toolView()) own->toolView()->setSelectedButton_animate(2, true);
        loop.runUntil([&] {
          auto list = own->selectedController();
          return list && list->iService()->isComplete() && !list->isLoadding();
        }, 20);
        wait(1);
        shoot("110-person-own.png", "the own person page: reviews replied to, grouped by hours and days");
      }
      storeTab->popToRootViewControllerAnimated(false);
      own.reset();
      if (!wasIn) {
        QVGlobal::setIsLogin(false);
        QVGlobal::setToken(std::string());
        pf::NotificationCenter::defaultCenter()->postNotificationName(didLogoutNotification);
      }
      tabs->setSelectedIndex(0);
      wait(kSettleSeconds);
    }
  }

  // Writing in the community: the review form with the keyboard up, a
  // rating, a title and a text begun; then the reply panel over the hot
  // list, its keyboard up and a reply begun.
  if (options.readBook.empty()) {
    auto tabs = QVControllerManager::shareManager()->rootViewController();
    auto form = std::dynamic_pointer_cast<pf::ui::NavigationController>(
        QVNavigation::openSendBookReviewsWithProductId_from("10001", 17));
    auto writer = form ? std::dynamic_pointer_cast<QVBookReviewsSendViewController>(form->topViewController())
                       : nullptr;
    auto keys = pf::ui::Keyboard::sharedKeyboard();
    if (!tabs || !writer) {
      missing("QVBookReviewsSendViewController", "the review form");
    } else {
      tabs->presentViewController_animated_completion(form, false, nullptr);
      wait(kSettleSeconds);
      writer->sendView()->star()->setICurrentStarCount(4);
      writer->sendView()->star()->setNeedsLayout();
      writer->sendView()->contentFocus();
      keys->typeText(pf::String("“学而时习之，不亦说乎”，开篇一句就说尽了读书的乐趣。"));
      writer->sendView()->titleFocus();
      keys->typeText(pf::String("温故而知新"));
      wait(kSettleSeconds);
      shoot("74-reviews-write.png", "the review form with the keyboard up");
      writer->close();
      wait(kSettleSeconds);
    }
    class TourReplyList : public QVBookReviewsDataTableViewController {
     public:
      std::string className() const override { return "QVTourReplyList"; }
      std::string dataManagerClassName() override { return "QVBookReviewsHotDataManager"; }
      pf::Ref<QVServiceParam> paramWithLoadDataType(uint32_t) override {
        return QVServiceParam::serviceParamWithBaseURLString_withParameter(
            baseURLString(), {{"action", "bookReviewHot"}, {"textFieldType", "txt"}, {"pageIndex", 1}});
      }
      void viewDidLoad() override {
        QVBookReviewsDataTableViewController::viewDidLoad();
        iDataSource()[0] = "bookReviews";
      }
      // The plain row of the list tour above, when it is there.
      std::optional<std::string> cellClassNameWithSection(int64_t) override {
        return pf::classNamed("QVTourReviewCell") ? std::optional<std::string>("QVTourReviewCell") : std::nullopt;
      }
    };
    auto list = pf::make<TourReplyList>();
    if (tabs) {
      tabs->presentViewController_animated_completion(list, false, nullptr);
      wait(kSettleSeconds);
      list->refresh();
      loop.runUntil([&] { return list->iService()->isComplete(); }, 20);
      wait(kSettleSeconds);
      auto reply = pf::make<QVBookReviewsReplyViewController>();
      const pf::Value lists = list->iDataManager()->iData();
      const pf::Value hot = lists.dictionary() ? lists.dictionary()->get("bookReviews") : pf::Value();
      if (auto first = hot.array() ? hot.array()->at(0).object<QVBookReviews>() : nullptr) {
        reply->setReviewId(first->reviewId_);
        reply->setIUserId(pf::Value(first->customerId_.description()));
        reply->setIComment(first->comment_);
      }
      reply->showCustomModalController(reply);
      wait(kSettleSeconds);
      keys->typeText(pf::String("说得好，我也最喜欢这一句。"));
      wait(kSettleSeconds);
      shoot("75-reviews-reply.png", "the reply panel over a review list");
      reply->replyView()->closeReplyView();
      wait(kSettleSeconds);
      tabs->dismissViewControllerAnimated_completion(false, nullptr);
      wait(kSettleSeconds);
    }
  }

  // The cloud shelf over the shelf: the bought tab (one row downloading,
  // one paused, as the shelf's seed left them), the borrowed tab empty, then
  // with a book whose period has ended, and the screen once logged out.
  if (options.readBook.empty()) {
    auto manager = QVControllerManager::shareManager();
    auto tabs = manager->rootViewController();
    auto shelfNav = tabNavigationOf(tabs, 0);
    const std::string control = serverRoot(tourOptions.server) + "/_bookstore/";
    auto steer = [&loop, &control](const std::string& command, const std::vector<std::pair<std::string, std::string>>& fields) {
      auto request = pf::net::Request::requestWithURL(control + command);
      for (const auto& [name, value] : fields) request->setPostValue(name, value);
      request->start();
      loop.runUntil([&] { return request->isFinished(); }, 20);
    };
    auto cloud = shelfNav ? pf::cast<QVBSCloudViewController>(manager->controllerWithClassName("QVBSCloudViewController"))
                          : nullptr;
    if (!cloud) {
      missing("QVBSCloudViewController", "the cloud shelf");
    } else if (!QVGlobal::isLogin() && !tourLogin(loop)) {
      err << "the cloud shelf: no reader could log in at the bookstore\n";
    } else {
      // The downloads under way stay where the seed left them.
      steer("fault", {{"action", "getBookFile"}, {"fault", "stall"}});
      for (const char* id : {"10002", "10003", "10004"}) {
        steer("grant", {{"userName", "tour-reader"}, {"productId", id}, {"kind", "bought"}});
      }
      tabs->setSelectedIndex(0);
      cloud->setHidesBottomBarWhenPushed(true);
      shelfNav->pushViewController_animated(cloud, false);
      wait(kSettleSeconds);
      shoot("56-cloud-bought.png", "the cloud shelf, bought books");
      auto chooseTab = [&](int tab) {
        if (auto tabSwitch = cloud->segmentControl()) tabSwitch->setSelectedSegmentIndex(tab);
        cloud->didSelectedNavigationTitleIndex(tab);
      };
      chooseTab(1);
      wait(kSettleSeconds);
      shoot("58-cloud-empty.png", "the cloud shelf, no borrowed book");
      for (const char* id : {"10006", "10001"}) {
        steer("grant", {{"userName", "tour-reader"}, {"productId", id}, {"kind", "borrowed"}, {"days", "7"}});
      }
      cloud->updateBorrowBookList();
      wait(kSettleSeconds);
      auto container = QVBSCloudBookContainer::sharedCloudBookContainer();
      container->enumerateBorrowBooksUsingBlock([&](const pf::Ref<QVBSCloudBook>& book, size_t, bool*) {
        if (book->bookID() != pf::String("10001")) return;
        // Borrowed eight days ago for seven.
        book->setBorrowCreateDate(int64_t(pf::Date::now().timeIntervalSince1970()) - 8 * 86400);
      });
      cloud->borrowBookListView()->reloadData();
      wait(kSettleSeconds);
      shoot("57-cloud-borrowed.png", "the cloud shelf, borrowed books, one expired");
      QVGlobal::setIsLogin(false);
      pf::NotificationCenter::defaultCenter()->postNotificationName(didLogoutNotification);
      chooseTab(0);
      wait(kSettleSeconds);
      shoot("59-cloud-logged-out.png", "the cloud shelf, logged out");
      steer("clear", {});
      shelfNav->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
    }
  }

  // The reviews tab's home: the hot list with a review the reader praised,
  // the celebrity list, and the hot list swiped on with its tool bar hidden.
  if (options.readBook.empty()) {
    auto tabs = QVControllerManager::shareManager()->rootViewController();
    auto reviewsNav = tabNavigationOf(tabs, 2);
    auto home = reviewsNav && !reviewsNav->viewControllers().empty()
                    ? std::dynamic_pointer_cast<QVBookReviewsViewController>(reviewsNav->viewControllers().front())
                    : nullptr;
    if (!home) {
      missing("QVBookReviewsViewController", "the reviews home");
    } else {
      const bool wasLoggedIn = QVGlobal::isLogin();
      if (wasLoggedIn || tourLogin(loop)) {
        const pf::Value reply = tourPost(loop, {{"action", "bookReviewHot"}, {"pageIndex", 1}});
        const pf::Value data = reply.dictionary() ? reply.dictionary()->get("data") : pf::Value();
        const pf::Value hot = data.dictionary() ? data.dictionary()->get("bookReviews") : pf::Value();
        const pf::Value second = hot.array() && hot.array()->count() > 1 ? hot.array()->at(1) : pf::Value();
        if (second.dictionary())
          tourPost(loop, {{"action", "bookReviewPraiseAction"}, {"reviewId", second.dictionary()->get("reviewId")}});
        if (!wasLoggedIn) pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
      }
      tabs->setSelectedIndex(2);
      wait(kSettleSeconds);
      auto showList = [&](unsigned type) {
        home->iToolView()->setButtonSelectedWithButtonType_animation(type, true);
        wait(kSettleSeconds);
        auto list = std::dynamic_pointer_cast<QVBookReviewsDataTableViewController>(home->iSelectedViewController());
        if (list && list->iService()) loop.runUntil([&] { return list->iService()->isComplete(); }, 20);
        wait(kSettleSeconds);
        return list;
      };
      if (auto hot = showList(1)) {
        shoot("37-reviews-home-hot.png", "the reviews home: the hot list, one review praised");
        if (showList(2)) shoot("38-reviews-home-celebrity.png", "the reviews home: the celebrities' list");
        showList(1);
        // An upward swipe on the list, through the shell's mouse.
        const pf::Point from{shell.points.width * 0.5, shell.points.height * 0.7};
        const pf::Point to{shell.points.width * 0.5, shell.points.height * 0.35};
        host.mouseDown(from, false, loop.now());
        for (int i = 1; i <= 4; ++i) {
          loop.advance(0.02);
          host.mouseMove({from.x, from.y + (to.y - from.y) * i / 4}, false, loop.now());
        }
        host.mouseUp(to, loop.now());
        wait(kSettleSeconds);
        shoot("39-reviews-home-bar-hidden.png", "the hot list swiped on, the tool bar hidden");
      }
      if (!wasLoggedIn) {
        QVGlobal::setIsLogin(false);
        pf::NotificationCenter::defaultCenter()->postNotificationName(didLogoutNotification);
      }
      tabs->setSelectedIndex(0);
      wait(kSettleSeconds);
    }
  }

  // The search over shelf and cloud: its suggestions (three bought books
  // not downloaded), results of both kinds, no result; then the App Store
  // purchases of the device's store account, not bound to a reader yet.
  if (options.readBook.empty()) {
    auto manager = QVControllerManager::shareManager();
    auto tabs = manager->rootViewController();
    auto shelfNav = tabNavigationOf(tabs, 0);
    auto db = QVDatabaseManager::defaultManager();
    int64_t made = 0;
    auto cloudRow = [&](const char* id, const char* name, const char* author, int relation) {
      auto book = pf::make<QVBSCloudBook>();
      book->setBookID(id);
      book->setBookName(name);
      book->setBookAuthor(author);
      book->setBookDescription("诸子百家的名篇，附注释与白话译文。");
      book->setRelationType(relation);
      book->setCreateTime(1700000000 + ++made);
      if (relation == QVBSCloudBook::kRelationBorrowed) {
        book->setBorrowCreateDate(int64_t(pf::Date::now().timeIntervalSince1970()));
        book->setBorrowDuration(5 * 86400);
      }
      db->insertToDBWithCloudBook(book);
    };
    cloudRow("20101", "荀子", "荀况", 1001);
    cloudRow("20102", "韩非子", "韩非", 1001);
    cloudRow("20103", "墨子", "墨翟", 1001);
    cloudRow("20104", "列子", "列御寇", 1001);
    cloudRow("20105", "孙子兵法", "孙武", QVBSCloudBook::kRelationBorrowed);
    auto search = shelfNav ? pf::cast<QVBSCloudSearchViewController>(manager->controllerWithClassName_parameter(
                                 "QVBSCloudSearchViewController", pf::Dictionary{{"comeFrom", 1}}))
                           : nullptr;
    if (!search) {
      missing("QVBSCloudSearchViewController", "the search over shelf and cloud");
    } else {
      tabs->setSelectedIndex(0);
      search->setHidesBottomBarWhenPushed(true);
      shelfNav->pushViewController_animated(search, false);
      wait(kSettleSeconds);
      shoot("113-cloud-search-suggestions.png", "the search over shelf and cloud, its suggestions");
      auto find = [&](const char* keyword) {
        search->textField()->setText(pf::String(keyword));
        search->textFieldShouldReturn(*search->textField());
        wait(kSettleSeconds);
      };
      find("子");
      shoot("114-cloud-search-results.png", "the search's results, shelf and cloud");
      find("红楼梦");
      shoot("115-cloud-search-none.png", "a search without result");
      shelfNav->popToRootViewControllerAnimated(false);
      wait(kSettleSeconds);
    }
    auto appStore = shelfNav ? pf::cast<QVBSAppStoreViewController>(manager->controllerWithClassName("QVBSAppStoreViewController"))
                             : nullptr;
    if (!appStore) {
      missing("QVBSAppStoreViewController", "the App Store purchases");
    } else {
      // The tour's device store signs with a key of its own, which the
      // bookstore does not know: its list request is held, and the screen
      // is given two of the bookstore's books as not bound yet.
      const std::string control = serverRoot(tourOptions.server) + "/_bookstore/";
      auto steer = [&loop, &control](const std::string& command, const std::vector<std::pair<std::string, std::string>>& fields) {
        auto request = pf::net::Request::requestWithURL(control + command);
        for (const auto& [name, value] : fields) request->setPostValue(name, value);
        request->start();
        loop.runUntil([&] { return request->isFinished(); }, 20);
      };
      pf::Array purchases;
      for (const char* id : {"10003", "10004"}) {
        const pf::Value reply = tourPost(loop, pf::Dictionary{{"action", "getBookInfo"}, {"productId", id}});
        const pf::Value data = reply.dictionary() ? reply.dictionary()->get("data") : pf::Value();
        const pf::Value ebook = data.dictionary() ? data.dictionary()->get("ebook") : pf::Value();
        if (!ebook.dictionary()) continue;
        pf::Dictionary entry = *ebook.dictionary();
        entry.set("isIapSynced", pf::Value(false));
        purchases.add(pf::Value(entry));
        // The covers come in now: once the list request is held, the
        // network never goes quiet, so the waits below only run the clock.
        pf::net::ImageCache::shared()->imageForURL(entry.get("imgUrl").stringValue().utf8(), [](pf::Ref<pf::gfx::Image>) {});
      }
      wait(kSettleSeconds);
      steer("fault", {{"action", "getIAPOrderDetail"}, {"fault", "stall"}});
      auto pump = [&loop](double seconds) {
        loop.runUntil([] { return false; }, 0.2);
        loop.advance(seconds);
        loop.runDue();
      };
      appStore->setHidesBottomBarWhenPushed(true);
      shelfNav->pushViewController_animated(appStore, false);
      pump(kSettleSeconds);
      pump(kSettleSeconds);
      appStore->didGetAppStoreBooksWithEbookList(pf::Value(purchases));
      pump(kSettleSeconds);
      shoot("116-cloud-app-store.png", "the App Store purchases, not bound yet");
      // Gone before the held request is let go, so its failure finds no screen.
      shelfNav->popToRootViewControllerAnimated(false);
      appStore.reset();
      pump(kSettleSeconds);
      steer("clear", {});
      wait(kSettleSeconds);
    }
  }

  // The steps the feature folders own: their pushed screens reached by
  // several routes, each checked between the bars.
  if (options.readBook.empty()) {
    class ProgramTour : public QVTour {
     public:
      std::function<void(double)> waitFor;
      std::function<void(const std::function<bool()>&, double)> until;
      std::function<void(const std::string&, const std::string&, const std::string&)> camera;
      std::function<bool()> login;
      void wait(double seconds) override { waitFor(seconds); }
      void waitUntil(const std::function<bool()>& done, double seconds) override { until(done, seconds); }
      void shoot(const std::string& picture, const std::string& what, const std::string& extra) override {
        camera(picture, what, extra);
      }
      bool logIn() override { return login(); }
    } tour;
    tour.waitFor = wait;
    tour.until = [&loop](const std::function<bool()>& done, double seconds) { loop.runUntil(done, seconds); };
    tour.camera = shootWith;
    tour.login = [&loop] { return QVGlobal::isLogin() || tourLogin(loop); };
    registerTourSteps();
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
