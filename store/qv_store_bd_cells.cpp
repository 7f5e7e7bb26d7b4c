/*
 * Builds the rows of the book detail page, fills them from the book and reports the heights the
 * table needs. A row's initWithFrame runs the base's first and then picks its piece of card; views
 * made there without a frame get one from a later layout step. In the description and book facts
 * rows the stored measurements drive both the layout and heightOfCell, so the two must change
 * together, and the table has to be reloaded when a shown row's height changes. Description rows
 * also share a small static cache of measured heights, which has no lock and relies on the main
 * thread.
 */
#include "store/qv_store_bd_cells.h"

#include <algorithm>
#include <string>

#include "app/screens/qv_navigation.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/format.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text_layout.h"
#include "platform/runtime/perform_request.h"

using pf::gfx::Color;
using pf::makeRect;
using pf::ui::ControlStateNormal;
using pf::ui::ControlStateSelected;

namespace {

constexpr uint32_t kCaptionGrey = 0x646464;

// The label starts with an empty frame, so the caller has to set one before it shows. Its clear
// background lets the card or band behind it through.
pf::Ref<pf::ui::Label> rowLabel(double fontSize, uint32_t rgb) {
  auto label = pf::ui::Label::labelWithFrame(pf::Rect{});
  label->setFont(QVFont::systemFontOfSize(fontSize));
  label->setTextColor(Color::colorWithHex(rgb));
  label->setBackgroundColor(Color::clearColor());
  return label;
}

// A title centred in the top 40 points of the row, over the card's 40.
pf::Ref<pf::ui::Label> entryLabel(pf::ui::View& content, double width, const pf::String& text) {
  auto label = rowLabel(14, QVStoreBookDetailCell::kDarkGrey);
  label->setTextAlignment(pf::gfx::TextAlignment::Center);
  label->setFrame(makeRect(0, 0, width, 40));
  label->setText(text);
  content.addSubview(label);
  return label;
}

}  // namespace

// -- QVStoreBDShareCell

bool QVStoreBDShareCell::initWithFrame(const pf::Rect& frame) {
  if (!QVStoreBookDetailCell::initWithFrame(frame)) return false;
  setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
  setBgType(QVBookDetailCellBgView::kNoPiece);
  const double width = rowWidth();
  bandView_ = pf::ui::ImageView::imageViewWithImage(QVUtility::imageNamed("IPHONE_BG_4"));
  bandView_->setFrame(makeRect(QVBookDetailCellBgView::kInset, 0, width - 2 * QVBookDetailCellBgView::kInset,
                               kButtonHeight));
  contentView()->addSubview(bandView_);

  // Without a selected picture the button has just the normal one. The insets leave 60 - 9 - 36 =
  // 15 points of height for the picture.
  auto button = [this](const char* image, const char* selectedImage) {
    auto b = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
    b->setImage_forState(QVUtility::imageNamed(image), ControlStateNormal);
    if (selectedImage) b->setImage_forState(QVUtility::imageNamed(selectedImage), ControlStateSelected);
    // The picture sits over its caption.
    b->setImageEdgeInsets(pf::EdgeInsets{9, 0, 36, 0});
    contentView()->addSubview(b);
    return b;
  };
  auto caption = [this](const char* text) {
    auto label = rowLabel(12, kCaptionGrey);
    label->setTextAlignment(pf::gfx::TextAlignment::Center);
    label->setText(text);
    // The captions are added after the buttons and lie over their lower part; with interaction
    // off, a touch on a caption reaches the button beneath.
    label->setUserInteractionEnabled(false);
    contentView()->addSubview(label);
    return label;
  };
  collectBtn_ = button("IPHONE_COLLECT_2", "IPHONE_COLLECT_4");
  shareBtn_ = button("IPHONE_SHARE_GREY", nullptr);
  shoppingCarBtn_ = button("IPHONE_CART_1", nullptr);
  collectLabel_ = caption("加入收藏");
  shareLabel_ = caption("分享");
  shoppingCarLabel_ = caption("加入购物车");
  // This call gives the buttons and captions their frames, so it comes after all six exist.
  hideShoppingCarBtn(false);
  return true;
}

void QVStoreBDShareCell::hideShoppingCarBtn(bool hide) {
  // Each layout makes its own dividers, so without this they would pile up whenever the row is
  // updated.
  for (auto& divider : dividers_) divider->removeFromSuperview();
  dividers_.clear();
  shoppingCarBtn_->setHidden(hide);
  shoppingCarLabel_->setHidden(hide);

  const double width = rowWidth();
  std::vector<std::pair<pf::ui::Button*, pf::ui::Label*>> shown = {{collectBtn_.get(), collectLabel_.get()},
                                                                    {shareBtn_.get(), shareLabel_.get()}};
  if (!hide) shown.emplace_back(shoppingCarBtn_.get(), shoppingCarLabel_.get());
  const double left = hide ? 0 : QVBookDetailCellBgView::kInset;
  // In a row 320 wide with an inset of 10, three buttons are 100 wide and start at 10, 110 and
  // 210. With the cart hidden the inset is dropped, and two buttons of 160 start at 0 and 160.
  const double buttonWidth = hide ? width / 2 : (width - 2 * QVBookDetailCellBgView::kInset) / 3;
  for (size_t i = 0; i < shown.size(); ++i) {
    const double x = left + buttonWidth * static_cast<double>(i);
    shown[i].first->setFrame(makeRect(x, 0, buttonWidth, kButtonHeight));
    shown[i].second->setFrame(makeRect(x, kButtonHeight - 30, buttonWidth, 12));
    // A divider stands at the left edge of each button but the first, so three buttons get two and
    // two get one.
    if (i == 0) continue;
    auto divider = pf::ui::View::viewWithFrame(makeRect(x, 10, 1, 40));
    divider->setBackgroundColor(Color::colorWithHex(QVBookDetailCellBgView::kLineGrey));
    contentView()->addSubview(divider);
    dividers_.push_back(divider);
  }
}

void QVStoreBDShareCell::updateWithModel(const pf::Ref<QVStoreBookInfoModel>& model) {
  // A missing model or ebook gives an empty product id and counts as not free, so the cart button
  // stays shown.
  auto ebook = model ? model->ebook() : nullptr;
  const std::string productId = ebook ? ebook->productId_.stringValue().utf8() : std::string();
  const bool free = ebook && ebook->freeBook_.boolValue();
  // A book marked both bought and borrowed keeps its cart button; bought without borrowed hides
  // it.
  hideShoppingCarBtn(free || (model && model->isBuy() && !model->isBorrow()));

  // The login check comes first, so the collection is not asked about when no reader is logged in.
  const bool favourite = QVNavigation::isLogin() && QVNavigation::isCollectionExit(productId);
  collectBtn_->setSelected(favourite);
  collectLabel_->setText(favourite ? "取消收藏" : "加入收藏");
  shareLabel_->setText("分享");
  const bool inCart = QVUtility::isProductInCar(productId);
  shoppingCarBtn_->setSelected(inCart);
  shoppingCarLabel_->setText(inCart ? "已加入购物车" : "加入购物车");
}

// -- QVStoreBDTitleStyleCell

bool QVStoreBDTitleStyleCell::initWithFrame(const pf::Rect& frame) {
  if (!QVStoreBookDetailCell::initWithFrame(frame)) return false;
  setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
  setBgType(QVBookDetailCellBgView::kTopPiece);
  // The base class declares this label but does not make it, and setTitle uses it without a null
  // check, so it has to exist once the row is initialised.
  titleLabel_ = rowLabel(16, kDarkGrey);
  titleLabel_->setFrame(makeRect(25, 0, rowWidth() - 50, 46));
  contentView()->addSubview(titleLabel_);
  return true;
}

// -- QVStoreBDDescriptionCell

bool QVStoreBDDescriptionCell::initWithFrame(const pf::Rect& frame) {
  if (!QVStoreBookDetailCell::initWithFrame(frame)) return false;
  setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
  setBgType(QVBookDetailCellBgView::kBottomPiece);
  setShowTopLine(true);
  setBottomDistance(10);

  descLabel_ = QVLabel::labelWithFrame(pf::Rect{});
  descLabel_->setFont(QVFont::systemFontOfSize(kFontSize));
  descLabel_->setTextColor(Color::colorWithHex(kDarkGrey));
  descLabel_->setBackgroundColor(Color::clearColor());
  // Zero means no limit on lines, so the frame's height from layoutDesc decides how much text
  // shows, and the tail truncation marks where a folded text is cut.
  descLabel_->setNumberOfLines(0);
  descLabel_->setILineSpacing(kLineSpacing);
  descLabel_->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  contentView()->addSubview(descLabel_);

  foldButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  foldButton_->titleLabel()->setFont(QVFont::systemFontOfSize(14));
  foldButton_->setTitleColor_forState(Color::colorWithHex(kCaptionGrey), ControlStateNormal);
  foldButton_->setTitle_forState("查看全部简介", ControlStateNormal);
  foldButton_->setTitle_forState("收起全部简介", ControlStateSelected);
  foldButton_->setImage_forState(QVUtility::imageNamed("IPHONE_ALL_CONTENT"), ControlStateNormal);
  foldButton_->setImage_forState(QVUtility::imageNamed("IPHONE_ALL_CONTENT_FOLD"), ControlStateSelected);
  foldButton_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVStoreBDDescriptionCell::foldButtonClicked),
                                                 pf::ui::ControlEventTouchUpInside);
  // Stays hidden until layoutDesc finds a text tall enough to fold.
  foldButton_->setHidden(true);
  contentView()->addSubview(foldButton_);
  return true;
}

// A measured 300 shows as 185 folded and 300 unfolded. A text of exactly 185 does not fold, and
// one of 100 shows whole in either state.
double QVStoreBDDescriptionCell::shownHeightFor(double measured, bool folded) {
  return foldsAt(measured) && folded ? kFoldHeight : measured;
}

double QVStoreBDDescriptionCell::heightOfCell() const {
  // The 30 is kTop above the text and 15 below. The 70 also makes room for the button, which
  // starts 5 under the text and is 40 high: 15 + 5 + 40 leaves 10 below it. A text of 300 gives
  // 185 + 70 = 255 folded and 370 unfolded; one of 100 gives 130.
  return shownHeightFor(descHeight_, isFolded()) + (foldsAt(descHeight_) ? 70 : 30);
}

namespace {

// The description's measured height by text, width and font. The page makes
// its rows anew at every reply and a table asks for heights at every reload;
// a long description is measured once, not at each of them. A few entries,
// the latest first: the pages on the navigation stack. Main thread only.
struct MeasuredDesc {
  pf::String text;
  double width;
  std::string font;
  double pointSize;
  // How text was measured: fixed metrics or the fonts, and which fonts.
  bool fixedMetrics;
  // A new font generation makes older entries stop matching. They are not removed at once but drop
  // off the end as newer ones come in.
  uint64_t fonts;
  double height;
};

// Looks for an entry measured under the same conditions and measures just on a miss. Whatever else
// comes to affect the height, such as a line spacing that varies, must join the key, or a stale
// height would be returned.
double measuredDescHeight(const pf::String& desc, const pf::Ref<pf::gfx::Font>& font, double width) {
  static std::vector<MeasuredDesc> measured;
  constexpr size_t kKept = 8;
  const std::string fontName = font ? font->fontName() : std::string();
  const double pointSize = font ? font->pointSize() : 0;
  const bool fixedMetrics = pf::gfx::TextLayout::usesFixedMetrics();
  const uint64_t fonts = pf::gfx::FontManager::generation();
  for (size_t i = 0; i < measured.size(); ++i) {
    const MeasuredDesc& m = measured[i];
    // The cheap fields are compared first, so the long text is compared when everything else
    // already agrees.
    if (m.width == width && m.pointSize == pointSize && m.fixedMetrics == fixedMetrics && m.fonts == fonts &&
        m.font == fontName && m.text == desc) {
      // Moves entry i to the front and keeps the order of the rest: A, B, C with i = 2 becomes C,
      // A, B. The reference m then names a different entry, which is why the height is read from
      // the front.
      std::rotate(measured.begin(), measured.begin() + static_cast<std::ptrdiff_t>(i),
                  measured.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return measured.front().height;
    }
  }
  const double height =
      QVTextSizeWithLineSpacing(desc, font, width, QVStoreBDDescriptionCell::kHeightLimit,
                                QVStoreBDDescriptionCell::kLineSpacing)
          .height;
  measured.insert(measured.begin(), MeasuredDesc{desc, width, fontName, pointSize, fixedMetrics, fonts, height});
  // The new entry is already in front, so a ninth pushes out the one used longest ago.
  if (measured.size() > kKept) measured.pop_back();
  return height;
}

}  // namespace

void QVStoreBDDescriptionCell::setDesc(const pf::String& desc) {
  descLabel_->setText(desc);
  // The width must match the one layoutDesc gives the label, or the lines would break differently
  // from how they were measured; a row 320 wide leaves 320 - 60 = 260. The fold state is left
  // alone, so an unfolded row stays unfolded with its new text.
  descHeight_ = measuredDescHeight(desc, descLabel_->font(), rowWidth() - 2 * kLeft);
  layoutDesc();
}

void QVStoreBDDescriptionCell::layoutDesc() {
  const double shown = shownHeightFor(descHeight_, isFolded());
  descLabel_->setFrame(makeRect(kLeft, kTop, rowWidth() - 2 * kLeft, shown));
  foldButton_->setHidden(!foldsAt(descHeight_));
  foldButton_->setFrame(makeRect(155, descLabel_->frame().maxY() + 5, 130, 40));
  // The picture at the button's right end: the title moves left by the
  // picture's width and the picture right by the title's.
  const pf::Size title = QVSingleLineTextSize(foldButton_->currentTitle(), foldButton_->titleLabel()->font());
  const auto image = foldButton_->currentImage();
  const double imageWidth = image ? image->size().width : 0;
  // The insets are doubled because centred content moves by half of a one-sided inset: a picture
  // 12 wide gives a right inset of 24 and moves the title 12 to the left. The current title and
  // picture depend on the selected state, so they are read anew at each layout.
  foldButton_->setTitleEdgeInsets(pf::EdgeInsets{0, 0, 0, 2 * imageWidth});
  foldButton_->setImageEdgeInsets(pf::EdgeInsets{0, 2 * title.width, 0, 0});
}

void QVStoreBDDescriptionCell::foldButtonClicked() {
  // The selected state is the fold state itself, so it flips before layoutDesc and the reload,
  // which both work from it.
  foldButton_->setSelected(!foldButton_->isSelected());
  layoutDesc();
  reloadTableView();
  // The delayed block holds the cell weakly and skips the redraw if the cell is gone by then.
  pf::Weak<QVStoreBookDetailCell> weak = self<QVStoreBookDetailCell>();
  pf::performAfterDelay(self(), "QVStoreBDDescriptionRedraw", 0.1, [weak] {
    if (auto cell = weak.lock()) {
      cell->bgView()->setNeedsDisplay();
      cell->selectedBgView()->setNeedsDisplay();
    }
  });
}

// -- The entries.

bool QVStoreBDEnterCatalogCell::initWithFrame(const pf::Rect& frame) {
  if (!QVStoreBookDetailCell::initWithFrame(frame)) return false;
  setBgType(QVBookDetailCellBgView::kWholeCard);
  setEventType(kEventCatalog);
  titleLabel_ = entryLabel(*contentView(), rowWidth(), "查看目录");
  return true;
}

bool QVStoreBDEnterReviewCell::initWithFrame(const pf::Rect& frame) {
  if (!QVStoreBookDetailCell::initWithFrame(frame)) return false;
  setBgType(QVBookDetailCellBgView::kBottomWithTop);
  // The title stays empty until setTitle fills it, and no event type is chosen here.
  titleLabel_ = entryLabel(*contentView(), rowWidth(), pf::String());
  return true;
}

// -- QVStoreBDAlsoBuyCell

bool QVStoreBDAlsoBuyCell::initWithFrame(const pf::Rect& frame) {
  if (!QVStoreBookDetailCell::initWithFrame(frame)) return false;
  setBgType(QVBookDetailCellBgView::kWholeCard);
  return true;
}

void QVStoreBDAlsoBuyCell::setAlsoBuyView(const pf::Ref<pf::ui::View>& view) {
  // The same view again is left in place. Null takes the former view out and leaves the row empty.
  if (alsoBuyView_ == view) return;
  if (alsoBuyView_) alsoBuyView_->removeFromSuperview();
  alsoBuyView_ = view;
  if (view) contentView()->addSubview(view);
}

// -- QVStoreBDMoreBookInfoCell

bool QVStoreBDMoreBookInfoCell::initWithFrame(const pf::Rect& frame) {
  if (!QVStoreBookDetailCell::initWithFrame(frame)) return false;
  setBgType(QVBookDetailCellBgView::kBottomPiece);
  setShowTopLine(true);
  // The four labels pair by index with the four facts in setBookMoreInfoModel, whose loop runs
  // over the labels; a label added here needs a fact there.
  for (int i = 0; i < 4; ++i) {
    auto line = rowLabel(12, kCaptionGrey);
    line->setHidden(true);
    contentView()->addSubview(line);
    lines_.push_back(line);
  }
  return true;
}

double QVStoreBDMoreBookInfoCell::heightOfCell() const {
  // Four lines give 4 * 15 + 3 * 6 = 78, and 108 with the 30 of margins. With no line the gap term
  // would be -6, so that case is taken apart and the row is 30 high.
  const double stacked = shownLines_ == 0 ? 0 : shownLines_ * kLineHeight + (shownLines_ - 1) * kLineGap;
  return stacked + 30;
}

void QVStoreBDMoreBookInfoCell::setBookMoreInfoModel(const pf::Ref<QVStoreBookInfoModel>& model) {
  if (model == model_) return;
  model_ = model;
  auto ebook = model ? model->ebook() : nullptr;
  // Without an ebook all four values are empty, so every line is hidden and the row shrinks to its
  // margins.
  const struct {
    const char* format;
    pf::Value value;
  } facts[] = {{"出版社: %@", ebook ? ebook->publisher_ : pf::Value()},
               {"出版时间: %@", ebook ? ebook->publishDate_ : pf::Value()},
               {"ISBN: %@", ebook ? ebook->isbn_ : pf::Value()},
               {"字数: %@", ebook ? ebook->wordsNum_ : pf::Value()}};
  shownLines_ = 0;
  double y = kTop;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const pf::String value = facts[i].value.stringValue();
    lines_[i]->setHidden(value.isEmpty());
    // A missing fact takes no room, as y and the count move on for shown lines alone. With just a
    // publisher and an ISBN the lines stand at 15 and 36, and heightOfCell gives 36 + 30 = 66.
    if (value.isEmpty()) continue;
    lines_[i]->setText(pf::String(pf::format(facts[i].format, value)));
    lines_[i]->setFrame(makeRect(30, y, 260, kLineHeight));
    y += kLineHeight + kLineGap;
    ++shownLines_;
  }
}
