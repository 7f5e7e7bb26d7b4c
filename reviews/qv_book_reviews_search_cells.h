// The rows of the review search.
//
// QVBookReviewsSearchWordsCell: a suggested word on the left and "约N个结果"
// on the right of a 40-point row, the word cut to 185 points; a hairline
// under every row but the last of several.
//
// QVBookReviewsSearchResultCell: a review found, 140 points high: the cover
// of its book with "更多书评" under it, the title, "author 著" and as much of
// the review as fits beside it; the button asks the delegate for area 1.
// The cover takes no touches, so a tap on it selects the row.
//
// Both layouts (class methods) write the text they show into the record
// (countDesc, bookAuthorDesc). Main thread only.
#pragma once

#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "reviews/qv_book_reviews_cell.h"
#include "ui/qv_label.h"
#include "ui/qv_web_image_view.h"

inline constexpr const char* kQVBookReviewsSearchWordNameFrame = "QVBookReviewsSearchWordNameFrame";
inline constexpr const char* kQVBookReviewsSearchWordCountFrame = "QVBookReviewsSearchWordCountFrame";
inline constexpr const char* kQVBookReviewsSearchWordSeperatorFrame = "QVBookReviewsSearchWordSeperatorFrame";
inline constexpr const char* kQVBookReviewsSearchResultCoverFrame = "QVBookReviewsSearchResultCoverFrame";
inline constexpr const char* kQVBookReviewsSearchResultTitleFrame = "QVBookReviewsSearchResultTitleFrame";
inline constexpr const char* kQVBookReviewsSearchResultAuthorFrame = "QVBookReviewsSearchResultAuthorFrame";
inline constexpr const char* kQVBookReviewsSearchResultContentFrame = "QVBookReviewsSearchResultContentFrame";
inline constexpr const char* kQVBookReviewsSearchResultMoreFrame = "QVBookReviewsSearchResultMoreFrame";
inline constexpr const char* kQVBookReviewsSearchResultSeperatorFrame = "QVBookReviewsSearchResultSeperatorFrame";

class QVBookReviewsSearchWordsCell : public QVBookReviewsCell {
 public:
  static constexpr double kHeight = 40;
  static constexpr double kMaxNameWidth = 185;
  static constexpr const char* kCountFormat = "约%@个结果";

  std::string className() const override { return "QVBookReviewsSearchWordsCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  // Nil unless `data` is a QVBookReviewsSearchWord; writes its countDesc.
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value& data, double width);
  void layoutSubviews() override;

  const pf::Ref<pf::ui::Label>& labelName() const { return labelName_; }
  const pf::Ref<pf::ui::Label>& labelCountDesc() const { return labelCountDesc_; }
  const pf::Ref<pf::ui::View>& seperatorView() const { return seperatorView_; }

 private:
  pf::Ref<pf::ui::Label> labelName_;
  pf::Ref<pf::ui::Label> labelCountDesc_;
  pf::Ref<pf::ui::View> seperatorView_;
};

class QVBookReviewsSearchResultCell;

class QVBookReviewsSearchResultCellDelegate {
 public:
  virtual ~QVBookReviewsSearchResultCellDelegate() = default;
  // Area 1: "更多书评".
  virtual void bookReviewsSearchResultCell_area(QVBookReviewsSearchResultCell& cell, unsigned area) {}
};

class QVBookReviewsSearchResultCell : public QVBookReviewsCell {
 public:
  static constexpr double kHeight = 140;
  static constexpr const char* kMoreTitle = "更多书评";
  static constexpr const char* kAuthorFormat = "%@ 著";

  std::string className() const override { return "QVBookReviewsSearchResultCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  // Nil unless `data` is a QVBookReviewsSearchResult; writes its bookAuthorDesc.
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value& data, double width);
  void layoutSubviews() override;
  void inner_MoreAction(pf::ui::Control* sender);

  const pf::Ref<QVWebImageView>& coverImageView() const { return coverImageView_; }
  const pf::Ref<pf::ui::ImageView>& coverShadowView() const { return coverShadowView_; }
  const pf::Ref<pf::ui::Label>& labelTitle() const { return labelTitle_; }
  const pf::Ref<pf::ui::Label>& labelAuthor() const { return labelAuthor_; }
  const pf::Ref<QVLabel>& labelContent() const { return labelContent_; }
  const pf::Ref<pf::ui::Button>& buttonMore() const { return buttonMore_; }
  const pf::Ref<pf::ui::View>& seperatorView() const { return seperatorView_; }

 private:
  pf::Ref<QVWebImageView> coverImageView_;
  pf::Ref<pf::ui::ImageView> coverShadowView_;
  pf::Ref<pf::ui::Label> labelTitle_;
  pf::Ref<pf::ui::Label> labelAuthor_;
  pf::Ref<QVLabel> labelContent_;
  pf::Ref<pf::ui::Button> buttonMore_;
  pf::Ref<pf::ui::View> seperatorView_;
};

void registerBookReviewsSearchCellClasses();
