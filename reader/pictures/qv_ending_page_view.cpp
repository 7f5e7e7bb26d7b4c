/*
 * Builds the page that follows the last page of a book, with a heading, buttons and a panel
 * listing other books, in one form for a trial and one for the rest. QVMakeEndingPage picks the
 * form and hands over parent, page model and delegate; the base class supplies the shared parts
 * and owns the list's controller. That controller exists only while the page has a superview: the
 * first layout creates it, and leaving the superview drops it. Its panel stays transparent until
 * the list reports books.
 */
#include "reader/pictures/qv_ending_page_view.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "platform/core/logger.h"
#include "platform/gfx/color.h"
#include "platform/ui/scroll_view.h"
#include "ui/qv_color_contrast.h"

using pf::Rect;
using pf::Ref;
using pf::makeRect;
using pf::ui::View;

namespace {

constexpr const char* kLog = "QVEndingPage";

Ref<pf::gfx::Color> lightGrey() { return pf::gfx::Color::colorWithWhite_alpha(2.0 / 3.0, 1); }
// Light grey reads on the night page only: on white, cream or green pages it
// fades to a contrast of about 2:1, so a darker grey (5:1 and more on each
// of those) takes its place there.
Ref<pf::gfx::Color> darkGrey() { return pf::gfx::Color::colorWithHex(0x5E5E5E); }

// What the page is drawn on: its own background or the nearest one behind
// it (white when none is set).
double backgroundLuminance(const View& page) {
  // Starts at the page itself and goes outwards. A colour with alpha of 0.5 or less is passed over
  // as see-through, without blending it in; the fallback of 1 is the luminance of white.
  for (const View* v = &page; v != nullptr; v = v->superview()) {
    const auto& colour = v->backgroundColor();
    if (colour && colour->alpha() > 0.5) return QVRelativeLuminance(*colour);
  }
  return 1;
}

// The light grey set here is provisional: layoutSubviews() recolours the page's labels to suit the
// background.
Ref<pf::ui::Label> pageLabel(const std::string& text, const Rect& frame, double fontSize) {
  auto label = pf::make<pf::ui::Label>(&View::initWithFrame, frame);
  label->setText(pf::String(text));
  label->setTextAlignment(pf::gfx::TextAlignment::Center);
  label->setTextColor(lightGrey());
  label->setFont(QVFont::systemFontOfSize(fontSize));
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  return label;
}

}  // namespace

// ---------------------------------------------------------------------------
// QVEndingPageBase

QVEndingPageBase::~QVEndingPageBase() { dropAlsoBuy(); }

// Reads a leading integer: white space, one optional sign, then digits up to the first other
// character. "12ab" gives 12, while "pdf-1" or an empty id gives 0. Numbers too large for 64 bits
// stop at the nearest limit.
int64_t QVEndingPageBase::productIdForBookId(const std::string& bookId) {
  size_t i = 0;
  while (i < bookId.size() && std::isspace(static_cast<unsigned char>(bookId[i]))) ++i;
  bool negative = false;
  if (i < bookId.size() && (bookId[i] == '+' || bookId[i] == '-')) negative = bookId[i++] == '-';
  int64_t value = 0;
  for (; i < bookId.size() && std::isdigit(static_cast<unsigned char>(bookId[i])); ++i) {
    const int digit = bookId[i] - '0';
    // Tested before multiplying, because signed overflow is undefined. With 922337203685477580
    // read so far, a 7 still fits and gives exactly the maximum; an 8 does not and returns the
    // limit.
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
      return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// The null checks let this run again without adding a second heading or panel.
void QVEndingPageBase::buildCommon(const std::string& heading, const Rect& headingFrame,
                                   bool scrollingPanel) {
  if (!titleLabel_) {
    titleLabel_ = pageLabel(heading, headingFrame, 15);
    addSubview(titleLabel_);
  }
  if (!alsoBuyPanel_) {
    const Rect frame = makeRect(15, 252, 290, 224);
    // The explicit Ref<View> gives both branches of the conditional the same type.
    alsoBuyPanel_ = scrollingPanel ? Ref<View>(pf::make<pf::ui::ScrollView>(&View::initWithFrame, frame))
                                   : pf::make<View>(&View::initWithFrame, frame);
    alsoBuyPanel_->setBackgroundColor(pf::gfx::Color::clearColor());
    alsoBuyPanel_->setAlpha(0);
    addSubview(alsoBuyPanel_);
  }
}

// The button is already a subview on return, so callers only attach an action and, where wanted,
// replace the teal.
Ref<QVBorderButton> QVEndingPageBase::makeButton(const std::string& title, const Rect& frame) {
  auto button = QVBorderButton::buttonWithFrame(frame);
  auto teal = QVColorFromHexString(std::string(kTeal));
  button->setBorderColor(teal);
  button->setTitle_forState(pf::String(title), pf::ui::ControlStateNormal);
  button->setTitleColor_forState(teal, pf::ui::ControlStateNormal);
  button->titleLabel()->setFont(QVFont::systemFontOfSize(13));
  addSubview(button);
  return button;
}

void QVEndingPageBase::layoutSubviews() {
  View::layoutSubviews();
  // Runs at every layout, so the check on alsoBuy_ keeps it to one list. Waiting for a superview
  // avoids sending a request for a page that is not placed anywhere.
  if (!alsoBuy_ && superview() != nullptr) setUpAlsoBuy();
  // The page's texts in whichever grey stands out more from its background.
  const double back = backgroundLuminance(*this);
  auto contrast = [back](const pf::gfx::Color& ink) { return QVContrastRatio(QVRelativeLuminance(ink), back); };
  const auto dark = darkGrey(), light = lightGrey();
  // On white the dark grey wins, on black the light one; a tie goes to the dark.
  const auto ink = contrast(*dark) >= contrast(*light) ? dark : light;
  for (const auto& sub : subviews()) {
    // Only labels directly on the page are touched, so the buttons keep their own title colours.
    if (auto label = std::dynamic_pointer_cast<pf::ui::Label>(sub)) label->setTextColor(ink);
  }
}

void QVEndingPageBase::willMoveToSuperview(View* newSuperview) {
  View::willMoveToSuperview(newSuperview);
  // A page the container drops takes its list with it; one put back sets
  // up a new list at its next layout.
  if (newSuperview == nullptr) dropAlsoBuy();
}

void QVEndingPageBase::setUpAlsoBuy() {
  alsoBuy_ = pf::make<QVAlsoBuyViewController>();
  if (!alsoBuy_) return;
  const std::string bookId = readBook_ ? readBook_->bookId().utf8() : std::string();
  // Product id and delegate must be set before view() is called below, since that sends the
  // request and the answer comes back through the delegate. Without a book the id is 0.
  alsoBuy_->setProductId(pf::Value(productIdForBookId(bookId)));
  alsoBuy_->setIAlsoBuyDelegate(self<QVEndingPageBase>());
  Ref<View> listView = alsoBuy_->view();  // loading the view sends the request
  listView->setFrame(alsoBuyPanel_->bounds());
  listView->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                pf::ui::ViewAutoresizingFlexibleHeight);
  alsoBuyPanel_->addSubview(listView);
  // The parent is held weakly; if it is gone, the list's view still shows but its controller has
  // no parent.
  if (auto parent = parentViewController_.lock()) parent->addChildViewController(alsoBuy_);
}

void QVEndingPageBase::dropAlsoBuy() {
  if (!alsoBuy_) return;
  // The member is cleared before anything else happens, so a call that leads back here or to
  // alsoBuyDataUpdated() returns at once. The local reference keeps the controller alive until the
  // end.
  Ref<QVAlsoBuyViewController> list = std::move(alsoBuy_);
  alsoBuy_ = nullptr;
  list->cancelRequest();
  list->setIAlsoBuyDelegate({});
  // Asking for view() on a controller that never loaded it would load it now and send a new
  // request.
  if (list->isViewLoaded()) list->view()->removeFromSuperview();
  if (list->parentViewController() != nullptr) list->removeFromParentViewController();
  if (alsoBuyPanel_) alsoBuyPanel_->setAlpha(0);
}

// Called through the delegate when the list has news. An empty result makes the panel transparent
// again.
void QVEndingPageBase::alsoBuyDataUpdated() {
  if (!alsoBuy_) return;
  alsoBuyPanel_->setAlpha(alsoBuy_->otherBooksArray().empty() ? 0 : 1);
}

void QVEndingPageBase::aBookClicked(const pf::Value& productId) {
  // The detail screen is made before anything is dismissed, so a failure leaves the reader where
  // it was.
  auto detail = QVNavigation::openDetailViewControllerWithProductId_From(
      productId.stringValue().utf8(), kDetailEntryPoint);
  if (!detail) {
    pf::logWarning(kLog, "no detail screen for %@", productId);
    return;
  }
  // Captures the screen by value to keep it alive until the dismissal has finished, as navigation
  // waits for that. With no parent to dismiss it happens at once.
  auto push = [detail] { QVControllerManager::shareManager()->navigateTo(detail); };
  if (auto parent = parentViewController_.lock()) {
    parent->dismissViewControllerAnimated_completion(true, push);
  } else {
    push();
  }
}

// ---------------------------------------------------------------------------
// QVEndingPageView

bool QVEndingPageView::initWithFrame_book(const Rect& frame, const Ref<QVEBook>& book) {
  if (!View::initWithFrame(frame)) return false;
  readBook_ = book;
  // The heading is centred on a width of 320: 110 + 100 + 110. This form asks for a panel that
  // scrolls.
  buildCommon(kHeading, makeRect(110, 30, 100, 15), true);
  if (!writeButton_) {
    writeButton_ = makeButton(kWriteTitle, makeRect(115, 116, 90, 27));
    writeButton_->addTarget_action_forControlEvents(
        self(), pf::ui::Action(&QVEndingPageView::handleWriteButton), pf::ui::ControlEventTouchUpInside);
  }
  if (!lookupButton_) {
    lookupButton_ = makeButton(kLookupTitle, makeRect(115, 156, 90, 27));
    lookupButton_->addTarget_action_forControlEvents(
        self(), pf::ui::Action(&QVEndingPageView::handleLookupButton), pf::ui::ControlEventTouchUpInside);
  }
  return true;
}

void QVEndingPageView::handleWriteButton(pf::ui::Button*) {
  // The delegate is held weakly, so a press after it has gone does nothing.
  if (auto d = delegate_.lock()) d->writeComment();
}

void QVEndingPageView::handleLookupButton(pf::ui::Button*) {
  if (auto d = delegate_.lock()) d->lookupTrace();
}

// ---------------------------------------------------------------------------
// QVTrialEndingPageView

bool QVTrialEndingPageView::initWithFrame_book(const Rect& frame, const Ref<QVEBook>& book) {
  if (!View::initWithFrame(frame)) return false;
  readBook_ = book;
  // Unlike the other form, this one takes a plain view for the panel.
  buildCommon(kHeading, makeRect(110, 30, 100, 25), false);
  if (!tipsLabel_) {
    tipsLabel_ = pageLabel(kTips, makeRect(60, 74, 200, 22), 20);
    addSubview(tipsLabel_);
  }
  if (!tipsLabel2_) {
    tipsLabel2_ = pageLabel(kTips2, makeRect(60, 114, 200, 16), 14);
    addSubview(tipsLabel2_);
  }
  if (!buyButton_) {
    buyButton_ = makeButton(kBuyTitle, makeRect(115, 146, 90, 27));
    auto red = QVColorFromHexString(std::string(kRed));
    // Replaces the teal that makeButton() has just set, with a filled button and a white title.
    buyButton_->setBorderColor(red);
    buyButton_->setInnerColor(red);
    buyButton_->setTitleColor_forState(pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
    buyButton_->addTarget_action_forControlEvents(
        self(), pf::ui::Action(&QVTrialEndingPageView::handleBuyButton), pf::ui::ControlEventTouchUpInside);
  }
  if (!returnButton_) {
    returnButton_ = makeButton(kReturnTitle, makeRect(115, 186, 90, 27));
    returnButton_->addTarget_action_forControlEvents(
        self(), pf::ui::Action(&QVTrialEndingPageView::handleReturnButton), pf::ui::ControlEventTouchUpInside);
  }
  return true;
}

void QVTrialEndingPageView::handleBuyButton(pf::ui::Button*) {
  if (auto d = delegate_.lock()) d->buyBook();
}

void QVTrialEndingPageView::handleReturnButton(pf::ui::Button*) {
  // Returning uses the close block, not the delegate; with no block set the press has no effect.
  if (closeBlock_) closeBlock_();
}

// ---------------------------------------------------------------------------

Ref<QVEndingPageBase> QVMakeEndingPage(const Rect& frame, const Ref<QVReadBook>& book,
                                       const Ref<pf::ui::ViewController>& parent,
                                       const Ref<QVOutline>& lastOutline,
                                       const pf::Weak<QVEndingPageViewDelegate>& delegate) {
  Ref<QVEndingPageBase> page;
  // A missing book is treated as type 1 and gets the ordinary page; types 0 and 3 get the trial
  // page.
  const int32_t type = book ? book->type() : 1;
  if (type == 0 || type == 3) {
    page = QVTrialEndingPageView::viewWithFrame_book(frame, book);
  } else {
    page = QVEndingPageView::viewWithFrame_book(frame, book);
  }
  if (!page) return nullptr;
  // Must be set before the page is laid out in a superview, because setUpAlsoBuy() reads the
  // parent just once, when it creates the list.
  page->setParentViewController(parent);
  auto model = pf::make<QVBookPage>();
  model->setReadBook(book);
  // The page number comes from the outline's page count. Without an outline, both fields of the
  // model keep their initial values.
  if (lastOutline) {
    model->setOutline(lastOutline);
    model->setPageNumber(static_cast<int32_t>(lastOutline->pageCount()));
  }
  page->setPage(model);
  page->setDelegate(delegate);
  return page;
}
