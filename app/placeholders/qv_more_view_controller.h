// QVMoreViewController: stand-in for the personal tab's root screen, with the
// settings button at the right of its bar. The button opens
// "QVSetViewController" through the controller manager, which does nothing
// while no class of that name is registered.
#pragma once

#include "app/placeholders/qv_tab_placeholder.h"
#include "platform/ui/button.h"

class QVMoreViewController : public QVTabPlaceholder {
 public:
  std::string className() const override { return "QVMoreViewController"; }
  void viewDidLoad() override;

  void inner_SettingAction(pf::ui::Button* sender);

 protected:
  pf::String tabTitle() const override { return pf::String("个人"); }
};
