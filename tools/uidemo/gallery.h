// The gallery: one application over the platform's views, a page for each
// kind, for a person to try in a window and for pictures taken headless.
//
// Pages, in order: "controls", "tables", "grid", "text", "hud", "popover",
// "animation". A bar under the status bar names the page and steps to the
// one before and after; `--page NAME` among the arguments opens that page
// first.
#pragma once

#include <string>
#include <vector>

#include "platform/system/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"

namespace uidemo {

using pf::Ref;

const std::vector<std::string>& pageNames();

class Gallery : public pf::ApplicationDelegate {
 public:
  // The page `--page NAME` names in `args` (the first page otherwise);
  // null with `error` set for a page that does not exist.
  static Ref<Gallery> gallery(const std::vector<std::string>& args, std::string* error);

  std::optional<bool> application_didFinishLaunchingWithOptions(
      pf::Application& application, const pf::Dictionary& options) override;

  void showPage(const std::string& name);
  const std::string& page() const { return page_; }
  const Ref<pf::ui::Window>& window() const { return window_; }
  // What a page holds, for tests (null when the page is not shown).
  Ref<pf::ui::Button> tapButton() const { return tapButton_; }
  Ref<pf::ui::TableView> table() const { return table_; }

 private:
  void previous();
  void next();

  std::string page_;
  Ref<pf::ui::Window> window_;
  Ref<pf::ui::RootController> root_;
  Ref<pf::ui::View> content_;
  Ref<pf::ui::Label> title_;
  Ref<pf::Object> pageOwner_;  // data sources and targets of the page shown
  Ref<pf::ui::Button> tapButton_;
  Ref<pf::ui::TableView> table_;
};

}  // namespace uidemo
