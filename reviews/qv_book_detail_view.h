// QVBookDetailView: the card of the reviewed book in a review's detail: the
// cover, title, author, publication date and average rating, with a
// favourite button, "更多书评" and a state button (read, free trial or
// downloading). Which of them show follows from the book record; what each
// button finally does is left to the delegate. The card follows the shelf's
// download notifications for its own book and plays a short pop of the heart
// before a favourite change is handed on.
//
// QVBookReviewsBookType is the rule both book views use to tell what kind of
// book a record is. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/geometry.h"
#include "platform/core/value.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "reviews/qv_book_reviews_card_view.h"
#include "reviews/qv_book_reviews_cell.h"
#include "reviews/qv_book_reviews_records.h"
#include "ui/qv_book_reviews_star.h"
#include "ui/qv_label.h"
#include "ui/qv_web_image_view.h"

// isEbook of an e-book; any other value marks a paper book.
inline constexpr int64_t kQVBookReviewsEBookMark = 98;

// Book types of a community book record.
enum QVBookReviewsBookKind : unsigned {
  kQVBookReviewsPaperBook = 1,
  kQVBookReviewsEBookOtherDevice = 514,
  kQVBookReviewsEBookNotForSale = 1024,
  kQVBookReviewsEBookForDevice = 2048,
};
// 1 for a paper book (isEbook other than 98); for an e-book 2048 when bit
// 0x800 of the hexadecimal deviceTypeBit is set, else 1024 for bit 0x400,
// else 514. Stored in the record's BookType too.
unsigned QVBookReviewsBookType(QVBookReviewsEBook& book);

class QVBookDetailView;

// Every message is optional: one a delegate does not override is not sent
// (the questions answer nullopt then).
class QVBookDetailViewDelegate {
 public:
  virtual ~QVBookDetailViewDelegate() = default;
  // 0 "更多书评", 1 the favourite pop ended, 2/3/4 the cover of a book of
  // type 2048 / 1 / other.
  virtual void bookDetailView_withArea(QVBookDetailView& view, unsigned area) {}
  // May the favourite button act (area 1)?
  virtual std::optional<bool> bookDetailViewCanTouch_withArea(QVBookDetailView& view, unsigned area) {
    return std::nullopt;
  }
  // Is the book a favourite now (area 1)?
  virtual std::optional<bool> bookDetailViewFavorate_withArea(QVBookDetailView& view, unsigned area) {
    return std::nullopt;
  }
  virtual void bookDetailViewWillDownload(QVBookDetailView& view) {}
  virtual void bookDetailViewDidDownloaded(QVBookDetailView& view) {}
  virtual void bookDetailViewDownloadFail(QVBookDetailView& view) {}
};

inline constexpr const char* kQVBookDetailCardFrame = "QVBookDetailCardFrame";
inline constexpr const char* kQVBookDetailCoverFrame = "QVBookDetailCoverFrame";
inline constexpr const char* kQVBookDetailTitleFrame = "QVBookDetailTitleFrame";
inline constexpr const char* kQVBookDetailAuthorFrame = "QVBookDetailAuthorFrame";
inline constexpr const char* kQVBookDetailPublishDateTimeFrame = "QVBookDetailPublishDateTimeFrame";
inline constexpr const char* kQVBookDetailStarFrame = "QVBookDetailStarFrame";
inline constexpr const char* kQVBookDetailMoreBookReviewFrame = "QVBookDetailMoreBookReviewFrame";
inline constexpr const char* kQVBookDetailStateFrame = "QVBookDetailStateFrame";

class QVBookDetailView : public QVBookReviewsCell {
 public:
  // EBookState values.
  enum State : unsigned { kDownloading = 1, kFreeTrial = 2, kRead = 3 };
  static constexpr double kFavorateDelay = 0.01;
  static constexpr double kPopDuration = 0.3;

  ~QVBookDetailView() override;
  std::string className() const override { return "QVBookDetailView"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  static pf::Ref<QVBookDetailView> cellWithIdentifier(const std::string& identifier) {
    return pf::make<QVBookDetailView>(&QVBookDetailView::initWithStyle_reuseIdentifier,
                                      pf::ui::TableViewCellStyle::Default, identifier);
  }

  // Nil unless `data` holds a QVBookReviewsEBook; writes its BookType. Reads
  // the card group of the community's table (filled by the opener).
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value& data, double width);

  // After kFavorateDelay on the main loop: the record's isFavorated becomes
  // `on` and the button shows it.
  void setTouchFavorate(bool on);

  void layoutSubviews() override;
  void inner_ButtonAction(pf::ui::Control* sender);

  const pf::Ref<QVBookReviewsCardView>& cardView() const { return cardView_; }
  const pf::Ref<QVWebImageView>& coverImageView() const { return coverImageView_; }
  const pf::Ref<pf::ui::ImageView>& coverShadowView() const { return coverShadowView_; }
  const pf::Ref<QVLabel>& labelTitle() const { return labelTitle_; }
  const pf::Ref<QVLabel>& labelAuthor() const { return labelAuthor_; }
  const pf::Ref<pf::ui::Label>& labelPublishDatetime() const { return labelPublishDatetime_; }
  const pf::Ref<QVBookReviewsStar>& star() const { return star_; }
  const pf::Ref<pf::ui::Button>& buttonMoreBookReview() const { return buttonMoreBookReview_; }
  const pf::Ref<pf::ui::Button>& buttonBookState() const { return buttonBookState_; }
  const pf::Ref<pf::ui::Button>& buttonFavorate() const { return buttonFavorate_; }
  // Made by the first favourite tap.
  const pf::Ref<pf::ui::ImageView>& animationImageView() const { return animationImageView_; }

 private:
  pf::Ref<QVBookReviewsEBook> book() const { return data().object<QVBookReviewsEBook>(); }
  std::shared_ptr<QVBookDetailViewDelegate> detailDelegate() const;
  // Title of the state button for the record's EBookState; other states
  // keep the title shown.
  void applyStateTitle();
  void playFavorateAnimation(bool favourite);
  void downloadCompleted(const pf::Notification& note);
  void downloadFailed(const pf::Notification& note);
  bool isThisBook(const pf::Notification& note) const;

  pf::Ref<QVBookReviewsCardView> cardView_;
  pf::Ref<QVWebImageView> coverImageView_;
  pf::Ref<pf::ui::ImageView> coverShadowView_;
  pf::Ref<QVLabel> labelTitle_;
  pf::Ref<QVLabel> labelAuthor_;
  pf::Ref<pf::ui::Label> labelPublishDatetime_;
  pf::Ref<QVBookReviewsStar> star_;
  pf::Ref<pf::ui::Button> buttonMoreBookReview_;
  pf::Ref<pf::ui::Button> buttonBookState_;
  pf::Ref<pf::ui::Button> buttonFavorate_;
  pf::Ref<pf::ui::ImageView> animationImageView_;
  // The product id whose sample the user tapped to read: it opens as soon
  // as its download ends, so one tap both fetches and opens it.
  std::string openWhenDownloaded_;
};

// Registers QVBookDetailView as a community cell class (with its layout).
void registerBookDetailViewClasses();
