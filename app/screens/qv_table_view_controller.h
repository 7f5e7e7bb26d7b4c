// QVTableViewController: the base of the list screens that page their data
// from the server. It owns a table filling the screen, builds a pull-to-
// refresh control and a load-more footer from the table kind, keeps a refresh
// and a load-more from running at the same time, and hands both to the
// subclass as two hooks.
//
// What a subclass does, in order: call this viewDidLoad first, then set the
// kind; be the table's data source; on tableViewControllerRefresh replace the
// first page and call endRefreshing; on tableViewControllerLoadMore append
// the next page and call endLoadingMore(true) while pages remain, or
// setDataIsTail(true) when the page came back short. Main thread only.
#pragma once

#include <optional>

#include "app/screens/qv_base_view_controller.h"
#include "platform/ui/refresh_control.h"
#include "platform/ui/table_view.h"
#include "ui/qv_load_more_control.h"
#include "ui/qv_refresh_control.h"

class QVTableViewController : public QVViewController,
                              public pf::ui::TableViewDataSource,
                              public pf::ui::TableViewDelegate,
                              public QVRefreshControlDeleagte,
                              public QVLoadMoreControlDelegate {
 public:
  // Bits of the table kind.
  enum Kind : unsigned { KindNone = 0, KindRefresh = 1, KindLoadMore = 2, KindBoth = 3 };

  std::string className() const override { return "QVTableViewController"; }
  ~QVTableViewController() override;
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  // The base's, then the table fills the controller's view.
  void layoutControllerView(const pf::Rect& rect) override;

  const pf::Ref<pf::ui::TableView>& tableView() const { return tableView_; }
  const pf::Ref<QVRefreshControl>& refreshControl() const { return refreshControl_; }
  const pf::Ref<QVLoadMoreControl>& loadMoreControl() const { return loadMoreControl_; }
  unsigned iTableViewKind() const { return iTableViewKind_; }
  // Rebuilds the controls when the kind changes. A control switched off is
  // kept (the refresh control only until the kind is 0), so switching it on
  // again brings the same one back.
  void setITableViewKind(unsigned kind);
  bool isTail() const { return isTail_; }

  // Refreshes from code; the footer leaves until the reply decides on it.
  void beginRefreshing();
  void endRefreshing();
  // `more`: another page remains.
  void endLoadingMore(bool more);
  // `tail`: the last page has arrived; the footer leaves, or comes back.
  void setDataIsTail(bool tail);
  // Nothing while a pull refresh runs: its own picture shows the loading.
  void showLoadingWithTip(const std::optional<pf::String>& tip) override;

  // -- What subclasses override.
  // The table made in viewDidLoad; a screen with a table class of its own
  // makes it here.
  virtual pf::Ref<pf::ui::TableView> makeTableView(const pf::Rect& frame, pf::ui::TableViewStyle style);
  virtual pf::ui::TableViewStyle tableViewStyle() { return pf::ui::TableViewStyle::Plain; }
  // Ask for the first page; answer with endRefreshing.
  virtual void tableViewControllerRefresh(QVTableViewController& controller) {}
  // Ask for the next page; answer with endLoadingMore or setDataIsTail.
  virtual void tableViewControllerLoadMore(QVTableViewController& controller) {}

  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override { return 0; }
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override {
    return nullptr;
  }

  void refreshControlDidLoadding(QVRefreshControl& control) override;
  void loadMoreControlDidLoadding(QVLoadMoreControl& control) override;
  // The action of a platform refresh control, for screens that attach one.
  void inner_RefreshControl(pf::Object* sender);

 private:
  pf::Ref<pf::ui::TableView> tableView_;
  pf::Ref<QVRefreshControl> refreshControl_;
  pf::Ref<QVLoadMoreControl> loadMoreControl_;
  unsigned iTableViewKind_ = KindNone;
  bool isTail_ = false;
};
