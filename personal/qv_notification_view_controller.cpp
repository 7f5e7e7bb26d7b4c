/*
 * Shows two message lists side by side in a scroll view whose content is two screens wide, with a
 * segment control choosing the one in view. A request's reply passes through a digest step that
 * makes the records, groups them into sections and reloads the table, whose callbacks read those
 * sections. The public list comes whole and is prepared on a background queue; the personal list
 * comes in pages and is digested on arrival. A generation number per list tells a late reply that
 * its request was given up. Tapping a row marks the message read, lowers the unread count and
 * opens the screen its type calls for.
 */
#include "personal/qv_notification_view_controller.h"

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_navigation.h"
#include "app/shell/qv_set_cells.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "model/qv_database_manager.h"
#include "model/qv_db_transaction.h"
#include "model/qv_notification_store.h"
#include "platform/core/logger.h"
#include "platform/net/request.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/ui/window.h"
#include "service/qv_http_client.h"

namespace {

constexpr const char* kLog = "QVNotificationViewController";
constexpr const char* kCellIdentifier = "cell";
// A title of a line or two with its time, before the row is measured.
constexpr double kEstimatedRowHeight = 64;

pf::Ref<pf::gfx::Color> grey(double value) { return pf::gfx::Color::colorWithWhite_alpha(value / 255.0, 1); }
// Two thirds white, that is 170 of 255: lighter than the black of an unread title.
pf::Ref<pf::gfx::Color> readColor() { return pf::gfx::Color::colorWithWhite_alpha(2.0 / 3.0, 1); }

// A login flag without a token, or with an empty one, counts as logged out here.
bool loggedIn() {
  const auto token = QVGlobal::getToken();
  return QVGlobal::isLogin() && token && !token->empty();
}

double now() { return pf::Date::now().timeIntervalSince1970(); }

// The status code of a reply envelope; a missing one is 0.
int64_t statusCode(const pf::Dictionary& reply) {
  // The value stays in a local while the pointer taken from it is in use.
  const pf::Value status = reply.get("status");
  const pf::Dictionary* fields = status.dictionary();
  return fields ? fields->get("code").integerValue() : 0;
}

// A reply without a data dictionary yields an empty one, so the digest steps find an empty list in
// it and need no null check.
pf::Dictionary dataOf(const pf::Dictionary& reply) {
  const pf::Value data = reply.get("data");
  return data.dictionary() ? *data.dictionary() : pf::Dictionary();
}

// The message entries of a list reply: only dictionaries count.
std::vector<pf::Dictionary> entriesOf(const pf::Dictionary& data) {
  std::vector<pf::Dictionary> entries;
  const pf::Value list = data.get("messageList");
  const pf::Array* array = list.array();
  if (!array) return entries;
  for (size_t i = 0; i < array->count(); ++i) {
    const pf::Value entry = array->at(i);
    if (const pf::Dictionary* fields = entry.dictionary()) entries.push_back(*fields);
  }
  return entries;
}

// Whether `path` names a message of the sections.
bool holds(const std::vector<QVNotificationSection>& sections, const pf::ui::IndexPath& path) {
  // The section is checked before the row, because the row check already indexes the sections with
  // it. The table callbacks test a path with this before they touch a message.
  return path.section >= 0 && size_t(path.section) < sections.size() && path.row >= 0 &&
         size_t(path.row) < sections[size_t(path.section)].messages.size();
}

}  // namespace

QVNotificationViewController::~QVNotificationViewController() {
  // Null when the view was never loaded, since viewDidLoad makes the control.
  if (iPersonLoadMoreControl_) iPersonLoadMoreControl_->clear();
}

bool QVNotificationViewController::setValueForUndefinedKey(const pf::Value& value, std::string_view key) {
  if (key == "iNotDelegate") {
    // The delegate is held weakly. An object that is no QVNotificationDelegate leaves it empty,
    // and the key still counts as handled.
    iNotDelegate_ = std::dynamic_pointer_cast<QVNotificationDelegate>(value.object());
    return true;
  }
  return QVBaseViewController::setValueForUndefinedKey(value, key);
}

// Builds the screen in dependency order: the scroll view first, since makeTable adds the tables to
// it, then the refresh and load-more controls, which are made from the tables, then the segment
// control. The first load is started at the end, when everything the handler touches exists.
void QVNotificationViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  iPageNum_ = 1;
  view()->setBackgroundColor(pf::gfx::Color::whiteColor());

  // Placed for now; every layout pass puts the lists between the bars again.
  const pf::Rect area = areaBetweenBars();
  const double width = area.width();
  const double height = area.height();
  iContentScrollView_ = pf::make<pf::ui::ScrollView>(&pf::ui::ScrollView::initWithFrame, area);
  iContentScrollView_->setContentSize(pf::Size{width * 2, height});
  // The user cannot drag between the lists; scrollToPage moves them, so the offset and the chosen
  // segment change together.
  iContentScrollView_->setScrollEnabled(false);
  iContentScrollView_->setShowsHorizontalScrollIndicator(false);
  iContentScrollView_->setScrollsToTop(false);
  view()->addSubview(iContentScrollView_);

  iTableView_ = makeTable(pf::makeRect(0, 0, width, height), kPublicTableTag);
  iPersonNotificationTableView_ = makeTable(pf::makeRect(width, 0, width, height), kPersonTableTag);
  iRefreshControl_ = QVRefreshControl::controlWithScrollView(iTableView_);
  iRefreshControl_->setIDelegate(self<QVNotificationViewController>());
  iPersonRefreshControl_ = QVRefreshControl::controlWithScrollView(iPersonNotificationTableView_);
  iPersonRefreshControl_->setIDelegate(self<QVNotificationViewController>());
  iPersonLoadMoreControl_ = QVLoadMoreControl::controlWithTableView(iPersonNotificationTableView_);
  iPersonLoadMoreControl_->setDelegate(self<QVNotificationViewController>());
  // Hidden along with their tables until showList has something to show.
  iRefreshControl_->setHidden(true);
  iPersonRefreshControl_->setHidden(true);

  iSegmentSwitch_ = pf::ui::SegmentedControl::segmentedControlWithItems({"消息", "提醒"});
  iSegmentSwitch_->setFrame(pf::makeRect(0, 5, 151, 29));
  // White on the bar: the rim and the titles white, the chosen segment
  // filled white with its title in the bar's green, the other left clear, so
  // the filled one is the list shown.
  iSegmentSwitch_->setBackgroundColor(pf::gfx::Color::clearColor());
  iSegmentSwitch_->setTintColor(pf::gfx::Color::whiteColor());
  iSegmentSwitch_->setSelectedTitleColor(QVColorFromHexString(std::string(kSwitchColor)));
  iSegmentSwitch_->setFont(pf::gfx::Font::systemFontOfSize(13));
  iSegmentSwitch_->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVNotificationViewController::segmentedControlValueChanged),
      pf::ui::ControlEventValueChanged);
  navigationItem()->setTitleView(iSegmentSwitch_);

  iSegmentSwitch_->setSelectedSegmentIndex(iCurSegIndex_);
  // The handler is called directly to scroll to the starting segment and begin its load.
  segmentedControlValueChanged(iSegmentSwitch_.get());

  // The messages are being looked at: the personal tab's dot goes.
  auto window = pf::ui::keyWindow();
  // Without a key window, or with a root of another class, the dot is left as it is.
  auto root = window ? std::dynamic_pointer_cast<QVMainTabBarController>(window->rootViewController()) : nullptr;
  if (root && root->tabBar()) root->tabBar()->setTabIndex_withTag(3, false);
}

void QVNotificationViewController::viewWillLayoutSubviews() {
  QVBaseViewController::viewWillLayoutSubviews();
  // A layout pass may come before viewDidLoad has built the scroll view.
  if (!iContentScrollView_) return;
  const pf::Rect area = areaBetweenBars();
  // With an unchanged area nothing is touched, so a layout pass during the animated switch does
  // not make its offset jump to the end.
  if (iContentScrollView_->frame() == area) return;
  const double width = area.width();
  const double height = area.height();
  iContentScrollView_->setFrame(area);
  iContentScrollView_->setContentSize(pf::Size{width * 2, height});
  iTableView_->setFrame(pf::makeRect(0, 0, width, height));
  iPersonNotificationTableView_->setFrame(pf::makeRect(width, 0, width, height));
  // The offset is counted in widths and must follow a new one: with the second list in view, going
  // from 320 to 480 wide moves it from 320 to 480.
  iContentScrollView_->setContentOffset(pf::Point{iCurSegIndex_ * width, 0});
}

// Makes either list's table, hidden until showList. Both have this screen as data source and
// delegate, so the callbacks tell them apart by the table they are given.
pf::Ref<pf::ui::TableView> QVNotificationViewController::makeTable(const pf::Rect& frame, int tag) {
  auto table = pf::make<pf::ui::TableView>(&pf::ui::TableView::initWithFrame_style, frame,
                                           pf::ui::TableViewStyle::Plain);
  table->setTag(tag);
  table->setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::None);
  table->setBackgroundColor(pf::gfx::Color::whiteColor());
  table->setDataSource(self<QVNotificationViewController>());
  table->setDelegate(self<QVNotificationViewController>());
  table->setHidden(true);
  iContentScrollView_->addSubview(table);
  return table;
}

void QVNotificationViewController::viewWillDisappear(bool animated) {
  QVBaseViewController::viewWillDisappear(animated);
  // The read mark of a message goes on: the tap that sent it may be what
  // pushes the screen over this one.
  cancelListRequest(List::kPublic);
  cancelListRequest(List::kPersonal);
}

// Gives up a list's running request. The generation is raised before the client is told, so a
// callback that the cancelling sets off, or a reply already on its way, finds its number out of
// date and returns. Such a callback no longer does its own tidying, which is why the spinner and
// the footer are put right here.
void QVNotificationViewController::cancelListRequest(List list) {
  const bool isPublic = list == List::kPublic;
  ++(isPublic ? publicGeneration_ : personGeneration_);
  QVHTTPClient::defaultClient()->cancelRequestForKey(std::string(isPublic ? kPublicRequestKey : kPersonRequestKey));
  // Whatever the cancelled request was waiting for ends here.
  endListRequest(list);
  // Without this step a load-more that was cancelled would leave iPageNum_ one too high and the
  // next pull would skip a page. The public list has no footer.
  if (!isPublic && iPersonLoadMoreControl_ && iPersonLoadMoreControl_->loadMoring()) stepBackLoadMore();
}

// Undoes the increment of loadMoreControlDidLoadding: if page 3 failed, the number returns to 2
// and the next pull asks for 3 again. It does not go below 1.
void QVNotificationViewController::stepBackLoadMore() {
  // The same page again on the next pull, from a footer ready for it.
  iPageNum_ = std::max(1, iPageNum_ - 1);
  iPersonLoadMoreControl_->endLoadMore(true);
}

void QVNotificationViewController::scrollToPage(int page) {
  iContentScrollView_->setContentOffset_animated(pf::Point{iContentScrollView_->frame().width() * page, 0}, true);
}

// Runs for a tap on the control and once from viewDidLoad. The index is read from the control, so
// the argument is not needed.
void QVNotificationViewController::segmentedControlValueChanged(pf::ui::Control*) {
  const int index = iSegmentSwitch_ ? iSegmentSwitch_->selectedSegmentIndex() : iCurSegIndex_;
  iCurSegIndex_ = index;
  pf::Weak<QVNotificationViewController> weak = self<QVNotificationViewController>();
  if (index == 0) {
    cancelListRequest(List::kPersonal);
    scrollToPage(0);
    // The request waits kRequestDelay after the scroll starts. The block holds the screen weakly,
    // so a screen closed in the meantime is not kept alive and nothing is asked.
    pf::DispatchQueue::main()->after(kRequestDelay, [weak] {
      if (auto screen = weak.lock()) screen->changeRequestPublicData();
    });
  } else if (index == 1) {
    if (loggedIn()) {
      cancelListRequest(List::kPublic);
      scrollToPage(1);
      pf::DispatchQueue::main()->after(kRequestDelay, [weak] {
        if (auto screen = weak.lock()) screen->changeRequestPersonData();
      });
    } else {
      // The personal list needs an account: without one the page is still turned, but the tip with
      // the login button stands there and no request is sent.
      scrollToPage(1);
      createErrTipView(true);
    }
  }
}

void QVNotificationViewController::changeRequestPublicData() { requestPublicData(false); }

// Starts the personal list over. Version 0 goes with page 1; the version that the reply brings is
// used for the pages after it.
void QVNotificationViewController::changeRequestPersonData() {
  iPageNum_ = 1;
  iRequestVersionTime_ = 0;
  requestPersonalData_LoadingMore(false, false);
}

// On a pull to refresh the refresh control already shows the progress, so the loading picture is
// left out.
void QVNotificationViewController::requestPublicData(bool refresh) {
  if (!refresh) showLoadingGIF();
  hideInformation();
  const pf::Dictionary params{{"action", "getPublicMessageInfoList"}, {"referType", referType_}};
  pf::Weak<QVNotificationViewController> weak = self<QVNotificationViewController>();
  // Copied into both callbacks and compared there; cancelListRequest makes the copy out of date by
  // raising the field.
  const uint64_t generation = publicGeneration_;
  auto client = QVHTTPClient::defaultClient();
  auto request = client->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [weak, generation](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        auto screen = weak.lock();
        if (!screen || generation != screen->publicGeneration_) return;
        const pf::Dictionary* reply = result.dictionary();
        if (reply && statusCode(*reply) == 0) {
          // The request ends once the list is in place.
          screen->digestPublicReply(dataOf(*reply));
          return;
        }
        // A refusal, and an answer that is no envelope at all.
        screen->showListFailure(List::kPublic, kServerFailureText, QVLoadEnd::Failed);
        screen->endListRequest(List::kPublic);
      },
      [weak, generation](pf::net::Request& request, const pf::Dictionary& error) {
        auto screen = weak.lock();
        if (!screen || generation != screen->publicGeneration_) return;
        // A cancelled request was given up on purpose and shows nothing.
        if (!request.isCancelled()) {
          screen->showListFailure(List::kPublic, kNetworkFailureText,
                                  QVInformationView::loadEndForClientCode(error.get("code").intValue()));
        }
        screen->endListRequest(List::kPublic);
      });
  // Filed under the same key that cancelListRequest uses, which is how a switch or leaving the
  // screen reaches the running request.
  client->setRequest_forKey(request, std::string(kPublicRequestKey));
}

void QVNotificationViewController::digestPublicReply(const pf::Dictionary& data) {
  // The public list comes whole, however long: its records, their rows and
  // their grouping by day are made on a queue of their own, so thousands of
  // messages cost the main thread only putting the list in place (the
  // table makes the rows that come into view).
  struct Digest {
    std::vector<pf::Ref<QVNotification>> messages;
    std::vector<QVNotificationSection> sections;
    int64_t unread = 0;
  };
  // Created on the first call and never destroyed. Being serial, it works through one digest at a
  // time, so two replies cannot file the same new message side by side.
  static const auto* queue =
      new pf::Ref<pf::DispatchQueue>(pf::DispatchQueue::createSerial("QVNotificationViewController.digest"));
  pf::Weak<QVNotificationViewController> weak = self<QVNotificationViewController>();
  const uint64_t generation = publicGeneration_;
  // The clock is read here and passed along, so the day grouping does not depend on how long the
  // work waits in the queue.
  const double at = now();
  (*queue)->async([weak, generation, data, at] {
    // The result is gathered in an object of its own. The screen's fields are touched again only
    // in the block sent to the main queue, after the generation has been checked there.
    auto done = std::make_shared<Digest>();
    auto database = QVDatabaseManager::defaultManager();
    int64_t read = 0;
    // The new messages' rows in one transaction: one journal sync for a
    // reply of a thousand rather than one each; the filed ones' states read
    // in one query, not two for each message.
    QVPerformInTransaction([&] {
      auto filed = QVNotificationReadStates();
      for (const auto& entry : entriesOf(data)) {
        auto notification = QVNotification::notificationWithInfo(entry);
        if (!notification) continue;
        const std::string id = notification->iNotificationId().utf8();
        if (auto known = filed.find(id); known != filed.end()) {
          // The device's own read state wins over the server's.
          notification->setIStatus(known->second ? 1 : 0);
          read += known->second ? 1 : 0;
        } else {
          database->insertNotificationToTable(notification);
          // Added to the map at once, so a second entry with the same id in this reply is treated
          // as filed and not inserted again. The message itself is still listed twice.
          filed.emplace(id, notification->iStatus() == 1);
        }
        done->messages.push_back(notification);
      }
      return true;
    });
    // Read counts the messages whose filed state was read: five messages with two of them filed as
    // read leave 3 unread.
    done->unread = int64_t(done->messages.size()) - read;
    done->sections = QVNotificationSections::sortedDataFromArray(done->messages, at);
    pf::DispatchQueue::main()->async([weak, generation, done] {
      auto screen = weak.lock();
      // Cancelled meanwhile (a switch, leaving): the rows are filed, the
      // screen shows nothing of them.
      if (!screen || generation != screen->publicGeneration_) return;
      // Messages and sections are replaced together, before showList reloads the table from the
      // sections.
      screen->iPublicData_ = std::move(done->messages);
      screen->publicSections_ = std::move(done->sections);
      // This replaces the stored count; later taps on unread rows lower it one by one.
      QVGlobal::setPublicNotificationUnReadNum(done->unread);
      if (screen->iPublicData_.empty()) {
        screen->createErrTipView(false);
      } else {
        screen->showList(List::kPublic);
      }
      screen->endListRequest(List::kPublic);
    });
  });
}

// Asks for page iPageNum_ as at iRequestVersionTime_; the caller sets both first. The flags say
// how the reply is used: a load-more adds to the list, anything else replaces it. With neither
// flag set the loading picture is shown, as no control shows progress then.
void QVNotificationViewController::requestPersonalData_LoadingMore(bool refresh, bool loadingMore) {
  if (!refresh && !loadingMore) showLoadingGIF();
  hideInformation();
  const pf::Dictionary params{{"action", "getPersonalMessageInfoList"},
                              {"pageNo", iPageNum_},
                              {"pageSize", kPageSize},
                              {"versionTime", iRequestVersionTime_},
                              {"referType", referType_}};
  pf::Weak<QVNotificationViewController> weak = self<QVNotificationViewController>();
  const uint64_t generation = personGeneration_;
  auto client = QVHTTPClient::defaultClient();
  auto request = client->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [weak, generation, refresh, loadingMore](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        auto screen = weak.lock();
        if (!screen || generation != screen->personGeneration_) return;
        const pf::Dictionary* reply = result.dictionary();
        if (reply && statusCode(*reply) == 0) {
          screen->digestPersonalReply(dataOf(*reply), refresh, loadingMore);
        } else {
          screen->showListFailure(List::kPersonal, kServerFailureText, QVLoadEnd::Failed);
          // The footer is still waiting and the page number is one ahead; a failed first page has
          // neither to undo.
          if (loadingMore) screen->stepBackLoadMore();
        }
        screen->endListRequest(List::kPersonal);
      },
      [weak, generation, loadingMore](pf::net::Request& request, const pf::Dictionary& error) {
        auto screen = weak.lock();
        if (!screen || generation != screen->personGeneration_) return;
        if (!request.isCancelled()) {
          screen->showListFailure(List::kPersonal, kNetworkFailureText,
                                  QVInformationView::loadEndForClientCode(error.get("code").intValue()));
        }
        // Needed whatever ended the request, so it stands outside the check for a cancelled one.
        if (loadingMore) screen->stepBackLoadMore();
        screen->endListRequest(List::kPersonal);
      });
  client->setRequest_forKey(request, std::string(kPersonRequestKey));
}

// Takes over one page of personal messages. The version is stored here but used by the next
// load-more, so later pages are asked against the state that the latest reply described.
void QVNotificationViewController::digestPersonalReply(const pf::Dictionary& data, bool refresh, bool loadingMore) {
  iVersionTime_ = data.get("versionTime").integerValue();
  iPersonNotificationTotalCount_ = data.get("count").intValue();
  const auto entries = entriesOf(data);
  // Entries of a first page replace the messages held; those of a load-more are added behind them.
  if (!entries.empty() && (refresh || !loadingMore)) iPersonalData_.clear();
  for (const auto& entry : entries) {
    if (auto notification = QVPersonNotification::notificationWithInfo(entry)) iPersonalData_.push_back(notification);
  }
  // The footer is told whether more remains: 40 messages held of a count of 45 gives true, 45 of
  // 45 gives false.
  iPersonLoadMoreControl_->endLoadMore(int64_t(iPersonalData_.size()) < iPersonNotificationTotalCount_);
  // The whole list is grouped again, not just the new page, because a page can begin in the middle
  // of a day that already has a section.
  regroup(List::kPersonal);
  if (iPersonalData_.empty()) {
    createErrTipView(false);
  } else {
    showList(List::kPersonal);
  }
}

// Puts a filled list on show in place of the tip. The list's sections must be up to date before
// this call, since reloadData makes the table ask for them.
void QVNotificationViewController::showList(List list) {
  removeErrorTipView();
  const bool isPublic = list == List::kPublic;
  auto& table = isPublic ? iTableView_ : iPersonNotificationTableView_;
  auto& refresh = isPublic ? iRefreshControl_ : iPersonRefreshControl_;
  table->setHidden(false);
  refresh->setHidden(false);
  table->reloadData();
}

// Rows already loaded stay on the screen and the failure is a passing tip of 1.5 seconds. With
// nothing loaded, an information view takes the list's place and the empty table is hidden with
// its refresh control.
void QVNotificationViewController::showListFailure(List list, const pf::String& text, QVLoadEnd end) {
  const bool isPublic = list == List::kPublic;
  const bool hasRows = isPublic ? !iPublicData_.empty() : !iPersonalData_.empty();
  if (hasRows) {
    showTips_hideAfterDelay(text, 1.5);
    return;
  }
  // Remembered for informationView_informationType, which is not told which list its retry is for.
  failedList_ = list;
  if (auto information = showInforamtion_withTip(QVInformationView::typeForLoadEnd(end), text)) {
    information->setCanTouchThrough(true);
  }
  (isPublic ? iTableView_ : iPersonNotificationTableView_)->setHidden(true);
  (isPublic ? iRefreshControl_ : iPersonRefreshControl_)->setHidden(true);
}

void QVNotificationViewController::informationView_informationType(QVInformationView&, unsigned) {
  // Asked again (the button, or the network back): the list that failed,
  // from its first page, with the loading picture meanwhile.
  hideInformation();
  if (failedList_ == List::kPublic) {
    requestPublicData(false);
  } else {
    changeRequestPersonData();
  }
}

// Common end of a list request, also reached from cancelListRequest. The control is null before
// viewDidLoad and may not be refreshing at all, so both are checked.
void QVNotificationViewController::endListRequest(List list) {
  auto& refresh = list == List::kPublic ? iRefreshControl_ : iPersonRefreshControl_;
  if (refresh && refresh->isRefreshing()) refresh->endRefreshing();
  hideLoadingGIF();
}

void QVNotificationViewController::refreshControlDidLoadding(QVRefreshControl& control) {
  control.beginRefreshing();
  // Both refresh controls report here and are told apart by their address.
  if (&control == iRefreshControl_.get()) {
    requestPublicData(true);
  } else {
    // A pull starts over from page 1 without a version, like changeRequestPersonData, but keeps
    // the rows in view by passing the refresh flag.
    iPageNum_ = 1;
    iRequestVersionTime_ = 0;
    requestPersonalData_LoadingMore(true, false);
  }
}

void QVNotificationViewController::loadMoreControlDidLoadding(QVLoadMoreControl& control) {
  if (int64_t(iPersonalData_.size()) >= iPersonNotificationTotalCount_) {
    // Nothing more to ask for: the footer may not wait for a reply.
    control.endLoadMore(false);
    return;
  }
  // Raised before the request, which reads it; if the request fails or is cancelled,
  // stepBackLoadMore lowers it again.
  ++iPageNum_;
  // If page 1 was answered with version 500, page 2 is asked with 500, so both pages are cut from
  // the same state of the list.
  iRequestVersionTime_ = iVersionTime_;
  requestPersonalData_LoadingMore(false, true);
}

// Called when the login opened by gotoLogin succeeds, as that one passes this screen as its
// delegate. The tip goes first, then the personal list loads from page 1.
void QVNotificationViewController::loginViewControllerDidSuccessLogin(QVH5LoginViewController&) {
  removeErrorTipView();
  pf::Weak<QVNotificationViewController> weak = self<QVNotificationViewController>();
  pf::DispatchQueue::main()->after(kRequestDelay, [weak] {
    if (auto screen = weak.lock()) screen->changeRequestPersonData();
  });
}

// -- Sections and rows.

std::vector<QVNotificationSection> QVNotificationViewController::sortedDataFromArray() const {
  return QVNotificationSections::sortedDataFromArray(iPublicData_, now());
}

std::vector<QVNotificationSection> QVNotificationViewController::sortedDataFromPersonArray() const {
  return QVNotificationSections::sortedDataFromPersonArray(iPersonalData_, now());
}

// The table callbacks go through this function, so one set of them serves both lists. The
// reference points into the screen and is good until that list is grouped again.
const std::vector<QVNotificationSection>& QVNotificationViewController::sectionsOf(
    const pf::ui::TableView& table) const {
  return isPublicTable(table) ? publicSections_ : personalSections_;
}

void QVNotificationViewController::regroup(List list) {
  if (list == List::kPublic) {
    publicSections_ = sortedDataFromArray();
  } else {
    personalSections_ = sortedDataFromPersonArray();
  }
}

std::optional<int64_t> QVNotificationViewController::numberOfSectionsInTableView(pf::ui::TableView& table) {
  return int64_t(sectionsOf(table).size());
}

int64_t QVNotificationViewController::tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) {
  const auto& sections = sectionsOf(table);
  return section >= 0 && size_t(section) < sections.size() ? int64_t(sections[size_t(section)].messages.size()) : 0;
}

// Fills a cell for display and for measuring alike, so the measured height fits what is shown. The
// caller must have checked the row. The width is set before the text, because setting the text
// measures it against the cell's width.
void QVNotificationViewController::configureCell(QVNotificationCell& cell, const pf::ui::TableView& table,
                                                 const QVNotificationSection& section, int64_t row) const {
  const auto& message = section.messages[size_t(row)];
  pf::Rect frame = cell.frame();
  frame.size.width = table.bounds().width();
  cell.setFrame(frame);
  cell.setNotificationInfo(message->iTitle());
  cell.setRead(message->iStatus() != 0);
  // Set for read and unread alike, since a reused cell still has the colour of its former row.
  cell.changeNotificationTitleColor(message->iStatus() != 0 ? readColor() : pf::gfx::Color::blackColor());
  cell.iTimeLabel()->setText(size_t(row) < section.times.size() ? section.times[size_t(row)] : std::string());
  // The last row of a section gets a darker line across the whole width, the others a light one
  // inset by 10 on both sides. The cell's layoutSubviews keeps that x and derives the width from
  // it.
  const bool last = size_t(row) + 1 == section.messages.size();
  const double height = cell.height();
  if (last) {
    cell.imagView()->setFrame(pf::makeRect(0, height - 0.5, frame.width(), 0.5));
    cell.imagView()->setBackgroundColor(QVColorFromHexString(std::string("#c8c8c8")));
  } else {
    cell.imagView()->setFrame(pf::makeRect(10, height - 0.5, frame.width() - 20, 0.5));
    cell.imagView()->setBackgroundColor(grey(233));
  }
}

pf::Ref<pf::ui::TableViewCell> QVNotificationViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  auto cell = pf::cast<QVNotificationCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = pf::make<QVNotificationCell>(&QVNotificationCell::initWithStyle_reuseIdentifier,
                                        pf::ui::TableViewCellStyle::Default, std::string(kCellIdentifier));
  }
  const auto& sections = sectionsOf(table);
  // A path outside the sections gets the cell unfilled, since the table must be handed a cell.
  if (!holds(sections, path)) {
    return cell;
  }
  configureCell(*cell, table, sections[size_t(path.section)], path.row);
  return cell;
}

std::optional<double> QVNotificationViewController::tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                                                     const pf::ui::IndexPath& path) {
  const auto& sections = sectionsOf(table);
  if (!holds(sections, path)) {
    return 0.0;
  }
  // One cell, never put into a table, is made on first use and filled again for each measurement,
  // so measuring builds no new views.
  if (!sizingCell_) {
    sizingCell_ = pf::make<QVNotificationCell>(&QVNotificationCell::initWithStyle_reuseIdentifier,
                                               pf::ui::TableViewCellStyle::Default, std::string(kCellIdentifier));
  }
  configureCell(*sizingCell_, table, sections[size_t(path.section)], path.row);
  return sizingCell_->height();
}

std::optional<double> QVNotificationViewController::tableView_estimatedHeightForRowAtIndexPath(
    pf::ui::TableView&, const pf::ui::IndexPath&) {
  // Rows are measured as they show: a list of thousands is not laid out
  // before its first frame.
  return kEstimatedRowHeight;
}

std::optional<double> QVNotificationViewController::tableView_heightForHeaderInSection(pf::ui::TableView&, int64_t) {
  return kHeaderHeight;
}

std::optional<double> QVNotificationViewController::tableView_heightForFooterInSection(pf::ui::TableView&, int64_t) {
  return 0.01;
}

pf::Ref<pf::ui::View> QVNotificationViewController::tableView_viewForHeaderInSection(pf::ui::TableView& table,
                                                                                   int64_t section) {
  const auto& sections = sectionsOf(table);
  const double width = view()->frame().width();
  auto header = pf::make<QVSectionTitleView>(&QVSectionTitleView::initWithFrame,
                                             pf::makeRect(0, 0, width, kHeaderHeight));
  if (section >= 0 && size_t(section) < sections.size()) header->setITitle(sections[size_t(section)].key);
  // Half a point high along the header's lower edge, in the same colour as the line under a
  // section's last row.
  auto line = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame, pf::makeRect(0, kHeaderHeight - 0.5, width, 0.5));
  line->setBackgroundColor(QVColorFromHexString(std::string("#c8c8c8")));
  header->addSubview(line);
  return header;
}

// Marks the message read if it was not, repaints its row and opens its target. A message already
// read skips the marking, so a second tap lowers no count and sends nothing.
void QVNotificationViewController::tableView_didSelectRowAtIndexPath(pf::ui::TableView& table,
                                                                    const pf::ui::IndexPath& path) {
  const auto& sections = sectionsOf(table);
  if (!holds(sections, path)) {
    return;
  }
  // Held by its own reference, so it stays alive if the sections are replaced while the calls
  // below run.
  const auto message = sections[size_t(path.section)].messages[size_t(path.row)];
  const bool isPublic = isPublicTable(table);
  if (message->iStatus() == 0) {
    // The record is shared between the plain list and its sections, so a later regrouping or a
    // reused cell sees the new state as well.
    message->setIStatus(1);
    if (isPublic) {
      // The public state is filed on the device, where digestPublicReply finds it and prefers it
      // to the server's at the next load.
      QVDatabaseManager::defaultManager()->modifyNotificationState_state(message->iNotificationId().utf8(), 1);
      const int64_t unread = QVGlobal::getPublicNotificationUnReadNum();
      // A count already at 0 stays there instead of going negative.
      if (unread > 0) QVGlobal::setPublicNotificationUnReadNum(unread - 1);
    } else {
      updatePersonNotificationState(*message);
      const int64_t unread = QVGlobal::getPersonNotificationUnReadNum();
      if (unread > 0) QVGlobal::setPersonNotificationUnReadNum(unread - 1);
    }
    // Told after the count has been lowered, so a delegate that reads it gets the new number.
    tellDelegate();
  }
  // The row is repainted in place without a reload, as a new colour does not change its height.
  // There is no cell when the row is not on the screen.
  if (auto cell = pf::cast<QVNotificationCell>(table.cellForRowAtIndexPath(path))) {
    cell->setRead(true);
    cell->changeNotificationTitleColor(readColor());
  }
  NavToOtherControllerWithPramas_andType(message->parameters(), message->iType());
}

void QVNotificationViewController::tellDelegate() {
  if (auto delegate = iNotDelegate_.lock()) delegate->updateNotificationNum();
}

// Tells the server that a personal message was read. Without a login it opens the login screen
// instead, with no delegate, so this list is not reloaded afterwards.
void QVNotificationViewController::updatePersonNotificationState(const QVNotification& notification) {
  if (!loggedIn()) {
    auto login = QVNavigation::openLoginViewControllerWithDelegate_FormType(nullptr, 0);
    if (login) presentViewController_animated_completion(login, true, nullptr);
    return;
  }
  const pf::Dictionary params{{"action", "updatePersonalMessageStatus"},
                              {"id", pf::Value(notification.iNotificationId()).integerValue()},
                              {"type", int64_t(notification.iType())},
                              {"ascription ", 2}};
  // Holds nothing of the screen: the mark must reach the server after the
  // screen went.
  auto client = QVHTTPClient::defaultClient();
  auto request = client->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        const pf::Dictionary* reply = result.dictionary();
        if (!reply) return;
        // The outcome is just logged: the row and the count have already changed and are not
        // turned back on a refusal.
        if (statusCode(*reply) == 0) {
          pf::logInfo(kLog, "消息状态更新成功");
        } else {
          pf::logInfo(kLog, "%@", dataOf(*reply).get("message"));
        }
      },
      [](pf::net::Request&, const pf::Dictionary&) {});
  // Has a key of its own, so cancelling either list by its key does not reach it.
  client->setRequest_forKey(request, std::string(kStateRequestKey));
}

// Maps a message's type to the screen it opens, reading the parameters that this type needs. A
// type not listed gives null.
pf::Ref<pf::ui::ViewController> QVNotificationViewController::controllerForMessage(const pf::Dictionary& params,
                                                                                   unsigned type) {
  const pf::Value productId = params.get("productId");
  pf::logInfo(kLog, "parameters %@, productId of kind %@", pf::Value(params),
              productId.isNil() ? std::string("nil") : std::string(productId.string() ? "text" : "number"));
  // The id may come as text or as a number; integerValue takes either, and the detail screen gets
  // it as text.
  const std::string product = std::to_string(productId.integerValue());
  switch (type) {
    case 1:
      return QVNavigation::openListPage_title_referType(params.get("columnCode"), params.get("name").stringValue(),
                                                        14);
    case 2: return QVNavigation::openDetailViewControllerWithProductId_From(product, 25);
    case 5:
      return QVNavigation::openAnnouncePage_title_time(params.get("blockCode"), params.get("name").stringValue(),
                                                       pf::String(QVUtility::timeFromTimestamp(now())));
    case 8: return QVNavigation::openDetailViewControllerWithProductId_From(product, 0);
    case 9: {
      const long reviewId = long(params.get("bookReviewId").integerValue());
      const pf::Value replyId = params.get("replyId");
      // With a replyId in the parameters the review is opened through the call that takes the
      // reply too; without one, the review alone.
      if (!replyId.isNil()) return QVNavigation::openBookReviewsDetailWithReviewId_replyId_from(reviewId, replyId, 13);
      return QVNavigation::openBookReviewsDetailWithReviewId_from(reviewId, 13);
    }
    case 10:
      return QVNavigation::openBookReviewsDetailWithReviewId_from(long(params.get("bookReviewId").integerValue()), 14);
    default: return nullptr;
  }
}

void QVNotificationViewController::NavToOtherControllerWithPramas_andType(const pf::Dictionary& params,
                                                                         unsigned type) {
  auto controller = controllerForMessage(params, type);
  // A message with no target is still marked read by the tap, but the screen stays.
  if (!controller) return;
  QVControllerManager::shareManager()->navigateTo_parent(controller, self<pf::ui::ViewController>());
}

// -- The tip.

void QVNotificationViewController::createErrTipView(bool withLoginButton) {
  // An existing tip is used again: its text is the same in both cases, so only the button is
  // switched. It is brought to the front because views added since may cover it.
  if (iErrorTipView_) {
    iErrorTipView_->iButton()->setHidden(!withLoginButton);
    view()->bringSubviewToFront(iErrorTipView_);
    return;
  }
  iErrorTipView_ = QVErrorTipView::viewWithFrame(view()->bounds());
  iErrorTipView_->iCueImageView()->setImage(QVUtility::getImage(kEmptyImageKey));
  iErrorTipView_->iTipLabel()->setText(kEmptyText);
  iErrorTipView_->iTipLabel()->setFont(QVFont::systemFontOfSize(12));
  iErrorTipView_->iButton()->setTitle_forState(kLoginTitle, pf::ui::ControlStateNormal);
  iErrorTipView_->iButton()->setHidden(!withLoginButton);
  // The action is attached even while the button is hidden, so a later call can simply show it.
  iErrorTipView_->iButton()->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVNotificationViewController::gotoLogin), pf::ui::ControlEventTouchUpInside);
  view()->addSubview(iErrorTipView_);
}

void QVNotificationViewController::removeErrorTipView() {
  if (!iErrorTipView_) return;
  iErrorTipView_->removeFromSuperview();
  // Cleared so that createErrTipView builds a new one next time instead of bringing a removed view
  // to the front.
  iErrorTipView_ = nullptr;
}

// Passes this screen as the delegate, which brings loginViewControllerDidSuccessLogin back here to
// load the personal list.
void QVNotificationViewController::gotoLogin(pf::ui::Button*) {
  auto login = QVNavigation::openLoginViewControllerWithDelegate_FormType(self(), 0);
  if (login) presentViewController_animated_completion(login, true, nullptr);
}
