// QVBookReviewsMoreViewController: "更多书评", every review of one book under
// a card of the book, page by page ("bookReviewMore").
//
// Made by class name with iProductId, iIsEBook (sent as "isEbook" in two
// digits, 98 without one) and iFrom: 17 and 21 the reader, which presents
// the page (back dismisses it), 7 the store's book detail (back pops, as for
// every other opener). The first request asks for the book ("needBookInfo"
// "1") and says where the page was opened from ("referType"); later pages
// send the reply's "paperBookIds" back, the next page number and no
// "referType". The book card is filled once, from the first reply that
// brings the book; the write button shows once a refresh said "canSend" and
// stays. A review or reviewer already open further up the chain gets its
// flag NO and does not open again.
//
// The page is recorded as open while it lives, and holds the community's
// more-reviews group of fonts and colours. A reply that arrives after the
// page went away changes nothing (completions hold it weakly). Main thread
// only.
#pragma once

#include <string>

#include "platform/runtime/notification_center.h"
#include "platform/ui/image_view.h"
#include "reviews/qv_book_reviews_book_cell.h"
#include "reviews/qv_book_reviews_introduce_cell.h"
#include "reviews/qv_book_reviews_table_view_controller.h"
#include "reviews/qv_scroll_monitor.h"

class QVBookReviewsMoreViewController : public QVBookReviewsDataTableViewController,
                                        public QVBookReviewsBookCellDelegate,
                                        public QVBookReviewsIntroduceCellDelegate {
 public:
  static constexpr const char* kTitle = "更多书评";
  static constexpr const char* kEmptyTip = "还没有人写书评，快抢沙发吧!";
  static constexpr const char* kNoReviewTip = "还没有发布书评";
  static constexpr const char* kNoDataText = "没有书评数据";
  static constexpr const char* kWriteTitle = "写书评";
  static constexpr const char* kBackgroundImage = "BR_MORE_BOOK_BG";
  static constexpr int64_t kDefaultIsEBook = 98;
  static constexpr double kNoReviewOffsetTop = 88;
  // Opener codes read here, and the one this page passes on.
  static constexpr int64_t kFromReader = 17;
  static constexpr int64_t kFromReaderOnSale = 21;
  static constexpr int64_t kFromBookDetail = 7;
  static constexpr int kEnterFromMore = 12;

  ~QVBookReviewsMoreViewController() override;
  std::string className() const override { return "QVBookReviewsMoreViewController"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  unsigned enterFromVCType() override { return kEnterFromMore; }

  // -- Hooks of the list base.
  std::string dataManagerClassName() override { return "QVBookReviewsMoreDataManager"; }
  std::optional<std::string> cellClassNameWithSection(int64_t) override { return "QVBookReviewsIntroduceCell"; }
  pf::Ref<QVServiceParam> paramWithLoadDataType(uint32_t loadType) override;
  void beginWoring(uint32_t loadType) override;
  void endWoring(uint32_t loadType) override;
  void beforeTableViewReloadData() override;
  void doSomethingWithState(uint32_t state) override;
  bool canShowTailDesciption() override;
  int64_t sectionNoDataCountWithSectionKey(const std::string&) override { return 0; }
  pf::String noDataDescriptionWithSectionKey(const std::string& key) override;
  std::optional<pf::String> tipsWithInformationType(unsigned type) override;
  bool isChildControllerWithManulLayoutView() override { return false; }
  void doSomethingWithInformationView(QVInformationView& view) override;
  void informationView_informationType(QVInformationView& view, unsigned type) override;

  // -- Actions.
  void navigationBarButtonAction(QVNavigationBarButton* button) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;
  void bookReviewsBookCell_area(QVBookReviewsBookCell& cell, unsigned area) override;
  void bookReviewsIntroduceCell_area(QVBookReviewsIntroduceCell& cell, unsigned area) override;
  // The write-review page, presented; nothing without a product id.
  void openWriteReview();

  // -- Fields.
  const pf::Value& iProductId() const { return iProductId_; }
  void setIProductId(const pf::Value& id) { iProductId_ = id; }
  const pf::Value& iIsEBook() const { return iIsEBook_; }
  void setIIsEBook(const pf::Value& value) { iIsEBook_ = value; }
  const pf::Ref<QVBookReviewsBookCell>& bookCell() const { return bookCell_; }
  const pf::Ref<QVBookReviewsMovingObject>& movingObject() const { return movingObject_; }
  const pf::Ref<pf::ui::ImageView>& bookImageView() const { return bookImageView_; }
  // Whether the write button shows.
  bool canWrite() const { return canWrite_; }
  // The "isEbook" the requests send: two digits.
  std::string isEbookText() const;

 private:
  // A review of this book published (from any form, even one left while it
  // sent): the list is fetched anew so it shows.
  void didPublishReview(const pf::Notification& notification);
  bool openedByReader() const;
  void styleNavigationBar();

  pf::Value iProductId_;  // text
  pf::Value iIsEBook_;    // number
  pf::Ref<QVBookReviewsBookCell> bookCell_;
  pf::Ref<QVBookReviewsMovingObject> movingObject_;
  pf::Ref<pf::ui::ImageView> bookImageView_;
  pf::Value paperBookIds_;
  bool canWrite_ = false;
  bool recordedOpen_ = false;
};

void registerBookReviewsMoreViewControllerClasses();
