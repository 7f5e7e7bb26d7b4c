// QVNotificationCell: one row of the message lists: the unread mark, the
// message text over as many lines as it needs, its time at the right and a
// line at the bottom. Main thread only.
#pragma once

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"
#include "ui/qv_label.h"

class QVNotificationCell : public pf::ui::TableViewCell {
 public:
  static constexpr const char* kUnreadImageKey = "IPHONE_UPDATE_2";
  static constexpr double kMarkSize = 8;
  static constexpr double kTimeWidth = 40;
  static constexpr double kTimeHeight = 13;
  static constexpr double kTextTop = 18;
  static constexpr double kLineSpacing = 7;

  std::string className() const override { return "QVNotificationCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;

  // Sets the text and lays the row out.
  void setNotificationInfo(const pf::String& text);
  bool isRead() const { return isRead_; }
  // The mark shows while unread.
  void setRead(bool read);
  void changeNotificationTitleColor(const pf::Ref<pf::gfx::Color>& color);
  // The row's height for its text.
  double height() const;
  void layoutCurSubviews();
  void layoutSubviews() override;

  const pf::Ref<QVLabel>& iNotificationLabel() const { return iNotificationLabel_; }
  const pf::Ref<pf::ui::Label>& iTimeLabel() const { return iTimeLabel_; }
  const pf::Ref<pf::ui::ImageView>& iNewNotificationImageView() const { return iNewNotificationImageView_; }
  const pf::Ref<pf::ui::ImageView>& imagView() const { return imagView_; }

 private:
  pf::Ref<QVLabel> iNotificationLabel_;
  pf::Ref<pf::ui::Label> iTimeLabel_;
  pf::Ref<pf::ui::ImageView> iNewNotificationImageView_;
  pf::Ref<pf::ui::ImageView> imagView_;
  bool isRead_ = true;
};
