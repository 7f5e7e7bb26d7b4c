// QVBookReviewsDetailNavigateView: the 40-point row of a review's detail page
// that switches between its replies (1) and its praisers (2). Each button is
// titled with its prefix and its count ("回复 (12)"), the two titles pushed to
// the outer ends of the row; a 2-point bar under the chosen title slides to a
// new choice, and the delegate hears of a new choice only. Choosing in code
// (setNavigateSelected) is a tap on the button. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/core/geometry.h"
#include "platform/ui/button.h"
#include "platform/ui/view.h"
#include "reviews/qv_book_reviews_cell.h"

class QVBookReviewsDetailNavigateView;

class QVBookReviewsDetailNavigateViewDelegate {
 public:
  virtual ~QVBookReviewsDetailNavigateViewDelegate() = default;
  // The user (or the screen) chose list `navigate`.
  virtual void bookReviewsDetailNavigateView_navigate(QVBookReviewsDetailNavigateView& view,
                                                      unsigned navigate) {}
};

class QVBookReviewsDetailNavigateView : public QVBookReviewsCell {
 public:
  enum Navigate : unsigned { kNavigateNone = 0, kNavigateReply = 1, kNavigatePraise = 2 };
  static constexpr double kHeight = 40;
  static constexpr double kBarHeight = 2;
  static constexpr double kSlideDuration = 0.3;
  // Margin at each side of the row and between the buttons.
  static constexpr double kMargin = 50;

  std::string className() const override { return "QVBookReviewsDetailNavigateView"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                     const std::string& identifier) override;
  static pf::Ref<QVBookReviewsDetailNavigateView> cellWithIdentifier(
      const std::string& identifier) {
    return pf::make<QVBookReviewsDetailNavigateView>(
        &QVBookReviewsDetailNavigateView::initWithStyle_reuseIdentifier,
        pf::ui::TableViewCellStyle::Default, identifier);
  }

  // (width, 40) whatever the data.
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value& data,
                                                                       double width);
  // The fixed part of a button's title: "回复", "赞", else "".
  static std::string titlePrefix(unsigned navigate);

  // Kept for the button; the title shows it at the next layout. Below 0 the
  // title is the bare prefix.
  void setNavigate_withCount(unsigned navigate, int64_t count);
  // A tap on that button; nothing when there is no such button.
  void setNavigateSelected(unsigned navigate);
  unsigned iCurrentNavigate() const { return iCurrentNavigate_; }

  pf::Weak<QVBookReviewsDetailNavigateViewDelegate> iNavigate() const { return iNavigate_; }
  void setINavigate(const pf::Weak<QVBookReviewsDetailNavigateViewDelegate>& delegate) {
    iNavigate_ = delegate;
  }

  // The title of button `navigate` as the layout sets it.
  std::string titleForNavigate(unsigned navigate) const;

  void layoutSubviews() override;
  void inner_ButtonAction(pf::ui::Control* sender);

  const std::map<unsigned, pf::Ref<pf::ui::Button>>& navigateButtons() const {
    return navigateButtons_;
  }
  const std::map<unsigned, int64_t>& navigateCounts() const { return navigateCounts_; }
  const std::map<unsigned, std::string>& navigateTitlePrefix() const {
    return navigateTitlePrefix_;
  }
  const pf::Ref<pf::ui::View>& selectedView() const { return selectedView_; }
  const pf::Ref<pf::ui::View>& seperatorView() const { return seperatorView_; }

 private:
  // A 2-point bar as wide as the button's title, at the button's bottom.
  pf::Rect barRectForButton(const pf::ui::Button& button) const;

  pf::Weak<QVBookReviewsDetailNavigateViewDelegate> iNavigate_;
  std::map<unsigned, pf::Ref<pf::ui::Button>> navigateButtons_;
  std::map<unsigned, int64_t> navigateCounts_;
  std::map<unsigned, std::string> navigateTitlePrefix_;
  pf::Ref<pf::ui::View> selectedView_;
  pf::Ref<pf::ui::View> seperatorView_;
  unsigned iCurrentNavigate_ = kNavigateNone;
};

void registerBookReviewsDetailNavigateViewClasses();
