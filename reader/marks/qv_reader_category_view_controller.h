// QVReaderCategoryViewController: the catalogue page of the side panel. It
// lists the book's table-of-contents entries (QVOutline) with their first
// page numbers once the whole book has been counted, draws the current
// chapter in the panel's accent colour, greys and locks entries whose
// chapter the book file does not hold (the chapters beyond a sample), and
// offers a button that shares the book. The reading screen fills it and is
// its delegate. Main thread only.
#pragma once

#include <cstdint>

#include "app/screens/qv_base_view_controller.h"
#include "kernel/qv_outline.h"
#include "model/qv_ebook.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class QVReaderCategoryViewController;

// The side panel's accent: the selected tab, the line under the tabs and the
// current catalogue row.
pf::Ref<pf::gfx::Color> QVReaderPanelAccentColor();

class QVReaderCategoryViewControllerDelegate {
 public:
  virtual ~QVReaderCategoryViewControllerDelegate() = default;
  // Sent for entries missing from the book too.
  virtual void categoryViewController_didSelectedOutline(QVReaderCategoryViewController& catalogue,
                                                         const pf::Ref<QVOutline>& outline) = 0;
  virtual void shareButtonClicked() = 0;
};

// A catalogue row: the title on the left (indented by level), the page
// number on the right, and a lock for an entry missing from the book. The
// cell always takes the Value1 style.
class QVReaderCategoryCell : public pf::ui::TableViewCell {
 public:
  static constexpr double kIndentationWidth = 30;

  std::string className() const override { return "QVReaderCategoryCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                     const std::string& identifier) override;

  int indentationLevel() const { return indentationLevel_; }
  void setIndentationLevel(int level) { indentationLevel_ = level; setNeedsLayout(); }
  double indentationWidth() const { return indentationWidth_; }
  void setIndentationWidth(double width) { indentationWidth_ = width; setNeedsLayout(); }
  // Made on first use.
  const pf::Ref<pf::ui::ImageView>& lockIcon();
  bool hasLockIcon() const { return lockIcon_ != nullptr; }

  void layoutSubviews() override;

 private:
  int indentationLevel_ = 0;
  double indentationWidth_ = 10;
  pf::Ref<pf::ui::ImageView> lockIcon_;
};

class QVReaderCategoryViewController : public QVBaseViewController,
                                       public pf::ui::TableViewDataSource,
                                       public pf::ui::TableViewDelegate,
                                       public pf::ui::GestureRecognizerDelegate {
 public:
  static constexpr const char* kCellIdentifier = "cell";
  static constexpr double kRowHeight = 50;
  static constexpr const char* kEmptyTip = "本书没有目录";
  static constexpr const char* kShareTitle = "分享本书";

  std::string className() const override { return "QVReaderCategoryViewController"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // -- Fields.
  const QVOutlineList& outlines() const { return outlines_; }
  void setOutlines(const QVOutlineList& outlines) { outlines_ = outlines; }
  uint32_t curChapterIndex() const { return curChapterIndex_; }
  // Unchanged: nothing. Otherwise reloads and, for an existing row, scrolls
  // it to the middle of the table, animated.
  void setCurChapterIndex(uint32_t index);
  bool isCaculating() const { return isCaculating_; }
  void setIsCaculating(bool on) { isCaculating_ = on; }
  bool isNightMode() const { return isNightMode_; }
  void setIsNightMode(bool on) { isNightMode_ = on; }
  const pf::Ref<QVEBook>& book() const { return book_; }
  void setBook(const pf::Ref<QVEBook>& book) { book_ = book; }
  pf::Weak<QVReaderCategoryViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVReaderCategoryViewControllerDelegate>& d) { delegate_ = d; }

  // Null until the view loads.
  const pf::Ref<pf::ui::TableView>& tableView() const { return tableView_; }
  const pf::Ref<pf::ui::Label>& bookNameLabel() const { return bookNameLabel_; }
  const pf::Ref<pf::ui::Button>& shareButton() const { return shareButton_; }
  // Null until first needed.
  const pf::Ref<pf::ui::Label>& emptyTipLabel() const { return emptyTipLabel_; }

  void refreshData();
  void updateViewStyle();
  void setEmptyTipViewVisble(bool visible);
  void shareBtnClicked(pf::ui::Button* sender);

  // -- Table.
  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(
      pf::ui::TableView& table, const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table,
                                         const pf::ui::IndexPath& path) override;
  std::optional<bool> gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) override;

 private:
  QVOutlineList outlines_;
  uint32_t curChapterIndex_ = 0;
  bool isCaculating_ = false;
  bool isNightMode_ = false;
  pf::Ref<QVEBook> book_;
  pf::Weak<QVReaderCategoryViewControllerDelegate> delegate_;
  pf::Ref<pf::ui::TableView> tableView_;
  pf::Ref<pf::ui::Label> bookNameLabel_;
  pf::Ref<pf::ui::Button> shareButton_;
  pf::Ref<pf::ui::Label> emptyTipLabel_;
};
