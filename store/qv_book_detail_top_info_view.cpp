/*
 * Builds the header block of a book page once, with fixed fonts and colours, and then fills and
 * positions it again for each book it is given. The init step creates the subviews with mostly
 * empty frames; the long setter gives them text and frames. Layout runs strictly downwards: title
 * height decides where the stars go, the stars place the author line, and that line places the
 * size, so the frames must be set in that order.
 */
#include "store/qv_book_detail_top_info_view.h"

#include <algorithm>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/format.h"
#include "platform/gfx/color.h"
#include "platform/system/screen.h"
#include "store/store_reply.h"

using pf::gfx::Color;
using pf::makeRect;

namespace {

constexpr const char* kAuthorPrefix = "作者：";

// Gives a label with an empty frame; it stays invisible until the setter below assigns it one.
pf::Ref<pf::ui::Label> whiteLabel(double fontSize) {
  auto label = pf::ui::Label::labelWithFrame(pf::Rect{});
  label->setFont(QVFont::systemFontOfSize(fontSize));
  label->setTextColor(Color::whiteColor());
  label->setBackgroundColor(Color::clearColor());
  return label;
}

pf::String withoutEbookMark(const pf::String& name) { return pf::String(store_reply::withoutEbookMark(name.utf8())); }

}  // namespace

bool QVBookDetailTopInfoView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(Color::clearColor());
  setClipsToBounds(true);

  coverShadowView_ = pf::ui::ImageView::imageViewWithImage(QVUtility::imageNamed("QV_BOOK_SHADOW_182X260"));
  addSubview(coverShadowView_);
  coverView_ = QVWebImageView::viewWithFrame(makeRect(15, 15, 91, 130));
  coverView_->setImage(QVUtility::imageNamed("BOOKCOVER_182X260"));
  addSubview(coverView_);
  coverShadowView_->setCenter(coverView_->center());

  titleLabel_ = QVLabel::labelWithFrame(pf::Rect{});
  titleLabel_->setFont(QVFont::systemFontOfSize(16));
  titleLabel_->setTextColor(Color::whiteColor());
  titleLabel_->setBackgroundColor(Color::clearColor());
  titleLabel_->setNumberOfLines(2);
  titleLabel_->setILineSpacing(kTitleLineSpacing);
  titleLabel_->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  addSubview(titleLabel_);

  starView_ = QVBookReviewsStar::starWithFrame(pf::Rect{});
  starView_->setIStarSize(pf::Size{10, 10});
  starView_->setIColumnSpace(5);
  starView_->setIMaxStarCount(5);
  addSubview(starView_);
  commentCountLabel_ = whiteLabel(12);
  addSubview(commentCountLabel_);

  authorLabel_ = QVRangeEventsLabel::labelWithFrame(pf::Rect{});
  authorLabel_->setFont(QVFont::systemFontOfSize(12));
  authorLabel_->setTextColor(Color::whiteColor());
  authorLabel_->setBackgroundColor(Color::clearColor());
  authorLabel_->setILineSpacing(6);
  authorLabel_->setText(kAuthorPrefix);
  addSubview(authorLabel_);

  sizeCaptionLabel_ = whiteLabel(12);
  sizeCaptionLabel_->setText("大小:");
  addSubview(sizeCaptionLabel_);
  sizeLabel_ = whiteLabel(12);
  addSubview(sizeLabel_);
  return true;
}

void QVBookDetailTopInfoView::setCoverUrl_bookName_honor_commentNumber_author_eventAuthors_delegate_fileSize(
    const pf::String& coverUrl, const pf::String& bookName, float honor, int64_t commentNumber,
    const pf::String& author, const std::vector<pf::String>& eventAuthors,
    const pf::Weak<QVRangeEventsLabelDelegate>& delegate, uint64_t fileSize) {
  coverView_->setImageURLString_withDefaultImage(coverUrl.utf8(), QVUtility::imageNamed("BOOKCOVER_182X260"));
  coverShadowView_->sizeToFit();
  coverShadowView_->setCenter(coverView_->center());

  const pf::Rect cover = coverView_->frame();
  // On a 320 point screen the text column starts at 15 + 91 + 15 = 121 and is 320 - 15 - 91 - 45 =
  // 169 wide, so it ends at 290, 30 points short of the edge.
  const double left = cover.maxX() + 15;
  const double width = pf::Screen::mainScreen()->bounds().width() - cover.minX() - cover.width() - 45;
  const pf::String title = withoutEbookMark(bookName);
  titleLabel_->setText(title);
  // Two lines once the title is taller than one line of the face; a face
  // whose one line measures over 24 points is not taken for two lines.
  const auto font = titleLabel_->font();
  // Measured with the label's own font, width and line spacing, and with 1000 as a height no title
  // is expected to reach. If the label's spacing changes, this call has to change with it, or the
  // line count goes wrong.
  const double measured = QVTextSizeWithLineSpacing(title, font, width, 1000, kTitleLineSpacing).height;
  const double oneLine = QVTextSizeWithLineSpacing("书", font, width, 1000, kTitleLineSpacing).height;
  // A one-line title puts the stars at y 47, the author at 67 and the size at 93. A two-line title
  // moves these to 75, 95 and 121, and the size then ends at 135, inside the 160 point block.
  titleLabel_->setFrame(makeRect(left, 15, width, measured > std::max(24.0, oneLine) ? kTwoLineTitle : kOneLineTitle));

  starView_->setFrame(makeRect(left, titleLabel_->frame().maxY() + 10, 70, 10));
  starView_->setICurrentStarCount(honor);
  starView_->setNeedsLayout();
  starView_->layoutIfNeeded();
  commentCountLabel_->setFrame(makeRect(starView_->frame().maxX() + 5, starView_->frame().minY(), 100, 12));
  commentCountLabel_->setText(pf::String(pf::format("(%lld)", static_cast<long long>(commentNumber))));

  authorLabel_->setFrame(makeRect(left, starView_->frame().maxY() + 10, width, 16));
  authorLabel_->setText(pf::String(kAuthorPrefix) + author);
  authorLabel_->setEventWordsArray(eventAuthors);
  authorLabel_->setElDelegate(delegate);

  const bool showSize = fileSize != 0;
  sizeCaptionLabel_->setHidden(!showSize);
  sizeLabel_->setHidden(!showSize);
  // The frames are set even when the size is hidden, so a later call with a known size needs no
  // special case.
  sizeCaptionLabel_->setFrame(makeRect(left, authorLabel_->frame().maxY() + 10, 30, 14));
  sizeLabel_->setFrame(makeRect(sizeCaptionLabel_->frame().maxX() + 5, sizeCaptionLabel_->frame().minY(), 150, 14));
  // Under a megabyte a size in tenths of one reads 0.0M for a small book:
  // it goes in whole kilobytes (rounded up) instead.
  const double megabytes = static_cast<double>(fileSize) / 1024 / 1024;
  // One byte gives (1 + 1023) / 1024 = 1K, and 1,048,575 bytes, one short of a megabyte, give
  // 1024K. From 1,048,576 bytes on the other form applies: 1,572,864 bytes read 1.5M.
  sizeLabel_->setText(pf::String(
      megabytes < 1 ? pf::format("%lluK", static_cast<unsigned long long>((fileSize + 1023) / 1024))
                    : pf::format("%0.1fM", megabytes)));
}

pf::Ref<pf::gfx::Image> QVBookDetailTopInfoView::getBookCoverImage() const { return coverView_->image(); }
