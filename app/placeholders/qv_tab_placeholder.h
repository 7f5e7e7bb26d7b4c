// QVTabPlaceholder: the stand-in root screen of a tab whose own screen is not
// built yet. It shows the tab's title in the navigation bar and an empty
// information view, under the class name the frame asks for, so the frame
// runs whole. Each placeholder goes when its real screen arrives.
// Main thread only.
#pragma once

#include <string>

#include "platform/core/pf_string.h"
#include "platform/ui/view_controller.h"
#include "ui/qv_information_view.h"

class QVTabPlaceholder : public pf::ui::ViewController {
 public:
  std::string className() const override { return "QVTabPlaceholder"; }
  bool init() override;

  const pf::Ref<QVInformationView>& informationView() const { return informationView_; }

  void viewDidLoad() override;

 protected:
  // The tab's title.
  virtual pf::String tabTitle() const { return pf::String(); }

 private:
  pf::Ref<QVInformationView> informationView_;
};
