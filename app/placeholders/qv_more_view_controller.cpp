/*
 * Puts a settings button on the placeholder's bar and sends its touch to the shared controller
 * manager as a request for a screen by name.
 */
#include "app/placeholders/qv_more_view_controller.h"

#include "app/frame/qv_controller_manager.h"
#include "platform/ui/navigation_bar.h"
#include "ui/qv_navigation_bar_button.h"

void QVMoreViewController::viewDidLoad() {
  // The base call comes first: it sets the background and builds the information view.
  QVTabPlaceholder::viewDidLoad();
  auto button = QVNavigationBarButton::buttonWithFrame(pf::makeRect(0, 0, QVNavigationBarButton::kWidth, 44),
                                                       QVNavigationBarButtonStyleSettingWhite);
  button->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVMoreViewController::inner_SettingAction),
                                            pf::ui::ControlEventTouchUpInside);
  navigationItem()->setRightBarButtonItem(pf::ui::BarButtonItem::itemWithCustomView(button));
}

void QVMoreViewController::inner_SettingAction(pf::ui::Button*) {
  // The parameter is an empty value, and this screen goes along as the parent.
  QVControllerManager::shareManager()->navigateToWithClassName_parameter_parent(
      "QVSetViewController", pf::Value(), self<pf::ui::ViewController>());
}
