// QVBookCatalogViewController: "查看目录", the table of contents of a store
// book before the user owns it, opened from the book detail with the product
// id (text, as every opener holds it: the registry refuses any other
// type), the title and the author. The entries come from the server ten at a
// time ("getCatalog") and are listed with their titles and summaries under a
// header of the book's title and author; pulling up loads the next ten.
// Rows are for reading only.
//
// Paging ends when the list is empty, when it holds a count that is no
// multiple of ten, or when a page comes back with nothing on it: a
// catalogue of exactly twenty entries ends after the empty third page
// instead of asking for it again on every pull.
//
// A page that fails leaves the footer on offer without asking again by
// itself: a tap on the footer or the next drag does. Its "加载失败" picture
// lies over the rows shown without holding them. Without a product id
// nothing is asked. Main thread only.
#pragma once

#include <vector>

#include "app/screens/qv_table_view_controller.h"
#include "platform/net/request.h"
#include "store/qv_book_catalog_table_view_cell.h"
#include "store/qv_book_category_model.h"
#include "ui/qv_label.h"

class QVBookCatalogViewController : public QVTableViewController {
 public:
  static constexpr const char* kTitle = "查看目录";
  static constexpr const char* kAction = "getCatalog";
  static constexpr int kPageSize = 10;
  static constexpr const char* kEmptyTip = "数据获取失败";
  static constexpr const char* kFailedTip = "加载失败";

  ~QVBookCatalogViewController() override;
  std::string className() const override { return "QVBookCatalogViewController"; }
  bool init() override;
  void viewDidLoad() override;

  // -- What the opener sets.
  const pf::Value& productId() const { return productId_; }
  void setProductId(const pf::Value& productId) { productId_ = productId; }
  const pf::String& bookName() const { return bookName_; }
  void setBookName(const pf::String& name) { bookName_ = name; }
  const pf::String& author() const { return author_; }
  void setAuthor(const pf::String& author) { author_ = author; }

  const std::vector<pf::Ref<QVBookCategoryModel>>& catalogList() const { return catalogList_; }
  // The header the table shows, once the view is loaded.
  const pf::Ref<pf::ui::View>& headerView() const { return headerView_; }
  const pf::Ref<QVLabel>& titleLabel() const { return titleLabel_; }
  const pf::Ref<pf::ui::Label>& authorLabel() const { return authorLabel_; }

  // Asks for the next page (from the first when the list is empty); `loadMore`
  // keeps what the list holds when the page arrives.
  void requestCatalogIsLoadMore(bool loadMore);
  void tableViewControllerLoadMore(QVTableViewController& controller) override;
  // Builds the header: the title (one or two lines), the author, a hairline.
  pf::Ref<pf::ui::View> tableViewHeadView();
  // The header's title: the book name without "(电子书)".
  static pf::String headerTitleForBookName(const pf::String& bookName);

  // A drag lets the footer load again after a failed page.
  void scrollViewWillBeginDragging(pf::ui::ScrollView& scrollView) override;

  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;

 private:
  void handleReply(const pf::Value& result, bool loadMore);
  void handleFailure();
  // Offers loading more unless the list has reached its end.
  void markTail(bool pageCameBackEmpty);
  // After a failed page: no new request until the user asks for one.
  void waitForTheNextPull();
  void cancelRequest();

  pf::Value productId_;
  pf::String bookName_;
  pf::String author_;
  std::vector<pf::Ref<QVBookCategoryModel>> catalogList_;
  pf::Ref<pf::ui::View> headerView_;
  pf::Ref<QVLabel> titleLabel_;
  pf::Ref<pf::ui::Label> authorLabel_;
  pf::Ref<pf::net::Request> request_;
};
