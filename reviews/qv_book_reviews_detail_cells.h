// The rows of a review's detail page below its book card and list switch:
//
// - QVBookReivewsDetailView: the review itself on a white card with an arrow
//   at its bottom, the author's round avatar (with the star author's tag),
//   name, date, introduction, the review's title with the writer's stars
//   below it, and the text, indented by four spaces;
// - QVBookReviewsDetailReplyCell: one reply with the replier's avatar, name,
//   date and text; the name acts like the avatar, a long press on the text
//   offers "@name:" for an answer;
// - QVBookReviewsDetailPraiseCell: a row of up to six praisers' avatars;
// - QVBookReviewsDetailPraiseSummaryCell: one line above the praisers.
//
// Each measures its record once in layoutWithData_withCellWidth (nil for data
// of another kind) from the detail group of the community's table; the layout
// pass only applies texts and frames, and leaves the cell as it was when it
// has no layout or data of another kind. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/value.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "reviews/qv_book_reviews_card_view.h"
#include "reviews/qv_book_reviews_cell.h"
#include "reviews/qv_book_reviews_praise_view.h"
#include "reviews/qv_book_reviews_records.h"
#include "ui/qv_book_reviews_circle_mask.h"
#include "ui/qv_book_reviews_star.h"
#include "ui/qv_label.h"
#include "ui/qv_web_image_view.h"

// -- The review card.

inline constexpr const char* kQVBookReviewsDetailUserImageFrame =
    "QVBookReviewsDetailUserImageFrame";
inline constexpr const char* kQVBookReviewsDetailUserNameFrame = "QVBookReviewsDetailUserNameFrame";
inline constexpr const char* kQVBookReviewsDetailDatetimeFrame = "QVBookReviewsDetailDatetimeFrame";
inline constexpr const char* kQVBookReviewsDetailIntroduceFrame =
    "QVBookReviewsDetailIntroduceFrame";
inline constexpr const char* kQVBookReviewsDetailTitleFrame = "QVBookReviewsDetailTitleFrame";
inline constexpr const char* kQVBookReviewsDetailStarFrame = "QVBookReviewsDetailStarFrame";
inline constexpr const char* kQVBookReviewsDetailContentFrame = "QVBookReviewsDetailContentFrame";
inline constexpr const char* kQVbookReviewsDetailCardFrame = "QVbookReviewsDetailCardFrame";

class QVBookReivewsDetailView;

class QVBookReivewsDetailViewDelegate {
 public:
  virtual ~QVBookReivewsDetailViewDelegate() = default;
  // Area 1: the author's avatar.
  virtual void bookReviewsDetailView_area(QVBookReivewsDetailView& view, unsigned area) {}
};

class QVBookReivewsDetailView : public QVBookReviewsCell {
 public:
  // The card's arrow: its centre 59 points from the left, 9 high, 18 wide.
  static constexpr float kArrowOffset = 59;
  static constexpr float kArrowHeight = 9;
  static constexpr float kArrowWidth = 18;
  // The date is measured on this text, so its frame does not follow the time.
  static constexpr const char* kDateSample = "2014-07-17 18:00:00";
  // The writer's five stars as the star view draws them: 12 points each,
  // 1 apart.
  static constexpr double kStarSize = 12;
  static constexpr double kStarsWidth = 5 * kStarSize + 4;

  std::string className() const override { return "QVBookReivewsDetailView"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                     const std::string& identifier) override;
  static pf::Ref<QVBookReivewsDetailView> cellWithIdentifier(const std::string& identifier) {
    return pf::make<QVBookReivewsDetailView>(
        &QVBookReivewsDetailView::initWithStyle_reuseIdentifier,
        pf::ui::TableViewCellStyle::Default, identifier);
  }

  // Nil unless `data` holds a QVBookReivewsDetail. Stores the record's
  // comment trimmed behind four spaces, so measuring again keeps it.
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value& data,
                                                                       double width);

  void layoutSubviews() override;
  void inner_UserImageTapped(pf::ui::Control* sender);

  const pf::Ref<QVBookReviewsCardView>& cardView() const { return cardView_; }
  const pf::Ref<QVWebImageView>& userImageView() const { return userImageView_; }
  const pf::Ref<QVBookReviewsCircleMask>& circleMask() const { return circleMask_; }
  const pf::Ref<pf::ui::ImageView>& imageViewTag() const { return imageViewTag_; }
  const pf::Ref<QVLabel>& labelUserName() const { return labelUserName_; }
  const pf::Ref<pf::ui::Label>& labelDateTime() const { return labelDateTime_; }
  const pf::Ref<QVLabel>& labelDescription() const { return labelDescription_; }
  const pf::Ref<pf::ui::Label>& labelBookReviewsTitle() const { return labelBookReviewsTitle_; }
  const pf::Ref<QVBookReviewsStar>& starView() const { return starView_; }
  const pf::Ref<QVLabel>& labelBookReviewsContent() const { return labelBookReviewsContent_; }

 private:
  pf::Ref<QVBookReviewsCardView> cardView_;
  pf::Ref<QVWebImageView> userImageView_;
  pf::Ref<QVBookReviewsCircleMask> circleMask_;
  pf::Ref<pf::ui::ImageView> imageViewTag_;
  pf::Ref<QVLabel> labelUserName_;
  pf::Ref<pf::ui::Label> labelDateTime_;
  pf::Ref<QVLabel> labelDescription_;
  pf::Ref<pf::ui::Label> labelBookReviewsTitle_;
  pf::Ref<QVBookReviewsStar> starView_;
  pf::Ref<QVLabel> labelBookReviewsContent_;
};

// -- A reply.

inline constexpr const char* kQVBookReviewsReplyUserImageFrame = "QVBookReviewsReplyUserImageFrame";
inline constexpr const char* kQVBookReviewsReplyNickFrame = "QVBookReviewsReplyNickFrame";
inline constexpr const char* kQVBookReviewsReplyFloorFrame = "QVBookReviewsReplyFloorFrame";
inline constexpr const char* kQVBookReviewsReplyDateTimeFrame = "QVBookReviewsReplyDateTimeFrame";
inline constexpr const char* kQVBookReviewsReplyContentFrame = "QVBookReviewsReplyContentFrame";
inline constexpr const char* kQVBookReviewsReplySeperatorFrame = "QVBookReviewsReplySeperatorFrame";

class QVBookReviewsDetailReplyCell;

class QVBookReviewsDetailReplyCellDelegate {
 public:
  virtual ~QVBookReviewsDetailReplyCellDelegate() = default;
  // The replier's avatar or name was tapped; `userId` is the replier's id.
  virtual void bookReviewsDetailReplyCellUserTap_userId(QVBookReviewsDetailReplyCell& cell,
                                                        const std::string& userId) {}
  // The text was held: "@name:" to start an answer to the replier.
  virtual void bookReviewsDetailReplyCellContentLongpress_atUser(QVBookReviewsDetailReplyCell& cell,
                                                                 const std::string& atUser) {}
};

// A press that gives way to a list's drag: once it has begun it still lets
// the drag of a scroll view under the same finger begin, which then cancels
// it. A finger that rests on a reply a moment and then moves scrolls the
// list; one that rests and lifts answers the reply.
class QVBookReviewsPressInList : public pf::ui::LongPressGestureRecognizer {
 public:
  std::string className() const override { return "QVBookReviewsPressInList"; }
  bool canPreventGestureRecognizer(const pf::ui::GestureRecognizer& other) const override;
};

class QVBookReviewsDetailReplyCell : public QVBookReviewsCell {
 public:
  static constexpr double kLongPressDuration = 0.2;
  static constexpr double kSeperatorWidth = 294;
  static constexpr const char* kDateSample = "2014-07-21 18:00:00";

  std::string className() const override { return "QVBookReviewsDetailReplyCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                     const std::string& identifier) override;
  static pf::Ref<QVBookReviewsDetailReplyCell> cellWithIdentifier(const std::string& identifier) {
    return pf::make<QVBookReviewsDetailReplyCell>(
        &QVBookReviewsDetailReplyCell::initWithStyle_reuseIdentifier,
        pf::ui::TableViewCellStyle::Default, identifier);
  }

  // Nil unless `data` holds a QVBookReviewsReply.
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value& data,
                                                                       double width);
  // "%d楼" of the reply's display_floor.
  static std::string floorText(const QVBookReviewsReply& reply);

  void layoutSubviews() override;
  void inner_UserImageTapped(pf::ui::Control* sender);
  void inner_UserNameTapped(pf::ui::TapGestureRecognizer* recognizer);
  void inner_ContentLongPressed(pf::ui::LongPressGestureRecognizer* recognizer);

  const pf::Ref<QVWebImageView>& userImageView() const { return userImageView_; }
  const pf::Ref<QVBookReviewsCircleMask>& circleMask() const { return circleMask_; }
  const pf::Ref<pf::ui::Label>& labelUserName() const { return labelUserName_; }
  const pf::Ref<pf::ui::Label>& labelDateTime() const { return labelDateTime_; }
  const pf::Ref<pf::ui::Label>& labelFloor() const { return labelFloor_; }
  const pf::Ref<QVLabel>& labelContent() const { return labelContent_; }
  const pf::Ref<pf::ui::View>& seperatorView() const { return seperatorView_; }
  const pf::Ref<pf::ui::LongPressGestureRecognizer>& contentLongPress() const {
    return contentLongPress_;
  }

 private:
  pf::Ref<QVBookReviewsReply> reply() const { return data().object<QVBookReviewsReply>(); }
  std::shared_ptr<QVBookReviewsDetailReplyCellDelegate> replyDelegate() const;

  pf::Ref<QVWebImageView> userImageView_;
  pf::Ref<QVBookReviewsCircleMask> circleMask_;
  pf::Ref<pf::ui::Label> labelUserName_;
  pf::Ref<pf::ui::Label> labelDateTime_;
  pf::Ref<pf::ui::Label> labelFloor_;
  pf::Ref<QVLabel> labelContent_;
  pf::Ref<pf::ui::View> seperatorView_;
  pf::Ref<pf::ui::TapGestureRecognizer> nameTap_;
  pf::Ref<pf::ui::LongPressGestureRecognizer> contentLongPress_;
};

// -- A row of praisers.

// "QVBookReviewsPraiseFormat_%d_Frame" of the praiser's index in the row.
std::string QVBookReviewsPraiseFrameKey(size_t index);

class QVBookReviewsDetailPraiseCell;

class QVBookReviewsDetailPraiseCellDeleage {
 public:
  virtual ~QVBookReviewsDetailPraiseCellDeleage() = default;
  // The avatar of `praise` was tapped.
  virtual void bookReveiwsDetailPraise_withData(QVBookReviewsDetailPraiseCell& cell,
                                                const pf::Ref<QVBookReviewsPraise>& praise) {}
};

class QVBookReviewsDetailPraiseCell : public QVBookReviewsCell,
                                      public QVBookReviewsPraiseViewDelegate {
 public:
  static constexpr size_t kPraiseViewCount = 6;
  static constexpr double kAvatarSide = 40;
  static constexpr double kHeight = 56;

  std::string className() const override { return "QVBookReviewsDetailPraiseCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                     const std::string& identifier) override;
  static pf::Ref<QVBookReviewsDetailPraiseCell> cellWithIdentifier(const std::string& identifier) {
    return pf::make<QVBookReviewsDetailPraiseCell>(
        &QVBookReviewsDetailPraiseCell::initWithStyle_reuseIdentifier,
        pf::ui::TableViewCellStyle::Default, identifier);
  }

  // Nil unless `data` is an array of QVBookReviewsPraise records.
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value& data,
                                                                       double width);

  // Spreads the avatars over the cell's own width with equal gaps; the
  // layout's frames are not read.
  void layoutSubviews() override;
  void bookReviewsPraiseView(QVBookReviewsPraiseView& view) override;

  const std::vector<pf::Ref<QVBookReviewsPraiseView>>& praiseUsers() const { return praiseUsers_; }

 private:
  std::vector<pf::Ref<QVBookReviewsPraiseView>> praiseUsers_;
};

// -- The line above the praisers.

inline constexpr const char* kQVBookReviewsPraiseCountDescFrame =
    "QVBookReviewsPraiseCountDescFrame";

class QVBookReviewsDetailPraiseSummaryCell : public QVBookReviewsCell {
 public:
  std::string className() const override { return "QVBookReviewsDetailPraiseSummaryCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                     const std::string& identifier) override;
  static pf::Ref<QVBookReviewsDetailPraiseSummaryCell> cellWithIdentifier(
      const std::string& identifier) {
    return pf::make<QVBookReviewsDetailPraiseSummaryCell>(
        &QVBookReviewsDetailPraiseSummaryCell::initWithStyle_reuseIdentifier,
        pf::ui::TableViewCellStyle::Default, identifier);
  }

  // Nil unless `data` is a text.
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value& data,
                                                                       double width);

  void layoutSubviews() override;

  const pf::Ref<pf::ui::Label>& labelDesc() const { return labelDesc_; }

 private:
  pf::Ref<pf::ui::Label> labelDesc_;
};

// Registers the four cells as community cell classes (with their layouts).
void registerBookReviewsDetailCellClasses();
