/*
 * Shows one user's book reviews as three timelines (posted, replied to, liked) under a tab bar,
 * and rebuilds or empties them on login and logout. A tap on a tab reaches the container through
 * the bar's delegate; the container makes that tab's list page on first use, keeps it, and slides
 * it into view. A list page shows its manager's cached groups first, then refreshes, and copies
 * the groups into its data source before the table reloads. A nil iUserId stands for the logged-in
 * user throughout, so pages without an id depend on the login state, while a member's pages open
 * without it. Cleanup relies on pairs: observers, the shared UI properties and the record of an
 * open page are each released by the container that took them.
 */
#include "reviews/qv_book_reviews_person_view_controller.h"

#include <algorithm>
#include <cmath>

#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_book_reviews_controller_navigation.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry.h"
#include "platform/core/class_registry_marks.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/gfx/color.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/navigation_controller.h"
#include "platform/system/screen.h"
#include "reviews/qv_book_reviews_person_manager.h"
#include "reviews/qv_book_reviews_row_support.h"
#include "ui/qv_book_reviews_ui_property.h"

namespace ui = pf::ui;
using pf::makeRect;
using pf::Rect;

namespace {

constexpr const char* kPersonLog = "QVBookReviewsPerson";
constexpr const char* kBarBackground = "QV_NAVI_BR_BG";
// Indexed by tab number minus 1, in the same order as kListClasses; a change to one array needs
// the same change to the other and to kTabCount. The placeholder takes the person prefix.
constexpr const char* kTabTitles[] = {"%@发布的", "%@回复的", "%@赞过的"};
// Pages are created from these names at run time, so they must match the names registered at the
// end of the file; a mismatch shows up as a tab without a page, not as a compile error.
constexpr const char* kListClasses[] = {"QVBookReviewsPersonSendedViewController",
                                        "QVBookReviewsPersonRepliedViewController",
                                        "QVBookReviewsPersonPraisedViewController"};
constexpr unsigned kTabCount = 3;

double screenHeight() {
  auto screen = pf::Screen::mainScreen();
  return screen ? screen->bounds().height() : 0;
}

// Gives null when there is no manager or it is of another class, so callers check the result
// before using it.
pf::Ref<QVBookReviewsPersonManager> personManager(const pf::Ref<QVDataManager>& manager) {
  return std::dynamic_pointer_cast<QVBookReviewsPersonManager>(manager);
}

void presentLoginFrom(const pf::Ref<ui::ViewController>& parent, int form) {
  auto login = QVNavigation::openLoginViewControllerWithDelegate_FormType(nullptr, form);
  if (login) QVControllerManager::shareManager()->present_parent(login, parent);
}

}  // namespace

// A nil id counts as the user's own even when nobody is logged in, so callers that need a real
// user must check the login as well. A given id is the user's own only while logged in and when it
// equals the stored id as text: with 42 stored, "42" is me and "7" is not.
bool QVBookReviewsPersonIsMe(const pf::Value& userId) {
  if (userId.isNil()) return true;
  if (!QVNavigation::isLogin()) return false;
  const std::optional<std::string> me = QVGlobal::getUserId();
  return me && QVStringOrEmpty(userId) == *me;
}

// -- A list.

QVBookReviewsPersonViewController::~QVBookReviewsPersonViewController() {
  // Matches the login and logout observers added in viewDidLoad.
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

void QVBookReviewsPersonViewController::viewDidLoad() {
  QVBookReviewsSubBaseViewController::viewDidLoad();
  const double screen = screenHeight();
  // A generous first length, before the content size is known: on a 568-point screen the line runs
  // from -1136 to 2272.
  timelineView_ = ui::View::viewWithFrame(makeRect(QVBookReviewsPersonCell::kLineX, -2 * screen,
                                                   QVBookReviewsPersonCell::kLineWidth, 6 * screen));
  timelineView_->setBackgroundColor(QVBookReviewsUIProperty::shareProperty()->iPersonTimelineColor());
  // Index 0 puts the line behind the rows and their circles.
  tableView()->insertSubview_atIndex(timelineView_, 0);
  // The line runs from a screen above the first row to a screen below the last.
  pf::Weak<QVBookReviewsPersonViewController> weak = weakSelf<QVBookReviewsPersonViewController>();
  // The handler holds the page weakly; a strong reference would let the page's own observation
  // keep it alive.
  addPublisher_withKeyPath_handler(tableView(), "contentSize", [weak](const pf::ObservedChange&) {
    auto page = weak.lock();
    if (!page || !page->timelineView_) return;
    const auto& table = page->tableView();
    const Rect frame = page->timelineView_->frame();
    const double height = table->bounds().height();
    // With a table 480 high and content of 1200, the line starts at -480 and is 2160 long, ending
    // at 1680. Pulling the table past either end therefore still shows the line.
    page->timelineView_->setFrame(
        makeRect(frame.minX(), -height, frame.width(), table->contentSize().height + 2 * height));
  });
  endLoadingMore(false);
  auto center = pf::NotificationCenter::defaultCenter();
  auto me = self<QVBookReviewsPersonViewController>();
  center->addObserver(me, &QVBookReviewsPersonViewController::didLogin, didLoginNotification);
  center->addObserver(me, &QVBookReviewsPersonViewController::didLogout, didLogoutNotification);
  // Stays hidden until there are groups to connect.
  timelineView_->setHidden(true);

  // The observers are already in place at this point, so an own list opened while logged out still
  // hears the login and loads then.
  if (!QVNavigation::isLogin() && iUserId_.isNil()) return;
  auto manager = personManager(iDataManager());
  if (!manager) return;
  // The id must be set before loadDefaultData, which picks the cache file by user. The cached
  // groups are then on screen while refresh fetches the current ones.
  manager->setIUserId(iUserId_);
  manager->loadDefaultData();
  inner_BeforeTableViewLoadData();
  tableView()->reloadData();
  refresh();
}

size_t QVBookReviewsPersonViewController::groupCount() const {
  auto manager = personManager(iDataManager());
  return manager ? manager->sectionCount() : 0;
}

// Builds the request for both a refresh and a load more: the load type is not used, as the page
// index comes from the manager. The user's own list sends selfType 0 without an id; another
// member's sends selfType 1 with custId.
pf::Ref<QVServiceParam> QVBookReviewsPersonViewController::paramWithLoadDataType(uint32_t) {
  pf::Dictionary parameter{{"action", actionName()}, {"textFieldType", "txt"}};
  if (auto manager = personManager(iDataManager())) QVSetObjectForKeySafely(parameter, manager->iPage(), "pageIndex");
  const bool me = isMe();
  if (me) {
    parameter.set("selfType", 0);
    parameter.set("referType", "mine");
  } else {
    parameter.set("selfType", 1);
    QVSetObjectForKeySafely(parameter, iUserId_, "custId");
    parameter.set("referType", referTypeWithFrom(iFrom()));
  }
  auto param = QVServiceParam::serviceParamWithBaseURLString_withParameter(baseURLString(), parameter);
  // A member's lists are public: they go without the user's token.
  if (!me) QVServiceParam::removeTokenWithParameter(param);
  pf::logInfo(kPersonLog, "%@ %@", className(), pf::Value(parameter));
  return param;
}

// Turns the code of the screen the user came from into the request's referType. A nil or unlisted
// code gives an empty string; 13, 14 and 18 all give person.
std::string QVBookReviewsPersonViewController::referTypeWithFrom(const pf::Value& from) {
  switch (from.isNil() ? 0 : from.integerValue()) {
    case 8:
      return "comment";
    case 9:
      return "star";
    case 10:
      return "hot";
    case 13:
    case 14:
    case 18:
      return "person";
    default:
      return "";
  }
}

// Runs between a load's end and the table's reload. Success rebuilds the data source; the
// not-logged-in code empties the list and asks for a login. Any other failure changes nothing
// here, so the rows already shown stay.
void QVBookReviewsPersonViewController::beforeTableViewReloadData() {
  const auto& manager = iDataManager();
  if (!manager) return;
  if (manager->iSuccess()) {
    inner_BeforeTableViewLoadData();
  } else if (QVStringOrEmpty(manager->iCode()) == kNotLoggedInCode) {
    inner_ShowLoginView();
    inner_PresentLogin();
  }
}

// Maps each section index to the text key under which the manager files that section's rows. It
// must run before each reloadData that follows a change of groups, or the table would work from
// the old sections.
void QVBookReviewsPersonViewController::inner_BeforeTableViewLoadData() {
  // Cleared first because the new list may have fewer groups, whose leftover entries would still
  // point at rows.
  iDataSource().clear();
  auto manager = personManager(iDataManager());
  const size_t count = manager ? manager->sectionCount() : 0;
  if (count > 0) {
    const pf::Array* groups = manager->iSections().array();
    for (size_t i = 0; i < count; ++i) {
      if (auto group = groups->at(i).object<QVBookReviewsPersonGroup>()) {
        iDataSource()[static_cast<int64_t>(i)] = QVStringOrEmpty(group->section_);
      }
    }
  }
  // Old layouts cannot be kept: a row's height depends on its place in the list, so a former last
  // row becomes shorter once more rows follow it.
  if (iLayoutCache()) iLayoutCache()->clear();
  if (timelineView_) timelineView_->setHidden(count == 0);
}

// A load more leaves at once. After a refresh the line is hidden only if that refresh brought
// nothing and no groups remain; a refresh that brings nothing while cached groups are still shown
// keeps the line.
void QVBookReviewsPersonViewController::endWoring(uint32_t loadType) {
  if (loadType != kQVLoadDataRefresh) return;
  hideLoading();
  hideLoadingGIF();
  const auto& manager = iDataManager();
  const bool emptyRefresh = manager && manager->iLoadDataType() == kQVLoadDataRefresh &&
                            manager->iLoadDataCount() == 0 && groupCount() == 0;
  if (timelineView_) timelineView_->setHidden(emptyRefresh);
}

// Empties the list and does not itself open a login page; that is left to inner_PresentLogin. The
// manager, data source and layouts are cleared before the reload, so the table finds no rows of
// the former user.
void QVBookReviewsPersonViewController::inner_ShowLoginView() {
  if (const auto& manager = iDataManager()) {
    manager->setIData(pf::Value());
    manager->cleanup();
  }
  if (timelineView_) timelineView_->setHidden(true);
  iDataSource().clear();
  if (iLayoutCache()) iLayoutCache()->clear();
  endLoadingMore(false);
  tableView()->reloadData();
}

void QVBookReviewsPersonViewController::inner_PresentLogin() {
  presentLoginFrom(self<ui::ViewController>(), static_cast<int>(enterFromVCType()));
}

// A failed load and an empty list are both answered by trying again, with the message taken away
// first.
void QVBookReviewsPersonViewController::informationView_informationType(QVInformationView& view, unsigned type) {
  switch (type) {
    case QVInformationTypeLoadFailed:
    case QVInformationTypeEmptyWithButton:
      hideInformation();
      refresh();
      break;
    case QVInformationTypeNotLoggedIn:
      inner_PresentLogin();
      break;
    default:
      break;
  }
}

// Supplies text for the empty list alone; other types get an empty string. The list counts as the
// user's own if it has no id or its id equals the stored one, without asking whether the user is
// logged in.
std::optional<pf::String> QVBookReviewsPersonViewController::tipsWithInformationType(unsigned type) {
  if (type != QVInformationTypeEmptyWithButton) return pf::String();
  const std::optional<std::string> stored = QVGlobal::getUserId();
  const bool mine = iUserId_.isNil() || (stored && QVStringOrEmpty(iUserId_) == *stored);
  return pf::String(mine ? emptyTextMine() : emptyTextOther());
}

// Keeps one header view per section number and reuses it across reloads, so frame and data are set
// anew on each call. A section the manager no longer has gets no view.
pf::Ref<ui::View> QVBookReviewsPersonViewController::tableView_viewForHeaderInSection(ui::TableView& table,
                                                                                    int64_t section) {
  auto manager = personManager(iDataManager());
  if (!manager || section < 0 || static_cast<size_t>(section) >= manager->sectionCount()) return nullptr;
  auto& view = groupViews_[section];
  if (!view) view = QVBookReviewsPersonGroupView::viewWithFrame(Rect{});
  // One point high, as in tableView_heightForHeaderInSection; the circle hangs below the view,
  // over the rows.
  view->setFrame(makeRect(0, 0, table.bounds().width(), 1));
  view->setData(manager->iSections().array()->at(static_cast<size_t>(section)));
  // Marking the view first makes layoutIfNeeded place the label and circle of a reused view for
  // its new data.
  view->setNeedsLayout();
  view->layoutIfNeeded();
  return view;
}

std::optional<double> QVBookReviewsPersonViewController::tableView_heightForHeaderInSection(ui::TableView&, int64_t) {
  return 1.0;
}

// Looks up without creating: a section whose header was not asked for yet gives null, and the map
// does not grow.
pf::Ref<QVBookReviewsPersonGroupView> QVBookReviewsPersonViewController::groupView(int64_t section) const {
  auto found = groupViews_.find(section);
  return found == groupViews_.end() ? nullptr : found->second;
}

void QVBookReviewsPersonViewController::bookReviewsPersonCell_area(QVBookReviewsPersonCell& cell, unsigned area) {
  if (area == 1) openReviewDetailWithRecord(cell.data());
}

// Only a list without an id changes owner on login, so it alone reloads its cache; a member's list
// is just refreshed.
void QVBookReviewsPersonViewController::didLogin(const pf::Notification&) {
  // Provisional: the rebuild below hides the line again if the new user has no cached groups, and
  // the end of the refresh settles it.
  if (timelineView_) timelineView_->setHidden(false);
  if (auto manager = personManager(iDataManager()); manager && iUserId_.isNil()) {
    // The own lists now belong to the user who logged in.
    manager->setIUserId(pf::Value());
    manager->loadDefaultData();
    inner_BeforeTableViewLoadData();
    tableView()->reloadData();
  }
  refresh();
}

void QVBookReviewsPersonViewController::didLogout(const pf::Notification&) { inner_ShowLoginView(); }

// -- Tab button.

pf::Ref<QVBookReviewsPersonToolInnerButton> QVBookReviewsPersonToolInnerButton::buttonWithNumber(unsigned number) {
  // The number is the tab's identity from 1 up; the bar, its delegate and the container's map of
  // pages all use it.
  auto button = pf::make<QVBookReviewsPersonToolInnerButton>(&QVBookReviewsPersonToolInnerButton::initWithFrame, Rect{});
  button->button_ = number;
  button->titleLabel()->setFont(QVFont::systemFontOfSize(14));
  button->setTitleColor_forState(pf::gfx::Color::blackColor(), ui::ControlStateNormal);
  button->setTitleColor_forState(QVBookReviewsUIProperty::shareProperty()->iQVDefaultColor(), ui::ControlStateSelected);
  // Four wide characters serve as the width until setTitle measures the real title.
  button->defaultWidth_ = QVSingleLineTextSize(pf::String("中中中中"), button->titleLabel()->font()).width;
  button->superscript_ = QVBookReviewsSuperscript::superscript();
  button->superscript_->setHidden(true);
  button->addSubview(button->superscript_);
  return button;
}

// Measures the title again, because the tab bar places its buttons by defaultWidth. The label's
// font must be set before this, as buttonWithNumber does.
void QVBookReviewsPersonToolInnerButton::setTitle(const pf::String& title) {
  setTitle_forState(title, ui::ControlStateNormal);
  defaultWidth_ = QVSingleLineTextSize(title, titleLabel()->font()).width;
}

void QVBookReviewsPersonToolInnerButton::setSelected(bool selected) { ui::Button::setSelected(selected); }

void QVBookReviewsPersonToolInnerButton::layoutSubviews() {
  ui::Button::layoutSubviews();
  const Rect title = titleLabel()->frame();
  // Placed after the base layout, which settles the title's frame: the count starts at the title's
  // right edge, 8 points above its top.
  if (superscript_) superscript_->setILeftTop(pf::Point{title.maxX(), title.minY() - 8});
}

// -- Tab bar.

bool QVBookReviewsPersonToolView::initWithFrame(const Rect& frame) {
  if (!ui::View::initWithFrame(frame)) return false;
  // Tabs are numbered from 1, which leaves 0 to mean that none is selected.
  for (unsigned number = 1; number <= kTabCount; ++number) {
    auto button = QVBookReviewsPersonToolInnerButton::buttonWithNumber(number);
    button->setTitle(inner_TitleWithButton(number));
    button->addTarget_action_forControlEvents(self(), ui::Action(&QVBookReviewsPersonToolView::inner_ButtonAction),
                                              ui::ControlEventTouchUpInside);
    addSubview(button);
    buttons_.push_back(button);
  }
  seperatorView_ = ui::View::viewWithFrame(Rect{});
  seperatorView_->setBackgroundColor(pf::gfx::Color::colorWithRed_green_blue_alpha(199 / 255.0, 199 / 255.0, 199 / 255.0, 1));
  addSubview(seperatorView_);
  selectedView_ = ui::View::viewWithFrame(Rect{});
  selectedView_->setBackgroundColor(QVBookReviewsUIProperty::shareProperty()->iQVDefaultColor());
  // Added after the separator, so the selection bar is drawn over it where they meet.
  addSubview(selectedView_);
  setBackgroundColor(pf::gfx::Color::whiteColor());
  return true;
}

// With the prefix TA, number 2 gives TA回复的. A number outside 1 to 3 gives an empty title rather
// than reading past the array.
pf::String QVBookReviewsPersonToolView::inner_TitleWithButton(unsigned button) const {
  if (button < 1 || button > kTabCount) return pf::String();
  return pf::String(pf::format(kTabTitles[button - 1], iPersonPrefix_));
}

pf::Ref<QVBookReviewsPersonToolInnerButton> QVBookReviewsPersonToolView::buttonOf(unsigned number) const {
  for (const auto& button : buttons_) {
    if (button->button() == number) return button;
  }
  return nullptr;
}

// Centres the bar on the button's bottom edge: for a button at x 35 and 60 wide, the bar's middle
// is at 65.
Rect QVBookReviewsPersonToolView::barFrameUnder(const ui::View& button) const {
  const Rect frame = button.frame();
  return makeRect(frame.minX() + frame.width() / 2 - kBarWidth / 2, frame.maxY() - kBarHeight, kBarWidth, kBarHeight);
}

void QVBookReviewsPersonToolView::layoutSubviews() {
  ui::View::layoutSubviews();
  const Rect bounds = this->bounds();
  double widths = 0;
  for (const auto& button : buttons_) {
    // Titles are set again on every layout because the prefix arrives after the buttons are made.
    // This has to come before the gap is worked out, as it changes the widths.
    button->setTitle(inner_TitleWithButton(button->button()));
    widths += button->defaultWidth();
  }
  double gap = 0;
  // Shares the space left between the 35-point margins over two gaps. At a width of 320 with
  // titles of 60 each, the gap is (320 - 70 - 180) / 2 = 35, the buttons start at 35, 130 and 225,
  // and the last ends at 285.
  if (buttons_.size() == 3) gap = std::ceil((bounds.width() - 70 - widths) / 2);
  if (buttons_.size() == 1) gap = bounds.width() - 70 - widths;
  double x = 35;
  for (const auto& button : buttons_) {
    button->setFrame(makeRect(x, 0, button->defaultWidth(), bounds.height()));
    x += button->defaultWidth() + gap;
  }
  seperatorView_->setFrame(makeRect(0, bounds.height() - 0.5, bounds.width(), 0.5));
  // Puts the bar back under the current tab when the width or the titles change.
  if (auto current = buttonOf(currentButton_)) selectedView_->setFrame(barFrameUnder(*current));
  selectedView_->setHidden(currentButton_ == 0);
}

void QVBookReviewsPersonToolView::selectOnly(unsigned number) {
  for (const auto& button : buttons_) button->setSelected(button->button() == number);
}

void QVBookReviewsPersonToolView::tellDelegate() {
  if (auto delegate = delegate_.lock()) delegate->bookReviewsPersonToolView_withButton(*this, currentButton_);
}

// Handles a real tap as well as the event sent by setSelectedButton_animate. A tap on the selected
// tab is dropped, so the delegate does not push the same page again. The state is updated before
// the delegate is told, since the delegate receives currentButton_.
void QVBookReviewsPersonToolView::inner_ButtonAction(ui::Control* sender) {
  auto* tapped = dynamic_cast<QVBookReviewsPersonToolInnerButton*>(sender);
  if (tapped == nullptr || tapped->isSelected()) return;
  currentButton_ = tapped->button();
  selectOnly(currentButton_);
  selectedView_->setHidden(false);
  const Rect target = barFrameUnder(*tapped);
  pf::Weak<ui::View> bar = selectedView_;
  ui::View::animateWithDuration_animations(kSelectSeconds, [bar, target] {
    if (auto view = bar.lock()) view->setFrame(target);
  });
  tellDelegate();
}

// With animate, the button's own tap event does the work, so choosing the selected tab again has
// no effect. Without it, the state is set directly, the next layout moves the bar, and the
// delegate is told even if the tab was already selected.
void QVBookReviewsPersonToolView::setSelectedButton_animate(unsigned number, bool animate) {
  if (animate) {
    if (auto button = buttonOf(number)) button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    return;
  }
  currentButton_ = number;
  selectOnly(number);
  setNeedsLayout();
  tellDelegate();
}

void QVBookReviewsPersonToolView::setSelectedButton_superscript(unsigned number, unsigned count) {
  if (auto button = buttonOf(number)) {
    button->superscript()->setISuperscriptValue(count);
    // A new count can change the size of the superscript, so the button is laid out again.
    button->setNeedsLayout();
  }
}

// -- The page.

QVBookReviewsPersonContainerViewController::~QVBookReviewsPersonContainerViewController() {
  // Observers exist only if viewDidLoad ran, which observing_ records.
  if (observing_) pf::NotificationCenter::defaultCenter()->removeObserver(this);
  closeRecord();
  QVBookReviewsUIProperty::shareProperty()->cleanupDetailUIProperty(QVBookReviewsUIProperty::kGroupPerson);
}

bool QVBookReviewsPersonContainerViewController::init() {
  if (!QVViewController::init()) return false;
  setExternalAdjustmentFrame(true);
  if (QVIsIOS7OrLater()) setEdgesForExtendedLayout(0);
  setHidesBottomBarWhenPushed(false);
  // Done in init rather than viewDidLoad because the destructor's cleanup of the same group runs
  // even if the view was never loaded.
  QVBookReviewsUIProperty::shareProperty()->initDetailUIProperty(QVBookReviewsUIProperty::kGroupPerson);
  return true;
}

void QVBookReviewsPersonContainerViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  const bool me = inner_IsMe();
  const int64_t from = iFrom().isNil() ? 0 : iFrom().integerValue();
  // Another member's page has one fixed title; the user's own depends on whether it was opened
  // from the personal centre.
  setTitle(pf::String(!me ? kTitleOther : from == kFromPersonalCenter ? kTitlePersonalCenter : kTitleMine));
  auto center = pf::NotificationCenter::defaultCenter();
  auto self = this->self<QVBookReviewsPersonContainerViewController>();
  center->addObserver(self, &QVBookReviewsPersonContainerViewController::didLogin, didLoginNotification);
  center->addObserver(self, &QVBookReviewsPersonContainerViewController::didLogout, didLogoutNotification);
  observing_ = true;
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  // A member's page opens without a login. The user's own page shows the prompt instead and gets
  // its tabs later, from didLogin.
  if (QVNavigation::isLogin() || !me) {
    inner_InitializeToolAndControllers(me);
    recordOpen();
  } else {
    showLoginPrompt();
  }
}

void QVBookReviewsPersonContainerViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  // When embedded, the navigation bar belongs to the surrounding page and is left as it is.
  if (!embedded()) QVBookReviewsStyleNavigationBar(navigationController(), QVUtility::imageNamed(kBarBackground));
}

void QVBookReviewsPersonContainerViewController::viewWillLayoutSubviews() {
  QVViewController::viewWillLayoutSubviews();
  // There is nothing to place while the login prompt stands in for the tabs.
  if (!toolView_ || !containerView_) return;
  // Between the bars wherever the page stands: pushed, or embedded in the
  // reviews home (whose own area already stops at the tab bar).
  const Rect area = areaBetweenBars();
  const double tool = QVBookReviewsPersonToolView::toolHeight();
  toolView_->setFrame(makeRect(0, area.minY(), area.width(), tool));
  // An area lower than the tab bar gives height 0 instead of a negative one. With an area of 455
  // points and a bar of 40, the pages get 415.
  const double height = std::max(0.0, area.height() - tool);
  containerView_->setFrame(makeRect(0, area.minY() + tool, area.width(), height));
  fitPagesToContainer();
}

void QVBookReviewsPersonContainerViewController::fitPagesToContainer() {
  // The pages keep their places (in front, or off to the right) and take the
  // area's size: the area does not clip them.
  const Rect area = containerView_->bounds();
  for (auto& [number, page] : controllers_) {
    if (!page->isViewLoaded()) continue;
    // Keeping minX leaves a page that waits to the right, or is on its way in, where the slide has
    // put it.
    const Rect frame = page->view()->frame();
    page->view()->setFrame(makeRect(frame.minX(), 0, area.width(), area.height()));
  }
}

// Places the same two views from the top of the given rectangle, without an offset for the bars,
// and then resizes the pages to match.
void QVBookReviewsPersonContainerViewController::layoutControllerView(const Rect& rect) {
  QVViewController::layoutControllerView(rect);
  if (!toolView_ || !containerView_) return;
  const double tool = QVBookReviewsPersonToolView::toolHeight();
  toolView_->setFrame(makeRect(0, 0, rect.width(), tool));
  containerView_->setFrame(makeRect(0, tool, rect.width(), rect.height() - tool));
  fitPagesToContainer();
}

// The order matters: the last line reports tab 1 to the delegate at once, and the delegate ignores
// it without controllerManager_. The prefix, delegate, container view and slide manager must all
// be in place by then, or no first page appears.
void QVBookReviewsPersonContainerViewController::inner_InitializeToolAndControllers(bool me) {
  const Rect frame = subViewLayoutFrame();
  const double tool = QVBookReviewsPersonToolView::toolHeight();
  toolView_ = QVBookReviewsPersonToolView::viewWithFrame(makeRect(0, 0, frame.width(), tool));
  toolView_->setIPersonPrefix(pf::String(me ? "我" : "TA"));
  toolView_->setDelegate(std::dynamic_pointer_cast<QVBookReviewsPersonToolViewDelegate>(self()));
  view()->addSubview(toolView_);
  containerView_ = ui::View::viewWithFrame(makeRect(0, tool, frame.width(), frame.height() - tool));
  view()->addSubview(containerView_);
  controllerManager_ = pf::make<QVBookReviewsControllerManager>(&QVBookReviewsControllerManager::initWithContainer,
                                                               containerView_);
  toolView_->setSelectedButton_animate(1, false);
}

// Undoes inner_InitializeToolAndControllers and drops the list pages too, so a later login starts
// with new ones. The delegate is cut first so that a bar being removed can no longer choose a
// page. Resetting toolView_ tells didLogin to build again.
void QVBookReviewsPersonContainerViewController::inner_RemoveToolAndControllers() {
  if (toolView_) {
    toolView_->setDelegate({});
    toolView_->removeFromSuperview();
  }
  if (containerView_) containerView_->removeFromSuperview();
  for (auto& [number, page] : controllers_) {
    if (page->isViewLoaded()) page->view()->removeFromSuperview();
    page->removeFromParentViewController();
  }
  controllers_.clear();
  selectedController_.reset();
  controllerManager_.reset();
  toolView_.reset();
  containerView_.reset();
}

// Brings the chosen tab's page to the front, making it the first time. Pages stay in controllers_,
// so going back to a tab finds its list as it was left.
void QVBookReviewsPersonContainerViewController::bookReviewsPersonToolView_withButton(QVBookReviewsPersonToolView&,
                                                                                     unsigned button) {
  if (button < 1 || button > kTabCount || !controllerManager_) return;
  auto found = controllers_.find(button);
  if (found != controllers_.end()) {
    selectedController_ = found->second;
  } else {
    pf::Dictionary parameter;
    // The keys are the names of properties on the new page; iUserId is registered for the list
    // classes at the end of the file.
    QVSetObjectForKeySafely(parameter, iUserId_, "iUserId");
    QVSetObjectForKeySafely(parameter, iFrom(), "iFrom");
    auto page = std::dynamic_pointer_cast<QVBookReviewsPersonViewController>(
        QVControllerManager::shareManager()->controllerWithClassName_parameter(kListClasses[button - 1],
                                                                               pf::Value(parameter)));
    // Without a page the former one stays in front, and nothing is stored, so the next choice of
    // this tab tries again.
    if (!page) {
      pf::logError(kPersonLog, "no list page for tab %@", button);
      return;
    }
    page->setIScrollMonitorDelegate(iScrollMonitorDelegate_);
    controllers_[button] = page;
    addChildViewController(page);
    selectedController_ = page;
  }
  // Every page shows while pages slide over each other; once the slide is
  // over only the front one does, so nothing hidden under it takes a tap.
  for (auto& [number, page] : controllers_) {
    if (page->isViewLoaded()) page->view()->setHidden(false);
  }
  controllerManager_->pushController_withIndex(selectedController_, button);
  // The container does not clip its pages, so the tab bar is raised above them.
  view()->bringSubviewToFront(toolView_);
  pf::Weak<QVBookReviewsPersonContainerViewController> weak = weakSelf<QVBookReviewsPersonContainerViewController>();
  pf::Weak<QVBookReviewsPersonViewController> front = selectedController_;
  pf::MainLoop::main().schedule(QVBookReviewsControllerManager::kSlideSeconds, [weak, front] {
    auto page = weak.lock();
    auto shown = front.lock();
    // If another tab was chosen during the slide, this call leaves the pages alone: after tab 2
    // and quickly tab 3, the timer of tab 2 finds page 3 selected, and the timer of tab 3 does the
    // hiding.
    if (!page || !shown || page->selectedController_ != shown) return;
    for (auto& [number, list] : page->controllers_) {
      if (list != shown && list->isViewLoaded()) list->view()->setHidden(true);
    }
  });
}

void QVBookReviewsPersonContainerViewController::showLoginPrompt() {
  showInforamtion_withTip_offsetTop(QVInformationTypeNotLoggedIn, pf::String(kLoginTip), kLoginTipOffset);
}

void QVBookReviewsPersonContainerViewController::informationView_informationType(QVInformationView&, unsigned type) {
  if (type != QVInformationTypeNotLoggedIn) return;
  // Login is presented from the navigation controller if there is one, otherwise from this page.
  auto navigation = navigationController();
  presentLoginFrom(navigation ? navigation->self<ui::ViewController>() : self<ui::ViewController>(), kLoginForm);
}

void QVBookReviewsPersonContainerViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  QVViewController::navigationBarButtonAction(button);
}

// Reports the page as open at most once until closeRecord, and not at all when embedded. A page
// without an id is reported under the stored id of the logged-in user; with no login or an empty
// id nothing is reported, and didLogin calls this again.
void QVBookReviewsPersonContainerViewController::recordOpen() {
  if (embedded() || recorded_) return;
  pf::Value id = iUserId_;
  if (id.isNil()) {
    if (!QVNavigation::isLogin()) return;
    const std::optional<std::string> me = QVGlobal::getUserId();
    if (!me || me->empty()) return;
    id = pf::Value(pf::String(*me));
  }
  QVBookReviewsControllerNavigation::defaultNavigation()->pageDidOpen(QVBookReviewsControllerNavigation::Page::Person, id);
  // The id used is kept, because by the time of closing a logout may have changed the stored one.
  recorded_ = id;
}

// Closes under the id that was opened. The reset makes a second call harmless, such as the
// destructor's after a logout.
void QVBookReviewsPersonContainerViewController::closeRecord() {
  if (!recorded_) return;
  QVBookReviewsControllerNavigation::defaultNavigation()->pageDidClose(QVBookReviewsControllerNavigation::Page::Person,
                                                                       *recorded_);
  recorded_.reset();
}

// Concerns the user's own page alone, and only once its view is loaded; before that, viewDidLoad
// reads the login state itself. Existing tabs are kept, since their list pages observe the login
// on their own.
void QVBookReviewsPersonContainerViewController::didLogin(const pf::Notification&) {
  if (!iUserId_.isNil() || !isViewLoaded()) return;
  hideInformation();
  if (!toolView_) inner_InitializeToolAndControllers(true);
  recordOpen();
}

// Swaps the tabs for the login prompt. A member's page keeps its tabs, as it does not depend on
// who is logged in.
void QVBookReviewsPersonContainerViewController::didLogout(const pf::Notification&) {
  if (!iUserId_.isNil() || !isViewLoaded()) return;
  inner_RemoveToolAndControllers();
  showLoginPrompt();
  closeRecord();
}

// Runs once however often it is called. The base classes are registered before the classes built
// on them, and the list classes under the exact names that kListClasses looks up.
void registerBookReviewsPersonViewControllerClasses() {
  static pf::RegistrationOnce once;
  once([] {
    registerBookReviewsSubBaseClasses();
    registerBookReviewsPersonCellClasses();
    registerBookReviewsPersonManagerClasses();
    using L = QVBookReviewsPersonViewController;
    // Registering iUserId lets a page receive the id by name when it is created from a parameter
    // dictionary; the three list classes below take it over from this one.
    pf::ClassBuilder<L, QVBookReviewsSubBaseViewController>("QVBookReviewsPersonViewController")
        .property("iUserId", &L::iUserId, &L::setIUserId)
        .commit();
    pf::ClassBuilder<QVBookReviewsPersonSendedViewController, L>("QVBookReviewsPersonSendedViewController").commit();
    pf::ClassBuilder<QVBookReviewsPersonRepliedViewController, L>("QVBookReviewsPersonRepliedViewController").commit();
    pf::ClassBuilder<QVBookReviewsPersonPraisedViewController, L>("QVBookReviewsPersonPraisedViewController").commit();
    pf::ClassBuilder<QVBookReviewsPersonToolView, ui::View>("QVBookReviewsPersonToolView").commit();
    using C = QVBookReviewsPersonContainerViewController;
    pf::ClassBuilder<C, QVViewController>("QVBookReviewsPersonContainerViewController")
        .property("iUserId", &C::iUserId, &C::setIUserId)
        .commit();
  });
}
