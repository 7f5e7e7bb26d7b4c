// The small read-only views that show a note or a footnote over a page:
// QVNotePopViewController, the content of the page controller's pop-up
// bubble, which reports a tap to its delegate; QVPopupNoteView, a shared
// overlay showing a mark's note in white, fading in and out; and
// QVSelectableTextView, the text view inside both, which never becomes
// first responder unless it is selectable, so neither shows a selection, a
// loupe or a copy menu. Main thread only, except the overlay's creation.
#pragma once

#include <optional>

#include "model/qv_book_mark.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view_controller.h"

class QVSelectableTextView : public pf::ui::TextView {
 public:
  std::string className() const override { return "QVSelectableTextView"; }
  // Systems before version 7 have no selectable switch of their own: the
  // flag stands in for it there.
  bool isSelectable() const;
  void setSelectable(bool selectable);
  bool selectable2() const { return selectable2_; }
  bool canBecomeFirstResponder() const override { return isSelectable(); }

 private:
  bool selectable2_ = false;
};

class QVNotePopViewController;

class QVNotePopViewControllerDelegate {
 public:
  virtual ~QVNotePopViewControllerDelegate() = default;
  virtual void notePopViewControllerDidBeClicked(QVNotePopViewController& controller) = 0;
};

class QVNotePopViewController : public pf::ui::ViewController {
 public:
  std::string className() const override { return "QVNotePopViewController"; }

  // Built on first use, filling the view.
  const pf::Ref<QVSelectableTextView>& textView();
  void setTextView(pf::Ref<QVSelectableTextView> view) { textView_ = std::move(view); }
  // The colour the presenter chose; the controller's own view stays clear.
  const pf::Ref<pf::gfx::Color>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const pf::Ref<pf::gfx::Color>& color) { backgroundColor_ = color; }
  // What the pop-up stands for: a note pop-up's QVBookMark.
  const pf::Ref<pf::Object>& userInfo() const { return userInfo_; }
  void setUserInfo(pf::Ref<pf::Object> info) { userInfo_ = std::move(info); }
  pf::Weak<QVNotePopViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVNotePopViewControllerDelegate>& d) { delegate_ = d; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void handleTap(pf::ui::TapGestureRecognizer* recognizer);

 private:
  pf::Ref<QVSelectableTextView> textView_;
  pf::Ref<pf::gfx::Color> backgroundColor_;
  pf::Ref<pf::Object> userInfo_;
  pf::Weak<QVNotePopViewControllerDelegate> delegate_;
  pf::Ref<pf::ui::TapGestureRecognizer> tap_;
};

class QVPopupNoteView : public pf::ui::View {
 public:
  static constexpr double kInset = 10;
  static constexpr double kFadeDuration = 0.25;
  static constexpr double kShowAlpha = 0.2;

  std::string className() const override { return "QVPopupNoteView"; }
  // The one overlay of the application. Making one any other way (make or
  // create by class name) answers this same object.
  static pf::Ref<QVPopupNoteView> sharedQVPopupNoteView();
  bool init() override;
  bool initWithFrame(const pf::Rect& frame) override;

  const pf::Ref<QVBookMark>& note() const { return note_; }
  void setNote(pf::Ref<QVBookMark> note) { note_ = std::move(note); }
  // Built on first use, inset by 10 points.
  const pf::Ref<QVSelectableTextView>& noteView();
  void setNoteView(pf::Ref<QVSelectableTextView> v) { noteView_ = std::move(v); }
  const pf::Ref<pf::ui::ImageView>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(pf::Ref<pf::ui::ImageView> v) { backgroundView_ = std::move(v); }

  // The caller places the overlay's frame; the point is not read.
  void showAtLocation_inView_withAnimtaion(pf::Point location, const pf::Ref<pf::ui::View>& view,
                                           bool animated);
  void hideWithAnimation(bool animated);
  void layoutSubviews() override;

 private:
  void build();

  pf::Ref<QVBookMark> note_;
  pf::Ref<QVSelectableTextView> noteView_;
  pf::Ref<pf::ui::ImageView> backgroundView_;
};

void registerNotePopClasses();
