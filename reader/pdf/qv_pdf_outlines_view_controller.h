// QVPDFOutlinesViewController: the table of contents of a PDF book, slid in
// over the reading screen. The kernel's outline entries stand in one flat
// column with their 1-based page numbers; the entry holding the current
// page is drawn in the accent colour and scrolled to the middle. A document
// without entries shows a placeholder instead of the table. A tap on an
// entry is handed to the delegate, which goes there and hides the list.
//
// Main thread only.
#pragma once

#include <functional>

#include "kernel/qv_kernel.h"
#include "kernel/qv_outline.h"
#include "model/qv_ebook.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/view_controller.h"

class QVPDFOutlinesViewController;

class QVOutlineViewDelegate {
 public:
  virtual ~QVOutlineViewDelegate() = default;
  virtual void shouldOutlineViewController_gotoOutline(QVPDFOutlinesViewController& list,
                                                       const pf::Ref<QVOutline>& outline) = 0;
};

class QVOutlineCell : public pf::ui::TableViewCell {
 public:
  static constexpr const char* kTextColor = "#323232";
  static constexpr const char* kPageColor = "#646464";
  static constexpr const char* kSelectedColor = "#10a08b";

  std::string className() const override { return "QVOutlineCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                     const std::string& identifier) override;

  const pf::Ref<QVOutline>& outline() const { return outline_; }
  // Shows the entry in the normal colours.
  void setOutline(const pf::Ref<QVOutline>& outline);
  void setSelectedColors();
  const pf::Ref<pf::ui::Label>& outlineTextLabel() const { return outlineTextLabel_; }
  const pf::Ref<pf::ui::Label>& pageNumberLabel() const { return pageNumberLabel_; }

 private:
  pf::Ref<QVOutline> outline_;
  pf::Ref<pf::ui::Label> outlineTextLabel_;
  pf::Ref<pf::ui::Label> pageNumberLabel_;
};

class QVPDFOutlinesViewController : public pf::ui::ViewController,
                                    public pf::ui::TableViewDataSource,
                                    public pf::ui::TableViewDelegate {
 public:
  using Block = std::function<void()>;
  static constexpr const char* kCellIdentifier = "outlines";
  static constexpr const char* kNoOutlineText = "此书没有找到目录";

  std::string className() const override { return "QVPDFOutlinesViewController"; }

  const pf::Ref<QVKernel>& kernel() const { return kernel_; }
  void setKernel(pf::Ref<QVKernel> kernel) { kernel_ = std::move(kernel); }
  const pf::Ref<QVReadBook>& readBook() const { return readBook_; }
  void setReadBook(pf::Ref<QVReadBook> book) { readBook_ = std::move(book); }
  const QVOutlineList& outlines() const { return outlines_; }
  uint32_t selectedIdx() const { return selectedIdx_; }
  void setSelectedIdx(uint32_t index) { selectedIdx_ = index; }
  pf::Weak<QVOutlineViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVOutlineViewDelegate>& d) { delegate_ = d; }
  void setShowBlock(Block block) { showBlock_ = std::move(block); }
  void setHideBlock(Block block) { hideBlock_ = std::move(block); }
  const pf::Ref<pf::ui::TableView>& tableView() const { return tableView_; }
  const pf::Ref<pf::ui::Button>& closeButton() const { return closeButton_; }
  const pf::Ref<pf::ui::Label>& titleLabel() const { return titleLabel_; }
  // The placeholder shown for a document without entries; null until then.
  const pf::Ref<pf::ui::Label>& placeholderLabel() const { return placeholderLabel_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  void show();
  void hide();
  void onClick_closeButton(pf::ui::Button* button);

  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;

 private:
  void initSubviews();
  void showPlaceholder();

  pf::Ref<QVKernel> kernel_;
  pf::Ref<QVReadBook> readBook_;
  QVOutlineList outlines_;
  uint32_t selectedIdx_ = QVKernel::kNotFound;
  pf::Weak<QVOutlineViewDelegate> delegate_;
  Block showBlock_;
  Block hideBlock_;
  pf::Ref<pf::ui::TableView> tableView_;
  pf::Ref<pf::ui::Button> closeButton_;
  pf::Ref<pf::ui::Label> titleLabel_;
  pf::Ref<pf::ui::ImageView> placeholderImage_;
  pf::Ref<pf::ui::Label> placeholderLabel_;
};
