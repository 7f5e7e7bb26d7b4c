/*
 * Sets up the strip's panels and brings the fetched lists to them. buildPanel makes each panel
 * from a group view, a transparent button and a caption, and the button's tag carries the panel
 * number through btnClick to the delegate. A list enters through its own setter, which stores it
 * and passes it to the panel with showBooks. The header view owns the strip and starts the three
 * requests that feed those setters.
 */
#include "bookshelf/qv_bs_show_view.h"

#include "bookshelf/qv_http_client_bookshelf.h"
#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"

namespace shelf = QVHTTPClient_BookShelf;

bool QVBSShowView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::colorWithPatternImage(QVUtility::getImage(kBackgroundImageKey)));
  setExclusiveTouch(true);
  // The x values leave 24 between tiles: 12 + 84 + 24 = 120, then 120 + 84 + 24 = 228.
  buildPanel(kRecommendPanel, 12, " 为你推荐", &left_, &leftLabel_);
  buildPanel(kFreePanel, 120, "今日免费", &middle_, &middleLabel_);
  buildPanel(kBorrowPanel, 228, "限时借阅", &right_, &rightLabel_);
  return true;
}

void QVBSShowView::buildPanel(int index, double x, const char* caption, pf::Ref<QVBSGroupView>* panel,
                              pf::Ref<pf::ui::Label>* label) {
  const pf::Rect frame = pf::makeRect(x, kPanelY, kPanelWidth, kPanelHeight);
  *panel = QVBSGroupView::viewWithFrame(frame);
  (*panel)->setBackgroundColor(pf::gfx::Color::whiteColor());
  addSubview(*panel);

  auto button = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  button->setFrame(frame);
  button->setExclusiveTouch(true);
  button->setTag(index);
  button->addTarget_action_forControlEvents(self<QVBSShowView>(), pf::ui::Action(&QVBSShowView::btnClick),
                                            pf::ui::ControlEventTouchUpInside);
  // Added after the group view and with the same frame, so it lies on top and takes the taps meant
  // for the covers.
  addSubview(button);

  *label = pf::ui::Label::labelWithFrame(
      pf::makeRect(frame.minX(), frame.maxY() + kCaptionGap, frame.width(), kCaptionHeight));
  (*label)->setBackgroundColor(pf::gfx::Color::clearColor());
  (*label)->setFont(QVFont::systemFontOfSize(kCaptionFontSize));
  (*label)->setTextAlignment(pf::gfx::TextAlignment::Center);
  (*label)->setTextColor(pf::gfx::Color::whiteColor());
  (*label)->setText(pf::String(caption));
  // The caption starts at 12.5 + 120 + 8 = 140.5, below the button's frame, so a tap on it reports
  // no panel.
  addSubview(*label);
}

pf::Ref<pf::ui::Button> QVBSShowView::panelButton(int index) const {
  // The buttons have no fields, so they are found by tag; the cast passes over the group views and
  // labels among the subviews.
  for (const auto& view : subviews()) {
    auto button = std::dynamic_pointer_cast<pf::ui::Button>(view);
    if (button && button->tag() == index) return button;
  }
  return nullptr;
}

void QVBSShowView::showBooks(const pf::Ref<QVBSGroupView>& panel, const QVBSBook::Books& books, int type) {
  panel->setBooksArray(books);
  panel->setType(type);
}

void QVBSShowView::setRecommendArray(const QVBSBook::Books& books) {
  recommendArray_ = books;
  showBooks(left_, books, QVBSGroupView::kRecommended);
}

void QVBSShowView::setFreeArray(const QVBSBook::Books& books) {
  freeArray_ = books;
  showBooks(middle_, books, QVBSGroupView::kFreeToday);
}

void QVBSShowView::setBorrowArray(const QVBSBook::Books& books) {
  borrowArray_ = books;
  showBooks(right_, books, QVBSGroupView::kBorrowing);
}

void QVBSShowView::btnClick(pf::ui::Control* sender) {
  if (!sender) return;
  if (auto delegate = delegate_.lock()) delegate->showViewClickWithIndex(static_cast<int>(sender->tag()));
}

bool QVBSHeaderView::initWithFrame(const pf::Rect& frame) {
  if (!CollectionReusableView::initWithFrame(frame)) return false;
  initShowView();
  return true;
}

void QVBSHeaderView::initShowView() {
  // This method is public, and a second run would otherwise stack another strip and send the three
  // requests again.
  if (showView_) return;
  showView_ = QVBSShowView::viewWithFrame(bounds());
  // A reply may come after the header and its strip are gone. The handlers then fail to lock this
  // and drop the list, whereas a strong reference would keep the strip alive until the last reply.
  pf::Weak<QVBSShowView> strip = showView_;
  auto client = QVHTTPClient::defaultClient();
  // The three requests do not depend on each other: each reply fills its own panel, in whatever
  // order they come. With no failed handler, a failure leaves that panel as it was.
  shelf::getRecommendBooksForBookShelfWithCompletionHandler_failedHandler(
      *client,
      [strip](const shelf::Books& books) {
        if (auto view = strip.lock()) view->setRecommendArray(books);
      },
      nullptr);
  shelf::getFreeBooksForBookShelfWithCompletionHandler_failedHandler(
      *client,
      [strip](const shelf::Books& books) {
        if (auto view = strip.lock()) view->setFreeArray(books);
      },
      nullptr);
  shelf::getBorrowBooksForBookShelfWithCompletionHandler_failedHandler(
      *client,
      [strip](const shelf::Books& books) {
        if (auto view = strip.lock()) view->setBorrowArray(books);
      },
      nullptr);
  // The handlers reach the strip through the weak reference and not through the view tree, so they
  // do not depend on this having run.
  addSubview(showView_);
}
