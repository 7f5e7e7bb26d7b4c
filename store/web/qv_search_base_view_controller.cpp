/*
 * Drives one table in two modes from one text field: blank text lists stored searches, other text
 * asks the server for suggestions. Edits go through decideTipMode, which sets the mode and either
 * shows the history at once or leaves the showing to applyRelationReply. Showing is a matter of
 * subview order: showTips moves the table and the history header to the front or back, while
 * updateTipTableView fits them between the bars and the keyboard. Return key, search button and
 * tips all end in doSearch, which is virtual so that a subclass can replace the push. viewDidLoad
 * must have built the field and header before these run.
 */
#include "store/web/qv_search_base_view_controller.h"

#include <algorithm>

#include "app/frame/qv_controller_manager.h"
#include "app/services/qv_analytics.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/format.h"
#include "platform/core/key_value.h"
#include "platform/core/logger.h"
#include "platform/gfx/color.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/application.h"
#include "platform/system/screen.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_http_client.h"
#include "store/store_reply.h"
#include "store/web/qv_search_history.h"
#include "ui/qv_alert_view.h"
#include "ui/qv_navigation_bar_button.h"
#include "ui/qv_text_colors.h"

using pf::gfx::Color;

namespace {

constexpr const char* kLog = "QVSearch";
constexpr double kButtonPauseSeconds = 0.5;
constexpr double kNavigationBarHeight = 44;

pf::Ref<pf::ui::Label> makeLabel(const pf::Rect& frame, double fontSize, uint32_t rgb) {
  auto label = pf::ui::Label::labelWithFrame(frame);
  label->setFont(QVFont::systemFontOfSize(fontSize));
  label->setTextColor(Color::colorWithHex(rgb));
  label->setBackgroundColor(Color::clearColor());
  return label;
}

double screenWidth() { return pf::Screen::mainScreen()->bounds().width(); }
double screenHeight() { return pf::Screen::mainScreen()->bounds().height(); }

// Trims before testing, so a field of spaces counts as blank throughout: it brings up the history,
// hides the clear button and gets the alert instead of a search.
bool blank(const pf::String& text) { return QVTrimmedString(text.utf8()).empty(); }

}  // namespace

// -- A tip row.

bool QVSearchTipWordTableViewCell::initWithFrame(const pf::Rect& frame) {
  if (!pf::ui::TableViewCell::initWithFrame(frame)) return false;
  setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
  wordLabel_ = makeLabel(pf::makeRect(25, 0, 185, QVSearchBaseViewController::kRowHeight), 14, 0x646464);
  countLabel_ = makeLabel(pf::makeRect(225, 0, 75, QVSearchBaseViewController::kRowHeight), 12, kQVSecondaryTextHex);
  countLabel_->setTextAlignment(pf::gfx::TextAlignment::Right);
  lineView_ = pf::ui::ImageView::imageViewWithImage(QVUtility::getImage(kLineImage));
  contentView()->addSubview(wordLabel_);
  contentView()->addSubview(countLabel_);
  contentView()->addSubview(lineView_);
  // Comes last because it forces a layout, and layoutSubviews uses both labels and the line
  // without checking them.
  setIsHistoryNotRalationWord(true);
  return true;
}

// Called for each dequeued tip cell, since a reused row may have last served the other mode.
void QVSearchTipWordTableViewCell::setIsHistoryNotRalationWord(bool history) {
  isHistory_ = history;
  countLabel_->setHidden(history);
  setNeedsLayout();
  layoutIfNeeded();
}

void QVSearchTipWordTableViewCell::layoutSubviews() {
  pf::ui::TableViewCell::layoutSubviews();
  // Only the height follows the row. The columns are fixed: the word runs from x 25 to 210, the
  // count from 225 to 300.
  const double height = bounds().height();
  wordLabel_->setFrame(pf::makeRect(25, 0, 185, height));
  countLabel_->setFrame(pf::makeRect(225, 0, 75, height));
  auto image = lineView_->image();
  // The line rests on the row's bottom edge: in a row 40 high, an image 1 high goes to y 39.
  // Without an image the size is zero and nothing is drawn.
  const pf::Size size = image ? image->size() : pf::Size{};
  lineView_->setFrame(pf::makeRect(15, height - size.height, size.width, size.height));
}

// -- The screen.

QVSearchBaseViewController::~QVSearchBaseViewController() {
  // viewWillDisappear does this too; here it covers a screen destroyed while it is still
  // observing.
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
  if (searchTextField_) searchTextField_->resignFirstResponder();
  // The button is shared between screens, so it is removed only if it still sits in this view.
  // isViewLoaded() is tested before view() is asked for.
  if (auto cart = QVShoppingCarBtn::sharedShoppingCarBtn(); cart && isViewLoaded()) {
    if (cart->superview() == view().get()) cart->removeFromSuperview();
  }
}

bool QVSearchBaseViewController::init() {
  if (!QVTableViewController::init()) return false;
  // From iOS 7 on, views extend under the bars and scroll views get insets of their own. Both are
  // turned off because updateTipTableView places the table at y 0 and subtracts the bar heights
  // itself.
  if (QVIsIOS7OrLater()) {
    setAutomaticallyAdjustsScrollViewInsets(false);
    setEdgesForExtendedLayout(0);
  }
  return true;
}

void QVSearchBaseViewController::viewDidLoad() {
  QVTableViewController::viewDidLoad();
  setITableViewKind(KindNone);
  view()->setBackgroundColor(Color::clearColor());
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  setRightButton(QVNavigationBarButtonStyleSearchWhite);

  auto table = tableView();
  table->registerCellClass<QVSearchTipWordTableViewCell>(QVSearchTipWordTableViewCell::kReuseIdentifier);
  table->setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::None);
  table->setBackgroundColor(Color::whiteColor());

  // The field, in the navigation bar.
  // The bar centres its title view without moving it clear of the back
  // button, so the field keeps to the room between the bar's buttons.
  const double room = view()->bounds().width() - 2 * kBarButtonRoom;
  // The 15 taken off here is added back in the title view's width, so the title view never exceeds
  // the room. A view 320 wide has room 232, giving a field of 217 and a title view of 232; at 414
  // the field stops at its cap of 260.
  const double fieldWidth = std::min(QVIsIOS7OrLater() ? 260.0 : 250.0, room - 15);
  searchTextField_ = pf::ui::TextField::textFieldWithFrame(pf::makeRect(0, 0, fieldWidth, kFieldHeight));
  searchTextField_->setBackgroundColor(Color::colorWithWhite_alpha(1, 0.3));
  searchTextField_->layer()->setCornerRadius(4);
  searchTextField_->setClipsToBounds(true);
  // An empty view 10 wide, shown permanently, keeps the text off the field's left edge.
  searchTextField_->setLeftView(pf::ui::View::viewWithFrame(pf::makeRect(0, 0, 10, kFieldHeight)));
  searchTextField_->setLeftViewMode(pf::ui::TextFieldViewMode::Always);
  searchTextField_->setClearButtonMode(pf::ui::TextFieldViewMode::Never);
  searchTextField_->setTextColor(Color::whiteColor());
  searchTextField_->setFont(QVFont::systemFontOfSize(14));
  searchTextField_->setReturnKeyType(pf::ui::ReturnKeyType::Search);
  searchTextField_->setPlaceholder(pf::String(kPlaceholder));
  // Passed as a weak reference: the screen owns the field, and a strong link back would keep both
  // alive.
  searchTextField_->setDelegate(
      pf::Weak<pf::ui::TextFieldDelegate>(std::dynamic_pointer_cast<pf::ui::TextFieldDelegate>(self())));
  searchTextField_->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVSearchBaseViewController::textFieldValueChanged), pf::ui::ControlEventEditingChanged);

  clearButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  clearButton_->setImage_forState(QVUtility::getImage(kClearImage), pf::ui::ControlStateNormal);
  // The insets leave the image 15 by 15 (39 - 24 by 29 - 14) while the whole 39 by 29 button takes
  // the touch.
  clearButton_->setImageEdgeInsets(pf::EdgeInsets{7, 12, 7, 12});
  clearButton_->setFrame(pf::makeRect(0, 0, 39, kFieldHeight));
  clearButton_->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVSearchBaseViewController::clearButtonClicked), pf::ui::ControlEventTouchUpInside);
  clearContainer_ = pf::ui::View::viewWithFrame(pf::makeRect(0, 0, 39, kFieldHeight));
  clearContainer_->addSubview(clearButton_);
  searchTextField_->setRightView(clearContainer_);
  searchTextField_->setRightViewMode(pf::ui::TextFieldViewMode::Always);
  // The field starts empty, so both start hidden; updateClearButton changes the two together from
  // here on.
  clearContainer_->setHidden(true);
  clearButton_->setHidden(true);

  auto titleView = pf::ui::View::viewWithFrame(pf::makeRect(0, 0, fieldWidth + 15, kFieldHeight));
  titleView->addSubview(searchTextField_);
  navigationItem()->setTitleView(titleView);

  // The history header.
  const double width = screenWidth();
  topHistoryTipView_ = pf::ui::View::viewWithFrame(pf::makeRect(0, 0, width, kHeaderHeight));
  topHistoryTipView_->setBackgroundColor(Color::whiteColor());
  auto line = QVUtility::getImage(QVSearchTipWordTableViewCell::kLineImage);
  // A missing line image gives a height of 0, so the header is still built, just without its line.
  const double lineHeight = line ? line->size().height : 0;
  auto lineView = pf::ui::ImageView::imageViewWithImage(line);
  lineView->setFrame(pf::makeRect(15, kHeaderHeight - lineHeight, width - 30, lineHeight));
  topHistoryTipView_->addSubview(lineView);
  auto title = makeLabel(pf::makeRect(15, 0, width - 30, kHeaderHeight), 12, 0x646464);
  title->setText(pf::String(kHistoryTitle));
  topHistoryTipView_->addSubview(title);
  view()->addSubview(topHistoryTipView_);
  view()->sendSubviewToBack(topHistoryTipView_);
  // Needs the finished header, because showTips sizes the table and orders both views. The screen
  // starts with its tips behind everything else.
  showTips(false);
}

void QVSearchBaseViewController::viewWillAppear(bool animated) {
  QVTableViewController::viewWillAppear(animated);
  // Another screen may have changed the history file while this one was out of sight.
  updateSearchHistoryArray();
  takeShoppingCarButton();
  // The flag prevents a second registration if this runs twice without a disappearance between.
  if (!observingKeyboard_) {
    observingKeyboard_ = true;
    pf::NotificationCenter::defaultCenter()->addObserver(self<QVSearchBaseViewController>(),
                                                         &QVSearchBaseViewController::keyboardWillChangeFrame,
                                                         pf::ui::KeyboardWillChangeFrameNotification);
  }
}

void QVSearchBaseViewController::viewDidAppear(bool animated) {
  QVTableViewController::viewDidAppear(animated);
  // The tab bar's height is known once the screen is in its window; an
  // embedded list that appeared with the screen may have taken the button.
  takeShoppingCarButton();
}

void QVSearchBaseViewController::takeShoppingCarButton() {
  auto cart = QVShoppingCarBtn::sharedShoppingCarBtn();
  // Set even when the button already lies in this view, because another screen may have become its
  // delegate. The button is added before it is placed, since placeShoppingCarButton ignores a
  // button that sits elsewhere.
  cart->setIshopCarBtnDelegate(self<QVSearchBaseViewController>());
  if (cart->superview() != view().get()) view()->addSubview(cart);
  placeShoppingCarButton();
}

void QVSearchBaseViewController::viewWillDisappear(bool animated) {
  QVTableViewController::viewWillDisappear(animated);
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
  // Reset together with the removal above; otherwise the next appearance would not register and
  // the list would stop following the keyboard.
  observingKeyboard_ = false;
  hideLoadingGIF();
  // Gives up the request that getRelationWordRequest filed under this key, as its list is going
  // off screen.
  QVHTTPClient::defaultClient()->removeRequestForKey(std::string(kRelationRequestKey));
}

void QVSearchBaseViewController::layoutControllerView(const pf::Rect& rect) {
  QVTableViewController::layoutControllerView(rect);
  // Both frames are worked out from the screen and tab bar sizes, so they are set again after each
  // layout of the screen.
  updateTipTableView();
  placeShoppingCarButton();
}

void QVSearchBaseViewController::placeShoppingCarButton() {
  auto cart = QVShoppingCarBtn::sharedShoppingCarBtn();
  // Leaves the button alone while another screen holds it, since its frame would then be in that
  // view's coordinates.
  if (!isViewLoaded() || cart->superview() != view().get()) return;
  const pf::Rect frame = cart->frame();
  // The view starts below the status and navigation bars, hence both are subtracted from the
  // screen height. For a 320 by 568 screen, a 50 by 50 button, a tab bar of 49 and a status bar of
  // 20, the origin is x 255, y 390.
  cart->setFrame(pf::makeRect(screenWidth() - kCartMargin - frame.width(),
                              screenHeight() - kNavigationBarHeight - tabBarHeight() - kStatusBarHeight -
                                  frame.height() - kCartMargin,
                              frame.width(), frame.height()));
  // showTips may just have brought the table over the button.
  view()->bringSubviewToFront(cart);
}

void QVSearchBaseViewController::keyboardWillChangeFrame(const pf::Notification& notification) {
  const pf::Rect end = pf::ui::keyboardFrameFromUserInfo(notification.userInfo, pf::ui::KeyboardFrameEndUserInfoKey);
  // Measured from the keyboard's final top edge to the bottom of the screen: on a screen 568 high,
  // a top at 352 gives 216. A keyboard that has slid out has its top at or below the bottom edge
  // and gives 0.
  currentKeyboardHeight_ = std::max(0.0, screenHeight() - end.minY());
  updateTipTableView();
}

void QVSearchBaseViewController::updateTipTableView() {
  if (!isViewLoaded()) return;
  // The keyboard lies over the tab bar, so the taller of the two counts, not their sum. With a
  // screen of 568, keyboard 216 and status bar 20, usable is 568 - 216 - 20 - 44 = 288, and the
  // history list gets 248 below its header.
  const double bottom = currentKeyboardHeight_ > tabBarHeight() ? currentKeyboardHeight_ : tabBarHeight();
  const double usable = std::max(0.0, screenHeight() - bottom - kStatusBarHeight - kNavigationBarHeight);
  const double width = view()->bounds().width();
  if (isHistoryNotRalationWord_ && !historyWordsArray_.empty()) {
    tableView()->setFrame(pf::makeRect(0, kHeaderHeight, width, std::max(0.0, usable - kHeaderHeight)));
    // Raised only when the table is already in front; otherwise a resize would lay the header over
    // content that hides the tips.
    if (tipsInFront()) view()->bringSubviewToFront(topHistoryTipView_);
  } else {
    tableView()->setFrame(pf::makeRect(0, 0, width, usable));
    view()->sendSubviewToBack(topHistoryTipView_);
  }
}

bool QVSearchBaseViewController::tipsInFront() {
  if (!isViewLoaded()) return false;
  // In front when nothing but the header and the cart lies above the tips.
  const auto subviews = view()->subviews();
  // Subviews are ordered back to front, so whatever follows the table is drawn above it. A table
  // that is not a direct subview counts as not in front.
  auto at = std::find(subviews.begin(), subviews.end(), tableView());
  if (at == subviews.end()) return false;
  for (auto it = at + 1; it != subviews.end(); ++it) {
    if (*it != topHistoryTipView_ && *it != QVShoppingCarBtn::sharedShoppingCarBtn()) return false;
  }
  return true;
}

void QVSearchBaseViewController::showTips(bool front) {
  if (front) {
    view()->bringSubviewToFront(tableView());
  } else {
    view()->sendSubviewToBack(tableView());
  }
  // Runs after the table has moved, because it asks tipsInFront() about the new order. The header
  // then goes above the table, and the cart button is placed last so that neither covers it.
  updateTipTableView();
  if (front && isHistoryNotRalationWord_ && !historyWordsArray_.empty()) {
    view()->bringSubviewToFront(topHistoryTipView_);
  } else {
    view()->sendSubviewToBack(topHistoryTipView_);
  }
  placeShoppingCarButton();
}

void QVSearchBaseViewController::setIsHistoryNotRalationWord(bool history) {
  isHistoryNotRalationWord_ = history;
  // Changes the frame only. Row count and cell contents also depend on the flag, so the rows stay
  // out of step until the table is reloaded.
  updateTipTableView();
}

void QVSearchBaseViewController::decideTipMode() {
  const pf::String text = searchTextField_->text();
  if (!blank(text)) {
    // The mode changes before the request goes out, because applyRelationReply drops replies in
    // history mode. The tips are not brought forward here; that waits for an accepted reply.
    setIsHistoryNotRalationWord(false);
    getRelationWordRequest(text);
  } else {
    setIsHistoryNotRalationWord(true);
    // With no stored words there is nothing to list, so the tips go behind and uncover the screen.
    showTips(!historyWordsArray_.empty());
    tableView()->reloadData();
  }
  updateClearButton();
}

void QVSearchBaseViewController::updateClearButton() {
  // The field shows its right view by its own rule, so the button itself
  // follows the text too.
  const bool hidden = blank(searchTextField_->text());
  clearContainer_->setHidden(hidden);
  clearButton_->setHidden(hidden);
}

std::optional<bool> QVSearchBaseViewController::textFieldShouldBeginEditing(pf::ui::TextField&) {
  // Entering the field is enough to show the history; nothing has to be typed first.
  decideTipMode();
  return true;
}

void QVSearchBaseViewController::textFieldValueChanged(pf::ui::Control* sender) {
  if (sender != searchTextField_.get()) return;
  decideTipMode();
  // decideTipMode reloads only for blank text. With text, this reload keeps the table from holding
  // history rows while the flag already says suggestions.
  tableView()->reloadData();
}

void QVSearchBaseViewController::clearButtonClicked(pf::ui::Control*) {
  searchTextField_->setText(pf::String());
  // Called directly so that clearing takes the same path as typing: history mode, tips reordered,
  // clear button hidden.
  textFieldValueChanged(searchTextField_.get());
}

std::optional<bool> QVSearchBaseViewController::textFieldShouldReturn(pf::ui::TextField& field) {
  // Trimming serves only the blank test; the search gets the text as typed, outer spaces included.
  const pf::String text = field.text();
  if (!blank(text)) {
    doSearch(text);
  } else {
    QVAlertViewHelper::showMessage(pf::String(kEmptyAlert));
    showTips(false);
  }
  // Also closes the keyboard after the alert, a path that does not go through doSearch.
  field.resignFirstResponder();
  return true;
}

void QVSearchBaseViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  if (button == nullptr) return;
  // Half a second without taps keeps a double tap from popping or pushing twice. The timer holds
  // the button weakly, as going back may destroy it before the time is up.
  button->setEnabled(false);
  pf::Weak<pf::ui::Control> weakButton = std::dynamic_pointer_cast<pf::ui::Control>(button->self());
  pf::DispatchQueue::main()->after(kButtonPauseSeconds, [weakButton] {
    if (auto b = weakButton.lock()) b->setEnabled(true);
  });
  const unsigned style = button->style();
  if (style == QVNavigationBarButtonStyleBack || style == QVNavigationBarButtonStyleBackWhite) {
    searchTextField_->resignFirstResponder();
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
  } else if (style == QVNavigationBarButtonStyleSearchWhite) {
    // The search button shares the return key's path, including the alert for blank text.
    textFieldShouldReturn(*searchTextField_);
  }
}

void QVSearchBaseViewController::doSearch(const pf::String& text) {
  // Stored before the result screen is looked up, so the word stays in the history even if that
  // screen cannot be made.
  addSearchWordToHistory(text);
  searchTextField_->resignFirstResponder();
  auto result = QVControllerManager::shareManager()->controllerWithClassName("QVSearchResultViewController");
  if (!result) {
    pf::logWarning(kLog, "no screen of class %@", "QVSearchResultViewController");
    return;
  }
  // Set through its key because the screen is known here only by class name, and before the push
  // so that the word is there when the screen appears.
  pf::setValueForKey(*result, pf::Value(text), "keyWordSearch");
  if (auto* navigation = navigationController()) navigation->pushViewController_animated(result, true);
  // Counted even without a navigation controller, but not when the result screen is missing.
  qvAnalytics()->event(kSearchEvent);
}

// -- History.

void QVSearchBaseViewController::addSearchWordToHistory(const pf::String& word) {
  historyWordsArray_ = qv_search_history::added(std::move(historyWordsArray_), word);
  // The write is only queued; the list works from the array in memory and does not wait for the
  // file.
  qv_search_history::write(historyWordsArray_);
}

void QVSearchBaseViewController::removeAllSearchHistory() {
  historyWordsArray_.clear();
  // With the array empty, the table takes over the header's space and the header goes behind.
  updateTipTableView();
  qv_search_history::write({});
}

void QVSearchBaseViewController::updateSearchHistoryArray() {
  historyWordsArray_ = qv_search_history::load();
  // Before the view exists only the words are taken; there is no list to resize or reload yet.
  if (isViewLoaded()) {
    updateTipTableView();
    tableView()->reloadData();
  }
}

// -- Suggestions.

void QVSearchBaseViewController::getRelationWordRequest(const pf::String& text) {
  // The reply may outlive the screen, so it holds the screen weakly. It carries its own copy of
  // the text, which applyRelationReply compares with the field.
  pf::Weak<QVSearchBaseViewController> weak = weakSelf<QVSearchBaseViewController>();
  auto request = QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(),
      pf::Dictionary{{"action", "searchRelation"}, {"key", text}, {"pageSize", kRelationPageSize}},
      [weak, text](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        if (auto me = weak.lock()) me->applyRelationReply(text, result);
      },
      [](pf::net::Request&, const pf::Dictionary& error) {
        // A failed request changes nothing on screen: the list keeps the rows it had.
        pf::logInfo(kLog, "no suggestions: %@", pf::Value(error).description());
      });
  QVHTTPClient::defaultClient()->setRequest_forKey(request, std::string(kRelationRequestKey));
}

void QVSearchBaseViewController::applyRelationReply(const pf::String& key, const pf::Value& reply) {
  // A reply for an older text, or one that comes after the field went blank,
  // would lay stale words over what the list shows now.
  if (isHistoryNotRalationWord_ || !isViewLoaded() || searchTextField_->text() != key) return;
  // Emptied before the reply is read, so a refused or malformed reply leaves no words from an
  // earlier text behind.
  relationWordsArray_.clear();
  if (const pf::Dictionary* whole = reply.dictionary(); whole && !store_reply::refused(*whole)) {
    const pf::Value data = whole->get("data");
    const pf::Value words = data.dictionary() ? data.dictionary()->get("searchwords") : pf::Value();
    if (const pf::Array* list = words.array()) {
      for (const pf::Value& word : *list) {
        // Entries that are not dictionaries are skipped, so later code can read fields from every
        // row.
        if (const pf::Dictionary* d = word.dictionary()) relationWordsArray_.push_back(*d);
      }
    }
    // An accepted reply brings the tips forward even when it holds no words; a refused one leaves
    // the view order as it was.
    showTips(true);
  }
  // Outside the test above, because a refused reply has emptied the array too and the table must
  // drop its rows.
  tableView()->reloadData();
}

// -- The tip list.

int64_t QVSearchBaseViewController::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) {
  if (!isHistoryNotRalationWord_) return static_cast<int64_t>(relationWordsArray_.size());
  // The extra row is the one that clears the history: three words make four rows. An empty history
  // has no rows at all, not a lone clearing row.
  return historyWordsArray_.empty() ? 0 : static_cast<int64_t>(historyWordsArray_.size()) + 1;
}

pf::Ref<pf::ui::TableViewCell> QVSearchBaseViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  // Clamped before the conversion, since a negative row would turn into a huge unsigned number.
  const auto row = static_cast<size_t>(std::max<int64_t>(0, path.row));
  if (isHistoryNotRalationWord_ && row == historyWordsArray_.size()) {
    // The last row clears the history; it is made fresh each time.
    auto cell = pf::make<pf::ui::TableViewCell>(&pf::ui::TableViewCell::initWithFrame,
                                                pf::makeRect(0, 0, screenWidth(), kRowHeight));
    cell->setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
    auto label = makeLabel(pf::makeRect(0, 15, screenWidth(), 15), 14, kQVTealTextHex);
    label->setTextAlignment(pf::gfx::TextAlignment::Center);
    label->setText(pf::String(kClearHistoryTitle));
    cell->contentView()->addSubview(label);
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<QVSearchTipWordTableViewCell>(
      table.dequeueReusableCellWithIdentifier_forIndexPath(QVSearchTipWordTableViewCell::kReuseIdentifier, path));
  if (!cell) return nullptr;
  // Set on each use, before the texts, because the cell may come back from the other mode.
  cell->setIsHistoryNotRalationWord(isHistoryNotRalationWord_);
  if (isHistoryNotRalationWord_) {
    if (row < historyWordsArray_.size()) cell->wordLabel()->setText(historyWordsArray_[row]);
    // Drops the count a reused cell may still carry from a suggestion.
    cell->countLabel()->setText(pf::String());
  } else if (row < relationWordsArray_.size()) {
    const pf::Dictionary& word = relationWordsArray_[row];
    cell->wordLabel()->setText(word.get("name").stringValue());
    // A count of 12 reads "约 12 个结果".
    cell->countLabel()->setText(pf::String(pf::format(kCountFormat, word.get("count").stringValue())));
  }
  return cell;
}

void QVSearchBaseViewController::tableView_didSelectRowAtIndexPath(pf::ui::TableView&,
                                                                   const pf::ui::IndexPath& path) {
  const auto row = static_cast<size_t>(std::max<int64_t>(0, path.row));
  if (isHistoryNotRalationWord_) {
    if (row < historyWordsArray_.size()) {
      doSearch(historyWordsArray_[row]);
    } else if (row == historyWordsArray_.size()) {
      removeAllSearchHistory();
      // The array is already empty here, so the reload removes the clearing row as well, and
      // showTips then uncovers the screen.
      tableView()->reloadData();
      showTips(false);
    }
  } else if (row < relationWordsArray_.size()) {
    // Only the name is searched; the count is for display.
    doSearch(relationWordsArray_[row].get("name").stringValue());
  }
}

// -- The cart.

void QVSearchBaseViewController::shoppingCarButtonClicked(QVShoppingCarBtn&) {
  auto cart = QVControllerManager::shareManager()->controllerWithClassName("QVShoppingCarViewController");
  if (!cart) return;
  // Must be set before the push, which is when the tab bar is hidden or kept.
  cart->setHidesBottomBarWhenPushed(true);
  if (auto* navigation = navigationController()) {
    navigation->pushViewController_animated(cart, true);
  } else {
    // Without a navigation controller of its own, this screen hands the cart screen over as the
    // notification's object, for an observer to push.
    pf::NotificationCenter::defaultCenter()->postNotificationName(kPushNotification, cart);
  }
}
