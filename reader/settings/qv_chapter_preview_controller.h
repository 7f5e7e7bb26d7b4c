// QVChapterPreviewController: the strip shown above the bottom bar while the
// page slider is dragged: the book's chapters in a dark, fading list with
// the chapter of the page under the thumb standing out one indentation step
// to the left, and a page label at the right. Main thread only.
#pragma once

#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "kernel/qv_outline.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"

// A row of the preview; indentation moves its text right.
class QVChapterPreviewCell : public pf::ui::TableViewCell {
 public:
  static constexpr double kIndentationWidth = 10;
  std::string className() const override { return "QVChapterPreviewCell"; }
  int indentationLevel() const { return indentationLevel_; }
  void setIndentationLevel(int level);
  void layoutSubviews() override;

 private:
  int indentationLevel_ = 0;
};

class QVChapterPreviewController : public QVBaseViewController,
                                   public pf::ui::TableViewDataSource,
                                   public pf::ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 35;
  static constexpr const char* kCellIdentifier = "cell";

  ~QVChapterPreviewController() override;
  std::string className() const override { return "QVChapterPreviewController"; }

  // Set before the view loads.
  const std::vector<pf::Ref<QVOutline>>& chapters() const { return chapters_; }
  void setChapters(const std::vector<pf::Ref<QVOutline>>& chapters) { chapters_ = chapters; }
  size_t curSelectedIndex() const { return curSelectedIndex_; }
  void setCurSelectedIndex(size_t index) { setCurSelectedIndex_animated(index, false); }
  // Ignored for the index already highlighted and for one past the chapters.
  void setCurSelectedIndex_animated(size_t index, bool animated);

  const pf::Ref<pf::ui::TableView>& tableView() const { return tableView_; }
  const pf::Ref<pf::ui::Label>& curPageNumLabel() const { return curPageNumLabel_; }
  const pf::Ref<pf::ui::GradientLayer>& topGradientLayer() const { return topGradientLayer_; }
  const pf::Ref<pf::ui::GradientLayer>& bottomGradientLayer() const { return bottomGradientLayer_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;

 private:
  void layoutGradients();
  pf::Ref<QVChapterPreviewCell> cellOfRow(size_t row) const;

  std::vector<pf::Ref<QVOutline>> chapters_;
  size_t curSelectedIndex_ = 0;
  pf::Ref<pf::ui::TableView> tableView_;
  pf::Ref<pf::ui::Label> curPageNumLabel_;
  pf::Ref<pf::ui::GradientLayer> topGradientLayer_, bottomGradientLayer_;
};
