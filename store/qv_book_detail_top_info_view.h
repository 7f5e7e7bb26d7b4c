// QVBookDetailTopInfoView: the cover block at the top of the book detail,
// 160 points high over the page's green strip: the cover with its shadow,
// the title (at most two lines), the rating stars with the review count,
// the author line whose names open the author's list, and the file size.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "ui/qv_book_reviews_star.h"
#include "ui/qv_label.h"
#include "ui/qv_range_events_label.h"
#include "ui/qv_web_image_view.h"

class QVBookDetailTopInfoView : public pf::ui::View {
 public:
  static constexpr double kHeight = 160;
  static constexpr double kTitleLineSpacing = 6;
  static constexpr double kOneLineTitle = 22;
  static constexpr double kTwoLineTitle = 50;

  std::string className() const override { return "QVBookDetailTopInfoView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookDetailTopInfoView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBookDetailTopInfoView>(&QVBookDetailTopInfoView::initWithFrame, frame);
  }

  // Fills the block and lays it out at once. `honor` is the rating in
  // stars, `fileSize` in bytes (0 hides the size line).
  void setCoverUrl_bookName_honor_commentNumber_author_eventAuthors_delegate_fileSize(
      const pf::String& coverUrl, const pf::String& bookName, float honor, int64_t commentNumber,
      const pf::String& author, const std::vector<pf::String>& eventAuthors,
      const pf::Weak<QVRangeEventsLabelDelegate>& delegate, uint64_t fileSize);
  // The picture the cover shows (the placeholder until the cover arrives).
  pf::Ref<pf::gfx::Image> getBookCoverImage() const;

  const pf::Ref<QVWebImageView>& coverView() const { return coverView_; }
  const pf::Ref<pf::ui::ImageView>& coverShadowView() const { return coverShadowView_; }
  const pf::Ref<QVLabel>& titleLabel() const { return titleLabel_; }
  const pf::Ref<QVBookReviewsStar>& starView() const { return starView_; }
  const pf::Ref<pf::ui::Label>& commentCountLabel() const { return commentCountLabel_; }
  const pf::Ref<QVRangeEventsLabel>& authorLabel() const { return authorLabel_; }
  const pf::Ref<pf::ui::Label>& sizeCaptionLabel() const { return sizeCaptionLabel_; }
  const pf::Ref<pf::ui::Label>& sizeLabel() const { return sizeLabel_; }

 private:
  pf::Ref<QVWebImageView> coverView_;
  pf::Ref<pf::ui::ImageView> coverShadowView_;
  pf::Ref<QVLabel> titleLabel_;
  pf::Ref<QVBookReviewsStar> starView_;
  pf::Ref<pf::ui::Label> commentCountLabel_;
  pf::Ref<QVRangeEventsLabel> authorLabel_;
  pf::Ref<pf::ui::Label> sizeCaptionLabel_;
  pf::Ref<pf::ui::Label> sizeLabel_;
};
