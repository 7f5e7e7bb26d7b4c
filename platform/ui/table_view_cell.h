// pf::ui::TableViewCell: one row of a table.
//
// A cell lays its parts out in its content view, which leaves room for the
// accessory on the right and, while editing, for the editing control on the
// left. The four styles place the labels as the phone does:
//   Default   picture, then the text (no detail label);
//   Value1    text on the left, detail right-aligned in grey;
//   Value2    a narrow right-aligned blue text column, detail after it;
//   Subtitle  text over a smaller detail line.
// Accessories are drawn by small views of their own: a chevron, a check
// mark, an info button, or the info button and the chevron. A custom
// accessoryView replaces them.
//
// The table sets the separator (a line along the bottom, inset on the left)
// and the editing state; a cell shown again after reuse hears
// prepareForReuse first. Main thread only.
#pragma once

#include <string>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace pf::ui {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType {
  None,
  DisclosureIndicator,
  DetailDisclosureButton,
  Checkmark,
  DetailButton
};
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellEditingStyle { None, Delete, Insert };
enum class TableViewCellSeparatorStyle { None, SingleLine };

class TableViewCell : public View {
 public:
  static constexpr double kMargin = 15;
  static constexpr double kEditingControlWidth = 38;
  static constexpr double kDeleteButtonWidth = 82;

  std::string className() const override { return "TableViewCell"; }
  // A cell made from a registered class starts here: Default style.
  bool initWithFrame(const Rect& frame) override;
  virtual bool initWithStyle_reuseIdentifier(TableViewCellStyle style, const std::string& identifier);
  static Ref<TableViewCell> cellWithStyle(TableViewCellStyle style, const std::string& identifier) {
    return make<TableViewCell>(&TableViewCell::initWithStyle_reuseIdentifier, style, identifier);
  }

  TableViewCellStyle style() const { return style_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  // Internal: the table names a cell it made from a registered class.
  void setReuseIdentifier(const std::string& identifier) { reuseIdentifier_ = identifier; }
  // Called before the table hands the cell out again.
  virtual void prepareForReuse();

  const Ref<View>& contentView() const { return contentView_; }
  const Ref<Label>& textLabel() const { return textLabel_; }
  // Null in the Default style.
  const Ref<Label>& detailTextLabel() const { return detailTextLabel_; }
  const Ref<ImageView>& imageView() const { return imageView_; }

  TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(TableViewCellAccessoryType type);
  const Ref<View>& accessoryView() const { return accessoryView_; }
  void setAccessoryView(const Ref<View>& view);
  // The accessory shown now: the custom view, or the drawn one for the type.
  Ref<View> shownAccessoryView() const;

  const Ref<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(const Ref<View>& view);
  const Ref<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(const Ref<View>& view);
  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle style) { selectionStyle_ = style; }

  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { setSelected_animated(selected, false); }
  virtual void setSelected_animated(bool selected, bool animated);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted_animated(bool highlighted, bool animated);

  bool isEditing() const { return editing_; }
  void setEditing(bool editing) { setEditing_animated(editing, false); }
  virtual void setEditing_animated(bool editing, bool animated);
  // Internal: the style the table's delegate gives this row while editing.
  void setEditingStyle(TableViewCellEditingStyle style);
  TableViewCellEditingStyle editingStyle() const { return editingStyle_; }
  // The red button of a swipe (or of the editing control) on the right.
  bool showingDeleteConfirmation() const { return deleteButton_ != nullptr; }
  const Ref<View>& deleteConfirmationButton() const { return deleteButton_; }
  // Internal: the table shows and hides it.
  void showDeleteConfirmation(const String& title);
  void hideDeleteConfirmation();
  // The editing control on the left while editing (null otherwise).
  const Ref<View>& editingControl() const { return editingControl_; }

  // Internal: the table's separator for this row.
  void setSeparator(TableViewCellSeparatorStyle style, const Ref<gfx::Color>& color, double leftInset);
  const Ref<View>& separatorView() const { return separator_; }

  void layoutSubviews() override;

 private:
  void updateBackgrounds();
  void makeLabels();

  TableViewCellStyle style_ = TableViewCellStyle::Default;
  std::string reuseIdentifier_;
  Ref<View> contentView_;
  Ref<Label> textLabel_;
  Ref<Label> detailTextLabel_;
  Ref<ImageView> imageView_;
  TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
  Ref<View> accessoryView_;
  Ref<View> drawnAccessory_;
  Ref<View> backgroundView_;
  Ref<View> selectedBackgroundView_;
  Ref<View> defaultSelectedBackground_;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
  bool selected_ = false;
  bool highlighted_ = false;
  bool editing_ = false;
  TableViewCellEditingStyle editingStyle_ = TableViewCellEditingStyle::None;
  Ref<View> editingControl_;
  Ref<View> deleteButton_;
  Ref<View> separator_;
  double separatorInset_ = kMargin;
};

}  // namespace pf::ui
