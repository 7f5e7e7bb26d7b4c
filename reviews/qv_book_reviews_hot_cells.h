// The review cards of the hot and celebrity lists.
//
// QVBaseBookReviewsCell is the base of the list cells that report actions to
// their list as (cell, area) and follow the counts broadcast by
// QVBookReviewsCellUpdateCenter: every such cell is registered there from
// its creation to its end, on screen or not.
//
// QVBookReviewsHotCell shows a hot review on a card: the book's title with
// an optional tag, the time, the cover, up to four lines of the text (line
// breaks taken out) and, under a separator, the reply and praise buttons
// with their counts. QVBookReviewsCelebrityCell shows a celebrity's review:
// the round avatar with its VIP mark, the name, the time, the text, a card of
// the book and the same two buttons. Both measure a record once
// (layoutWithData_withCellWidth) and only apply that layout when laid out.
//
// For these cells a true `priase` means the review may still be praised.
// Measuring copies a stored praise state (`mobileIsPriase`) into `priase`,
// and a praise broadcast stores the praised state there, so the record keeps
// it when the row is laid out again.
//
// The praise goes by a tap on the praise button (pop, then area 0) or by
// dragging the large praise picture out of the card's left edge (flight,
// pop, then area 0); a review already praised answers the tap with area 4 at
// once. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/core/geometry.h"
#include "platform/core/value.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "reviews/qv_book_reviews_card_view.h"
#include "reviews/qv_book_reviews_cell.h"
#include "reviews/qv_book_reviews_cell_animation.h"
#include "reviews/qv_book_reviews_cell_update_center.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/qv_book_reviews_type_view.h"
#include "ui/qv_book_reviews_circle_mask.h"
#include "ui/qv_label.h"
#include "ui/qv_web_image_view.h"

// Areas a review cell reports.
enum QVBookReviewsCellArea : unsigned {
  kQVBookReviewsAreaPraise = 0,
  kQVBookReviewsAreaReply = 1,
  kQVBookReviewsAreaBook = 2,
  kQVBookReviewsAreaPerson = 3,
  kQVBookReviewsAreaPraised = 4,
  kQVBookReviewsAreaLogin = 5,
};

class QVBaseBookReviewsCell;

// Every method optional: the defaults stand for "not answered".
class QVBaseBookReviewsCellDelegate {
 public:
  virtual ~QVBaseBookReviewsCellDelegate() = default;
  virtual void bookReviewsCellTouchBegin_area(QVBaseBookReviewsCell& cell, unsigned area) {}
  virtual void bookReviewsCellTouchEnd_area(QVBaseBookReviewsCell& cell, unsigned area) {}
  virtual void bookReviewsCell_area(QVBaseBookReviewsCell& cell, unsigned area) {}
  virtual std::optional<bool> bookReviewsCellValid_area(QVBaseBookReviewsCell& cell, unsigned area) {
    return std::nullopt;
  }
};

class QVBaseBookReviewsCell : public QVBookReviewsCell, public QVBookReivewsCenterDelegate {
 public:
  std::string className() const override { return "QVBaseBookReviewsCell"; }
  ~QVBaseBookReviewsCell() override;
  // Registers the cell with the update center.
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;

  std::shared_ptr<QVBaseBookReviewsCellDelegate> cellDelegate() const {
    return std::dynamic_pointer_cast<QVBaseBookReviewsCellDelegate>(delegate().lock());
  }
  // Hands `area` to the delegate's bookReviewsCell_area, when there is one.
  void sendArea(unsigned area);
};

// Frame keys of the two cards.
inline constexpr const char* kQVBookReviewsCardFrame = "QVBookReviewsCardFrame";
inline constexpr const char* kQVBookReviewsCreateTimeFrame = "QVBookReviewsCreateTimeFrame";
inline constexpr const char* kQVBookReviewsDescriptionFrame = "QVBookReviewsDescriptionFrame";
inline constexpr const char* kQVBookReviewsCoverFrame = "QVBookReviewsCoverFrame";
inline constexpr const char* kQVBookReviewsTitleFrame = "QVBookReviewsTitleFrame";
inline constexpr const char* kQVBookReviewsTypeFrame = "QVBookReviewsTypeFrame";
inline constexpr const char* kQVBookReviewsLineFrame = "QVBookReviewsLineFrame";
inline constexpr const char* kQVBookReviewsPraiseLineFrame = "QVBookReviewsPraiseLineFrame";
inline constexpr const char* kQVBookReviewsCommentFrame = "QVBookReviewsCommentFrame";
inline constexpr const char* kQVBookReviewsPraiseFrame = "QVBookReviewsPraiseFrame";

inline constexpr const char* kQVBookReviewsCelebrityBookFrame = "QVBookReviewsCelebrityBookFrame";
inline constexpr const char* kQVBookReviewsClientFrame = "QVBookReviewsClientFrame";
inline constexpr const char* kQVBookReviewsCelebrityAvatarFrame = "QVBookReviewsCelebrityAvatarFrame";
inline constexpr const char* kQVBookReviewsCelebrityNameFrame = "QVBookReviewsCelebrityNameFrame";
inline constexpr const char* kQVBookReviewsCelebrityDateTimeFrame = "QVBookReviewsCelebrityDateTimeFrame";
inline constexpr const char* kQVBookReviewsCelebrityDescFrame = "QVBookReviewsCelebrityDescFrame";
inline constexpr const char* kQVBookReviewsCelebrityCoverFrame = "QVBookReviewsCelebrityCoverFrame";
inline constexpr const char* kQVBookReviewsCelebrityBookTitleFrame = "QVBookReviewsCelebrityBookTitleFrame";
inline constexpr const char* kQVBookReviewsCelebrityBookAuthorFrame = "QVBookReviewsCelebrityBookAuthorFrame";
inline constexpr const char* kQVBookReviewsCelebrityLineFrame = "QVBookReviewsCelebrityLineFrame";
inline constexpr const char* kQVBookReviewsCelebrityPraiseLineFrame = "QVBookReviewsCelebrityPraiseLineFrame";
inline constexpr const char* kQVBookReviewsCelebrityCommentFrame = "QVBookReviewsCelebrityCommentFrame";
inline constexpr const char* kQVBookReviewsCelebrityPraiseFrame = "QVBookReviewsCelebrityPraiseFrame";

// What the two cards share: the reply and praise buttons under a separator,
// the praise gesture, the taps on the buttons and the broadcasts.
class QVBookReviewsPraiseCardCell : public QVBaseBookReviewsCell, public QVBookReivewsCellAnimationOwner {
 public:
  // Keys of the button row in one card's layout.
  struct StatusKeys {
    const char* line;
    const char* praiseLine;
    const char* comment;
    const char* praise;
  };

  std::string className() const override { return "QVBookReviewsPraiseCardCell"; }

  // The record when it is of the cell's class, else null.
  virtual pf::Ref<QVBookReviews> review() const { return nullptr; }

  void inner_ControlAction(pf::ui::Control* sender);

  // The praise button's icon in the cell, for the animation tagged 0.
  std::optional<pf::Rect> animationImageRect(QVBookReivewsCellAnimation& animation) override;
  // Sends the animation's tag as the area.
  bool bookReviewsCellAnimationComplete(QVBookReivewsCellAnimation& animation) override;
  void bookReviewCallbackType_result_userInfo(uint32_t type, uint32_t result,
                                              const pf::Dictionary& userInfo) override;

  const pf::Ref<pf::ui::View>& statusLineView() const { return statusLineView_; }
  const pf::Ref<QVStatusButton>& statusButtonPraise() const { return statusButtonPraise_; }
  const pf::Ref<pf::ui::View>& statusPraiseLineView() const { return statusPraiseLineView_; }
  const pf::Ref<QVStatusButton>& statusButtonComment() const { return statusButtonComment_; }
  const pf::Ref<QVBookReivewsCellAnimation>& praiseAnimation() const { return praiseAnimation_; }

 protected:
  // The separator, the reply button, the line between and the praise
  // button, in this order, and the praise animation.
  void buildStatusViews();
  // The button row's frames, counts and praise picture.
  void applyStatus(const QVBookReviews& record, const StatusKeys& keys);
  // The other controls of a subclass (area, or nullopt for none).
  virtual std::optional<unsigned> areaOfControl(pf::ui::Control* sender) { return std::nullopt; }
  // Copies a stored praise state into `priase`.
  static void applyStoredPraise(QVBookReviews& record);

 private:
  pf::Ref<pf::ui::View> statusLineView_;
  pf::Ref<QVStatusButton> statusButtonPraise_;
  pf::Ref<pf::ui::View> statusPraiseLineView_;
  pf::Ref<QVStatusButton> statusButtonComment_;
  pf::Ref<QVBookReivewsCellAnimation> praiseAnimation_;
};

class QVBookReviewsHotCell : public QVBookReviewsPraiseCardCell {
 public:
  static constexpr const char* kDateSample = "2014-06-25 17:00:00";
  static constexpr const char* kIdentifier = "QVBookReviewsHotCell_Identifier";

  std::string className() const override { return "QVBookReviewsHotCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  static pf::Ref<QVBookReviewsHotCell> cellWithIdentifier(const std::string& identifier) {
    return pf::make<QVBookReviewsHotCell>(&QVBookReviewsHotCell::initWithStyle_reuseIdentifier,
                                          pf::ui::TableViewCellStyle::Default, identifier);
  }
  // Nil unless `data` holds a QVBookReviewsHot. Takes the line breaks out
  // of the record's comment and copies its stored praise state.
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value& data, double width);
  pf::Ref<QVBookReviews> review() const override { return data().object<QVBookReviewsHot>(); }
  void layoutSubviews() override;

  const pf::Ref<QVBookReviewsCardView>& cardView() const { return cardView_; }
  const pf::Ref<QVWebImageView>& coverImageView() const { return coverImageView_; }
  const pf::Ref<pf::ui::ImageView>& coverShadowView() const { return coverShadowView_; }
  const pf::Ref<QVBookReviewsTypeView>& imageViewType() const { return imageViewType_; }
  const pf::Ref<QVLabel>& labelTitle() const { return labelTitle_; }
  const pf::Ref<QVLabel>& labelContent() const { return labelContent_; }
  const pf::Ref<pf::ui::Label>& labelDateTime() const { return labelDateTime_; }

 private:
  pf::Ref<QVBookReviewsCardView> cardView_;
  pf::Ref<QVWebImageView> coverImageView_;
  pf::Ref<pf::ui::ImageView> coverShadowView_;
  pf::Ref<QVBookReviewsTypeView> imageViewType_;
  pf::Ref<QVLabel> labelTitle_;
  pf::Ref<QVLabel> labelContent_;
  pf::Ref<pf::ui::Label> labelDateTime_;
};

class QVBookReviewsCelebrityCell : public QVBookReviewsPraiseCardCell {
 public:
  static constexpr const char* kDateSample = "2014-06-30 17:00:00";
  static constexpr const char* kIdentifier = "QVBookReviewsCelebrityCell_Identifier";
  static constexpr double kContentHeightLimit = 154;

  std::string className() const override { return "QVBookReviewsCelebrityCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  static pf::Ref<QVBookReviewsCelebrityCell> cellWithIdentifier(const std::string& identifier) {
    return pf::make<QVBookReviewsCelebrityCell>(&QVBookReviewsCelebrityCell::initWithStyle_reuseIdentifier,
                                                pf::ui::TableViewCellStyle::Default, identifier);
  }
  // Nil unless `data` holds a QVBookReviewsCelebrity; copies its stored
  // praise state.
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value& data, double width);
  pf::Ref<QVBookReviews> review() const override { return data().object<QVBookReviewsCelebrity>(); }
  void layoutSubviews() override;

  const pf::Ref<pf::ui::View>& clientView() const { return clientView_; }
  const pf::Ref<QVWebImageView>& celebrityImageView() const { return celebrityImageView_; }
  const pf::Ref<QVBookReviewsCircleMask>& circleMask() const { return circleMask_; }
  const pf::Ref<pf::ui::ImageView>& imageViewTag() const { return imageViewTag_; }
  const pf::Ref<pf::ui::Label>& labelCelebrity() const { return labelCelebrity_; }
  const pf::Ref<pf::ui::Label>& labelDateTime() const { return labelDateTime_; }
  const pf::Ref<QVLabel>& labelContent() const { return labelContent_; }
  const pf::Ref<pf::ui::Button>& buttonCelebrity() const { return buttonCelebrity_; }
  const pf::Ref<QVBookReviewsCardView>& cardView() const { return cardView_; }
  const pf::Ref<QVWebImageView>& coverImageView() const { return coverImageView_; }
  const pf::Ref<pf::ui::ImageView>& coverShadowView() const { return coverShadowView_; }
  const pf::Ref<pf::ui::Label>& labelTitle() const { return labelTitle_; }
  const pf::Ref<pf::ui::Label>& labelBookAuthor() const { return labelBookAuthor_; }

 protected:
  std::optional<unsigned> areaOfControl(pf::ui::Control* sender) override;

 private:
  pf::Ref<pf::ui::View> clientView_;
  pf::Ref<QVWebImageView> celebrityImageView_;
  pf::Ref<QVBookReviewsCircleMask> circleMask_;
  pf::Ref<pf::ui::ImageView> imageViewTag_;
  pf::Ref<pf::ui::Label> labelCelebrity_;
  pf::Ref<pf::ui::Label> labelDateTime_;
  pf::Ref<QVLabel> labelContent_;
  pf::Ref<pf::ui::Button> buttonCelebrity_;
  pf::Ref<QVBookReviewsCardView> cardView_;
  pf::Ref<QVWebImageView> coverImageView_;
  pf::Ref<pf::ui::ImageView> coverShadowView_;
  pf::Ref<pf::ui::Label> labelTitle_;
  pf::Ref<pf::ui::Label> labelBookAuthor_;
};

// "cover_c_" at its last place turned into "cover_e_": the larger cover.
std::string QVBookReviewsLargeCoverURL(const std::string& url);

void registerBookReviewsHotCellClasses();
