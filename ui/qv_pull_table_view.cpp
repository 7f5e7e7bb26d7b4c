/*
 * Adds a pull-down refresh header and a load-more footer, either a button or a pull, to a table
 * view. Scrolling during a drag switches a header or footer between rest (0) and armed (1);
 * lifting the finger while armed moves it to loading (3), holds it open with a content inset and
 * calls the owner. loadDataType_ records the running load and blocks new pulls and type changes
 * until the owner calls loaddingComplete. refreshDataSource reaches the same loading state by
 * scrolling the table itself and waiting for a short delay.
 */
#include "ui/qv_pull_table_view.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "foundation/qv_functions.h"
#include "platform/core/path.h"
#include "platform/gfx/bezier_path.h"
#include "platform/gfx/context.h"
#include "platform/gfx/font.h"

namespace {

using pf::makeRect;

// The arrow, spinner and labels share a centred column no wider than this: a 320-point table gives
// it x = 30, and a table narrower than 260 gives it the full width.
constexpr double kContentMaxWidth = 260;

}  // namespace

// Direction 2 points down and other values point up. At 32 by 72 the head is 24 high and the shaft
// runs from x 8 to x 24. Returns null when no drawing context can be made.
pf::Ref<pf::gfx::Image> QVPullArrowImage(double width, double height, int direction) {
  auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale(pf::Size{width, height}, false, 1);
  if (!context) return nullptr;
  const double head = height / 3;
  const double inset = width / 4;
  // Drawn pointing up, mirrored top to bottom for direction 2.
  auto y = [&](double v) { return direction == 2 ? height - v : v; };
  auto path = pf::gfx::BezierPath::bezierPath();
  path->moveToPoint({width / 2, y(0)});
  path->addLineToPoint({width, y(head)});
  path->addLineToPoint({width - inset, y(head)});
  path->addLineToPoint({width - inset, y(height)});
  path->addLineToPoint({inset, y(height)});
  path->addLineToPoint({inset, y(head)});
  path->addLineToPoint({0, y(head)});
  path->closePath();
  std::vector<pf::Ref<pf::gfx::Color>> colors;
  // The colour fades from solid at the tip to clear at the tail. The gradient's ends go through
  // y() as well, so a mirrored arrow also fades away from its tip.
  for (double alpha : {1.0, 0.9, 0.8, 0.7, 0.55, 0.4, 0.25, 0.05, 0.0}) {
    colors.push_back(pf::gfx::Color::colorWithRed_green_blue_alpha(30 / 255.0, 30 / 255.0, 30 / 255.0, alpha));
  }
  auto gradient = pf::gfx::Gradient::gradientWithColors_locations(colors, {});
  // The clip to the arrow's outline lasts until the state is restored.
  context->saveGState();
  context->clipToPath(*path);
  context->drawLinearGradient(gradient, {width / 2, y(0)}, {width / 2, y(height)}, 0);
  context->restoreGState();
  return context->image();
}

// The file name is the whole cache key: each direction needs a name of its own, or the picture
// saved first would come back for both. With no folder the arrow is drawn anew on each call.
pf::Ref<pf::gfx::Image> QVPullArrowImageCached(const std::string& fileName, int direction) {
  const std::string folder = QVUserCustomImageDirectory();
  const std::string file = folder.empty() ? "" : pf::path::appendingComponent(folder, fileName);
  if (!file.empty()) {
    // A file that is there but does not decode (cut short by a crash, say)
    // is drawn again and replaced; otherwise the arrow would never show.
    if (auto image = pf::gfx::Image::imageWithContentsOfFile(file, 1)) return image;
  }
  // Twice the 16 by 36 points of the view that shows it, at scale 1.
  auto image = QVPullArrowImage(32, 72, direction);
  // The result of the write is not looked at, because the arrow in hand is good either way and a
  // missing file is drawn again next time.
  if (image && !file.empty()) image->writePNGToFile(file);
  return image;
}

// -- QVPullTableActionView

pf::String QVPullTableActionView::messageFor(int type, unsigned state) {
  // Type 1 is the header; types 2 and 3, the two footers, share the second set of texts. A state
  // other than 1 or 3 reads as rest.
  if (type == 1) {
    switch (state) {
      case 1: return pf::String("释放立即刷新");
      case 3: return pf::String("正在获取数据...");
      default: return pf::String("下拉刷新");
    }
  }
  switch (state) {
    case 1: return pf::String("释放立即加载更多");
    case 3: return pf::String("正在获取更多数据...");
    default: return pf::String("上拉加载更多");
  }
}

// Type 1 is the refresh header, 2 the button footer and 3 the pull footer. The type is fixed here
// and decides which subviews exist: an arrow for 1 and 3, a button for 2, an update label for 1.
// Later code tests those pointers before using them or relies on the type.
bool QVPullTableActionView::initWithFrame_withType(const pf::Rect& frame, int type) {
  if (!View::initWithFrame(frame)) return false;
  viewType_ = type;
  contentView_ = pf::ui::View::viewWithFrame(makeRect(0, 0, frame.width(), frame.height()));
  contentView_->setBackgroundColor(pf::gfx::Color::clearColor());
  addSubview(contentView_);
  if (type == 1 || type == 3) {
    anmationImageView_ = pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame, makeRect(0, 0, 16, 36));
    anmationImageView_->setContentMode(pf::ui::ContentMode::ScaleAspectFit);
    anmationImageView_->setImage(type == 1 ? QVPullArrowImageCached(kRefreshArrowFile, 1)
                                           : QVPullArrowImageCached(kLoadMoreArrowFile, 2));
    contentView_->addSubview(anmationImageView_);
  }
  if (type == 2) {
    loadMoreBackground_ = pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame, makeRect(0, 0, 0, 0));
    contentView_->addSubview(loadMoreBackground_);
    loadMoreButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
    contentView_->addSubview(loadMoreButton_);
  }
  activityIndicatorView_ =
      pf::ui::ActivityIndicatorView::activityIndicatorWithStyle(pf::ui::ActivityIndicatorViewStyle::Gray);
  contentView_->addSubview(activityIndicatorView_);
  // Labels start with empty frames and get their places from layoutInnerRefreshView below.
  labelMessage_ = pf::ui::Label::labelWithFrame(makeRect(0, 0, 0, 0));
  labelMessage_->setFont(pf::gfx::Font::boldSystemFontOfSize(14));
  labelMessage_->setTextColor(pf::gfx::Color::blackColor());
  labelMessage_->setTextAlignment(pf::gfx::TextAlignment::Center);
  labelMessage_->setBackgroundColor(pf::gfx::Color::clearColor());
  labelMessage_->setText(messageFor(type, 0));
  contentView_->addSubview(labelMessage_);
  if (type == 1) {
    labelUpdateInfo_ = pf::ui::Label::labelWithFrame(makeRect(0, 0, 0, 0));
    labelUpdateInfo_->setFont(pf::gfx::Font::systemFontOfSize(12));
    labelUpdateInfo_->setTextColor(pf::gfx::Color::colorWithWhite_alpha(0.5, 1));
    labelUpdateInfo_->setTextAlignment(pf::gfx::TextAlignment::Center);
    labelUpdateInfo_->setBackgroundColor(pf::gfx::Color::clearColor());
    contentView_->addSubview(labelUpdateInfo_);
  }
  // The button lies over the message so a tap anywhere on it loads.
  if (loadMoreButton_) contentView_->bringSubviewToFront(loadMoreButton_);
  // Must follow the creation of the subviews, since the layout uses those of its type without a
  // null check.
  layoutInnerRefreshView();
  return true;
}

// Made on first use, so a view with a plain colour carries no image view. It is sent to the back
// on each call to stay under the content.
pf::Ref<pf::ui::ImageView> QVPullTableActionView::getBackgroundImageView() {
  if (!backgroundImageView_) {
    backgroundImageView_ = pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame, bounds());
    addSubview(backgroundImageView_);
  }
  sendSubviewToBack(backgroundImageView_);
  return backgroundImageView_;
}

// Does nothing for the button footer, which has no arrow. The closure holds its own reference to
// the arrow rather than to this view.
void QVPullTableActionView::turnArrow(double angle) {
  if (!anmationImageView_) return;
  auto arrow = anmationImageView_;
  pf::ui::View::animateWithDuration_animations(kTurnDuration, [arrow, angle] {
    arrow->setTransform(pf::gfx::AffineTransform::makeRotation(angle));
  });
}

void QVPullTableActionView::setDragState(unsigned state) {
  // Scroll callbacks may ask for the same state many times over; returning here keeps them from
  // restarting the turn animation.
  if (state == dragState_) return;
  dragState_ = state;
  labelMessage_->setText(messageFor(viewType_, state));
  switch (state) {
    case 0:
      activityIndicatorView_->stopAnimating();
      if (anmationImageView_) anmationImageView_->setHidden(false);
      turnArrow(0);
      if (loadMoreButton_) loadMoreButton_->setHidden(false);
      break;
    case 1:
      activityIndicatorView_->stopAnimating();
      if (anmationImageView_) anmationImageView_->setHidden(false);
      // Half a turn makes the arrow point back the way it came, the sign that letting go will
      // load.
      turnArrow(std::numbers::pi);
      break;
    case 3:
      if (anmationImageView_) {
        // The half turn is undone at once, without animation, because the arrow is about to be
        // hidden and should be upright when it returns.
        anmationImageView_->setTransform(pf::gfx::AffineTransform());
        anmationImageView_->setHidden(true);
      }
      activityIndicatorView_->startAnimating();
      // Hiding the button during a load also stops further taps on it.
      if (loadMoreButton_) loadMoreButton_->setHidden(true);
      break;
    default:
      break;
  }
}

void QVPullTableActionView::setUpdateInforamtion(const pf::String& text) {
  // Footers have no update label, so text sent to them is dropped.
  if (viewType_ != 1 || !labelUpdateInfo_) return;
  labelUpdateInfo_->setText(text);
}

void QVPullTableActionView::layoutInnerRefreshView() {
  const pf::Rect b = bounds();
  if (backgroundImageView_) backgroundImageView_->setFrame(b);
  // For a width of 320 the column is 260 wide and starts at 30; flooring x keeps it on a whole
  // point.
  const double w = std::min(kContentMaxWidth, b.width());
  const double x = std::floor((b.width() - w) / 2);
  // Centres the spinner in a column at the left edge. For types 1 and 3 that column is the
  // arrow's, so the spinner takes the place of the hidden arrow.
  auto centreIn = [&](double columnWidth, double height) {
    activityIndicatorView_->setCenter(pf::Point{columnWidth / 2, height / 2});
  };
  if (viewType_ == 1) {
    const double h = kRefreshHeight;
    // The header's content sits at the bottom of its taller view, next to the first row, so it is
    // the part a pull uncovers first. Footers put theirs at the top for the same reason.
    contentView_->setFrame(makeRect(x, b.height() - h, w, h));
    anmationImageView_->setFrame(makeRect(0, (h - 36) / 2, 16, 36));
    centreIn(16, h);
    // One sample character gives the line height, so both lines keep their places whatever the
    // texts are, even when the update label is still empty.
    const double messageHeight = QVSingleLineTextSize(pf::String("陈"), labelMessage_->font()).height;
    const double infoHeight = QVSingleLineTextSize(pf::String("陈"), labelUpdateInfo_->font()).height;
    const double top = std::floor((h - messageHeight - 2 - infoHeight) / 2);
    // The label leaves 17 points at the left for the arrow and 16 at the right: in a 260-point
    // column it is 227 wide and its text stays close to the middle.
    labelMessage_->setFrame(makeRect(17, top, w - 33, std::floor(messageHeight)));
    labelUpdateInfo_->setFrame(makeRect(17, std::floor(top + messageHeight + 2), w - 33, std::floor(infoHeight)));
  } else if (viewType_ == 2) {
    const double h = kButtonHeight;
    contentView_->setFrame(makeRect(x, 0, w, h));
    loadMoreButton_->setFrame(makeRect(4, 4, w - 8, 36));
    loadMoreBackground_->setFrame(makeRect(4, 4, w - 8, 36));
    centreIn(32, h);
    // The spinner's column is 32 wide here, and the label keeps the same 32 points free at the
    // right: 33 + 195 = 228 of 260.
    labelMessage_->setFrame(makeRect(33, 0, w - 65, h));
  } else {
    const double h = kPullFooterHeight;
    contentView_->setFrame(makeRect(x, 0, w, h));
    anmationImageView_->setFrame(makeRect(0, (h - 36) / 2, 16, 36));
    centreIn(16, h);
    labelMessage_->setFrame(makeRect(17, 0, w - 33, h));
  }
}

// -- QVPullTableView

bool QVPullTableView::initWithFrame_style(const pf::Rect& frame, pf::ui::TableViewStyle style) {
  if (!TableView::initWithFrame_style(frame, style)) return false;
  setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::None);
  setSeparatorInset(pf::EdgeInsets{});
  // Recorded now so that layoutSubviews acts only when the size differs from this one.
  oldSize_ = frame.size;
  // Content size also changes inside the base class, as on a reload; watching the property lets
  // the footer follow wherever the change comes from.
  contentSizeObservation_ = pf::addObserver(
      self<QVPullTableView>(), "contentSize", 0, self<QVPullTableView>(),
      [](QVPullTableView& table, const pf::ObservedChange&) { table.contentSizeChanged(); });
  return true;
}

QVPullTableView::~QVPullTableView() {
  // The observation and the pending manual step both lead back to this table, so they end before
  // its members go.
  contentSizeObservation_.remove();
  if (manualTask_ != 0) pf::MainLoop::main().cancel(manualTask_);
}

// Works out the insets for a table at rest. The button footer is always reachable and needs room
// below the rows; the pull footer stays out of sight past the end and gets none. The other edges
// become 0, replacing any inset set from outside.
void QVPullTableView::recomputeNormalInsets() {
  normalInsets_ = pf::EdgeInsets{};
  if (loadMoreDataType_ == 1) normalInsets_.bottom = kButtonFooterInset;
  setContentInset(normalInsets_);
}

void QVPullTableView::applyBackground(QVPullTableActionView& view, bool header) {
  const auto& image = header ? refreshDataBackgroundImage_ : loadMoreDataBackgroundImage_;
  const auto& color = header ? refreshDataBackgroundColor_ : loadMoreDataBackgroundColor_;
  // An image wins over a colour. When both are null the view keeps the background it has.
  if (image) {
    view.getBackgroundImageView()->setImage(image);
  } else if (color) {
    view.setBackgroundColor(color);
  }
}

void QVPullTableView::setRefreshDataBackgroundImage(const pf::Ref<pf::gfx::Image>& image) {
  // The value is stored first, so it may be set before the header exists; setRefreshDataType
  // applies it when it makes the view.
  refreshDataBackgroundImage_ = image;
  if (refreshView_) applyBackground(*refreshView_, true);
}
void QVPullTableView::setRefreshDataBackgroundColor(const pf::Ref<pf::gfx::Color>& color) {
  refreshDataBackgroundColor_ = color;
  if (refreshView_) applyBackground(*refreshView_, true);
}
void QVPullTableView::setLoadMoreDataBackgroundImage(const pf::Ref<pf::gfx::Image>& image) {
  loadMoreDataBackgroundImage_ = image;
  if (loadMoreView_) applyBackground(*loadMoreView_, false);
}
void QVPullTableView::setLoadMoreDataBackgroundColor(const pf::Ref<pf::gfx::Color>& color) {
  loadMoreDataBackgroundColor_ = color;
  if (loadMoreView_) applyBackground(*loadMoreView_, false);
}
void QVPullTableView::setLoadMoreButtonBackgroundImage(const pf::Ref<pf::gfx::Image>& image) {
  loadMoreButtonBackgroundImage_ = image;
  // The pull footer has no button. The image is then just kept, for a later change to the button
  // footer.
  if (loadMoreView_ && loadMoreView_->loadMoreButton()) {
    loadMoreView_->loadMoreButton()->setBackgroundImage_forState(image, pf::ui::ControlStateNormal);
  }
}

void QVPullTableView::setRefreshDataType(int type) {
  // The type cannot change during a load. The load code relies on this: finishManual uses
  // refreshView_ without a null check.
  if (loadDataType_ != 0 || type == refreshDataType_) return;
  if (type == 1) {
    refreshDataType_ = 1;
    if (!refreshView_) {
      // The frame ends at y 0, so the header lies wholly above the first row.
      refreshView_ = QVPullTableActionView::viewWithFrame_withType(
          makeRect(0, -QVPullTableActionView::kViewHeight, bounds().width(), QVPullTableActionView::kViewHeight), 1);
      addSubview(refreshView_);
      applyBackground(*refreshView_, true);
      refreshView_->layoutInnerRefreshView();
    }
  } else if (type == 0) {
    // A header that is armed stays until it is back at rest; the request is dropped, not
    // remembered.
    if (!refreshView_ || refreshView_->dragState() != 0) return;
    refreshDataType_ = 0;
    refreshView_->removeFromSuperview();
    refreshView_ = nullptr;
  } else {
    return;
  }
  recomputeNormalInsets();
}

void QVPullTableView::setLoadMoreDataType(int type) {
  if (loadDataType_ != 0 || type == loadMoreDataType_) return;
  if (type == 1 || type == 2) {
    loadMoreDataType_ = type;
    // The table's footer types differ from the view's: 1 (button) becomes view type 2, and 2
    // (pull) becomes view type 3.
    const int viewType = type == 2 ? 3 : 2;
    // A view's subviews are fixed when it is made, so going from one footer kind to the other
    // takes a new view.
    if (loadMoreView_) {
      loadMoreView_->removeFromSuperview();
      loadMoreView_ = nullptr;
    }
    loadMoreView_ = QVPullTableActionView::viewWithFrame_withType(
        makeRect(0, contentSize().height, bounds().width(), QVPullTableActionView::kViewHeight), viewType);
    addSubview(loadMoreView_);
    if (auto button = loadMoreView_->loadMoreButton()) {
      button->setBackgroundImage_forState(loadMoreButtonBackgroundImage_, pf::ui::ControlStateNormal);
      button->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVPullTableView::inner_LoadMoreAction),
                                                pf::ui::ControlEventTouchUpInside);
    }
    recomputeNormalInsets();
    loadMoreView_->layoutInnerRefreshView();
    applyBackground(*loadMoreView_, false);
  } else if (type == 0) {
    if (!loadMoreView_ || loadMoreView_->dragState() != 0) return;
    loadMoreDataType_ = 0;
    loadMoreView_->removeFromSuperview();
    loadMoreView_ = nullptr;
    recomputeNormalInsets();
  }
}

void QVPullTableView::inner_LoadMoreAction() {
  // A tap just asks the owner for more. Unlike a pull it leaves the drag state, the insets and
  // loadDataType_ as they are.
  if (auto o = owner()) o->tableViewNextDataSource(*this);
}

double QVPullTableView::footerThreshold() const {
  // The offset past which the whole footer content shows. With 1000 points of content in a
  // 500-point table, the end of the content is reached at 500, and the footer's height is added to
  // that. contentSizeChanged keeps the content at least as tall as the table, so the difference
  // does not fall below 0.
  const double extra = loadMoreDataType_ == 2 ? QVPullTableActionView::kPullFooterHeight
                                              : QVPullTableActionView::kButtonHeight;
  return contentSize().height - bounds().height() + extra;
}

void QVPullTableView::askUpdateInformation() {
  auto o = owner();
  if (!o || !refreshView_) return;
  // When the owner has no text to give, the label keeps its last one.
  if (auto text = o->tableViewUpdateInformation(*this)) refreshView_->setUpdateInforamtion(*text);
}

void QVPullTableView::bottomScrollViewDidScroll(pf::ui::ScrollView&) {
  // This test has to come first: a manual refresh has already set loadDataType_ to 1, so the next
  // test would swallow its scroll steps.
  if (isManual_) {
    manualScrolled();
    return;
  }
  if (loadDataType_ != 0) return;
  const double y = contentOffset().y;
  // dragStarted_ makes the owner be asked once per drag, at its first scroll step, and not on each
  // one.
  if (refreshView_) {
    if (!isDragging()) {
      dragStarted_ = false;
    } else if (!dragStarted_) {
      dragStarted_ = true;
      askUpdateInformation();
    }
  }
  if (y == 0) return;
  if (isDragging()) {
    if (y < 0 && refreshView_) {
      const double threshold = -QVPullTableActionView::kRefreshHeight;
      // Armed strictly past the header's height and disarmed at or before it, so a finger moving
      // back cancels the load. The state tests let the change happen once per crossing.
      if (y < threshold && refreshView_->dragState() == 0) refreshView_->setDragState(1);
      else if (y >= threshold && refreshView_->dragState() == 1) refreshView_->setDragState(0);
    } else if (y > 0 && loadMoreView_) {
      if (y > footerThreshold() && loadMoreView_->dragState() == 0) loadMoreView_->setDragState(1);
      else if (y <= footerThreshold() && loadMoreView_->dragState() == 1) loadMoreView_->setDragState(0);
    }
    return;
  }
  // No finger is down and no load is running, so the content is gliding back and an armed view
  // returns to rest.
  if (y < 0 && refreshView_ && refreshView_->dragState() != 3) refreshView_->setDragState(0);
  if (y > 0 && loadMoreView_ && loadMoreView_->dragState() != 3) loadMoreView_->setDragState(0);
}

void QVPullTableView::bottomScrollViewDidEndDragging_willDecelerate(pf::ui::ScrollView&, bool) {
  // The load starts as the finger lifts, whether or not the table goes on gliding.
  manualScrollViewDidEndDragging();
}

void QVPullTableView::manualScrollViewDidEndDragging() {
  if (loadDataType_ != 0 || isManual_) return;
  const double y = contentOffset().y;
  // Both the distance and the armed state are required, so a release past the line starts nothing
  // unless scrolling had armed the header first.
  if (refreshView_ && y < -QVPullTableActionView::kRefreshHeight && refreshView_->dragState() == 1) {
    refreshView_->setDragState(3);
    // Starts from the current insets so that the room for a button footer at the bottom is kept.
    pf::EdgeInsets inset = contentInset();
    inset.top = QVPullTableActionView::kRefreshHeight;
    setContentInset(inset);
    setLoadDataType(1);
    // The owner is called last, when state, insets and loadDataType_ are all set, so it may call
    // loaddingComplete from inside this call.
    if (auto o = owner()) o->tableViewRefreshDataSource(*this);
  } else if (loadMoreView_ && y > footerThreshold() && loadMoreView_->dragState() == 1) {
    loadMoreView_->setDragState(3);
    if (loadMoreDataType_ == 2) {
      pf::EdgeInsets inset = contentInset();
      inset.bottom = QVPullTableActionView::kPullFooterHeight;
      setContentInset(inset);
    } else {
      // The resting insets already keep room for the button footer, so nothing needs widening.
      setContentInset(normalInsets_);
    }
    setLoadDataType(2);
    if (auto o = owner()) o->tableViewNextDataSource(*this);
  }
}

// Takes the other view off the table for the length of a load, so a refresh shows no footer and a
// load of more rows shows no header. The references are kept, and type 0 puts back what was
// removed, at rest and with the resting insets.
void QVPullTableView::setLoadDataType(int type) {
  loadDataType_ = type;
  if (type == 1) {
    if (loadMoreView_) loadMoreView_->removeFromSuperview();
  } else if (type == 2) {
    if (refreshView_) refreshView_->removeFromSuperview();
  } else {
    if (refreshView_) {
      if (refreshView_->superview() == nullptr) addSubview(refreshView_);
      refreshView_->setDragState(0);
    }
    if (loadMoreView_) {
      if (loadMoreView_->superview() == nullptr) addSubview(loadMoreView_);
      loadMoreView_->setDragState(0);
    }
    setContentInset(normalInsets_);
  }
}

// The owner must call this after a load that a pull or refreshDataSource began, failed loads
// included, since pulls stay blocked until then. Cancelling the waiting step keeps a manual
// refresh that was ended early from starting its load afterwards.
void QVPullTableView::loaddingComplete() {
  isManual_ = false;
  if (manualTask_ != 0) {
    pf::MainLoop::main().cancel(manualTask_);
    manualTask_ = 0;
  }
  setLoadDataType(0);
}

void QVPullTableView::setUpdateInfomation(const pf::String& text) {
  if (refreshView_) refreshView_->setUpdateInforamtion(text);
}

void QVPullTableView::refreshDataSource() {
  // Ignored without a header, during a load, or while a pull has already armed the header.
  if (loadDataType_ != 0 || !refreshView_ || refreshView_->dragState() != 0) return;
  // Set before scrolling, so that the callbacks the scroll causes go to manualScrolled.
  isManual_ = true;
  setLoadDataType(1);
  const pf::Point target{0, -kManualOffset};
  // A table already at the target has no distance to scroll and so no callback to wait for; the
  // step is taken directly.
  if (contentOffset() == target) {
    manualScrolled();
  } else {
    setContentOffset_animated(target, true);
  }
}

void QVPullTableView::manualScrolled() {
  if (!refreshView_) return;
  // Runs on each step of the scroll, but arming the header makes the test false from then on, so
  // one task is scheduled. The target offset must lie beyond the header's height for this to be
  // reached.
  if (contentOffset().y < -QVPullTableActionView::kRefreshHeight && refreshView_->dragState() == 0) {
    refreshView_->setDragState(1);
    askUpdateInformation();
    // A weak reference, so that the waiting task does not keep a closed table alive.
    pf::Weak<QVPullTableView> weak = self<QVPullTableView>();
    manualTask_ = pf::MainLoop::main().schedule(kManualSettleDelay, [weak] {
      auto table = weak.lock();
      if (!table) return;
      // Cleared first, as the task is already running: loaddingComplete, which the owner may call
      // from within finishManual, must not try to cancel it.
      table->manualTask_ = 0;
      if (table->isManual_) table->finishManual();
    });
  }
}

void QVPullTableView::finishManual() {
  // Settles the pulled content on the header's height and starts the load.
  setContentOffset(pf::Point{0, -QVPullTableActionView::kRefreshHeight});
  // Cleared after the offset is set, so a callback from that change still goes to manualScrolled,
  // where the armed header makes it do nothing. loadDataType_ is still 1 and blocks pulls from
  // here on.
  isManual_ = false;
  refreshView_->setDragState(3);
  pf::EdgeInsets inset = contentInset();
  inset.top = QVPullTableActionView::kRefreshHeight;
  setContentInset(inset);
  if (auto o = owner()) o->tableViewRefreshDataSource(*this);
}

void QVPullTableView::placeFooter() {
  if (!loadMoreView_) return;
  // The footer starts where the content ends, so it has to be placed again whenever the content's
  // height or the table's width changes.
  loadMoreView_->setFrame(makeRect(0, contentSize().height, bounds().width(), QVPullTableActionView::kViewHeight));
  loadMoreView_->layoutInnerRefreshView();
}

void QVPullTableView::contentSizeChanged() {
  // Setting the content size below notifies this same observer; the flag turns that inner call
  // away.
  if (raisingContent_) return;
  // Short content is raised to the table's height so the footer sits just
  // below what shows and the pull past the bottom is measured from there.
  if (contentSize().height < bounds().height()) {
    // With 200 points of rows in a 500-point table the content becomes 500: the footer sits at y
    // 500 and footerThreshold comes to just the footer's height.
    raisingContent_ = true;
    setContentSize(pf::Size{contentSize().width, bounds().height()});
    raisingContent_ = false;
  }
  placeFooter();
}

void QVPullTableView::withFooterHidden(const std::function<void()>& reload) {
  // The footer is hidden while the rows are rebuilt, so it is not seen at its old place among the
  // new ones.
  if (loadMoreView_) loadMoreView_->setHidden(true);
  reload();
  if (loadMoreView_) loadMoreView_->setHidden(false);
  // Called outright because a reload that leaves the content size unchanged may give the observer
  // nothing to report.
  placeFooter();
}

void QVPullTableView::reloadData() {
  withFooterHidden([this] { TableView::reloadData(); });
}

void QVPullTableView::reloadSections_withRowAnimation(const std::vector<int64_t>& sections,
                                                      pf::ui::TableViewRowAnimation a) {
  withFooterHidden([&] { TableView::reloadSections_withRowAnimation(sections, a); });
}

void QVPullTableView::reloadRowsAtIndexPaths_withRowAnimation(const std::vector<pf::ui::IndexPath>& paths,
                                                              pf::ui::TableViewRowAnimation a) {
  withFooterHidden([&] { TableView::reloadRowsAtIndexPaths_withRowAnimation(paths, a); });
}

void QVPullTableView::layoutSubviews() {
  TableView::layoutSubviews();
  const pf::Size size = bounds().size;
  // Layout can run without a change of size, and then the header and footer are already in place.
  if (size == oldSize_) return;
  oldSize_ = size;
  if (refreshView_) {
    refreshView_->setFrame(makeRect(0, -QVPullTableActionView::kViewHeight, size.width,
                                    QVPullTableActionView::kViewHeight));
    refreshView_->layoutInnerRefreshView();
  }
  // A new height changes how far short content must be raised, and a new width has to reach the
  // footer; both are done here even when the content size itself did not change.
  contentSizeChanged();
}
