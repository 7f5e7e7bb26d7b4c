// QVBookDetailPreview: the book detail's table as a reader sees it, without
// the page's requests and actions: the green strip, the cover block as the
// table's header, the price header over one section of rows in the page's
// order (share row for a book on sale, description, catalogue, well-known
// and readers' reviews, publishing facts). The tour and the picture tests
// show a book through it; the header's delegate and the review rows'
// delegates are left to whoever places it. Main thread only.
#pragma once

#include <vector>

#include "platform/ui/image_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view.h"
#include "store/qv_book_detail_section_header_view.h"
#include "store/qv_book_detail_top_info_view.h"
#include "store/qv_store_book_detail_cell.h"
#include "store/qv_store_book_info_model.h"

class QVBookDetailPreview : public pf::ui::View,
                            public pf::ui::TableViewDataSource,
                            public pf::ui::TableViewDelegate {
 public:
  // The description shown for a book without one.
  static constexpr const char* kDefaultDesc = "书是人的精神食粮，这本书将会升华你的灵魂";

  std::string className() const override { return "QVBookDetailPreview"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookDetailPreview> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBookDetailPreview>(&QVBookDetailPreview::initWithFrame, frame);
  }

  // Fills the cover block, the header and the rows, and reloads the table.
  void showBook(const pf::Ref<QVStoreBookInfoModel>& model,
                const std::vector<pf::Ref<QVStoreBookReviewModel>>& starReviews,
                const std::vector<pf::Ref<QVStoreBookReviewModel>>& userReviews, int64_t starTotal,
                int64_t userTotal);
  // A book is on sale when it has a whole file and a price.
  static bool isOnSale(const QVStoreBookInfoModel& model);
  // The rows of a book in the page's order.
  static std::vector<pf::Ref<QVStoreBookDetailCell>> rowsFor(
      const pf::Ref<QVStoreBookInfoModel>& model, const std::vector<pf::Ref<QVStoreBookReviewModel>>& starReviews,
      const std::vector<pf::Ref<QVStoreBookReviewModel>>& userReviews, int64_t starTotal, int64_t userTotal);

  const pf::Ref<pf::ui::TableView>& table() const { return table_; }
  const pf::Ref<QVBookDetailTopInfoView>& topInfoView() const { return topInfoView_; }
  const pf::Ref<QVBookDetailSectionHeaderView>& header() const { return header_; }
  const std::vector<pf::Ref<QVStoreBookDetailCell>>& rows() const { return rows_; }

  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForHeaderInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::View> tableView_viewForHeaderInSection(pf::ui::TableView& table, int64_t section) override;

 private:
  pf::Ref<QVStoreBookInfoModel> model_;
  pf::Ref<pf::ui::ImageView> strip_;
  pf::Ref<pf::ui::TableView> table_;
  pf::Ref<QVBookDetailTopInfoView> topInfoView_;
  pf::Ref<QVBookDetailSectionHeaderView> header_;
  std::vector<pf::Ref<QVStoreBookDetailCell>> rows_;
};
