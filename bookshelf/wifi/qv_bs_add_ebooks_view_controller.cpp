/*
 * Builds one of two screens from transferType_ and ties the upload server's life to the Wi-Fi one
 * being visible. viewDidLoad reads the type once to choose the layout, so the type has to be set
 * before the view loads. viewWillAppear registers observers, starts the server and then draws its
 * address; viewWillDisappear undoes this and reports to the delegate. An upload comes in as a
 * notification, is filed through httpManager_, and its resulting paths go back on the
 * notification's item.
 */
#include "bookshelf/wifi/qv_bs_add_ebooks_view_controller.h"

#include <algorithm>

#include "bookshelf/wifi/qv_http_connection.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/format.h"
#include "platform/ui/navigation_controller.h"
#include "platform/system/application.h"
#include "ui/qv_navigation_bar_button.h"

namespace {

// The address a computer types in, white on the design's green darkened to
// read at 4.6:1.
constexpr const char* kAddressFill = "#01856a";
// The literal is 1.0 because 1 / 3 would be integer division and give 0, which is black.
pf::Ref<pf::gfx::Color> darkGrey() { return pf::gfx::Color::colorWithWhite_alpha(1.0 / 3, 1); }
pf::Ref<pf::gfx::Color> lightGrey() { return pf::gfx::Color::colorWithWhite_alpha(2.0 / 3, 1); }

// Gives every label dark grey text on a clear background, so the panel or scroll colour behind
// shows through. A caller that needs other colours sets them afterwards, as initWiFiView does for
// ipLabel_.
pf::Ref<pf::ui::Label> makeLabel(const pf::Rect& frame, const pf::Ref<pf::gfx::Font>& font,
                                 pf::gfx::TextAlignment alignment) {
  auto label = pf::make<pf::ui::Label>(&pf::ui::Label::initWithFrame, frame);
  label->setFont(font);
  label->setTextColor(darkGrey());
  label->setTextAlignment(alignment);
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  return label;
}

// From iOS 7 on, the bar's 44 points are joined by the 20-point status bar, hence 64. The scroll
// views are made shorter than contentView_ by this amount.
double barHeight() { return QVIsIOS7OrLater() ? 64 : 44; }

}  // namespace

void QVBSAddEbooksViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  auto title = pf::make<pf::ui::Label>(&pf::ui::Label::initWithFrame, pf::makeRect(0, 0, 200, 44));
  title->setTextColor(pf::gfx::Color::whiteColor());
  title->setTextAlignment(pf::gfx::TextAlignment::Center);
  title->setBackgroundColor(pf::gfx::Color::clearColor());
  title->setFont(QVFont::systemFontOfSize(17));
  // The type is a plain int, so a value outside the enum can arrive here. Such a value, 7 for
  // instance, gets the general title and, matching neither test below, an empty content view
  // without a scroll view or server.
  title->setText(transferType_ == kTransferWiFi     ? "WiFi 传书"
                 : transferType_ == kTransferITunes ? "iTunes 传书"
                                                    : "添加电子书");
  navigationItem()->setTitleView(title);
  // This has to come before the two calls below, since both size their scroll view from
  // contentView_'s bounds and add it to that view.
  initContentView();
  if (transferType_ == kTransferWiFi) initWiFiView();
  if (transferType_ == kTransferITunes) initITunesView();
  view()->setBackgroundColor(QVColorFromHexString("#ECECEC"));
  isTransferByWiFi_ = false;
}

void QVBSAddEbooksViewController::initContentView() {
  // The empty frame is only a start: layoutContentView sets the real one once the view has been
  // added, and does so again on each appearance.
  contentView_ = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame, pf::Rect{});
  contentView_->setBackgroundColor(pf::gfx::Color::whiteColor());
  view()->addSubview(contentView_);
  layoutContentView();
}

// Works out frames from the current bounds, so it can be called repeatedly. With bounds 568 high
// and a top of 64, contentView_ gets 568 - 64 - 49 = 455 points, and with a bar height of 64 the
// scroll view gets 455 - 64 = 391.
void QVBSAddEbooksViewController::layoutContentView() {
  const pf::Rect bounds = view()->bounds();
  const double top = subViewLayoutFrame().minY();
  // Below the navigation bar; the tab bar's area stays clear below.
  contentView_->setFrame(pf::makeRect(0, top, bounds.width(), bounds.height() - top - 49));
  // There is no scroll view yet on the first call, which initContentView makes, nor ever for a
  // type that is neither Wi-Fi nor iTunes.
  if (scrollView_) {
    scrollView_->setFrame(pf::makeRect(0, 0, bounds.width(), contentView_->bounds().height() - barHeight()));
  }
}

// Lays out a column on a fixed 320-point width. Some frames follow from the one above and others
// are plain numbers: the tip ends at 10 + 20 = 30, the panel runs from 45 to 285, and the
// explanation and address start at 300 and 340. Changing a height in the upper part therefore
// means checking the fixed positions below it. Texts that depend on the server are left unset
// here; changeWiFiTransferViewWithConnected fills them.
void QVBSAddEbooksViewController::initWiFiView() {
  const pf::Rect area = contentView_->bounds();
  scrollView_ = pf::make<pf::ui::ScrollView>(&pf::ui::ScrollView::initWithFrame,
                                             pf::makeRect(0, 0, area.width(), area.height() - barHeight()));
  scrollView_->setBackgroundColor(QVColorFromHexString("#ECECEC"));
  contentView_->addSubview(scrollView_);

  tipLabel_ = makeLabel(pf::makeRect(0, 10, 320, 20), QVFont::systemFontOfSize(12), pf::gfx::TextAlignment::Center);
  tipLabel_->setText(kTipText);
  scrollView_->addSubview(tipLabel_);

  auto panel = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame,
                                      pf::makeRect(0, tipLabel_->frame().maxY() + 15, 320, 240));
  panel->setBackgroundColor(QVColorFromHexString("#dddddd"));
  scrollView_->addSubview(panel);
  wifiImageView_ = pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame, pf::makeRect(60, 10, 196, 115));
  panel->addSubview(wifiImageView_);
  wifiStatusLabel_ = makeLabel(pf::makeRect(0, wifiImageView_->frame().maxY() + 20, 320, 30),
                               QVFont::boldSystemFontOfSize(14), pf::gfx::TextAlignment::Center);
  panel->addSubview(wifiStatusLabel_);
  // Groups the two hints so that one setHidden call shows or hides both along with the server's
  // state.
  tipView_ = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame,
                                    pf::makeRect(0, wifiStatusLabel_->frame().maxY() + 15, 320, 70));
  tipView_->setBackgroundColor(pf::gfx::Color::clearColor());
  panel->addSubview(tipView_);
  auto wlan = pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame, pf::makeRect(80, 0, 10, 10));
  wlan->setImage(QVUtility::getImage("IPHONE_SETTING_WIFI_TRANSFER_WLAN"));
  tipView_->addSubview(wlan);
  auto sameNetwork = makeLabel(pf::makeRect(wlan->frame().maxX() + 5, 0, 260, 10), QVFont::systemFontOfSize(10),
                               pf::gfx::TextAlignment::Left);
  sameNetwork->setText("确保您的手机与电脑在同一网络");
  tipView_->addSubview(sameNetwork);
  auto lock = pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame,
                                          pf::makeRect(85, wlan->frame().maxY() + 4, 10, 10));
  lock->setImage(QVUtility::getImage("IPHONE_SETTING_WIFI_TRANSFER_LOCK"));
  tipView_->addSubview(lock);
  auto keepOpen = makeLabel(pf::makeRect(lock->frame().maxX() + 5, lock->frame().minY(), 220, 10),
                            pf::gfx::Font::fontWithName_size("Helvetica", 10), pf::gfx::TextAlignment::Left);
  keepOpen->setText("上传中请勿关闭此页面或锁屏");
  tipView_->addSubview(keepOpen);

  ipExplainLabel_ = makeLabel(pf::makeRect(0, 300, 320, 30), QVFont::systemFontOfSize(15),
                              pf::gfx::TextAlignment::Center);
  scrollView_->addSubview(ipExplainLabel_);
  ipLabel_ = makeLabel(pf::makeRect(40, 340, 240, 40), QVFont::systemFontOfSize(16), pf::gfx::TextAlignment::Center);
  ipLabel_->setTextColor(pf::gfx::Color::whiteColor());
  ipLabel_->setBackgroundColor(QVColorFromHexString(kAddressFill));
  // Half the label's height of 40, which makes its ends semicircles. Masking clips the background
  // fill to that shape.
  ipLabel_->layer()->setCornerRadius(20);
  ipLabel_->layer()->setMasksToBounds(true);
  scrollView_->addSubview(ipLabel_);
  // The height is 340 + 40 + 60 = 440, leaving 60 points of space under the address.
  scrollView_->setContentSize({view()->bounds().width(), ipLabel_->frame().maxY() + 60});
}

void QVBSAddEbooksViewController::initITunesView() {
  const pf::Rect area = contentView_->bounds();
  scrollView_ = pf::make<pf::ui::ScrollView>(&pf::ui::ScrollView::initWithFrame,
                                             pf::makeRect(0, 0, area.width(), area.height() - barHeight()));
  scrollView_->setBackgroundColor(lightGrey());
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  contentView_->addSubview(scrollView_);
  auto image = QVUtility::getImage("IPHONE_BOOKSHELF_TRANSFER_ITUNES");
  // Without an image the height falls back to 0, so the picture view and the scrollable content
  // are both empty and a null image is never asked for its size.
  const pf::Size size = image ? image->size() : pf::Size{area.width(), 0};
  auto picture = pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame,
                                             pf::makeRect(0, 0, scrollView_->bounds().width(), size.height));
  picture->setImage(image);
  scrollView_->addSubview(picture);
  scrollView_->setContentSize(size);
}

void QVBSAddEbooksViewController::viewWillAppear(bool animated) {
  // The shelf below hides its navigation bar; this screen has one.
  if (auto* navigation = navigationController()) navigation->setNavigationBarHidden_animated(false, animated);
  QVBaseViewController::viewWillAppear(animated);
  // The bounds may have changed since the view loaded, so the frames are worked out again before
  // the screen shows.
  if (contentView_) layoutContentView();
  // Everything below has its counterpart in viewWillDisappear, which returns early on the same
  // test. Whatever is added on one side needs its reverse on the other.
  if (transferType_ != kTransferWiFi) return;
  pf::Application::sharedApplication()->setIdleTimerDisabled(true);
  auto center = pf::NotificationCenter::defaultCenter();
  auto me = self<QVBSAddEbooksViewController>();
  // Observers go in before the server starts, because a connection may post as soon as the server
  // accepts one, and an upload posted with no observer would not be filed.
  center->addObserver(me, &QVBSAddEbooksViewController::wifiTransferFileSuccess, kWiFiTransferSuccessNotification);
  center->addObserver(me, &QVBSAddEbooksViewController::wifiTransferFileConnectedSuccess,
                      kWiFiTransferSuccessConnectedNotification);
  center->addObserver(me, &QVBSAddEbooksViewController::applicationDidBecomeActive,
                      pf::Application::kDidBecomeActiveNotification);
  initAndStartHttpServer();
  // This must follow the start: the address is read from the running server and is empty before
  // that.
  showCurrentState();
}

void QVBSAddEbooksViewController::viewWillDisappear(bool animated) {
  QVBaseViewController::viewWillDisappear(animated);
  if (transferType_ != kTransferWiFi) return;
  pf::Application::sharedApplication()->setIdleTimerDisabled(false);
  // The server first: once it is stopped no connection files anything more.
  if (httpManager_) httpManager_->stopHTTPServer();
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
  // Reading and clearing in one step matters because a connection's thread sets this flag. With a
  // separate read and write, a true stored between the two would be wiped unseen.
  if (isTransferByWiFi_.exchange(false)) {
    // The delegate is held weakly; if it is gone, the report is dropped and the flag stays
    // cleared.
    if (auto delegate = delegate_.lock()) delegate->refreshBookShelfWhenTransferFileByWiFi();
  }
}

void QVBSAddEbooksViewController::initAndStartHttpServer() {
  // The manager is made on the first appearance and kept, so later appearances restart the same
  // one. The iTunes kind never gets here and its httpManager() stays null.
  if (!httpManager_) httpManager_ = pf::make<QVHTTPUploaderManager>();
  httpManager_->startHTTPServer();
}

void QVBSAddEbooksViewController::showCurrentState() {
  // An address is worth showing only while the server answers on it: a
  // server that could bind no port would leave a browser facing a dead
  // address, where the not-connected state says the service is off.
  changeWiFiTransferViewWithConnected(httpManager_ && !httpManager_->serverAddress().empty());
}

// Here connected means that the server has an address to show, not that a browser has reached it.
// Both branches set every property the other one changes, so the screen can switch back and forth
// in any order.
void QVBSAddEbooksViewController::changeWiFiTransferViewWithConnected(bool connected) {
  // The Wi-Fi widgets are all created together in initWiFiView, so this one test covers the labels
  // and tipView_ too. It is null before the view loads and for the other kinds.
  if (!wifiImageView_) return;
  // Both states start from the unconnected picture. Only wifiTransferFileConnectedSuccess replaces
  // it, so a return to the foreground, which redraws through here, shows the unconnected one
  // again.
  wifiImageView_->setImage(QVUtility::getImage("IPHONE_BOOKSHELF_TRANSFER_WIFI_UNCONNECTED"));
  if (connected) {
    // Read from the running server: the port it really got after the bind.
    const std::string address = httpManager_ ? httpManager_->serverAddress() : "";
    ipLabel_->setText(pf::format("http://%@", address));
    ipLabel_->setBackgroundColor(QVColorFromHexString(kAddressFill));
    ipLabel_->setAlpha(1);
    const std::string ssid = httpManager_ ? httpManager_->currentWifiSSID() : "";
    // The network name may be empty while an address exists; the text then ends after "WiFi ".
    wifiStatusLabel_->setText(pf::format("已连接 WiFi %@", ssid));
    ipExplainLabel_->setText("请在浏览器中输入以下地址");
    tipView_->setHidden(false);
  } else {
    ipLabel_->setText("");
    ipLabel_->setBackgroundColor(lightGrey());
    ipLabel_->setAlpha(0.5);
    wifiStatusLabel_->setText("请检查您的WiFi网络");
    ipExplainLabel_->setText("服务未开启，请检查网络");
    tipView_->setHidden(true);
  }
}

void QVBSAddEbooksViewController::wifiTransferFileSuccess(const pf::Notification& notification) {
  auto item = std::dynamic_pointer_cast<QVWiFiTransferItem>(notification.object);
  // A local reference keeps the manager alive for the whole filing, which runs on the connection's
  // thread.
  auto manager = httpManager_;
  if (!item || !manager) return;
  // The callback lets the manager ask, while filing, whether this upload has been cancelled. It
  // captures item by value and so holds the item for as long as the callback exists.
  const std::vector<std::string> filed =
      manager->fileReceivedFiles(item->paths(), [item] { return item->isCancelled(); });
  // An empty path stands for a file that was not filed. Results of {"", "One.txt"} set the flag,
  // while {"", ""} leave it alone, so a wholly failed upload causes no shelf reload.
  if (std::any_of(filed.begin(), filed.end(), [](const std::string& path) { return !path.empty(); }))
    isTransferByWiFi_ = true;
  item->setFiledPaths(filed);
}

void QVBSAddEbooksViewController::wifiTransferFileConnectedSuccess(const pf::Notification&) {
  if (wifiImageView_) wifiImageView_->setImage(QVUtility::getImage("IPHONE_BOOKSHELF_WIFI_TRANSFER_CONNECTED"));
}

// The network may have changed while the application was away, so the address and name are read
// afresh. The server itself is not restarted here.
void QVBSAddEbooksViewController::applicationDidBecomeActive(const pf::Notification&) { showCurrentState(); }
