// QVBookReviewsIntroduceCell: one review in the list of all reviews of a
// book. The rows of the list read as one white card: each row draws its
// slice (top, middle, bottom or the whole card, by its position), with the
// reviewer's round avatar, nickname, relative date and at most five lines of
// the review, and a thin centred line under every row but the last.
//
// The layout (class method) depends on the record and the width only; the
// first row's slice starts 15 points down and reaches that far into the
// next row, the last row leaves 15 points under its slice. A tap on the
// avatar asks the delegate for area 1. Main thread only.
#pragma once

#include <string>

#include "platform/ui/view.h"
#include "reviews/qv_book_reviews_card_view.h"
#include "reviews/qv_book_reviews_cell.h"
#include "ui/qv_book_reviews_circle_mask.h"
#include "ui/qv_label.h"
#include "ui/qv_web_image_view.h"

inline constexpr const char* kQVBookReviewsIntroduceUserImageFrame = "QVBookReviewsIntroduceUserImageFrame";
inline constexpr const char* kQVBookReviewsIntroduceUserNameFrame = "QVBookReviewsIntroduceUserNameFrame";
inline constexpr const char* kQVBookReviewsIntroduceDatetimeFrame = "QVBookReviewsIntroduceDatetimeFrame";
inline constexpr const char* kQVBookReviewsIntroduceContentFrame = "QVBookReviewsIntroduceContentFrame";
inline constexpr const char* kQVBookReviewsIntroduceLineFrame = "QVBookReviewsIntroduceLineFrame";
inline constexpr const char* kQVBookReviewsIntroduceCardFrame = "QVBookReviewsIntroduceCardFrame";

class QVBookReviewsIntroduceCell;

class QVBookReviewsIntroduceCellDelegate {
 public:
  virtual ~QVBookReviewsIntroduceCellDelegate() = default;
  // Area 1: the avatar.
  virtual void bookReviewsIntroduceCell_area(QVBookReviewsIntroduceCell& cell, unsigned area) {}
};

class QVBookReviewsIntroduceCell : public QVBookReviewsCell {
 public:
  static constexpr const char* kDateSample = "2014-07-29 16:00:00";
  static constexpr double kLineWidth = 270;
  static constexpr int kMaxLines = 5;

  std::string className() const override { return "QVBookReviewsIntroduceCell"; }
  // Reads the more-reviews group of the community's table, which the list
  // fills before its first row.
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  // Nil unless `data` is a QVBookReviewsMoreContent.
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value& data, double width);

  // Applies `layout` and shows `data`; nothing without both.
  void layoutSubviews() override;
  void inner_UserImageTapped(pf::ui::Control* sender);

  const pf::Ref<QVBookReviewsCardFragment>& cardFragment() const { return cardFragment_; }
  const pf::Ref<QVWebImageView>& userImageView() const { return userImageView_; }
  const pf::Ref<QVBookReviewsCircleMask>& circleMask() const { return circleMask_; }
  const pf::Ref<pf::ui::Label>& labelUserName() const { return labelUserName_; }
  const pf::Ref<pf::ui::Label>& labelDatetime() const { return labelDatetime_; }
  const pf::Ref<QVLabel>& labelContent() const { return labelContent_; }
  const pf::Ref<pf::ui::View>& lineView() const { return lineView_; }

 private:
  pf::Ref<QVBookReviewsCardFragment> cardFragment_;
  pf::Ref<QVWebImageView> userImageView_;
  pf::Ref<QVBookReviewsCircleMask> circleMask_;
  pf::Ref<pf::ui::Label> labelUserName_;
  pf::Ref<pf::ui::Label> labelDatetime_;
  pf::Ref<QVLabel> labelContent_;
  pf::Ref<pf::ui::View> lineView_;
};

void registerBookReviewsIntroduceCellClasses();
