/*
 * Slides a bar of picture items up from the bottom of the key window, up to three in a row and two
 * rows to a page, over a dim view that dismisses it when tapped above the bar. Items build their
 * own views; setItems sizes the bar and lays those views out on pages in a scroll view, and
 * belongs before show, which reads the bar's height. pageChanged and scrollViewDidScroll keep the
 * dots and the scroll view in step. dismiss slides the bar out, and its completion takes the views
 * away.
 */
#include "ui/qv_paged_menu_bar.h"

#include <algorithm>
#include <cmath>

#include "foundation/qv_functions.h"
#include "platform/system/application.h"
#include "platform/system/screen.h"
#include "platform/ui/animation.h"
#include "platform/ui/window.h"
#include "ui/qv_text_colors.h"

using pf::Rect;
using pf::Ref;
using pf::makeRect;
namespace ui = pf::ui;

namespace {

// Whole points, cut towards zero as an integer conversion would.
double whole(double v) { return std::trunc(v); }

}  // namespace

// -- Item

double QVPagedMenuBarItem::squareSide() {
  // A third of the screen width after 40 points are set aside: on 320 points, 280 / 3 = 93.33.
  // Without a screen, 320 is assumed.
  auto screen = pf::Screen::mainScreen();
  const double width = screen ? screen->bounds().width() : 320;
  return (width - 40) / 3;
}

bool QVPagedMenuBarItem::initWithTitle_target_image_action(const pf::String& title,
                                                            const Ref<pf::Object>& target,
                                                            const Ref<pf::gfx::Image>& image,
                                                            const ui::Action& action) {
  title_ = title;
  // Pictures never change once made, so sharing the caller's is as good as
  // a copy of its pixels.
  image_ = image;
  target_ = target;
  action_ = action;
  // Measured once, so an item keeps this side even if the screen's width changes later.
  sizeValue_ = squareSide();
  const double s = sizeValue_;

  containView_ = pf::make<ui::Control>(&ui::Control::initWithFrame, makeRect(0, 0, s, s));
  containView_->setBackgroundColor(pf::gfx::Color::clearColor());
  // A null target is allowed: the item then only runs its own touchEnded.
  if (target) containView_->addTarget_action_forControlEvents(target, action, ui::ControlEventTouchUpInside);
  containView_->addTarget_action_forControlEvents(
      self(), ui::Action(&QVPagedMenuBarItem::touchEnded),
      ui::ControlEventTouchUpInside | ui::ControlEventTouchUpOutside | ui::ControlEventTouchCancel);

  imageView_ = pf::make<ui::ImageView>(&ui::ImageView::initWithFrame, Rect{});
  imageView_->setImage(image_);
  imageView_->sizeToFit();
  // Interaction is off here and on the title, so touches land on the square control around them.
  imageView_->setUserInteractionEnabled(false);
  // Centred only after sizeToFit, as the view starts with an empty rect; 5 points up leaves more
  // room for the title below.
  imageView_->setCenter(pf::Point{s / 2, s / 2 - 5});
  containView_->addSubview(imageView_);

  titleLabel_ = ui::Label::labelWithFrame(makeRect(2, s - 35, s - 4, 25));
  titleLabel_->setNumberOfLines(1);
  titleLabel_->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  titleLabel_->setFont(pf::gfx::Font::systemFontOfSize(13));
  titleLabel_->setTextColor(QVColorFromHexString("#323232"));
  titleLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
  titleLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  titleLabel_->setText(title_);
  titleLabel_->setUserInteractionEnabled(false);
  containView_->addSubview(titleLabel_);
  return true;
}

void QVPagedMenuBarItem::touchEnded() { containView_->setBackgroundColor(pf::gfx::Color::clearColor()); }

// -- Bar

bool QVPagedMenuBar::init() {
  // Half the application frame is the two-row height, and initCommonUI halves it again for one
  // row: 320 by 568 gives 284 and 142.
  const Rect app = pf::Application::sharedApplication()->applicationFrame();
  return initWithFrame(makeRect(0, 0, app.width(), app.height() / 2));
}

bool QVPagedMenuBar::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  // Set before initCommonUI, whose updatePageDots call reads it.
  tintColor_ = pf::gfx::Color::clearColor();
  setBackgroundColor(tintColor_);
  initCommonUI();
  return true;
}

bool QVPagedMenuBar::initWithFrame_items(const Rect& frame, const std::vector<Ref<QVPagedMenuBarItem>>& items) {
  if (!initWithFrame(frame)) return false;
  setItems(items);
  return true;
}

void QVPagedMenuBar::initCommonUI() {
  // Kept from the first frame, because resetSubViewsLayout resizes the bar and must be able to get
  // back to the full height.
  fullSize_ = frame().size;
  halfSize_ = pf::Size{fullSize_.width, fullSize_.height / 2};
  const double w = fullSize_.width, h = fullSize_.height;

  backgroundImageView_ = pf::make<ui::ImageView>(&ui::ImageView::initWithFrame, makeRect(0, 0, w, h));
  backgroundImageView_->setAlpha(0.88);
  addSubview(backgroundImageView_);

  const auto grey = QVSecondaryTextColor();
  // Reaches one point past the top and both sides, so of the 1-point border only the bottom line
  // falls inside the bar, as a rule under the title.
  titleLabel_ = ui::Label::labelWithFrame(makeRect(-1, -1, w + 2, kTitleHeight));
  titleLabel_->setText("分享到");
  titleLabel_->setTextColor(grey);
  titleLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
  titleLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  titleLabel_->layer()->setBorderWidth(1);
  titleLabel_->layer()->setBorderColor(grey);
  addSubview(titleLabel_);

  // Placed for the full height. That holds whenever the dots show, since more than one page means
  // more than three items.
  pageControl_ = pf::make<ui::PageControl>(&ui::PageControl::initWithFrame,
                                           makeRect(0, h - kPageControlHeight, w, kPageControlHeight));
  pageControl_->setBackgroundColor(pf::gfx::Color::clearColor());
  pageControl_->addTarget_action_forControlEvents(self(), ui::Action(&QVPagedMenuBar::pageChanged),
                                                  ui::ControlEventValueChanged);
  addSubview(pageControl_);
  updatePageDots();

  scrollView_ = ui::ScrollView::scrollViewWithFrame(makeRect(0, 0, w, h - kPageControlHeight));
  scrollView_->setPagingEnabled(true);
  scrollView_->setBackgroundColor(pf::gfx::Color::clearColor());
  scrollView_->setDelegate(self<QVPagedMenuBar>());
  addSubview(scrollView_);
}

void QVPagedMenuBar::setTintColor(const Ref<pf::gfx::Color>& color) {
  tintColor_ = color;
  setBackgroundColor(color);
  updatePageDots();
}

// The page control's white dots show on the dimmed screen through a clear
// or dark bar, but vanish on a light one: there they are grey, the current
// one in the title's grey.
void QVPagedMenuBar::updatePageDots() {
  const auto& c = tintColor_;
  // Brightness scaled by opacity: opaque 0xfafafa gives 0.98 and gets grey dots, clear gives 0,
  // and white at half opacity gives 0.5, which still counts as dark.
  const double lightness =
      c ? c->alpha() * (0.299 * c->red() + 0.587 * c->green() + 0.114 * c->blue()) : 0;
  if (lightness > 0.5) {
    pageControl_->setPageIndicatorTintColor(QVColorFromHexString("#cccccc"));
    pageControl_->setCurrentPageIndicatorTintColor(QVColorFromHexString("#969696"));
  } else {
    pageControl_->setPageIndicatorTintColor(pf::gfx::Color::colorWithWhite_alpha(1, 0.2));
    pageControl_->setCurrentPageIndicatorTintColor(pf::gfx::Color::whiteColor());
  }
}

void QVPagedMenuBar::setItems(const std::vector<Ref<QVPagedMenuBarItem>>& items) {
  // Taken out before the list is replaced, as afterwards the old items could no longer be reached
  // from here.
  for (const auto& item : items_) item->containView()->removeFromSuperview();
  items_ = items;
  resetSubViewsLayout();
}

void QVPagedMenuBar::resetSubViewsLayout() {
  // With no items, columns below would be 0, and the cell width is divided by it.
  if (items_.empty()) return;
  const int count = static_cast<int>(items_.size());
  // Rounds up: with six to a page, 6 items give 1 page and 7 give 2.
  pages_ = (count + kItemsPerPage - 1) / kItemsPerPage;
  pageControl_->setNumberOfPages(pages_);
  pageControl_->setCurrentPage(0);

  Rect f = frame();
  // Up to three items fit in one row and take the half height; the origin is kept.
  f.size = count > 3 ? fullSize_ : halfSize_;
  setFrame(f);
  const double w = f.width(), h = f.height();
  if (pages_ < 2) {
    pageControl_->setHidden(true);
    scrollView_->setScrollEnabled(false);
    scrollView_->setFrame(makeRect(0, 0, w, h));
  } else {
    pageControl_->setHidden(false);
    scrollView_->setScrollEnabled(true);
    scrollView_->setFrame(makeRect(0, 0, w, h - kPageControlHeight));
  }
  const double sw = scrollView_->frame().width(), sh = scrollView_->frame().height();
  scrollView_->setContentSize(pf::Size{pages_ * sw, sh});

  for (const auto& page : pageViews_) page->removeFromSuperview();
  pageViews_.clear();
  // One or two items spread over the full width. Two on 320 points get cells of 160, so squares of
  // 93.33 start at 33 and 193.
  const int columns = std::min(count, 3);
  const double cellWidth = whole(w / columns);
  const double halfHeight = whole(sh / 2);
  // Pushes the first row down, away from the title. In a one-row bar of 142 points, half is 71,
  // (71 - 93.33) / 2 cuts to -11, and the drop of 40 puts the row at 29. Two rows in 284 points
  // start at 44 and 166.
  const double firstRowDrop = count < 4 ? 40 : 20;
  for (int p = 0; p < pages_; ++p) {
    auto page = ui::View::viewWithFrame(makeRect(p * sw, 0, sw, sh));
    for (int g = 0; g < kItemsPerPage && p * kItemsPerPage + g < count; ++g) {
      const auto& item = items_[static_cast<size_t>(p * kItemsPerPage + g)];
      const double s = item->sizeValue();
      const int row = g / columns, column = g % columns;
      const double x = whole((cellWidth - s) / 2) + column * cellWidth;
      const double y = whole((halfHeight - s) / 2) + row * halfHeight + (row == 0 ? firstRowDrop : 0);
      item->containView()->setFrame(makeRect(x, y, s, s));
      page->addSubview(item->containView());
    }
    scrollView_->addSubview(page);
    pageViews_.push_back(page);
  }
}

void QVPagedMenuBar::pageChanged() {
  const double x = pageControl_->currentPage() * scrollView_->bounds().width();
  auto scroll = scrollView_;
  ui::View::animateWithDuration_delay_options_animations_completion(
      0.1, 0, ui::ViewAnimationOptionCurveEaseInOut,
      [scroll, x] { scroll->setContentOffset(pf::Point{x, scroll->contentOffset().y}); }, nullptr);
}

void QVPagedMenuBar::scrollViewDidScroll(ui::ScrollView& scrollView) {
  const double width = scrollView.bounds().width();
  // A width of 0 would divide by zero below.
  if (width <= 0) return;
  // Cut down, so the dot moves on only at a full page: 319 of 320 is still page 0, 320 is page 1.
  pageControl_->setCurrentPage(static_cast<int>(scrollView.contentOffset().x / width));
}

void QVPagedMenuBar::show() {
  auto window = ui::keyWindow();
  // Also covers a bar still sliding out, which stays in the window until dismiss completes.
  if (!window || this->window() == window) return;
  dismissing_ = false;
  const Rect wb = window->bounds();

  dimView_ = ui::View::viewWithFrame(wb);
  dimView_->setBackgroundColor(pf::gfx::Color::colorWithRed_green_blue_alpha(0.16, 0.17, 0.21, 0.6));
  dimInnerView_ = ui::View::viewWithFrame(wb);
  dimView_->addSubview(dimInnerView_);
  // Covers only the part above the bar, from the bar's height at this moment, so taps on the bar
  // itself don't dismiss it.
  tapArea_ = pf::make<ui::Control>(&ui::Control::initWithFrame,
                                   makeRect(0, 0, wb.width(), wb.height() - frame().height()));
  tapArea_->setBackgroundColor(pf::gfx::Color::clearColor());
  tapArea_->addTarget_action_forControlEvents(self(), ui::Action(&QVPagedMenuBar::dismiss),
                                              ui::ControlEventTouchUpInside);
  dimView_->addSubview(tapArea_);
  window->addSubview(dimView_);
  auto inner = dimInnerView_;
  ui::View::animateWithDuration_animations(kSlideDuration, [inner] { inner->setAlpha(0.5); });

  const double h = frame().height();
  // Starts just below the window's bottom edge; added after the dim view, so it lies above it.
  setFrame(makeRect(0, wb.height(), wb.width(), h));
  layer()->setShadowColor(pf::gfx::Color::blackColor());
  layer()->setShadowOffset(pf::Size{0, -2});
  layer()->setShadowRadius(5);
  layer()->setShadowOpacity(0.8);
  window->addSubview(self<ui::View>());
  auto me = self<QVPagedMenuBar>();
  ui::View::animateWithDuration_animations(
      kSlideDuration, [me, wb, h] { me->setFrame(makeRect(0, wb.height() - h, wb.width(), h)); });
}

void QVPagedMenuBar::dismiss() {
  // A second tap while the bar slides out would tell the delegate twice.
  auto window = this->window();
  if (!window || dismissing_) return;
  dismissing_ = true;
  const Rect wb = window->bounds();
  auto me = self<QVPagedMenuBar>();
  auto dim = dimView_;
  const double h = frame().height();
  ui::View::animateWithDuration_animations_completion(
      kSlideDuration, [me, wb, h] { me->setFrame(makeRect(0, wb.height(), wb.width(), h)); },
      [me, dim](bool) {
        me->removeFromSuperview();
        if (dim) dim->removeFromSuperview();
        // Clears the fields only if they still hold this dismissal's dim view, so a later one is
        // left alone.
        if (me->dimView_ == dim) {
          me->dimView_ = nullptr;
          me->dimInnerView_ = nullptr;
          me->tapArea_ = nullptr;
        }
        // Until this runs, further dismiss calls return early.
        me->dismissing_ = false;
      });
  // Told once the slide has been started, not when it ends. dismissing_ is already true, so a
  // dismiss from inside the delegate does nothing. A delegate that no longer exists is skipped.
  if (auto delegate = delegate_.lock()) delegate->menuBarWillDismiss(*this);
  if (auto inner = dimInnerView_) {
    ui::View::animateWithDuration_animations(kSlideDuration, [inner] { inner->setAlpha(1); });
  }
}
