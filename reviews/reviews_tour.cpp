/*
 * Adds the review community's steps to a picture tour: each step opens a screen, fills it, waits
 * for it to settle, and may have a leave part that puts the app back. Steps of one group share a
 * ReviewsScene through a pointer their lambdas capture, so a later step finds what an earlier one
 * opened. A show part returns false when its screen can't be had, and the leave part is told
 * whether it was shown. Order matters, since several steps work on the page their predecessor left
 * open.
 */
#include "reviews/reviews_tour.h"

#include <algorithm>
#include <memory>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_base_view_controller.h"
#include "app/screens/qv_navigation.h"
#include "app/screens/qv_tour.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "platform/core/key_value.h"
#include "platform/core/pf_string.h"
#include "platform/gfx/color.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "reviews/qv_book_detail_view.h"
#include "reviews/qv_book_review_detail_tool_view.h"
#include "reviews/qv_book_reviews_card_view.h"
#include "reviews/qv_book_reviews_cell.h"
#include "reviews/qv_book_reviews_data_manager.h"
#include "reviews/qv_book_reviews_detail_cells.h"
#include "reviews/qv_book_reviews_detail_navigate_view.h"
#include "reviews/qv_book_reviews_detail_view_controller.h"
#include "reviews/qv_book_reviews_more_view_controller.h"
#include "reviews/qv_book_reviews_person_view_controller.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/qv_book_reviews_reply_view_controller.h"
#include "reviews/qv_book_reviews_search_view_controller.h"
#include "reviews/qv_book_reviews_send_view_controller.h"
#include "reviews/qv_book_reviews_table_view_controller.h"
#include "reviews/qv_book_reviews_view_controller.h"
#include "service/qv_command.h"
#include "service/qv_service_param.h"
#include "share/qv_share_view.h"
#include "ui/qv_menu_sheet.h"

namespace {

// A bookstore that refuses at once: every request fails quickly.
constexpr const char* kRefusingServer = "http://127.0.0.1:9/reader/service";

// A plain row of the tour's own on slices of one card.
class TourReviewCell : public QVBookReviewsCell {
 public:
  // The same name is used when the class is registered in step 60 and when the two tour lists
  // below name their cell class, so all of these have to change together.
  std::string className() const override { return "QVTourReviewCell"; }
  // The record is ignored, so every row is 64 high. With a width of 320 the card spans x 10 to 310
  // and both texts start at 22 with a width of 276. layoutSubviews looks the frames up by these
  // same three keys.
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value&, double width) {
    auto layout = QVBookReviewsCellLayout::layoutWithSize(pf::Size{width, 64});
    layout->setFrame("card", pf::makeRect(10, 0, width - 20, 64));
    layout->setFrame("title", pf::makeRect(22, 10, width - 44, 20));
    layout->setFrame("comment", pf::makeRect(22, 34, width - 44, 18));
    return layout;
  }
  void layoutSubviews() override {
    QVBookReviewsCell::layoutSubviews();
    // The subviews are made at the first layout and then stay with the cell, so a reused row only
    // gets new texts, slice and frames. The clear background lets the area around the card show
    // through.
    if (!card_) {
      setBackgroundColor(pf::gfx::Color::clearColor());
      card_ = QVBookReviewsCardFragment::viewWithFrame(pf::Rect{});
      card_->setIFillColor(pf::gfx::Color::whiteColor());
      title_ = pf::ui::Label::labelWithFrame(pf::Rect{});
      title_->setFont(QVFont::boldSystemFontOfSize(15));
      comment_ = pf::ui::Label::labelWithFrame(pf::Rect{});
      comment_->setFont(QVFont::systemFontOfSize(13));
      comment_->setTextColor(QVColorFromHexString(std::string("#646464")));
      // The card is added first so that it lies beneath the two labels; in another order it would
      // cover them.
      for (const auto& v :
           {pf::Ref<pf::ui::View>(card_), pf::Ref<pf::ui::View>(title_), pf::Ref<pf::ui::View>(comment_)}) {
        contentView()->addSubview(v);
      }
    }
    // The index is the cell's position: 1 takes the top slice, 2 the middle, 3 the bottom and 4 a
    // whole card. Position 0, and anything from 5 up, falls back to the middle slice, so the array
    // is never read past its end.
    const unsigned slices[] = {QVBookReviewsCardFragment::kMiddle, QVBookReviewsCardFragment::kTop,
                               QVBookReviewsCardFragment::kMiddle, QVBookReviewsCardFragment::kBottom,
                               QVBookReviewsCardFragment::kWhole};
    card_->setIFragmentPosition(slices[cellPosition() < 5 ? cellPosition() : 0]);
    // A reused card can get another slice while its size stays the same, so a redraw is asked for
    // explicitly.
    card_->setNeedsDisplay();
    // When the data holds no object, both texts are emptied; otherwise a reused row would go on
    // showing the review it had before.
    auto record = data().object();
    title_->setText(record ? pf::valueForKey(*record, "title").stringValue() : pf::String());
    comment_->setText(record ? pf::valueForKey(*record, "comment").stringValue() : pf::String());
    // Without a layout the subviews keep the frames they have. With one, a key it lacks gives an
    // empty rectangle, which hides that subview.
    if (!layout()) return;
    card_->setFrame(layout()->frame("card").value_or(pf::Rect{}));
    title_->setFrame(layout()->frame("title").value_or(pf::Rect{}));
    comment_->setFrame(layout()->frame("comment").value_or(pf::Rect{}));
  }

 private:
  pf::Ref<QVBookReviewsCardFragment> card_;
  pf::Ref<pf::ui::Label> title_;
  pf::Ref<pf::ui::Label> comment_;
};

// The community's list base over the bookstore's hot list, with the
// tour's own rows.
class TourReviewList : public QVBookReviewsDataTableViewController {
 public:
  std::string className() const override { return "QVTourReviewList"; }
  // This and the base URL are read from public fields, so showList has to fill them in before the
  // list is presented and starts to load.
  std::string dataManagerClassName() override { return managerName; }
  std::string baseURLString() override { return base; }
  pf::Ref<QVServiceParam> paramWithLoadDataType(uint32_t) override {
    // The page number comes from the data manager if that is a paging one; with another kind of
    // manager, or none, the request asks for page 1. The load type makes no difference to the
    // request.
    auto manager = std::dynamic_pointer_cast<QVBookReviewsPageDataManager>(iDataManager());
    return QVServiceParam::serviceParamWithBaseURLString_withParameter(
        baseURLString(), {{"action", "bookReviewHot"}, {"textFieldType", "txt"},
                          {"pageIndex", manager ? manager->iPage() : pf::Value(1)}, {"referType", "hot"}});
  }
  void viewDidLoad() override {
    QVBookReviewsDataTableViewController::viewDidLoad();
    // The reviews sit under this key in the store's answer, the same key the steps below use when
    // they read it themselves. It is set after the base class has done its own loading work.
    iDataSource()[0] = "bookReviews";
  }
  std::optional<std::string> cellClassNameWithSection(int64_t) override { return "QVTourReviewCell"; }
  // Shown bare, with no bar above its white rows, unlike the lists the
  // app puts under a bar: the status bar's ink must be dark here.
  pf::ui::StatusBarStyle preferredStatusBarStyle() override { return pf::ui::StatusBarStyle::Default; }
  // The default is the real bookstore; the offline steps put the refusing server here instead.
  std::string base = QVServiceParam::baseHostURLString();
  std::string managerName = "QVBookReviewsHotDataManager";
};

// The hot list's first page under the reply panel.
class TourReplyList : public QVBookReviewsDataTableViewController {
 public:
  std::string className() const override { return "QVTourReplyList"; }
  std::string dataManagerClassName() override { return "QVBookReviewsHotDataManager"; }
  pf::Ref<QVServiceParam> paramWithLoadDataType(uint32_t) override {
    // The page is fixed at 1, since this list is only a backdrop: its step refreshes it once and
    // never loads more.
    return QVServiceParam::serviceParamWithBaseURLString_withParameter(
        baseURLString(), {{"action", "bookReviewHot"}, {"textFieldType", "txt"}, {"pageIndex", 1}});
  }
  void viewDidLoad() override {
    QVBookReviewsDataTableViewController::viewDidLoad();
    iDataSource()[0] = "bookReviews";
  }
  // The plain row of the list steps, when it is there.
  std::optional<std::string> cellClassNameWithSection(int64_t) override {
    // The class is registered by step 60 and not by this list, so if that step did not run there
    // is no such name, and nothing is returned instead of a name the registry can't resolve.
    return pf::classNamed("QVTourReviewCell") ? std::optional<std::string>("QVTourReviewCell") : std::nullopt;
  }
};

// What the community's steps opened, for the steps after them.
struct ReviewsScene {
  bool on = false;  // the steps' first screen was there: they close it
  // Filled by step 60 and needed by step 61; the last offline step lets it go.
  pf::Ref<TourReviewList> hot;
  // The hottest review of the bookstore, and its replies.
  pf::Value reviewId;
  // Kept as the store sent them, so that step 78 can take the id of one reply without asking
  // again.
  pf::Value replies;
  pf::Ref<QVBookReviewsDetailViewController> detail;
  pf::Ref<QVActivitySheet> sheet;
  pf::Ref<QVBookDetailView> book;
  // How the book stood before the tour touched it; leaving undoes the favourite only when this is
  // false.
  bool wasFavourite = false;
  pf::Ref<QVBookReviewsSearchViewController> search;
  // The empty page and the navigation controller built around it for presenting. Both are held
  // until the search steps end the group.
  pf::Ref<pf::ui::ViewController> empty, presented;
  pf::Ref<QVBookReviewsPersonContainerViewController> own;
  // The login state found before a step changed it, so the last step of the group can put it back.
  bool wasLoggedIn = false;
  // Read before step 112 logs the reader out, and set again when that step is left.
  std::string token;
  pf::Ref<pf::ui::NavigationController> form;
  pf::Ref<QVBookReviewsSendViewController> writer;
  pf::Ref<QVBookReviewsReplyViewController> reply;
  pf::Ref<QVBookReviewsViewController> home;
};

// The store is tab 1. The result can be null, so a group that uses it tests it before pushing a
// page.
pf::Ref<pf::ui::NavigationController> storeTab() { return QVTourTab(1); }

void popStore(QVTour& tour) {
  // Removes every page above the root at once, so the caller needn't know how many were pushed.
  // Without animation there is no transition left to catch in the next picture.
  storeTab()->popToRootViewControllerAnimated(false);
  QVTourSettle(tour, "the community");
}

void showShelf(QVTour& tour) {
  QVTourTabs()->setSelectedIndex(0);
  QVTourSettle(tour, "the community");
}

void dismissOverTabs(QVTour& tour) {
  // Closes whatever the tabs present, be it a list or a form, so the caller needs no pointer to
  // it.
  QVTourTabs()->dismissViewControllerAnimated_completion(false, nullptr);
  QVTourSettle(tour, "the community");
}

pf::Value field(const pf::Value& value, const char* key) {
  // A value that is no dictionary gives a nil value and not an error. Calls can therefore be
  // nested over an answer that may have failed: if the answer has no "data", looking up
  // "bookReviews" in the result is nil as well.
  const pf::Dictionary* dictionary = value.dictionary();
  return dictionary ? dictionary->get(key) : pf::Value();
}

// The list presented over the tabs, its first page in.
pf::Ref<TourReviewList> showList(QVTour& tour, const std::string& base, const char* managerName) {
  // The base URL and the manager name are set before the list is presented, because its overrides
  // hand them out as soon as it asks for its manager or builds a request.
  auto list = pf::make<TourReviewList>();
  list->base = base;
  list->managerName = managerName;
  QVTourTabs()->presentViewController_animated_completion(list, false, nullptr);
  QVTourSettle(tour, "the community");
  list->refresh();
  // The wait is for the request to be over, not for it to succeed, so it also ends for the offline
  // steps, whose requests are refused.
  QVTourSettle(tour, "list->iService()->isComplete()", [&] { return list->iService()->isComplete(); });
  return list;
}

// A review's detail pushed on the store tab, once its replies are in.
pf::Ref<QVBookReviewsDetailViewController> showDetail(QVTour& tour, const pf::Value& id, int from,
                                                      const pf::Value& replyId) {
  pf::Dictionary parameter{{"iReviewId", id}, {"iFrom", from}};
  // The reply id is passed only when there is one, and as text: the number 42 becomes "42".
  // Without the key the page opens with no particular reply to go to.
  if (!replyId.isNil()) parameter.set("iReplyId", pf::Value(pf::String(replyId.description())));
  auto detail = pf::cast<QVBookReviewsDetailViewController>(
      QVControllerManager::shareManager()->controllerWithClassName_parameter("QVBookReviewsDetailViewController", parameter));
  // Returned before anything is pushed, so a null result tells the caller that there is no page to
  // pop either.
  if (!detail) return detail;
  storeTab()->pushViewController_animated(detail, false);
  QVTourSettle(tour, "the community");
  // Settling alone isn't enough: the page is ready for its picture only when it reports that
  // loading has ended.
  QVTourSettle(tour, "!detail->isLoadding()", [&] { return !detail->isLoadding(); });
  return detail;
}

pf::Ref<QVBaseViewController> make(const char* name, const pf::Dictionary& parameter) {
  // The result is null when no controller could be made or when it isn't a QVBaseViewController;
  // callers cast it further and test the outcome once.
  return pf::cast<QVBaseViewController>(
      QVControllerManager::shareManager()->controllerWithClassName_parameter(name, pf::Value(parameter)));
}

// A person page pushed on the store tab, its selected list in.
pf::Ref<QVBookReviewsPersonContainerViewController> openPerson(QVTour& tour, const pf::Dictionary& parameter) {
  auto page = pf::cast<QVBookReviewsPersonContainerViewController>(
      QVControllerManager::shareManager()->controllerWithClassName_parameter(
          "QVBookReviewsPersonContainerViewController", pf::Value(parameter)));
  // Without a store tab the page is returned but not pushed, so a result that isn't null does not
  // prove that it is on screen.
  if (!page || !storeTab()) return page;
  storeTab()->pushViewController_animated(page, false);
  QVTourSettle(tour, "the community");
  QVTourSettle(tour, "!list || (list->iService()->isComplete() && !list->isLoadding())", [&] {
    // The selected list is asked for anew at each check, because it can change while the page
    // loads. No list counts as finished: the logged-out page shows only its login prompt, and the
    // wait could not be met otherwise.
    auto list = page->selectedController();
    return !list || (list->iService()->isComplete() && !list->isLoadding());
  });
  return page;
}

// The book of the review's detail made a favourite, or no longer one.
void toggleFavourite(QVTour& tour, ReviewsScene& s) {
  auto detail = s.detail;
  // Calls the handler the book card reports to, with area 1, as if the card had been touched
  // there. The same call sets and removes the favourite, so a second one restores the first state.
  // Both the detail and the book must be set in the scene.
  detail->bookDetailView_withArea(*s.book, 1);
  // The manager has to exist and its completion has to be gone; testing for the manager alone
  // would end the wait while the request is still running.
  QVTourSettle(tour, "detail->favorateManager() && !detail->favorateManager()->hasCompletion()", [&] { return detail->favorateManager() && !detail->favorateManager()->hasCompletion(); });
}

// One of the home's lists chosen on its tool bar, its first page in.
pf::Ref<QVBookReviewsDataTableViewController> showHomeList(QVTour& tour, QVBookReviewsViewController& home,
                                                            unsigned type) {
  // The button is chosen before the selected controller is asked for, since the choice decides
  // which list that is. Type 1 is used below for the hot list and type 2 for the celebrities.
  home.iToolView()->setButtonSelectedWithButtonType_animation(type, true);
  QVTourSettle(tour, "the community");
  // Null when the selected controller is no data list. The steps take that as the screen not being
  // there, and no wait is started on it.
  auto list = pf::cast<QVBookReviewsDataTableViewController>(home.iSelectedViewController());
  if (list && list->iService()) QVTourSettle(tour, "list->iService()->isComplete()", [&] { return list->iService()->isComplete(); });
  return list;
}

QVTourStep step(const char* picture, const char* screen, size_t tab, const char* state,
                std::function<bool(QVTour&)> show, std::function<void(QVTour&, bool)> leave = nullptr,
                bool needsPrevious = false) {
  // Puts the arguments in the order QVTourAction wants. The last one is true for steps that work
  // on what the step before left open, as step 61 does with the list of step 60.
  return QVTourAction(tab, screen, picture, state, std::move(show), std::move(leave), needsPrevious);
}

}  // namespace

// Only builds the steps; nothing is opened until the tour runs them. The scenes outlive this
// function because the lambdas hold shared pointers to them, and each group has its own scene, so
// one group's leftovers don't reach another. Comments here call a step by the number of its
// picture.
void registerReviewsTour() {
  // Gives a readable name to the final true in the calls to step().
  const bool goesOn = true;
  // The community's list base over the bookstore's hot list, with a plain
  // row of the tour's own on slices of one card: the first page, the list
  // loaded to its end, and (offline) the hot list over what its cache file
  // holds and a list without a cache, its failure in place of rows.
  auto lists = std::make_shared<ReviewsScene>();
  // Makes a step that shows a list asking the refusing server. It runs only if step 60 marked the
  // group as on, since that step also registers the row class. The lambdas store the manager
  // pointer itself, so pass a string literal.
  auto offline = [lists](const char* picture, const char* state, const char* manager, bool last) {
    return step(
        picture, "QVTourReviewList", 1, state,
        [lists, manager](QVTour& tour) {
          if (!lists->on) return false;
          showList(tour, kRefusingServer, manager);
          return true;
        },
        [lists, last](QVTour& tour, bool shown) {
          if (shown) dismissOverTabs(tour);
          // Done whether or not the list was shown, so the group's reference doesn't outlive its
          // last step.
          if (last) lists->hot = nullptr;
        });
  };
  // A review's detail pushed on the store tab: the hottest review of the
  // bookstore with its replies, the same on its praisers, one opened from
  // a reply message at that reply, and a review that is not there.
  auto details = std::make_shared<ReviewsScene>();
  // What a reader does on a review's detail: holding a reply opens the
  // reply panel over the page; the review's share sheet; the book made a
  // favourite and the review praised (the favourite is taken back after).
  auto actions = std::make_shared<ReviewsScene>();
  // All reviews of a book pushed on the store tab, under its card; the
  // empty page of a paper edition as the reader presents it; then the
  // review search with its suggestions while typing and the results of one.
  auto more = std::make_shared<ReviewsScene>();
  // A member's page (a celebrity's published reviews, grouped by day); the
  // own page logged out, only its login prompt; then logged in, the reviews
  // the reader replied to: one written during the tour (a group of hours)
  // and a seeded one (a group of days).
  auto person = std::make_shared<ReviewsScene>();
  // Writing: the review form with the keyboard up, a rating, a title and a
  // text begun; then the reply panel over the hot list, its keyboard up and
  // a reply begun.
  auto writing = std::make_shared<ReviewsScene>();
  QVTourSteps::add({
      step("60-reviews-list-hot.png", "QVTourReviewList", 1, "the review list base over the hot list",
           [lists](QVTour& tour) {
             if (!QVTourTabs()) return false;
             // Must come before the list is shown, because the list asks for its cells by this
             // name.
             QVBookReviewsCell::registerCellClass<TourReviewCell, QVBookReviewsCell>("QVTourReviewCell");
             // Set when the list goes up and not when reviews arrive. If the store sends none,
             // this step returns false with the list still presented, and the leave part of step
             // 61 uses the flag to close it.
             lists->on = true;
             lists->hot = showList(tour, QVServiceParam::baseHostURLString(), "QVBookReviewsHotDataManager");
             // An empty list would give a picture without rows, so it is reported and the step
             // counts as not shown.
             if (lists->hot->iDataManager()->dataTotalCount() != 0) return true;
             tour.report("the hot list: the bookstore sent no reviews");
             return false;
           }),
      step("61-reviews-list-end.png", "QVTourReviewList", 1, "the review list loaded to its end",
           [lists](QVTour& tour) {
             auto hot = lists->hot;
             // Stops at the list's tail, or after ten pages if the store never says that the end
             // is reached. Each page has to be in before the next is asked for, as the tail is
             // known only from the answers.
             for (int page = 0; page < 10 && !hot->isTail(); ++page) {
               hot->tableViewControllerLoadMore(*hot);
               QVTourSettle(tour, "hot->iService()->isComplete()", [&] { return hot->iService()->isComplete(); });
             }
             const auto& table = hot->tableView();
             // The largest offset that still fills the view: content 6400 high in a view of 568
             // gives 5832. A list shorter than its view would give a negative number, which is
             // raised to 0.
             table->setContentOffset(pf::Point{0, std::max(0.0, table->contentSize().height - table->bounds().height())});
             QVTourSettle(tour, "the community");
             return true;
           },
           [lists](QVTour& tour, bool) {
             // Tests the group's flag and not whether this step was shown, because the list was
             // presented by step 60.
             if (lists->on) dismissOverTabs(tour);
           },
           goesOn),
      offline("62-reviews-list-offline.png", "a review list offline, over its cached first page",
              "QVBookReviewsHotDataManager", false),
      offline("63-reviews-list-failed.png", "a review list whose first page could not be fetched",
              "QVBookReviewsMoreDataManager", true),
      step("76-review-detail-replies.png", "QVBookReviewsDetailViewController", 1, "a review's detail with its replies",
           [details](QVTour& tour) {
             auto tabs = QVTourTabs();
             // The store is tab 1, so there must be at least two tabs.
             if (!tabs || tabs->viewControllers().size() <= 1) return false;
             const pf::Value hot = field(field(tour.post({{"action", "bookReviewHot"}, {"pageIndex", 1}}), "data"),
                                         "bookReviews");
             // Nil when the list is missing or empty, which then makes the review id nil and ends
             // the step with a report.
             const pf::Value hottest = hot.array() && hot.array()->count() > 0 ? hot.array()->at(0) : pf::Value();
             details->reviewId = field(hottest, "reviewId");
             details->replies = field(
                 field(tour.post({{"action", "bookReviewDetail"}, {"reviewId", details->reviewId}}), "data"),
                 "bookReviewReplyInfo");
             // At least four replies are required because step 78 opens the one at index 3.
             if (!storeTab() || details->reviewId.isNil() || !details->replies.array() ||
                 details->replies.array()->count() < 4) {
               tour.report("the review detail: the bookstore sent no review with replies");
               return false;
             }
             // Set only after the data has been checked, so steps 78 and 79 can rely on the review
             // id and the replies.
             details->on = true;
             tabs->setSelectedIndex(1);
             QVTourSettle(tour, "the community");
             details->detail = showDetail(tour, details->reviewId, 10, pf::Value());
             return details->detail != nullptr;
           }),
      step("77-review-detail-praisers.png", "QVBookReviewsDetailViewController", 1, "the same review on its praisers",
           [details](QVTour& tour) {
             // Works on the page that step 76 left open and only switches its tab, so the review
             // isn't loaded again.
             details->detail->navigateView()->setNavigateSelected(QVBookReviewsDetailNavigateView::kNavigatePraise);
             QVTourSettle(tour, "the community");
             return true;
           },
           [details](QVTour& tour, bool) {
             // If step 76 pushed no page there is nothing to pop. Otherwise the page is taken down
             // here and not by step 76, because both steps show it.
             if (!details->detail) return;
             details->detail = nullptr;
             popStore(tour);
           },
           goesOn),
      step("78-review-detail-reply-message.png", "QVBookReviewsDetailViewController", 1,
           "a review opened from a reply message, at that reply",
           [details](QVTour& tour) {
             if (!details->on) return false;
             // Index 3 exists: the group is on only when step 76 found four replies or more.
             const pf::Value replyId = field(details->replies.array()->at(3), "id");
             return showDetail(tour, details->reviewId, 13, replyId) != nullptr;
           },
           [](QVTour& tour, bool shown) {
             if (shown) popStore(tour);
           }),
      step("79-review-detail-failed.png", "QVBookReviewsDetailViewController", 1,
           "the detail of a review that is not there",
           [details](QVTour& tour) {
             // The step succeeds when the page opens, even though its review isn't found; that
             // failed state is what the picture is for.
             return details->on && showDetail(tour, pf::Value(int64_t{987654321}), 10, pf::Value()) != nullptr;
           },
           [details](QVTour& tour, bool shown) {
             if (shown) popStore(tour);
             // The last step ends the group: the app goes back to the shelf only if step 76 had
             // switched to the store tab.
             if (!details->on) return;
             details->on = false;
             showShelf(tour);
           }),
      step("31-review-detail-reply.png", "QVBookReviewsReplyViewController", 1,
           "the reply panel over a review's detail, answering a reply",
           [actions](QVTour& tour) {
             // The review is fetched again here, so this group doesn't depend on whether steps 76
             // to 79 could run.
             const pf::Value hot = pf::valueForKeyPath(tour.post({{"action", "bookReviewHot"}, {"pageIndex", 1}}),
                                                       "data.bookReviews");
             const pf::Value reviewId = hot.array() && hot.array()->count() > 0
                                            ? pf::valueForKeyPath(hot.array()->at(0), "reviewId")
                                            : pf::Value();
             auto detail = pf::cast<QVBookReviewsDetailViewController>(
                 QVControllerManager::shareManager()->controllerWithClassName_parameter(
                     "QVBookReviewsDetailViewController", pf::Dictionary{{"iReviewId", reviewId}, {"iFrom", 10}}));
             if (!storeTab() || !detail || reviewId.isNil()) {
               tour.report("the review detail's actions: no review or no store tab");
               return false;
             }
             // Checked before the page is stored in the scene, so without a login steps 32 and 33
             // find no detail and decline too.
             if (!tour.loggedIn()) {
               tour.report("the review detail's actions: no reader could log in at the bookstore");
               return false;
             }
             // Stored before the reply is looked for. If the review then shows no reply, the page
             // is already pushed; steps 32 and 33 can still use it, and the latter pops it.
             actions->detail = detail;
             QVTourTabs()->setSelectedIndex(1);
             storeTab()->pushViewController_animated(detail, false);
             QVTourSettle(tour, "the community");
             QVTourSettle(tour, "!detail->isLoadding()", [&] { return !detail->isLoadding(); });
             const pf::ui::IndexPath firstReply{QVBookReviewsDetailViewController::kSectionList, 0};
             // The first reply is scrolled to the middle before its cell is asked for, because a
             // row out of view may have no cell.
             detail->tableView()->scrollToRowAtIndexPath_atScrollPosition_animated(
                 firstReply, pf::ui::TableViewScrollPosition::Middle, false);
             QVTourSettle(tour, "the community");
             auto held = pf::cast<QVBookReviewsDetailReplyCell>(detail->tableView()->cellForRowAtIndexPath(firstReply));
             // Null both when the row has no reply cell and when the cell's data is no reply, so a
             // single test covers the two.
             auto answered = held ? held->data().object<QVBookReviewsReply>() : nullptr;
             if (!answered) {
               tour.report("the review detail's actions: the hottest review shows no reply");
               return false;
             }
             // Calls the page's long-press handler directly, without holding a finger down. The
             // second argument addresses the author: a custName_ of "Ann" gives "@Ann:".
             detail->bookReviewsDetailReplyCellContentLongpress_atUser(*held, "@" + answered->custName_.description() + ":");
             QVTourSettle(tour, "the community");
             // The text goes through the shared keyboard and so lands in the field that has the
             // focus, which the reply panel has to have taken by now.
             pf::ui::Keyboard::sharedKeyboard()->typeText(pf::String("同感，这一句我也抄在了扉页上。"));
             QVTourSettle(tour, "the community");
             return true;
           },
           [](QVTour& tour, bool shown) {
             if (!shown) return;
             // The step keeps no pointer to the panel, so it is looked up among the children of
             // the tab controller, where the page put it.
             for (const auto& child : QVTourTabs()->childViewControllers()) {
               if (auto panel = pf::cast<QVBookReviewsReplyViewController>(child)) panel->replyView()->closeReplyView();
             }
             QVTourSettle(tour, "the community");
           }),
      step("32-review-detail-share.png", "QVShareView", 1, "the share sheet of a review",
           [actions](QVTour& tour) {
             auto detail = actions->detail;
             if (!detail) return false;
             // Step 31 scrolled down to a reply; the page goes back to its top for this picture
             // and for the book card that step 33 needs.
             detail->tableView()->setContentOffset(pf::Point{0, 0});
             QVTourSettle(tour, "the community");
             // Reports the share button to the page as the tool view would, so the page builds the
             // sheet in its own way.
             detail->bookReviewDetailToolView_withButton(*detail->toolView(), QVBookReviewDetailToolView::kButtonShare);
             QVTourSettle(tour, "the community");
             auto share = pf::cast<QVShareView>(detail->shareView());
             // The sheet is kept for the leave part, which runs its body only if the step was
             // shown and so never meets a null sheet.
             actions->sheet = share ? share->sheet() : nullptr;
             if (actions->sheet) return true;
             tour.report("the review detail's actions: no share sheet");
             return false;
           },
           [actions](QVTour& tour, bool shown) {
             if (!shown) return;
             // Closes the sheet by sending its cancel button a touch, so it goes through the
             // sheet's own handling of cancel.
             actions->sheet->cancelButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
             actions->sheet = nullptr;
             QVTourSettle(tour, "the community");
           }),
      step("33-review-detail-favourite.png", "QVBookReviewsDetailViewController", 1,
           "a review's detail, its book a favourite and the review praised",
           [actions](QVTour& tour) {
             auto detail = actions->detail;
             if (!detail) return false;
             // The book card is row 0 of its section, and step 32 has scrolled to the top, so its
             // cell can be had. The handler in toggleFavourite needs the card itself as an
             // argument.
             actions->book = pf::cast<QVBookDetailView>(detail->tableView()->cellForRowAtIndexPath(
                 pf::ui::IndexPath{QVBookReviewsDetailViewController::kSectionBook, 0}));
             if (!actions->book) {
               tour.report("the review detail's actions: no book card");
               return false;
             }
             // Has to be read before the toggle. If the book is a favourite already, toggling
             // would remove it and the picture would show the opposite of what it is meant to.
             actions->wasFavourite = QVNavigation::isCollectionExit(QVStringOrEmpty(detail->book()->productId_));
             if (!actions->wasFavourite) toggleFavourite(tour, *actions);
             // Unlike the favourite, the praise is not taken back when the step is left.
             detail->inner_PraiseBookReview();
             QVTourSettle(tour, "!detail->isLoadding()", [&] { return !detail->isLoadding(); });
             return true;
           },
           [actions](QVTour& tour, bool shown) {
             // Undoes the favourite only if this step set it. It comes before the page is popped
             // and the scene cleared, since it needs both the detail and the book.
             if (shown && !actions->wasFavourite) toggleFavourite(tour, *actions);
             // Not tied to whether this step was shown: the page was pushed in step 31 and has to
             // go even if the book card was missing.
             if (actions->detail) {
               popStore(tour);
               showShelf(tour);
             }
             actions->book = nullptr;
             actions->detail = nullptr;
           }),
      step("97-reviews-more.png", "QVBookReviewsMoreViewController", 1, "all reviews of a book under its card",
           [more](QVTour& tour) {
             auto list = pf::cast<QVBookReviewsMoreViewController>(
                 make("QVBookReviewsMoreViewController", {{"iProductId", pf::String("10001")}, {"iFrom", 7}}));
             if (!storeTab() || !list) {
               tour.report("all reviews of a book: no screen of class QVBookReviewsMoreViewController in this build");
               return false;
             }
             // Marks the group as usable; the steps after it decline when there is no store tab or
             // no such screen.
             more->on = true;
             QVTourTabs()->setSelectedIndex(1);
             QVTourSettle(tour, "the community");
             storeTab()->pushViewController_animated(list, false);
             // Two conditions, because the request can be over while the list is still busy with
             // what it brought.
             QVTourSettle(tour, "list->iService()->isComplete() && !list->isLoadding()", [&] { return list->iService()->isComplete() && !list->isLoadding(); });
             return true;
           },
           [](QVTour& tour, bool shown) {
             if (shown) popStore(tour);
           }),
      step("98-reviews-more-empty-reader.png", "QVBookReviewsMoreViewController", 1,
           "the reader's list of a book nobody reviewed, offering to write",
           [more](QVTour& tour) {
             if (!more->on) return false;
             auto empty = pf::cast<QVBookReviewsMoreViewController>(
                 make("QVBookReviewsMoreViewController", {{"iProductId", pf::String("510001")}, {"iFrom", 17}}));
             // This page is wrapped in a navigation controller of its own and presented over the
             // tabs, while step 97 pushes the same class on the store tab.
             auto presented =
                 QVControllerManager::shareManager()->navControllerWithClassName_child("QVNavigationViewController", empty);
             more->empty = empty;
             more->presented = presented;
             if (!empty || !presented) return false;
             QVTourTabs()->presentViewController_animated_completion(presented, false, nullptr);
             QVTourSettle(tour, "empty->iService()->isComplete() && !empty->isLoadding()", [&] { return empty->iService()->isComplete() && !empty->isLoadding(); });
             return true;
           },
           [](QVTour& tour, bool shown) {
             if (shown) dismissOverTabs(tour);
           }),
      step("99-reviews-search-words.png", "QVBookReviewsSearchViewController", 1,
           "the review search suggesting words while typing",
           [more](QVTour& tour) {
             if (!more->on) return false;
             // Kept in the scene because step 100 searches on this same page and its leave part
             // pops it.
             auto search = more->search = pf::cast<QVBookReviewsSearchViewController>(make("QVBookReviewsSearchViewController", {}));
             if (!search) return false;
             storeTab()->pushViewController_animated(search, false);
             QVTourSettle(tour, "the community");
             // The focus is set first, as the keyboard types into whichever field has it.
             search->textField()->becomeFirstResponder();
             pf::ui::Keyboard::sharedKeyboard()->typeText(pf::String("论"));
             // Typing brings up the list of suggested words, a controller separate from the one
             // for results, so the wait is on this one's request.
             auto words = search->inner_ControllerWithType(QVBookReviewsSearchViewController::kTypeWords);
             QVTourSettle(tour, "words->iService()->isComplete()", [&] { return words->iService()->isComplete(); });
             // Without the keyboard, which would cover the tab bar.
             search->textField()->resignFirstResponder();
             QVTourSettle(tour, "the community");
             return true;
           }),
      step("100-reviews-search-results.png", "QVBookReviewsSearchViewController", 1, "the reviews found for a word",
           [more](QVTour& tour) {
             // Starts the search by keyword directly on the page from step 99, so nothing has to
             // be typed and the keyboard stays away.
             more->search->inner_ShowSearchResultControllerWithKeyword(pf::String("论语"));
             auto found = more->search->inner_ControllerWithType(QVBookReviewsSearchViewController::kTypeResults);
             QVTourSettle(tour, "found->iService()->isComplete() && !found->isLoadding()", [&] { return found->iService()->isComplete() && !found->isLoadding(); });
             return true;
           },
           [more](QVTour& tour, bool) {
             // The search page was pushed in step 99, so it is popped whenever it exists, even if
             // no results were shown. The flag is tested before it is cleared, or the app would
             // stay on the store tab.
             if (more->search) popStore(tour);
             if (more->on) showShelf(tour);
             more->on = false;
             more->search = nullptr;
             more->empty = more->presented = nullptr;
           },
           goesOn),
      step("111-person-member.png", "QVBookReviewsPersonContainerViewController", 1,
           "a member's page: the reviews published, by day",
           [person](QVTour& tour) {
             if (storeTab()) {
               QVTourTabs()->setSelectedIndex(1);
               QVTourSettle(tour, "the community");
             }
             // A missing store tab leads to the same null as a missing screen, so one test and one
             // report serve for both.
             auto member = storeTab() ? openPerson(tour, {{"iUserId", int64_t{900001}}, {"iFrom", 9}}) : nullptr;
             if (!member) {
               tour.report("the person page: no screen of class QVBookReviewsPersonContainerViewController in this build");
               return false;
             }
             return true;
           },
           [](QVTour&, bool shown) {
             if (shown) storeTab()->popToRootViewControllerAnimated(false);
           }),
      step("112-person-logged-out.png", "QVBookReviewsPersonContainerViewController", 1,
           "the own person page logged out: the login prompt",
           [person](QVTour& tour) {
             person->on = true;
             // The login state and the token are read before the flag is switched off; afterwards
             // the state would read as logged out and could not be restored.
             person->wasLoggedIn = QVNavigation::isLogin();
             person->token = QVGlobal::getToken().value_or("");
             QVGlobal::setIsLogin(false);
             // No user id is passed, which makes this the reader's own page, and it is kept for
             // step 110.
             person->own = openPerson(tour, {});
             return true;
           },
           [person](QVTour&, bool shown) {
             // Gives back the token that was there before, while the login flag is left for step
             // 110 to set.
             if (shown && person->wasLoggedIn) QVGlobal::setToken(person->token);
           },
           goesOn),
      step("110-person-own.png", "QVBookReviewsPersonContainerViewController", 1,
           "the own person page: reviews replied to, grouped by hours and days",
           [person](QVTour& tour) {
             auto own = person->own;
             // A new login is tried only if the reader wasn't logged in before the group began;
             // otherwise the token restored by step 112 serves.
             if (!own || !(person->wasLoggedIn || tour.logIn())) return false;
             QVGlobal::setIsLogin(true);
             const pf::Value written = tour.post({{"action", "addBookComment"}, {"productId", 10001},
                                                  {"title", "温故而知新"}, {"score", 5},
                                                  {"content", "开篇一句就说尽了读书的乐趣，常读常新。"}});
             const pf::Value reviewId = field(field(written, "data"), "reviewId");
             // Replies to the review just written and to review 100010, so the page has one recent
             // and one older entry to group.
             for (const pf::Value& id : {reviewId, pf::Value(int64_t{100010})}) {
               tour.post({{"action", "bookReviewReplyAction"}, {"reviewId", id}, {"replyContent", "再读一遍，又有新的体会。"}});
             }
             // Sent only after both replies are posted, so a list that loads because of the login
             // already includes them.
             pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
             QVTourSettle(tour, "the community");
             if (own->toolView()) own->toolView()->setSelectedButton_animate(2, true);
             QVTourSettle(tour, "list && list->iService()->isComplete() && !list->isLoadding()", [&] {
               // Here a list must exist, unlike in openPerson: the page began with only a login
               // prompt, and the wait goes on until the login has given it a list that has
               // finished loading.
               auto list = own->selectedController();
               return list && list->iService()->isComplete() && !list->isLoadding();
             });
             return true;
           },
           [person](QVTour& tour, bool) {
             // Step 112 set the flag, so without it there is no page to pop and no login to undo.
             if (!person->on) return;
             person->on = false;
             storeTab()->popToRootViewControllerAnimated(false);
             person->own = nullptr;
             // If the reader was logged out before the tour, the flag and the token are cleared
             // first and the notice sent last, so whoever hears it finds the new state.
             if (!person->wasLoggedIn) {
               QVGlobal::setIsLogin(false);
               QVGlobal::setToken(std::string());
               pf::NotificationCenter::defaultCenter()->postNotificationName(didLogoutNotification);
             }
             showShelf(tour);
           },
           goesOn),
      step("74-reviews-write.png", "QVBookReviewsSendViewController", 0, "the review form with the keyboard up",
           [writing](QVTour& tour) {
             // The form comes wrapped in a navigation controller, and the writing page is the one
             // on its top. When there is no form the second cast is skipped and the writer is
             // null.
             auto form = pf::cast<pf::ui::NavigationController>(QVNavigation::openSendBookReviewsWithProductId_from("10001", 17));
             auto writer = form ? pf::cast<QVBookReviewsSendViewController>(form->topViewController()) : nullptr;
             if (!QVTourTabs() || !writer) {
               tour.report("the review form: no screen of class QVBookReviewsSendViewController in this build");
               return false;
             }
             auto keys = pf::ui::Keyboard::sharedKeyboard();
             QVTourTabs()->presentViewController_animated_completion(form, false, nullptr);
             QVTourSettle(tour, "the community");
             // A rating of 4 is set from code and not by touch, so a new layout is asked for as
             // well.
             writer->sendView()->star()->setICurrentStarCount(4);
             writer->sendView()->star()->setNeedsLayout();
             // The focus decides where typed text goes: first the content, then the title. The
             // title comes last and keeps the focus, so the keyboard is still up in the picture.
             writer->sendView()->contentFocus();
             keys->typeText(pf::String("“学而时习之，不亦说乎”，开篇一句就说尽了读书的乐趣。"));
             writer->sendView()->titleFocus();
             keys->typeText(pf::String("温故而知新"));
             QVTourSettle(tour, "the community");
             writing->form = form;
             writing->writer = writer;
             return true;
           },
           [writing](QVTour& tour, bool shown) {
             if (!shown) return;
             // Closes the form through the page's own close, as the form was presented as a whole
             // and not pushed on a tab.
             writing->writer->close();
             QVTourSettle(tour, "the community");
           }),
      step("75-reviews-reply.png", "QVBookReviewsReplyViewController", 0, "the reply panel over a review list",
           [writing](QVTour& tour) {
             auto list = pf::make<TourReplyList>();
             auto tabs = QVTourTabs();
             if (!tabs) return false;
             tabs->presentViewController_animated_completion(list, false, nullptr);
             QVTourSettle(tour, "the community");
             list->refresh();
             QVTourSettle(tour, "list->iService()->isComplete()", [&] { return list->iService()->isComplete(); });
             auto reply = writing->reply = pf::make<QVBookReviewsReplyViewController>();
             const pf::Value hot = field(list->iDataManager()->iData(), "bookReviews");
             if (auto first = hot.array() ? hot.array()->at(0).object<QVBookReviews>() : nullptr) {
               // The panel is told which review it answers, with the customer id turned into text,
               // before it is shown. Without a first review of the right type these stay unset and
               // the panel opens all the same.
               reply->setReviewId(first->reviewId_);
               reply->setIUserId(pf::Value(first->customerId_.description()));
               reply->setIComment(first->comment_);
             }
             // The panel is asked to show itself, so it is both the receiver and the argument.
             reply->showCustomModalController(reply);
             QVTourSettle(tour, "the community");
             pf::ui::Keyboard::sharedKeyboard()->typeText(pf::String("说得好，我也最喜欢这一句。"));
             QVTourSettle(tour, "the community");
             return true;
           },
           [writing](QVTour& tour, bool shown) {
             if (shown) {
               // The panel goes first and the list beneath it after, the reverse of the order in
               // which they were opened.
               writing->reply->replyView()->closeReplyView();
               QVTourSettle(tour, "the community");
               dismissOverTabs(tour);
             }
             // This is the group's last step, so it also lets go of the form and the writer from
             // step 74, whether or not the panel was shown.
             writing->reply = nullptr;
             writing->writer = nullptr;
             writing->form = nullptr;
           }),
  });
}

// The three steps form a chain on one home page: step 37 finds it and logs in if need be, step 38
// switches its list, and step 39 switches back, swipes and then restores the login state for all
// three.
void registerReviewsHomeTour() {
  // The reviews tab's home: the hot list with a review the reader praised,
  // the celebrity list, and the hot list swiped on with its tool bar hidden.
  auto s = std::make_shared<ReviewsScene>();
  QVTourSteps::add({
      step("37-reviews-home-hot.png", "QVBookReviewsViewController", 2,
           "the reviews home: the hot list, one review praised",
           [s](QVTour& tour) {
             auto reviews = QVTourTab(2);
             // The home is the root of tab 2. It is null if the tab is missing, has no pages or
             // has another class at its root.
             s->home = reviews && !reviews->viewControllers().empty()
                           ? pf::cast<QVBookReviewsViewController>(reviews->viewControllers().front())
                           : nullptr;
             if (!s->home) {
               tour.report("the reviews home: no screen of class QVBookReviewsViewController in this build");
               return false;
             }
             s->wasLoggedIn = QVGlobal::isLogin();
             // Without a login the home is still shown, just with no review praised by the tour.
             if (s->wasLoggedIn || tour.logIn()) {
               const pf::Value hot = field(field(tour.post({{"action", "bookReviewHot"}, {"pageIndex", 1}}), "data"),
                                           "bookReviews");
               // Takes the second hot review, at index 1, so at least two are needed; with fewer,
               // nothing is praised. This happens before the home's list is loaded, so the list
               // already carries the praise.
               const pf::Value second = hot.array() && hot.array()->count() > 1 ? hot.array()->at(1) : pf::Value();
               if (second.dictionary()) {
                 tour.post({{"action", "bookReviewPraiseAction"}, {"reviewId", second.dictionary()->get("reviewId")}});
               }
               // Sent only when the tour itself logged in; for a reader who was logged in before,
               // nothing has changed.
               if (!s->wasLoggedIn) pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
             }
             QVTourTabs()->setSelectedIndex(2);
             QVTourSettle(tour, "the community");
             // Sets the flag and the result together, so step 39 swipes only if the hot list could
             // be shown here.
             return s->on = showHomeList(tour, *s->home, 1) != nullptr;
           }),
      step("38-reviews-home-celebrity.png", "QVBookReviewsViewController", 2, "the reviews home: the celebrities' list",
           [s](QVTour& tour) { return showHomeList(tour, *s->home, 2) != nullptr; }, nullptr, true),
      step("39-reviews-home-bar-hidden.png", "QVBookReviewsViewController", 2,
           "the hot list swiped on, the tool bar hidden",
           [s](QVTour& tour) {
             if (!s->on) return false;
             // Step 38 left the celebrities selected, so the hot list is chosen again before the
             // swipe.
             showHomeList(tour, *s->home, 1);
             // An upward swipe on the list, through the shell's pointer.
             const pf::Point from{tour.points().width * 0.5, tour.points().height * 0.7};
             const pf::Point to{tour.points().width * 0.5, tour.points().height * 0.35};
             tour.press(from);
             // Moves the finger in four equal parts. In a window 600 high it goes from 420 to 210,
             // by way of 367.5, 315 and 262.5.
             for (int i = 1; i <= 4; ++i) {
               // The clock runs on by 0.02 before each move, so the swipe takes 0.08 in all and
               // isn't a jump within a single moment.
               pf::MainLoop::main().advance(0.02);
               tour.move({from.x, from.y + (to.y - from.y) * i / 4});
             }
             tour.release(to);
             QVTourSettle(tour, "the community");
             return true;
           },
           [s](QVTour& tour, bool) {
             s->on = false;
             // Without a home, step 37 stopped before it touched the login or the tabs, so there
             // is nothing to undo.
             if (!s->home) return;
             s->home = nullptr;
             // Logs out only a reader the tour may have logged in; one who was logged in before
             // stays so.
             if (!s->wasLoggedIn) {
               QVGlobal::setIsLogin(false);
               pf::NotificationCenter::defaultCenter()->postNotificationName(didLogoutNotification);
             }
             showShelf(tour);
           }),
  });
}

void registerReviewsRoutesTour() {
  // A step is first described by its screen, parameter, tab and state, and QVTourThreeRoutes then
  // builds the steps to add from it. The description must therefore be complete before that call.
  QVTourStep person;
  person.screen = "QVBookReviewsPersonContainerViewController";
  // The same member as in step 111, but opened on tab 2 and not on the store's tab.
  person.parameter = pf::Value(pf::Dictionary{{"iUserId", int64_t{900001}}, {"iFrom", 9}});
  person.tab = 2;
  person.state = "a member's page";
  QVTourSteps::add(QVTourThreeRoutes(person, "128-reviews-person"));
  QVTourStep more;
  more.screen = "QVBookReviewsMoreViewController";
  // Only the product is given here, while step 97 also passes an iFrom for the same book.
  more.parameter = pf::Value(pf::Dictionary{{"iProductId", pf::String("10001")}});
  more.tab = 2;
  more.state = "all reviews of a book";
  QVTourSteps::add(QVTourThreeRoutes(more, "129-reviews-more"));
}
