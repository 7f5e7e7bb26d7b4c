// For the tests of folders below the bookshelf, the store, the reviews and
// the personal center: stand-ins under those tabs' root names, since their
// own screens lie above them.
#pragma once

#include "app/frame/qv_controller_manager.h"
#include "app/placeholders/qv_tab_placeholder.h"
#include "platform/core/class_registry.h"
#include "platform/ui/navigation_bar.h"
#include "ui/qv_navigation_bar_button.h"

namespace placeholders_test {

class ShelfStandIn : public QVTabPlaceholder {
 public:
  std::string className() const override { return "QVBSViewController"; }

 protected:
  pf::String tabTitle() const override { return pf::String("书架"); }
};

class StoreStandIn : public QVTabPlaceholder {
 public:
  std::string className() const override { return "QVBookStoreViewController"; }

 protected:
  pf::String tabTitle() const override { return pf::String("书城"); }
};

// With the settings button at the right of its bar, as the real root has.
class PersonalStandIn : public QVTabPlaceholder {
 public:
  std::string className() const override { return "QVMoreViewController"; }
  void viewDidLoad() override {
    QVTabPlaceholder::viewDidLoad();
    auto button = QVNavigationBarButton::buttonWithFrame(pf::makeRect(0, 0, QVNavigationBarButton::kWidth, 44),
                                                         QVNavigationBarButtonStyleSettingWhite);
    button->addTarget_action_forControlEvents(self(), pf::ui::Action(&PersonalStandIn::openSettings),
                                              pf::ui::ControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(pf::ui::BarButtonItem::itemWithCustomView(button));
  }
  void openSettings(pf::ui::Button*) {
    QVControllerManager::shareManager()->navigateToWithClassName_parameter_parent(
        "QVSetViewController", pf::Value(), self<pf::ui::ViewController>());
  }

 protected:
  pf::String tabTitle() const override { return pf::String("个人"); }
};

class ReviewsStandIn : public QVTabPlaceholder {
 public:
  std::string className() const override { return "QVBookReviewsViewController"; }

 protected:
  pf::String tabTitle() const override { return pf::String("书评"); }
};

inline void registerShelfStandIn() {
  pf::ClassBuilder<ShelfStandIn, QVTabPlaceholder>("QVBSViewController").commit();
}

inline void registerStoreStandIn() {
  pf::ClassBuilder<StoreStandIn, QVTabPlaceholder>("QVBookStoreViewController").commit();
}

// The registry keeps the first class of a name: a test that registered the
// personal center's own root keeps it.
inline void registerPersonalStandIn() {
  pf::ClassBuilder<PersonalStandIn, QVTabPlaceholder>("QVMoreViewController").commit();
}

inline void registerReviewsStandIn() {
  pf::ClassBuilder<ReviewsStandIn, QVTabPlaceholder>("QVBookReviewsViewController").commit();
}

}  // namespace placeholders_test
