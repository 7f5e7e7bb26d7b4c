/*
 * Runs the control at a table's end that loads more rows: a tap or a scroll to the end moves it to
 * Loading, and the delegate is asked for data. The owner answers through endLoadMore, which leads
 * back to Normal or closes the list with Complete. Text, spinner and tap target change together in
 * setLoadMoreState, so a state is entered through it. The table's contentOffset is watched while
 * the control sits in the table, until clear.
 */
#include "ui/qv_load_more_control.h"

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "platform/core/logger.h"
#include "platform/core/value.h"
#include "ui/qv_text_colors.h"

namespace {

constexpr const char* kLog = "QVLoadMoreControl";

}  // namespace

bool QVLoadMoreControl::initWithTableView(const pf::Ref<pf::ui::TableView>& table) {
  const double width = table ? table->bounds().width() : 0;
  if (!Control::initWithFrame(pf::makeRect(0, 0, width, kHeight))) return false;
  tableView_ = table;
  tailDescription_ = pf::String("已加载完毕");
  normalColor_ = QVSecondaryTextColor();
  tailColor_ = QVSecondaryTextColor();
  indicatorView_ =
      pf::ui::ActivityIndicatorView::activityIndicatorWithStyle(pf::ui::ActivityIndicatorViewStyle::Gray);
  indicatorView_->setFrame(pf::makeRect(12, 12, 20, 20));
  addSubview(indicatorView_);
  label_ = pf::ui::Label::labelWithFrame(bounds());
  label_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
  label_->setFont(QVFont::boldSystemFontOfSize(14));
  label_->setTextColor(normalColor_);
  // The label lies over the spinner added before it, so its background has to be clear for the
  // spinner to show.
  label_->setBackgroundColor(pf::gfx::Color::clearColor());
  label_->setTextAlignment(pf::gfx::TextAlignment::Center);
  label_->setText(pf::String("加载更多数据"));
  addSubview(label_);
  setLoadMoreState(Normal);
  return true;
}

QVLoadMoreControl::~QVLoadMoreControl() {
  offsetObservation_.remove();
  cancelDelayedNormal();
}

void QVLoadMoreControl::willMoveToSuperview(pf::ui::View* newSuperview) {
  Control::willMoveToSuperview(newSuperview);
  // This also runs on removal, with a null superview, so the old table is no longer watched and a
  // later move does not leave two observers.
  offsetObservation_.remove();
  auto* table = dynamic_cast<pf::ui::TableView*>(newSuperview);
  if (table == nullptr) return;  // the table is kept for the next cycle
  auto ref = table->self<pf::ui::TableView>();
  tableView_ = ref;
  offsetObservation_ = pf::addObserver(ref, "contentOffset", pf::kObserveNew | pf::kObserveOld,
                                       self<QVLoadMoreControl>(),
                                       [](QVLoadMoreControl& c, const pf::ObservedChange&) { c.offsetChanged(); });
}

void QVLoadMoreControl::offsetChanged() {
  auto table = tableView();
  // Changes under the finger are ignored, so a scroll starts a load only after release. Outside
  // Normal nothing starts, so a running load is not doubled and a finished list does not ask
  // again.
  if (!table || table->isDragging() || loadMoreState_ != Normal) return;
  if (!canLoadMore_) {
    pf::logInfo(kLog, "不能加载更多数据");
    return;
  }
  const double y = table->contentOffset().y;
  const double h = table->frame().height();
  const double c = table->contentSize().height;
  const double top = table->contentInset().top;
  // Content taller than the table loads once its end is reached: with h = 400 and c = 1000, from y
  // = 600. Shorter content loads when pushed up from rest: with a top inset of 64 it rests at y =
  // -64, and -63 is enough.
  if ((c > h && y + h - c >= 0) || (c < h && y + top > 0)) setLoadMoreState(Loading);
}

void QVLoadMoreControl::attachAction(bool on) {
  const pf::ui::Action action(&QVLoadMoreControl::inner_ControlAction);
  if (on) {
    addTarget_action_forControlEvents(self(), action, pf::ui::ControlEventTouchUpInside);
  } else {
    removeTarget_action_forControlEvents(self(), action, pf::ui::ControlEventTouchUpInside);
  }
}

void QVLoadMoreControl::inner_ControlAction() { setLoadMoreState(Loading); }

void QVLoadMoreControl::cancelDelayedNormal() {
  if (delayedNormal_ == 0) return;
  pf::MainLoop::main().cancel(delayedNormal_);
  delayedNormal_ = 0;
}

void QVLoadMoreControl::setLoadMoreState(int state) {
  if (state == loadMoreState_) return;
  // A pending return to Normal must not overturn the new state, such as a Complete that arrives
  // during the hold.
  cancelDelayedNormal();
  loadMoreState_ = state;
  switch (state) {
    case Normal:
      loadMoring_ = false;
      attachAction(true);
      label_->setText(pf::String("加载更多数据"));
      indicatorView_->stopAnimating();
      break;
    case ReleaseToLoad:
      label_->setText(pf::String("松开加载更多数据"));
      indicatorView_->stopAnimating();
      break;
    case Loading:
      loadMoring_ = true;
      lastLoaddingTimeInterval_ = pf::Date::now().timeIntervalSince1970();
      attachAction(false);
      label_->setText(pf::String("正在加载更多数据..."));
      indicatorView_->startAnimating();
      // Comes last because the delegate may call endLoadMore from here, which reads the start time
      // and changes the state set above.
      if (auto d = delegate_.lock()) d->loadMoreControlDidLoadding(*this);
      break;
    default:
      attachAction(false);
      if (auto d = delegate_.lock()) {
        if (auto text = d->loadMoreTailDescripiton(*this); text && !text->isEmpty()) tailDescription_ = *text;
      }
      label_->setText(tailDescription_);
      indicatorView_->stopAnimating();
      break;
  }
}

bool QVLoadMoreControl::isFooter() const {
  auto table = tableView();
  return table && table->tableFooterView().get() == this;
}

void QVLoadMoreControl::endLoadMore(bool more) {
  auto table = tableView();
  if (more) {
    label_->setTextColor(normalColor_);
    if (table && !isFooter()) table->setTableFooterView(self<QVLoadMoreControl>());
    const double since = pf::Date::now().timeIntervalSince1970() - lastLoaddingTimeInterval_;
    // A load that ends sooner than kQuickEnd stays in Loading for kHoldAfterQuickEnd more. The
    // task holds the control weakly, so waiting does not keep it alive.
    if (since < kQuickEnd) {
      pf::Weak<QVLoadMoreControl> weak = self<QVLoadMoreControl>();
      const auto task = pf::MainLoop::main().schedule(kHoldAfterQuickEnd, [weak] {
        auto c = weak.lock();
        if (!c) return;
        // The task is already running, so its handle is cleared before setLoadMoreState, which
        // would otherwise try to cancel it.
        c->delayedNormal_ = 0;
        c->setLoadMoreState(Normal);
      });
      delayedNormal_ = task;
    } else {
      setLoadMoreState(Normal);
    }
    return;
  }
  label_->setTextColor(tailColor_);
  setLoadMoreState(Complete);
  if (auto d = delegate_.lock()) {
    if (auto show = d->canShowDetailDescription(*this)) showDetailDescription_ = *show;
  }
  if (!table) return;
  if (showDetailDescription_) {
    if (!isFooter()) table->setTableFooterView(self<QVLoadMoreControl>());
  } else {
    table->setTableFooterView(nullptr);
  }
}

// Returns to Normal at once, without the hold after a quick end, and leaves the table's footer as
// it is.
void QVLoadMoreControl::stopLoadMore() { setLoadMoreState(Normal); }

void QVLoadMoreControl::clear() {
  offsetObservation_.remove();
  if (auto table = tableView()) table->setTableFooterView(nullptr);
}
