#include "personal/qv_more_view_controller.h"

#include <algorithm>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/launch/qv_public_unread_count.h"
#include "app/screens/qv_h5_login_view_controller.h"
#include "app/screens/qv_navigation.h"
#include "app/screens/qv_personal_info.h"
#include "foundation/qv_bar_appearance.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_reply_numbers.h"
#include "foundation/qv_utility.h"
#include "foundation/uiimage_categories.h"
#include "platform/core/base64.h"
#include "platform/runtime/dispatch_queue.h"
#include "personal/qv_personal_records.h"
#include "platform/core/format.h"
#include "platform/core/key_value.h"
#include "platform/net/image_cache.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/screen.h"
#include "platform/ui/gestures.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "service/qv_command.h"
#include "service/qv_http_client.h"
#include "ui/qv_navigation_bar_button.h"
#include "ui/uiimageview_web_cache.h"
#include "ui/qv_text_colors.h"

namespace {

constexpr const char* kHeaderPlaceholder = "DEFAULT_HEADER_PHOTO";
constexpr const char* kBarBackground = "IPHONE_BG_15";

// The reply's status code; nullopt when the reply is not a dictionary,
// which counts as no answer at all.
std::optional<int64_t> replyCode(const pf::Value& result) {
  if (!result.dictionary()) return std::nullopt;
  return pf::valueForKeyPath(result, "status.code").integerValue();
}

void post(const pf::Dictionary& params, QVHTTPClient::CompletedBlock completed, QVHTTPClient::FailedBlock failed) {
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed("", pf::Value(), params, std::move(completed),
                                                                       std::move(failed));
}

bool isTallScreen() {
  auto screen = pf::Screen::mainScreen();
  return screen && screen->bounds().height() > 480;
}

pf::Ref<pf::ui::Label> makeLabel(const pf::Rect& frame, const pf::String& text, const pf::Ref<pf::gfx::Font>& font,
                                 const pf::Ref<pf::gfx::Color>& colour) {
  auto label = pf::ui::Label::labelWithFrame(frame);
  label->setText(text);
  label->setFont(font);
  label->setTextColor(colour);
  label->setTextAlignment(pf::gfx::TextAlignment::Center);
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  return label;
}

// Counts come from the server and may be anything.
int64_t sum(int64_t a, int64_t b) {
  int64_t total = 0;
  if (__builtin_add_overflow(a, b, &total)) return b > 0 ? INT64_MAX : INT64_MIN;
  return total;
}

bool contains(const pf::Rect& r, pf::Point p) {
  return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

pf::Ref<pf::gfx::Color> white() { return QVColorFromHexString(std::string("#ffffff")); }

}  // namespace

// ---- QVNotificationButton ----

pf::Ref<QVNotificationButton> QVNotificationButton::notificationButton() {
  return pf::make<QVNotificationButton>(&QVNotificationButton::initWithFrame, pf::Rect{});
}

pf::Ref<pf::ui::BadgeView> QVNotificationButton::badgeView() {
  if (iBadgeView_) {
    bringSubviewToFront(iBadgeView_);
    return iBadgeView_;
  }
  iBadgeView_ = pf::make<pf::ui::BadgeView>(&pf::ui::BadgeView::initWithFrame, pf::Rect{});
  iBadgeView_->setBadgeColor(pf::gfx::Color::colorWithHex(kQVBadgeRedHex));
  iBadgeView_->label()->setTextColor(pf::gfx::Color::whiteColor());
  iBadgeView_->label()->setFont(pf::gfx::Font::systemFontOfSize(kBadgeFontSize));
  iBadgeView_->setUserInteractionEnabled(false);
  iBadgeView_->setCenter(pf::Point{bounds().width(), 0});
  iBadgeView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin |
                                   pf::ui::ViewAutoresizingFlexibleBottomMargin);
  addSubview(iBadgeView_);
  return iBadgeView_;
}

bool QVNotificationButton::pointInside_withEvent(pf::Point point, const pf::ui::Event* event) const {
  if (iBadgeView_ && !iBadgeView_->isHidden() && contains(iBadgeView_->frame(), point)) return true;
  return pf::ui::Button::pointInside_withEvent(point, event);
}

// ---- QVMoreViewController ----

const std::vector<QVMoreViewController::Entry>& QVMoreViewController::entries() {
  static const std::vector<Entry> kEntries{{"已购", "IPHONE_BUY"},      {"借阅", "IPHONE_BORROW"},
                                           {"书评", "IPHONE_COMMENTS"}, {"附近", "IPHONE_NEAR"},
                                           {"猜你喜欢", "IPHONE_GUESS"}, {"意见反馈", "IPHONE_SUGGESTION"}};
  return kEntries;
}

bool QVMoreViewController::init() {
  if (!QVBaseViewController::init()) return false;
  // The page lies below the bar: its figures count from the bar's bottom.
  if (QVIsIOS7OrLater()) {
    setAutomaticallyAdjustsScrollViewInsets(false);
    setEdgesForExtendedLayout(0);
  }
  return true;
}

QVMoreViewController::~QVMoreViewController() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
  if (iNotificationUpdateTimer_) iNotificationUpdateTimer_->invalidate();
}

std::string QVMoreViewController::session() {
  return QVNavigation::isLogin() ? QVGlobal::getToken().value_or("") : std::string();
}

void QVMoreViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  createTopBar();
  createBgScrolView();
  createTopInfos();
  createShandowBar();
  createEntryButton();
  view()->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(2.0 / 3, 1));
  auto center = pf::NotificationCenter::defaultCenter();
  const auto me = self<QVMoreViewController>();
  center->addObserver(me, &QVMoreViewController::upLoadUserInfo, didLoginNotification);
  center->addObserver(me, &QVMoreViewController::deleteLoadUserInfo, didLogoutNotification);
  setNeedsStatusBarAppearanceUpdate();
}

void QVMoreViewController::createTopBar() {
  setTitle_withColor("个人中心", pf::gfx::Color::whiteColor());
  setRightButton(QVNavigationBarButtonStyleSettingWhite);
  createLeftBarButton();
}

void QVMoreViewController::createLeftBarButton() {
  iButton_ = QVNotificationButton::notificationButton();
  iButton_->setImage_forState(QVUtility::getImage("IPHONE_MESSAGE_WHITE"), pf::ui::ControlStateNormal);
  iButton_->setExclusiveTouch(true);
  iButton_->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVMoreViewController::goToNotificationViewController), pf::ui::ControlEventTouchUpInside);
  if (QVIsIOS7OrLater()) {
    iButton_->setFrame(pf::makeRect(0, 0, 20, 20));
  } else {
    iButton_->setFrame(pf::makeRect(0, 0, 33, 20));
    iButton_->setImageEdgeInsets(pf::EdgeInsets{0, 13, 0, 0});
  }
  navigationItem()->setLeftBarButtonItem(pf::ui::BarButtonItem::itemWithCustomView(iButton_));
}

void QVMoreViewController::createBgScrolView() {
  const double barHeight = QVIsIOS7OrLater() ? 64 : 44;
  const pf::Rect bounds = view()->bounds();
  iBgScrollView_ = pf::make<pf::ui::ScrollView>(
      &pf::ui::ScrollView::initWithFrame, pf::makeRect(0, 0, bounds.width(), bounds.height() - barHeight - 49));
  iBgScrollView_->setContentSize(iBgScrollView_->frame().size);
  iBgScrollView_->setBounces(false);
  iBgScrollView_->setScrollEnabled(false);
  view()->addSubview(iBgScrollView_);
}

void QVMoreViewController::createTopInfos() {
  const double width = view()->bounds().width();
  const double h = isTallScreen() ? 178 : 163;
  const double t = isTallScreen() ? 6 : 0;
  auto screen = pf::Screen::mainScreen();
  const double screenWidth = screen ? screen->bounds().width() : width;
  // The header continues the bar's picture below the bar.
  auto background = pf::ui::ImageView::imageViewWithImage(
      QVCropImage(QVUtility::getImage(kBarBackground), pf::makeRect(0, 64, screenWidth, h)));
  background->setFrame(pf::makeRect(0, 0, width, h));
  view()->insertSubview_atIndex(background, 0);

  auto ring = pf::ui::ImageView::imageViewWithImage(QVUtility::getImage("IPHONE_PHOTO_2"));
  ring->setFrame(pf::makeRect(width / 2 - 36, t, 72, 72));
  iBgScrollView_->addSubview(ring);

  iHeaderPhoto_ = pf::ui::ImageView::imageViewWithImage(QVUtility::getImage(kHeaderPlaceholder));
  iHeaderPhoto_->setFrame(pf::makeRect(width / 2 - 31, t + 5, 62, 62));
  iHeaderPhoto_->layer()->setCornerRadius(31);
  iHeaderPhoto_->setClipsToBounds(true);
  iHeaderPhoto_->setUserInteractionEnabled(true);
  iHeaderPhoto_->addGestureRecognizer(pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(
      self(), pf::ui::Action(&QVMoreViewController::headerPhotoTapped)));
  if (QVNavigation::isLogin()) {
    UIImageView_WebCache::setImageWithURL_placeholderImage(*iHeaderPhoto_, QVGlobal::getCustPicUrl().value_or(""),
                                                           QVUtility::getImage(kHeaderPlaceholder));
  }
  iBgScrollView_->addSubview(iHeaderPhoto_);

  const double ringBottom = ring->frame().maxY();
  iLoginButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  iLoginButton_->setFrame(pf::makeRect(width / 2 - 42, ringBottom + 5, 85, 30));
  iLoginButton_->setTitle_forState("点击登录", pf::ui::ControlStateNormal);
  iLoginButton_->setBackgroundColor(pf::gfx::Color::colorWithRed_green_blue_alpha(1, 90 / 255.0, 85 / 255.0, 1));
  iLoginButton_->layer()->setCornerRadius(3);
  iLoginButton_->titleLabel()->setFont(QVFont::boldSystemFontOfSize(14));
  iLoginButton_->setTitleColor_forState(white(), pf::ui::ControlStateNormal);
  iLoginButton_->setExclusiveTouch(true);
  iLoginButton_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVMoreViewController::login),
                                                   pf::ui::ControlEventTouchUpInside);
  iBgScrollView_->addSubview(iLoginButton_);

  iNicNameLabel_ = makeLabel(pf::makeRect(width / 2 - 100, ringBottom + 11, 200, 17), "",
                             QVFont::boldSystemFontOfSize(16), white());
  iBgScrollView_->addSubview(iNicNameLabel_);
  if (!QVGlobal::getToken().value_or("").empty()) {
    iLoginButton_->setHidden(QVGlobal::isLogin());
  }
  const std::string name = QVGlobal::getCustName().value_or("");
  iNicNameLabel_->setText(name.empty() ? QVGlobal::getCustEmail().value_or("") : name);
  iNicNameLabel_->setHidden(!iLoginButton_->isHidden());
}

void QVMoreViewController::createShandowBar() {
  const double width = view()->bounds().width();
  auto bar = pf::ui::ImageView::imageViewWithImage(QVUtility::getImage("IPHONE_SHADOW"));
  bar->setFrame(pf::makeRect(0, iNicNameLabel_->frame().maxY() + 10, width, 53));
  bar->setUserInteractionEnabled(true);
  iBgScrollView_->addSubview(bar);
  const double third = width / 3;
  const char* captions[] = {"阅历", "笔记", "收藏"};
  pf::Ref<pf::ui::Label>* counts[] = {&iExperienceLabel_, &iNoteLabel_, &iCollectionLabel_};
  for (int i = 0; i < 3; ++i) {
    *counts[i] = makeLabel(pf::makeRect(third * i, 8, third, 16), kNoCount, QVFont::systemFontOfSize(16), white());
    bar->addSubview(*counts[i]);
    bar->addSubview(makeLabel(pf::makeRect(third * i, (*counts[i])->frame().maxY() + 7, third, 13), captions[i],
                              QVFont::systemFontOfSize(12), white()));
    auto button = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
    button->setFrame(pf::makeRect(third * i, 0, third, 53));
    button->setBackgroundColor(pf::gfx::Color::clearColor());
    button->setTag(kExperienceTag + i);
    button->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVMoreViewController::buttonClicked),
                                              pf::ui::ControlEventTouchUpInside);
    bar->addSubview(button);
  }
  if (QVNavigation::isLogin()) requestData();
}

void QVMoreViewController::createEntryButton() {
  const double width = view()->bounds().width();
  const double top = iNicNameLabel_->frame().maxY() + 62;
  entryPanel_ = pf::ui::View::viewWithFrame(pf::makeRect(0, top, width, view()->bounds().height() - top));
  entryPanel_->setBackgroundColor(QVColorFromHexString(std::string("#ebebeb")));
  iBgScrollView_->addSubview(entryPanel_);
  const bool fourInch = qv_personal::isFourInchScreen();
  const double first = fourInch ? 25 : 13;
  const double row = fourInch ? 110 : 92;
  const double column = (width - 60 - 171) / 2 + 57;
  for (size_t i = 0; i < entries().size(); ++i) {
    const Entry& entry = entries()[i];
    auto button = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
    button->setFrame(pf::makeRect(column * double(i % 3) + 30, first + row * double(i / 3), 57, 57));
    button->setImage_forState(QVUtility::getImage(entry.icon), pf::ui::ControlStateNormal);
    button->setImage_forState(QVUtility::getImage(std::string(entry.icon) + "_PRESSED"),
                              pf::ui::ControlStateHighlighted);
    button->setTag(kFirstEntryTag + static_cast<int>(i));
    button->setExclusiveTouch(true);
    button->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVMoreViewController::buttonClicked),
                                              pf::ui::ControlEventTouchUpInside);
    entryPanel_->addSubview(button);
    const pf::Rect frame = button->frame();
    auto caption = makeLabel(pf::makeRect(frame.minX() + frame.width() / 2 - 30, frame.maxY() + 10, 60, 15), entry.caption,
                             QVFont::systemFontOfSize(14), pf::gfx::Color::blackColor());
    entryPanel_->addSubview(caption);
  }
}

std::vector<pf::Ref<pf::ui::Button>> QVMoreViewController::entryButtons() const {
  std::vector<pf::Ref<pf::ui::Button>> out;
  if (!entryPanel_) return out;
  for (const auto& sub : entryPanel_->subviews()) {
    if (auto button = pf::cast<pf::ui::Button>(sub)) out.push_back(button);
  }
  return out;
}

void QVMoreViewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  if (auto navigation = navigationController()) {
    auto look = pf::make<QVBarAppearance>();
    QVSetNavigationBarBackground(look, QVUtility::getImage(kBarBackground));
    navigation->navigationBar()->setBackgroundImage_forBarMetrics(look->backgroundImage(),
                                                                  pf::ui::BarMetrics::Default);
    navigation->setNavigationBarHidden_animated(false, false);
  }
  upLoadUserInfo(pf::Notification{});
  if (iNotificationUpdateTimer_) iNotificationUpdateTimer_->invalidate();
  pf::Weak<QVMoreViewController> weak = self<QVMoreViewController>();
  iNotificationUpdateTimer_ = pf::Timer::scheduledTimer(kUnreadInterval, true, [weak](pf::Timer& timer) {
    if (auto me = weak.lock()) me->updateNotificationNum(timer);
  });
  iNotificationUpdateTimer_->fire();
}

void QVMoreViewController::viewWillDisappear(bool animated) {
  QVBaseViewController::viewWillDisappear(animated);
  if (iNotificationUpdateTimer_) iNotificationUpdateTimer_->invalidate();
  iNotificationUpdateTimer_ = nullptr;
}

void QVMoreViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  if (!button) return;
  if (button->style() == QVNavigationBarButtonStyleSettingWhite) goToSetViewController(nullptr);
  if (button->style() == QVNavigationBarButtonStyleMessageWhite) goToNotificationViewController(nullptr);
}

// ---- Doors ----

void QVMoreViewController::openEntry(const pf::Ref<pf::ui::ViewController>& controller) {
  // A screen that is not there (not registered, or already open) opens nothing.
  if (!controller) return;
  QVControllerManager::shareManager()->navigateTo_parent(controller, self<pf::ui::ViewController>());
}

void QVMoreViewController::buttonClicked(pf::ui::Button* sender) {
  if (!sender) return;
  const int64_t tag = sender->tag();
  auto manager = QVControllerManager::shareManager();
  const pf::Value personal(pf::Dictionary{{"referType", "personal"}});
  if (tag >= kExperienceTag && tag <= kCollectionTag && !QVNavigation::isLogin()) {
    if (auto login = QVNavigation::openLoginViewControllerWithDelegate_FormType(nullptr, 0)) {
      presentViewController_animated_completion(login, true, nullptr);
    }
    return;
  }
  pf::Ref<pf::ui::ViewController> controller;
  switch (tag) {
    case kFirstEntryTag:
    case kFirstEntryTag + 1:
    case kFirstEntryTag + 3:
      controller = tag == kFirstEntryTag + 3 ? QVNavigation::nearbyControllerWithType_From(0, 0)
                                             : QVNavigation::cloudControllerWithType_From(tag == kFirstEntryTag ? 0 : 1, 1);
      if (controller) controller->setHidesBottomBarWhenPushed(true);
      break;
    case kFirstEntryTag + 2:
      controller = QVNavigation::openBookReviewsPersonFrom(18);
      break;
    case kFirstEntryTag + 4:
      controller = QVNavigation::openGuessYouLike(pf::Value(14));
      if (controller) controller->setTitle("猜你喜欢");
      break;
    case kFirstEntryTag + 5:
      controller = manager->controllerWithClassName_parameter("QVSuggestionViewController", pf::Value());
      break;
    case kExperienceTag:
      controller = manager->controllerWithClassName_parameter("QVPersonHistoryViewController", personal);
      break;
    case kNoteTag:
      controller = manager->controllerWithClassName_parameter("QVMyNoteViewController", personal);
      break;
    case kCollectionTag:
      controller = manager->controllerWithClassName_parameter("QVCollectionBookViewController", pf::Value());
      break;
    default:
      return;
  }
  openEntry(controller);
}

void QVMoreViewController::login(pf::ui::Button*) {
  auto screen = pf::make<QVH5LoginViewController>(&QVH5LoginViewController::init);
  if (screen) presentViewController_animated_completion(screen, true, nullptr);
}

void QVMoreViewController::goToNotificationViewController(pf::ui::Button*) {
  const int segment = QVNavigation::isLogin() && QVGlobal::getPersonNotificationUnReadNum() > 0 ? 1 : 0;
  openEntry(QVControllerManager::shareManager()->controllerWithClassName_parameter(
      "QVNotificationViewController",
      pf::Value(pf::Dictionary{{"iNotDelegate", pf::Value(self<QVMoreViewController>())},
                               {"referType", "personal"},
                               {"iCurSegIndex", segment}})));
}

void QVMoreViewController::goToSetViewController(pf::ui::Button*) {
  openEntry(QVControllerManager::shareManager()->controllerWithClassName_parameter("QVSetViewController",
                                                                                   pf::Value()));
}

// ---- The account ----

void QVMoreViewController::showLoggedIn() {
  iLoginButton_->setHidden(QVGlobal::isLogin());
  iNicNameLabel_->setHidden(!iLoginButton_->isHidden());
  const std::string name = QVGlobal::getCustName().value_or("");
  iNicNameLabel_->setText(name.empty() ? QVGlobal::getCustEmail().value_or("") : name);
  UIImageView_WebCache::setImageWithURL_placeholderImage(*iHeaderPhoto_, QVGlobal::getCustPicUrl().value_or(""),
                                                         QVUtility::getImage(kHeaderPlaceholder));
}

void QVMoreViewController::upLoadUserInfo(const pf::Notification&) {
  if (!isViewLoaded() || QVGlobal::getToken().value_or("").empty()) return;
  showLoggedIn();
  requestData();
  view()->setNeedsDisplay();
}

void QVMoreViewController::deleteLoadUserInfo(const pf::Notification&) {
  if (!isViewLoaded()) return;
  iNicNameLabel_->setHidden(true);
  iLoginButton_->setHidden(false);
  UIImageView_WebCache::cancelCurrentImageLoad(*iHeaderPhoto_);
  iHeaderPhoto_->setImage(QVUtility::getImage(kHeaderPlaceholder));
  for (const auto& label : {iExperienceLabel_, iNoteLabel_, iCollectionLabel_}) label->setText(kNoCount);
  QVGlobal::setPersonNotificationUnReadNum(0);
  view()->setNeedsDisplay();
}

void QVMoreViewController::requestData() {
  pf::Weak<QVMoreViewController> weak = self<QVMoreViewController>();
  const std::string sent = session();
  // A login asks from here twice (its notification, then the tab showing
  // again as the login page goes) and from the favourites' owner: they share
  // one request.
  const uint64_t uploads = photoUploads_;
  QVPersonalInfo::fetch([weak, sent, uploads](const pf::Value& result) {
    auto me = weak.lock();
    const auto code = replyCode(result);
    if (!me || !code || session() != sent) return;
    if (*code != 0) {
      me->showTips(pf::valueForKeyPath(result, "status.message").stringValue());
      return;
    }
    const pf::Value data = pf::valueForKeyPath(result, "data");
    const pf::Value beat = pf::valueForKeyPath(data, "beatOthers");
    me->iExperienceLabel_->setText(beat.isNil() ? pf::String("0.0%") : beat.stringValue());
    me->iNoteLabel_->setText(
        QVCountText::count(QVReplyNumbers::count(pf::valueForKeyPath(data, "bookNoteCount"))));
    me->iCollectionLabel_->setText(
        QVCountText::count(QVReplyNumbers::count(pf::valueForKeyPath(data, "favTotalNum"))));
    if (me->photoUploads_ == uploads) me->followHeaderPhoto(pf::valueForKeyPath(data, "headportrait"));
  });
}

void QVMoreViewController::followHeaderPhoto(const pf::Value& address) {
  const pf::String* text = address.string();
  if (text == nullptr || !pf::net::ImageCache::isWebAddress(text->utf8())) return;
  const std::string kept = QVGlobal::getCustPicUrl().value_or("");
  if (text->utf8() == kept) return;
  auto cache = pf::net::ImageCache::shared();
  if (!kept.empty()) cache->removeImageForURL(kept);
  cache->removeImageForURL(text->utf8());
  QVGlobal::setCustPicUrl(text->utf8());
  UIImageView_WebCache::setImageWithURL_placeholderImage(*iHeaderPhoto_, text->utf8(),
                                                         QVUtility::getImage(kHeaderPlaceholder));
}

// ---- The avatar ----

void QVMoreViewController::headerPhotoTapped(pf::ui::TapGestureRecognizer*) {
  if (!QVNavigation::isLogin()) return;
  const bool camera = QVImagePickerController::isSourceTypeAvailable(QVImagePickerSourceType::Camera);
  const bool library = QVImagePickerController::isSourceTypeAvailable(QVImagePickerSourceType::PhotoLibrary);
  if (camera || library) {
    std::vector<pf::String> titles;
    menuSources_.clear();
    if (camera) {
      titles.push_back(kCameraTitle);
      menuSources_.push_back(QVImagePickerSourceType::Camera);
    }
    if (library) {
      titles.push_back(kLibraryTitle);
      menuSources_.push_back(QVImagePickerSourceType::PhotoLibrary);
    }
    actionSheet_ = QVMenuSheet::sheetWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
        std::nullopt, self<QVMoreViewController>(), std::nullopt, std::nullopt, titles);
  }
  if (!actionSheet_) return;
  auto* tabs = UIViewController_QVMainTabBarControllerSupport::qvMainTabBarController(*this);
  actionSheet_->showInView(tabs && tabs->isViewLoaded() ? tabs->view() : view());
}

void QVMoreViewController::didClickOnButtonIndex(int64_t index) {
  if (index < 0 || static_cast<size_t>(index) >= menuSources_.size()) return;
  const QVImagePickerSourceType source = menuSources_[static_cast<size_t>(index)];
  auto picker = pf::make<QVImagePickerController>(&QVImagePickerController::init);
  picker->setSourceType(source);
  picker->setAllowsEditing(true);
  picker->setMediaTypes(QVImagePickerController::availableMediaTypesForSourceType(source));
  picker->setDelegate(self<QVMoreViewController>());
  presentViewController_animated_completion(picker, true, nullptr);
}

void QVMoreViewController::imagePickerController_didFinishPickingMediaWithInfo(QVImagePickerController& picker,
                                                                              const pf::Dictionary& info) {
  pf::Ref<pf::gfx::Image> image;
  if (info.get(kQVImagePickerMediaType).stringValue() == pf::String(kQVMediaTypeImage)) {
    image = info.get(kQVImagePickerEditedImage).object<pf::gfx::Image>();
  }
  pf::Weak<QVMoreViewController> weak = self<QVMoreViewController>();
  picker.dismissViewControllerAnimated_completion(true, [weak, image] {
    auto me = weak.lock();
    if (me && image) me->uploadHeaderImage(image);
  });
}

void QVMoreViewController::uploadHeaderImage(const pf::Ref<pf::gfx::Image>& image) {
  // A camera's picture takes the better part of a second to encode, halve
  // and encode again: that runs off the main thread. The picker is gone by
  // now, so nothing draws the image while it is read.
  pf::Weak<QVMoreViewController> weak = self<QVMoreViewController>();
  const std::string picked = session();
  pf::DispatchQueue::global()->async([weak, image, picked] {
    pf::Data data;
    std::string name;
    if (auto png = image->pngData()) {
      data = std::move(*png);
      name = "head.png";
    } else if (auto jpeg = image->jpegData(1.0)) {
      data = std::move(*jpeg);
      name = "head.jpg";
    } else {
      return;
    }
    data = uploadData(data, name);
    std::string text = pf::base64Encode(data);
    pf::DispatchQueue::main()->async([weak, data, name, text = std::move(text), picked] {
      auto me = weak.lock();
      if (me && session() == picked) me->sendHeaderPhoto(data, name, text);
    });
  });
}

void QVMoreViewController::imagePickerControllerDidCancel(QVImagePickerController& picker) {
  picker.dismissViewControllerAnimated_completion(true, nullptr);
}

pf::Data QVMoreViewController::uploadData(const pf::Data& data, const std::string& name) {
  if (data.length() <= kMaxUploadBytes) return data;
  const size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
  auto image = pf::gfx::Image::imageWithData(data);
  if (!image) return data;
  auto half = UIImage_Scale::scaleToSize(image, pf::Size{image->pixelWidth() / 2.0, image->pixelHeight() / 2.0});
  if (!half) return data;
  auto encoded = extension == "png" ? half->pngData() : half->jpegData(1.0);
  return encoded ? *encoded : data;
}

void QVMoreViewController::updateHeaderPhoto_andPhotoName(const pf::Data& picture, const std::string& name) {
  pf::Weak<QVMoreViewController> weak = self<QVMoreViewController>();
  const std::string picked = session();
  pf::DispatchQueue::global()->async([weak, picture, name, picked] {
    const pf::Data data = uploadData(picture, name);
    std::string text = pf::base64Encode(data);
    pf::DispatchQueue::main()->async([weak, data, name, text = std::move(text), picked] {
      auto me = weak.lock();
      if (me && session() == picked) me->sendHeaderPhoto(data, name, text);
    });
  });
}

void QVMoreViewController::sendHeaderPhoto(const pf::Data& data, const std::string& name, const std::string& base64) {
  pf::Weak<QVMoreViewController> weak = self<QVMoreViewController>();
  const std::string sent = session();
  ++photoUploads_;
  auto failed = [weak, sent] {
    auto me = weak.lock();
    if (me && session() == sent) me->showTips(kUploadFailedTip);
  };
  post(pf::Dictionary{{"action", "uploadFile"},
                      {"fileName", name},
                      {"fileStr", base64},
                      {"fileType", "imghead"},
                      {"referType", "personal"}},
       [weak, sent, data, failed](pf::net::Request&, const pf::Value& result, const pf::Value&) {
         auto me = weak.lock();
         if (!me || session() != sent) return;
         ++me->photoUploads_;
         const auto code = replyCode(result);
         if (!code) {
           failed();
           return;
         }
         if (*code != 0) {
           failed();
           return;
         }
         // The picture is the account's from now on, at the address the
         // server gives it: kept with the user's fields, so the tab's next
         // appearance and the next start show it too.
         auto cache = pf::net::ImageCache::shared();
         const std::string old = QVGlobal::getCustPicUrl().value_or("");
         const std::string address = pf::valueForKeyPath(result, "data.headportrait").stringValue().utf8();
         // An old server keeps the picture under the old address: that
         // cached picture must not come back either.
         if (!old.empty()) cache->removeImageForURL(old);
         if (!address.empty()) {
           QVGlobal::setCustPicUrl(address);
           cache->removeImageForURL(address);
         }
         UIImageView_WebCache::cancelCurrentImageLoad(*me->iHeaderPhoto_);
         if (auto image = pf::gfx::Image::imageWithData(data)) me->iHeaderPhoto_->setImage(image);
       },
       [failed](pf::net::Request&, const pf::Dictionary&) { failed(); });
}

// ---- Unread counts ----

void QVMoreViewController::showBadge(int64_t count) {
  if (count > 0) {
    iButton_->badgeView()->setText(QVCountText::badge(count));
  } else if (iButton_->iBadgeView()) {
    iButton_->badgeView()->setText(pf::String());
  }
}

std::string QVMoreViewController::badgeText() const {
  const auto& badge = iButton_ ? iButton_->iBadgeView() : nullptr;
  return badge && !badge->isHidden() ? badge->text().utf8() : std::string();
}

void QVMoreViewController::showTabDot() {
  auto window = pf::ui::keyWindow();
  auto root = std::dynamic_pointer_cast<QVMainTabBarController>(window ? window->rootViewController() : nullptr);
  if (root && root->tabBar()) root->tabBar()->setTabIndex_withTag(kPersonalTabIndex, true);
}

void QVMoreViewController::updateNotificationNum(pf::Timer&) {
  if (QVNavigation::isLogin()) {
    refleshAllNotificationNum();
  } else {
    refleshPublicNotificationNum();
  }
}

void QVMoreViewController::publicStep(bool thenPersonal) {
  pf::Weak<QVMoreViewController> weak = self<QVMoreViewController>();
  const std::string sent = session();
  QVPublicUnreadCount::request(
      [weak, thenPersonal](std::optional<int64_t> added) {
        auto me = weak.lock();
        if (!me) return;
        if (added && *added > 0) me->showTabDot();
        if (added && thenPersonal) {
          me->refleshPersonNotificationNum();
        } else {
          me->showBadge(QVGlobal::getPublicNotificationUnReadNum());
        }
      },
      [sent] { return session() == sent; });
}

void QVMoreViewController::refleshPublicNotificationNum() { publicStep(false); }

void QVMoreViewController::refleshAllNotificationNum() { publicStep(true); }

void QVMoreViewController::refleshPersonNotificationNum() {
  pf::Weak<QVMoreViewController> weak = self<QVMoreViewController>();
  const std::string sent = session();
  auto showStored = [weak] {
    if (auto me = weak.lock()) {
      me->showBadge(sum(QVGlobal::getPublicNotificationUnReadNum(), QVGlobal::getPersonNotificationUnReadNum()));
    }
  };
  post(pf::Dictionary{{"action", "getPersonalUnReadMessageCount"}},
       [weak, sent, showStored](pf::net::Request&, const pf::Value& result, const pf::Value&) {
         auto me = weak.lock();
         if (!me || session() != sent) return;
         if (replyCode(result) != 0) {
           showStored();
           return;
         }
         const int64_t count = pf::valueForKeyPath(result, "data.count").integerValue();
         if (count > 0 && QVGlobal::getPersonNotificationUnReadNum() < count) me->showTabDot();
         QVGlobal::setPersonNotificationUnReadNum(count);
         showStored();
       },
       [sent, showStored](pf::net::Request&, const pf::Dictionary&) {
         if (session() == sent) showStored();
       });
}

void QVMoreViewController::updateNotificationNum() {
  showBadge(sum(QVGlobal::getPublicNotificationUnReadNum(), QVGlobal::getPersonNotificationUnReadNum()));
}
