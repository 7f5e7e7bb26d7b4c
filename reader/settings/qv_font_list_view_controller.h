// The reader font list: every font of QVReaderFontManager with its state
// and download progress. A tap starts the download of a font not yet
// downloaded (one at a time) or picks a downloaded one; the pick takes
// effect when the reader leaves with the back button, through the
// delegate. Main thread only.
#pragma once

#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "platform/core/observation.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "reader/settings/qv_reader_font_manager.h"

class QVFontListCell;
class QVFontListViewController;

class QVFontListCellDelegate {
 public:
  virtual ~QVFontListCellDelegate() = default;
  virtual void rightButtonClickedInCell(QVFontListCell& cell) = 0;
};

class QVFontListDelegate {
 public:
  virtual ~QVFontListDelegate() = default;
  virtual void fontListViewWillGoBack(QVFontListViewController& list) = 0;
};

class QVFontListCell : public pf::ui::TableViewCell {
 public:
  static constexpr const char* kDownloadingWord = "下载中";
  static constexpr const char* kStoppedWord = "已下载";

  ~QVFontListCell() override;
  std::string className() const override { return "QVFontListCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  void prepareForReuse() override;
  void layoutSubviews() override;

  const pf::Ref<pf::ui::Label>& fontNameLabel() const { return fontNameLabel_; }
  const pf::Ref<pf::ui::Label>& fontSizeLabel() const { return fontSizeLabel_; }
  const pf::Ref<pf::ui::Label>& messageLabel() const { return messageLabel_; }
  const pf::Ref<pf::ui::Button>& stateButton() const { return stateButton_; }
  const pf::Ref<QVReaderFont>& font() const { return font_; }
  // Null stops following the font; another font is followed and shown.
  void setFont(const pf::Ref<QVReaderFont>& font);
  void setDelegate(const pf::Weak<QVFontListCellDelegate>& delegate) { delegate_ = delegate; }

  void stateButtonClicked(pf::ui::Button* button);
  // The picture key the state button shows now.
  std::string stateImageKey() const;

 private:
  void showState();
  void showMessage();
  void stopObserving();

  pf::Ref<pf::ui::Label> fontNameLabel_, fontSizeLabel_, messageLabel_;
  pf::Ref<pf::ui::Button> stateButton_;
  pf::Ref<QVReaderFont> font_;
  pf::Weak<QVFontListCellDelegate> delegate_;
  std::vector<pf::Observation> observations_;
};

class QVFontListViewController : public QVBaseViewController,
                                 public pf::ui::TableViewDataSource,
                                 public pf::ui::TableViewDelegate,
                                 public QVFontListCellDelegate {
 public:
  static constexpr double kRowHeight = 55;
  static constexpr const char* kCellIdentifier = "FontListCell";

  ~QVFontListViewController() override;
  std::string className() const override { return "QVFontListViewController"; }
  bool init() override;
  void viewDidLoad() override;
  void viewDidDisappear(bool animated) override;

  const std::vector<pf::Ref<QVReaderFont>>& fonts() const { return fonts_; }
  size_t selectedIndex() const { return selectedIndex_; }
  const pf::Ref<pf::ui::TableView>& tableView() const { return tableView_; }
  const pf::Ref<pf::ui::Button>& backButton() const { return backButton_; }
  void setDelegate(const pf::Weak<QVFontListDelegate>& delegate) { delegate_ = delegate; }

  void backBtnClicked(pf::ui::Button* button);
  void rightButtonClickedInCell(QVFontListCell& cell) override;
  // What a tap on row `row` does (the same as its state button).
  void chooseRow(size_t row);

  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;

 private:
  std::vector<pf::Ref<QVReaderFont>> fonts_;
  size_t selectedIndex_ = 0;
  pf::Ref<pf::ui::TableView> tableView_;
  pf::Ref<pf::ui::Button> backButton_;
  pf::Weak<QVFontListDelegate> delegate_;
};

// The "返回" button of the reader's pushed and presented screens.
pf::Ref<pf::ui::Button> QVReaderBackButton();
