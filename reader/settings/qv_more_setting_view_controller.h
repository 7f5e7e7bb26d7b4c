// QVMoreSettingViewController: the further reader settings, presented full
// screen from the quick panel: the reader font (the font list), the
// page-turn animation and the four night backgrounds. Like the panel it
// only shows the stored values and reports choices to its delegate.
// Main thread only.
#pragma once

#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/value_controls.h"
#include "reader/settings/qv_font_list_view_controller.h"

// Receives each choice directly from the handler of the user's action. The implementer has to
// store the value, since the controller reads the stored settings when it builds or refreshes its
// rows.
class QVMoreSettingDelegate {
 public:
  virtual ~QVMoreSettingDelegate() = default;
  // An index into QVReaderFontManager::fonts(), sent when the font list closes with a pick other
  // than the stored one.
  virtual void fontChanged(unsigned index) = 0;
  // The segment index, in the same numbering as QVGlobal::getReaderPageFlipAnimationType().
  virtual void pageFlipAnimationChanged(int index) = 0;
  // The tag of the tapped button, 0 to kNightBackgroundCount - 1.
  virtual void nightModeBackgroundChanged(int index) = 0;
};

class QVMoreSettingViewController : public QVBaseViewController,
                                    public pf::ui::TableViewDataSource,
                                    public pf::ui::TableViewDelegate,
                                    public QVFontListDelegate {
 public:
  // The button positions in buildCells are worked out for exactly four, so a new count needs new
  // spacing there and a normal and a selected picture for each index.
  static constexpr int kNightBackgroundCount = 4;
  static constexpr const char* kDefaultFontRowText = "字体：方正刊黑";

  ~QVMoreSettingViewController() override;
  std::string className() const override { return "QVMoreSettingViewController"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  const pf::Ref<pf::ui::TableView>& tableView() const { return tableView_; }
  const pf::Ref<pf::ui::TableViewCell>& cell1() const { return cell1_; }
  const pf::Ref<pf::ui::TableViewCell>& cell2() const { return cell2_; }
  const pf::Ref<pf::ui::TableViewCell>& cell3() const { return cell3_; }
  const pf::Ref<pf::ui::SegmentedControl>& animationSelectControl() const { return animationSelectControl_; }
  const std::vector<pf::Ref<pf::ui::Button>>& nightButtons() const { return nightButtons_; }
  const pf::Ref<pf::ui::Button>& backButton() const { return backButton_; }
  void setDelegate(const pf::Weak<QVMoreSettingDelegate>& delegate) { delegate_ = delegate; }

  // Does nothing before the cells are built or while the manager has no fonts.
  void updateSelectedFontName();
  void showFontListView();
  // Compares the list's index with the manager's, so it must run before the new pick is stored.
  void fontListViewWillGoBack(QVFontListViewController& list) override;
  void backBtnClicked(pf::ui::Button* button);
  void animationChanged(pf::ui::SegmentedControl* control);
  void nightBackgroundClicked(pf::ui::Button* button);

  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;

 private:
  // Called once from viewDidLoad; a second call would append another set of buttons to
  // nightButtons_.
  void buildCells();

  pf::Ref<pf::ui::TableView> tableView_;
  // Null until viewDidLoad; afterwards rows 0, 1 and 2 in this order.
  pf::Ref<pf::ui::TableViewCell> cell1_, cell2_, cell3_;
  pf::Ref<pf::ui::SegmentedControl> animationSelectControl_;
  // The button at position i has tag i.
  std::vector<pf::Ref<pf::ui::Button>> nightButtons_;
  pf::Ref<pf::ui::Button> backButton_;
  // Weak, so a choice made after the delegate is gone is dropped.
  pf::Weak<QVMoreSettingDelegate> delegate_;
};
