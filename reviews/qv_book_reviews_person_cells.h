// The timeline of a member's review lists.
//
// QVBookReviewsPersonGroupView: the header of a group, 1 point high, with
// its circle on the line (centre x and top y at iOffset, (53, 28)) and its
// label right-aligned to the left of it, both drawn outside the view. The
// newest group's circle is "BR_PERSONTIMELINE_LASTEST", every other one
// "BR_PERSONTIMELINE". A tap on the circle counts as inside the view and is
// told to the delegate as area 1.
//
// QVBookReviewsPersonCell: a review on the timeline, a card with an arrow
// pointing at the line, holding the book's cover, its name and the review.
// A row is the cover's height plus 40 points high, 10 more for the last row
// of the whole list (so the line ends below it); the row's segment of the
// line reaches 10 points into the next row. A tap on the card asks the
// delegate for area 1.
//
// Main thread only.
#pragma once

#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "reviews/qv_book_reviews_card_view.h"
#include "reviews/qv_book_reviews_cell.h"
#include "ui/qv_label.h"
#include "ui/qv_web_image_view.h"

inline constexpr const char* kQVBookReviewsPersonCoverFrame = "QVBookReviewsPersonCoverFrame";
inline constexpr const char* kQVBookReviewsPersonTitleFrame = "QVBookReviewsPersonTitleFrame";
inline constexpr const char* kQVBookReviewsPersonDescFrame = "QVBookReviewsPersonDescFrame";
inline constexpr const char* kQVBookReviewsPersonCardFrame = "QVBookReviewsPersonCardFrame";
inline constexpr const char* kQVBookReviewsPersonTimelineFrame = "QVBookReviewsPersonTimelineFrame";

class QVBookReviewsPersonGroupView;

class QVBookReviewsPersonGroupViewDelegate {
 public:
  virtual ~QVBookReviewsPersonGroupViewDelegate() = default;
  virtual void bookReviewsPersonGroupView_area(QVBookReviewsPersonGroupView& view, unsigned area) {}
};

class QVBookReviewsPersonGroupView : public pf::ui::View {
 public:
  static constexpr const char* kNewestImage = "BR_PERSONTIMELINE_LASTEST";
  static constexpr const char* kImage = "BR_PERSONTIMELINE";
  static constexpr double kLabelRight = 44;
  static constexpr double kLabelBox = 48;

  std::string className() const override { return "QVBookReviewsPersonGroupView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookReviewsPersonGroupView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBookReviewsPersonGroupView>(&QVBookReviewsPersonGroupView::initWithFrame, frame);
  }
  void layoutSubviews() override;
  // Inside the view, or inside the circle's button.
  bool pointInside_withEvent(pf::Point point, const pf::ui::Event* event) const override;
  void inner_ButtonAction(pf::ui::Control* sender);

  // A QVBookReviewsPersonGroup; anything else lays nothing out.
  const pf::Value& data() const { return data_; }
  void setData(const pf::Value& data) { data_ = data; }
  pf::Point iOffset() const { return iOffset_; }
  void setIOffset(pf::Point offset) { iOffset_ = offset; }
  pf::Weak<QVBookReviewsPersonGroupViewDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVBookReviewsPersonGroupViewDelegate>& delegate) { iDelegate_ = delegate; }
  const pf::Ref<pf::ui::ImageView>& imageView() const { return imageView_; }
  const pf::Ref<pf::ui::Button>& button() const { return button_; }
  const pf::Ref<QVLabel>& label() const { return label_; }
  // The name of the circle's image last laid out.
  const std::string& imageName() const { return imageName_; }

 private:
  pf::Value data_;
  pf::Point iOffset_{53, 28};
  pf::Weak<QVBookReviewsPersonGroupViewDelegate> iDelegate_;
  pf::Ref<pf::ui::ImageView> imageView_;
  pf::Ref<pf::ui::Button> button_;
  pf::Ref<QVLabel> label_;
  std::string imageName_;
};

class QVBookReviewsPersonCell;

class QVBookReviewsPersonCellDelegate {
 public:
  virtual ~QVBookReviewsPersonCellDelegate() = default;
  // Area 1: the card.
  virtual void bookReviewsPersonCell_area(QVBookReviewsPersonCell& cell, unsigned area) {}
};

class QVBookReviewsPersonCell : public QVBookReviewsCell {
 public:
  static constexpr double kLineX = 51;
  static constexpr double kLineWidth = 3;

  std::string className() const override { return "QVBookReviewsPersonCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  // Nil unless `data` is a QVBookReviewsPerson.
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value& data, double width);
  void layoutSubviews() override;
  void inner_ButtonAction(pf::ui::Control* sender);

  const pf::Ref<pf::ui::View>& timelineView() const { return timelineView_; }
  const pf::Ref<QVBookReviewsCardView>& cardView() const { return cardView_; }
  const pf::Ref<pf::ui::Button>& cardButton() const { return cardButton_; }
  const pf::Ref<QVWebImageView>& coverImageView() const { return coverImageView_; }
  const pf::Ref<pf::ui::Label>& labelTitle() const { return labelTitle_; }
  const pf::Ref<QVLabel>& labelContent() const { return labelContent_; }

 private:
  pf::Ref<pf::ui::View> timelineView_;
  pf::Ref<QVBookReviewsCardView> cardView_;
  pf::Ref<pf::ui::Button> cardButton_;
  pf::Ref<pf::ui::ImageView> coverShadowView_;
  pf::Ref<QVWebImageView> coverImageView_;
  pf::Ref<pf::ui::Label> labelTitle_;
  pf::Ref<QVLabel> labelContent_;
};

void registerBookReviewsPersonCellClasses();
