// QVSlideShowView: a horizontally paged scroll view whose pictures move and
// fade with the finger. Pages grow as subviews are added at or beyond the
// content's end; animation records tie a subview's "alpha" or "center" to
// the passage from one page to the next, so every scroll position shows
// each picture where its records put it. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/scroll_view.h"

// What an animated key holds: "alpha" a number, "center" a point.
using QVSlideShowValue = std::variant<double, pf::Point>;

class QVSlideShowAnimation {
 public:
  // Without a start value the record starts from the subview's value at
  // the time it is made. Null for an unknown key path or a null view.
  static std::optional<QVSlideShowAnimation> animationWithSubview_page_keyPath_fromValue_toValue_delay(
      const pf::Ref<pf::ui::View>& view, int64_t page, const std::string& keyPath,
      const std::optional<QVSlideShowValue>& from, const QVSlideShowValue& to, double delay);

  pf::Weak<pf::ui::View> view;
  int64_t page = 0;
  std::string keyPath;
  QVSlideShowValue fromValue;
  QVSlideShowValue toValue;
  double delay = 0;  // a share of the page's passage, 0...1
};

class QVSlideShowView : public pf::ui::ScrollView, public pf::ui::ScrollViewDelegate {
 public:
  using PageBlock = std::function<void(int64_t page)>;
  using ScrollBlock = std::function<void(QVSlideShowView& view)>;

  std::string className() const override { return "QVSlideShowView"; }
  bool initWithFrame(const pf::Rect& frame) override;

  int64_t numberOfPages() const;
  // The page the view rests on; -1 between pages before any was reached.
  int64_t currentPage() const { return currentPage_; }
  // The position in pages (1.5 is half-way from page 1 to page 2).
  double pagePosition() const;

  void addAnimation(const QVSlideShowAnimation& animation);
  const std::vector<QVSlideShowAnimation>& animations() const { return animations_; }

  // Called with the page each time the view comes to rest on a new one.
  void setDidReachPageBlock(PageBlock block) { didReachPage_ = std::move(block); }
  void setDidScrollBlock(ScrollBlock block) { didScroll_ = std::move(block); }

  // Puts every animated subview where its records say for the present
  // position; scrolling does this by itself.
  void applyAnimations();

  void didAddSubview(pf::ui::View* subview) override;
  void scrollViewDidScroll(pf::ui::ScrollView& scrollView) override;

 private:
  std::vector<QVSlideShowAnimation> animations_;
  PageBlock didReachPage_;
  ScrollBlock didScroll_;
  int64_t currentPage_ = 0;
};
