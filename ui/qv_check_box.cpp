/*
 * Keeps one checked flag and shows it as a picture and a text colour. A tap runs pressed, which
 * goes through setChecked; that stores the flag and asks for layout, and layoutSubviews then puts
 * the matching picture and colour in place.
 */
#include "ui/qv_check_box.h"

#include "foundation/qv_utility.h"

namespace {
pf::Ref<pf::gfx::Color> grey(int level) {
  return pf::gfx::Color::colorWithRed_green_blue_alpha(level / 255.0, level / 255.0, level / 255.0, 1);
}
}  // namespace

bool QVCheckBox::initWithFrame(const pf::Rect& frame) {
  if (!Control::initWithFrame(frame)) return false;
  const double h = frame.height();
  iconView_ = pf::ui::ImageView::imageViewWithImage(nullptr);
  // Centres the icon by height: in a frame 30 high it starts at (30 - 19) / 2 = 5.5. The flexible
  // margins below keep it centred when the height changes.
  iconView_->setFrame(pf::makeRect(0, (h - kIconSide) / 2, kIconSide, kIconSide));
  iconView_->setBackgroundColor(pf::gfx::Color::clearColor());
  iconView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleTopMargin |
                                 pf::ui::ViewAutoresizingFlexibleBottomMargin);
  iconView_->setContentMode(pf::ui::ContentMode::Center);
  addSubview(iconView_);

  textLabel_ = pf::ui::Label::labelWithFrame(
      pf::makeRect(kTextLeft, 0, bounds().width() - kTextLeft, bounds().height()));
  textLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  textLabel_->setFont(pf::gfx::Font::systemFontOfSize(14));
  textLabel_->setTextColor(grey(150));
  addSubview(textLabel_);

  // The pictures and the checked text colour are chosen once, here; the image view stays empty
  // until the first layoutSubviews.
  const bool seven = QVUtility::iOS_7_0();
  uncheckedImage_ = QVUtility::getImage(seven ? "CHECKBOX_UNCHECKED_IOS7" : "CHECKBOX_UNCHECKED");
  checkedImage_ = QVUtility::getImage(seven ? "CHECKBOX_CHECKED_IOS7" : "CHECKBOX_CHECKED");
  uncheckedTextColor_ = grey(150);
  checkedTextColor_ = seven ? grey(100) : grey(200);
  addTarget_action_forControlEvents(self(), pf::ui::Action(&QVCheckBox::pressed),
                                    pf::ui::ControlEventTouchUpInside);
  return true;
}

void QVCheckBox::setChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  setNeedsLayout();
}

void QVCheckBox::setText(const pf::String& text) {
  // An unchanged text returns early and leaves the label alone.
  if (text == text_) return;
  text_ = text;
  textLabel_->setText(text);
}

void QVCheckBox::pressed(pf::ui::Control*) { setChecked(!checked_); }

void QVCheckBox::layoutSubviews() {
  Control::layoutSubviews();
  iconView_->setImage(checked_ ? checkedImage_ : uncheckedImage_);
  textLabel_->setTextColor(checked_ ? checkedTextColor_ : uncheckedTextColor_);
}
