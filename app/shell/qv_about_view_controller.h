// QVAboutViewController: the application's icon, name and version, the
// about page shipped with it, and, while the server has recommendations
// switched on, a "推荐" button to the recommendation list.
#pragma once

#include "app/screens/qv_base_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/web/web_view.h"

class QVAboutViewController : public QVBaseViewController {
 public:
  static constexpr const char* kAboutPage = "About.html";
  static constexpr const char* kRightsNotice = "Copyright © 2008-2014 Quorvina. All Rights Reserved.";
  // The about page comes a moment after the screen is built.
  static constexpr double kPageDelay = 0.1;

  std::string className() const override { return "QVAboutViewController"; }
  void viewDidLoad() override;

  const pf::Ref<pf::ui::View>& iHeaderView() const { return iHeaderView_; }
  const pf::Ref<pf::ui::View>& iFooterView() const { return iFooterView_; }
  const pf::Ref<pf::ui::View>& iProtocalView() const { return iProtocalView_; }
  const pf::Ref<pf::ui::web::WebView>& iWebView() const { return iWebView_; }
  const pf::Ref<pf::ui::Button>& iRecommandButton() const { return iRecommandButton_; }

  void initHeaderView();
  void initFooterView();
  void initProtocalView();
  void showWebView();
  void createRightBarButton();
  void recommand(pf::ui::Button* sender);

 private:
  pf::Ref<pf::ui::View> iHeaderView_;
  pf::Ref<pf::ui::View> iFooterView_;
  pf::Ref<pf::ui::View> iProtocalView_;
  pf::Ref<pf::ui::web::WebView> iWebView_;
  pf::Ref<pf::ui::Button> iRecommandButton_;
};
