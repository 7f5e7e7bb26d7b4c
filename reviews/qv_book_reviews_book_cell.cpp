/*
 * Shows one book as a row: cover with shadow, title, stars, author and publishing date. The work
 * is split in two: layoutWithData_withCellWidth measures the texts and stores a frame for each
 * part under a key, and layoutSubviews later fills the views from data_ and places them by
 * layout_. Both sides must use the same keys and fonts, or texts no longer fit their frames. A tap
 * on the cover goes to the delegate as an area number chosen by the book's type.
 */
#include "reviews/qv_book_reviews_book_cell.h"

#include <algorithm>

#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "reviews/qv_book_detail_view.h"
#include "ui/qv_book_reviews_ui_property.h"

using pf::Rect;
using pf::makeRect;
namespace ui = pf::ui;

namespace {


// A nil field becomes an empty string, so callers can join and measure it without a check.
std::string text(const pf::Value& v) { return v.isNil() ? std::string() : v.stringValue().utf8(); }

// The author without one trailing "著": the caption says it already.
std::string authorName(std::string author) {
  static const std::string suffix = "著";
  // The size is compared first, because the subtraction would wrap round for a shorter name. Sizes
  // are in bytes, and the suffix is cut whole: "AB著" becomes "AB", and "AB著著" keeps one "著".
  if (author.size() >= suffix.size() && author.compare(author.size() - suffix.size(), suffix.size(), suffix) == 0) {
    author.resize(author.size() - suffix.size());
  }
  return author;
}

}  // namespace

bool QVBookReviewsBookCell::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::clearColor());
  setClipsToBounds(true);
  auto p = QVBookReviewsUIProperty::shareProperty();

  contentView_ = ui::View::viewWithFrame(bounds());
  contentView_->setClipsToBounds(true);
  addSubview(contentView_);

  // Added before the cover, so the shadow lies beneath it.
  coverShadowView_ = ui::ImageView::imageViewWithImage(QVUtility::imageNamed("QV_BOOK_SHADOW_182X260"));
  contentView_->addSubview(coverShadowView_);
  // A starting frame only; layoutSubviews replaces it with the one from the layout.
  coverImageView_ = QVWebImageView::viewWithFrame(makeRect(15, 15, 91, 140));
  coverImageView_->setWidthRadioHeight(0.7);
  coverImageView_->setUserInteractionEnabled(true);
  coverImageView_->addTarget_action_forControlEvents(self(), ui::Action(&QVBookReviewsBookCell::inner_ButtonAction),
                                                     ui::ControlEventTouchUpInside);
  contentView_->addSubview(coverImageView_);

  labelTitle_ = QVLabel::labelWithFrame(Rect{});
  labelTitle_->setFont(p->iMoreBookTitleFont());
  labelTitle_->setTextColor(p->iMoreBookTitleColor());
  // The limit that counts is the height measured in layoutWithData_withCellWidth, which leaves
  // room for two lines.
  labelTitle_->setNumberOfLines(44);
  labelTitle_->setILineSpacing(p->iMoreBookTitleLineSpacing());
  contentView_->addSubview(labelTitle_);

  star_ = QVBookReviewsStar::starWithFrame(Rect{});
  contentView_->addSubview(star_);

  labelAuthor_ = ui::Label::labelWithFrame(Rect{});
  labelAuthor_->setFont(p->iMoreBookAuthorFont());
  labelAuthor_->setTextColor(p->iMoreBookAuthorColor());
  labelAuthor_->setText("作者: ");
  contentView_->addSubview(labelAuthor_);

  labelAuthorName_ = ui::Label::labelWithFrame(Rect{});
  labelAuthorName_->setFont(p->iMoreBookAuthorFont());
  labelAuthorName_->setTextColor(p->iMoreBookAuthorNameColor());
  contentView_->addSubview(labelAuthorName_);

  labelPublish_ = ui::Label::labelWithFrame(Rect{});
  labelPublish_->setFont(p->iMoreBookPublishFont());
  labelPublish_->setTextColor(p->iMoreBookPublishColor());
  contentView_->addSubview(labelPublish_);
  return true;
}

pf::Ref<QVBookReviewsCellLayout> QVBookReviewsBookCell::layoutWithData_withCellWidth(const pf::Value& data,
                                                                                     double width) {
  auto book = data.object<QVBookReviewsMoreBookInfo>();
  // Data of another kind gets no layout, so callers must be ready for null.
  if (!book) return nullptr;
  QVBookReviewsBookType(*book);
  auto p = QVBookReviewsUIProperty::shareProperty();
  const pf::Size cover = p->iCoverLargeImageSize();
  // Left edge of the text column: margin 15, the cover, then a gap of 13. A cover 91 wide would
  // put it at 119.
  const double x = cover.width + 15 + 13;
  auto layout = QVBookReviewsCellLayout::layoutWithSize(pf::Size{width, bookCellHeight()});
  layout->setFrame(kQVBookReviewsMoreCoverFrame, makeRect(15, 15, cover.width, cover.height));

  const auto titleFont = p->iMoreBookTitleFont();
  // Without a font the line height is 0 instead of a null access.
  const double line = titleFont ? titleFont->lineHeight() : 0;
  const double spacing = p->iMoreBookTitleLineSpacing();
  // The width left is the cell's less both margins, the cover and the gap: 320 - 15 - 15 - 91 - 13
  // = 186 for a cover 91 wide. The height is capped at two lines and the spacing between them.
  const pf::Size title = QVTextSizeWithLineSpacing(text(book->bookName_), titleFont,
                                                   width - 15 - 15 - cover.width - 13, spacing + 2 * line, spacing);
  // A title lower than two lines starts at 9, a taller one at 11. The rows below hang on this
  // frame's bottom edge, so they move with the title's height.
  const Rect titleFrame = makeRect(x, title.height < 2 * line ? 9 : 11, title.width, title.height);
  layout->setFrame(kQVBookReviewsMoreTitleFrame, titleFrame);

  const Rect starFrame = makeRect(x, titleFrame.maxY() + 8, 65, 12);
  layout->setFrame(kQVBookReviewsMoreStarFrame, starFrame);

  const pf::Size caption = QVSingleLineTextSize("作者:", p->iMoreBookAuthorFont());
  // 12 is the height of the stars and 10 the gap below them.
  const Rect captionFrame = makeRect(x, starFrame.minY() + 12 + 10, caption.width, caption.height);
  layout->setFrame(kQVBookReviewsMoreAuthorFrame, captionFrame);

  const pf::Size name = QVSingleLineTextSize(text(book->author_), p->iMoreBookAuthorFont());
  // The name is cut so that it ends 15 before the cell's right edge. With x 119, a caption 40 wide
  // and a cell of 320, at most 146 are left, and 119 + 40 + 146 = 305.
  const Rect nameFrame = makeRect(x + caption.width, captionFrame.minY(),
                                  std::min(name.width, width - x - caption.width - 15), name.height);
  layout->setFrame(kQVBookReviewsMoreAuthorNameFrame, nameFrame);

  const pf::Size publish = QVSingleLineTextSize("出版:" + text(book->publishDate_), p->iMoreBookPublishFont());
  layout->setFrame(kQVBookReviewsMorePublishFrame,
                   makeRect(x, nameFrame.minY() + name.height + 10, publish.width + 48, publish.height));
  return layout;
}

std::string QVBookReviewsBookCell::coverAddress(const QVBookReviewsEBook& book) {
  const std::string image = text(book.imgUrl_);
  // Only a book marked as an e-book that has a picture address uses imgUrl_; otherwise cover_ is
  // taken, which may be empty too.
  if (book.isEbook_.integerValue() != kQVBookReviewsEBookMark || image.empty()) return text(book.cover_);
  // The larger picture of the same cover.
  std::string address = image;
  // Only the last match is replaced, and both marks are 8 characters long: "a/cover_c_1.jpg"
  // becomes "a/cover_b_1.jpg". An address without the mark stays as it is.
  const size_t at = address.rfind("cover_c_");
  if (at != std::string::npos) address.replace(at, 8, "cover_b_");
  return address;
}

void QVBookReviewsBookCell::layoutSubviews() {
  View::layoutSubviews();
  contentView_->setFrame(bounds());
  auto book = data_.object<QVBookReviewsMoreBookInfo>();
  // Both the book and its layout are needed; until then the views keep what they showed before.
  if (!book || !layout_) return;
  // A key the layout does not hold gives an empty frame, which leaves that part invisible.
  auto frame = [&](const char* key) { return layout_->frame(key).value_or(Rect{}); };

  coverImageView_->setFrame(frame(kQVBookReviewsMoreCoverFrame));
  coverImageView_->setImageURLString_withDefaultImage(coverAddress(*book),
                                                      QVUtility::imageNamed("BOOKCOVER_182X260"));
  // The shadow takes its own picture's size and is then centred on the cover, so the cover's frame
  // has to be set before this.
  coverShadowView_->sizeToFit();
  coverShadowView_->setCenter(coverImageView_->center());

  labelTitle_->setText(text(book->bookName_));
  labelTitle_->setFrame(frame(kQVBookReviewsMoreTitleFrame));
  star_->setFrame(frame(kQVBookReviewsMoreStarFrame));
  star_->setICurrentStarCount(book->score_.floatValue());
  star_->setNeedsLayout();
  // Laid out at once, so that the stars match the new score by the end of this pass.
  star_->layoutIfNeeded();

  labelAuthor_->setText("作者:");
  labelAuthor_->setFrame(frame(kQVBookReviewsMoreAuthorFrame));
  // The name is shortened only for display; the book's own field is left unchanged.
  labelAuthorName_->setText(authorName(text(book->author_)));
  labelAuthorName_->setFrame(frame(kQVBookReviewsMoreAuthorNameFrame));
  labelPublish_->setText("出版:" + text(book->publishDate_));
  labelPublish_->setFrame(frame(kQVBookReviewsMorePublishFrame));
}

void QVBookReviewsBookCell::inner_ButtonAction(ui::Control* sender) {
  auto book = data_.object<QVBookReviewsMoreBookInfo>();
  // Other senders are ignored, and so is a tap on a cell without a book.
  if (sender != coverImageView_.get() || !book) return;
  unsigned area = 0;
  // The type picks the number the delegate gets: 1 for an e-book for this device, 2 for a paper
  // book, 3 for an e-book for another device.
  switch (book->BookType_.integerValue()) {
    case kQVBookReviewsEBookForDevice:
      area = 1;
      break;
    case kQVBookReviewsPaperBook:
      area = 2;
      break;
    case kQVBookReviewsEBookOtherDevice:
      area = 3;
      break;
    default:
      // A book sold for no device: there is nothing to explain or to open.
      return;
  }
  if (auto delegate = iDelegate_.lock()) delegate->bookReviewsBookCell_area(*this, area);
}
