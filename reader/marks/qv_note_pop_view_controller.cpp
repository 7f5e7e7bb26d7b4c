/*
 * Builds the read-only text views for notes and handles showing and dismissing them. The pop-up
 * controller creates its text view as its view loads, scrolls it to the top before each appearance
 * and passes taps to a weakly held delegate. The overlay is a single shared object: a caller sets
 * its note and frame, then adds it to a view with showAtLocation_inView_withAnimtaion and takes it
 * off with hideWithAnimation.
 */
#include "reader/marks/qv_note_pop_view_controller.h"

#include <algorithm>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "platform/core/class_registry.h"

using pf::Rect;
using pf::Ref;

namespace {

// Shrinks a rectangle on all four sides: 320 by 200 at the origin, inset by 10, becomes 300 by 180
// at (10, 10). A side shorter than twice the inset becomes 0, never negative.
Rect inset(const Rect& r, double by) {
  return pf::makeRect(r.minX() + by, r.minY() + by, std::max(0.0, r.width() - 2 * by),
                      std::max(0.0, r.height() - 2 * by));
}

}  // namespace

// ---------------------------------------------------------------------------
// QVSelectableTextView

bool QVSelectableTextView::isSelectable() const {
  return QVIsIOS7OrLater() ? TextView::isSelectable() : selectable2_;
}

void QVSelectableTextView::setSelectable(bool selectable) {
  if (QVIsIOS7OrLater()) {
    TextView::setSelectable(selectable);
  } else {
    selectable2_ = selectable;
  }
}

// ---------------------------------------------------------------------------
// QVNotePopViewController

const Ref<QVSelectableTextView>& QVNotePopViewController::textView() {
  // Loading the view builds the text view already (viewDidLoad asks for it).
  auto v = view();
  // This check has to follow view(). The first call loads the view, and viewDidLoad calls back
  // into this method; a check made earlier would miss the text view built there and add a second
  // one.
  if (!textView_) {
    textView_ = pf::make<QVSelectableTextView>(&QVSelectableTextView::initWithFrame, v->bounds());
    textView_->setBackgroundColor(pf::gfx::Color::clearColor());
    textView_->setFont(QVFont::systemFontOfSize(14));
    textView_->setEditable(false);
    textView_->setSelectable(false);
    textView_->setShowsVerticalScrollIndicator(true);
    textView_->setTextAlignment(pf::gfx::TextAlignment::Left);
    textView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                   pf::ui::ViewAutoresizingFlexibleHeight);
    v->addSubview(textView_);
  }
  return textView_;
}

void QVNotePopViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(pf::gfx::Color::clearColor());
  textView();  // builds the text view in the view
  tap_ = pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(
      self(), pf::ui::Action(&QVNotePopViewController::handleTap));
  tap_->setNumberOfTapsRequired(1);
  v->addGestureRecognizer(tap_);
}

void QVNotePopViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // A long text read to its end starts at its top when shown again.
  textView()->setContentOffset(pf::Point{0, 0});
}

void QVNotePopViewController::handleTap(pf::ui::TapGestureRecognizer*) {
  // The delegate is held weakly, so a tap after it has gone does nothing.
  if (auto d = delegate_.lock()) d->notePopViewControllerDidBeClicked(*this);
}

// ---------------------------------------------------------------------------
// QVPopupNoteView

Ref<QVPopupNoteView> QVPopupNoteView::sharedQVPopupNoteView() {
  // Made once, by whichever thread asks first; never released.
  static const Ref<QVPopupNoteView> overlay = [] {
    // Uses make_shared and not pf::make, because making this class the usual way answers the
    // shared instance, which is still being initialised here. The language lets one thread run
    // this block while others wait for it.
    auto made = std::make_shared<QVPopupNoteView>();
    made->initWithFrame(Rect{});
    return made;
  }();
  return overlay;
}

bool QVPopupNoteView::init() { return initWithFrame(Rect{}); }

bool QVPopupNoteView::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  build();
  return true;
}

void QVPopupNoteView::build() {
  // Keeps a repeated initialisation of the one shared object from adding another background.
  if (backgroundView_) return;
  backgroundView_ = pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame, bounds());
  backgroundView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                       pf::ui::ViewAutoresizingFlexibleHeight);
  // Index 0 puts the background behind the note view, whichever of them is created first.
  insertSubview_atIndex(backgroundView_, 0);
  setBackgroundColor(pf::gfx::Color::clearColor());
}

const Ref<QVSelectableTextView>& QVPopupNoteView::noteView() {
  if (!noteView_) {
    noteView_ = pf::make<QVSelectableTextView>(&QVSelectableTextView::initWithFrame,
                                               inset(bounds(), kInset));
    noteView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                   pf::ui::ViewAutoresizingFlexibleHeight);
    noteView_->setBackgroundColor(pf::gfx::Color::clearColor());
    noteView_->setTextColor(pf::gfx::Color::whiteColor());
    noteView_->setFont(QVFont::systemFontOfSize(12));
    noteView_->setEditable(false);
    noteView_->setSelectable(false);
    addSubview(noteView_);
  }
  return noteView_;
}

void QVPopupNoteView::layoutSubviews() {
  View::layoutSubviews();
  // Set on each layout, as the overlay starts with an empty frame. A note view built then has no
  // size, and resizing masks alone would not give it the 10-point margin. This call also creates
  // the note view if it is not there yet.
  noteView()->setFrame(inset(bounds(), kInset));
}

void QVPopupNoteView::showAtLocation_inView_withAnimtaion(pf::Point, const Ref<pf::ui::View>& view,
                                                          bool animated) {
  // The text is taken from the note at showing time, so setNote has to come before this call.
  // Without a note the former text stays.
  if (note_) noteView()->setText(note_->noteText());
  if (!view) return;
  if (animated) {
    // The starting alpha is set before the overlay joins the view, so it does not appear at its
    // old opacity first.
    setAlpha(kShowAlpha);
    view->addSubview(self<QVPopupNoteView>());
    pf::Weak<QVPopupNoteView> weak = self<QVPopupNoteView>();
    pf::ui::View::animateWithDuration_animations(kFadeDuration, [weak] {
      if (auto me = weak.lock()) me->setAlpha(1);
    });
  } else {
    view->addSubview(self<QVPopupNoteView>());
  }
}

void QVPopupNoteView::hideWithAnimation(bool animated) {
  if (!animated) {
    removeFromSuperview();
    return;
  }
  // The blocks run later, so they hold the overlay weakly and check it before use.
  pf::Weak<QVPopupNoteView> weak = self<QVPopupNoteView>();
  pf::ui::View::animateWithDuration_animations_completion(
      kFadeDuration,
      [weak] {
        if (auto me = weak.lock()) me->setAlpha(0);
      },
      [weak](bool) {
        // Removal waits for the end of the fade; done earlier, it would take the overlay off
        // before the fade could be seen.
        if (auto me = weak.lock()) me->removeFromSuperview();
      });
}

// Registers the classes under their names. The overlay is registered by hand since its factory
// must return the existing object and not build a new one.
void registerNotePopClasses() {
  pf::ClassBuilder<QVSelectableTextView, pf::ui::View>("QVSelectableTextView").commit();
  pf::ClassBuilder<QVNotePopViewController, pf::ui::ViewController>("QVNotePopViewController").commit();
  // Made by class name, the overlay is still the one shared instance.
  pf::detail::registerClass(typeid(QVPopupNoteView), "QVPopupNoteView", typeid(pf::ui::View),
                            [] { return Ref<pf::Object>(QVPopupNoteView::sharedQVPopupNoteView()); },
                            {});
}
