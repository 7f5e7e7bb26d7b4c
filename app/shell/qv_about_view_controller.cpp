#include "app/shell/qv_about_view_controller.h"

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "foundation/qv_version_manager.h"
#include "app/frame/qv_controller_manager.h"
#include "platform/core/format.h"
#include "platform/runtime/perform_request.h"
#include "platform/system/bundle.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "ui/qv_text_colors.h"

namespace {
pf::Ref<pf::gfx::Color> grey150() { return QVSecondaryTextColor(); }
pf::Ref<pf::ui::Label> label(const pf::Rect& frame, const pf::String& text, double size) {
  auto l = pf::make<pf::ui::Label>(&pf::ui::Label::initWithFrame, frame);
  l->setText(text);
  l->setFont(QVFont::systemFontOfSize(size));
  l->setBackgroundColor(pf::gfx::Color::clearColor());
  return l;
}
}  // namespace

void QVAboutViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  setTitle_withColor("关于", pf::gfx::Color::whiteColor());
  view()->setBackgroundColor(QVColorFromHexString("#ebebeb"));
  initHeaderView();
  initFooterView();
  initProtocalView();
  if (QVGlobal::isShowUMRecommand()) createRightBarButton();
}

void QVAboutViewController::initHeaderView() {
  const double w = view()->bounds().width();
  // The view runs under the navigation bar; the screen's areas start below it.
  iHeaderView_ = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame,
                                        pf::makeRect(0, subViewLayoutFrame().minY(), w, 139));
  iHeaderView_->setBackgroundColor(QVColorFromHexString("#ebebeb"));
  auto icon = pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame, pf::makeRect(w / 2 - 33, 20, 66, 66));
  icon->setImage(QVUtility::getImage("IPHONE_114_114"));
  iHeaderView_->addSubview(icon);
  // The name is measured rather than boxed in a fixed width, and the name
  // with its version badge sits centred under the icon.
  const pf::String title = "Quorvina读书";
  const double nameWidth = QVSingleLineTextSize(title, QVFont::systemFontOfSize(14)).width;
  auto name = label(pf::makeRect((w - nameWidth - 42) / 2, icon->frame().maxY() + 14, nameWidth, 15), title, 14);
  name->setTextColor(grey150());
  iHeaderView_->addSubview(name);
  auto badge = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame,
                                      pf::makeRect(name->frame().maxX(), name->frame().minY() - 1, 42, 16));
  badge->setBackgroundColor(QVSecondaryTextColor());
  badge->layer()->setCornerRadius(3);
  const pf::Value version = QVVersionManager::defaultVersionManager()->getVersionInfoWithKey(CLIENT_VERSION_NO);
  auto versionLabel = label(pf::makeRect(1, 0.5, 40, 15), pf::format("V%@", version), 12);
  versionLabel->setTextColor(pf::gfx::Color::whiteColor());
  versionLabel->setTextAlignment(pf::gfx::TextAlignment::Center);
  badge->addSubview(versionLabel);
  iHeaderView_->addSubview(badge);
  view()->addSubview(iHeaderView_);
}

void QVAboutViewController::initFooterView() {
  const pf::Rect b = view()->bounds();
  const double top = b.height() - 37 - (QVIsIOS7OrLater() ? 64 : 44) + subViewLayoutFrame().minY();
  iFooterView_ = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame, pf::makeRect(0, top, b.width(), 37));
  iFooterView_->setBackgroundColor(QVColorFromHexString("#ebebeb"));
  auto notice = label(pf::makeRect(0, 0, b.width(), 13), kRightsNotice, 12);
  notice->setTextAlignment(pf::gfx::TextAlignment::Center);
  notice->setTextColor(grey150());
  iFooterView_->addSubview(notice);
  view()->addSubview(iFooterView_);
}

void QVAboutViewController::initProtocalView() {
  const double w = view()->bounds().width();
  const double top = iHeaderView_->frame().maxY();
  iProtocalView_ = pf::make<pf::ui::View>(
      &pf::ui::View::initWithFrame, pf::makeRect(15, top, w - 30, iFooterView_->frame().minY() - top - 10));
  iProtocalView_->setBackgroundColor(pf::gfx::Color::whiteColor());
  iProtocalView_->layer()->setCornerRadius(3);
  iProtocalView_->layer()->setBorderWidth(0.5);
  iProtocalView_->layer()->setBorderColor(QVColorFromHexString("#c8c8c8"));
  view()->addSubview(iProtocalView_);
  pf::Weak<QVAboutViewController> weak = self<QVAboutViewController>();
  pf::performAfterDelay(self(), "QVAboutViewController.showWebView", kPageDelay, [weak] {
    if (auto screen = weak.lock()) screen->showWebView();
  });
}

void QVAboutViewController::showWebView() {
  if (iWebView_) return;
  iWebView_ = pf::ui::web::WebView::webViewWithFrame(iProtocalView_->bounds());
  iWebView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
  iWebView_->setBackgroundColor(pf::gfx::Color::clearColor());
  iWebView_->scrollView()->setShowsHorizontalScrollIndicator(false);
  iWebView_->scrollView()->setBounces(false);
  iWebView_->setScalesPageToFit(true);
  iProtocalView_->addSubview(iWebView_);
  const std::string path = pf::Bundle::mainBundle()->bundlePath() + "/" + kAboutPage;
  iWebView_->loadRequest(pf::ui::web::URLRequest::requestWithURL("file://" + path));
}

void QVAboutViewController::createRightBarButton() {
  iRecommandButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  iRecommandButton_->setFrame(pf::makeRect(0, 7, 40, 30));
  iRecommandButton_->setTitle_forState("推荐", pf::ui::ControlStateNormal);
  iRecommandButton_->titleLabel()->setFont(QVFont::systemFontOfSize(16));
  iRecommandButton_->setTitleColor_forState(QVColorFromHexString("#ffffff"), pf::ui::ControlStateNormal);
  iRecommandButton_->setContentHorizontalAlignment(pf::ui::ControlContentHorizontalAlignment::Right);
  iRecommandButton_->setBackgroundColor(pf::gfx::Color::clearColor());
  iRecommandButton_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVAboutViewController::recommand),
                                                       pf::ui::ControlEventTouchUpInside);
  navigationItem()->setRightBarButtonItem(pf::ui::BarButtonItem::itemWithCustomView(iRecommandButton_));
}

void QVAboutViewController::recommand(pf::ui::Button*) {
  auto manager = QVControllerManager::shareManager();
  auto list = manager->controllerWithClassName("QVAppRecommendViewController");
  if (!list) return;
  list->setHidesBottomBarWhenPushed(true);
  manager->navigateTo_parent(list, self<pf::ui::ViewController>());
}
