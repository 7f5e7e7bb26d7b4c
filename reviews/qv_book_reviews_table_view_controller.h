// The bases of the community's list screens.
//
// QVBookReviewsBaseTableViewController gives every review table its look (no
// separators, the community's background, rows drawn past their bounds) and
// takes its frame from its container.
//
// QVBookReviewsDataTableViewController adds the data: a data manager and a
// service made by class name when the view loads, the first page on refresh
// and the next on load more (a new request cancels the one in flight, so a
// screen runs at most one), the rows of the manager's lists by section
// (iDataSource: section -> list key), cells laid out once per row through
// the layout cache, and the empty, failed and end-of-list states. Subclasses
// answer the hooks below: which manager, service, request and cell class,
// and the texts of the states.
//
// A refresh completion, by the service's final state:
//   2, accepted, with records        rows; the footer while pages remain
//   2, accepted, none stored at all  information view 8 with its tip
//   2, refused                       the server's message as a tip, and
//                                    information view 1 when nothing is stored
//   3 / 5 (time-out, no connection)  the system error tip when records are
//                                    stored, else information view 11
//   any other failure                the same with information view 1
// Every information view lets touches through to the table outside its
// button; the button (types 1, 3, 8, 11) refreshes. A load more that fails
// shows the system error tip and leaves the footer ready to try again; the
// page asked for is the same one again.
//
// Completions hold the screen weakly. Going away the screen cancels its
// service and asks the factory to forget every service it registered.
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/screens/qv_table_view_controller.h"
#include "platform/core/value.h"
#include "reviews/qv_book_reviews_cell.h"
#include "service/qv_data_manager.h"
#include "service/qv_service.h"
#include "service/qv_service_param.h"

class QVBookReviewsBaseTableViewController : public QVTableViewController {
 public:
  // Opener codes this screen passes on.
  static constexpr unsigned kEnterFromList = 10;

  std::string className() const override { return "QVBookReviewsBaseTableViewController"; }
  // The frame comes from the container.
  bool init() override;
  bool initWithNibName_bundle(const std::string& nibName, const pf::Ref<pf::Bundle>& bundle) override;
  void viewDidLoad() override;
  // The table takes the container's rectangle.
  void layoutControllerView(const pf::Rect& rect) override;

  // The opener code of the screens this one opens.
  virtual unsigned enterFromVCType() { return kEnterFromList; }

 protected:
  void setTableFrame(const pf::Rect& frame);
};

class QVBookReviewsDataTableViewController : public QVBookReviewsBaseTableViewController {
 public:
  static constexpr const char* kNetworkTip = QVInformationView::kOfflineText;
  static constexpr const char* kServerTip = "抱歉，服务器故障，刷新再试试";
  static constexpr const char* kNoDataText = "没有数据";

  std::string className() const override { return "QVBookReviewsDataTableViewController"; }
  ~QVBookReviewsDataTableViewController() override;
  void viewDidLoad() override;
  // The table fills the view (less the tab bar for a screen that lays
  // itself out).
  void viewWillLayoutSubviews() override;

  // -- Hooks.
  virtual std::string dataManagerClassName() { return "QVDataManager"; }
  virtual std::string serviceClassName() { return "QVService"; }
  // The request of a refresh (2) or a load more (3); null sends nothing.
  virtual pf::Ref<QVServiceParam> paramWithLoadDataType(uint32_t loadType) { return nullptr; }
  virtual std::string baseURLString() { return QVServiceParam::baseHostURLString(); }
  // The cell class of a section's records; nullopt shows no records.
  virtual std::optional<std::string> cellClassNameWithSection(int64_t section) { return std::nullopt; }
  virtual void beginWoring(uint32_t loadType) {}
  virtual void endWoring(uint32_t loadType) {}
  virtual void beforeTableViewReloadData() {}
  // At the end of every refresh completion.
  virtual void doSomethingWithState(uint32_t state) {}
  virtual std::optional<pf::String> tipsWithInformationType(unsigned type);
  virtual pf::String noDataDescriptionWithSectionKey(const std::string& key) { return pf::String(kNoDataText); }
  // No-data rows of a section without records.
  virtual int64_t sectionNoDataCountWithSectionKey(const std::string& key) { return 0; }
  // YES: positions run over the whole table rather than within each section.
  virtual bool allSectionComputPosition() { return false; }
  // Whether the end text shows after a refresh that left records.
  virtual bool canShowTailDesciption() { return true; }
  bool isChildControllerWithManulLayoutView() override { return true; }

  // -- Operations.
  void tableViewControllerRefresh(QVTableViewController& controller) override;
  void tableViewControllerLoadMore(QVTableViewController& controller) override;
  void refresh() { tableViewControllerRefresh(*this); }
  // The record at `index` of `list`, or nil when the index is outside it.
  pf::Value objectAtIndex_source(int64_t index, const pf::Value& list);
  // The list stored under the section's key; nil without one.
  pf::Value listWithSection(int64_t section);
  // The position of row `row` of `section` in a list of `count` records.
  unsigned cellPositionWithSection_row_count(int64_t section, int64_t row, int64_t count);

  std::optional<int64_t> numberOfSectionsInTableView(pf::ui::TableView& table) override;
  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_estimatedHeightForRowAtIndexPath(pf::ui::TableView& table,
                                                                   const pf::ui::IndexPath& path) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<bool> canShowDetailDescription(QVLoadMoreControl& control) override;
  void informationView_informationType(QVInformationView& view, unsigned type) override;

  // -- Fields.
  std::map<int64_t, std::string>& iDataSource() { return iDataSource_; }
  const pf::Ref<QVBookReviewsLayoutCache>& iLayoutCache() const { return iLayoutCache_; }
  const pf::Ref<QVDataManager>& iDataManager() const { return iDataManager_; }
  const pf::Ref<QVService>& iService() const { return iService_; }

 private:
  void refreshCompleted(uint32_t state);
  void loadMoreCompleted(uint32_t state);
  void showInformation(unsigned type);
  // The record row at `path` and its cell class, when the row shows one.
  struct RecordRow {
    pf::Value record;
    const pf::ClassInfo* cellClass = nullptr;
    std::string cellClassName;
    unsigned position = 0;
  };
  std::optional<RecordRow> recordRow(const pf::ui::IndexPath& path);
  pf::Ref<QVBookReviewsCellLayout> layoutOfRecordRow(const RecordRow& row, const pf::ui::IndexPath& path);

  std::map<int64_t, std::string> iDataSource_;
  pf::Ref<QVBookReviewsLayoutCache> iLayoutCache_;
  pf::Ref<QVDataManager> iDataManager_;
  pf::Ref<QVService> iService_;
  pf::Ref<pf::Object> serviceOwner_;
};

void registerBookReviewsTableViewControllerClasses();
