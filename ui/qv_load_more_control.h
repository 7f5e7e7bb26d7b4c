// QVLoadMoreControl: the 44-point footer of a paged table. When the table
// comes to rest at its bottom, or the footer is tapped, it starts loading the
// next page (state 2); endLoadMore ends the cycle, either ready for the next
// page or, at the end of the list, with an end text or out of the table.
// The control watches the table while it is the table's footer, and keeps
// the table when it leaves it so that a later cycle can put it back. Main
// thread only.
#pragma once

#include <optional>

#include "platform/core/observation.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/control.h"
#include "platform/ui/indicators.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class QVLoadMoreControl;

// Every call is optional; nullopt is "no answer".
class QVLoadMoreControlDelegate {
 public:
  virtual ~QVLoadMoreControlDelegate() = default;
  virtual void loadMoreControlDidLoadding(QVLoadMoreControl& control) {}
  // Declared for delegates that implement it; the control never sends it.
  virtual void loadMoreControlWillLoadding(QVLoadMoreControl& control) {}
  virtual std::optional<pf::String> loadMoreTailDescripiton(QVLoadMoreControl& control) { return std::nullopt; }
  virtual std::optional<bool> canShowDetailDescription(QVLoadMoreControl& control) { return std::nullopt; }
};

class QVLoadMoreControl : public pf::ui::Control {
 public:
  enum State : int { Normal = 0, ReleaseToLoad = 1, Loading = 2, Complete = 3 };
  static constexpr double kHeight = 44;
  // A cycle that ends this soon after it began shows its loading state a
  // little longer before it returns to normal.
  static constexpr double kQuickEnd = 0.1;
  static constexpr double kHoldAfterQuickEnd = 0.5;

  std::string className() const override { return "QVLoadMoreControl"; }
  bool initWithTableView(const pf::Ref<pf::ui::TableView>& table);
  static pf::Ref<QVLoadMoreControl> controlWithTableView(const pf::Ref<pf::ui::TableView>& table) {
    return pf::make<QVLoadMoreControl>(&QVLoadMoreControl::initWithTableView, table);
  }
  ~QVLoadMoreControl() override;

  pf::Ref<pf::ui::TableView> tableView() const { return tableView_.lock(); }
  pf::Weak<QVLoadMoreControlDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVLoadMoreControlDelegate>& d) { delegate_ = d; }
  int loadMoreState() const { return loadMoreState_; }
  void setLoadMoreState(int state);
  bool loadMoring() const { return loadMoring_; }
  bool canLoadMore() const { return canLoadMore_; }
  void setCanLoadMore(bool can) { canLoadMore_ = can; }
  double lastLoaddingTimeInterval() const { return lastLoaddingTimeInterval_; }
  const pf::String& tailDescription() const { return tailDescription_; }
  void setTailDescription(const pf::String& text) { tailDescription_ = text; }
  bool showDetailDescription() const { return showDetailDescription_; }
  void setShowDetailDescription(bool on) { showDetailDescription_ = on; }
  const pf::Ref<pf::gfx::Color>& normalColor() const { return normalColor_; }
  void setNormalColor(const pf::Ref<pf::gfx::Color>& c) { normalColor_ = c; }
  const pf::Ref<pf::gfx::Color>& tailColor() const { return tailColor_; }
  void setTailColor(const pf::Ref<pf::gfx::Color>& c) { tailColor_ = c; }
  const pf::Ref<pf::ui::Label>& label() const { return label_; }
  const pf::Ref<pf::ui::ActivityIndicatorView>& indicatorView() const { return indicatorView_; }

  // `more`: another page exists.
  void endLoadMore(bool more);
  void stopLoadMore();
  void clear();
  void inner_ControlAction();

  void willMoveToSuperview(pf::ui::View* newSuperview) override;

 private:
  void offsetChanged();
  void attachAction(bool on);
  bool isFooter() const;
  void cancelDelayedNormal();

  pf::Weak<pf::ui::TableView> tableView_;
  pf::Weak<QVLoadMoreControlDelegate> delegate_;
  int loadMoreState_ = -1;
  bool loadMoring_ = false;
  bool canLoadMore_ = true;
  double lastLoaddingTimeInterval_ = 0;
  pf::String tailDescription_;
  bool showDetailDescription_ = false;
  pf::Ref<pf::gfx::Color> normalColor_;
  pf::Ref<pf::gfx::Color> tailColor_;
  pf::Ref<pf::ui::Label> label_;
  pf::Ref<pf::ui::ActivityIndicatorView> indicatorView_;
  pf::Observation offsetObservation_;
  pf::MainLoop::TaskId delayedNormal_ = 0;
};
