/*
 * Builds a bar of four equally wide sort buttons and keeps one of them selected. Setup creates the
 * buttons and the price arrow, layout places them from the bar's current width, and drawing adds
 * the hairlines between and below them. A tap updates the selection, the arrow and the current
 * type, and only then sends value-changed, so a listener already reads the new type.
 */
#include "store/qv_store_catagory_top_segment_control.h"

#include <iterator>

#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"
#include "platform/gfx/color.h"
#include "platform/gfx/context.h"
#include "ui/qv_text_colors.h"

using pf::makeRect;
using pf::gfx::Color;

namespace {

// A title's index becomes its button's starting type, so the order must match the constants 0 to
// 3. Type 4 has no title because it shares the price button.
constexpr const char* kTitles[] = {"销量", "价格", "时间", "评论"};
constexpr double kHairline = 0.1;
constexpr double kArrowWidth = 7;
constexpr double kArrowHeight = 14;

bool isPrice(unsigned type) {
  return type == QVStoreCatagoryTopSegmentControl::kPriceUp ||
         type == QVStoreCatagoryTopSegmentControl::kPriceDown;
}

}  // namespace

bool QVStoreCatagoryTopSegmentControl::initWithFrame(const pf::Rect& frame) {
  if (!Control::initWithFrame(frame))
    return false;
  setBackgroundColor(Color::colorWithHex(0xF7F7F7));
  for (unsigned type = 0; type < std::size(kTitles); ++type) {
    auto button = pf::make<QVCatagoryButton>(&pf::ui::View::initWithFrame, pf::Rect{});
    button->setBtnCatagoryType(type);
    button->setTitle_forState(pf::String(kTitles[type]), pf::ui::ControlStateNormal);
    button->titleLabel()->setFont(QVFont::systemFontOfSize(14));
    button->setTitleColor_forState(Color::colorWithHex(0x323232), pf::ui::ControlStateNormal);
    button->setTitleColor_forState(Color::colorWithHex(kQVTealTextHex), pf::ui::ControlStateSelected);
    // Matches the initial currentType_, so the bar starts consistent without sending
    // value-changed.
    button->setSelected(type == kSales);
    button->addTarget_action_forControlEvents(
        self(), pf::ui::Action(&QVStoreCatagoryTopSegmentControl::segmentBtnClicked),
        pf::ui::ControlEventTouchUpInside);
    addSubview(button);
    buttonsArray_.push_back(button);
  }
  priceImgview_ = pf::make<pf::ui::ImageView>(&pf::ui::View::initWithFrame, pf::Rect{});
  // The index is the button's position, which stays 1 even after its type turns to 4. As a child
  // of that button, the arrow is placed in the button's coordinates.
  buttonsArray_[kPriceUp]->addSubview(priceImgview_);
  setPriceImage(kPriceImage);
  setNeedsLayout();
  return true;
}

void QVStoreCatagoryTopSegmentControl::layoutSubviews() {
  // A bar 320 wide gives 80 a button, with left edges at 0, 80, 160 and 240. The arrow then starts
  // at 62 within its button and ends at 69, leaving 11 to the right edge.
  const double width = bounds().width() / double(buttonsArray_.size());
  const double height = bounds().height();
  for (size_t i = 0; i < buttonsArray_.size(); ++i) {
    buttonsArray_[i]->setFrame(makeRect(width * double(i), 0, width, height));
  }
  priceImgview_->setFrame(makeRect(width - 18, (height - 18) / 2, kArrowWidth, kArrowHeight));
}

void QVStoreCatagoryTopSegmentControl::drawRect(const pf::Rect&) {
  auto context = pf::gfx::getCurrentContext();
  if (!context)
    return;
  const double width = bounds().width() / double(buttonsArray_.size());
  context->saveGState();
  context->setFillColor(Color::blackColor());
  // Starts at 1 so that lines fall only between buttons. In a bar 40 high, 12.5 above and a length
  // of 15 leave 12.5 below.
  for (size_t i = 1; i < buttonsArray_.size(); ++i)
    context->fillRect(makeRect(width * double(i), 12.5, kHairline, 15));
  context->fillRect(makeRect(0, bounds().height() - kHairline, bounds().width(), kHairline));
  context->restoreGState();
}

void QVStoreCatagoryTopSegmentControl::setPriceImage(const char* name) {
  priceImageName_ = name;
  priceImgview_->setImage(QVUtility::getImage(name));
}

void QVStoreCatagoryTopSegmentControl::segmentBtnClicked(pf::ui::Button* sender) {
  auto* button = dynamic_cast<QVCatagoryButton*>(sender);
  if (!button)
    return;
  unsigned type = button->btnCatagoryType();
  // With sales selected, a first tap on price keeps the stored type 1 and shows up; a second turns
  // it to 4 and shows down. After a tap on time, the next tap on price selects it with 4 again.
  if (isPrice(type)) {
    if (button->isSelected()) {
      type = type == kPriceUp ? kPriceDown : kPriceUp;
      // Stored in the button, not just in currentType_, because currentType_ is overwritten when
      // another sort is chosen.
      button->setBtnCatagoryType(type);
    } else {
      for (const auto& b : buttonsArray_)
        b->setSelected(false);
      button->setSelected(true);
    }
    setPriceImage(type == kPriceDown ? kPriceDownImage : kPriceUpImage);
  } else {
    // Returns before the send, so tapping the current sort again tells listeners nothing.
    if (button->isSelected())
      return;
    for (const auto& b : buttonsArray_)
      b->setSelected(false);
    setPriceImage(kPriceImage);
    button->setSelected(true);
  }
  currentType_ = type;
  sendActionsForControlEvents(pf::ui::ControlEventValueChanged);
}
