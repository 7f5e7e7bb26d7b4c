/*
 * Builds and runs the form for writing a book review: a star rating, a one-line title and a longer
 * text, stacked in a scroll view. The subviews are made once with empty frames and placed by
 * layoutSubviews, which the keyboard handlers rerun after changing clientRect_, the area left for
 * the scroll view. Each edit of title or text is cut to its limit, then the delegate hears whether
 * the form can be sent. The delegate is held weakly, so without one the edits still apply and
 * nobody is told.
 */
#include "reviews/qv_book_reviews_send_view.h"

#include <algorithm>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/system/screen.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/window.h"
#include "reviews/qv_book_reviews_request_managers.h"
#include "ui/qv_text_colors.h"

namespace {

// The pictures of the rating row.
constexpr const char* kStarEmptyImage = "BR_SEND_UNSEL";
constexpr const char* kStarFullImage = "BR_SEND_SEL";
constexpr double kStarSide = 23;
constexpr double kStarSpacing = 10;
// Sets both the rating's maximum and the row width computed in layoutSubviews, so the two stay in
// step.
constexpr unsigned kStarCount = 5;

// The sizes of a tall screen (at least 1136 pixels high) and of others.
struct FormMetrics {
  // In points. The margin goes above and below the stars, the gap between the two cards and under
  // the last one.
  double margin;
  double titleCardHeight;
  double gap;
  double textCardHeight;
};
constexpr FormMetrics kTallMetrics{20, 40, 15, 155};
constexpr FormMetrics kShortMetrics{15, 35, 10, 94};
// Compared in pixels, not points: 568 points at scale 2 is 1136 and counts as tall, 480 at scale 2
// is 960 and does not.
constexpr double kTallScreenPixels = 1136;

// Trims the UTF-8 form, then converts back, so the length is counted in pf::String units like the
// limits and not in bytes.
size_t trimmedLength(const pf::String& text) { return pf::String(QVTrimmedString(text.utf8())).length(); }

void styleCard(QVBookReviewsCardView& card) {
  card.setIArrow(QVBookReviewsCardView::kArrowNone);
  card.setICornerRadius(3);
  card.setIFillColor(QVColorFromHexString(std::string("#ffffff")));
  card.setIBorderColor(QVColorFromHexString(std::string("#c8c8c8")));
  card.setIShadowColor(nullptr);
  card.setIShadowOffset(pf::EdgeInsets{1, 1, 1, 1});
}

}  // namespace

// One call takes away all three registrations made in initWithFrame.
QVBookReviewsSendView::~QVBookReviewsSendView() { pf::NotificationCenter::defaultCenter()->removeObserver(this); }

// Subviews are added back to front: each card goes in before the field that lies on it, or it
// would cover the field.
bool QVBookReviewsSendView::initWithFrame(const pf::Rect& frame) {
  if (!pf::ui::View::initWithFrame(frame)) return false;
  setBackgroundColor(QVColorFromHexString(std::string("#ebebeb")));
  clientRect_ = pf::makeRect(0, 0, frame.width(), frame.height());

  svContainer_ = pf::ui::ScrollView::scrollViewWithFrame(clientRect_);
  svContainer_->setBackgroundColor(pf::gfx::Color::clearColor());
  svContainer_->setShowsVerticalScrollIndicator(false);
  svContainer_->setShowsHorizontalScrollIndicator(false);
  svContainer_->setScrollEnabled(true);
  addSubview(svContainer_);

  star_ = QVBookReviewsStar::starWithFrame(pf::Rect{});
  star_->setIDefaultImage(QVUtility::imageNamed(kStarEmptyImage));
  star_->setISelectedImage(QVUtility::imageNamed(kStarFullImage));
  star_->setIMaskDefaultImage(QVUtility::imageNamed(kStarFullImage));
  star_->setIStarSize(pf::Size{kStarSide, kStarSide});
  star_->setIColumnSpace(kStarSpacing);
  star_->setIAlignment(0);
  star_->setCanTouch(true);
  star_->setIMaxStarCount(kStarCount);
  star_->setIMinStarCount(1);
  // An untouched form already rates five stars, so canSend has no rating to check.
  star_->setICurrentStarCount(5.0f);
  svContainer_->addSubview(star_);

  textFieldCardView_ = QVBookReviewsCardView::viewWithFrame(pf::Rect{});
  styleCard(*textFieldCardView_);
  svContainer_->addSubview(textFieldCardView_);

  textField_ = pf::ui::TextField::textFieldWithFrame(pf::Rect{});
  textField_->setBackgroundColor(pf::gfx::Color::whiteColor());
  textField_->setPlaceholder(kTitlePlaceholder);
  textField_->setFont(QVFont::systemFontOfSize(14));
  textField_->setTextColor(pf::gfx::Color::blackColor());
  svContainer_->addSubview(textField_);

  textViewCardView_ = QVBookReviewsCardView::viewWithFrame(pf::Rect{});
  styleCard(*textViewCardView_);
  svContainer_->addSubview(textViewCardView_);

  textView_ = pf::ui::TextView::textViewWithFrame(pf::Rect{});
  textView_->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(1, 0.15));
  textView_->setFont(QVFont::systemFontOfSize(12));
  textView_->setTextColor(QVColorFromHexString(std::string("#000000")));
  textView_->setDelegate(pf::Weak<pf::ui::TextViewDelegate>(self<QVBookReviewsSendView>()));
  if (!QVIsIOS7OrLater()) textView_->setContentInset(pf::EdgeInsets{-3, -6, -6, -6});
  svContainer_->addSubview(textView_);

  textViewPlaceHolder_ = QVLabel::labelWithFrame(pf::Rect{});
  textViewPlaceHolder_->setBackgroundColor(pf::gfx::Color::clearColor());
  textViewPlaceHolder_->setILineSpacing(4);
  // Taken from the text view, whose font must therefore be set first; the hint then matches the
  // typed text.
  textViewPlaceHolder_->setFont(textView_->font());
  textViewPlaceHolder_->setTextColor(QVSecondaryTextColor());
  textViewPlaceHolder_->setNumberOfLines(99);
  // The hint lies over the text view, so it must let taps through for editing to start there.
  textViewPlaceHolder_->setUserInteractionEnabled(false);
  textViewPlaceHolder_->setText(kContentPlaceholder);
  textView_->addSubview(textViewPlaceHolder_);

  auto center = pf::NotificationCenter::defaultCenter();
  const auto me = self<QVBookReviewsSendView>();
  center->addObserver(me, &QVBookReviewsSendView::keyboardWillShow, pf::ui::KeyboardWillShowNotification);
  center->addObserver(me, &QVBookReviewsSendView::keyboardWillHide, pf::ui::KeyboardWillHideNotification);
  // Bound to this one field; without the object, edits in other text fields would also arrive
  // here.
  center->addObserver(me, &QVBookReviewsSendView::titleDidChange, pf::ui::TextFieldTextDidChangeNotification,
                      textField_.get());

  maskView_ = pf::ui::View::viewWithFrame(pf::Rect{});
  maskView_->setBackgroundColor(pf::gfx::Color::clearColor());
  return true;
}

pf::String QVBookReviewsSendView::bookReviewsTitle() const { return textField_->text(); }

pf::String QVBookReviewsSendView::bookReviewsContent() const { return textView_->text(); }

float QVBookReviewsSendView::bookReviewsStarCount() const { return star_->iCurrentStarCount(); }

void QVBookReviewsSendView::titleFocus() { textField_->becomeFirstResponder(); }

void QVBookReviewsSendView::contentFocus() { textView_->becomeFirstResponder(); }

void QVBookReviewsSendView::hideKeyboard() {
  if (textField_->isFirstResponder()) textField_->resignFirstResponder();
  if (textView_->isFirstResponder()) textView_->resignFirstResponder();
}

// Disabling lays a clear view over the whole form, added last so that it is on top and takes the
// touches. It is sized at that moment and does not dismiss the keyboard; hideKeyboard does that.
void QVBookReviewsSendView::setEnabled(bool enabled) {
  if (enabled) {
    maskView_->removeFromSuperview();
    return;
  }
  maskView_->setFrame(pf::makeRect(0, 0, frame().width(), frame().height()));
  addSubview(maskView_);
}

bool QVBookReviewsSendView::tallScreen() {
  const auto screen = pf::Screen::mainScreen();
  return screen && screen->bounds().height() * screen->scale() >= kTallScreenPixels;
}

// Places everything from the top down and needs clientRect_ to be current. On a tall screen the
// title card starts at 20 + 23 + 20 = 63, the text card at 63 + 40 + 15 = 118, and the content
// ends at 118 + 155 + 15 = 288.
void QVBookReviewsSendView::layoutSubviews() {
  pf::ui::View::layoutSubviews();
  const FormMetrics m = tallScreen() ? kTallMetrics : kShortMetrics;
  const double width = bounds().width();
  svContainer_->setFrame(clientRect_);

  const pf::Size starSize = star_->iStarSize();
  // Five stars of 23 with four spaces of 10 make 155, which is then centred.
  const double rowWidth = kStarCount * starSize.width + (kStarCount - 1) * star_->iColumnSpace();
  star_->setFrame(pf::makeRect((width - rowWidth) / 2, m.margin, rowWidth, starSize.height));
  star_->setNeedsLayout();

  const double y1 = m.margin + starSize.height + m.margin;
  textFieldCardView_->setFrame(pf::makeRect(15, y1, width - 30, m.titleCardHeight));
  textFieldCardView_->setNeedsDisplay();
  // Only the height of the sample text matters; the field itself may be empty. The inset centres
  // one line in the card: a line of 18 in a card of 40 gives 11 above and below.
  const double lineHeight = QVSingleLineTextSize("测试", textField_->font()).height;
  const double inset = (m.titleCardHeight - lineHeight) / 2;
  textField_->setFrame(pf::makeRect(25, y1 + inset, width - 50, m.titleCardHeight - 2 * inset));

  const double y2 = y1 + m.titleCardHeight + m.gap;
  textViewCardView_->setFrame(pf::makeRect(15, y2, width - 30, m.textCardHeight));
  textViewCardView_->setNeedsDisplay();
  textView_->setFrame(pf::makeRect(20, y2 + 5, width - 40, m.textCardHeight - 10));

  const bool modern = QVIsIOS7OrLater();
  // At a width of 320 the text view is 280 wide, so the modern hint gets 268, with 6 left on
  // either side.
  const double hintWidth = textView_->frame().width() - (modern ? 12 : 8);
  const pf::Size hint = QVTextSizeWithLineSpacing(textViewPlaceHolder_->text(), textViewPlaceHolder_->font(),
                                                  hintWidth, textView_->frame().height() - 12,
                                                  textViewPlaceHolder_->iLineSpacing());
  const double origin = modern ? 6 : 8;
  textViewPlaceHolder_->setFrame(pf::makeRect(origin, origin, hint.width, hint.height));

  // The content height ignores the keyboard: when clientRect_ is shorter, the rest is reached by
  // scrolling. Each layout pass also returns the form to its top.
  svContainer_->setContentSize(pf::Size{width, y2 + m.textCardHeight + m.gap});
  svContainer_->setContentOffset(pf::Point{0, 0});
}

void QVBookReviewsSendView::keyboardWillShow(const pf::Notification& notification) {
  const auto window = pf::ui::keyWindow();
  if (!window) return;
  const pf::Rect inWindow = convertRect_toView(bounds(), window.get());
  const pf::Rect keyboard =
      pf::ui::keyboardFrameFromUserInfo(notification.userInfo, pf::ui::KeyboardFrameEndUserInfoKey);
  // The height between this view's top and the keyboard, taking the keyboard to sit at the
  // window's bottom: 568 - 64 - 216 leaves 288. A keyboard reaching above the view would give a
  // negative height, hence the clamp to zero.
  const double visible = window->bounds().height() - inWindow.minY() - keyboard.height();
  clientRect_ = pf::makeRect(0, 0, bounds().width(), std::max(0.0, visible));
  setNeedsLayout();
  // Lays out at once, within the notification, instead of waiting for the next pass.
  layoutIfNeeded();
}

void QVBookReviewsSendView::keyboardWillHide(const pf::Notification&) {
  clientRect_ = pf::makeRect(0, 0, bounds().width(), bounds().height());
  setNeedsLayout();
  layoutIfNeeded();
}

void QVBookReviewsSendView::titleDidChange(const pf::Notification&) {
  // Keeps this view alive to the end of the method, even if the delegate lets go of it during the
  // call.
  const auto keep = self();
  // An input method still composing owns the text: cutting now would tear
  // its composition apart. The first change after it commits cuts.
  if (!textField_->markedTextRange() && textField_->text().length() > iTitleMaxWord_) {
    textField_->setText(QVBookReviewsTextPrefix(textField_->text(), iTitleMaxWord_));
  }
  // Reported during composition too; a title still over the limit then counts as not sendable.
  reportCanSend();
}

void QVBookReviewsSendView::textViewDidChange(pf::ui::TextView& view) {
  const auto keep = self();
  textViewPlaceHolder_->setHidden(!view.text().isEmpty());
  if (view.text().length() > iContentMaxWord_) {
    // The cut comes before both delegate calls, so they see the shortened text.
    view.setText(QVBookReviewsTextPrefix(view.text(), iContentMaxWord_));
    if (auto delegate = iDelegate_.lock()) delegate->bookReviewsSendContentTooLong(*this);
  }
  reportCanSend();
}

// Both ends of each range are allowed. Lengths are taken after trimming, while the cuts above use
// the raw length: a title of two characters between two blanks counts as 2 here but as 4 there.
bool QVBookReviewsSendView::canSend() const {
  const size_t title = trimmedLength(bookReviewsTitle());
  const size_t content = trimmedLength(bookReviewsContent());
  return title >= iTitleMinWord_ && title <= iTitleMaxWord_ && content >= iContentMinWod_ &&
         content <= iContentMaxWord_;
}

void QVBookReviewsSendView::reportCanSend() {
  // Sent after every edit, not just when the answer changes, so the delegate may get the same
  // value repeatedly.
  if (auto delegate = iDelegate_.lock()) delegate->bookReviewsSendView_canSend(*this, canSend());
}
