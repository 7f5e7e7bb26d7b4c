/*
 * Shows a paged list of books that carry personal notes, one row per book, and opens a detail
 * screen for the tapped row. First load, pull-to-refresh, load-more and retry set the page and
 * version time, then meet in loadNoteInfo_LoadMore, which sends one request and hands a good reply
 * to digest. The rows in iDataArr_ and the total in iTotalNum_ decide what is visible: the table,
 * the empty tip or the failure view. Page and request state live in list_, whose generation number
 * lets callbacks ignore a reply that is no longer current.
 */
#include "personal/qv_my_note_view_controller.h"

#include <algorithm>

#include "app/frame/qv_controller_manager.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "personal/qv_person_note_detail_view_controller.h"
#include "platform/core/logger.h"
#include "platform/net/request.h"
#include "service/qv_http_client.h"
#include "ui/qv_text_colors.h"

using pf::makeRect;
using pf::gfx::Color;
using pf::ui::View;
using namespace qv_personal;

namespace {

constexpr const char* kLog = "QVMyNoteViewController";
constexpr const char* kCellIdentifier = "cell";
constexpr const char* kCoverPlaceholderKey = "BOOKCOVER_112X160";
constexpr const char* kShadowKey = "QV_BOOK_SHADOW_112X160";
constexpr const char* kEmptyImageKey = "QV_RESULT_NULL";
constexpr double kNavigationBarHeight = 64;
constexpr double kLegacyNavigationBarHeight = 44;

// Takes 0 to 255 channels and scales them to 0 to 1, so 50 becomes about 0.196; the result is
// fully opaque.
pf::Ref<Color> rgb(int r, int g, int b) { return Color::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, 1); }

pf::Ref<pf::ui::Label> label(const pf::Rect& frame, const pf::Ref<pf::gfx::Font>& font, const pf::Ref<Color>& color) {
  auto made = pf::make<pf::ui::Label>(&View::initWithFrame, frame);
  made->setFont(font);
  made->setTextColor(color);
  made->setBackgroundColor(Color::clearColor());
  return made;
}

// Current time in seconds since 1970, used as the reference point for a row's note time text.
double now() { return pf::Date::now().timeIntervalSince1970(); }

}  // namespace

// -- The row.

bool QVPersonNoteBookCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                        const std::string& identifier) {
  // Subviews are built once here and setBook only fills them in. Each frame derives from the one
  // before it, so the order of creation matters.
  if (!pf::ui::TableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  const double width = bounds().width();
  iCoverImageView_ = QVWebImageView::viewWithFrame(makeRect(15, 15, 56, 80));
  contentView()->addSubview(iCoverImageView_);
  // The shadow image is 4.5 points larger than the cover on every side: the cover spans x 15 to
  // 71, the shadow 10.5 to 75.5. It is added after the cover and therefore draws above it.
  auto shadow = pf::make<pf::ui::ImageView>(&View::initWithFrame, makeRect(10.5, 10.5, 65, 89));
  shadow->setImage(QVUtility::getImage(kShadowKey));
  shadow->setContentMode(pf::ui::ContentMode::ScaleToFill);
  contentView()->addSubview(shadow);
  // The text column starts 10 points right of the cover, at 15 + 56 + 10 = 81. The labels stack
  // with 8-point gaps: title at y 15 to 30, author 38 to 51, time 59 to 72, count 80 to 93.
  const double x = iCoverImageView_->frame().maxX() + 10;
  iTitleLabel_ = label(makeRect(x, 15, 220, 15), QVFont::boldSystemFontOfSize(14), rgb(50, 50, 50));
  contentView()->addSubview(iTitleLabel_);
  iAuthorLabel_ = label(makeRect(x, iTitleLabel_->frame().maxY() + 8, 220, 13), QVFont::systemFontOfSize(12),
                        rgb(100, 100, 100));
  contentView()->addSubview(iAuthorLabel_);
  iTimeLabel_ = label(makeRect(x, iAuthorLabel_->frame().maxY() + 8, 220, 13), QVFont::systemFontOfSize(12),
                      QVSecondaryTextColor());
  contentView()->addSubview(iTimeLabel_);
  iNoteCountLabel_ = label(makeRect(x, iTimeLabel_->frame().maxY() + 8, 220, 13), QVFont::boldSystemFontOfSize(12),
                           pf::gfx::Color::colorWithHex(kQVPriceRedHex));
  contentView()->addSubview(iNoteCountLabel_);
  // Stands in for the table's own separator, which viewDidLoad turns off. The flexible width keeps
  // the 15-point margins when the cell is resized.
  auto line = View::viewWithFrame(makeRect(15, 110.5, width - 30, 0.5));
  line->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
  line->setBackgroundColor(QVColorFromHexString(std::string("#e9e9e9")));
  contentView()->addSubview(line);
  return true;
}

// Overwrites every book-dependent field, so nothing from a previously shown book remains. The
// caller passes the current time as `when`, in seconds since 1970.
void QVPersonNoteBookCell::setBook(const QVPersonNoteBook& book, double when) {
  iCoverImageView_->setImageURLString_withDefaultImage(coverAddress(book.iImagUrl),
                                                       QVUtility::getImage(kCoverPlaceholderKey));
  iTitleLabel_->setText(book.iTitle);
  iAuthorLabel_->setText(book.iAuthor);
  iTimeLabel_->setText("最新笔记：" + latestNoteTimeText(book.iTime, when));
  iNoteCountLabel_->setText(book.iNoteCount + "条笔记");
}

// -- The screen.

QVMyNoteViewController::~QVMyNoteViewController() {
  // The control is null if the view was never loaded.
  if (iLoadMoreControl_) iLoadMoreControl_->clear();
}

void QVMyNoteViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  setTitle_withColor("笔记", Color::whiteColor());
  view()->setBackgroundColor(Color::whiteColor());
  list_.firstPage();
  iVersionTime_ = 0;
  iRequestVersionTime_ = 0;

  const pf::Rect bounds = view()->bounds();
  // The bar height is taken off the table's height together with kTabBarHeight, so the last rows
  // end above the tab bar.
  const double bar = QVUtility::iOS_7_0() ? kNavigationBarHeight : kLegacyNavigationBarHeight;
  iTableView_ = pf::make<pf::ui::TableView>(&pf::ui::TableView::initWithFrame_style,
                                            makeRect(0, subViewLayoutFrame().minY(), bounds.width(), bounds.height() - kTabBarHeight - bar),
                                            pf::ui::TableViewStyle::Plain);
  iTableView_->setDataSource(self<QVMyNoteViewController>());
  iTableView_->setDelegate(self<QVMyNoteViewController>());
  iTableView_->setBackgroundColor(Color::whiteColor());
  iTableView_->setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::None);
  // Stays hidden until digest has rows to show.
  iTableView_->setHidden(true);
  view()->addSubview(iTableView_);

  iDataArr_.clear();
  // Both controls attach to the table, so it must exist first. They must also exist before the
  // load below, because the reply handlers use them without a null check.
  iRefreshControl_ = QVRefreshControl::controlWithScrollView(iTableView_);
  iRefreshControl_->setIDelegate(self<QVMyNoteViewController>());
  iLoadMoreControl_ = QVLoadMoreControl::controlWithTableView(iTableView_);
  iLoadMoreControl_->setDelegate(self<QVMyNoteViewController>());
  loadNoteInfo_LoadMore(false, false);
}

void QVMyNoteViewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  if (list_.screenWillAppearWantsReload(iDataArr_.empty())) {
    // Zero is the version time sent with any load that is not a load-more.
    iRequestVersionTime_ = 0;
    loadNoteInfo_LoadMore(false, false);
  }
}

void QVMyNoteViewController::viewWillDisappear(bool animated) {
  QVBaseViewController::viewWillDisappear(animated);
  // list_ is told before the cancel, while a running request is still in place; viewWillAppear
  // later asks it whether a reload is needed.
  list_.screenWillDisappear(iDataArr_.empty());
  cancelRequest();
}

void QVMyNoteViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  if (button && button->style() == QVNavigationBarButtonStyleBackWhite && navigationController()) {
    navigationController()->popViewControllerAnimated(true);
  }
}

void QVMyNoteViewController::cancelRequest() {
  // When list_ reports nothing cancelled, the spinners are left as they are.
  if (!list_.cancel(kRequestKey, iLoadMoreControl_.get())) return;
  if (iRefreshControl_ && iRefreshControl_->isRefreshing()) iRefreshControl_->endRefreshing();
  hideLoadingGIF();
}

void QVMyNoteViewController::loadNoteInfo_LoadMore(bool refresh, bool loadMore) {
  // A new load replaces the one in flight, so at most one request is tracked under kRequestKey.
  cancelRequest();
  // Refresh and load-more have their own indicators; only a plain load shows the loading
  // animation.
  if (!refresh && !loadMore) showLoadingGIF();
  const pf::Dictionary params{{"action", "getPersonalBookNoteInfoList"},
                              {"pageNum", list_.page()},
                              {"pageSize", kPageSize},
                              {"versionTime", iRequestVersionTime_},
                              {"referType", referType_}};
  // The callbacks hold a weak reference, so a slow request does not keep a closed screen alive.
  pf::Weak<QVMyNoteViewController> weak = self<QVMyNoteViewController>();
  // The callbacks compare this number with list_ and drop out before touching rows or spinners if
  // another load has taken over.
  const uint64_t generation = list_.begin(loadMore);
  // Shared clean-up for success and failure; it runs last, after rows or messages have been
  // updated.
  auto end = [](QVMyNoteViewController& screen) {
    screen.list_.end();
    if (screen.iRefreshControl_->isRefreshing()) screen.iRefreshControl_->endRefreshing();
    screen.hideLoadingGIF();
  };
  auto client = QVHTTPClient::defaultClient();
  auto request = client->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [weak, generation, loadMore, end](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        auto screen = weak.lock();
        if (!screen || !screen->list_.isCurrent(generation)) return;
        const pf::Dictionary* reply = result.dictionary();
        // A reply that is not a dictionary gets -1 and so takes the failure branch.
        const int64_t code = reply ? dictionaryAt(*reply, "status").get("code").integerValue() : -1;
        if (reply && code == 0) {
          screen->digest(dictionaryAt(*reply, "data"), loadMore);
        } else {
          if (reply) pf::logInfo(kLog, "%@", dictionaryAt(*reply, "status").get("message"));
          // A first load answered by nothing usable shows the retry view.
          if (reply || screen->iDataArr_.empty()) {
            screen->showFailure(kServerFailureText, QVLoadEnd::Failed);
          }
          // Only load-more went through nextPage, so only a failed load-more has to be stepped
          // back.
          if (loadMore) screen->list_.stepBack(*screen->iLoadMoreControl_);
        }
        end(*screen);
      },
      [weak, generation, loadMore, end](pf::net::Request& request, const pf::Dictionary& error) {
        auto screen = weak.lock();
        if (!screen || !screen->list_.isCurrent(generation)) return;
        // A cancelled request shows no message, yet the page and the spinners are still put back
        // below.
        if (!request.isCancelled()) {
          screen->showFailure(kNetworkFailureText, QVInformationView::loadEndForClientCode(error.get("code").intValue()));
        }
        if (loadMore) screen->list_.stepBack(*screen->iLoadMoreControl_);
        end(*screen);
      });
  // Stored under the same key that cancelRequest passes to list_.cancel.
  client->setRequest_forKey(request, kRequestKey);
}

void QVMyNoteViewController::digest(const pf::Dictionary& data, bool loadMore) {
  // Clamped before narrowing to int: -3 becomes 0, and anything above INT32_MAX becomes INT32_MAX.
  iTotalNum_ = int(std::clamp<int64_t>(integerOf(data.get("bookNo")), 0, INT32_MAX));
  iVersionTime_ = integerOf(data.get("versionTime"));
  // Old rows go only once a good reply has arrived, so a failed refresh leaves the list intact.
  // Load-more appends instead.
  if (!loadMore) iDataArr_.clear();
  for (const auto& entry : dictionariesOf(data.get("bookNoteInfoList"))) {
    iDataArr_.push_back(QVPersonNoteBook::bookWithInfo(entry));
  }
  // Needs the new total and the new rows, so it follows both updates.
  handlLoadMoreControl();
  iTableView_->reloadData();
  if (!iDataArr_.empty()) {
    hideInformation();
    iTableView_->setHidden(false);
    iRefreshControl_->setHidden(false);
    removeErrorTipView();
  } else {
    createErrTipView();
  }
}

// With rows on screen a failure is only a 1.5-second tip and the list stays usable. Without rows
// the information view replaces the table, and informationView_informationType brings the table
// back on retry.
void QVMyNoteViewController::showFailure(const pf::String& text, QVLoadEnd end) {
  if (!iDataArr_.empty()) {
    showTips_hideAfterDelay(text, 1.5);
    return;
  }
  if (auto information = showInforamtion_withTip(QVInformationView::typeForLoadEnd(end), text)) {
    information->setCanTouchThrough(true);
  }
  iTableView_->setHidden(true);
  iRefreshControl_->setHidden(true);
}

void QVMyNoteViewController::handlLoadMoreControl() {
  // More pages remain while fewer rows are held than the server's total: 20 of 45 passes true, 45
  // of 45 passes false.
  iLoadMoreControl_->endLoadMore(int(iDataArr_.size()) < iTotalNum_);
}

void QVMyNoteViewController::refreshControlDidLoadding(QVRefreshControl& control) {
  control.beginRefreshing();
  list_.firstPage();
  iRequestVersionTime_ = 0;
  loadNoteInfo_LoadMore(true, false);
}

void QVMyNoteViewController::loadMoreControlDidLoadding(QVLoadMoreControl& control) {
  // nextPage can refuse, judging by the row count and the total; no request is sent then.
  if (!list_.nextPage(control, iDataArr_.size(), iTotalNum_)) return;
  // Later pages send back the version time of the latest good reply, whereas first pages send
  // zero.
  iRequestVersionTime_ = iVersionTime_;
  loadNoteInfo_LoadMore(false, true);
}

void QVMyNoteViewController::informationView_informationType(QVInformationView&, unsigned type) {
  // Only the load-failed and no-network views act as a retry button; other types ignore the tap.
  if (type != QVInformationTypeLoadFailed && type != QVInformationTypeNoNetworkRefresh) return;
  iTableView_->setHidden(false);
  iRefreshControl_->setHidden(false);
  list_.firstPage();
  iRequestVersionTime_ = 0;
  loadNoteInfo_LoadMore(false, false);
  hideInformation();
}

void QVMyNoteViewController::createErrTipView() {
  // Repeated empty replies reuse the one tip view and just raise it.
  if (iErrorTipView_) {
    view()->bringSubviewToFront(iErrorTipView_);
    return;
  }
  iErrorTipView_ = QVErrorTipView::viewWithFrame(makeRect(0, 0, view()->bounds().width(), view()->bounds().height()));
  iErrorTipView_->iCueImageView()->setImage(QVUtility::getImage(kEmptyImageKey));
  iErrorTipView_->iTipLabel()->setText(kEmptyText);
  iErrorTipView_->iTipLabel()->setFont(QVFont::systemFontOfSize(12));
  iErrorTipView_->iButton()->setHidden(true);
  view()->addSubview(iErrorTipView_);
}

void QVMyNoteViewController::removeErrorTipView() {
  if (!iErrorTipView_) return;
  iErrorTipView_->removeFromSuperview();
  // Clearing the reference makes the next empty reply build a new tip view.
  iErrorTipView_ = nullptr;
}

int64_t QVMyNoteViewController::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) {
  return int64_t(iDataArr_.size());
}

pf::Ref<pf::ui::TableViewCell> QVMyNoteViewController::tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                                     const pf::ui::IndexPath& path) {
  auto cell = pf::cast<QVPersonNoteBookCell>(table.cellForRowAtIndexPath(path));
  if (!cell) {
    cell = pf::make<QVPersonNoteBookCell>(&QVPersonNoteBookCell::initWithStyle_reuseIdentifier,
                                          pf::ui::TableViewCellStyle::Default, std::string(kCellIdentifier));
  }
  cell->setSelectionStyle(pf::ui::TableViewCellSelectionStyle::Gray);
  if (path.row >= 0 && size_t(path.row) < iDataArr_.size()) cell->setBook(*iDataArr_[size_t(path.row)], now());
  return cell;
}

std::optional<double> QVMyNoteViewController::tableView_heightForRowAtIndexPath(pf::ui::TableView&,
                                                                               const pf::ui::IndexPath&) {
  return QVPersonNoteBookCell::kRowHeight;
}

void QVMyNoteViewController::tableView_didSelectRowAtIndexPath(pf::ui::TableView& table,
                                                              const pf::ui::IndexPath& path) {
  // Runs before the range check, so the highlight fades even when the row has no book.
  table.deselectRowAtIndexPath_animated(path, true);
  if (path.row < 0 || size_t(path.row) >= iDataArr_.size()) return;
  auto detail = pf::make<QVPersonNoteDetailViewController>();
  detail->setICurBook(iDataArr_[size_t(path.row)]);
  QVControllerManager::shareManager()->navigateTo_parent(detail, self<pf::ui::ViewController>());
}
