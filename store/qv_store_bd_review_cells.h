// The book detail's two review rows: a well-known reader's review
// (QVStoreBDStarReviewCell, with a badge on the avatar) and a reader's
// (QVStoreBDNormalReviewCell, with the date). Both are middle pieces of the
// reviews card; the last well-known one closes its card.
//
// A tap on the avatar or the name asks the delegate for the writer's page, a
// tap on the comment for the review's. The delegates are weak and every
// message has a body that does nothing. Main thread only.
#pragma once

#include "platform/ui/gestures.h"
#include "platform/ui/label.h"
#include "store/qv_store_book_detail_cell.h"
#include "store/qv_store_book_info_model.h"
#include "ui/qv_book_reviews_circle_mask.h"
#include "ui/qv_label.h"
#include "ui/qv_web_image_view.h"
#include "ui/qv_text_colors.h"

class QVStoreBDStarReviewCell;
class QVStoreBDNormalReviewCell;

class QVStoreBDStarReviewCellDelegate {
 public:
  virtual ~QVStoreBDStarReviewCellDelegate() = default;
  virtual void enterStarDynamicPage(QVStoreBDStarReviewCell& cell) {}
  virtual void enterStarBookDetailCommentPage(QVStoreBDStarReviewCell& cell) {}
};

class QVStoreBDNormalReviewCellDelegate {
 public:
  virtual ~QVStoreBDNormalReviewCellDelegate() = default;
  virtual void enterNormalDynamicPage(QVStoreBDNormalReviewCell& cell) {}
  virtual void enterNormalBookDetailCommentPage(QVStoreBDNormalReviewCell& cell) {}
};

// What both review rows share: the avatar under its circle, the name and
// the comment, with their taps.
class QVStoreBDReviewCellBase : public QVStoreBookDetailCell {
 public:
  static constexpr double kCommentWidth = 220;
  static constexpr double kCommentMaxHeight = 65;
  static constexpr double kCommentLineSpacing = 7;
  static constexpr double kTextLeft = 70;
  static constexpr uint32_t kNameGreen = kQVTealTextHex;

  std::string className() const override { return "QVStoreBDReviewCellBase"; }

  // Fills the row and reloads the table it is in.
  void setReviewModel(const pf::Ref<QVStoreBookReviewModel>& model);
  const pf::Ref<QVStoreBookReviewModel>& reviewModel() const { return reviewModel_; }
  double commentHeight() const { return commentHeight_; }

  const pf::Ref<QVWebImageView>& avatarView() const { return avatarView_; }
  const pf::Ref<QVBookReviewsCircleMask>& avatarMask() const { return avatarMask_; }
  const pf::Ref<pf::ui::Label>& nameLabel() const { return nameLabel_; }
  const pf::Ref<QVLabel>& commentLabel() const { return commentLabel_; }

 protected:
  bool initWithCommentFont(const pf::Rect& frame, double commentFontSize);
  // Places the comment (and what sits above it) for the model just set.
  virtual void layoutReview() = 0;
  virtual void writerTapped() = 0;
  virtual void commentTapped() = 0;

  double commentHeight_ = 0;

 private:
  void avatarTapped(pf::ui::Control* sender);
  void nameTapped(pf::ui::TapGestureRecognizer* tap);
  void commentLabelTapped(pf::ui::TapGestureRecognizer* tap);

  pf::Ref<QVStoreBookReviewModel> reviewModel_;
  pf::Ref<QVWebImageView> avatarView_;
  pf::Ref<QVBookReviewsCircleMask> avatarMask_;
  pf::Ref<pf::ui::Label> nameLabel_;
  pf::Ref<QVLabel> commentLabel_;
};

class QVStoreBDStarReviewCell : public QVStoreBDReviewCellBase {
 public:
  std::string className() const override { return "QVStoreBDStarReviewCell"; }
  bool initWithFrame(const pf::Rect& frame) override;
  // The comment and 70 points, 20 more when the row closes the card.
  double heightOfCell() const override { return commentHeight_ + 70 + (isLastCell_ ? 20 : 0); }

  bool isLastCell() const { return isLastCell_; }
  // YES makes the row the card's bottom piece.
  void setIsLastCell(bool last);

  pf::Weak<QVStoreBDStarReviewCellDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVStoreBDStarReviewCellDelegate>& d) { iDelegate_ = d; }
  const pf::Ref<pf::ui::ImageView>& vipBadge() const { return vipBadge_; }

 protected:
  void layoutReview() override;
  void writerTapped() override;
  void commentTapped() override;

 private:
  bool isLastCell_ = false;
  pf::Weak<QVStoreBDStarReviewCellDelegate> iDelegate_;
  pf::Ref<pf::ui::ImageView> vipBadge_;
};

class QVStoreBDNormalReviewCell : public QVStoreBDReviewCellBase {
 public:
  std::string className() const override { return "QVStoreBDNormalReviewCell"; }
  bool initWithFrame(const pf::Rect& frame) override;
  double heightOfCell() const override { return commentHeight_ + 85; }

  pf::Weak<QVStoreBDNormalReviewCellDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVStoreBDNormalReviewCellDelegate>& d) { iDelegate_ = d; }
  const pf::Ref<pf::ui::Label>& dateLabel() const { return dateLabel_; }

 protected:
  void layoutReview() override;
  void writerTapped() override;
  void commentTapped() override;

 private:
  pf::Weak<QVStoreBDNormalReviewCellDelegate> iDelegate_;
  pf::Ref<pf::ui::Label> dateLabel_;
};
