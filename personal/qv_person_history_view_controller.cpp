/*
 * Shows reading records along a vertical time line and loads them by record time instead of page
 * number. The first load asks with time 0, a pull with the time of the top record, the footer with
 * that of the bottom one. A good reply goes through digest(), which merges the entries into
 * iDataArray_, adds the year, closing or no-data rows and reloads the table; finish() then ends
 * the animations. Requests go through requestData_isShowLoading(), whose generation from list_
 * lets a reply of a replaced request be dropped.
 */
#include "personal/qv_person_history_view_controller.h"

#include <algorithm>
#include <limits>
#include <numbers>

#include "app/frame/qv_controller_manager.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "personal/qv_experience_detail_view_controller.h"
#include "personal/qv_personal_records.h"
#include "platform/core/logger.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/ui/animation.h"
#include "platform/ui/gestures.h"
#include "platform/ui/navigation_controller.h"
#include "platform/system/screen.h"
#include "service/qv_http_client.h"
#include "ui/qv_web_image_view.h"

using pf::makeRect;
using pf::gfx::Color;
using pf::ui::View;
using qv_personal::dictionaryAt;
using qv_personal::dictionariesOf;
using qv_personal::integerOf;

namespace {

constexpr const char* kCellIdentifier = "cell";
constexpr const char* kYearCellIdentifier = "yearCell";
constexpr const char* kBackground = "#efeff0";
constexpr double kHeaderHeight = 84;
// The table starts under the 84 points of the header, a gap of 2 and the coloured line of 1 that
// createTopBgView() puts at 86.
constexpr double kTableTop = 87;

// Takes a level from 0 to 255: 200 becomes about 0.784 in all three channels.
pf::Ref<Color> grey(int value) { return Color::colorWithRed_green_blue_alpha(value / 255.0, value / 255.0, value / 255.0, 1); }
pf::Ref<Color> background() { return QVColorFromHexString(std::string(kBackground)); }

pf::Ref<pf::ui::Label> label(const pf::Rect& frame, const pf::Ref<pf::gfx::Font>& font, const pf::Ref<Color>& color) {
  auto made = pf::make<pf::ui::Label>(&View::initWithFrame, frame);
  made->setFont(font);
  made->setTextColor(color);
  made->setBackgroundColor(Color::clearColor());
  return made;
}

pf::Ref<pf::ui::ImageView> pictureView(const pf::Rect& frame, const char* key) {
  auto made = pf::make<pf::ui::ImageView>(&View::initWithFrame, frame);
  made->setImage(QVUtility::getImage(key));
  return made;
}

// Year, month and day of a server time (milliseconds) in local time.
std::vector<std::string> dayOf(int64_t milliseconds) {
  // The division is done in double, so the milliseconds survive as a fraction: 1394410000500
  // becomes 1394410000.5 seconds. Callers check the size of the result before they index it.
  return QVUtility::arrFromTimeString(QVUtility::timeFromTimestamp(double(milliseconds) / 1000.0));
}

// Tells real records from the rows this screen adds: a year row has a year but is marked single,
// and the closing row has an empty year. Only what passes here takes part in finding year changes.
bool isRecord(const QVExperience& entry) {
  return !entry.iSingleYeay() && entry.iYeay() && !entry.iYeay()->isEmpty();
}

}  // namespace

// -- The record row.

bool QVPersonHistoryCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                       const std::string& identifier) {
  if (!pf::ui::TableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  contentView()->setBackgroundColor(background());
  // The row's final height is not known yet, so the line stretches with the cell and meets those
  // of the rows above and below without a gap.
  iVerticalLineView_ = View::viewWithFrame(makeRect(65, 0, 0.5, bounds().height()));
  iVerticalLineView_->setBackgroundColor(grey(200));
  iVerticalLineView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleHeight);
  contentView()->addSubview(iVerticalLineView_);
  // Centred at 48 + 17.5 = 65.5, on the time line, and added after it so that the icon covers the
  // line.
  iImageView_ = pf::make<pf::ui::ImageView>(&View::initWithFrame, makeRect(48, 15, 35, 35));
  contentView()->addSubview(iImageView_);
  iDateLabel_ = label(makeRect(10, 28, 35, 12), QVFont::systemFontOfSize(11), grey(100));
  contentView()->addSubview(iDateLabel_);
  iTimeLabel_ = label(makeRect(10, 45, 35, 12), QVFont::systemFontOfSize(11), grey(100));
  contentView()->addSubview(iTimeLabel_);
  // The same place layoutSubviews() works out for a record: 48 + 35 + 15 = 98 across and 15 + 10 =
  // 25 down.
  iContentLabel_ = QVLabel::labelWithFrame(makeRect(98, 25, kContentWidth, 16));
  iContentLabel_->setFont(QVFont::systemFontOfSize(12));
  iContentLabel_->setILineSpacing(kLineSpacing);
  iContentLabel_->setBackgroundColor(Color::clearColor());
  iContentLabel_->setTextAlignment(pf::gfx::TextAlignment::Left);
  iContentLabel_->setNumberOfLines(0);
  iContentLabel_->setTextColor(grey(50));
  contentView()->addSubview(iContentLabel_);
  return true;
}

// Repeats the rectangles of the initialiser; a change to one has to be made in the other, or
// reused cells will differ from new ones.
void QVPersonHistoryCell::resetFrames() {
  iImageView_->setFrame(makeRect(48, 15, 35, 35));
  iDateLabel_->setFrame(makeRect(10, 28, 35, 12));
  iTimeLabel_->setFrame(makeRect(10, 45, 35, 12));
}

void QVPersonHistoryCell::prepareForReuse() {
  pf::ui::TableViewCell::prepareForReuse();
  // The no-data row moves these; a reused cell starts from the record layout.
  resetFrames();
  // Cleared together with the icon, so that nothing of the previous entry steers the layout until
  // setType() is called again.
  iActionType_ = 0;
  iImageView_->setImage(nullptr);
}

// Types 3 and 4 share one icon, and so do 9 and 11. A type not listed gives an empty key, which
// setType() turns into no icon.
std::string QVPersonHistoryCell::iconKeyForType(uint32_t type) {
  switch (type) {
    case 1: return "IPHONE_START";
    case 2: return "IPHONE_FINISH";
    case 3:
    case 4: return "IPHONE_SHARE_COLOR";
    case 5: return "IPHONE_TEXT";
    case 6: return "IPHONE_MARK";
    case 7: return "IPHONE_COMMENT_BOOK";
    case 8: return "IPHONE_CART_3";
    case 9:
    case 11: return "IPHONE_TIME";
    case 10: return "IPHONE_BOOK";
    default: return "";
  }
}

void QVPersonHistoryCell::setType(uint32_t type) {
  iActionType_ = type;
  const std::string key = iconKeyForType(type);
  iImageView_->setImage(key.empty() ? nullptr : QVUtility::getImage(key));
}

void QVPersonHistoryCell::setDetailContent(const pf::Ref<pf::gfx::AttributedString>& content) {
  // Works on a copy, so the entry's own text keeps its attributes. Without content an empty text
  // is set, which also clears what a reused cell showed before.
  auto text = content ? content->copy() : pf::gfx::AttributedString::attributedStringWithString_attributes("");
  auto paragraph = pf::make<pf::gfx::ParagraphStyle>();
  const double lineHeight = iContentLabel_->font()->lineHeight();
  // Minimum and maximum are the same, so a run in a larger or smaller font does not change the
  // height of its line. contentHeight() relies on this, as it measures with the label's font
  // alone.
  paragraph->minimumLineHeight = lineHeight;
  paragraph->maximumLineHeight = lineHeight;
  paragraph->lineSpacing = kLineSpacing;
  paragraph->lineBreakMode = pf::gfx::LineBreakMode::WordWrapping;
  // Each run keeps its font and colour and takes the paragraph style.
  for (const auto& run : std::vector<pf::gfx::AttributedString::Run>(text->runs())) {
    // The loop goes over a copy of the runs, because setting attributes on the text changes the
    // runs it holds.
    auto attributes = run.attributes;
    attributes.paragraphStyle = paragraph;
    // Only a run without a colour takes the label's; coloured parts of the content stay as they
    // are.
    if (!attributes.foregroundColor) attributes.foregroundColor = iContentLabel_->textColor();
    text->setAttributes_range(attributes, run.range);
  }
  iContentLabel_->setAttributedText(text);
  // Laid out at once, since the label's frame depends on the text just set. The type has to be set
  // before this, because the layout branches on it.
  setNeedsLayout();
  layoutIfNeeded();
}

double QVPersonHistoryCell::contentHeight() const {
  const auto& text = iContentLabel_->attributedText();
  // Measures the plain string at the fixed content width. The limit of 1e9 leaves the height open,
  // and a label without text is measured as an empty string.
  return QVTextSizeWithLineSpacing(text ? text->string() : pf::String(), iContentLabel_->font(), kContentWidth, 1e9,
                                   kLineSpacing)
      .height;
}

void QVPersonHistoryCell::layoutSubviews() {
  pf::ui::TableViewCell::layoutSubviews();
  // The icon is moved first, because the content label takes its place from the icon's frame: 15
  // to the right of it and 10 below its top.
  if (iActionType_ == QVExperience::kTypeNoData) centeredImage();
  const pf::Rect icon = iImageView_->frame();
  iContentLabel_->setFrame(makeRect(icon.maxX() + 15, icon.minY() + 10, kContentWidth, contentHeight() + 2));
}

double QVPersonHistoryCell::height() const {
  // The no-data row has no height of its own; the screen gives it the height of the table and does
  // not ask the cell.
  if (iActionType_ == QVExperience::kTypeNoData) return 0;
  // 25 above the text and 22 below it: a text 60 high makes a row of 107, unless kMinimumHeight is
  // more.
  return std::max(kMinimumHeight, contentHeight() + 25 + 22);
}

void QVPersonHistoryCell::willMoveToSuperview(pf::ui::View* newSuperview) {
  pf::ui::TableViewCell::willMoveToSuperview(newSuperview);
  // The row's size may still change after this, so layoutSubviews() centres again. Repeating it
  // does no harm, as the vertical places are worked out afresh from the bounds.
  if (iActionType_ == QVExperience::kTypeNoData) centeredImage();
}

void QVPersonHistoryCell::centeredImage() {
  // The middle of the row itself (its frame in the table lies below the
  // table's header, which would put the icon that much too low).
  const pf::Rect icon = iImageView_->frame();
  const double centre = bounds().height() / 2;
  // In a row 400 high the centre is 200 and the icon's top 165. The date then starts at 165 + 17.5
  // - 5 = 177.5 and the time at 177.5 + 12 + 5 = 194.5. The horizontal places are kept.
  iImageView_->setFrame(makeRect(icon.minX(), centre - 35, icon.width(), icon.height()));
  const pf::Rect date = iDateLabel_->frame();
  iDateLabel_->setFrame(makeRect(date.minX(), iImageView_->frame().minY() + iImageView_->frame().height() / 2 - 5, date.width(), date.height()));
  const pf::Rect time = iTimeLabel_->frame();
  iTimeLabel_->setFrame(makeRect(time.minX(), iDateLabel_->frame().maxY() + 5, time.width(), time.height()));
}

// -- The year row.

bool QVSingleYearCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) {
  if (!pf::ui::TableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  contentView()->setBackgroundColor(background());
  // Drawn at the fixed kHeight and not stretched, since the table gives year rows exactly this
  // height.
  auto line = View::viewWithFrame(makeRect(65, 0, 0.5, kHeight));
  line->setBackgroundColor(Color::colorWithWhite_alpha(2.0 / 3.0, 1));
  contentView()->addSubview(line);
  auto badge = pictureView(makeRect(45, 15, 40, 40), "IPHONE_YEAR");
  contentView()->addSubview(badge);
  // Placed in the badge's own coordinates: 5 on each side of a 30 point square fills the 40 point
  // badge evenly.
  iYearLabel_ = label(makeRect(5, 5, 30, 30), QVFont::boldSystemFontOfSize(12), Color::whiteColor());
  iYearLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
  badge->addSubview(iYearLabel_);
  return true;
}

// -- The screen.

QVPersonHistoryViewController::~QVPersonHistoryViewController() {
  // The control exists only once the view was loaded, so a screen that was never shown has nothing
  // to clear.
  if (iLoadMoreControl_) iLoadMoreControl_->clear();
}

void QVPersonHistoryViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  view()->setBackgroundColor(background());
  // The order counts. The background goes in first and lies lowest; createTableView() inserts its
  // views below the photo that createTopInfo() makes; both controls need the table. The request
  // comes last, as its reply uses all of them.
  createTopBgView();
  createTopBar();
  createTopInfo();
  createExprenceDataView();
  createTableView();
  iHasNextPage_ = false;
  iRefreshControl_ = QVRefreshControl::controlWithScrollView(iTableView_);
  iRefreshControl_->setIDelegate(self<QVPersonHistoryViewController>());
  iRefreshControl_->setINotUserAnimation(true);
  iRefreshControl_->setBackgroundColor(background());
  iTableView_->sendSubviewToBack(iRefreshControl_);
  iLoadMoreControl_ = QVLoadMoreControl::controlWithTableView(iTableView_);
  iLoadMoreControl_->setDelegate(self<QVPersonHistoryViewController>());
  iRequestRecordTime_ = 0;
  requestData_isShowLoading(false, true);
}

void QVPersonHistoryViewController::createTopBar() {
  // Runs at load and again on every appearance, so it has to bear being repeated; the bar's
  // picture is set only while there is none.
  setTitle_withColor("阅历", Color::whiteColor());
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  // The header below continues the bar's picture.
  if (!navigationBarAppearance().backgroundImage) setNavigationBarPicture(QVUtility::getImage("IPHONE_BG_16"));
}

void QVPersonHistoryViewController::createTopBgView() {
  const double top = headerTop();
  const double width = view()->bounds().width();
  bgImageView_ = pf::make<pf::ui::ImageView>(&View::initWithFrame, makeRect(0, top, width, kHeaderHeight));
  // Cuts the strip from 64 to 148 out of the picture, the part that follows on from the bar.
  // Without a main screen the view's width is used.
  bgImageView_->setImage(
      QVCropImage(QVUtility::getImage("IPHONE_BG_16"),
                  makeRect(0, 64, pf::Screen::mainScreen() ? pf::Screen::mainScreen()->bounds().width() : width, 84)));
  view()->addSubview(bgImageView_);
  auto strip = View::viewWithFrame(makeRect(0, top + kHeaderHeight, width, 44));
  strip->setBackgroundColor(background());
  view()->addSubview(strip);
  view()->addSubview(pictureView(makeRect(0, top + 86, width, 1), "IPHONE_LINE_COLOR"));
}

void QVPersonHistoryViewController::createTopInfo() {
  const double top = headerTop();
  auto name = label(makeRect(30, top + 16, 200, 17), QVFont::boldSystemFontOfSize(16), Color::whiteColor());
  const std::string nick = QVGlobal::getCustName().value_or("");
  // The e-mail stands in when the name is missing or empty; with neither, the label stays blank.
  name->setText(nick.empty() ? QVGlobal::getCustEmail().value_or("") : nick);
  view()->addSubview(name);
  // Kept as a member for two uses: createTableView() stacks its views below it, and the sync
  // animation turns it.
  bgHeaderPhoto_ = pictureView(makeRect(30, name->frame().maxY() + 20, 70, 70), "IPHONE_PHOTO_HISTORY2");
  view()->addSubview(bgHeaderPhoto_);
  auto avatar = QVWebImageView::viewWithFrame(makeRect(34, name->frame().maxY() + 25, 61, 61));
  // Half of the 61 point side, which together with the clipping makes the picture round.
  avatar->layer()->setCornerRadius(30.5);
  avatar->setClipsToBounds(true);
  avatar->setImageURLString_withDefaultImage(QVGlobal::getCustPicUrl().value_or(""),
                                             QVUtility::getImage("DEFAULT_HEADER_PHOTO"));
  // Added beside the photo frame and not inside it, so the avatar stands still while the frame
  // turns.
  view()->addSubview(avatar);
}

void QVPersonHistoryViewController::createExprenceDataView() {
  const double top = headerTop();
  const double width = view()->bounds().width();
  experienceDataButton_ = pictureView(makeRect(width - 96, top + 69, 96, 34), "IPHONE_HISTORY_2");
  // Switched on so that the tap recognizer added below gets its touches.
  experienceDataButton_->setUserInteractionEnabled(true);
  // Ends 7 points before the right edge of the 96 point picture: it runs from 9 to 89.
  auto text = label(makeRect(96 - 7 - 80, 10, 80, 14), QVFont::systemFontOfSize(14), Color::whiteColor());
  text->setText("阅历数据");
  text->setTextAlignment(pf::gfx::TextAlignment::Right);
  experienceDataButton_->addSubview(text);
  experienceDataButton_->addGestureRecognizer(pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(
      self<QVPersonHistoryViewController>(),
      pf::ui::Action(&QVPersonHistoryViewController::goToDetaileExprenceDataViewController)));
  view()->addSubview(experienceDataButton_);
}

void QVPersonHistoryViewController::createTableView() {
  const double top = headerTop();
  const pf::Rect bounds = view()->bounds();
  auto mask = pictureView(makeRect(0, top + kTableTop, bounds.width(), 29), "IPHONE_MASK");
  // Goes below the photo, and the table later goes below the mask. From back to front that gives
  // table, mask, photo, so rows scroll away under the header.
  view()->insertSubview_belowSubview(mask, bgHeaderPhoto_);
  const double bar = QVUtility::iOS_7_0() ? 64 : 44;
  // The height is what the header, the tab bar and the navigation bar leave: in a view 568 high
  // with a bar of 64 that is 417 less kTabBarHeight.
  iTableView_ = pf::make<pf::ui::TableView>(&pf::ui::TableView::initWithFrame_style,
                                            makeRect(0, top + kTableTop, bounds.width(), bounds.height() - kTableTop - kTabBarHeight - bar),
                                            pf::ui::TableViewStyle::Plain);
  iTableView_->setDataSource(self<QVPersonHistoryViewController>());
  iTableView_->setDelegate(self<QVPersonHistoryViewController>());
  iTableView_->setBounces(true);
  iTableView_->setBackgroundColor(background());
  iTableView_->setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::None);
  view()->insertSubview_belowSubview(iTableView_, mask);
  // The line goes on above the first row while the table is pulled down.
  auto above = View::viewWithFrame(makeRect(65, -400, 0.5, 400));
  above->setBackgroundColor(grey(200));
  above->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleHeight);
  iTableView_->addSubview(above);
  // An empty header of 36 points with its own piece of the line, so that the line runs on unbroken
  // from the header into the first row.
  auto header = View::viewWithFrame(makeRect(0, 0, bounds.width(), 36));
  header->setBackgroundColor(background());
  auto line = View::viewWithFrame(makeRect(65, 0, 0.5, 36));
  line->setBackgroundColor(grey(200));
  line->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleHeight);
  header->addSubview(line);
  iTableView_->setTableHeaderView(header);
  iDataArray_.clear();
}

void QVPersonHistoryViewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  createTopBar();
  // True only when the screen was left during a load with an empty list. A notice may be covering
  // the table then, so both are put right before asking again from time 0.
  if (list_.screenWillAppearWantsReload(iDataArray_.empty())) {
    hideInformation();
    iTableView_->setHidden(false);
    iRefreshControl_->setHidden(false);
    iRequestRecordTime_ = 0;
    requestData_isShowLoading(false, true);
  }
}

void QVPersonHistoryViewController::viewWillDisappear(bool animated) {
  QVBaseViewController::viewWillDisappear(animated);
  // Has to come before the cancel: the cancelled request ends in the failure handler, which calls
  // list_.end(), and after that the list would no longer count as running.
  list_.screenWillDisappear(iDataArray_.empty());
  // Cancels at the client and not through list_.cancel(), so the generation stays current and the
  // failure handler still runs finish().
  QVHTTPClient::defaultClient()->cancelRequestForKey(std::string(kRequestKey));
}

void QVPersonHistoryViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  if (button && button->style() == QVNavigationBarButtonStyleBackWhite && navigationController()) {
    navigationController()->popViewControllerAnimated(true);
  }
}

void QVPersonHistoryViewController::requestData_isShowLoading(bool refresh, bool showLoading) {
  if (showLoading) showLoadingGIFWithTip_offsetTop(std::nullopt, 200);
  const pf::Dictionary params{{"action", "getExperienceInfoList"},
                              {"pageSize", kPageSize},
                              {"isIncrement", refresh ? "true" : "false"},
                              {"recordTime", iRequestRecordTime_},
                              {"referType", referType_}};
  // The kind of request travels with it, so the handlers read what was asked then and not what the
  // screen is doing by the time the reply comes.
  const pf::Dictionary userInfo{{"tag", "1"}, {"isReflesh", refresh ? "1" : "0"}};
  pf::Weak<QVPersonHistoryViewController> weak = self<QVPersonHistoryViewController>();
  // Begun before the request is made, because both handlers capture the generation. It is false
  // for a further page too: paging goes by record time, so there is no page number to step back.
  const uint64_t generation = list_.begin(false);
  auto client = QVHTTPClient::defaultClient();
  auto request = client->POST_userInfo_params_completed_failed(
      "", pf::Value(userInfo), params,
      [weak, generation](pf::net::Request& request, const pf::Value& result, const pf::Value&) {
        auto screen = weak.lock();
        // Checked before end(): a reply that was replaced would otherwise mark the newer request
        // as finished.
        if (!screen || !screen->list_.isCurrent(generation)) return;
        screen->list_.end();
        const bool refresh = integerOf(request.userInfo().get("isReflesh")) != 0;
        // Compared after digest() to see whether the reply changed the number of rows; finish()
        // needs this to decide about the footer.
        const size_t before = screen->iDataArray_.size();
        const pf::Dictionary* reply = result.dictionary();
        if (reply && integerOf(dictionaryAt(*reply, "status").get("code")) == 0) {
          screen->digest(dictionaryAt(*reply, "data"), refresh);
        } else if (screen->iDataArray_.empty()) {
          // A refusal, and an answer that is no envelope at all.
          screen->showFailure(QVLoadEnd::Failed, kServerFailureText);
        }
        screen->finish(!refresh, screen->iDataArray_.size() != before);
      },
      [weak, generation](pf::net::Request& request, const pf::Dictionary& error) {
        auto screen = weak.lock();
        if (!screen || !screen->list_.isCurrent(generation)) return;
        screen->list_.end();
        const bool refresh = integerOf(request.userInfo().get("isReflesh")) != 0;
        // Leaving cancels; the screen asks again when it comes back empty.
        if (!request.isCancelled() && screen->iDataArray_.empty()) {
          // With rows on screen a failure shows nothing and the rows stay; the notice is for an
          // empty list only.
          screen->showFailure(QVInformationView::loadEndForClientCode(error.get("code").intValue()),
                              kNetworkFailureText);
        }
        // Runs for a cancelled request too, or the photo would go on turning after the screen was
        // left.
        screen->finish(!refresh, false);
      });
  // Stored under the key by which viewWillDisappear() cancels it.
  client->setRequest_forKey(request, std::string(kRequestKey));
}

void QVPersonHistoryViewController::finish(bool loadMore, bool appended) {
  // A further page that brought nothing leaves the footer ready while
  // older entries exist, complete otherwise (digest ends it otherwise).
  if (loadMore && !appended && iLoadMoreControl_->loadMoring()) iLoadMoreControl_->endLoadMore(iHasNextPage_ && !closed_);
  // Both are ended whatever was asked: a pull started only the turning photo, a first load only
  // the loading picture.
  stopSyncAnimation();
  hideLoadingGIF();
}

// The header starts below the navigation bar, which lies over the view's top.
double QVPersonHistoryViewController::headerTop() { return subViewLayoutFrame().minY(); }

// The notice sits 72 down in a view higher than 480 and 60 down in one of 480 or less.
double QVPersonHistoryViewController::informationOffset() { return view()->bounds().height() > 480 ? 72 : 60; }

void QVPersonHistoryViewController::showFailure(QVLoadEnd end, const char* text) {
  if (auto information =
          showInforamtion_withTip_offsetTop(QVInformationView::typeForLoadEnd(end), pf::String(text), informationOffset())) {
    information->setCanTouchThrough(true);
  }
  // Table and refresh control are hidden together; digest(), a return to the screen and a retry
  // show them again.
  iTableView_->setHidden(true);
  iRefreshControl_->setHidden(true);
}

void QVPersonHistoryViewController::digest(const pf::Dictionary& data, bool refresh) {
  // Read first, since the no-data row and the test for today both use it.
  iServerTime_ = integerOf(data.get("systemDate"));
  // The no-data row is taken out before anything is merged, so it cannot end up among real
  // records. addNodataData() puts a new one in when the list is still empty.
  if (iDataArray_.size() == 1 && iDataArray_.front()->iType() == QVExperience::kTypeNoData) {
    heights_.erase(iDataArray_.front());
    iDataArray_.clear();
  }
  const auto list = dictionariesOf(data.get("experienceInfoList"));
  if (!list.empty()) {
    std::vector<pf::Ref<QVExperience>> entries;
    entries.reserve(list.size());
    for (const auto& entry : list) entries.push_back(QVExperience::experienceWithInfo(entry));
    if (refresh) {
      // New entries go on top in the order of the reply. iHasNextPage_ is left alone, as an
      // increment says nothing about older records.
      iDataArray_.insert(iDataArray_.begin(), entries.begin(), entries.end());
    } else if (!closed_) {
      iHasNextPage_ = integerOf(data.get("isHasNextPage")) != 0;
      iLoadMoreControl_->endLoadMore(iHasNextPage_);
      iDataArray_.insert(iDataArray_.end(), entries.begin(), entries.end());
      // The last page gets the closing row. Its empty year keeps it out of addYearData(), and
      // closed_ makes sure it is added once and that no further page is asked.
      if (!iHasNextPage_) {
        auto closing = QVExperience::experience();
        closing->setIType(QVExperience::kTypeClosing);
        closing->setIYeay(pf::String());
        closing->setIDate(pf::String());
        closing->setITime(pf::String());
        iDataArray_.push_back(closing);
        closed_ = true;
      }
    }
  }
  // Year rows are set over the whole list after every merge, because a new page or increment can
  // bring a year change where it joins the old rows. The no-data row comes after this, only when
  // there is nothing else.
  addYearData();
  if (iDataArray_.empty()) addNodataData();
  hideInformation();
  iTableView_->setHidden(false);
  iRefreshControl_->setHidden(false);
  iTableView_->reloadData();
}

void QVPersonHistoryViewController::addYearData() {
  if (iDataArray_.empty()) return;
  std::vector<pf::Ref<QVExperience>> out;
  out.reserve(iDataArray_.size() + 8);
  int64_t previousYear = -1;
  for (const auto& entry : iDataArray_) {
    if (isRecord(*entry)) {
      const int64_t year = integerOf(pf::Value(entry->iYeay()->utf8()));
      // A year row closes the year above it: 2014, 2014, 2013 becomes 2014, 2014, the row "2014",
      // 2013. On the next pass that row is already the last of `out` when 2013 comes, so no second
      // one is added.
      if (previousYear >= 0 && year < previousYear && !(out.back()->iSingleYeay())) {
        auto row = QVExperience::experience();
        row->setISingleYeay(true);
        row->setIYeay(pf::String(std::to_string(previousYear)));
        out.push_back(row);
      }
      previousYear = year;
    }
    // Year and closing rows pass through unchanged and leave previousYear as it was.
    out.push_back(entry);
  }
  iDataArray_ = std::move(out);
}

void QVPersonHistoryViewController::addNodataData() {
  auto entry = QVExperience::experience();
  entry->setIType(QVExperience::kTypeNoData);
  const auto day = dayOf(iServerTime_);
  // The year of the server's time, or an empty text when the time gives no parts.
  entry->setIYeay(pf::String(day.empty() ? std::string() : day[0]));
  entry->setIDate(pf::String());
  entry->setITime(pf::String());
  iDataArray_.push_back(entry);
}

bool QVPersonHistoryViewController::isSyncAnimating() const {
  return bgHeaderPhoto_ && bgHeaderPhoto_->layer()->animationForKey(kRotationKey) != nullptr;
}

void QVPersonHistoryViewController::startSyncAnimation() {
  if (!bgHeaderPhoto_) return;
  // Each pass turns the photo by pi in half a second, and cumulative passes build on one another,
  // so it turns fully once a second. The repeat count keeps it going until stopSyncAnimation().
  auto spin = pf::ui::BasicAnimation::animationWithKeyPath("transform.rotation.z");
  spin->setToValue(pf::ui::AnimationValue{std::numbers::pi_v<float>});
  spin->setDuration(0.5);
  spin->setCumulative(true);
  spin->setRepeatCount(std::numeric_limits<float>::max());
  bgHeaderPhoto_->layer()->addAnimation_forKey(spin, kRotationKey);
  bgHeaderPhoto_->setUserInteractionEnabled(false);
}

void QVPersonHistoryViewController::stopSyncAnimation() {
  if (!bgHeaderPhoto_) return;
  // Takes every animation off the photo's layer, not just the one under kRotationKey.
  bgHeaderPhoto_->layer()->removeAllAnimations();
  bgHeaderPhoto_->setUserInteractionEnabled(true);
}

void QVPersonHistoryViewController::goToDetaileExprenceDataViewController() {
  auto detail = pf::make<QVExperienceDetailViewController>();
  QVControllerManager::shareManager()->navigateTo_parent(detail, self<pf::ui::ViewController>());
}

void QVPersonHistoryViewController::updateRefreshcontrolState() {
  if (iRefreshControl_ && iRefreshControl_->isRefreshing()) iRefreshControl_->endRefreshing();
}

void QVPersonHistoryViewController::refreshControlDidLoadding(QVRefreshControl& control) {
  control.beginRefreshing();
  pf::Weak<QVPersonHistoryViewController> weak = self<QVPersonHistoryViewController>();
  // The control closes after a fixed delay, whether or not the reply has come. It is arranged
  // before the check below, so that a pull that sends nothing closes as well.
  pf::DispatchQueue::main()->after(kRefreshEndDelay, [weak] {
    if (auto screen = weak.lock()) screen->updateRefreshcontrolState();
  });
  // A pull while a request waits sends nothing: its reply would put the
  // same entries on top twice.
  if (list_.isRunning()) return;
  // Started only once a request is certain to follow, since it is finish() that stops it.
  startSyncAnimation();
  int64_t top = 0;
  for (const auto& entry : iDataArray_) {
    // A year row has no record time of its own, so the first other row gives the time. With no
    // rows at all it stays 0, as in a first load.
    if (entry->iSingleYeay()) continue;
    top = entry->recordTimeValue();
    break;
  }
  iRequestRecordTime_ = top;
  requestData_isShowLoading(true, false);
}

void QVPersonHistoryViewController::loadMoreControlDidLoadding(QVLoadMoreControl& control) {
  if (!iHasNextPage_ || closed_ || list_.isRunning()) {
    // Nothing is asked, but the footer still has to end: ready when older entries exist and a
    // request is merely running, complete when the last page was reached.
    control.endLoadMore(iHasNextPage_ && !closed_);
    return;
  }
  int64_t bottom = 0;
  // From the end upwards to the last row that is no year row. The closing row cannot be met here,
  // because closed_ has already ended the method.
  for (auto it = iDataArray_.rbegin(); it != iDataArray_.rend(); ++it) {
    if ((*it)->iSingleYeay()) continue;
    bottom = (*it)->recordTimeValue();
    break;
  }
  iRequestRecordTime_ = bottom;
  requestData_isShowLoading(false, false);
}

void QVPersonHistoryViewController::informationView_informationType(QVInformationView&, unsigned type) {
  // Only these two kinds of notice offer a retry; a touch on another kind does nothing.
  if (type != QVInformationTypeLoadFailed && type != QVInformationTypeNoNetworkRefresh) return;
  iTableView_->setHidden(false);
  iRefreshControl_->setHidden(false);
  iRequestRecordTime_ = 0;
  requestData_isShowLoading(false, true);
  hideInformation();
}

pf::String QVPersonHistoryViewController::dateTextForEntry(const QVExperience& entry) const {
  const auto day = dayOf(iServerTime_);
  // Year and day must both match: for the parts 2014, 03 and 10 an entry with year "2014" and date
  // "03-10" is today's. It goes by the server's time from the last reply and not by the device's
  // clock.
  if (day.size() >= 3 && entry.iYeay() && entry.iYeay()->utf8() == day[0] && entry.iDate() &&
      entry.iDate()->utf8() == day[1] + "-" + day[2]) {
    return kTodayText;
  }
  return entry.iDate().value_or(pf::String());
}

int64_t QVPersonHistoryViewController::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) {
  return int64_t(iDataArray_.size());
}

pf::Ref<pf::ui::TableViewCell> QVPersonHistoryViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  if (path.row < 0 || size_t(path.row) >= iDataArray_.size()) return nullptr;
  const QVExperience& entry = *iDataArray_[size_t(path.row)];
  if (entry.iSingleYeay()) {
    // Year rows have their own identifier, so the queue does not mix the two kinds of cell; a new
    // one is made when the queue has none.
    auto cell = pf::cast<QVSingleYearCell>(table.dequeueReusableCellWithIdentifier(kYearCellIdentifier));
    if (!cell) {
      cell = pf::make<QVSingleYearCell>(&QVSingleYearCell::initWithStyle_reuseIdentifier,
                                        pf::ui::TableViewCellStyle::Default, std::string(kYearCellIdentifier));
    }
    cell->setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
    cell->iYearLabel()->setText(entry.iYeay().value_or(pf::String()));
    return cell;
  }
  auto cell = pf::cast<QVPersonHistoryCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = pf::make<QVPersonHistoryCell>(&QVPersonHistoryCell::initWithStyle_reuseIdentifier,
                                         pf::ui::TableViewCellStyle::Default, std::string(kCellIdentifier));
  }
  cell->setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
  // Every field is set, with an empty text where the entry has none, so a reused cell keeps
  // nothing of its last row.
  cell->iDateLabel()->setText(dateTextForEntry(entry));
  cell->iTimeLabel()->setText(entry.iTime().value_or(pf::String()));
  // Before the content, because setDetailContent() lays the cell out at once and the layout
  // depends on the type.
  cell->setType(entry.iType());
  cell->setDetailContent(entry.content());
  return cell;
}

std::optional<double> QVPersonHistoryViewController::tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                                                      const pf::ui::IndexPath& path) {
  if (path.row < 0 || size_t(path.row) >= iDataArray_.size()) return 0.0;
  const QVExperience& entry = *iDataArray_[size_t(path.row)];
  if (entry.iSingleYeay()) return QVSingleYearCell::kHeight;
  // Fills the whole table so that the icon can stand in its middle. It is not remembered, since it
  // follows the table's size and not the entry.
  if (entry.iType() == QVExperience::kTypeNoData) return table.frame().height();
  const auto& key = iDataArray_[size_t(path.row)];
  // Looked up by entry and not by row number: ten new entries on top move every row down by ten,
  // but the heights measured before still fit.
  if (const auto known = heights_.find(key); known != heights_.end()) return known->second;
  // Measured on a cell of our own, so the table's reuse queue stays as it is.
  auto cell = pf::make<QVPersonHistoryCell>(&QVPersonHistoryCell::initWithStyle_reuseIdentifier,
                                            pf::ui::TableViewCellStyle::Default, std::string(kCellIdentifier));
  cell->setType(entry.iType());
  cell->setDetailContent(entry.content());
  const double height = cell->height();
  heights_[key] = height;
  return height;
}
