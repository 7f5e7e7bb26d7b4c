// The page controller's pop-up bubbles: a footnote's text after a tap on its
// mark, a stored note's text after a tap on its marker. One bubble at a
// time; a tap on a note's bubble opens the note in the writer.
#include <algorithm>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/uicolor_ext.h"
#include "reader/controller/qv_pdf_content_controller.h"

using pf::Point;
using pf::Ref;

namespace {

// Text is measured against a width of 300, then padded by 20 across and 30 down, and raised to at
// least 50 by 40. Text that measures 200 by 50 asks for 220 by 80; a short word of 20 by 17 asks
// for 50 by 47.
constexpr double kMeasureWidth = 300;
constexpr double kExtraWidth = 20;
constexpr double kExtraHeight = 30;
constexpr double kMinWidth = 50;
constexpr double kMinHeight = 40;
constexpr double kFontSize = 14;

// One fill serves both the content view's background and the bubble around it, so the two show as
// one surface.
struct PopLook {
  Ref<pf::gfx::Color> fill;
  Ref<pf::gfx::Color> border;
  Ref<pf::gfx::Color> text;
};

Ref<pf::gfx::Color> rgb(unsigned r, unsigned g, unsigned b) {
  return UIColor_Ext::colorWithAlpha_Red_green_blue(255, r, g, b);
}

PopLook footnoteLook() {
  return {rgb(255, 242, 178), rgb(128, 82, 41), pf::gfx::Color::blackColor()};
}
PopLook noteLook() { return {rgb(55, 55, 55), rgb(55, 55, 55), pf::gfx::Color::whiteColor()}; }

pf::ui::PopoverTheme themeFor(const PopLook& look) {
  auto theme = pf::ui::PopoverTheme::flatTheme();
  theme.fillTopColor = look.fill;
  theme.fillBottomColor = look.fill;
  theme.borderColor = look.border;
  theme.arrowHeight = 10;
  theme.arrowBase = 20;
  theme.outerShadowColor = pf::gfx::Color::colorWithWhite_alpha(0, 0.75);
  theme.outerShadowBlurRadius = 5;
  return theme;
}

}  // namespace

// The cap comes after the minimum and wins over it: in a view 600 high, text that needs 280 gets
// 200. Width is not capped here beyond what the measuring width allows.
pf::Size QVPDFContentController::popoverContentSizeWithContent_font(
    const pf::String& text, const Ref<pf::gfx::Font>& font) {
  pf::Size size = QVTextSizeInSizeWithLineBreakMode(text, font, pf::gfx::LineBreakMode::WordWrapping,
                                                    pf::Size{kMeasureWidth, 1e7});
  size.width = std::max(size.width + kExtraWidth, kMinWidth);
  size.height = std::max(size.height + kExtraHeight, kMinHeight);
  const double third = view()->bounds().height() / 3;
  if (size.height > third) size.height = third;
  return size;
}

// Both kinds of bubble pass through here. The old bubble goes without animation and its reference
// is dropped before the new one is built, which keeps popover_ on the bubble that is showing.
void QVPDFContentController::showPop(const pf::String& text, Point point, bool note,
                                     const Ref<QVBookMark>& mark) {
  if (popover_ && popover_->isPopoverVisible()) popover_->dismissPopoverAnimated(false);
  popover_ = nullptr;
  const PopLook look = note ? noteLook() : footnoteLook();
  const auto font = QVFont::systemFontOfSize(kFontSize);
  auto pop = pf::make<QVNotePopViewController>(&QVNotePopViewController::init);
  pop->setBackgroundColor(look.fill);
  const auto& textView = pop->textView();
  textView->setText(text);
  textView->setFont(font);
  textView->setTextColor(look.text);
  // Only a note's bubble carries its mark and reports taps to this controller; a tap on a
  // footnote's bubble therefore opens nothing.
  if (note) {
    pop->setUserInfo(mark);
    pop->setDelegate(self<QVPDFContentController>());
  }
  popover_ = pf::make<pf::ui::PopoverController>(&pf::ui::PopoverController::initWithContentController,
                                                 pop);
  if (!popover_) return;
  popover_->setDelegate(self<QVPDFContentController>());
  popover_->setTheme(themeFor(look));
  // The size is taken from the text view's own text and font, so it matches what will be drawn.
  popover_->setContentSize(popoverContentSizeWithContent_font(textView->text(), textView->font()));
  // The anchor has no width and reaches 10 above and below the point: for y = 100 it spans 90 to
  // 110, which keeps the arrow off the mark itself.
  popover_->presentPopoverFromRect_inView_permittedArrowDirections_animated(
      pf::makeRect(point.x, point.y - 10, 0, 20), view(),
      pf::ui::PopoverArrowDirectionUp | pf::ui::PopoverArrowDirectionDown, true);
}

void QVPDFContentController::showFootNotePopWithContent_fromPoint(const pf::String& text,
                                                                  Point point) {
  showPop(text, point, false, nullptr);
}

void QVPDFContentController::showNotePopWithNoteButton_fromPoint(const Ref<QVBookMark>& mark,
                                                                 Point point) {
  if (!mark) return;
  showPop(mark->noteText(), point, true, mark);
}

// A button's centre is given in its superview's coordinates, hence the conversion to the
// controller's view; a button without a superview has no place to point at.
void QVPDFContentController::noteButton_clickedInPageView(NoteButton* button, QVPageView&) {
  if (!button || !button->superview()) return;
  const Point centre = button->superview()->convertPoint_toView(button->center(), view().get());
  showNotePopWithNoteButton_fromPoint(button->note(), centre);
}

// The mark is held locally before the bubble is released, and the controller reference is not
// touched after that, since popover_ may be what keeps it alive.
void QVPDFContentController::notePopViewControllerDidBeClicked(QVNotePopViewController& controller) {
  auto mark = pf::cast<QVBookMark>(controller.userInfo());
  if (!mark) return;
  presentWriterFor(mark);
  if (popover_) popover_->dismissPopoverAnimated(false);
  popover_ = nullptr;
}

// The comparison keeps a late message from an earlier bubble from dropping the one that replaced
// it.
void QVPDFContentController::popoverControllerDidDismissPopover(pf::ui::PopoverController& popover) {
  if (popover_.get() == &popover) popover_ = nullptr;
}
