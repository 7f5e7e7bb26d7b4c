#include "store/qv_book_catalog_view_controller.h"

#include <algorithm>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "platform/core/logger.h"
#include "platform/gfx/color.h"
#include "platform/system/screen.h"
#include "service/qv_http_client.h"
#include "store/store_reply.h"
#include "ui/qv_navigation_bar_button.h"
#include "ui/qv_text_colors.h"

using pf::gfx::Color;
using pf::makeRect;

namespace {

constexpr const char* kLog = "QVBookCatalogViewController";
constexpr double kTitleTop = 15;
constexpr double kTitleFontSize = 16;
constexpr double kTitleLineSpacing = 8;
constexpr double kTitleMeasureLimit = 50;
// Taller than this the title takes two lines.
constexpr double kOneLineLimit = 40;
constexpr double kTwoLineHeight = 40;
constexpr double kOneLineHeight = 16;
constexpr double kAuthorGap = 8;
constexpr double kAuthorFontSize = 12;
constexpr double kLineGap = 15;

double screenWidth() { return pf::Screen::mainScreen()->bounds().width(); }

// Only a reply that says so in its status counts as one.
bool succeeded(const pf::Dictionary& reply) {
  const pf::Value status = reply.get("status");
  const pf::Dictionary* fields = status.dictionary();
  if (fields == nullptr) return false;
  const pf::Value code = fields->get("code");
  if (code.isNumber()) return code.doubleValue() == 0;
  return code.string() != nullptr && code.string()->utf8() == "0";
}

}  // namespace

QVBookCatalogViewController::~QVBookCatalogViewController() { cancelRequest(); }

bool QVBookCatalogViewController::init() {
  if (!QVTableViewController::init()) return false;
  if (QVIsIOS7OrLater()) {
    setAutomaticallyAdjustsScrollViewInsets(false);
    setEdgesForExtendedLayout(0);
  }
  setTitle(kTitle);
  return true;
}

void QVBookCatalogViewController::viewDidLoad() {
  QVTableViewController::viewDidLoad();
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  setTitle_withColor(kTitle, Color::whiteColor());
  tableView()->registerCellClass<QVBookCatalogTableViewCell>(QVBookCatalogTableViewCell::kReuseIdentifier);
  setITableViewKind(KindLoadMore);
  if (!productId_.isNil()) requestCatalogIsLoadMore(false);
  tableView()->setTableHeaderView(tableViewHeadView());
}

void QVBookCatalogViewController::cancelRequest() {
  if (request_) {
    request_->cancel();
    request_ = nullptr;
  }
}

void QVBookCatalogViewController::tableViewControllerLoadMore(QVTableViewController&) {
  requestCatalogIsLoadMore(true);
}

void QVBookCatalogViewController::requestCatalogIsLoadMore(bool loadMore) {
  if (productId_.isNil()) return;
  cancelRequest();
  const size_t page = catalogList_.size() / kPageSize + 1;
  showLoading();
  const pf::Dictionary params{{"action", kAction},
                              {"productId", pf::String(QVHTTPClient::parameterText(productId_))},
                              {"pageNum", pf::String(std::to_string(page))},
                              {"pageSize", pf::String(std::to_string(kPageSize))}};
  pf::Weak<QVBookCatalogViewController> weak = self<QVBookCatalogViewController>();
  request_ = QVHTTPClient::defaultClient()->GET_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [weak, loadMore](pf::net::Request& request, const pf::Value& result, const pf::Value&) {
        auto me = weak.lock();
        if (!me) return;
        if (me->request_.get() == &request) me->request_ = nullptr;
        me->handleReply(result, loadMore);
      },
      [weak](pf::net::Request& request, const pf::Dictionary& error) {
        auto me = weak.lock();
        if (!me) return;
        if (me->request_.get() == &request) me->request_ = nullptr;
        pf::logInfo(kLog, "catalogue request failed: %@", pf::Value(error).description());
        me->handleFailure();
      });
}

void QVBookCatalogViewController::handleReply(const pf::Value& result, bool loadMore) {
  const pf::Dictionary* reply = result.dictionary();
  if (reply == nullptr || !succeeded(*reply)) {
    // A refusal or a body that is no JSON leaves the list as it was.
    markTail(false);
    waitForTheNextPull();
    hideLoading();
    return;
  }
  // Values are held while their containers are read.
  const pf::Value data = reply->get("data");
  const pf::Value catalogs = data.dictionary() ? data.dictionary()->get("catalogs") : pf::Value();
  if (!loadMore) catalogList_.clear();
  size_t added = 0;
  if (const pf::Array* entries = catalogs.array()) {
    for (const pf::Value& entry : *entries) {
      if (entry.dictionary() == nullptr) continue;
      if (auto model = QVObject::withDictionary<QVBookCategoryModel>(entry)) {
        catalogList_.push_back(model);
        ++added;
      }
    }
  }
  tableView()->reloadData();
  markTail(added == 0);
  if (catalogList_.empty()) {
    showLoadingGIFWithTip(pf::String(kEmptyTip));
  } else {
    hideLoadingGIF();
  }
  hideLoading();
}

void QVBookCatalogViewController::handleFailure() {
  showLoadingGIFWithTip(pf::String(kFailedTip));
  // Over rows already shown the picture lets touches through, or it would
  // hold the whole list, footer included, until the user left the screen.
  if (!catalogList_.empty() && GIFView()) {
    GIFView()->setUserInteractionEnabled(false);
    if (GIFView()->maskView()) GIFView()->maskView()->setUserInteractionEnabled(false);
  }
  hideLoading();
  markTail(false);
  waitForTheNextPull();
}

void QVBookCatalogViewController::waitForTheNextPull() {
  // The footer comes back while the table still rests at its bottom, where
  // any layout pass would start the same request again at once, and again
  // after each failure: without a connection that never ends. The footer
  // stays on offer; a tap on it or the next drag asks again.
  if (loadMoreControl() && !isTail()) loadMoreControl()->setCanLoadMore(false);
}

void QVBookCatalogViewController::scrollViewWillBeginDragging(pf::ui::ScrollView&) {
  if (loadMoreControl()) loadMoreControl()->setCanLoadMore(true);
}

void QVBookCatalogViewController::markTail(bool pageCameBackEmpty) {
  const size_t count = catalogList_.size();
  setDataIsTail(count == 0 || count % kPageSize != 0 || pageCameBackEmpty);
}

pf::String QVBookCatalogViewController::headerTitleForBookName(const pf::String& bookName) {
  return pf::String(store_reply::withoutEbookMark(bookName.utf8()));
}

pf::Ref<pf::ui::View> QVBookCatalogViewController::tableViewHeadView() {
  const double width = screenWidth();
  headerView_ = pf::ui::View::viewWithFrame(makeRect(0, 0, width, 0));
  headerView_->setBackgroundColor(Color::clearColor());

  const pf::String title = headerTitleForBookName(bookName_);
  auto titleFont = QVFont::boldSystemFontOfSize(kTitleFontSize);
  // The limit lets two lines of the application's face through: it sets
  // lines taller than its size, and a limit that cut the second line would
  // leave every long title on one line.
  const double twoLines = 2 * titleFont->lineHeight() + kTitleLineSpacing + 2;
  const double measured =
      QVTextSizeWithLineSpacing(title, titleFont, width, std::max(kTitleMeasureLimit, twoLines), kTitleLineSpacing)
          .height;
  // 16 points for one line and 40 for two, or what the face's lines need
  // when that is more: a label cuts what does not fit.
  const bool twoLineTitle = measured > kOneLineLimit;
  titleLabel_ = QVLabel::labelWithFrame(
      makeRect(0, kTitleTop, width, std::max(twoLineTitle ? kTwoLineHeight : kOneLineHeight, measured)));
  titleLabel_->setFont(titleFont);
  titleLabel_->setTextColor(Color::colorWithHex(0x323232));
  titleLabel_->setILineSpacing(kTitleLineSpacing);
  titleLabel_->setNumberOfLines(2);
  titleLabel_->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  titleLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
  titleLabel_->setBackgroundColor(Color::clearColor());
  titleLabel_->setText(title);
  headerView_->addSubview(titleLabel_);

  authorLabel_ = pf::ui::Label::labelWithFrame(makeRect(0, titleLabel_->frame().maxY() + kAuthorGap, width, 12));
  authorLabel_->setFont(QVFont::systemFontOfSize(kAuthorFontSize));
  authorLabel_->setTextColor(QVSecondaryTextColor());
  authorLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
  authorLabel_->setBackgroundColor(Color::clearColor());
  authorLabel_->setText(author_);
  headerView_->addSubview(authorLabel_);

  // As wide as the table, which is laid out across the screen later.
  auto line = pf::ui::View::viewWithFrame(makeRect(0, authorLabel_->frame().maxY() + kLineGap, width, 1));
  line->setBackgroundColor(Color::colorWithHex(0xE9E9E9));
  headerView_->addSubview(line);

  pf::Rect frame = headerView_->frame();
  frame.size.height = line->frame().maxY();
  headerView_->setFrame(frame);
  return headerView_;
}

int64_t QVBookCatalogViewController::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) {
  return static_cast<int64_t>(catalogList_.size());
}

pf::Ref<pf::ui::TableViewCell> QVBookCatalogViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<QVBookCatalogTableViewCell>(
      table.dequeueReusableCellWithIdentifier_forIndexPath(QVBookCatalogTableViewCell::kReuseIdentifier, path));
  if (!cell) {
    cell = pf::make<QVBookCatalogTableViewCell>(&QVBookCatalogTableViewCell::initWithStyle_reuseIdentifier,
                                                pf::ui::TableViewCellStyle::Default,
                                                QVBookCatalogTableViewCell::kReuseIdentifier);
  }
  if (cell && path.row >= 0 && path.row < static_cast<int64_t>(catalogList_.size())) {
    cell->setModel(catalogList_[static_cast<size_t>(path.row)]);
  }
  return cell;
}

std::optional<double> QVBookCatalogViewController::tableView_heightForRowAtIndexPath(
    pf::ui::TableView&, const pf::ui::IndexPath& path) {
  if (path.row < 0 || path.row >= static_cast<int64_t>(catalogList_.size())) return 0.0;
  return catalogList_[static_cast<size_t>(path.row)]->rowHeight();
}
