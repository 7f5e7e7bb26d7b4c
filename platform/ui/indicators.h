// Views that show where things stand: PageControl, ProgressView and
// ActivityIndicatorView. Main thread only.
#pragma once

#include "platform/runtime/main_loop.h"
#include "platform/ui/control.h"

namespace pf::ui {

// A row of dots, one per page, the current one brighter. A tap right of the
// current dot goes one page on, left of it one page back, and sends
// ValueChanged.
class PageControl : public Control {
 public:
  static constexpr double kDotSize = 7;
  static constexpr double kDotSpacing = 9;
  static constexpr double kHeight = 37;

  std::string className() const override { return "PageControl"; }
  bool initWithFrame(const Rect& frame) override;

  int numberOfPages() const { return pages_; }
  void setNumberOfPages(int pages);  // negative counts as 0
  int currentPage() const { return current_; }
  void setCurrentPage(int page);  // clamped to the pages
  bool hidesForSinglePage() const { return hidesForSinglePage_; }
  void setHidesForSinglePage(bool hides);
  const Ref<gfx::Color>& pageIndicatorTintColor() const { return dotColor_; }
  void setPageIndicatorTintColor(const Ref<gfx::Color>& color);
  const Ref<gfx::Color>& currentPageIndicatorTintColor() const { return currentColor_; }
  void setCurrentPageIndicatorTintColor(const Ref<gfx::Color>& color);

  Size sizeForNumberOfPages(int pages) const;
  // The rectangle of the dot of `page` in the bounds.
  Rect dotRectForPage(int page) const;
  void drawRect(const Rect& rect) override;
  void endTrackingWithTouch_withEvent(const Touch& touch, const Event* event) override;

 private:
  void update();
  int pages_ = 0;
  int current_ = 0;
  bool hidesForSinglePage_ = false;
  Ref<gfx::Color> dotColor_, currentColor_;
};

enum class ProgressViewStyle { Default, Bar };

// A thin bar filled to `progress` (0...1).
class ProgressView : public View {
 public:
  static constexpr double kHeight = 2;

  std::string className() const override { return "ProgressView"; }
  bool initWithFrame(const Rect& frame) override;
  bool initWithProgressViewStyle(ProgressViewStyle style);

  ProgressViewStyle progressViewStyle() const { return style_; }
  double progress() const { return progress_; }
  void setProgress(double progress) { setProgress_animated(progress, false); }
  void setProgress_animated(double progress, bool animated);
  const Ref<gfx::Color>& progressTintColor() const { return progressTint_; }
  void setProgressTintColor(const Ref<gfx::Color>& color);
  const Ref<gfx::Color>& trackTintColor() const { return trackTint_; }
  void setTrackTintColor(const Ref<gfx::Color>& color);

  // The filled part.
  const Ref<View>& progressBar() const { return bar_; }
  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override { return Size{size.width, kHeight}; }

 private:
  ProgressViewStyle style_ = ProgressViewStyle::Default;
  double progress_ = 0;
  Ref<gfx::Color> progressTint_, trackTint_;
  Ref<View> bar_;
};

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

// A spinner of twelve spokes, turned one spoke every kStepSeconds while
// animating; hidden while stopped when hidesWhenStopped (the default).
class ActivityIndicatorView : public View {
 public:
  static constexpr double kStepSeconds = 1.0 / 12;

  std::string className() const override { return "ActivityIndicatorView"; }
  bool initWithFrame(const Rect& frame) override;
  bool initWithActivityIndicatorStyle(ActivityIndicatorViewStyle style);
  static Ref<ActivityIndicatorView> activityIndicatorWithStyle(ActivityIndicatorViewStyle style) {
    return make<ActivityIndicatorView>(&ActivityIndicatorView::initWithActivityIndicatorStyle,
                                       style);
  }
  ~ActivityIndicatorView() override;

  ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
  // Sets the size (37 points large, 20 otherwise, kept centred) and colour.
  void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
  const Ref<gfx::Color>& color() const { return color_; }
  void setColor(const Ref<gfx::Color>& color);
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides);

  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  // The spoke drawn brightest (turns while animating).
  int step() const { return step_; }

  void drawRect(const Rect& rect) override;
  Size sizeThatFits(Size) const override;

 private:
  void tick();
  ActivityIndicatorViewStyle style_ = ActivityIndicatorViewStyle::White;
  Ref<gfx::Color> color_;
  bool hidesWhenStopped_ = true;
  bool animating_ = false;
  int step_ = 0;
  MainLoop::TaskId timer_ = 0;
};

}  // namespace pf::ui
