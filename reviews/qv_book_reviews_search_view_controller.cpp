/*
 * Runs the review search as one page with two lists stacked in a container: suggestions while
 * typing, results after a search. Each edit of the field brings the suggestion list forward and
 * gives it the text to look up; the return key or a tapped suggestion brings the result list
 * forward and starts a search. Both lists cancel their running request before taking a new word,
 * and report to the page through weak delegates. The page makes each list once, and holds the
 * search group of the shared UI properties from viewDidLoad until it is destroyed.
 */
#include "reviews/qv_book_reviews_search_view_controller.h"

#include <algorithm>
#include <mutex>

#include "app/frame/qv_controller_manager.h"
#include "foundation/qv_book_reviews_controller_navigation.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry.h"
#include "platform/core/key_value.h"
#include "platform/gfx/color.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/qv_book_reviews_row_support.h"
#include "reviews/qv_book_reviews_request_managers.h"
#include "ui/qv_alert_view.h"
#include "ui/qv_book_reviews_ui_property.h"

namespace {

// The record at the row of the list's only section.
pf::Value recordAt(QVBookReviewsDataTableViewController& list, const pf::ui::IndexPath& path) {
  return list.objectAtIndex_source(path.row, list.listWithSection(path.section));
}

// The screen is built by class name with its parameters, then navigated to with the list as the
// parent; both taps on a result, on the row and on its button, end here.
void pushFrom(QVBookReviewsDataTableViewController& list, const char* className, const pf::Dictionary& parameter) {
  auto manager = QVControllerManager::shareManager();
  auto screen = manager->controllerWithClassName_parameter(className, pf::Value(parameter));
  manager->navigateTo_parent(screen, list.self<pf::ui::ViewController>());
}

}  // namespace

// -- Suggestions.

void QVBookReviewsAssociativeWordViewController::viewDidLoad() {
  QVBookReviewsDataTableViewController::viewDidLoad();
  setITableViewKind(KindNone);
  auto p = QVBookReviewsUIProperty::shareProperty();
  view()->setBackgroundColor(p->iCardBackgroundColor());
  tableView()->setBackgroundColor(p->iCardBackgroundColor());
  // Section 0 takes its rows from the list under this key, the same key that setWord pairs with
  // the record class.
  iDataSource()[0] = kListKey;
}

void QVBookReviewsAssociativeWordViewController::setWord(const pf::String& word) {
  view();  // the list's service and data manager come with its view
  if (!iService() || !iDataManager()) return;
  // The request for the previous word is dropped before the empty check, so that clearing the
  // field also ends it; a late answer would otherwise fill the list just emptied.
  iService()->cancel();
  if (word.isEmpty()) {
    // An empty word sends no request: the data becomes an empty dictionary, and the reload then
    // shows no rows.
    iDataManager()->setIData(pf::Value(pf::Dictionary{}));
    iLayoutCache()->clear();
    tableView()->reloadData();
    return;
  }
  pf::Dictionary parameter{{"key", word}, {"action", "searchRelation"}, {"pageSize", kPageSize}};
  // Names the class whose records are made from the entries under kListKey; recordAt and the row
  // layouts depend on getting that class.
  iDataManager()->setIEntityNameAndKey({{kListKey, "QVBookReviewsSearchWord"}});
  // The completion holds the list weakly, so a request still running does not keep it alive, and
  // an answer after its end is dropped.
  pf::Weak<QVBookReviewsAssociativeWordViewController> weak = weakSelf<QVBookReviewsAssociativeWordViewController>();
  iService()->startWithParam_withCompletion(
      QVServiceParam::serviceParamWithBaseURLString_withParameter(QVServiceParam::baseHostURLString(), parameter),
      [weak](const pf::Ref<QVService>&, uint32_t state) {
        auto list = weak.lock();
        // Only a stored answer redraws. On a failure the earlier suggestions stay on screen and no
        // message appears, unlike in the result list.
        if (!list || state != kQVServiceStored) return;
        // The cached layouts were measured for the previous words, so they go before the reload
        // asks for new ones.
        list->iLayoutCache()->clear();
        list->tableView()->reloadData();
      });
}

void QVBookReviewsAssociativeWordViewController::tableView_didSelectRowAtIndexPath(pf::ui::TableView&,
                                                                                   const pf::ui::IndexPath& path) {
  auto word = recordAt(*this, path).object<QVBookReviewsSearchWord>();
  if (!word) return;
  if (auto delegate = iDelegate_.lock()) {
    // The word's name, or an empty string if it has none, is what the page will search for.
    delegate->bookReviewsAssociativeWordViewController_withData_withKeyWord(*this, pf::Value(word),
                                                                            pf::String(QVStringOrEmpty(word->name_)));
  }
}

// -- Results.

void QVBookReviewsSearchResultViewController::viewDidLoad() {
  QVBookReviewsDataTableViewController::viewDidLoad();
  setITableViewKind(KindNone);
  auto p = QVBookReviewsUIProperty::shareProperty();
  view()->setBackgroundColor(p->iCardBackgroundColor());
  iDataSource()[0] = kListKey;
}

bool QVBookReviewsSearchResultViewController::setValueForUndefinedKey(const pf::Value& value, std::string_view key) {
  // The page hands itself over by the key "iDelegate" in inner_ControllerWithType, and the value
  // lands here; other keys go to the base class. An object that does not implement the delegate
  // protocol leaves the delegate null. The reference is weak because the page already owns this
  // list.
  if (key != "iDelegate") return QVBookReviewsDataTableViewController::setValueForUndefinedKey(value, key);
  iDelegate_ = std::dynamic_pointer_cast<QVBookReviewsSearchResultViewControllerDelegate>(value.object());
  return true;
}

void QVBookReviewsSearchResultViewController::setWord(const pf::String& word) {
  // Asking for the view loads it if need be, and the service and data manager checked below come
  // with it.
  view();
  auto manager = std::dynamic_pointer_cast<QVBookReviewsSearchResultDataManager>(iDataManager());
  if (!iService() || !manager) return;
  iService()->cancel();
  // The old results go at once, not when the answer comes: data, cached layouts and rows are
  // emptied together, so the table never draws rows from records that have been cleaned up.
  manager->cleanup();
  iLayoutCache()->clear();
  tableView()->reloadData();
  // The keyword has to be in the manager before iServiceParameter is read for the request below.
  manager->setIKeyWord(pf::Value(word));
  manager->setIData(pf::Value());
  iService()->setIDataManager(manager);
  // Takes away the notice of an earlier search without results; the loading picture then stays
  // until searchCompleted hides it.
  hideInformation();
  showLoadingGIF();
  pf::Weak<QVBookReviewsSearchResultViewController> weak = weakSelf<QVBookReviewsSearchResultViewController>();
  iService()->startWithParam_withCompletion(manager->iServiceParameter(),
                                            [weak](const pf::Ref<QVService>&, uint32_t state) {
                                              if (auto list = weak.lock()) list->searchCompleted(state);
                                            });
}

void QVBookReviewsSearchResultViewController::searchCompleted(uint32_t state) {
  // The start of the request is reported through the same callback; returning here keeps the
  // loading picture up until there is an outcome.
  if (state == kQVServiceStarted) return;
  const auto& manager = iDataManager();
  // A stored answer is not yet a successful one: the service may have answered with a refusal,
  // which the next branch shows as a message.
  if (state == kQVServiceStored && manager->iSuccess()) {
    iLayoutCache()->clear();
    tableView()->reloadData();
    // The notice for no results comes after the reload, over a table that is already empty.
    if (manager->iLoadDataCount() == 0) {
      showInforamtion_withTip_offsetTop(QVInformationTypeSearchEmpty, pf::String(kNoResultTip), kNoResultOffsetTop);
    }
  } else if (state == kQVServiceStored) {
    // The server's own message is shown for kMessageSeconds; a nil or empty one is passed on as an
    // empty string.
    showTips_hideAfterDelay(QVStringOrEmpty(manager->iMessage()).empty() ? pf::String()
                                                                          : manager->iMessage().stringValue(),
                            kMessageSeconds);
  } else {
    showSystemErrorInfo(static_cast<int>(state));
    iLayoutCache()->clear();
    tableView()->reloadData();
  }
  // Each outcome, failure included, ends here, so the loading picture goes and the page puts the
  // keyboard away.
  hideLoadingGIF();
  tellShown();
}

void QVBookReviewsSearchResultViewController::tellShown() {
  if (auto delegate = iDelegate_.lock()) delegate->bookReviewsSearchResultControllerDidShowResult(*this);
}

// Dragging the results counts as looking at them, so it sends the page the same notice as a
// finished search and the keyboard goes down.
void QVBookReviewsSearchResultViewController::scrollViewWillBeginDragging(pf::ui::ScrollView&) { tellShown(); }

void QVBookReviewsSearchResultViewController::tableView_didSelectRowAtIndexPath(pf::ui::TableView&,
                                                                                const pf::ui::IndexPath& path) {
  auto result = recordAt(*this, path).object<QVBookReviewsSearchResult>();
  if (!result || result->reviewId_.isNil()) return;
  // The id passes through text to an integer, so a record holding "100010" or 100010 gives the
  // same parameter.
  const pf::Value reviewId(pf::Value(pf::String(QVStringOrEmpty(result->reviewId_))).integerValue());
  // The navigation helper can refuse the push, in which case the tap has no effect.
  if (!QVBookReviewsControllerNavigation::defaultNavigation()->canPushWithReviewId(reviewId)) return;
  pushFrom(*this, "QVBookReviewsDetailViewController", pf::Dictionary{{"iReviewId", reviewId}});
}

void QVBookReviewsSearchResultViewController::bookReviewsSearchResultCell_area(QVBookReviewsSearchResultCell& cell,
                                                                               unsigned area) {
  if (area != 1) return;
  auto result = cell.data().object<QVBookReviewsSearchResult>();
  if (!result || result->subjectId_.isNil()) return;
  // Here the id is passed on as text, 10001 becoming "10001", whereas the review's id above goes
  // as an integer.
  const pf::Value productId(pf::String(QVStringOrEmpty(result->subjectId_)));
  if (!QVBookReviewsControllerNavigation::defaultNavigation()->canPushWithProductId(productId)) return;
  pushFrom(*this, "QVBookReviewsMoreViewController", pf::Dictionary{{"iProductId", productId}});
}

// -- The page.

QVBookReviewsSearchViewController::~QVBookReviewsSearchViewController() {
  if (textField_) textField_->resignFirstResponder();
  // The flag is set in viewDidLoad, so a page whose view was never loaded does not give up a group
  // it did not take.
  if (heldProperty_) {
    QVBookReviewsUIProperty::shareProperty()->cleanupDetailUIProperty(QVBookReviewsUIProperty::kGroupSearch);
  }
}

void QVBookReviewsSearchViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  view()->setBackgroundColor(pf::gfx::Color::whiteColor());
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  // This comes before a list is made, because the lists and their cells read colours and fonts
  // from the shared property as they load.
  QVBookReviewsUIProperty::shareProperty()->initDetailUIProperty(QVBookReviewsUIProperty::kGroupSearch);
  heldProperty_ = true;
  controllers_.clear();

  // The bar centres its title view without moving it clear of the back
  // button, so the field keeps to the room between the bar's buttons.
  const double room = view()->bounds().width() - 2 * kBarButtonRoom;
  // The title view is 15 points wider than the field, so those come off the room: with 230 points
  // free the field gets 215 and the title view exactly 230. Given space, the field stops at 260,
  // or at 250 before iOS 7.
  const double fieldWidth = std::min(QVIsIOS7OrLater() ? 260.0 : 250.0, room - 15);
  textField_ = pf::ui::TextField::textFieldWithFrame(pf::makeRect(0, 0, fieldWidth, kFieldHeight));
  textField_->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(1, 0.3));
  textField_->layer()->setCornerRadius(4);
  textField_->setClipsToBounds(true);
  // The field's own clear button is off because clearButton_ in the right view does that work.
  textField_->setClearButtonMode(pf::ui::TextFieldViewMode::Never);
  textField_->setLeftView(pf::ui::View::viewWithFrame(pf::makeRect(0, 0, 10, kFieldHeight)));
  textField_->setLeftViewMode(pf::ui::TextFieldViewMode::Always);
  textField_->setReturnKeyType(pf::ui::ReturnKeyType::Search);
  textField_->setFont(QVFont::systemFontOfSize(14));
  textField_->setTextColor(pf::gfx::Color::whiteColor());
  textField_->setPlaceholder(pf::String(kPlaceholder));
  textField_->setDelegate(pf::Weak<pf::ui::TextFieldDelegate>(std::dynamic_pointer_cast<pf::ui::TextFieldDelegate>(self())));
  textField_->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVBookReviewsSearchViewController::inner_TextFieldValueChanged),
      pf::ui::ControlEventEditingChanged);

  auto clearImage = QVUtility::imageNamed(kClearImage);
  // Without the image the button has no size, and the container is just 10 points wide.
  const pf::Size imageSize = clearImage ? clearImage->size() : pf::Size{};
  clearButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  clearButton_->setImage_forState(clearImage, pf::ui::ControlStateNormal);
  clearButton_->setFrame(pf::makeRect(0, 0, imageSize.width, imageSize.height));
  clearButton_->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVBookReviewsSearchViewController::inner_ClearAction), pf::ui::ControlEventTouchUpInside);
  // The button sits at the container's left, so the 10 extra points keep it off the field's right
  // edge.
  clearContainerView_ = pf::ui::View::viewWithFrame(pf::makeRect(0, 0, imageSize.width + 10, imageSize.height));
  clearContainerView_->setBackgroundColor(pf::gfx::Color::clearColor());
  clearContainerView_->addSubview(clearButton_);
  textField_->setRightView(clearContainerView_);
  textField_->setRightViewMode(pf::ui::TextFieldViewMode::Always);
  clearContainerView_->setHidden(true);
  clearButton_->setHidden(true);

  contentView_ = pf::ui::View::viewWithFrame(pf::makeRect(0, 0, fieldWidth + 15, kFieldHeight));
  contentView_->addSubview(textField_);
  navigationItem()->setTitleView(contentView_);

  // The suggestion list is made now and told its delegate by a typed setter; the result list waits
  // for the first search and gets its delegate in inner_ControllerWithType.
  if (auto words = std::dynamic_pointer_cast<QVBookReviewsAssociativeWordViewController>(
          inner_ControllerWithType(kTypeWords))) {
    words->setIDelegate(pf::Weak<QVBookReviewsAssociativeWordViewControllerDelegate>(
        std::dynamic_pointer_cast<QVBookReviewsAssociativeWordViewControllerDelegate>(self())));
  }
  const pf::Rect bounds = view()->bounds();
  containerView_ = pf::ui::View::viewWithFrame(pf::makeRect(0, 0, bounds.width(), bounds.height() - tabBarHeight()));
  // The lists' tables do not clip: rows past the end would show, and take
  // taps, under the tab bar.
  containerView_->setClipsToBounds(true);
  view()->addSubview(containerView_);
  textField_->becomeFirstResponder();
}

void QVBookReviewsSearchViewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  // The bar belongs to the navigation controller and is shared with the screens pushed on it, so
  // its look is set again at each appearance.
  styleNavigationBar();
}

void QVBookReviewsSearchViewController::viewDidAppear(bool animated) {
  QVBaseViewController::viewDidAppear(animated);
  // The keyboard is raised on the first appearance alone; coming back from a review leaves it down
  // over the results. The call in viewDidLoad may come before the field is in a window, hence the
  // second try here.
  if (appeared_) return;
  appeared_ = true;
  if (textField_ && !textField_->isFirstResponder()) textField_->becomeFirstResponder();
}

void QVBookReviewsSearchViewController::styleNavigationBar() {
  QVBookReviewsStyleNavigationBar(navigationController(), QVUtility::imageNamed("QV_NAVI_BR_BG"));
}

void QVBookReviewsSearchViewController::viewWillLayoutSubviews() {
  QVBaseViewController::viewWillLayoutSubviews();
  resetFrame();
}

void QVBookReviewsSearchViewController::layoutControllerView(const pf::Rect& rect) {
  QVBaseViewController::layoutControllerView(rect);
  // The container starts where the page's content does in the view (below
  // a translucent bar; at the top under an opaque one, which the view
  // already starts below) and ends above the tab bar; the lists fill it.
  const pf::Rect content = pf::makeRect(0, 0, rect.width(), rect.height() - tabBarHeight());
  if (containerView_) {
    containerView_->setFrame(
        pf::makeRect(rect.minX(), subViewLayoutFrame().minY(), content.width(), content.height()));
  }
  // Kept for bringToFront, which sizes a list made after this layout. The origin is 0, 0 because
  // lists are placed in the container's coordinates; a height of 504 with a tab bar of 49 leaves
  // them 455.
  setContentRect(content);
  for (auto& [type, list] : controllers_) {
    // A list whose view is not loaded is passed over, since asking for the view would load it;
    // bringToFront sets its frame later.
    if (list->isViewLoaded()) list->view()->setFrame(pf::makeRect(0, 0, content.width(), content.height()));
  }
}

void QVBookReviewsSearchViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  if (button == nullptr) return;
  if (button->style() == QVNavigationBarButtonStyleBack || button->style() == QVNavigationBarButtonStyleBackWhite) {
    // The keyboard is put away before the pop, so it does not outlast the page during the
    // animation.
    if (textField_) textField_->resignFirstResponder();
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
  }
}

pf::Ref<QVBookReviewsDataTableViewController> QVBookReviewsSearchViewController::inner_ControllerWithType(
    int64_t type) {
  // A type has one list for the page's lifetime, so its rows and state survive while the other is
  // in front. A failed creation is not stored, and the next call tries again.
  if (auto found = controllers_.find(type); found != controllers_.end()) return found->second;
  const char* name = type == kTypeWords     ? "QVBookReviewsAssociativeWordViewController"
                     : type == kTypeResults ? "QVBookReviewsSearchResultViewController"
                                            : nullptr;
  if (name == nullptr) return nullptr;
  auto list = std::dynamic_pointer_cast<QVBookReviewsDataTableViewController>(
      QVControllerManager::shareManager()->controllerWithClassName(name));
  if (!list) return nullptr;
  if (type == kTypeResults) {
    pf::Error ignored;
    // Goes by key path to the result list's setValueForUndefinedKey; an error is dropped, and the
    // list would then simply have no delegate.
    pf::setValueForKeyPath(pf::Value(pf::Ref<pf::Object>(list)), pf::Value(self()), "iDelegate", &ignored);
  }
  controllers_[type] = list;
  addChildViewController(list);
  return list;
}

void QVBookReviewsSearchViewController::bringToFront(const pf::Ref<QVBookReviewsDataTableViewController>& list) {
  const auto& listView = list->view();
  // A list already in the container is only raised; adding happens the first time. The one behind
  // keeps its view and is covered, not removed.
  if (listView->superview() == containerView_.get()) {
    containerView_->bringSubviewToFront(listView);
  } else {
    containerView_->addSubview(listView);
  }
  listView->setFrame(contentRect());
}

void QVBookReviewsSearchViewController::inner_TextFieldValueChanged(pf::ui::Control* sender) {
  if (sender != textField_.get()) return;
  auto words = std::dynamic_pointer_cast<QVBookReviewsAssociativeWordViewController>(
      inner_ControllerWithType(kTypeWords));
  if (!words) return;
  // Typing again after a search covers the results with suggestions, before the new words have
  // arrived.
  bringToFront(words);
  words->setWord(textField_->text());
  // The field shows its right view by its own rule, so the button itself
  // follows the text.
  const bool blank = QVTrimmedString(textField_->text().utf8()).empty();
  // Text of spaces alone counts as blank here, so the clear button stays hidden for it.
  clearContainerView_->setHidden(blank);
  clearButton_->setHidden(blank);
}

void QVBookReviewsSearchViewController::inner_ClearAction(pf::ui::Control*) {
  textField_->setText(pf::String());
  // The handler is called directly, so that clearing by the button has the same effects as
  // deleting the text: suggestions emptied and the button hidden.
  inner_TextFieldValueChanged(textField_.get());
}

void QVBookReviewsSearchViewController::inner_ShowSearchResultControllerWithKeyword(const pf::String& keyword) {
  textField_->resignFirstResponder();
  auto results = std::dynamic_pointer_cast<QVBookReviewsSearchResultViewController>(
      inner_ControllerWithType(kTypeResults));
  if (!results) return;
  // The list is raised before the search starts, so its loading picture is seen.
  bringToFront(results);
  results->setWord(keyword);
}

std::optional<bool> QVBookReviewsSearchViewController::textFieldShouldReturn(pf::ui::TextField& field) {
  const std::string keyword = QVTrimmedString(field.text().utf8());
  // The keyword is trimmed first: " 论语 " searches for "论语", and spaces alone bring the alert
  // instead of a request, with the keyboard left up.
  if (keyword.empty()) {
    QVAlertViewHelper::showMessage(pf::String(kEmptyAlert));
  } else {
    inner_ShowSearchResultControllerWithKeyword(pf::String(keyword));
  }
  return true;
}

void QVBookReviewsSearchViewController::bookReviewsAssociativeWordViewController_withData_withKeyWord(
    QVBookReviewsAssociativeWordViewController&, const pf::Value&, const pf::String& keyWord) {
  // The tapped word's name is searched as it stands; the record that comes with it is not needed.
  inner_ShowSearchResultControllerWithKeyword(keyWord);
}

void QVBookReviewsSearchViewController::bookReviewsSearchResultControllerDidShowResult(
    QVBookReviewsSearchResultViewController&) {
  if (textField_) textField_->resignFirstResponder();
}

void registerBookReviewsSearchViewControllerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The parent list classes and the cells come first, since the builders below name those
    // parents. The names registered here are the ones inner_ControllerWithType asks for, so they
    // have to match letter for letter.
    registerBookReviewsTableViewControllerClasses();
    registerBookReviewsSearchCellClasses();
    pf::ClassBuilder<QVBookReviewsAssociativeWordViewController, QVBookReviewsDataTableViewController>(
        "QVBookReviewsAssociativeWordViewController")
        .commit();
    pf::ClassBuilder<QVBookReviewsSearchResultViewController, QVBookReviewsDataTableViewController>(
        "QVBookReviewsSearchResultViewController")
        .commit();
    pf::ClassBuilder<QVBookReviewsSearchViewController, QVBaseViewController>("QVBookReviewsSearchViewController")
        .commit();
  });
}
