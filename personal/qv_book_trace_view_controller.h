// QVBookTraceViewController: the reading trace of one book ("我的足迹"),
// opened from the reading screen's footprint button and from the look-up
// button of its last page.
//
// Above, the progress circle sweeps to the book's reading progress (every
// appearance until a finished book has played it once). Below, the timeline
// of the marks the reader stored for the book, rebuilt on every appearance
// (qv_trace_rows.h). A tap on a mark closes the trace and has the reader jump
// to it; a long press on a note or an underline offers sharing it and the
// jump. A finished bought book offers "写心得", the review form.
//
// The screen asks no server: it reads the book record and the local marks.
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "app/screens/qv_base_view_controller.h"
#include "model/qv_ebook.h"
#include "personal/qv_trace_circle_progress_view.h"
#include "personal/qv_trace_rows.h"
#include "personal/qv_trace_timeline_cells.h"
#include "platform/ui/gestures.h"
#include "platform/ui/menu_controller.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "share/qv_share_view.h"

class QVBookTraceViewController : public QVBaseViewController,
                                  public pf::ui::TableViewDataSource,
                                  public pf::ui::TableViewDelegate,
                                  public QVShareViewDelegate {
 public:
  static constexpr const char* kTitle = "我的足迹";
  static constexpr const char* kShareTitle = "分享";
  static constexpr const char* kJumpTitle = "跳转";
  static constexpr const char* kJumpKey = "jumpto";
  // The review form's source code.
  static constexpr int kReviewSource = 17;
  // Share sources: a passage, a note.
  static constexpr int kSharePassage = 0;
  static constexpr int kShareNote = 1;
  static constexpr double kProgressHeaderHeight = 246;
  static constexpr double kTimelineHeaderHeight = 44;
  static constexpr double kMarkRowHeight = 79;
  static constexpr double kBeginRowHeight = 44;
  static constexpr double kDayRowHeight = 56;
  // The smallest progress the circle shows.
  static constexpr float kLeastProgress = 0.01f;

  std::string className() const override { return "QVBookTraceViewController"; }

  // The screen for `book` pushed on a new navigation controller, which is
  // handed back through `navigationController` for the caller to present.
  static pf::Ref<QVBookTraceViewController> traceViewControllerWithBook_navigationController(
      const pf::Ref<QVEBook>& book, pf::Ref<pf::ui::NavigationController>* navigationController);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  pf::ui::StatusBarStyle preferredStatusBarStyle() override { return pf::ui::StatusBarStyle::LightContent; }
  bool prefersStatusBarHidden() override { return true; }
  bool canBecomeFirstResponder() const override { return true; }
  bool canPerformAction_withSender(const pf::ui::Action& action, pf::Object* sender) const override;

  // -- Table.
  std::optional<int64_t> numberOfSectionsInTableView(pf::ui::TableView& table) override { return 2; }
  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForHeaderInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::View> tableView_viewForHeaderInSection(pf::ui::TableView& table, int64_t section) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;

  // -- Actions.
  void _handleBackButtonItem(pf::ui::Button* sender);
  void _handleMenuItemJump(pf::Object* sender);
  void _handleMenuItemShare(pf::Object* sender);
  void _handleWriteComment(pf::ui::Button* sender);
  void handleLongPress(pf::ui::LongPressGestureRecognizer* recognizer);
  void shareWithContent_source(const pf::Dictionary& content, int source);
  // What sharing the selected mark hands the share sheet, and its source.
  pf::Dictionary shareDictionary(int* source) const;

  // -- Rows.
  void _loadNotesAndBookmarks();
  // The mark rows of notes and underlines, and of bookmarks, in row order.
  std::vector<pf::Ref<QVBookMark>> _notes() const;
  std::vector<pf::Ref<QVBookMark>> _bookMarks() const;
  std::string _cellIdentifierByIndexPath(const pf::ui::IndexPath& path) const;
  static std::string _cellIdentifierByNoteOrMark(const QVBookMark& mark);
  pf::Ref<pf::ui::TableViewCell> _loadCellByIdentifier(const std::string& identifier) const;
  static int _typeWithIdentifier(const std::string& identifier);
  static pf::Ref<pf::gfx::Image> _iconImageWithTraceContentType(int type);

  const pf::Ref<QVEBook>& book() const { return book_; }
  void setBook(const pf::Ref<QVEBook>& book) { book_ = book; }
  const QVTraceRows& notesAndBookmarks() const { return notesAndBookmarks_; }
  const pf::Ref<pf::Object>& selectedBookMark() const { return selectedBookMark_; }
  const pf::Ref<pf::ui::TableView>& table() const { return table_; }
  const pf::Ref<QVTraceCircleProgressView>& circleProgress() const { return circleProgress_; }
  const pf::Ref<pf::ui::View>& sectionViewForProgress();
  const pf::Ref<QVTraceTimelineHeader>& sectionViewForTimeline();
  const pf::Ref<pf::ui::Label>& titleLabel() const { return titleLabel_; }
  const pf::Ref<pf::ui::BarButtonItem>& buttonItemBack() const { return buttonItemBack_; }
  const pf::Ref<pf::gfx::Image>& navigationBarImage();
  const pf::Ref<pf::ui::LongPressGestureRecognizer>& longPress() const { return longPress_; }
  const pf::Ref<pf::Object>& shareView() const { return shareView_; }

 private:
  void _initSubviews();
  void _initGestures();
  // Dismisses the navigation controller the screen stands on.
  void close();
  void jumpToSelected();
  void configure(pf::ui::TableViewCell& cell, const pf::ui::IndexPath& path);

  pf::Ref<QVEBook> book_;
  QVTraceRows notesAndBookmarks_;
  pf::Ref<pf::Object> selectedBookMark_;
  pf::Ref<pf::ui::TableView> table_;
  pf::Ref<QVTraceCircleProgressView> circleProgress_;
  pf::Ref<pf::ui::View> sectionViewForProgress_;
  pf::Ref<QVTraceTimelineHeader> sectionViewForTimeline_;
  pf::Ref<pf::ui::Label> titleLabel_;
  pf::Ref<pf::ui::BarButtonItem> buttonItemBack_;
  pf::Ref<pf::gfx::Image> navigationBarImage_;
  pf::Ref<pf::ui::MenuItem> jumpMenuItem_;
  pf::Ref<pf::ui::MenuItem> shareMenuItem_;
  pf::Ref<pf::ui::LongPressGestureRecognizer> longPress_;
  pf::Ref<pf::Object> shareView_;
};
