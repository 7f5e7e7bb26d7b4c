/*
 * Shows the notes of one book as a paged list of cards under a header with the cover, title,
 * author and note count. Requests go through loadNoteInfo_LoadMore, which drops the running one
 * and asks for the page list_ stands at, so callers move list_ first. A good reply refills or
 * extends iDataArr_; the rows, the footer's state and the way a failure is shown all depend on
 * that array. Row heights come from a separate sizing cell filled by the same configure as the
 * visible cells, so both are measured alike. A card hands its share button's tap to the screen,
 * which builds the share data from that card's labels.
 */
#include "personal/qv_person_note_detail_view_controller.h"

#include <algorithm>

#include "app/screens/qv_navigation.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/net/request.h"
#include "platform/ui/navigation_controller.h"
#include "reader/screen/qv_reader_book_handler.h"
#include "service/qv_http_client.h"
#include "ui/qv_text_colors.h"

using pf::makeRect;
using pf::gfx::Color;
using pf::ui::View;
using namespace qv_personal;

namespace {

constexpr const char* kCellIdentifier = "cell";
constexpr const char* kCoverPlaceholderKey = "BOOKCOVER_168X240";
constexpr const char* kShadowKey = "QV_BOOK_SHADOW_168X240";
constexpr const char* kBackground = "#ebebeb";
constexpr const char* kAccent = "#2eb6aa";
// From iOS 7 on the 64 points take in the 20-point status bar; before that only the 44-point bar
// has to be subtracted.
constexpr double kNavigationBarHeight = 64;
constexpr double kLegacyNavigationBarHeight = 44;
constexpr double kHeaderHeight = 150;
constexpr double kCommentMarkSize = 19;

// Takes components from 0 to 255. The divisor must stay a floating-point number: 50 / 255.0 is
// about 0.196, while an integer division would turn everything below 255 into 0.
pf::Ref<Color> rgb(int r, int g, int b) { return Color::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, 1); }
pf::Ref<Color> hex(const char* text) { return QVColorFromHexString(std::string(text)); }

pf::Ref<pf::ui::ImageView> makeImageView(const char* key, const pf::Rect& frame) {
  auto view = pf::make<pf::ui::ImageView>(&View::initWithFrame, frame);
  view->setImage(QVUtility::getImage(key));
  return view;
}

// The label wraps without a line limit and starts with an empty frame; it shows nothing until
// layoutSubviews has measured its text. The spacing set here is also read back for that
// measurement, so drawing and measuring agree.
pf::Ref<QVLabel> makeTextLabel(double size, double spacing, const pf::Ref<Color>& color) {
  auto label = QVLabel::labelWithFrame(pf::Rect{});
  label->setFont(QVFont::systemFontOfSize(size));
  label->setILineSpacing(spacing);
  label->setNumberOfLines(0);
  label->setTextColor(color);
  label->setBackgroundColor(Color::clearColor());
  label->setText("");
  return label;
}

}  // namespace

// -- The card.

bool QVNoteDetailInfoCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                        const std::string& identifier) {
  if (!pf::ui::TableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  const double width = bounds().width();
  const double height = bounds().height();
  contentView()->setBackgroundColor(hex(kBackground));
  // The card leaves 15 points above and 5 below, and with its flexible height it keeps both as the
  // row grows. The sums in height() count on these 20 points.
  card_ = View::viewWithFrame(makeRect(10, 15, width - 20, height - 20));
  card_->setBackgroundColor(hex("#ffffff"));
  card_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleHeight);
  contentView()->addSubview(card_);
  const double cardWidth = card_->bounds().width();
  card_->addSubview(makeImageView("IPHONE_NOTE", makeRect(15, 10, 13, 13)));
  iDateLabel_ = pf::make<pf::ui::Label>(&View::initWithFrame, makeRect(35, 10, cardWidth - 35, 13));
  iDateLabel_->setTextColor(pf::gfx::Color::colorWithHex(kQVTealTextHex));
  iDateLabel_->setFont(QVFont::systemFontOfSize(12));
  card_->addSubview(iDateLabel_);
  auto line = View::viewWithFrame(makeRect(15, iDateLabel_->frame().maxY() + 10, cardWidth - 30, 0.5));
  line->setBackgroundColor(rgb(233, 233, 233));
  card_->addSubview(line);
  iBookContentLabel_ = makeTextLabel(14, 7, rgb(50, 50, 50));
  card_->addSubview(iBookContentLabel_);
  iNoteContentLabel_ = makeTextLabel(12, 6, rgb(100, 100, 100));
  card_->addSubview(iNoteContentLabel_);
  // No size yet: layoutSubviews places the mark once a comment exists, and until then its width
  // counts as 0.
  commentMark_ = makeImageView("IPHONE_EXPLAIN", pf::Rect{});
  commentMark_->setHidden(true);
  card_->addSubview(commentMark_);
  // The tap area is larger than the picture: insets of 6 and 20 leave 20 x 20 points out of 60 x
  // 32. The area runs 5 points past the card's right edge, which puts the picture's right side 15
  // points inside it, in line with the text.
  shareButton_ = pf::make<pf::ui::Button>(&View::initWithFrame, makeRect(cardWidth - 55, 0, 60, 32));
  shareButton_->setImage_forState(QVUtility::getImage("IPHONE_SHARE_GREY"), pf::ui::ControlStateNormal);
  shareButton_->setImageEdgeInsets(pf::EdgeInsets{6, 20, 6, 20});
  shareButton_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVNoteDetailInfoCell::share),
                                                  pf::ui::ControlEventTouchUpInside);
  card_->addSubview(shareButton_);
  // The strips go into the content view after the card, so they draw over its edges where they
  // touch.
  bottomStrip_ = makeImageView("IPHONE_BG_18", pf::Rect{});
  contentView()->addSubview(bottomStrip_);
  topStrip_ = makeImageView("IPHONE_BG_17", pf::Rect{});
  contentView()->addSubview(topStrip_);
  return true;
}

void QVNoteDetailInfoCell::layoutSubviews() {
  pf::ui::TableViewCell::layoutSubviews();
  const double w = bounds().width();
  const double h = bounds().height();
  // The text column is the card's width (w - 20) less 15 points on either side, hence w - 50. The
  // height limit of 1e9 lets the passage be as tall as it needs.
  const pf::Size passage = QVTextSizeWithLineSpacing(iBookContentLabel_->text(), iBookContentLabel_->font(), w - 50,
                                                     1e9, iBookContentLabel_->iLineSpacing());
  iBookContentLabel_->setFrame(makeRect(15, iDateLabel_->frame().maxY() + 20, w - 50, passage.height));
  const double passageBottom = iBookContentLabel_->frame().maxY();
  const bool hasComment = !iNoteContentLabel_->text().utf8().empty();
  // Must come before the comment is measured, because the mark's width sets the comment's left
  // edge and width. With the mark at 19 points and w = 320, the comment starts at 44 and is 241
  // wide, ending 15 points inside the card.
  if (hasComment) commentMark_->setFrame(makeRect(15, passageBottom + 15, kCommentMarkSize, kCommentMarkSize));
  commentMark_->setHidden(!hasComment);
  const double markWidth = commentMark_->frame().width();
  const pf::Size comment = QVTextSizeWithLineSpacing(iNoteContentLabel_->text(), iNoteContentLabel_->font(),
                                                     w - 60 - markWidth, 1e9, iNoteContentLabel_->iLineSpacing());
  iNoteContentLabel_->setFrame(makeRect(markWidth + 25, passageBottom + 18, w - 60 - markWidth, comment.height));
  // The card ends at h - 5 and starts at 15, so this strip hangs directly below it and the other
  // one sits directly on top.
  bottomStrip_->setFrame(makeRect(10, h - 5, 300, 5));
  topStrip_->setFrame(makeRect(10, 10, 300, 5));
}

// Lays out at once instead of waiting for the table, because height() reads the label frames right
// after the texts are set. The cell's width must already be final, since it decides where the
// lines wrap.
void QVNoteDetailInfoCell::setBookContent(const std::string& text) {
  iBookContentLabel_->setText(text);
  layoutSubviews();
}

void QVNoteDetailInfoCell::setNoteContent(const std::string& text) {
  iNoteContentLabel_->setText(text);
  layoutSubviews();
}

// Valid only after a layout with the current texts. The passage starts 43 points down the card,
// and the card is 20 shorter than the row, so 73 leaves 10 points below the passage. A comment
// starts 18 points under the passage, and 90 leaves 9 below it. A passage of 40 and a comment of
// 30 give a row of 160.
double QVNoteDetailInfoCell::height() const {
  const double passage = iBookContentLabel_->frame().height();
  if (iNoteContentLabel_->text().utf8().empty()) return passage + 73;
  return iNoteContentLabel_->frame().height() + passage + 90;
}

void QVNoteDetailInfoCell::share(pf::ui::Button*) {
  // The delegate is held weakly, so a tap after the screen has gone does nothing.
  if (auto delegate = iDelegate_.lock()) delegate->sharedButtonClicked(*this);
}

// -- The screen.

QVPersonNoteDetailViewController::~QVPersonNoteDetailViewController() {
  // The control is made in viewDidLoad; a screen dropped before its view loaded has none.
  if (iLoadMoreControl_) iLoadMoreControl_->clear();
}

void QVPersonNoteDetailViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  setTitle_withColor("笔记", Color::whiteColor());
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  view()->setBackgroundColor(hex(kBackground));
  // Must precede the first request at the end of this method, which reads the page from list_.
  list_.firstPage();
  const pf::Rect bounds = view()->bounds();
  const double bar = QVUtility::iOS_7_0() ? kNavigationBarHeight : kLegacyNavigationBarHeight;
  iTableView_ = pf::make<pf::ui::TableView>(&pf::ui::TableView::initWithFrame_style,
                                            makeRect(0, subViewLayoutFrame().minY(), bounds.width(), bounds.height() - kTabBarHeight - bar),
                                            pf::ui::TableViewStyle::Plain);
  iTableView_->setDataSource(self<QVPersonNoteDetailViewController>());
  iTableView_->setDelegate(self<QVPersonNoteDetailViewController>());
  iTableView_->setBackgroundColor(hex(kBackground));
  iTableView_->setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::None);
  view()->addSubview(iTableView_);
  // The header is built once, from the book set at this moment; a book set later would not reach
  // it.
  iTableView_->setTableHeaderView(createTableHeaderView());
  iDataArr_.clear();
  // Both controls have to exist before the first request, because its reply handlers use them
  // without a null check.
  iRefreshControl_ = QVRefreshControl::controlWithScrollView(iTableView_);
  iRefreshControl_->setIDelegate(self<QVPersonNoteDetailViewController>());
  iLoadMoreControl_ = QVLoadMoreControl::controlWithTableView(iTableView_);
  iLoadMoreControl_->setDelegate(self<QVPersonNoteDetailViewController>());
  loadNoteInfo_LoadMore(false, false);
}

// Bought and borrowed books count as readable; every other shelf state hides the read button.
bool QVPersonNoteDetailViewController::readableOnShelf(unsigned state) {
  return state == QVNavigation::kShelfStateBought || state == QVNavigation::kShelfStateBorrowed;
}

pf::Ref<pf::ui::View> QVPersonNoteDetailViewController::createTableHeaderView() {
  const double width = view()->bounds().width();
  auto header = View::viewWithFrame(makeRect(0, 0, width, kHeaderHeight));
  header->setBackgroundColor(Color::whiteColor());
  // Without a book the header is still built, with the fields of a default one, so the code below
  // needs no null checks.
  const QVPersonNoteBook empty;
  const QVPersonNoteBook& book = iCurBook_ ? *iCurBook_ : empty;

  iBookCover_ = QVWebImageView::viewWithFrame(makeRect(15, 15, 84, 120));
  iBookCover_->setImageURLString_withDefaultImage(book.iImagUrl, QVUtility::getImage(kCoverPlaceholderKey));
  header->addSubview(iBookCover_);
  // The shadow picture is 13 points larger than the cover in both directions, so it starts 6.5
  // points further up and left: 15 - 6.5 = 8.5.
  auto shadow = makeImageView(kShadowKey, makeRect(8.5, 8.5, 97, 133));
  shadow->setContentMode(pf::ui::ContentMode::ScaleToFill);
  header->addSubview(shadow);

  // The text column starts at 109 and is width - 124 wide, which leaves 15 points at the right.
  // Each item hangs from the one above: title 15 to 55, author 65 to 78, count 88 to 101, button
  // 110 to 135, level with the cover's bottom edge.
  const double x = iBookCover_->frame().maxX() + 10;
  auto title = QVLabel::labelWithFrame(makeRect(x, 15, width - 124, 40));
  title->setNumberOfLines(2);
  title->setILineSpacing(4);
  title->setTextAlignment(pf::gfx::TextAlignment::Left);
  title->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  title->setFont(QVFont::boldSystemFontOfSize(15));
  title->setTextColor(Color::blackColor());
  title->setText(book.iTitle);
  header->addSubview(title);
  auto author = pf::make<pf::ui::Label>(&View::initWithFrame, makeRect(x, title->frame().maxY() + 10, width - 124, 13));
  author->setFont(QVFont::systemFontOfSize(12));
  author->setTextColor(rgb(100, 100, 100));
  author->setText(book.iAuthor);
  header->addSubview(author);
  auto count = pf::make<pf::ui::Label>(&View::initWithFrame, makeRect(x, author->frame().maxY() + 10, width - 124, 13));
  count->setFont(QVFont::systemFontOfSize(12));
  count->setTextColor(pf::gfx::Color::colorWithHex(kQVPriceRedHex));
  count->setText(book.iNoteCount + "条新笔记");
  header->addSubview(count);

  iButton_ = pf::make<pf::ui::Button>(&View::initWithFrame, makeRect(x, count->frame().maxY() + 9, 60, 25));
  iButton_->setBackgroundColor(hex(kAccent));
  iButton_->layer()->setCornerRadius(3);
  iButton_->setTitleColor_forState(hex("#ffffff"), pf::ui::ControlStateNormal);
  iButton_->titleLabel()->setFont(QVFont::systemFontOfSize(12));
  iButton_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVPersonNoteDetailViewController::buttonClicked),
                                              pf::ui::ControlEventTouchUpInside);
  // The title is set only for a readable book. buttonClicked checks for that very title, so the
  // two must change together.
  if (readableOnShelf(QVNavigation::checkBookInBookShelfWithProductId(book.iBookId))) {
    iButton_->setTitle_forState(kReadTitle, pf::ui::ControlStateNormal);
    iButton_->setHidden(false);
  } else {
    iButton_->setHidden(true);
  }
  header->addSubview(iButton_);
  return header;
}

void QVPersonNoteDetailViewController::buttonClicked(pf::ui::Button* sender) {
  if (!sender || sender->titleForState(pf::ui::ControlStateNormal).utf8() != kReadTitle || !iCurBook_) return;
  // The shelf may have changed since the screen opened.
  auto book = readableOnShelf(QVNavigation::checkBookInBookShelfWithProductId(iCurBook_->iBookId))
                  ? QVNavigation::eBookFromBookShelfWithProductId(iCurBook_->iBookId)
                  : nullptr;
  // Either the book is no longer readable on the shelf or the shelf returned no book for its id.
  // The button goes away, as there is nothing to open.
  if (!book) {
    sender->setHidden(true);
    return;
  }
  auto* navigation = navigationController();
  if (!navigation) return;
  QVReaderBookHandler::openBookWithEBook_viewController_dismissHandler_from(
      book, navigation->self<pf::ui::ViewController>(), nullptr, 0);
}

void QVPersonNoteDetailViewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  // Left while the first notes were on their way: asked again on return.
  if (list_.screenWillAppearWantsReload(iDataArr_.empty())) {
    loadNoteInfo_LoadMore(false, false);
  }
}

void QVPersonNoteDetailViewController::viewWillDisappear(bool animated) {
  QVBaseViewController::viewWillDisappear(animated);
  // list_ is told of the leave, and whether any notes have arrived, before the request is
  // cancelled; viewWillAppear later asks it whether to load again.
  list_.screenWillDisappear(iDataArr_.empty());
  cancelRequest();
}

void QVPersonNoteDetailViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  if (button && button->style() == QVNavigationBarButtonStyleBackWhite && navigationController()) {
    navigationController()->popViewControllerAnimated(true);
  }
}

// Does nothing further when list_ reports nothing cancelled. Otherwise it also ends the pull's
// spinner and the loading animation, since a dropped request's handlers stop at their isCurrent
// check and would not do it.
void QVPersonNoteDetailViewController::cancelRequest() {
  if (!list_.cancel(kRequestKey, iLoadMoreControl_.get())) return;
  if (iRefreshControl_ && iRefreshControl_->isRefreshing()) iRefreshControl_->endRefreshing();
  hideLoadingGIF();
}

// The flags give three cases: both false is a first load, with the loading animation; refresh
// alone is a pull or a retry and replaces the notes; loadMore alone appends a page. The caller
// sets the page in list_ beforehand.
void QVPersonNoteDetailViewController::loadNoteInfo_LoadMore(bool refresh, bool loadMore) {
  cancelRequest();
  if (!refresh && !loadMore) showLoadingGIF();
  // versionTime sends back the value the last good reply carried.
  const pf::Dictionary params{{"action", "getPersonalBookNoteInfo"},
                              {"pageNo", list_.page()},
                              {"pageSize", kPageSize},
                              {"productId", iCurBook_ ? iCurBook_->iBookId : std::string()},
                              {"versionTime", iVersionTime_}};
  // The handlers hold the screen weakly, so a pending request does not keep it alive.
  pf::Weak<QVPersonNoteDetailViewController> weak = self<QVPersonNoteDetailViewController>();
  // The number marks this request. Both handlers compare it with list_ and leave everything
  // untouched if another request has taken over.
  const uint64_t generation = list_.begin(loadMore);
  // Shared by success, refusal and network failure, so that no outcome leaves a spinner or the
  // loading animation running.
  auto end = [](QVPersonNoteDetailViewController& screen) {
    screen.list_.end();
    if (screen.iRefreshControl_->isRefreshing()) screen.iRefreshControl_->endRefreshing();
    screen.hideLoadingGIF();
  };
  auto stepBack = [](QVPersonNoteDetailViewController& screen) { screen.list_.stepBack(*screen.iLoadMoreControl_); };
  auto client = QVHTTPClient::defaultClient();
  auto request = client->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [weak, generation, refresh, loadMore, end, stepBack](pf::net::Request&, const pf::Value& result,
                                                           const pf::Value&) {
        auto screen = weak.lock();
        if (!screen || !screen->list_.isCurrent(generation)) return;
        const pf::Dictionary* reply = result.dictionary();
        // A reply that is no dictionary gets -1 and lands in the failure branch with the refusals.
        const int64_t code = reply ? dictionaryAt(*reply, "status").get("code").integerValue() : -1;
        if (reply && code == 0) {
          const pf::Dictionary data = dictionaryAt(*reply, "data");
          // Clamped before it is narrowed to int: a count of -3 becomes 0, and 3000000000 becomes
          // 2147483647 instead of wrapping to a negative total.
          screen->iTotalNum_ = int(std::clamp<int64_t>(integerOf(data.get("count")), 0, INT32_MAX));
          screen->iVersionTime_ = integerOf(data.get("versionTime"));
          // The old notes go only now, when the new ones are at hand; a failed pull therefore
          // leaves the list as it was.
          if (refresh || !loadMore) screen->iDataArr_.clear();
          for (const auto& entry : dictionariesOf(data.get("bookNoteInfo"))) {
            screen->iDataArr_.push_back(QVPersonNoteInfo::noteWithInfo(entry));
          }
          screen->hideInformation();
          // Has to follow the loop above, as it compares the number of notes now held with the
          // total just stored.
          screen->handlLoadMoreControl();
          screen->iTableView_->reloadData();
        } else {
          // A refusal, and an answer that is no envelope at all.
          screen->showFailure(kServerFailureText, QVLoadEnd::Failed);
          // Only a load-more moved list_ on by nextPage before asking, so only its failure has a
          // step to take back.
          if (loadMore) stepBack(*screen);
        }
        end(*screen);
      },
      [weak, generation, loadMore, end, stepBack](pf::net::Request& request, const pf::Dictionary& error) {
        auto screen = weak.lock();
        if (!screen || !screen->list_.isCurrent(generation)) return;
        // A cancelled request shows no message but still goes through the clean-up below.
        if (!request.isCancelled()) {
          screen->showFailure(kNetworkFailureText, QVInformationView::loadEndForClientCode(error.get("code").intValue()));
        }
        if (loadMore) stepBack(*screen);
        end(*screen);
      });
  // Stored under the same key that cancelRequest passes on, which is how a later cancel finds this
  // request.
  client->setRequest_forKey(request, kRequestKey);
}

// With notes on screen a failure is a tip for 1.5 seconds and the list stays usable. With none,
// the information view takes the empty space, its type chosen from how the load ended.
void QVPersonNoteDetailViewController::showFailure(const char* text, QVLoadEnd end) {
  if (!iDataArr_.empty()) {
    showTips_hideAfterDelay(pf::String(text), 1.5);
    return;
  }
  if (auto information = showInforamtion_withTip(QVInformationView::typeForLoadEnd(end), pf::String(text))) {
    information->setCanTouchThrough(true);
  }
}

void QVPersonNoteDetailViewController::handlLoadMoreControl() {
  // True while the server counts more notes than are held: 20 of 45 keeps the footer going, 45 of
  // 45 ends it, and so does an empty list with a total of 0.
  iLoadMoreControl_->endLoadMore(int(iDataArr_.size()) < iTotalNum_);
}

void QVPersonNoteDetailViewController::refreshControlDidLoadding(QVRefreshControl& control) {
  control.beginRefreshing();
  list_.firstPage();
  loadNoteInfo_LoadMore(true, false);
}

void QVPersonNoteDetailViewController::loadMoreControlDidLoadding(QVLoadMoreControl& control) {
  // list_ decides from the held and total numbers whether there is a page to ask for; on false
  // nothing is sent.
  if (!list_.nextPage(control, iDataArr_.size(), iTotalNum_)) return;
  loadNoteInfo_LoadMore(false, true);
}

void QVPersonNoteDetailViewController::informationView_informationType(QVInformationView&, unsigned type) {
  // Only the load-failed and no-network views offer a retry; other types ignore the touch. The
  // retry starts over at the first page.
  if (type != QVInformationTypeLoadFailed && type != QVInformationTypeNoNetworkRefresh) return;
  iTableView_->setHidden(false);
  iRefreshControl_->setHidden(false);
  list_.firstPage();
  loadNoteInfo_LoadMore(true, false);
  hideInformation();
}

// Takes the texts from the card's labels, so the card must be configured. Empty fields are left
// out instead of being set to empty strings. source may be null; it receives 1 when the note has a
// comment and 0 when it has only the passage.
pf::Dictionary QVPersonNoteDetailViewController::shareDictionaryFor(const QVNoteDetailInfoCell& cell,
                                                                    int* source) const {
  pf::Dictionary dic;
  const std::string passage = cell.iBookContentLabel()->text().utf8();
  if (!passage.empty()) dic.set("content", passage);
  if (iCurBook_ && !iCurBook_->iBookId.empty()) dic.set("productId", iCurBook_->iBookId);
  if (iCurBook_ && !iCurBook_->iTitle.empty()) dic.set("bookName", iCurBook_->iTitle);
  dic.set("bookDesc", kShareDescription);
  // Whatever picture the cover view holds at this moment is used; with none, the key is missing.
  if (iBookCover_ && iBookCover_->image()) dic.set("shareImage", pf::Value(iBookCover_->image()));
  const std::string comment = cell.iNoteContentLabel()->text().utf8();
  if (!comment.empty()) dic.set("bookNote", comment);
  if (source) *source = comment.empty() ? 0 : 1;
  return dic;
}

void QVPersonNoteDetailViewController::sharedButtonClicked(QVNoteDetailInfoCell& cell) {
  int source = 0;
  const pf::Dictionary dic = shareDictionaryFor(cell, &source);
  iShareView_ = QVNavigation::openShareThirdPlatViewWithDic_delegate_from(dic, self(), source);
}

// The width comes first because both text setters lay the cell out immediately and wrap to it.
// Setting both texts every time also clears what a reused cell showed before: an empty comment
// hides the mark again.
void QVPersonNoteDetailViewController::configure(QVNoteDetailInfoCell& cell, const QVPersonNoteInfo& note) const {
  pf::Rect frame = cell.frame();
  frame.size.width = iTableView_->bounds().width();
  cell.setFrame(frame);
  cell.setBookContent(note.iBookContent);
  cell.setNoteContent(note.iNoteContent);
  cell.iDateLabel()->setText(noteDateText(note.iModifeTime));
}

int64_t QVPersonNoteDetailViewController::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) {
  return int64_t(iDataArr_.size());
}

pf::Ref<pf::ui::TableViewCell> QVPersonNoteDetailViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  auto cell = pf::cast<QVNoteDetailInfoCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = pf::make<QVNoteDetailInfoCell>(&QVNoteDetailInfoCell::initWithStyle_reuseIdentifier,
                                          pf::ui::TableViewCellStyle::Default, std::string(kCellIdentifier));
    // Set once at creation; a reused cell keeps its delegate and style.
    cell->setIDelegate(self<QVPersonNoteDetailViewController>());
    cell->setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
  }
  // A row outside the array still gets a cell, just not filled in, because the table needs one
  // back.
  if (path.row >= 0 && size_t(path.row) < iDataArr_.size()) configure(*cell, *iDataArr_[size_t(path.row)]);
  return cell;
}

std::optional<double> QVPersonNoteDetailViewController::tableView_heightForRowAtIndexPath(
    pf::ui::TableView&, const pf::ui::IndexPath& path) {
  if (path.row < 0 || size_t(path.row) >= iDataArr_.size()) return 0.0;
  // Made on first use and kept, so measuring a row does not build a new cell. It gets no delegate,
  // as it serves only for measuring.
  if (!sizingCell_) {
    sizingCell_ = pf::make<QVNoteDetailInfoCell>(&QVNoteDetailInfoCell::initWithStyle_reuseIdentifier,
                                                 pf::ui::TableViewCellStyle::Default, std::string(kCellIdentifier));
  }
  // Fills and lays out the sizing cell exactly as a visible one, which makes the label frames that
  // height() reads current for this note.
  configure(*sizingCell_, *iDataArr_[size_t(path.row)]);
  return sizingCell_->height();
}
