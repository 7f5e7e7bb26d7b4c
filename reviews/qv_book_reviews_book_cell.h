// QVBookReviewsBookCell: the book at the head of the page of all reviews of
// one book: cover, title, rating, author and publication date on the page's
// dark header, 160 points high. A tap on the cover asks the delegate to
// open the store's book detail or to explain why the book cannot be bought.
// Main thread only.
#pragma once

#include <string>

#include "platform/core/geometry.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "reviews/qv_book_reviews_cell.h"
#include "reviews/qv_book_reviews_records.h"
#include "ui/qv_book_reviews_star.h"
#include "ui/qv_label.h"
#include "ui/qv_web_image_view.h"

class QVBookReviewsBookCell;

class QVBookReviewsBookCellDelegate {
 public:
  virtual ~QVBookReviewsBookCellDelegate() = default;
  // The cover was tapped: 1 a book sold for this device, 2 a paper book, 3
  // an e-book sold for other devices.
  virtual void bookReviewsBookCell_area(QVBookReviewsBookCell& cell, unsigned area) {}
};

inline constexpr const char* kQVBookReviewsMoreCoverFrame = "QVBookReviewsMoreCoverFrame";
inline constexpr const char* kQVBookReviewsMoreTitleFrame = "QVBookReviewsMoreTitleFrame";
inline constexpr const char* kQVBookReviewsMoreStarFrame = "QVBookReviewsMoreStarFrame";
inline constexpr const char* kQVBookReviewsMoreAuthorFrame = "QVBookReviewsMoreAuthorFrame";
inline constexpr const char* kQVBookReviewsMoreAuthorNameFrame = "QVBookReviewsMoreAuthorNameFrame";
inline constexpr const char* kQVBookReviewsMorePublishFrame = "QVBookReviewsMorePublishFrame";

class QVBookReviewsBookCell : public pf::ui::View {
 public:
  std::string className() const override { return "QVBookReviewsBookCell"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookReviewsBookCell> cellWithFrame(const pf::Rect& frame) {
    return pf::make<QVBookReviewsBookCell>(&QVBookReviewsBookCell::initWithFrame, frame);
  }

  static double bookCellHeight() { return 160; }
  // Nil unless `data` holds a QVBookReviewsMoreBookInfo; writes its BookType.
  // Reads the more-reviews group of the community's table.
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value& data, double width);
  // The address the cover loads: `cover` for a paper book or an e-book
  // without `imgUrl`, else `imgUrl` with its last "cover_c_" made "cover_b_".
  static std::string coverAddress(const QVBookReviewsEBook& book);

  const pf::Value& data() const { return data_; }
  void setData(const pf::Value& data) { data_ = data; }
  const pf::Ref<QVBookReviewsCellLayout>& layout() const { return layout_; }
  void setLayout(const pf::Ref<QVBookReviewsCellLayout>& layout) { layout_ = layout; }
  pf::Weak<QVBookReviewsBookCellDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVBookReviewsBookCellDelegate>& delegate) { iDelegate_ = delegate; }

  const pf::Ref<pf::ui::View>& contentView() const { return contentView_; }
  const pf::Ref<QVWebImageView>& coverImageView() const { return coverImageView_; }
  const pf::Ref<pf::ui::ImageView>& coverShadowView() const { return coverShadowView_; }
  const pf::Ref<QVLabel>& labelTitle() const { return labelTitle_; }
  const pf::Ref<QVBookReviewsStar>& star() const { return star_; }
  const pf::Ref<pf::ui::Label>& labelAuthor() const { return labelAuthor_; }
  const pf::Ref<pf::ui::Label>& labelAuthorName() const { return labelAuthorName_; }
  const pf::Ref<pf::ui::Label>& labelPublish() const { return labelPublish_; }

  void layoutSubviews() override;
  void inner_ButtonAction(pf::ui::Control* sender);

 private:
  pf::Value data_;
  pf::Ref<QVBookReviewsCellLayout> layout_;
  pf::Weak<QVBookReviewsBookCellDelegate> iDelegate_;
  pf::Ref<pf::ui::View> contentView_;
  pf::Ref<QVWebImageView> coverImageView_;
  pf::Ref<pf::ui::ImageView> coverShadowView_;
  pf::Ref<QVLabel> labelTitle_;
  pf::Ref<QVBookReviewsStar> star_;
  pf::Ref<pf::ui::Label> labelAuthor_;
  pf::Ref<pf::ui::Label> labelAuthorName_;
  pf::Ref<pf::ui::Label> labelPublish_;
};
