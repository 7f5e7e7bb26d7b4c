#include "app/screens/qv_table_view_controller.h"

QVTableViewController::~QVTableViewController() {
  if (tableView_ && loadMoreControl_ && tableView_->tableFooterView() == loadMoreControl_) {
    tableView_->setTableFooterView(nullptr);
  }
  if (loadMoreControl_) loadMoreControl_->clear();
}

pf::Ref<pf::ui::TableView> QVTableViewController::makeTableView(const pf::Rect& frame,
                                                                pf::ui::TableViewStyle style) {
  return pf::ui::TableView::tableViewWithFrame(frame, style);
}

void QVTableViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  if (tableView_) tableView_->removeFromSuperview();
  tableView_ = makeTableView(contentRect(), tableViewStyle());
  tableView_->setDelegate(pf::Weak<pf::ui::TableViewDelegate>(self<QVTableViewController>()));
  tableView_->setDataSource(pf::Weak<pf::ui::TableViewDataSource>(self<QVTableViewController>()));
  tableView_->setSeparatorColor(pf::gfx::Color::clearColor());
  view()->addSubview(tableView_);
  setITableViewKind(KindNone);
}

void QVTableViewController::viewWillLayoutSubviews() {
  QVViewController::viewWillLayoutSubviews();
  // The table is laid out with the rest of the screen; resetFrame skips the
  // passes in which nothing changed.
  resetFrame();
}

void QVTableViewController::layoutControllerView(const pf::Rect& rect) {
  QVViewController::layoutControllerView(rect);
  // The controller's view in its own coordinates: a view placed below an
  // opaque bar must not push the table down a second time.
  if (tableView_) tableView_->setFrame(view()->bounds());
}

void QVTableViewController::setITableViewKind(unsigned kind) {
  if (kind == iTableViewKind_) return;
  iTableViewKind_ = kind;
  // Before viewDidLoad there is no table to put controls on; viewDidLoad
  // starts again from kind 0.
  if (!tableView_) return;
  if (kind == KindNone && refreshControl_) {
    refreshControl_->removeFromSuperview();
    refreshControl_ = nullptr;
  }
  if (kind & KindRefresh) {
    if (refreshControl_) {
      tableView_->addSubview(refreshControl_);
    } else {
      refreshControl_ = QVRefreshControl::controlWithScrollView(tableView_);
      refreshControl_->setIDelegate(pf::Weak<QVRefreshControlDeleagte>(self<QVTableViewController>()));
    }
  } else if (refreshControl_) {
    refreshControl_->removeFromSuperview();
  }
  if (kind & KindLoadMore) {
    if (!loadMoreControl_) {
      loadMoreControl_ = QVLoadMoreControl::controlWithTableView(tableView_);
      loadMoreControl_->setDelegate(pf::Weak<QVLoadMoreControlDelegate>(self<QVTableViewController>()));
    }
  } else if (loadMoreControl_) {
    tableView_->setTableFooterView(nullptr);
  }
}

void QVTableViewController::beginRefreshing() {
  if (refreshControl_) refreshControl_->beginRefreshing();
  if (tableView_) tableView_->setTableFooterView(nullptr);
}

void QVTableViewController::endRefreshing() {
  if (refreshControl_) refreshControl_->endRefreshing();
  if (loadMoreControl_) loadMoreControl_->setCanLoadMore(true);
}

void QVTableViewController::endLoadingMore(bool more) {
  isTail_ = !more;
  if (loadMoreControl_) loadMoreControl_->endLoadMore(more);
  if (refreshControl_) refreshControl_->setCanRefresh(true);
}

void QVTableViewController::setDataIsTail(bool tail) {
  isTail_ = tail;
  if (loadMoreControl_) {
    loadMoreControl_->endLoadMore(!tail);
    if (tail) {
      if (tableView_->tableFooterView() == loadMoreControl_) tableView_->setTableFooterView(nullptr);
    } else {
      tableView_->setTableFooterView(loadMoreControl_);
    }
  }
  // A load-more cycle may end here rather than in endLoadingMore; refresh
  // has to come back either way, or the list could never be refreshed once
  // it reached its end.
  if (refreshControl_) refreshControl_->setCanRefresh(true);
}

void QVTableViewController::showLoadingWithTip(const std::optional<pf::String>& tip) {
  if (refreshControl_ && refreshControl_->isRefreshing()) return;
  QVViewController::showLoadingWithTip(tip);
}

void QVTableViewController::refreshControlDidLoadding(QVRefreshControl&) {
  if (loadMoreControl_) loadMoreControl_->setCanLoadMore(false);
  tableViewControllerRefresh(*this);
}

void QVTableViewController::loadMoreControlDidLoadding(QVLoadMoreControl&) {
  if (refreshControl_) refreshControl_->setCanRefresh(false);
  tableViewControllerLoadMore(*this);
}

void QVTableViewController::inner_RefreshControl(pf::Object* sender) {
  if (dynamic_cast<pf::ui::RefreshControl*>(sender) != nullptr) tableViewControllerRefresh(*this);
}
