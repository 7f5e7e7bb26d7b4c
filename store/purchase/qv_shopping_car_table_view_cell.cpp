/*
 * Builds a cart row once and refills it for each book. initWithFrame lays the views out at fixed
 * places for the main screen's width; setShopCarModel then only swaps contents. The model it
 * stores is what productId() reads, so a tap on the favourite or buy button acts on the book last
 * set. The delegate is held weakly, and a tap with no delegate left does nothing.
 */
#include "store/purchase/qv_shopping_car_table_view_cell.h"

#include <cstdio>

#include "app/screens/qv_navigation.h"
#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"
#include "platform/gfx/color.h"
#include "platform/system/screen.h"
#include "service/qv_http_client.h"
#include "store/store_reply.h"
#include "ui/qv_text_colors.h"

using pf::makeRect;
using pf::gfx::Color;
using pf::ui::View;

namespace {

constexpr double kCoverLeft = 13;
constexpr double kCoverWidth = 42;
constexpr double kCoverHeight = 60;
constexpr double kTextLeft = kCoverLeft + kCoverWidth + 12;
constexpr double kRightMargin = 15;
constexpr double kPriceWidth = 80;
constexpr double kBuyWidth = 70;
constexpr double kBuyHeight = 30;
constexpr double kSmallButton = 30;

// The divisor is floating so that the level does not fall to 0: grey(50) is about 0.196 white.
pf::Ref<Color> grey(int level) { return Color::colorWithWhite_alpha(level / 255.0, 1); }

// The frame is empty, so the caller must place the label. Long text stays on one line and is cut
// off at its tail.
pf::Ref<pf::ui::Label> rowLabel(double size, int level) {
  auto label = pf::make<pf::ui::Label>(&View::initWithFrame, pf::Rect{});
  label->setFont(QVFont::systemFontOfSize(size));
  label->setTextColor(grey(level));
  label->setNumberOfLines(1);
  label->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  label->setBackgroundColor(Color::clearColor());
  return label;
}

}  // namespace

bool QVShoppingCarTableViewCell::initWithFrame(const pf::Rect& frame) {
  if (!pf::ui::TableViewCell::initWithFrame(frame)) return false;
  setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
  setBackgroundColor(Color::whiteColor());
  // Widths come from the screen, not from frame, so the positions do not depend on the size the
  // row is created with.
  const double width = pf::Screen::mainScreen()->bounds().width();
  const pf::Rect cover = makeRect(kCoverLeft, 13, kCoverWidth, kCoverHeight);

  shadowView_ = pf::make<pf::ui::ImageView>(&View::initWithFrame, pf::Rect{});
  if (auto shadow = QVUtility::imageNamed(kShadowKey)) {
    shadowView_->setImage(shadow);
    shadowView_->setBounds(makeRect(0, 0, shadow->size().width, shadow->size().height));
  }
  // The bounds give the shadow its image's own size, and the centre puts it on the cover's, at
  // (34, 43): 13 + 42 / 2 and 13 + 60 / 2.
  shadowView_->setCenter(pf::Point{cover.minX() + cover.width() / 2, cover.minY() + cover.height() / 2});
  contentView()->addSubview(shadowView_);
  coverView_ = QVWebImageView::viewWithFrame(cover);
  coverView_->setUserInteractionEnabled(false);
  contentView()->addSubview(coverView_);

  // On a screen 320 wide this is 320 - 67 - 15 - 80 - 5 = 153: the texts end at 220, 5 short of
  // the price at 225.
  const double textWidth = width - kTextLeft - kRightMargin - kPriceWidth - 5;
  titleLabel_ = rowLabel(14, 50);
  titleLabel_->setFrame(makeRect(kTextLeft, 13, textWidth, 17));
  contentView()->addSubview(titleLabel_);
  // The shared quiet grey is neutral: its one channel is the level.
  authorLabel_ = rowLabel(12, kQVSecondaryTextHex & 0xFF);
  authorLabel_->setFrame(makeRect(kTextLeft, 33, textWidth, 14));
  contentView()->addSubview(authorLabel_);
  priceLabel_ = rowLabel(12, 50);
  priceLabel_->setTextColor(Color::colorWithHex(kQVPriceRedHex));
  priceLabel_->setTextAlignment(pf::gfx::TextAlignment::Right);
  priceLabel_->setFrame(makeRect(width - kRightMargin - kPriceWidth, 15, kPriceWidth, 15));
  contentView()->addSubview(priceLabel_);

  // The buttons end 13 above the row's bottom: 91 - 13 - 30 = 48. From 61 the favourite button
  // runs to 91, the hairline stands at 97 and the delete button starts at 104.
  const double buttonsTop = kRowHeight - 13 - kSmallButton;
  collectBtn_ = pf::make<pf::ui::Button>(&View::initWithFrame, makeRect(kTextLeft - 6, buttonsTop, kSmallButton, kSmallButton));
  collectBtn_->setImage_forState(QVUtility::imageNamed(kCollectKey), pf::ui::ControlStateNormal);
  collectBtn_->setImage_forState(QVUtility::imageNamed(kCollectSelectedKey), pf::ui::ControlStateSelected);
  collectBtn_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVShoppingCarTableViewCell::handleCollect),
                                                 pf::ui::ControlEventTouchUpInside);
  contentView()->addSubview(collectBtn_);
  buttonLine_ = View::viewWithFrame(makeRect(collectBtn_->frame().maxX() + 6, buttonsTop + 7, 1, kSmallButton - 14));
  buttonLine_->setBackgroundColor(grey(233));
  contentView()->addSubview(buttonLine_);
  deleteBtn_ = pf::make<pf::ui::Button>(&View::initWithFrame,
                                        makeRect(buttonLine_->frame().maxX() + 6, buttonsTop, kSmallButton, kSmallButton));
  deleteBtn_->setImage_forState(QVUtility::imageNamed(kDeleteKey), pf::ui::ControlStateNormal);
  contentView()->addSubview(deleteBtn_);

  buyBtn_ = pf::make<pf::ui::Button>(&View::initWithFrame,
                                     makeRect(width - kRightMargin - kBuyWidth, kRowHeight - 13 - kBuyHeight, kBuyWidth, kBuyHeight));
  buyBtn_->setTitle_forState(kBuyTitle, pf::ui::ControlStateNormal);
  buyBtn_->setTitleColor_forState(Color::whiteColor(), pf::ui::ControlStateNormal);
  buyBtn_->titleLabel()->setFont(QVFont::systemFontOfSize(16));
  buyBtn_->setBackgroundColor(Color::colorWithRed_green_blue_alpha(1, 90 / 255.0, 85 / 255.0, 1));
  buyBtn_->layer()->setCornerRadius(3);
  buyBtn_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVShoppingCarTableViewCell::handleBuy),
                                             pf::ui::ControlEventTouchUpInside);
  contentView()->addSubview(buyBtn_);

  segLineImgView_ = View::viewWithFrame(makeRect(0, kRowHeight - 1, width, 1));
  segLineImgView_->setBackgroundColor(grey(233));
  contentView()->addSubview(segLineImgView_);
  return true;
}

pf::String QVShoppingCarTableViewCell::priceText(const pf::Value& iosPrice) {
  const double fen = iosPrice.floatValue();
  char text[64];
  // A price of 1250 becomes "￥12.50". snprintf is held to the buffer's size, so a huge value is
  // cut and does not overrun it.
  std::snprintf(text, sizeof text, "￥%.2f", fen / 100);
  return pf::String(std::string(text));
}

pf::String QVShoppingCarTableViewCell::titleText(const pf::Value& bookName) {
  return pf::String(store_reply::withoutEbookMark(bookName.stringValue().utf8()));
}

std::string QVShoppingCarTableViewCell::productId() const {
  // Empty while no model is set; the delegate is then handed the empty id and has to deal with it.
  return iShopCarModel_ ? QVHTTPClient::parameterText(iShopCarModel_->productId_) : std::string();
}

void QVShoppingCarTableViewCell::setShopCarModel(const pf::Ref<QVStoreEbookInfo>& model) {
  iShopCarModel_ = model;
  // The stored model is replaced before this check: a null one leaves the old texts on the row
  // while productId() turns empty.
  if (!model) return;
  coverView_->setImageURLString_withDefaultImage(
      store_reply::replacingLastCoverSize(model->imgUrl_.stringValue().utf8(), "cover_g_"),
      QVUtility::imageNamed(kCoverPlaceholderKey));
  titleLabel_->setText(titleText(model->bookName_));
  authorLabel_->setText(model->author_.stringValue());
  priceLabel_->setText(priceText(model->iosPrice_));
  // Read afresh at each fill, so reloading the table is enough to show a changed favourite.
  // productId() needs the model stored above.
  collectBtn_->setSelected(QVNavigation::isCollectionExit(productId()));
}

void QVShoppingCarTableViewCell::handleCollect(pf::ui::Control*) {
  auto d = iDelegate_.lock();
  if (!d) return;
  // The button's state picks the call but is not flipped here: it changes when the row is next
  // filled.
  if (collectBtn_->isSelected()) {
    d->deleteCollectionWithProductId(productId());
  } else {
    d->addCollectionWithProductId(productId());
  }
}

void QVShoppingCarTableViewCell::handleBuy(pf::ui::Control*) {
  if (auto d = iDelegate_.lock()) d->buyProductWithProductId(productId());
}
