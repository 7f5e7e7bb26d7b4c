// The gallery: one application over the platform's views, a page for each
// kind, for a person to try in a window and for pictures taken headless.
//
// A tab bar holds two tabs. "Views" is a navigation stack whose root lists
// the view pages; a row pushes its page: "controls", "tables", "grid",
// "text", "hud", "popover", "animation". "Prompts" brings up an alert and an
// action sheet. `--page NAME` among the arguments opens a page first: one
// of those, "list" (the root, the default), "alert" or "sheet".
#pragma once

#include <string>
#include <vector>

#include "platform/system/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace uidemo {

using pf::Ref;

const std::vector<std::string>& pageNames();

class Gallery : public pf::ApplicationDelegate {
 public:
  // The page `--page NAME` names in `args` (the first page otherwise);
  // null with `error` set for a page that does not exist.
  static Ref<Gallery> gallery(const std::vector<std::string>& args, std::string* error);

  // Goes back to the list first: a page leaves while its window is whole.
  ~Gallery() override;

  std::optional<bool> application_didFinishLaunchingWithOptions(
      pf::Application& application, const pf::Dictionary& options) override;

  // Back to the list, then the page pushed (or the prompt shown).
  void showPage(const std::string& name, bool animated);
  // The page on the screen now.
  std::string page() const;
  const Ref<pf::ui::Window>& window() const { return window_; }
  // What the page on top holds, for tests (null when it is not shown).
  Ref<pf::ui::Button> tapButton() const;
  Ref<pf::ui::TableView> table() const;

 private:
  std::string page_;
  Ref<pf::ui::Window> window_;
  Ref<pf::ui::TabBarController> tabs_;
  Ref<pf::ui::NavigationController> nav_;
  Ref<pf::ui::ViewController> prompts_;
};

}  // namespace uidemo
