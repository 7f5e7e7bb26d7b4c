/*
 * Fills and lays out one book row in two steps. setListBookModel sets the texts and stacks title,
 * author, recommendation and count line, each frame starting from the bottom of the one above.
 * layoutSubviews then places what depends on the row's height: the prices, the separator and the
 * cut of a recommendation that is too tall. The list style is read while the book is set, and the
 * same book is ignored the second time, so the style has to come first.
 */
#include "store/qv_list_table_view_cell.h"

#include <algorithm>
#include <cmath>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/format.h"
#include "platform/gfx/color.h"
#include "platform/system/screen.h"
#include "store/store_reply.h"
#include "ui/qv_text_colors.h"

using pf::gfx::Color;
using pf::makeRect;

namespace {

constexpr double kCoverLeft = 15;
constexpr double kCoverTop = 15;
constexpr double kCoverWidth = 56;
constexpr double kCoverHeight = 80;
constexpr double kTextGap = 10;
constexpr double kLineGap = 8;
constexpr double kTitleLineSpacing = 7;
// A minimum height only: setListBookModel takes the larger of this and neededHeight.
constexpr double kTwoLineTitle = 37;
constexpr double kRecommendLineSpacing = 6;
// The price column has a fixed left edge, clear of the title, which ends at 81 + 142 = 223.
constexpr double kPriceLeft = 257;
constexpr uint32_t kRed = kQVPriceRedHex;
constexpr uint32_t kGrey = kQVSecondaryTextHex;

pf::Ref<pf::ui::Label> plainLabel(const pf::Ref<pf::gfx::Font>& font, uint32_t rgb) {
  auto label = pf::ui::Label::labelWithFrame(pf::Rect{});
  label->setFont(font);
  label->setTextColor(Color::colorWithHex(rgb));
  label->setBackgroundColor(Color::clearColor());
  return label;
}

// The spacing is stored in the label, where neededHeight reads it back, so the drawn and the
// reserved heights agree.
pf::Ref<QVLabel> spacedLabel(const pf::Ref<pf::gfx::Font>& font, uint32_t rgb, double lineSpacing) {
  auto label = QVLabel::labelWithFrame(pf::Rect{});
  label->setFont(font);
  label->setTextColor(Color::colorWithHex(rgb));
  label->setILineSpacing(lineSpacing);
  label->setNumberOfLines(2);
  label->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  label->setBackgroundColor(Color::clearColor());
  return label;
}

// The amount comes in hundredths of the unit shown: 600 becomes ￥6.00 and 199 becomes ￥1.99.
pf::String priceText(const pf::Value& fen) {
  return pf::String(pf::format("￥%.2f", fen.doubleValue() / 100));
}

// What `lines` lines of the label's face need, set as the label sets them
// (one line drawn 4 points down): the heights above are those of a smaller
// face, and a label cuts what does not fit.
double neededHeight(const QVLabel& label, int lines) {
  // With a line height of 17 and a spacing of 4, one line needs 17 + 6 = 23 points and two need 34
  // + 4 + 2 = 40. A label without a font counts as having lines of height 0.
  const double line = label.font() ? label.font()->lineHeight() : 0;
  if (lines <= 1) return std::ceil(line) + 6;
  return std::ceil(lines * line + (lines - 1) * label.iLineSpacing()) + 2;
}

// The match is exact, so a longer text that merely contains one of these words is kept as a real
// recommendation.
bool isPlaceholderRecommend(const pf::String& text) {
  const std::string value = text.utf8();
  return value.empty() || value == "无" || value == "null";
}

}  // namespace

std::string QVListTableViewCell::coverURLForImageURL(const std::string& imgUrl) {
  return store_reply::replacingLastCoverSize(imgUrl, "cover_e_");
}

pf::String QVListTableViewCell::displayTitle(const pf::String& bookName) {
  return pf::String(store_reply::withoutEbookMark(bookName.utf8()));
}

bool QVListTableViewCell::takesTwoLines(const pf::String& text, const pf::Ref<pf::gfx::Font>& font,
                                        double lineSpacing, double limit) {
  // The height of 1000 leaves room for the text to wrap freely. If one line of the face measures
  // 21 and the limit is 20, a short text passes the limit but is no taller than the single
  // character, so it still counts as one line.
  const double measured = QVTextSizeWithLineSpacing(text, font, kTitleWidth, 1000, lineSpacing).height;
  const double oneLine = QVTextSizeWithLineSpacing("书", font, kTitleWidth, 1000, lineSpacing).height;
  return measured >= limit && measured > oneLine;
}

QVListTableViewCell::CountLine QVListTableViewCell::countLineForStyle(unsigned style, const QVBook& book) {
  // The cast gives the argument the type that %lld demands.
  auto count = [](const pf::Value& value) { return static_cast<long long>(value.integerValue()); };
  switch (style) {
    case 1:
      return {"IPHONE_BAND_READ", pf::String(pf::format("%lld人已看", count(book.saleQutity_)))};
    case 2:
      return {"IPHONE_BAND_COMMENT", pf::String(pf::format("%lld条评论", count(book.commentQutity_)))};
    case 3:
      return {"IPHONE_BAND_UP", pf::String(pf::format("上升%lld位", count(book.riseNum_)))};
    case 11:
      return {"IPHONE_BAND_DOWNLOAD", pf::String(pf::format("%lld次下载", count(book.saleQutity_)))};
    default:
      // The null icon key tells setListBookModel to hide the icon and leave the text empty.
      return {};
  }
}

// Creates the subviews once per row. The cover gets its final frame here, while the text labels
// start empty and are sized for each book.
bool QVListTableViewCell::initWithFrame(const pf::Rect& frame) {
  if (!pf::ui::TableViewCell::initWithFrame(frame)) return false;
  auto* content = contentView().get();
  coverView_ = QVWebImageView::viewWithFrame(makeRect(kCoverLeft, kCoverTop, kCoverWidth, kCoverHeight));
  coverView_->setBackgroundColor(Color::clearColor());
  content->addSubview(coverView_);
  coverShadowView_ = pf::make<pf::ui::ImageView>(&pf::ui::View::initWithFrame, pf::Rect{});
  coverShadowView_->setImage(QVUtility::imageNamed(kCoverShadowKey));
  // The shadow takes its image's own size and is then centred, so any difference from the cover's
  // size is shared evenly between opposite sides.
  coverShadowView_->sizeToFit();
  coverShadowView_->setCenter(coverView_->center());
  content->addSubview(coverShadowView_);

  titleLabel_ = spacedLabel(QVFont::systemFontOfSize(14), 0x323232, 4);
  content->addSubview(titleLabel_);
  authorLabel_ = plainLabel(QVFont::systemFontOfSize(12), 0x646464);
  content->addSubview(authorLabel_);
  recommendLabel_ = spacedLabel(QVFont::systemFontOfSize(12), kGrey, kRecommendLineSpacing);
  content->addSubview(recommendLabel_);
  countIconView_ = pf::make<pf::ui::ImageView>(&pf::ui::View::initWithFrame, pf::Rect{});
  countIconView_->setHidden(true);
  content->addSubview(countIconView_);
  countLabel_ = plainLabel(QVFont::systemFontOfSize(10), 0x323232);
  content->addSubview(countLabel_);

  currentPriceLabel_ = plainLabel(QVFont::boldSystemFontOfSize(12), kRed);
  // Only the x and the size given here last; layoutSubviews sets the vertical position from the
  // row's height. The same holds for the other two labels of this column.
  currentPriceLabel_->setFrame(makeRect(kPriceLeft, 50, 50, 14));
  currentPriceLabel_->setTextAlignment(pf::gfx::TextAlignment::Right);
  content->addSubview(currentPriceLabel_);
  paperPriceLabel_ = QVLabel::labelWithFrame(makeRect(kPriceLeft, currentPriceLabel_->frame().maxY() + 8, 55, 17));
  paperPriceLabel_->setFont(QVFont::systemFontOfSize(12));
  paperPriceLabel_->setTextColor(Color::colorWithHex(kGrey));
  paperPriceLabel_->setTextAlignment(pf::gfx::TextAlignment::Right);
  paperPriceLabel_->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  paperPriceLabel_->setLineColor(Color::colorWithHex(kGrey));
  paperPriceLabel_->setBackgroundColor(Color::clearColor());
  content->addSubview(paperPriceLabel_);
  freeOrBorrowLabel_ = plainLabel(QVFont::systemFontOfSize(12), kRed);
  freeOrBorrowLabel_->setFrame(makeRect(kPriceLeft, 50, 45, 14));
  freeOrBorrowLabel_->setTextAlignment(pf::gfx::TextAlignment::Right);
  content->addSubview(freeOrBorrowLabel_);

  segLineImgView_ = pf::ui::View::viewWithFrame(pf::Rect{});
  segLineImgView_->setBackgroundColor(Color::colorWithHex(0xE9E9E9));
  content->addSubview(segLineImgView_);
  return true;
}

void QVListTableViewCell::setListBookModel(const pf::Ref<QVBook>& book) {
  // This compares the object, not its fields: a book changed in place, or a new list style with
  // the same book, does not refresh the row.
  if (book == listBookModel_) return;
  listBookModel_ = book;
  // showPrices fills only the labels its case needs and the count text is set only for some
  // styles, so what the last book left has to go first.
  freeOrBorrowLabel_->setText(pf::String());
  currentPriceLabel_->setText(pf::String());
  paperPriceLabel_->setText(pf::String());
  countLabel_->setText(pf::String());
  if (!book) return;

  coverView_->setImageURLString_withDefaultImage(
      coverURLForImageURL(book->imgUrl_.stringValue().utf8()),
      QVUtility::imageNamed(kCoverPlaceholderKey));
  // The text column starts at 15 + 56 + 10 = 81.
  const double left = coverView_->frame().maxX() + kTextGap;

  const pf::String title = displayTitle(book->bookName_.stringValue());
  const bool twoLines = takesTwoLines(title, titleLabel_->font(), kTitleLineSpacing, 20);
  const double titleHeight = twoLines ? kTwoLineTitle : (QVIsIOS7OrLater() ? 15 : 14);
  // This frame has to be final before the author is placed, because everything below hangs on its
  // bottom edge. A title 37 high ends at 52, which puts the author at 60 and the recommendation at
  // 60 + 14 + 8 = 82.
  titleLabel_->setFrame(makeRect(left, kCoverTop, kTitleWidth,
                                 std::max(titleHeight, neededHeight(*titleLabel_, twoLines ? 2 : 1))));
  titleLabel_->setText(title);

  authorLabel_->setFrame(makeRect(left, titleLabel_->frame().maxY() + kLineGap, 170, 14));
  authorLabel_->setText(book->author_.stringValue());

  pf::String recommend = book->editorRecommend_.stringValue();
  if (isPlaceholderRecommend(recommend)) recommend = pf::String(kDefaultRecommend);
  const bool twoLineRecommend = takesTwoLines(recommend, recommendLabel_->font(), kRecommendLineSpacing, 18);
  recommendLabel_->setFrame(
      makeRect(left, authorLabel_->frame().maxY() + kLineGap, kTitleWidth,
               std::max(twoLineRecommend ? 34.0 : 14.0, neededHeight(*recommendLabel_, twoLineRecommend ? 2 : 1))));
  recommendLabel_->setText(recommend);

  const CountLine count = countLineForStyle(cellListStyle_, *book);
  const double countTop = recommendLabel_->frame().maxY() + kLineGap;
  countIconView_->setHidden(count.iconKey == nullptr);
  if (count.iconKey != nullptr) {
    countIconView_->setImage(QVUtility::imageNamed(count.iconKey));
    countIconView_->setFrame(makeRect(left, countTop, 10, 10));
    countLabel_->setText(count.text);
  }
  // Beside an icon the label starts at 81 + 10 + 4 = 95. For a style without one it is still
  // placed, but its text was cleared above and nothing shows.
  countLabel_->setFrame(makeRect(countIconView_->frame().maxX() + 4, countTop, 170, 10));

  showPrices(*book);
  // The recommendation has its full height again, so layoutSubviews must run once more to fit it
  // to the row.
  setNeedsLayout();
}

// Free is tested before borrowable, so a book with both flags shows as free. The crossing line is
// set in each case because a reused row keeps the state of its last book.
void QVListTableViewCell::showPrices(const QVBook& book) {
  if (book.freeBook_.boolValue()) {
    freeOrBorrowLabel_->setText(kFreeWord);
    paperPriceLabel_->setLabelLine(false);
  } else if (book.isBorrow_.boolValue()) {
    freeOrBorrowLabel_->setText(kBorrowWord);
    paperPriceLabel_->setLabelLine(false);
  } else {
    currentPriceLabel_->setText(priceText(book.iosPrice_));
    paperPriceLabel_->setText(priceText(book.paperBookPrice_));
    paperPriceLabel_->setLabelLine(true);
  }
}

void QVListTableViewCell::layoutSubviews() {
  pf::ui::TableViewCell::layoutSubviews();
  const double height = bounds().height();
  const double middle = height / 2;
  // The separator is the last point of the row and spans the screen's width, whatever the row's
  // own width.
  segLineImgView_->setFrame(makeRect(0, height - 1, pf::Screen::mainScreen()->bounds().width(), 1));
  auto centreAt = [](pf::ui::View& view, double y) {
    pf::Point centre = view.center();
    centre.y = y;
    view.setCenter(centre);
  };
  centreAt(*freeOrBorrowLabel_, middle);
  // The prices keep 4 points each from the middle. In a row 110 high the current price covers 37
  // to 51 and the paper price 59 to 76.
  centreAt(*paperPriceLabel_, middle + paperPriceLabel_->frame().height() / 2 + 4);
  centreAt(*currentPriceLabel_, middle - currentPriceLabel_->frame().height() / 2 - 4);
  // The row's height follows the title alone: a recommendation of two lines
  // keeps to the row and shows what fits, truncated.
  pf::Rect recommend = recommendLabel_->frame();
  // One point is kept for the separator. In a row of 110 with the recommendation at 84, 110 - 1 -
  // 84 = 25 points remain, so a height of 34 is cut to 25. The label is only ever shrunk here, and
  // a row with no room yet leaves it alone.
  const double room = height - 1 - recommend.minY();
  if (room > 0 && recommend.height() > room) {
    recommend.size.height = room;
    recommendLabel_->setFrame(recommend);
  }
}
