// QVTabBarViewController: a plain tab bar controller with the shell's
// background picture and fixed orientations (landscape on a tablet,
// portrait on a phone). The application's root is the main tab bar
// controller instead; this one stays for screens built on the platform's.
#pragma once

#include "platform/ui/tab_bar_controller.h"

class QVTabBarViewController : public pf::ui::TabBarController {
 public:
  static constexpr const char* kBackgroundImageName = "QVTabBG";

  std::string className() const override { return "QVTabBarViewController"; }
  void viewDidLoad() override;
  void hideTabBar(bool) {}
  bool shouldAutorotate() override;
  unsigned supportedInterfaceOrientations() override;
};
