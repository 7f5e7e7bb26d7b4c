/*
 * Builds the look, data flow and rows of a review table screen. Loading the view creates the data
 * manager, service and layout cache; a refresh or load more then sets the load type, starts the
 * service and ends in a completion that reloads the table and settles footer, spinner and
 * information view. The table's questions are answered from the manager's lists, which
 * iDataSource_ maps to sections, with recordRow() deciding whether a row shows a record or the
 * no-data cell. Heights and cells take their layouts from the one cache, which holds for a single
 * table width, so a new width forces a reload.
 */
#include "reviews/qv_book_reviews_table_view_controller.h"

#include "foundation/qv_functions.h"
#include "platform/core/class_registry.h"
#include "platform/core/class_registry_marks.h"
#include "platform/core/key_value.h"
#include "platform/core/logger.h"
#include "platform/gfx/color.h"
#include "service/qv_service_factory.h"
#include "ui/qv_book_reviews_ui_property.h"

namespace {

constexpr const char* kLog = "QVBookReviewsDataTableViewController";
// A review card of a few lines, before its text is laid out.
constexpr double kEstimatedRecordHeight = 150;

// The owner under which a screen registers its services: the factory needs
// a live reference to forget them, which the screen's destructor no longer
// has of the screen itself.
class QVBookReviewsServiceOwner : public pf::Object {
 public:
  std::string className() const override { return "QVBookReviewsServiceOwner"; }
};

}  // namespace

// -- Base.

bool QVBookReviewsBaseTableViewController::init() {
  if (!QVTableViewController::init()) return false;
  setExternalAdjustmentFrame(true);
  // The property exists only from iOS 7 on, hence the check; 0 means no edge, so the view does not
  // extend under the bars.
  if (QVIsIOS7OrLater()) setEdgesForExtendedLayout(0);
  return true;
}

// Repeats the setup of init(), so a screen made from a nib follows the same frame rules. A setting
// added to one belongs in the other too.
bool QVBookReviewsBaseTableViewController::initWithNibName_bundle(const std::string& nibName,
                                                                  const pf::Ref<pf::Bundle>& bundle) {
  if (!QVTableViewController::initWithNibName_bundle(nibName, bundle)) return false;
  setExternalAdjustmentFrame(true);
  if (QVIsIOS7OrLater()) setEdgesForExtendedLayout(0);
  return true;
}

void QVBookReviewsBaseTableViewController::viewDidLoad() {
  QVTableViewController::viewDidLoad();
  const auto& table = tableView();
  table->setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::None);
  table->setSeparatorColor(pf::gfx::Color::clearColor());
  // Rows may draw past the table (card shadows), but nothing leaves the
  // screen's own area: a list inside a container must not draw over the
  // bars beside it.
  table->setClipsToBounds(false);
  view()->setClipsToBounds(true);
  table->setBackgroundColor(pf::gfx::Color::clearColor());
  view()->setBackgroundColor(QVBookReviewsUIProperty::shareProperty()->iCellBackgroundColor());
}

// Does nothing without a table or when the frame is unchanged, so repeated layout passes cost no
// reload. Going from 320x500 to 320x300 only moves the frame; going from 320 to 375 wide also
// reloads.
void QVBookReviewsBaseTableViewController::setTableFrame(const pf::Rect& frame) {
  const auto& table = tableView();
  if (!table || table->frame() == frame) return;
  // Must be read before setFrame(); afterwards both widths would be equal and the reload would
  // never happen.
  const bool newWidth = table->frame().width() != frame.width();
  table->setFrame(frame);
  // Rows shown before the table had its width (a list from the cache at
  // start) are laid out again for the width they now have.
  if (newWidth) table->reloadData();
}

void QVBookReviewsBaseTableViewController::layoutControllerView(const pf::Rect& rect) {
  // Names QVViewController rather than the direct parent, so an override in the class between them
  // is not run; the table's frame is then set by setTableFrame() alone.
  QVViewController::layoutControllerView(rect);
  setTableFrame(rect);
}

// -- Data.

QVBookReviewsDataTableViewController::~QVBookReviewsDataTableViewController() {
  // The service goes first, then this screen's reference to it, and last the factory's
  // registrations under the owner. The owner is null when the view never loaded or the service
  // class was not found.
  if (iService_) iService_->cancel();
  iService_ = nullptr;
  if (serviceOwner_) QVServiceFactory::shareServiceFactory()->removeAllService(serviceOwner_);
}

void QVBookReviewsDataTableViewController::viewDidLoad() {
  QVBookReviewsBaseTableViewController::viewDidLoad();
  // Entries made before this call are lost, so a subclass fills the map after calling this method.
  iDataSource_.clear();
  // refreshCompleted() and layoutOfRecordRow() use the cache without a null check, so it has to
  // exist before any request or record row.
  iLayoutCache_ = pf::make<QVBookReviewsLayoutCache>(&QVBookReviewsLayoutCache::initWithTableView, tableView());

  // An unknown class name leaves the manager null and the screen working without data; a class of
  // another kind also ends as null, but is logged.
  const pf::ClassInfo* managerClass = pf::classNamed(dataManagerClassName());
  if (managerClass != nullptr) {
    iDataManager_ = std::dynamic_pointer_cast<QVDataManager>(managerClass->create());
    if (!iDataManager_) pf::logError(kLog, "%@ is not a data manager", managerClass->name());
  }
  const pf::ClassInfo* serviceClass = pf::classNamed(serviceClassName());
  if (serviceClass != nullptr) {
    auto factory = QVServiceFactory::shareServiceFactory();
    if (!serviceOwner_) serviceOwner_ = pf::make<QVBookReviewsServiceOwner>();
    // The tag is drawn for this screen's own owner, and the same owner later removes whatever was
    // registered under it.
    const uint32_t tag = factory->tagWithOwner(serviceOwner_);
    iService_ = factory->getService_withTag_withOwner(serviceClass, tag, serviceOwner_);
  }
  // Service and screen share one manager: what the service stores there is what listWithSection()
  // reads.
  if (iService_) iService_->setIDataManager(iDataManager_);
  setITableViewKind(KindBoth);
}

void QVBookReviewsDataTableViewController::viewWillLayoutSubviews() {
  QVViewController::viewWillLayoutSubviews();
  const pf::Rect bounds = view()->bounds();
  double height = bounds.height();
  // The base answers true, so a view of 320x500 gives a table of 320x500. A subclass answering
  // false loses the tab bar: with a bar of 50 the table would be 450 high.
  if (!isChildControllerWithManulLayoutView()) {
    height -= tabBarHeight();
    // A row half scrolled past the list's end is cut there, not drawn on
    // under the tab bar, where its buttons would seem offered but take no
    // tap.
    tableView()->setClipsToBounds(true);
  }
  setTableFrame(pf::makeRect(0, 0, bounds.width(), height));
}

std::optional<pf::String> QVBookReviewsDataTableViewController::tipsWithInformationType(unsigned type) {
  switch (type) {
    case QVInformationTypeLoadFailed:
    case QVInformationTypeEmptyWithButton:
      return pf::String(kServerTip);
    case QVInformationTypeNoNetwork:
    case QVInformationTypeNoNetworkRefresh:
      return pf::String(kNetworkTip);
    // The remaining types get no tip of ours; nullopt is passed on to the information view call as
    // it is.
    default:
      return std::nullopt;
  }
}

void QVBookReviewsDataTableViewController::showInformation(unsigned type) {
  auto information = showInforamtion_withTip(type, tipsWithInformationType(type));
  if (information) information->setCanTouchThrough(true);
}

// -- Refresh and load more.

void QVBookReviewsDataTableViewController::tableViewControllerRefresh(QVTableViewController&) {
  // Leaves before beginWoring(), so a screen without a service never starts work that nothing
  // would end.
  if (!iService_) return;
  iService_->cancel();
  // The footer was waiting for the request just cancelled, so its loading state is ended here.
  if (loadMoreControl() && loadMoreControl()->loadMoring()) loadMoreControl()->stopLoadMore();
  // Set before the request is built and started, because canShowDetailDescription() later reads it
  // to tell which kind of load came last.
  if (iDataManager_) iDataManager_->setILoadDataType(kQVLoadDataRefresh);
  hideInformation();
  auto param = paramWithLoadDataType(kQVLoadDataRefresh);
  beginWoring(kQVLoadDataRefresh);
  pf::Weak<QVBookReviewsDataTableViewController> weak = weakSelf<QVBookReviewsDataTableViewController>();
  iService_->startWithParam_withCompletion(param, [weak](const pf::Ref<QVService>&, uint32_t state) {
    if (auto screen = weak.lock()) screen->refreshCompleted(state);
  });
}

void QVBookReviewsDataTableViewController::refreshCompleted(uint32_t state) {
  // An interim report: only the hook hears of it, and the spinner and beginWoring() state stay
  // until a final state arrives.
  if (state == kQVServiceStarted) {
    doSomethingWithState(state);
    return;
  }
  const auto& manager = iDataManager_;
  if (state == kQVServiceStored) {
    // A refresh can put other records at the same index paths, so old layouts must go before the
    // reload asks for heights.
    iLayoutCache_->clear();
    // Runs ahead of the reload so that changes a subclass makes to iDataSource_ here are seen by
    // it.
    beforeTableViewReloadData();
    tableView()->reloadData();
  }
  endRefreshing();
  endWoring(kQVLoadDataRefresh);
  // Counts everything the manager holds, while iLoadDataCount() below decides whether this load
  // brought records. Only a total of 0 brings up an information view; otherwise the rows stay
  // visible.
  const uint32_t stored = manager ? manager->dataTotalCount() : 0;
  if (state == kQVServiceStored && manager && manager->iSuccess()) {
    if (manager->iLoadDataCount() > 0) {
      endLoadingMore(!manager->iIsTail());
    } else {
      if (stored == 0) showInformation(QVInformationTypeEmptyWithButton);
      endLoadingMore(false);
    }
  } else if (state == kQVServiceStored) {
    // Also reached without a manager: stored is then 0, so the load-failed view shows and there is
    // no message to give.
    if (stored == 0) showInformation(QVInformationTypeLoadFailed);
    if (manager && !manager->iMessage().isNil()) showUserErrorInfo(manager->iMessage().stringValue());
    endLoadingMore(false);
  } else {
    endLoadingMore(false);
    if (stored > 0) {
      showSystemErrorInfo(static_cast<int>(state));
    } else if (state == kQVServiceTimedOut || state == kQVServiceConnectionFailed) {
      showInformation(QVInformationTypeNoNetworkRefresh);
    } else {
      showInformation(QVInformationTypeLoadFailed);
    }
  }
  // Comes last, so the hook finds the table, footer and information view already settled.
  doSomethingWithState(state);
}

void QVBookReviewsDataTableViewController::tableViewControllerLoadMore(QVTableViewController&) {
  if (!iService_) return;
  iService_->cancel();
  // The counterpart of stopping the footer in a refresh: the cancelled request may have been the
  // one the spinner stood for.
  if (refreshControl() && refreshControl()->isRefreshing()) refreshControl()->endRefreshing();
  hideInformation();
  if (iDataManager_) iDataManager_->setILoadDataType(kQVLoadDataAppend);
  // Here the hook runs before the request is built, whereas a refresh builds the request first. A
  // hook that changes what paramWithLoadDataType() reads therefore affects only load more.
  beginWoring(kQVLoadDataAppend);
  auto param = paramWithLoadDataType(kQVLoadDataAppend);
  pf::Weak<QVBookReviewsDataTableViewController> weak = weakSelf<QVBookReviewsDataTableViewController>();
  iService_->startWithParam_withCompletion(param, [weak](const pf::Ref<QVService>&, uint32_t state) {
    if (auto screen = weak.lock()) screen->loadMoreCompleted(state);
  });
}

void QVBookReviewsDataTableViewController::loadMoreCompleted(uint32_t state) {
  if (state == kQVServiceStored) {
    // Rows already laid out keep their layouts; the layout cache itself
    // drops the former last row's when the count changes.
    beforeTableViewReloadData();
    tableView()->reloadData();
    // Without a manager this is false, as no further page can be known.
    endLoadingMore(iDataManager_ && !iDataManager_->iIsTail());
    endWoring(kQVLoadDataAppend);
  } else if (state == kQVServiceStarted) {
    showSystemErrorInfo(static_cast<int>(state));
  } else {
    endWoring(kQVLoadDataAppend);
    showSystemErrorInfo(static_cast<int>(state));
    endLoadingMore(true);
  }
}

std::optional<bool> QVBookReviewsDataTableViewController::canShowDetailDescription(QVLoadMoreControl&) {
  const uint32_t mode = iDataManager_ ? iDataManager_->iLoadDataType() : kQVLoadDataFirst;
  // The unchecked manager relies on kQVLoadDataFirst differing from kQVLoadDataRefresh, since the
  // former is the mode when there is no manager. After an append the text is allowed whatever the
  // count.
  if (mode == kQVLoadDataRefresh) return iDataManager_->dataTotalCount() > 0 && canShowTailDesciption();
  return mode == kQVLoadDataAppend;
}

void QVBookReviewsDataTableViewController::informationView_informationType(QVInformationView&, unsigned type) {
  switch (type) {
    case QVInformationTypeLoadFailed:
    case QVInformationTypeNoNetwork:
    case QVInformationTypeEmptyWithButton:
    case QVInformationTypeNoNetworkRefresh:
      // refresh() hides the view too, but only when there is a service; this call hides it in
      // either case.
      hideInformation();
      refresh();
      break;
    default:
      break;
  }
}

// -- Rows.

pf::Value QVBookReviewsDataTableViewController::objectAtIndex_source(int64_t index, const pf::Value& list) {
  // A nil list, as listWithSection() returns for a section without a key, has no array and so
  // yields a nil record.
  const pf::Array* array = list.array();
  if (array == nullptr || index < 0 || static_cast<uint64_t>(index) >= array->count()) return pf::Value();
  return array->at(static_cast<size_t>(index));
}

pf::Value QVBookReviewsDataTableViewController::listWithSection(int64_t section) {
  auto key = iDataSource_.find(section);
  if (key == iDataSource_.end() || !iDataManager_) return pf::Value();
  // Data that is not a dictionary counts as no list, and the section falls back to its no-data
  // rows.
  const pf::Dictionary* lists = iDataManager_->iData().dictionary();
  return lists ? lists->get(key->second) : pf::Value();
}

unsigned QVBookReviewsDataTableViewController::cellPositionWithSection_row_count(int64_t section, int64_t row,
                                                                                 int64_t count) {
  if (!allSectionComputPosition()) {
    // Within one section, a single record is Only, and three records are First, Middle and Last.
    if (row == 0) return count == 1 ? kQVBookReviewsCellPositionOnly : kQVBookReviewsCellPositionFirst;
    return row == count - 1 ? kQVBookReviewsCellPositionLast : kQVBookReviewsCellPositionMiddle;
  }
  // The map is sorted by section, so its last entry is the highest section. With sections of 2 and
  // 3 records, (0,0) is First, (0,1) and (1,0) are Middle, and (1,2) is Last.
  const bool lastSection = !iDataSource_.empty() && iDataSource_.rbegin()->first == section;
  if (row == 0 && iDataManager_ && iDataManager_->dataTotalCount() == 1) return kQVBookReviewsCellPositionOnly;
  if (section == 0 && row == 0) return kQVBookReviewsCellPositionFirst;
  if (row == count - 1 && lastSection) return kQVBookReviewsCellPositionLast;
  return kQVBookReviewsCellPositionMiddle;
}

std::optional<int64_t> QVBookReviewsDataTableViewController::numberOfSectionsInTableView(pf::ui::TableView&) {
  // At least one section, so that an empty map still leaves a place for no-data rows. The keys
  // must run from 0 without gaps: keys 0 and 2 give a count of 2, and section 2 would never be
  // asked for.
  const int64_t count = std::max<int64_t>(1, static_cast<int64_t>(iDataSource_.size()));
  if (iLayoutCache_) iLayoutCache_->setSectionCount(static_cast<unsigned>(count));
  return count;
}

int64_t QVBookReviewsDataTableViewController::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t section) {
  const pf::Value list = listWithSection(section);
  const pf::Array* array = list.array();
  if (array != nullptr && array->count() > 0) {
    const auto count = static_cast<int64_t>(array->count());
    if (iLayoutCache_) iLayoutCache_->setSection_count(section, count);
    return count;
  }
  auto key = iDataSource_.find(section);
  // A negative answer from the hook is raised to 0, since a row count cannot be negative.
  return std::max<int64_t>(0, sectionNoDataCountWithSectionKey(key == iDataSource_.end() ? "" : key->second));
}

std::optional<QVBookReviewsDataTableViewController::RecordRow> QVBookReviewsDataTableViewController::recordRow(
    const pf::ui::IndexPath& path) {
  // Both the height and the cell of a row start from this method, so they agree on its kind;
  // nullopt means a no-data row.
  auto name = cellClassNameWithSection(path.section);
  if (!name) return std::nullopt;
  const pf::Value list = listWithSection(path.section);
  // A row past the end of its list (the list changed under the table) is a
  // no-data row.
  pf::Value record = objectAtIndex_source(path.row, list);
  if (record.isNil()) return std::nullopt;
  RecordRow row;
  row.record = std::move(record);
  row.cellClassName = *name;
  // Null for a name that is not registered; the row is still returned, and the cell method logs
  // the failure.
  row.cellClass = pf::classNamed(*name);
  // A non-nil record proves that the list is an array, so the pointer needs no check here.
  row.position = cellPositionWithSection_row_count(path.section, path.row,
                                                   static_cast<int64_t>(list.array()->count()));
  // The record itself is changed, before the caller asks for its layout, so the cache receives it
  // with position and index already set.
  if (auto object = row.record.object()) {
    // Records of every list carry these two; one that does not is left as it is.
    pf::Error ignored;
    pf::setValueForKey(*object, pf::Value(row.position), "cellPosition", &ignored);
    pf::setValueForKey(*object, pf::Value(path.row), "rowIndex", &ignored);
  }
  return row;
}

pf::Ref<QVBookReviewsCellLayout> QVBookReviewsDataTableViewController::layoutOfRecordRow(
    const RecordRow& row, const pf::ui::IndexPath& path) {
  // Uses the table's present width, which is why setTableFrame() reloads when that changes.
  return iLayoutCache_->cellLayoutWithClass_withCellWidth_withObject_withIndexPath(
      row.cellClass, tableView()->bounds().width(), row.record, path);
}

std::optional<double> QVBookReviewsDataTableViewController::tableView_heightForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  if (auto row = recordRow(path)) {
    auto layout = layoutOfRecordRow(*row, path);
    auto size = layout ? layout->cellSize() : std::nullopt;
    // A row without a layout or size takes no space instead of a guessed height.
    return size ? size->height : 0.0;
  }
  return QVBookReviewsNoDataCell::kHeight;
}

std::optional<double> QVBookReviewsDataTableViewController::tableView_estimatedHeightForRowAtIndexPath(
    pf::ui::TableView&, const pf::ui::IndexPath& path) {
  // A record's height needs its text laid out: done when its row shows, so
  // a list of thousands shows its first rows without laying out the rest.
  const pf::Value list = listWithSection(path.section);
  // Tests only the bounds instead of calling recordRow(), which would also look up the class and
  // write to the record.
  const pf::Array* array = list.array();
  if (array != nullptr && path.row >= 0 && static_cast<uint64_t>(path.row) < array->count()) {
    return kEstimatedRecordHeight;
  }
  return QVBookReviewsNoDataCell::kHeight;
}

pf::Ref<pf::ui::TableViewCell> QVBookReviewsDataTableViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  if (auto row = recordRow(path)) {
    // The identifier is derived from the class name, so a dequeued cell matches the class this row
    // needs.
    const std::string identifier = QVBookReviewsCell::identifierWithClassName(row->cellClassName);
    auto cell = std::dynamic_pointer_cast<QVBookReviewsCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) cell = QVBookReviewsCell::cellWithClassName(row->cellClassName, identifier);
    if (cell) {
      // Held weakly, so a cell does not keep the screen alive. All these values are set on every
      // pass, because a reused cell still carries those of its former row.
      cell->setDelegate(pf::Weak<pf::Object>(self()));
      cell->setCellPosition(row->position);
      cell->setData(row->record);
      cell->setLayout(layoutOfRecordRow(*row, path));
      cell->setNeedsLayout();
      return cell;
    }
    // Falls through to the no-data cell, as the table must be given a cell for every row it asks
    // about.
    pf::logError(kLog, "no cell class %@", row->cellClassName);
  }
  auto cell = std::dynamic_pointer_cast<QVBookReviewsNoDataCell>(
      table.dequeueReusableCellWithIdentifier(QVBookReviewsNoDataCell::kIdentifier));
  if (!cell) {
    cell = pf::make<QVBookReviewsNoDataCell>(&QVBookReviewsNoDataCell::initWithStyle_reuseIdentifier,
                                             pf::ui::TableViewCellStyle::Default, QVBookReviewsNoDataCell::kIdentifier);
  }
  auto key = iDataSource_.find(path.section);
  // Set on reused cells too, since the text depends on the section and the cell may come from
  // another one.
  cell->setNoDataDesc(noDataDescriptionWithSectionKey(key == iDataSource_.end() ? "" : key->second));
  cell->setNeedsLayout();
  return cell;
}

void registerBookReviewsTableViewControllerClasses() {
  static pf::RegistrationOnce once;
  // Repeated calls register nothing twice. Parents come first: the screen classes, then the base,
  // then the data class that names the base as its parent.
  once([] {
    registerScreensClasses();
    registerBookReviewsCellClasses();
    pf::ClassBuilder<QVBookReviewsBaseTableViewController, QVTableViewController>(
        "QVBookReviewsBaseTableViewController")
        .commit();
    pf::ClassBuilder<QVBookReviewsDataTableViewController, QVBookReviewsBaseTableViewController>(
        "QVBookReviewsDataTableViewController")
        .commit();
  });
}
