/*
 * Builds three message views, each with a picture, a line of text and buttons, that differ in when
 * they are put together. QVLoadingFailedView creates and places everything at init, and
 * setErrorType then swaps the content and shows the fitting button. QVGlobalTipView places its
 * picture and text at init, while fixViewLayout fills them from tipType_ and makes a button the
 * first time a type needs it. QVErrorTipView creates its parts without frames and lays them out
 * when it is about to join a superview, from the picture and text set by then.
 */
#include "ui/qv_tip_views.h"

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/ui/layer.h"
#include "ui/qv_information_view.h"
#include "ui/qv_text_colors.h"

namespace {

pf::Ref<pf::gfx::Color> accent() { return pf::gfx::Color::colorWithHex(0x2eb6aa); }

// A view without an image counts as zero by zero, so the layouts below can use the result without
// a check of their own.
pf::Size imageSizeOf(const pf::ui::ImageView& view) {
  return view.image() ? view.image()->size() : pf::Size{};
}

}  // namespace

// -- QVLoadingFailedView

bool QVLoadingFailedView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  const double w = frame.width();
  const double h = frame.height();
  cartoonImage_ = pf::ui::ImageView::imageViewWithImage(nullptr);
  // The parts hang below one another from here. In a 320 by 480 frame the picture starts at x 119,
  // y 146 and ends at 254, the text runs from 264 to 278, and the button starts at 288.
  cartoonImage_->setFrame(pf::makeRect((w - 82) / 2, (h - 108) / 2 - 40, 82, 108));
  addSubview(cartoonImage_);

  errorTextLabel_ = pf::ui::Label::labelWithFrame(
      pf::makeRect(0, cartoonImage_->frame().maxY() + 10, w, 14));
  errorTextLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  errorTextLabel_->setFont(QVFont::systemFontOfSize(14));
  errorTextLabel_->setTextColor(QVSecondaryTextColor());
  errorTextLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
  addSubview(errorTextLabel_);

  // Both buttons take this one place, which works because no kind in setErrorType shows the two
  // together.
  const pf::Rect buttonFrame =
      pf::makeRect((w - 82) / 2, errorTextLabel_->frame().maxY() + 10, 82, 25);
  reloadButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  reloadButton_->setFrame(buttonFrame);
  reloadButton_->setBackgroundImage_forState(QVUtility::getImage("iPhone_Touch_Refresh"),
                                             pf::ui::ControlStateNormal);
  addSubview(reloadButton_);

  loginButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  loginButton_->setFrame(buttonFrame);
  loginButton_->setBackgroundColor(accent());
  loginButton_->setTitle_forState("登录", pf::ui::ControlStateNormal);
  loginButton_->setTitleColor_forState(pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
  loginButton_->titleLabel()->setFont(QVFont::systemFontOfSize(12));
  loginButton_->layer()->setCornerRadius(3);
  addSubview(loginButton_);
  return true;
}

void QVLoadingFailedView::setErrorType(int type) {
  errorType_ = type;
  struct Kind {
    const char* imageKey;
    const char* text;
    bool reload;
    bool login;
  };
  // The row's position is the error type, so the order matters, and a new row also needs the range
  // check below widened.
  static constexpr Kind kKinds[] = {
      {"iPhone_Network_No_Connection", QVInformationView::kOfflineText, true, false},
      {"iPhone_Not_Login", "亲，要登录呦~", false, true},
      {"iPhone_Search_None_Result", "亲，您没有书籍哦~", false, false},
      {"iPhone_Loading_Failed", "呜呜，数据加载失败啦~", true, false},
  };
  // A type outside the table is still stored, but the picture, text and buttons stay as they were.
  if (type < 0 || type > 3) return;
  const Kind& kind = kKinds[type];
  cartoonImage_->setImage(QVUtility::getImage(kind.imageKey));
  errorTextLabel_->setText(kind.text);
  reloadButton_->setHidden(!kind.reload);
  loginButton_->setHidden(!kind.login);
}

// -- QVGlobalTipView

bool QVGlobalTipView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::whiteColor());
  setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                      pf::ui::ViewAutoresizingFlexibleHeight);
  const double w = frame.width();
  const double h = frame.height();
  imageView_ = pf::ui::ImageView::imageViewWithImage(nullptr);
  // 197 is the height of the whole column: picture 108, gap 10, text 40, gap 5 and button 34. The
  // column is centred and then raised by 44, so at a height of 480 the picture starts at 141.5 -
  // 44 = 97.5.
  imageView_->setFrame(pf::makeRect((w - 82) / 2, (h - 197) / 2 - 44, 82, 108));
  addSubview(imageView_);
  tipText_ = pf::ui::Label::labelWithFrame(
      pf::makeRect(40, imageView_->frame().maxY() + 10, w - 80, 40));
  tipText_->setTextColor(pf::gfx::Color::colorWithWhite_alpha(1.0 / 3, 1));
  tipText_->setFont(QVFont::systemFontOfSize(13));
  tipText_->setNumberOfLines(3);
  tipText_->setTextAlignment(pf::gfx::TextAlignment::Center);
  addSubview(tipText_);
  return true;
}

// Places the button 5 points below the tip text as it stands at the time of the call, so tipText_
// must exist and have its frame first. The button is added to the view here; the caller just keeps
// the reference.
pf::Ref<pf::ui::Button> QVGlobalTipView::makeButton(double width, const char* title,
                                                    const pf::Weak<pf::Object>& target,
                                                    const pf::ui::Action& action) {
  auto button = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  button->setFrame(
      pf::makeRect((bounds().width() - width) / 2, tipText_->frame().maxY() + 5, width, 34));
  button->setBackgroundColor(accent());
  button->layer()->setCornerRadius(5);
  button->layer()->setMasksToBounds(true);
  button->setTitle_forState(title, pf::ui::ControlStateNormal);
  button->titleLabel()->setFont(QVFont::systemFontOfSize(15));
  button->setTitleColor_forState(pf::gfx::Color::colorWithWhite_alpha(2.0 / 3, 1),
                                 pf::ui::ControlStateHighlighted);
  // The target is looked up once, now. If it is already gone, the button still appears but gets no
  // action from here.
  if (auto t = target.lock()) {
    button->addTarget_action_forControlEvents(t, action, pf::ui::ControlEventTouchUpInside);
  }
  addSubview(button);
  return button;
}

// May be called again for the same type: picture and text are simply set anew, and the null checks
// on the buttons keep a second one from being stacked on the first.
void QVGlobalTipView::fixViewLayout() {
  switch (tipType_) {
    case QVGlobalTipNotLoggedIn:
      imageView_->setImage(QVUtility::getImage("iPhone_Not_Login"));
      tipText_->setText("登录以后才能看你附近的人哦~");
      if (!loginButton_) loginButton_ = makeButton(60, "登录", longinTarget_, longinSelecter_);
      break;
    case QVGlobalTipNoLocation: {
      imageView_->setImage(QVUtility::getImage("iPhone_Not_Position"));
      // The picture takes its image's own size here instead of the 82 by 108 set at init, keeping
      // its top left corner.
      const pf::Size size = imageSizeOf(*imageView_);
      const auto f = imageView_->frame();
      imageView_->setFrame(pf::makeRect(f.minX(), f.minY(), size.width, size.height));
      auto style = pf::gfx::ParagraphStyle::defaultParagraphStyle();
      style->lineSpacing = 10;
      style->alignment = pf::gfx::TextAlignment::Center;
      pf::gfx::TextAttributes attributes;
      attributes.paragraphStyle = style;
      // Font and colour are copied from the label so that this text, which carries its own
      // attributes for the wider line spacing, looks like the plain tips.
      attributes.font = tipText_->font();
      attributes.foregroundColor = tipText_->textColor();
      tipText_->setAttributedText(pf::gfx::AttributedString::attributedStringWithString_attributes(
          "请在[设置]->[隐私]->[定位服务]中打开Quorvina读书的定位服务来查找附近的人", attributes));
      // Has to follow the text: with 10 extra points between lines, the wrapped message can
      // outgrow the label's initial height of 40.
      tipText_->sizeToFit();
      break;
    }
    case QVGlobalTipNoNetwork:
      imageView_->setImage(QVUtility::getImage("iPhone_Not_Login"));
      tipText_->setText("请检查你的网络连接!");
      break;
    case QVGlobalTipServerError:
      imageView_->setImage(QVUtility::getImage("iPhone_Not_Login"));
      tipText_->setText("抱歉，服务器故障，刷新再试试~");
      if (!refreshButton_) {
        refreshButton_ = makeButton(100, "点击刷新", refreshTarget_, refreshSelecter_);
      }
      break;
    case QVGlobalTipNoPosition:
      imageView_->setImage(QVUtility::getImage("iPhone_Not_Position"));
      tipText_->setText("暂时无法确定你的位置");
      break;
    default:
      imageView_->setImage(nullptr);
      tipText_->setText("");
      break;
  }
}

// -- QVErrorTipView

bool QVErrorTipView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::whiteColor());
  // The parts get neither a frame nor a parent yet, because their places depend on the image and
  // text sizes. willMoveToSuperview measures and adds them.
  iCueImageView_ = pf::ui::ImageView::imageViewWithImage(nullptr);
  iTipLabel_ = pf::ui::Label::labelWithFrame(pf::Rect{});
  iTipLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
  iButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  // Hidden until someone shows it; the layout reserves its space either way.
  iButton_->setHidden(true);
  return true;
}

// Sizes are measured at this moment, so the image, text and font should be set before the view is
// added to its parent. newSuperview plays no part in the layout and is just handed to the base
// class.
void QVErrorTipView::willMoveToSuperview(pf::ui::View* newSuperview) {
  const pf::Size image = iCueImageView_ ? imageSizeOf(*iCueImageView_) : pf::Size{};
  const pf::Size text =
      iTipLabel_ ? QVSingleLineTextSize(iTipLabel_->text(), iTipLabel_->font()) : pf::Size{};
  const double mx = frame().minX() + frame().width() / 2;
  const double my = frame().minY() + frame().height() / 2;
  // The sum is picture, text, a button of 30 and two gaps of 10. With a picture of 100 and a text
  // of 20 it is 170, so the column starts 85 above my, the text at my + 25 and the button at my +
  // 55, ending 85 below.
  double bottom = my - (image.height + text.height + 30 + 20) / 2;
  if (iCueImageView_) {
    iCueImageView_->setFrame(pf::makeRect(mx - image.width / 2, bottom, image.width, image.height));
    addSubview(iCueImageView_);
  }
  // From here on, bottom is the lower edge of what has been placed so far, and each part starts 10
  // points under it.
  bottom += image.height;
  if (iTipLabel_) {
    iTipLabel_->setFrame(pf::makeRect(mx - text.width / 2, bottom + 10, text.width, text.height));
    iTipLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
    addSubview(iTipLabel_);
  }
  bottom += 10 + text.height;
  if (iButton_) {
    iButton_->setFrame(pf::makeRect(mx - 40, bottom + 10, 80, 30));
    iButton_->layer()->setCornerRadius(2);
    iButton_->layer()->setMasksToBounds(true);
    iButton_->setBackgroundColor(accent());
    iButton_->titleLabel()->setFont(QVFont::systemFontOfSize(12));
    iButton_->setTitleColor_forState(pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
    addSubview(iButton_);
  }
  View::willMoveToSuperview(newSuperview);
}
