/*
 * Adds the scripted steps that open the personal centre's screens in turn and bring each to the
 * state its picture needs. A step's show callback prepares data at the bookstore, opens a screen
 * and waits until its loading ends; it returns false when that state cannot be reached. A leave
 * callback pops the screens and puts back what the step changed. The steps share one
 * PersonalScene, so their order matters: later ones read the screens, flags and tokens that
 * earlier ones stored.
 */
#include "personal/personal_tour.h"

#include <algorithm>
#include <memory>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_navigation.h"
#include "app/screens/qv_tour.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "personal/qv_collection_book_view_controller.h"
#include "personal/qv_experience_detail_view_controller.h"
#include "personal/qv_more_view_controller.h"
#include "personal/qv_my_note_view_controller.h"
#include "personal/qv_notification_view_controller.h"
#include "personal/qv_person_history_view_controller.h"
#include "personal/qv_person_note_detail_view_controller.h"
#include "personal/qv_suggestion_view_controller.h"
#include "platform/core/value.h"
#include "platform/core/json.h"
#include "platform/core/pf_string.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/value_controls.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "service/qv_command.h"
#include "ui/qv_menu_sheet.h"

namespace {

// What the personal steps opened, for the steps after them.
struct PersonalScene {
  pf::Ref<QVNotificationViewController> messages;
  // Kept apart from messages, which is dropped when the login step is left: the flag still tells
  // the step after it that a messages screen did open.
  bool messagesOpen = false;
  bool favouritesOpen = false;
  // Holds the empty list until the following step is left, although the screen itself is popped
  // before that.
  pf::Ref<QVCollectionBookViewController> noFavourites;
  pf::Ref<QVMyNoteViewController> notes;
  pf::Ref<QVPersonHistoryViewController> history;
  // The reader's token while a newcomer's stands in for it.
  std::optional<std::string> readersToken;
  pf::Ref<QVMoreViewController> more;
  // The login state and token as the logged-out step found them, for putting the reader back
  // afterwards.
  bool wasLoggedIn = false;
  std::string token;
  pf::Ref<QVSuggestionViewController> form;
};

// Favourites of the tour's reader, taken away first and put in after.
constexpr int64_t kFavourites[] = {10004, 10003, 10002, 10001};

// The navigation stack of the tab at index 3. It can be null, so the steps that begin a group test
// it before they push.
pf::Ref<pf::ui::NavigationController> personal() { return QVTourTab(3); }

void popPersonal(QVTour& tour) {
  personal()->popToRootViewControllerAnimated(false);
  QVTourSettle(tour, "the personal centre");
}

// The segment becomes iCurSegIndex: 0 is the public list, 1 the reminders. The result is null when
// no screen could be made, and then nothing is pushed.
pf::Ref<QVNotificationViewController> openMessages(int segment) {
  auto screen = QVControllerManager::shareManager()->controllerWithClassName_parameter(
      "QVNotificationViewController", pf::Value(pf::Dictionary{{"iCurSegIndex", segment}, {"referType", "personal"}}));
  if (screen) personal()->pushViewController_animated(screen, false);
  return pf::cast<QVNotificationViewController>(screen);
}

// The list's request goes out after half a second; its reply comes from
// the bookstore in real time.
void awaitReply(QVTour& tour, const pf::Ref<QVNotificationViewController>& messages) {
  // The first wait covers the delay before the request, the second lasts until the reply is in.
  // With the second alone, a screen that has not sent its request yet would pass for a loaded one.
  QVTourSettle(tour, "the personal centre");
  if (messages) QVTourSettle(tour, "!messages->isLoadding()", [&] { return !messages->isLoadding(); });
}

// Pushed, and its first page in from the bookstore (in real time).
void openPushed(QVTour& tour, const pf::Ref<pf::ui::ViewController>& screen, const std::function<bool()>& loading) {
  // The loading callback must ask the live screen, as it is what ends the wait; the callers pass a
  // lambda that holds its screen by value.
  personal()->pushViewController_animated(screen, false);
  QVTourSettle(tour, "the personal centre");
  QVTourSettle(tour, "!loading()", [&] { return !loading(); });
}

// Makes the screen without pushing it: both favourites steps test the result for null and then
// hand it to openPushed.
pf::Ref<QVCollectionBookViewController> favouritesScreen() {
  return pf::cast<QVCollectionBookViewController>(QVNavigation::openCollectionViewControllerFromType(3));
}

// Notes as the reader's sync uploads them, on top of what a former tour left.
void uploadNotes(QVTour& tour) {
  // The count takes that many entries from the front of the two text arrays below, so it must not
  // exceed three: book 10003 gets the first two notes, book 10001 all three.
  const struct {
    int64_t id;
    int count;
  } noted[] = {{10003, 2}, {10001, 3}};
  for (const auto& book : noted) {
    const pf::Value state = tour.post({{"action", "getBookCloudSyncReadInfo"}, {"productId", book.id}, {"versionTime", 0}});
    const pf::Value data = state.dictionary() ? state.dictionary()->get("data") : pf::Value();
    // The version read here goes back with the update below, so the state has to be fetched first.
    // A reply without data gives 0.
    const int64_t version = data.dictionary() ? data.dictionary()->get("versionTime").integerValue() : 0;
    pf::Array notes;
    const char* passages[] = {"学而时习之，不亦说乎？有朋自远方来，不亦乐乎？", "温故而知新，可以为师矣。",
                              "三人行，必有我师焉。择其善者而从之，其不善者而改之。"};
    const char* comments[] = {"温习与朋友，都是乐事。", "", "处处可学。"};
    for (int i = 0; i < book.count; ++i) {
      // Each note covers 20 characters and starts 40 after the one before, so the spans stay
      // apart: 0 to 20, 40 to 60, 80 to 100. The second note has an empty noteInfo, which puts a
      // passage without a remark among the others.
      notes.add(pf::Dictionary{{"chaptersIndex", 0},
                               {"characterStartIndex", i * 40},
                               {"characterEndIndex", i * 40 + 20},
                               {"callOutInfo", passages[i]},
                               {"noteInfo", comments[i]},
                               {"status", 1},
                               {"clientOperateTime", pf::Date::now().timeIntervalSince1970()}});
    }
    // The notes travel as JSON text inside the request, not as an array, and an empty list is sent
    // if they cannot be written. The bookmark list stays empty, since these steps show notes.
    tour.post({{"action", "updateBookCloudSyncReadInfo"},
               {"productId", book.id},
               {"versionTime", version},
               {"markInfo", "[]"},
               {"noteInfo", pf::jsonString(pf::Value(notes)).value_or("[]")}});
  }
}

// Used twice, first under the reader's token and then under a newcomer's. The screen asks for its
// list once pushed, so the wanted token must be set before this call. Null means that no screen
// was made or pushed.
pf::Ref<QVPersonHistoryViewController> openHistory(QVTour& tour) {
  auto screen = pf::cast<QVPersonHistoryViewController>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
      "QVPersonHistoryViewController", pf::Value(pf::Dictionary{{"referType", "personal"}})));
  if (!screen) return nullptr;
  personal()->pushViewController_animated(screen, false);
  QVTourSettle(tour, "the personal centre");
  QVTourSettle(tour, "!screen->isListLoading()", [&] { return !screen->isListLoading(); });
  return screen;
}

// A newcomer's token: a new account starts without a history at the
// bookstore. Empty when it could not log in.
std::string newcomersToken(QVTour& tour) {
  // The reply to the registration is not read: the login that follows decides alone whether there
  // is a token.
  tour.post({{"action", "register"}, {"userName", "new-tour-reader"}, {"passWord", "new-tour-pass"}});
  const pf::Value login = tour.post({{"action", "login"}, {"userName", "new-tour-reader"}, {"passWord", "new-tour-pass"},
                                     {"deviceSerialNo", QVUtility::getSecureUDID()}});
  const pf::Value data = login.dictionary() ? login.dictionary()->get("data") : pf::Value();
  // A reply that is no dictionary, or one without data, ends in an empty text, which the caller
  // takes as a failed login.
  return data.dictionary() ? data.dictionary()->get("token").stringValue().utf8() : std::string();
}

// The tab shown anew, as after a visit to the shelf.
void reappear(QVTour& tour) {
  // Going to tab 0 first makes the return to tab 3 a real change of tabs, so the personal tab
  // appears again and can take up the changed login state.
  QVTourTabs()->setSelectedIndex(0);
  QVTourSettle(tour, "the personal centre");
  QVTourTabs()->setSelectedIndex(3);
  personal()->popToRootViewControllerAnimated(false);
  QVTourSettle(tour, "the personal centre");
}

// Fixes the tab to 3 and swaps two arguments: the picture comes first here, while QVTourAction
// takes the screen first.
QVTourStep step(const char* picture, const char* screen, const char* state, std::function<bool(QVTour&)> show,
                std::function<void(QVTour&, bool)> leave = nullptr, bool needsPrevious = false) {
  return QVTourAction(3, screen, picture, state, std::move(show), std::move(leave), needsPrevious);
}

}  // namespace

void registerPersonalTour() {
  // The callbacks that need the scene each hold a copy of this pointer, so it lives on after this
  // function returns, for as long as the steps are kept.
  auto s = std::make_shared<PersonalScene>();
  // Passed as needsPrevious by the steps that build on what an earlier one left in the scene, on
  // the screen or at the bookstore.
  const bool goesOn = true;
  QVTourSteps::add({
      // The messages: the public list with its unread marks, the
      // reminders' login tip, then the reminders of a reader who registered
      // and logged in at the bookstore.
      step("14-messages-public.png", "QVNotificationViewController", "messages, the public list",
           [s](QVTour& tour) {
             if (!personal()) return false;
             QVTourTabs()->setSelectedIndex(3);
             QVTourSettle(tour, "the personal centre");
             auto screen = QVControllerManager::shareManager()->controllerWithClassName_parameter(
                 "QVNotificationViewController",
                 pf::Value(pf::Dictionary{{"iCurSegIndex", 0}, {"referType", "personal"}}));
             if (!screen) {
               tour.report("messages: no screen of class QVNotificationViewController in this build");
               return false;
             }
             personal()->pushViewController_animated(screen, false);
             // Set because of the push and not because of the cast below: whatever its type, a
             // screen now lies on the stack and has to be popped later.
             s->messagesOpen = true;
             s->messages = pf::cast<QVNotificationViewController>(screen);
             awaitReply(tour, s->messages);
             return true;
           }),
      step("15-messages-login.png", "QVNotificationViewController", "messages, reminders before login",
           [s](QVTour& tour) {
             if (!s->messages || !s->messages->iSegmentSwitch()) return false;
             s->messages->iSegmentSwitch()->setSelectedSegmentIndex(1);
             // The handler is called directly after the index is set, so the switch to the
             // reminders does not depend on the control reporting a change made from code.
             s->messages->segmentedControlValueChanged(s->messages->iSegmentSwitch().get());
             QVTourSettle(tour, "the personal centre");
             return true;
           },
           [s](QVTour& tour, bool) {
             // Runs whether or not the login tip was shown, because the screen was pushed by the
             // step before. The flag messagesOpen stays set, as the next step still reads it.
             s->messages = nullptr;
             if (s->messagesOpen) popPersonal(tour);
           },
           goesOn),
      step("16-messages-personal.png", "QVNotificationViewController", "messages, the reader's reminders",
           [s](QVTour& tour) {
             if (!s->messagesOpen) return false;
             s->messagesOpen = false;
             // Logged in afresh, as a reader who just registered.
             auto reminders = tour.logIn() ? openMessages(1) : nullptr;
             if (!reminders) return false;
             awaitReply(tour, reminders);
             return true;
           },
           [](QVTour& tour, bool shown) {
             if (shown) popPersonal(tour);
           }),
      // The favourites of the tour's reader (logged in above): none, then
      // four with one removed on the screen.
      step("67-personal-favourites-empty.png", "QVCollectionBookViewController", "favourites, none yet",
           [s](QVTour& tour) {
             if (!personal() || !QVNavigation::isLogin()) return false;
             // The bookstore keeps favourites between runs, so the four that a former tour added
             // are taken away before the screen loads its list.
             for (int64_t id : kFavourites) tour.post({{"action", "deleteFavorite"}, {"productId", id}});
             QVTourTabs()->setSelectedIndex(3);
             auto empty = favouritesScreen();
             if (!empty) {
               tour.report("favourites: no screen of class QVCollectionBookViewController in this build");
               return false;
             }
             openPushed(tour, empty, [empty] { return empty->isListLoading(); });
             s->noFavourites = empty;
             // The assignment doubles as the result: it notes for the next step's leave callback
             // that a screen was opened, and returns true.
             return s->favouritesOpen = true;
           },
           [](QVTour& tour, bool shown) {
             // This also prepares the next step. The empty list is popped first, then the four
             // favourites go in, and the next step opens a new screen that loads them. If the
             // empty list was not shown, nothing is added.
             if (!shown) return;
             personal()->popToRootViewControllerAnimated(false);
             for (int64_t id : kFavourites) tour.post({{"action", "addFavoriteNew"}, {"productId", id}});
           }),
      step("68-personal-favourites.png", "QVCollectionBookViewController", "favourites, the second one removed",
           [](QVTour& tour) {
             auto list = favouritesScreen();
             if (!list) return false;
             openPushed(tour, list, [list] { return list->isListLoading(); });
             // Cells exist once the table has been laid out; without this the lookup of row 1
             // could find none.
             list->iTableView()->layoutIfNeeded();
             auto row = pf::cast<QVCollectionBookCell>(
                 list->iTableView()->cellForRowAtIndexPath(pf::ui::IndexPath::forRow_inSection(1, 0)));
             // Sends the button's own touch event, so the removal runs through the screen's code
             // as it would after a tap. The wait below watches product 10003, the second id in
             // kFavourites, so the row and that id have to be changed together.
             if (row) row->iCollectButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
             QVTourSettle(tour, "the favourite's change", [&] { return !list->isChanging("10003"); });
             return true;
           },
           [s](QVTour& tour, bool) {
             if (s->favouritesOpen) popPersonal(tour);
             s->favouritesOpen = false;
             s->noFavourites = nullptr;
           },
           goesOn),
      // The books with notes synced from the reader, and the notes of one.
      step("69-personal-notes.png", "QVMyNoteViewController", "books with notes",
           [s](QVTour& tour) {
             if (!personal() || !QVNavigation::isLogin()) return false;
             // The upload comes before the screen is made, so that the screen's first request
             // already finds the notes.
             uploadNotes(tour);
             auto notes = pf::cast<QVMyNoteViewController>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
                 "QVMyNoteViewController", pf::Value(pf::Dictionary{{"referType", "personal"}})));
             if (!notes) {
               tour.report("notes: no screen of class QVMyNoteViewController in this build");
               return false;
             }
             openPushed(tour, notes, [notes] { return notes->isListLoading(); });
             s->notes = notes;
             return true;
           }),
      step("69-personal-notes-book.png", "QVPersonNoteDetailViewController", "the notes of one book",
           [s](QVTour& tour) {
             if (s->notes->iDataArr().empty()) return false;
             // Calls the table's delegate method for the first book, as a tap on its row would.
             // The opened screen is not returned, so it is looked up as the top of the stack once
             // the push has settled.
             s->notes->tableView_didSelectRowAtIndexPath(*s->notes->iTableView(), pf::ui::IndexPath::forRow_inSection(0, 0));
             QVTourSettle(tour, "the personal centre");
             auto book = pf::cast<QVPersonNoteDetailViewController>(personal()->topViewController());
             if (book) QVTourSettle(tour, "!book->isListLoading()", [&] { return !book->isListLoading(); });
             return true;
           },
           [s](QVTour& tour, bool) {
             // Popping to the root removes the book's notes and the list under them together.
             if (s->notes) popPersonal(tour);
             s->notes = nullptr;
           },
           goesOn),
      // The reading experience of the tour's reader: its timeline paged to
      // the closing entry (year rows above it), the experience page with its
      // figures, and a newcomer's empty timeline.
      step("80-personal-history.png", "QVPersonHistoryViewController",
           "the reading-experience timeline: year rows and the closing entry",
           [s](QVTour& tour) {
             if (!personal() || !QVNavigation::isLogin()) return false;
             QVTourTabs()->setSelectedIndex(3);
             // Stored in the scene as well, because the two steps after this one depend on it. A
             // null result is stored too, which tells their callbacks that there is no timeline.
             auto history = s->history = openHistory(tour);
             if (!history) {
               tour.report("reading experience: no screen of class QVPersonHistoryViewController in this build");
               return false;
             }
             // Loads further pages until there are none, but at most five, so a long history
             // cannot hold up the tour. Each page must be in before iHasNextPage is asked again.
             for (int i = 0; i < 5 && history->iHasNextPage(); ++i) {
               history->loadMoreControlDidLoadding(*history->iLoadMoreControl());
               QVTourWaitFor(tour, "!history->isListLoading()", [&] { return !history->isListLoading(); });
             }
             QVTourSettle(tour, "the personal centre");
             auto table = history->iTableView();
             table->layoutIfNeeded();
             // The offset that brings the last row to the bottom edge. With a content height of
             // 900, no inset and a table 500 high it is 400; with a content height of 300 it would
             // be -200, and the max below turns that into 0.
             const double bottom = table->contentSize().height + table->contentInset().bottom - table->bounds().height();
             table->setContentOffset(pf::Point{0, std::max(0.0, bottom)});
             QVTourSettle(tour, "the personal centre");
             return true;
           }),
      step("82-personal-experience-page.png", "QVExperienceDetailViewController", "the reading-experience page",
           [s](QVTour& tour) {
             s->history->goToDetaileExprenceDataViewController();
             QVTourSettle(tour, "the personal centre");
             auto page = pf::cast<QVExperienceDetailViewController>(personal()->topViewController());
             if (!page) return false;
             // The page is on screen before its data is, so the picture waits until iShareContent
             // holds a value.
             QVTourSettle(tour, "page->iShareContent().has_value()", [&] { return page->iShareContent().has_value(); });
             return true;
           },
           [s](QVTour& tour, bool) {
             // Removes the page and the timeline beneath it. The scene keeps its history
             // reference, since the newcomer's step takes it as the sign that the timeline can be
             // opened.
             if (s->history) popPersonal(tour);
           },
           goesOn),
      step("81-personal-history-empty.png", "QVPersonHistoryViewController",
           "a newcomer's empty reading-experience timeline",
           [s](QVTour& tour) {
             if (!s->history) return false;
             const std::string token = QVGlobal::getToken().value_or("");
             const std::string newcomers = newcomersToken(tour);
             if (newcomers.empty()) return false;
             // Stored only after the newcomer's login has given a token, so a value here means
             // that the tokens were swapped. The leave callback relies on this to know whether
             // there is anything to undo.
             s->readersToken = token;
             QVGlobal::setToken(newcomers);
             // This second timeline is not put in the scene; the navigation stack holds it until
             // the leave callback pops it.
             return openHistory(tour) != nullptr;
           },
           [s](QVTour& tour, bool) {
             if (s->readersToken) {
               // The newcomer's screen is popped while the newcomer's token is still set, and the
               // reader's token comes back after that.
               popPersonal(tour);
               QVGlobal::setToken(*s->readersToken);
               s->readersToken.reset();
             }
             s->history = nullptr;
           }),
      // The personal tab logged out, then logged in with its counts and the
      // unread badge (the public messages counted from the start), the
      // photo menu over it.
      step("92-personal-tab-logged-out.png", "QVMoreViewController", "the personal tab, logged out",
           [s](QVTour& tour) {
             // The personal tab is the first controller of its stack, so it is taken from there
             // and not made anew.
             s->more = personal() ? pf::cast<QVMoreViewController>(personal()->viewControllers().front()) : nullptr;
             if (!s->more) return false;
             // Both values must be saved before the lines below overwrite them.
             s->wasLoggedIn = QVNavigation::isLogin();
             s->token = QVGlobal::getToken().value_or("");
             QVGlobal::setIsLogin(false);
             QVGlobal::setToken(std::string());
             // Posted after the login flag and the token are cleared, so that whoever hears it
             // reads the logged-out state.
             pf::NotificationCenter::defaultCenter()->postNotificationName(didLogoutNotification);
             reappear(tour);
             return true;
           },
           [s](QVTour&, bool shown) {
             // Gives back the token but not the login flag, which the next step sets itself. A
             // reader who was not logged in before has no token to give back.
             if (shown && s->wasLoggedIn) QVGlobal::setToken(s->token);
           }),
      step("93-personal-tab.png", "QVMoreViewController", "the personal tab, logged in: counts and the unread badge",
           [s](QVTour& tour) {
             // A reader who was logged in needs no new login, as the token came back when the step
             // before was left; otherwise the tour logs in here.
             if (!s->wasLoggedIn && !tour.logIn()) return false;
             QVGlobal::setIsLogin(true);
             // Unread number and update time are reset before the notification and the tab's
             // return, so that the count made for the badge starts from nothing.
             QVGlobal::setPublicNotificationUnReadNum(0);
             QVGlobal::setPublicNotificationUpdateTime(std::string());
             pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
             reappear(tour);
             auto more = s->more;
             // The note count and the badge need not arrive together. The wait asks for both: a
             // note label that no longer shows kNoCount and a badge text that is not empty.
             QVTourSettle(tour, "more->iNoteLabel()->text() != pf::String(QVMoreViewController::kNoCount) && !more->badgeText().empty()", [&] { return more->iNoteLabel()->text() != pf::String(QVMoreViewController::kNoCount) &&
                                         !more->badgeText().empty(); });
             return true;
           },
           nullptr, goesOn),
      step("94-personal-photo-menu.png", "QVMoreViewController", "the avatar's photo menu",
           [s](QVTour& tour) {
             s->more->headerPhotoTapped(nullptr);
             QVTourSettle(tour, "the personal centre");
             return s->more->actionSheet() != nullptr;
           },
           [s](QVTour& tour, bool shown) {
             // The show callback returns true only when the menu exists, so shown also guards the
             // use of actionSheet() here.
             if (shown) {
               s->more->actionSheet()->tappedCancel();
               QVTourSettle(tour, "the personal centre");
             }
             s->more = nullptr;
           },
           goesOn),
      // The feedback form empty and filled in.
      step("95-personal-feedback.png", "QVSuggestionViewController", "the feedback form, empty",
           [s](QVTour& tour) {
             // No parameter is passed, and the screen goes into the scene because the next step
             // fills in the same form.
             s->form = personal() ? pf::cast<QVSuggestionViewController>(
                                        QVControllerManager::shareManager()->controllerWithClassName("QVSuggestionViewController"))
                                  : nullptr;
             if (!s->form) {
               tour.report("the feedback form: no screen of class QVSuggestionViewController in this build");
               return false;
             }
             personal()->pushViewController_animated(s->form, false);
             QVTourSettle(tour, "the personal centre");
             return true;
           }),
      step("96-personal-feedback-filled.png", "QVSuggestionViewController", "the feedback form filled in",
           [s](QVTour& tour) {
             // The text goes in as typed input, so the text view takes the focus first. It gives
             // the focus up before the picture, which puts the keyboard away.
             s->form->iMainTextView()->becomeFirstResponder();
             s->form->iMainTextView()->insertText("夜间模式下目录页的字有点暗，希望能调亮一些。");
             s->form->iTextField()->setText("13812345678");
             s->form->iMainTextView()->resignFirstResponder();
             QVTourSettle(tour, "the personal centre");
             return true;
           },
           [s](QVTour& tour, bool) {
             // Popped here and not after the empty form, because both feedback pictures use one
             // pushed screen.
             if (s->form) popPersonal(tour);
             s->form = nullptr;
           },
           goesOn),
  });
}

// Describes two screens by class name, parameter and tab, with no callbacks of its own;
// QVTourThreeRoutes turns each description into the steps for its routes. The history is marked as
// needing a login, while the public messages are open to everyone.
void registerPersonalRoutesTour() {
  QVTourStep messages;
  messages.screen = "QVNotificationViewController";
  messages.parameter = pf::Value(pf::Dictionary{{"iCurSegIndex", 0}, {"referType", "personal"}});
  messages.tab = 3;
  messages.state = "messages, the public list";
  QVTourSteps::add(QVTourThreeRoutes(messages, "126-personal-messages"));
  QVTourStep history;
  history.screen = "QVPersonHistoryViewController";
  history.parameter = pf::Value(pf::Dictionary{{"referType", "personal"}});
  history.tab = 3;
  history.needsLogin = true;
  history.state = "the reading history under its own bar picture";
  QVTourSteps::add(QVTourThreeRoutes(history, "127-personal-history"));
}
