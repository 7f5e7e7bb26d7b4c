/*
 * Measures and draws the two kinds of row in the review search, in two passes. A static
 * layoutWithData_withCellWidth turns a record and a width into named frames and stores the
 * composed text in the record. Later layoutSubviews copies that text and those frames into views
 * made once in initWithStyle_reuseIdentifier. The layout pass therefore has to run before a row
 * can show its data, and it must measure with the same fonts the labels draw with. Both stages
 * take those fonts from the shared QVBookReviewsUIProperty.
 */
#include "reviews/qv_book_reviews_search_cells.h"

#include <algorithm>

#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry_marks.h"
#include "platform/core/format.h"
#include "platform/gfx/color.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/qv_book_reviews_row_support.h"
#include "ui/qv_book_reviews_ui_property.h"

using pf::makeRect;
using pf::Rect;
namespace ui = pf::ui;

namespace {

// A row without a position counts as not last and keeps its hairline; so does a lone row, whose
// position is a value of its own.
bool isLastRow(const pf::Value& position) {
  return !position.isNil() && position.integerValue() == kQVBookReviewsCellPositionLast;
}

}  // namespace

// -- A suggested word.

bool QVBookReviewsSearchWordsCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle style,
                                                                 const std::string& identifier) {
  if (!QVBookReviewsCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  auto p = QVBookReviewsUIProperty::shareProperty();
  setBackgroundColor(p->iCardBackgroundColor());
  contentView()->setBackgroundColor(p->iCardBackgroundColor());
  labelName_ = QVBookReviewsClearLabel(p->iSearchWordNameFont(), p->iSearchWordNameColor());
  contentView()->addSubview(labelName_);
  labelCountDesc_ = QVBookReviewsClearLabel(p->iSearchWordCountFont(), p->iSearchWordCountColor());
  contentView()->addSubview(labelCountDesc_);
  seperatorView_ = ui::View::viewWithFrame(Rect{});
  seperatorView_->setBackgroundColor(p->iSearchWordSeperatorColor());
  contentView()->addSubview(seperatorView_);
  return true;
}

pf::Ref<QVBookReviewsCellLayout> QVBookReviewsSearchWordsCell::layoutWithData_withCellWidth(const pf::Value& data,
                                                                                          double width) {
  auto word = data.object<QVBookReviewsSearchWord>();
  if (!word) return nullptr;
  auto p = QVBookReviewsUIProperty::shareProperty();
  pf::Size name = QVSingleLineTextSize(pf::String(QVStringOrEmpty(word->name_)), p->iSearchWordNameFont());
  // The name is capped before the count is measured, because the count gets what the name leaves
  // over.
  name.width = std::min(name.width, kMaxNameWidth);

  // The composed text is kept in the record so that layoutSubviews shows the very string measured
  // here; a count of 12 becomes "约12个结果".
  word->countDesc_ = pf::Value(pf::String(pf::format(kCountFormat, QVStringOrEmpty(word->count_))));
  pf::Size count = QVSingleLineTextSize(word->countDesc_.stringValue(), p->iSearchWordCountFont());
  // Margins of 23 and 20 and a gap of 10 come off the width: at 320 points with a name of 185, the
  // count gets at most 82 and starts at 320 - 20 - 82 = 218, which is 10 past the name's end at
  // 208. On a very narrow row the limit turns negative and the outer max makes it 0.
  count.width = std::max(0.0, std::min(count.width, width - 23 - 20 - name.width - 10));

  auto layout = pf::make<QVBookReviewsCellLayout>();
  layout->setFrame(kQVBookReviewsSearchWordNameFrame, makeRect(23, (kHeight - name.height) / 2, name.width, name.height));
  layout->setFrame(kQVBookReviewsSearchWordCountFrame,
                   makeRect(width - 20 - count.width, (kHeight - count.height) / 2, count.width, count.height));
  const double pixel = QVBookReviewsDevicePixel();
  // The hairline sits on the bottom pixel: at scale 2 and width 320 it is at y 39.5 and 292 wide.
  // It is stored for the last row too; layoutSubviews decides whether it shows.
  layout->setFrame(kQVBookReviewsSearchWordSeperatorFrame, makeRect(13, kHeight - pixel, width - 13 - 15, pixel));
  layout->setCellSize(pf::Size{width, kHeight});
  return layout;
}

void QVBookReviewsSearchWordsCell::layoutSubviews() {
  QVBookReviewsCell::layoutSubviews();
  auto word = data().object<QVBookReviewsSearchWord>();
  if (!word || !layout()) return;
  labelName_->setText(pf::String(QVStringOrEmpty(word->name_)));
  labelName_->setFrame(QVBookReviewsFrameOf(*layout(), kQVBookReviewsSearchWordNameFrame));
  labelCountDesc_->setText(pf::String(QVStringOrEmpty(word->countDesc_)));
  labelCountDesc_->setFrame(QVBookReviewsFrameOf(*layout(), kQVBookReviewsSearchWordCountFrame));
  // The position is read at draw time, so a layout already made still serves when a word becomes
  // or stops being the last row.
  seperatorView_->setFrame(isLastRow(word->cellPosition_) ? Rect{}
                                                          : QVBookReviewsFrameOf(*layout(), kQVBookReviewsSearchWordSeperatorFrame));
}

// -- A review found.

bool QVBookReviewsSearchResultCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle style,
                                                                  const std::string& identifier) {
  if (!QVBookReviewsCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  auto p = QVBookReviewsUIProperty::shareProperty();
  setBackgroundColor(p->iCardBackgroundColor());
  contentView()->setBackgroundColor(p->iCardBackgroundColor());

  // The shadow is added before the cover, so the cover is drawn on top of it.
  coverShadowView_ = ui::ImageView::imageViewWithImage(QVUtility::imageNamed("QV_BOOK_SHADOW_112X160"));
  contentView()->addSubview(coverShadowView_);
  coverImageView_ = QVWebImageView::viewWithFrame(Rect{});
  coverImageView_->setImage(QVUtility::imageNamed("QVBook_Default"));
  coverImageView_->setUserInteractionEnabled(false);
  contentView()->addSubview(coverImageView_);

  labelTitle_ = QVBookReviewsClearLabel(p->iSearchResultTitleFont(), p->iSearchResultTitleColor());
  contentView()->addSubview(labelTitle_);
  labelAuthor_ = QVBookReviewsClearLabel(p->iSearchResultAuthorFont(), p->iSearchResultAuthorColor());
  contentView()->addSubview(labelAuthor_);
  labelContent_ = QVLabel::labelWithFrame(Rect{});
  labelContent_->setBackgroundColor(pf::gfx::Color::clearColor());
  labelContent_->setFont(p->iSearchResultContentFont());
  labelContent_->setTextColor(p->iSearchResultContentColor());
  labelContent_->setNumberOfLines(99);
  // The same spacing goes into the measurement in layoutWithData_withCellWidth; were the two to
  // differ, the text would no longer match its frame.
  labelContent_->setILineSpacing(p->iSearchResultContentLineSpacing());
  contentView()->addSubview(labelContent_);

  buttonMore_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  buttonMore_->setTitle_forState(pf::String(kMoreTitle), ui::ControlStateNormal);
  buttonMore_->setTitleColor_forState(p->iSearchResultMoreColor(), ui::ControlStateNormal);
  buttonMore_->titleLabel()->setFont(p->iSearchResultMoreFont());
  buttonMore_->addTarget_action_forControlEvents(
      self(), ui::Action(&QVBookReviewsSearchResultCell::inner_MoreAction), ui::ControlEventTouchUpInside);
  contentView()->addSubview(buttonMore_);

  seperatorView_ = ui::View::viewWithFrame(Rect{});
  seperatorView_->setBackgroundColor(p->iSearchWordSeperatorColor());
  contentView()->addSubview(seperatorView_);
  return true;
}

pf::Ref<QVBookReviewsCellLayout> QVBookReviewsSearchResultCell::layoutWithData_withCellWidth(const pf::Value& data,
                                                                                           double width) {
  auto result = data.object<QVBookReviewsSearchResult>();
  if (!result) return nullptr;
  auto p = QVBookReviewsUIProperty::shareProperty();
  const pf::Size cover = p->iCoverSmallImageSize();
  // Text starts 10 points right of the cover and ends 15 short of the row's edge: with a cover 56
  // wide in a row of 320, x is 81 and textWidth 224, which ends at 305.
  const double textWidth = width - 15 - 15 - cover.width - 10;
  const double x = cover.width + 25;

  auto layout = pf::make<QVBookReviewsCellLayout>();
  layout->setFrame(kQVBookReviewsSearchResultCoverFrame, makeRect(15, 15, cover.width, cover.height));

  pf::Size title = QVSingleLineTextSize(pf::String(QVStringOrEmpty(result->bookName_)), p->iSearchResultTitleFont());
  title.width = std::min(title.width, textWidth);
  layout->setFrame(kQVBookReviewsSearchResultTitleFrame, makeRect(x, 15, title.width, title.height));

  result->bookAuthorDesc_ = pf::Value(pf::String(pf::format(kAuthorFormat, QVStringOrEmpty(result->bookAuthor_))));
  pf::Size author = QVSingleLineTextSize(result->bookAuthorDesc_.stringValue(), p->iSearchResultAuthorFont());
  author.width = std::min(author.width, textWidth);
  // The lines stack by measured height: a title 20 points high puts the author at 15 + 20 + 8 =
  // 43, and an author line of 15 puts the review at 43 + 15 + 8 = 66.
  const double authorY = 15 + title.height + 8;
  layout->setFrame(kQVBookReviewsSearchResultAuthorFrame, makeRect(x, authorY, author.width, author.height));

  const double contentY = authorY + author.height + 8;
  // The review gets the height left above a 15-point bottom margin, so from 66 it may take 140 -
  // 66 - 15 = 59 points. Tall fonts can push contentY past 125; the max then gives 0 rather than a
  // negative height.
  const pf::Size content =
      QVTextSizeWithLineSpacing(pf::String(QVStringOrEmpty(result->comment_)), p->iSearchResultContentFont(), textWidth,
                                std::max(0.0, kHeight - contentY - 15), p->iSearchResultContentLineSpacing());
  layout->setFrame(kQVBookReviewsSearchResultContentFrame, makeRect(x, contentY, content.width, content.height));

  const pf::Size more = QVSingleLineTextSize(pf::String(kMoreTitle), p->iSearchResultMoreFont());
  layout->setFrame(kQVBookReviewsSearchResultMoreFrame, makeRect(15, 15 + cover.height + 15, more.width, more.height));

  const double pixel = QVBookReviewsDevicePixel();
  // Unlike in the word row, the position is settled here and kept in the layout, so a record whose
  // position changes needs a new layout before its hairline follows.
  layout->setFrame(kQVBookReviewsSearchResultSeperatorFrame,
                   isLastRow(result->cellPosition_) ? Rect{} : makeRect(15, kHeight - pixel, width - 30, pixel));
  layout->setCellSize(pf::Size{width, kHeight});
  return layout;
}

void QVBookReviewsSearchResultCell::layoutSubviews() {
  QVBookReviewsCell::layoutSubviews();
  auto result = data().object<QVBookReviewsSearchResult>();
  if (!result || !layout()) return;
  const QVBookReviewsCellLayout& frames = *layout();
  const Rect cover = QVBookReviewsFrameOf(frames, kQVBookReviewsSearchResultCoverFrame);
  coverImageView_->setFrame(cover);
  coverImageView_->setImageURLString_withDefaultImage(QVStringOrEmpty(result->bookImgUrl_),
                                                      QVUtility::imageNamed("BOOKCOVER_112X160"));
  QVBookReviewsCentreShadowOnCover(*coverShadowView_, cover);
  labelTitle_->setText(pf::String(QVStringOrEmpty(result->bookName_)));
  labelTitle_->setFrame(QVBookReviewsFrameOf(frames, kQVBookReviewsSearchResultTitleFrame));
  labelAuthor_->setText(pf::String(QVStringOrEmpty(result->bookAuthorDesc_)));
  labelAuthor_->setFrame(QVBookReviewsFrameOf(frames, kQVBookReviewsSearchResultAuthorFrame));
  labelContent_->setText(pf::String(QVStringOrEmpty(result->comment_)));
  labelContent_->setFrame(QVBookReviewsFrameOf(frames, kQVBookReviewsSearchResultContentFrame));
  buttonMore_->setFrame(QVBookReviewsFrameOf(frames, kQVBookReviewsSearchResultMoreFrame));
  seperatorView_->setFrame(QVBookReviewsFrameOf(frames, kQVBookReviewsSearchResultSeperatorFrame));
}

void QVBookReviewsSearchResultCell::inner_MoreAction(ui::Control* sender) {
  if (sender != buttonMore_.get()) return;
  // The delegate is held weakly and under the base cell's type; if it is gone, or does not
  // implement this row's protocol, the result is null and the tap does nothing.
  if (auto delegate = std::dynamic_pointer_cast<QVBookReviewsSearchResultCellDelegate>(this->delegate().lock())) {
    delegate->bookReviewsSearchResultCell_area(*this, 1);
  }
}

void registerBookReviewsSearchCellClasses() {
  static pf::RegistrationOnce once;
  once([] {
    // The base cell classes are registered first, since both rows name QVBookReviewsCell as their
    // parent.
    registerBookReviewsCellClasses();
    QVBookReviewsCell::registerCellClass<QVBookReviewsSearchWordsCell, QVBookReviewsCell>(
        "QVBookReviewsSearchWordsCell");
    QVBookReviewsCell::registerCellClass<QVBookReviewsSearchResultCell, QVBookReviewsCell>(
        "QVBookReviewsSearchResultCell");
  });
}
