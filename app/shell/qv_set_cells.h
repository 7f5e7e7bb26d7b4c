// The rows of the settings screen (a switch row, a plain row with an
// optional arrow, the version row with its "new" badge), the section title
// view the settings and message lists share, and the logout button that
// runs its account command and takes no other actions.
#pragma once

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/value_controls.h"
#include "service/qv_command.h"

// What the three rows share: the look and the bottom line.
class QVSetCellBase : public pf::ui::TableViewCell {
 public:
  static constexpr double kRowHeight = 51;
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  void setSelected_animated(bool selected, bool animated) override {
    TableViewCell::setSelected_animated(selected, animated);
  }
  const pf::Ref<pf::ui::Label>& iTitleLabel() const { return iTitleLabel_; }
  const pf::Ref<pf::ui::ImageView>& imagView() const { return imagView_; }

 protected:
  pf::Ref<pf::ui::Label> makeTitleLabel(const pf::Rect& frame);
  pf::Ref<pf::ui::Label> iTitleLabel_;
  pf::Ref<pf::ui::ImageView> imagView_;
};

class QVSwichCell : public QVSetCellBase {
 public:
  std::string className() const override { return "QVSwichCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  const pf::Ref<pf::ui::Switch>& iSwitch() const { return iSwitch_; }

 private:
  pf::Ref<pf::ui::Switch> iSwitch_;
};

class QVOtherCell : public QVSetCellBase {
 public:
  std::string className() const override { return "QVOtherCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  const pf::Ref<pf::ui::ImageView>& iImageView() const { return iImageView_; }

 private:
  pf::Ref<pf::ui::ImageView> iImageView_;
};

class QVNewVersionCell : public QVSetCellBase {
 public:
  std::string className() const override { return "QVNewVersionCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  const pf::Ref<pf::ui::ImageView>& iNewImageView() const { return iNewImageView_; }
  const pf::Ref<pf::ui::Label>& iVersionLabel() const { return iVersionLabel_; }
  bool isNew() const { return isNew_; }
  void setNew(bool isNew);

 private:
  pf::Ref<pf::ui::ImageView> iNewImageView_;
  pf::Ref<pf::ui::Label> iVersionLabel_;
  bool isNew_ = false;
};

class QVSectionTitleView : public pf::ui::View {
 public:
  std::string className() const override { return "QVSectionTitleView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  const pf::Ref<pf::ui::Label>& iLabel() const { return iLabel_; }
  const pf::String& iTitle() const { return iTitle_; }
  void setITitle(const pf::String& title);

 private:
  pf::Ref<pf::ui::Label> iLabel_;
  pf::String iTitle_;
};

// Registers its own action each time it is about to move into a superview;
// nothing else can attach actions to it.
class QVCommandButton : public pf::ui::Button {
 public:
  std::string className() const override { return "QVCommandButton"; }
  const pf::Ref<QVCommand>& iCommand() const { return iCommand_; }
  void setICommand(const pf::Ref<QVCommand>& command) { iCommand_ = command; }
  void willMoveToSuperview(pf::ui::View* newSuperview) override;
  void addTarget_action_forControlEvents(const pf::Ref<pf::Object>&, const pf::ui::Action&, unsigned) {}
  void buttonClicked(pf::ui::Button* sender);

 private:
  pf::Ref<QVCommand> iCommand_;
};
