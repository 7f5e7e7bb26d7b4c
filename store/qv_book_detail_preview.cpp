/*
 * Builds the rows of a book up front and serves them to a table as its data source and delegate.
 * showBook() keeps the model, lets rowsFor() make finished cells, fills the cover block and the
 * price header, and reloads last, so the table's questions meet the new rows. An index path's row
 * is an index into rows_, and the cells are handed out as they are, not recycled. isOnSale()
 * decides on the share row and on the section header alike, so the two appear together.
 */
#include "store/qv_book_detail_preview.h"

#include <algorithm>

#include "foundation/qv_utility.h"
#include "platform/core/format.h"
#include "platform/gfx/color.h"
#include "store/qv_store_bd_cells.h"
#include "store/qv_store_bd_review_cells.h"

using pf::gfx::Color;
using pf::makeRect;

namespace {

// The most reviews of either kind that get a row of their own; any others are reached through the
// row that names the total.
constexpr size_t kShownReviews = 3;

// Rows are made outright and not dequeued from the table, because rows_ holds each one for as long
// as its book is shown.
template <class T>
pf::Ref<T> makeRow() {
  return pf::make<T>(&pf::ui::TableViewCell::initWithStyle_reuseIdentifier, pf::ui::TableViewCellStyle::Default,
                     std::string());
}

pf::Ref<QVStoreBookDetailCell> titleRow(const char* title) {
  auto row = makeRow<QVStoreBDTitleStyleCell>();
  row->setTitle(title);
  return row;
}

// Cuts at semicolons and drops empty pieces: "a;;b;" gives "a" and "b", and an empty text gives no
// names. When no semicolon is left, find() returns npos, which std::min turns into the end of the
// text, so the last name is taken and the loop ends.
std::vector<pf::String> splitAuthors(const std::string& text) {
  std::vector<pf::String> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(';', start), text.size());
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

bool QVBookDetailPreview::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(Color::colorWithHex(QVBookDetailCellBgView::kPageGrey));
  const double width = frame.width();
  // The green behind the cover block, as the page lays it under its table.
  pf::Ref<pf::gfx::Image> strip;
  // Without the picture the strip stays null and the image view shows nothing; the rest of the
  // view is built all the same.
  if (auto image = QVUtility::imageNamed("IPHONE_BG_5")) strip = image->imageByCroppingToRect(makeRect(0, 64, width, 240));
  strip_ = pf::ui::ImageView::imageViewWithImage(strip);
  strip_->setFrame(makeRect(0, 0, width, 240));
  addSubview(strip_);

  table_ = pf::ui::TableView::tableViewWithFrame(bounds());
  // The table lies over the strip and has to be clear for the green to be seen behind the cover
  // block.
  table_->setBackgroundColor(Color::clearColor());
  table_->setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::None);
  table_->setBounces(false);
  table_->setDataSource(self<QVBookDetailPreview>());
  table_->setDelegate(self<QVBookDetailPreview>());
  addSubview(table_);
  topInfoView_ = QVBookDetailTopInfoView::viewWithFrame(makeRect(0, 0, width, QVBookDetailTopInfoView::kHeight));
  table_->setTableHeaderView(topInfoView_);
  // The price header is not added as a subview here. The table gets it from
  // tableView_viewForHeaderInSection(), and the same view serves each reload.
  header_ = QVBookDetailSectionHeaderView::headerWithFrame(makeRect(0, 0, width, QVBookDetailSectionHeaderView::kHeight));
  return true;
}

// A size of 0, an empty price and the word "null" each rule a sale out. A price of "0" does not,
// so a free book with a file still counts as on sale.
bool QVBookDetailPreview::isOnSale(const QVStoreBookInfoModel& model) {
  auto ebook = model.ebook();
  if (!ebook) return false;
  const pf::String price = ebook->iosPrice_.stringValue();
  return ebook->fullFileSize_.doubleValue() != 0 && !price.isEmpty() && !(price == pf::String("null"));
}

std::vector<pf::Ref<QVStoreBookDetailCell>> QVBookDetailPreview::rowsFor(
    const pf::Ref<QVStoreBookInfoModel>& model, const std::vector<pf::Ref<QVStoreBookReviewModel>>& starReviews,
    const std::vector<pf::Ref<QVStoreBookReviewModel>>& userReviews, int64_t starTotal, int64_t userTotal) {
  std::vector<pf::Ref<QVStoreBookDetailCell>> rows;
  auto ebook = model ? model->ebook() : nullptr;
  // Without a book there are no rows at all, not even titles. A book on sale with two well-known
  // and three readers' reviews gets 14: share, title, description, catalogue, title and two
  // reviews, title and three reviews, the closing row, and the facts with their title.
  if (!ebook) return rows;
  if (isOnSale(*model)) {
    auto share = makeRow<QVStoreBDShareCell>();
    share->updateWithModel(model);
    rows.push_back(share);
  }
  rows.push_back(titleRow("内容简介"));
  auto desc = makeRow<QVStoreBDDescriptionCell>();
  const pf::String text = ebook->desc_.stringValue();
  // Replies may carry a filler word in place of a description; it counts as none and the default
  // text is shown.
  const bool none = text.isEmpty() || text == pf::String("无") || text == pf::String("null");
  desc->setDesc(none ? pf::String(kDefaultDesc) : text);
  rows.push_back(desc);
  rows.push_back(makeRow<QVStoreBDEnterCatalogCell>());

  // With no well-known reader's review the whole card is left out, title included.
  if (!starReviews.empty()) {
    rows.push_back(titleRow("名人推荐"));
    const size_t shown = std::min(starReviews.size(), kShownReviews);
    pf::Ref<QVStoreBDStarReviewCell> last;
    for (size_t i = 0; i < shown; ++i) {
      last = makeRow<QVStoreBDStarReviewCell>();
      last->setReviewModel(starReviews[i]);
      rows.push_back(last);
    }
    // Some row has to close the card. Up to three reviews, the last one does; from four on, the
    // row with the total does. The number of reviews handed in decides this, while starTotal is
    // only printed. The list is not empty here, so `last` is set.
    if (starReviews.size() <= kShownReviews) {
      last->setIsLastCell(true);
    } else {
      auto more = makeRow<QVStoreBDEnterReviewCell>();
      more->setTitle(pf::String(pf::format("全部%lld条名家评论", static_cast<long long>(starTotal))));
      more->setEventType(QVStoreBookDetailCell::kEventCelebrityReviews);
      rows.push_back(more);
    }
  }
  rows.push_back(titleRow("用户评论"));
  for (size_t i = 0; i < std::min(userReviews.size(), kShownReviews); ++i) {
    auto review = makeRow<QVStoreBDNormalReviewCell>();
    review->setReviewModel(userReviews[i]);
    rows.push_back(review);
  }
  auto closing = makeRow<QVStoreBDEnterReviewCell>();
  // The readers' card is there even without reviews. Its closing row then invites the first one
  // and is given no event to send.
  if (userReviews.empty()) {
    closing->setTitle("暂无评论!虚位以待,等你来抢沙发啦。");
  } else {
    closing->setTitle(pf::String(pf::format("全部%lld条评论", static_cast<long long>(userTotal))));
    closing->setEventType(QVStoreBookDetailCell::kEventUserReviews);
  }
  rows.push_back(closing);

  auto facts = makeRow<QVStoreBDMoreBookInfoCell>();
  facts->setBookMoreInfoModel(model);
  // The height can be asked only after the model is set, since it tells whether there are any
  // facts to show. Both rows are added even when hidden; their height then comes out as 0, so the
  // number of rows does not depend on the facts.
  const bool hasFacts = facts->heightOfCell() > 30;
  auto factsTitle = titleRow("更多图书信息");
  factsTitle->setHidden(!hasFacts);
  facts->setHidden(!hasFacts);
  rows.push_back(factsTitle);
  rows.push_back(facts);
  return rows;
}

void QVBookDetailPreview::showBook(const pf::Ref<QVStoreBookInfoModel>& model,
                                   const std::vector<pf::Ref<QVStoreBookReviewModel>>& starReviews,
                                   const std::vector<pf::Ref<QVStoreBookReviewModel>>& userReviews,
                                   int64_t starTotal, int64_t userTotal) {
  // A model without a book empties the rows and takes the price header away, but leaves the cover
  // block's last contents in place.
  model_ = model;
  rows_ = rowsFor(model, starReviews, userReviews, starTotal, userTotal);
  if (auto ebook = model ? model->ebook() : nullptr) {
    // The readers' total doubles as the cover block's comment count. A negative size is raised to
    // 0 first, because converting a negative double to an unsigned number is undefined.
    topInfoView_->setCoverUrl_bookName_honor_commentNumber_author_eventAuthors_delegate_fileSize(
        ebook->imgUrl_.stringValue(), ebook->bookName_.stringValue(), ebook->honor_.floatValue(), userTotal,
        ebook->author_.stringValue(), splitAuthors(model->authorformat_.stringValue().utf8()), {},
        static_cast<uint64_t>(std::max(0.0, ebook->fullFileSize_.doubleValue())));
    header_->updateInfoWith(model);
  }
  table_->reloadData();
}

int64_t QVBookDetailPreview::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) {
  return static_cast<int64_t>(rows_.size());
}

pf::Ref<pf::ui::TableViewCell> QVBookDetailPreview::tableView_cellForRowAtIndexPath(pf::ui::TableView&,
                                                                                    const pf::ui::IndexPath& path) {
  const auto row = static_cast<size_t>(path.row);
  // A negative row turns into a huge index in the cast, so this one comparison covers both ends.
  return row < rows_.size() ? rows_[row] : nullptr;
}

std::optional<double> QVBookDetailPreview::tableView_heightForRowAtIndexPath(pf::ui::TableView&,
                                                                             const pf::ui::IndexPath& path) {
  const auto row = static_cast<size_t>(path.row);
  // A hidden row keeps its index and only loses its height.
  if (row >= rows_.size() || rows_[row]->isHidden()) return 0;
  return rows_[row]->heightOfCell();
}

std::optional<double> QVBookDetailPreview::tableView_heightForHeaderInSection(pf::ui::TableView&, int64_t) {
  // This test and the one for the header's view have to agree, or the table would keep an empty
  // band or get a header without height.
  return model_ && isOnSale(*model_) ? QVBookDetailSectionHeaderView::kHeight : 0;
}

pf::Ref<pf::ui::View> QVBookDetailPreview::tableView_viewForHeaderInSection(pf::ui::TableView&, int64_t) {
  return model_ && isOnSale(*model_) ? header_ : nullptr;
}
