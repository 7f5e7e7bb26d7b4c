/*
 * Builds a scroll view that shows one book page, then keeps its waiting view, header and footer
 * inks, ribbon, note underlines and gestures in step with the page model. The kind chosen at
 * creation decides which subviews exist, so the chrome and the selection mask are null-checked
 * wherever the other kind may reach them. Note data runs from the page model through the kernel,
 * which turns element ranges into rectangles, to the mask, which gets the rectangles, paths and
 * marker buttons. Zoom ends and marker taps go out through weakly held delegates and are dropped
 * once those are gone.
 */
#include "reader/pages/qv_page_view.h"

#include <algorithm>
#include <cmath>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/gfx/color.h"
#include "platform/system/user_defaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/indicators.h"
#include "reader/pages/qv_selection_status.h"
#include "ui/qv_color_contrast.h"

using pf::Rect;
using pf::Ref;
using pf::makeRect;
using pf::ui::View;

// Lets the page's pan ask the page before it begins. It answers either a firm no or nothing at
// all, so it never forces a pan to start. The page holds this object strongly, so the way back is
// weak; a strong owner would form a cycle that keeps both alive.
class QVPageView::PanDelegate : public pf::Object, public pf::ui::GestureRecognizerDelegate {
 public:
  pf::Weak<QVPageView> owner;
  std::optional<bool> gestureRecognizerShouldBegin(pf::ui::GestureRecognizer&) override {
    auto page = owner.lock();
    if (page && !page->pageGesturesMayBegin()) return false;
    return std::nullopt;
  }
};

namespace {

// The design's grey of the header and the footer; it reads over the darkest
// night paper only, so every other paper moves it as little as it must.
constexpr int kFooterGrey = 0x8c;
// The least contrast of the header's and footer's small text over the paper,
// a little above 4.5:1 so that the grey's rounding to a byte cannot fall short.
constexpr double kFooterContrast = 4.6;

// Multiplying a byte by 0x010101 repeats it in red, green and blue: 0x8c becomes 0x8c8c8c.
Ref<pf::gfx::Color> footerColor() { return pf::gfx::Color::colorWithHex(kFooterGrey * 0x010101); }

// The label starts in the design's grey and keeps it until setHeaderFooterPaper inks it for a real
// paper.
Ref<pf::ui::Label> footerLabel(const Rect& frame, double fontSize, pf::gfx::TextAlignment alignment) {
  auto label = pf::make<pf::ui::Label>(&View::initWithFrame, frame);
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  label->setTextColor(footerColor());
  label->setFont(QVFont::systemFontOfSize(fontSize));
  label->setTextAlignment(alignment);
  return label;
}

}  // namespace

bool QVPageView::initWithFrame(const Rect& frame) { return initWithFrame_pageViewType(frame, 0); }

bool QVPageView::initWithFrame_pageViewType(const Rect& frame, int pageViewType) {
  if (!pf::ui::ScrollView::initWithFrame(frame)) return false;
  // Clipping is what makes the bookmark ribbon invisible while it is parked just above the top
  // edge.
  setClipsToBounds(true);
  setScrollEnabled(true);
  setMinimumZoomScale(1);
  setMaximumZoomScale(kMaximumZoom);
  setDelegate(self<QVPageView>());
  panDelegate_ = pf::make<PanDelegate>();
  panDelegate_->owner = self<QVPageView>();
  panGestureRecognizer()->setDelegate(panDelegate_);
  setBounces(false);
  setScrollIndicatorInsets(pf::EdgeInsets{});
  setDecelerationRate(pf::ui::ScrollViewDecelerationRateFast);

  // Added before any other subview, so the header, footer, ribbon and waiting view all lie over
  // the page image.
  contentImageView_ = pf::make<pf::ui::ImageView>(&View::initWithFrame, bounds());
  contentImageView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin |
                                         pf::ui::ViewAutoresizingFlexibleRightMargin |
                                         pf::ui::ViewAutoresizingFlexibleHeight);
  contentImageView_->setContentMode(pf::ui::ContentMode::ScaleAspectFit);
  contentImageView_->setBackgroundColor(pf::gfx::Color::clearColor());
  contentImageView_->setTag(kContentImageTag);
  addSubview(contentImageView_);

  // Must be set before showWaitingView below, because waitingView builds its content once and
  // picks it by this kind.
  pageViewType_ = pageViewType;
  if (pageViewType_ == 1) {
    // The mask is only created here; layoutSubviews attaches it and keeps it in front.
    selectionMaskView_ = pf::make<SelectionMaskView>(&View::initWithFrame, bounds());
    selectionMaskView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                            pf::ui::ViewAutoresizingFlexibleHeight);
    selectionMaskView_->setBackgroundColor(pf::gfx::Color::clearColor());
    selectionMaskView_->setDelegate(self<QVPageView>());
    buildReflowableChrome();
  }
  showWaitingView();
  return true;
}

void QVPageView::buildReflowableChrome() {
  // Positions are computed once from the frame at creation, and the autoresizing masks carry them
  // through later size changes. In a 320 x 480 frame the footer row starts at y 453 and is 12
  // high, leaving 15 points below it; the clock spans x 47 to 87, and the page number ends at x
  // 305, 15 from the right edge.
  const double w = frame().width(), h = frame().height();
  chapterNameLabel_ = footerLabel(makeRect(15, 15, w - 30, 15), 14, pf::gfx::TextAlignment::Left);
  chapterNameLabel_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
  chapterNameLabel_->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  addSubview(chapterNameLabel_);

  batteryView_ = pf::make<QVBatteryView>(&QVBatteryView::initWithFrame_nightMode,
                                         makeRect(15, h - 27, 22, 12), false);
  batteryView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleTopMargin);
  addSubview(batteryView_);

  timeLabel_ = pf::make<QVTimeLabel>(&QVTimeLabel::initWithFrame_timeStyle,
                                     makeRect(15 + 22 + 10, h - 27, 40, 12), 0);
  timeLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  timeLabel_->setTextColor(footerColor());
  timeLabel_->setFont(QVFont::systemFontOfSize(12));
  timeLabel_->setTextAlignment(pf::gfx::TextAlignment::Left);
  timeLabel_->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  timeLabel_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleTopMargin);
  addSubview(timeLabel_);

  pageNumLabel_ = footerLabel(makeRect(w - 115, h - 27, 100, 12), 12, pf::gfx::TextAlignment::Right);
  pageNumLabel_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin |
                                     pf::ui::ViewAutoresizingFlexibleTopMargin);
  addSubview(pageNumLabel_);

  auto ribbon = QVUtility::getImageWithSystemCache("READER_PAGE_BOOKMARK");
  const pf::Size is = ribbon ? ribbon->size() : pf::Size{};
  // Starts exactly its own height above the page, which is the hidden state that
  // setBookmarkIconViewHidden_animated recognises by a negative top.
  bookMarkIconView_ = pf::make<pf::ui::ImageView>(
      &View::initWithFrame, makeRect(w - is.width - 10, -is.height, is.width, is.height));
  bookMarkIconView_->setImage(ribbon);
  bookMarkIconView_->setContentMode(pf::ui::ContentMode::Center);
  bookMarkIconView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin);
  addSubview(bookMarkIconView_);
}

// ---------------------------------------------------------------------------
// Waiting view and ribbon

const Ref<View>& QVPageView::waitingView() {
  // The view is kept after it is hidden, so later calls return the same one. Setting it to null
  // through setWaitingView makes the next call build it again.
  if (waitingView_) return waitingView_;
  waitingView_ = View::viewWithFrame(bounds());
  waitingView_->setBackgroundColor(pf::gfx::Color::clearColor());
  waitingView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                    pf::ui::ViewAutoresizingFlexibleHeight);
  const Rect b = waitingView_->bounds();
  if (pageViewType_ == 1) {
    auto label = pf::make<pf::ui::Label>(&View::initWithFrame, b);
    label->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                               pf::ui::ViewAutoresizingFlexibleHeight);
    label->setBackgroundColor(pf::gfx::Color::clearColor());
    label->setFont(QVFont::systemFontOfSize(16));
    label->setTextAlignment(pf::gfx::TextAlignment::Center);
    label->setTextColor(pf::gfx::Color::colorWithWhite_alpha(2.0 / 3, 1));
    label->setText(pf::String(kWaitingText));
    waitingView_->addSubview(label);
  } else {
    auto indicator = pf::ui::ActivityIndicatorView::activityIndicatorWithStyle(
        pf::ui::ActivityIndicatorViewStyle::White);
    indicator->setTag(kIndicatorTag);
    const pf::Size is = indicator->frame().size;
    // A box 10 points larger than the indicator on each side, centred in the view. A 20 x 20
    // indicator in 320 x 480 gives a 40 x 40 box at (140, 220); the four flexible margins keep it
    // centred when the view is resized.
    auto box = View::viewWithFrame(makeRect((b.width() - is.width - 20) / 2,
                                            (b.height() - is.height - 20) / 2, is.width + 20,
                                            is.height + 20));
    box->layer()->setCornerRadius(5);
    box->setBackgroundColor(QVColorFromHexStringWithAlpha("#000000", 0.7));
    box->setAutoresizingMask(
        pf::ui::ViewAutoresizingFlexibleLeftMargin | pf::ui::ViewAutoresizingFlexibleRightMargin |
        pf::ui::ViewAutoresizingFlexibleTopMargin | pf::ui::ViewAutoresizingFlexibleBottomMargin);
    indicator->setCenter(pf::Point{box->bounds().width() / 2, box->bounds().height() / 2});
    box->addSubview(indicator);
    waitingView_->addSubview(box);
  }
  return waitingView_;
}

// Starts at the design's grey and walks one level at a time in a single direction until the
// contrast is enough, so a paper on which the grey already reads leaves it unchanged.
Ref<pf::gfx::Color> QVPageView::headerFooterColorForPaper(const Ref<pf::gfx::Color>& paper) {
  if (!paper || paper->alpha() <= 0) return footerColor();
  const double back = QVRelativeLuminance(*paper);
  auto greyLuminance = [](int level) {
    const double c = level / 255.0;
    return QVRelativeLuminance(c, c, c);
  };
  // Toward black over a paper black stands out on better than white does.
  const int step = QVContrastRatio(0, back) >= QVContrastRatio(1, back) ? -1 : 1;
  // By the WCAG formulas, white paper gives 0x8c only about 3.4:1, so the level steps down and
  // stops at 117 (#757575), about 4.6:1. On a mid-tone paper the walk may first cross the paper's
  // own luminance, where contrast falls before it rises again. The limits 0 and 255 end the loop
  // when no grey in that direction reaches the target.
  int level = kFooterGrey;
  while (level > 0 && level < 255 && QVContrastRatio(greyLuminance(level), back) < kFooterContrast) {
    level += step;
  }
  return pf::gfx::Color::colorWithHex(static_cast<uint32_t>(level) * 0x010101);
}

void QVPageView::setHeaderFooterPaper(const Ref<pf::gfx::Color>& paper) {
  const auto ink = headerFooterColorForPaper(paper);
  // The labels exist for kind 1 only, so for a PDF page this changes nothing.
  if (chapterNameLabel_) chapterNameLabel_->setTextColor(ink);
  if (pageNumLabel_) pageNumLabel_->setTextColor(ink);
  if (timeLabel_) timeLabel_->setTextColor(ink);
}

void QVPageView::showWaitingView() {
  const auto& waiting = waitingView();
  waiting->setFrame(bounds());
  // Only the box built for pages other than kind 1 carries this tag; the text version has no
  // indicator and skips the start.
  if (auto indicator = pf::cast<pf::ui::ActivityIndicatorView>(waiting->viewWithTag(kIndicatorTag))) {
    indicator->startAnimating();
  }
  // Added last so that it covers the subviews already present.
  addSubview(waiting);
}

void QVPageView::hideWaitingView() {
  // Reads the field rather than waitingView(), which would build a view just to remove it.
  if (waitingView_) waitingView_->removeFromSuperview();
}

void QVPageView::setBookmarkIconViewHidden_animated(bool hidden, bool animated) {
  if (!bookMarkIconView_) return;
  // The state is read from the frame, not from a flag, so whatever moves the ribbon must keep its
  // top negative when hidden and at 0 when shown. A ribbon 30 points high moves between y -30 and
  // y 0.
  const bool isHidden = bookMarkIconView_->frame().minY() < 0;
  if (isHidden == hidden) return;
  Rect r = bookMarkIconView_->frame();
  r.origin.y = hidden ? -r.height() : 0;
  auto ribbon = bookMarkIconView_;
  if (!animated) {
    ribbon->setFrame(r);
    return;
  }
  // The block captures the local ribbon and rectangle by reference, so it has to run before this
  // method returns.
  View::animateWithDuration_delay_options_animations_completion(
      kRibbonDuration, 0, pf::ui::ViewAnimationOptionCurveLinear, [&] { ribbon->setFrame(r); },
      nullptr);
}

void QVPageView::layoutSubviews() {
  pf::ui::ScrollView::layoutSubviews();
  // A scroll view's bounds move with its content offset, so using them keeps the waiting view over
  // the visible part.
  if (waitingView_) waitingView_->setFrame(bounds());
  if (selectionMaskView_) {
    // The first layout pass attaches the mask. Later passes raise it again, since subviews added
    // in between, such as the waiting view, would otherwise cover it and its note markers.
    if (selectionMaskView_->superview() == nullptr) addSubview(selectionMaskView_);
    bringSubviewToFront(selectionMaskView_);
  }
}

// ---------------------------------------------------------------------------
// Notes

void QVPageView::reloadNotesData() {
  // The old markers must leave the mask first: loadNotesRects replaces this list without detaching
  // what was in it. The model is then reloaded before the rectangles are computed, and the
  // underlines come last because they are drawn from the rectangles just stored in the mask.
  for (const auto& b : notesButtons_) b->removeFromSuperview();
  notesButtons_.clear();
  if (page_) page_->loadNotes();
  loadNotesRects();
  if (!selectionMaskView_) return;
  loadNotesLineWithRects(selectionMaskView_->notesRects());
  // The active underline was made for the previous rectangles, so it is dropped before the redraw.
  selectionMaskView_->setActiveUnderLinePath(nullptr);
  selectionMaskView_->setNeedsDisplay();
}

// Collects rectangles and markers into locals and installs them at the end. Without a page the
// note list is empty, so the mask's rectangles and path are cleared too. Call it through
// reloadNotesData, which removes the earlier markers.
void QVPageView::loadNotesRects() {
  std::vector<Rect> all;
  std::vector<Ref<NoteButton>> markers;
  auto k = kernel();
  const auto notes = page_ ? page_->notes() : std::vector<Ref<QVReadNote>>{};
  const int32_t first = page_ ? page_->startElementIndex() : 0;
  const int32_t last = page_ ? page_->endElementIndex() : 0;
  for (const auto& note : notes) {
    // Both ends are inclusive. On a page of elements 100 to 200, a note over 180 to 250 is kept
    // and cut to 180 to 200, while one starting at 201 is skipped.
    if (note->elementEndIndex() < first || note->elementStartIndex() > last) continue;
    // Only the part of the note on this page is underlined here.
    const int32_t from = std::max(note->elementStartIndex(), first);
    const int32_t to = std::min(note->elementEndIndex(), last);
    auto rects = k ? k->selectedRectsOnPage_startIndex_endIndex_error(page_, from, to, nullptr)
                   : std::nullopt;
    // No kernel, a failed lookup and an empty result are treated alike: the note gets no underline
    // or marker, and its stored rectangles stay as they were.
    if (!rects || rects->empty()) continue;
    note->setRects(*rects);
    all.insert(all.end(), rects->begin(), rects->end());
    // A note without text is still underlined, as its rectangles are already collected, but gets
    // no marker.
    if (note->noteText().utf8().empty() || !selectionMaskView_) continue;
    const Rect& end = rects->back();
    // The 20 x 20 marker is centred on the right end of the note's last rectangle, 5 points below
    // its bottom. A rectangle ending at (200, 300) puts it at (190, 295), centred on (200, 305),
    // one point under the underline at 304.
    auto marker = pf::make<NoteButton>(&View::initWithFrame,
                                       makeRect(end.maxX() - 10, end.maxY() + 5 - 10, 20, 20));
    marker->setNote(note);
    marker->setImage_forState(QVUtility::imageNamed("READER_LINE_MOREBT"), pf::ui::ControlStateNormal);
    marker->addTarget_action_forControlEvents(selectionMaskView_,
                                              pf::ui::Action(&SelectionMaskView::noteButtonClicked),
                                              pf::ui::ControlEventTouchDown);
    selectionMaskView_->addSubview(marker);
    markers.push_back(marker);
  }
  if (selectionMaskView_) {
    auto path = pf::gfx::BezierPath::bezierPath();
    // The path is built before the rectangles are moved into the mask, since the local list can't
    // be relied on after the move.
    for (const Rect& r : all) path->appendPath(pf::gfx::BezierPath::bezierPathWithRect(r));
    selectionMaskView_->setNotesRects(std::move(all));
    selectionMaskView_->setNotesMaskPath(path);
  }
  notesButtons_ = std::move(markers);
}

void QVPageView::loadNotesLineWithRects(const std::vector<Rect>&) {
  if (!selectionMaskView_) return;
  // Depends on loadNotesRects having stored the current rectangles in the mask.
  selectionMaskView_->setUnderLinePath(createUnderLinePathWithRects(selectionMaskView_->notesRects()));
}

Ref<pf::gfx::BezierPath> QVPageView::createUnderLinePathWithRects(const std::vector<Rect>& rects) {
  auto path = pf::gfx::BezierPath::bezierPath();
  for (const Rect& r : rects) {
    // Coordinates are cut to whole points before the offset is added. A rectangle from x 15.6 to
    // 200.9 with its bottom at 118.7 gives a line from (15, 122) to (200, 122).
    const double y = std::trunc(r.maxY()) + 4;
    path->moveToPoint(pf::Point{std::trunc(r.minX()), y});
    path->addLineToPoint(pf::Point{std::trunc(r.maxX()), y});
  }
  return path;
}

void QVPageView::noteButtonClicked(NoteButton* button) {
  if (auto d = noteDelegate_.lock()) d->noteButton_clickedInPageView(button, *this);
}

// ---------------------------------------------------------------------------
// Gestures and zoom

bool QVPageView::pageGesturesMayBegin() const {
  // Looks at the model's whole note list, so even a note that produced no rectangle blocks the
  // gestures.
  if (page_ && !page_->notes().empty()) return false;
  // The selection's own adjusting gesture comes with the selection; until
  // then nothing of the page begins while a selection is under way.
  return QVSelectionStatus::status() == 0;
}

bool QVPageView::gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) {
  if (!pageGesturesMayBegin()) return false;
  if (&recognizer == panGestureRecognizer().get()) {
    // A page that shows all of itself has nothing to move: the drag is the
    // page container's, which turns the page.
    const pf::Size content = contentSize(), shown = bounds().size;
    // Both dimensions must fit for the drag to be refused. With 320 x 480 shown, content of 640 x
    // 960 or of 320 x 600 still lets the pan go on to the base class's decision.
    if (content.width <= shown.width && content.height <= shown.height) return false;
  }
  return pf::ui::ScrollView::gestureRecognizerShouldBegin(recognizer);
}

Ref<View> QVPageView::viewForZoomingInScrollView(pf::ui::ScrollView&) {
  // Returning null leaves the other kind with nothing to zoom, although the zoom limits are set
  // for both.
  return pageViewType_ == 0 ? contentImageView_ : nullptr;
}

void QVPageView::scrollViewDidEndZooming_withView_atScale(pf::ui::ScrollView&, View*, double scale) {
  const float stored = pf::UserDefaults::standardUserDefaults()->floatForKey(kLastZoomingScaleKey);
  // The scale is narrowed to float because the stored value is one: 1.1 as a double differs from
  // 1.1 as a float, and comparing them directly would report a change that did not happen.
  if (static_cast<float>(scale) == stored) return;
  auto d = zoomingDelegate_.lock();
  if (!d) return;
  // The new scale is only reported, not stored here; without a page model the number passed is 0.
  const int32_t number = page_ ? page_->pageNumber() : 0;
  d->shouldZoomPageView_withNumber_atScale_animated(*this, static_cast<uint32_t>(number),
                                                    static_cast<float>(scale), nullptr);
}
