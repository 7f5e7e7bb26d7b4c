// The layer over a text page that fills the selected text and draws the underlines of the page's notes
// and underlines (and the one being drawn), and holds the note markers.
//
// NoteButton is the small marker at the end of a stored note's passage; it
// carries the note and, touched, tells the mask, which tells its delegate
// (the page view). Main thread only.
#pragma once

#include <vector>

#include "model/qv_book_mark.h"
#include "platform/gfx/bezier_path.h"
#include "platform/ui/button.h"
#include "platform/ui/view.h"

class NoteButton : public pf::ui::Button {
 public:
  std::string className() const override { return "NoteButton"; }
  const pf::Ref<QVBookMark>& note() const { return note_; }
  void setNote(pf::Ref<QVBookMark> note) { note_ = std::move(note); }

 private:
  pf::Ref<QVBookMark> note_;
};

class SelectionMaskViewDelegate {
 public:
  virtual ~SelectionMaskViewDelegate() = default;
  virtual void noteButtonClicked(NoteButton* button) = 0;
};

class SelectionMaskView : public pf::ui::View {
 public:
  std::string className() const override { return "SelectionMaskView"; }

  pf::Weak<SelectionMaskViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<SelectionMaskViewDelegate>& d) { delegate_ = d; }

  // The selection highlight, filled in translucent red.
  const std::vector<pf::Rect>& selectedRects() const { return selectedRects_; }
  void setSelectedRects(std::vector<pf::Rect> rects) { selectedRects_ = std::move(rects); }
  // Forgets the highlight; what is on screen stays until the next redraw
  // unless `redraw`.
  void clearMask(bool redraw);

  // The rectangles of the page's stored marks, and the same as one path;
  // kept for the page view, not drawn.
  const std::vector<pf::Rect>& notesRects() const { return notesRects_; }
  void setNotesRects(std::vector<pf::Rect> rects) { notesRects_ = std::move(rects); }
  const pf::Ref<pf::gfx::BezierPath>& notesMaskPath() const { return notesMaskPath_; }
  void setNotesMaskPath(pf::Ref<pf::gfx::BezierPath> path) { notesMaskPath_ = std::move(path); }
  // The underlines of the stored marks; without it nothing is underlined,
  // not even the active underline.
  const pf::Ref<pf::gfx::BezierPath>& underLinePath() const { return underLinePath_; }
  void setUnderLinePath(pf::Ref<pf::gfx::BezierPath> path) { underLinePath_ = std::move(path); }
  // The underline being drawn while a mark is edited.
  const pf::Ref<pf::gfx::BezierPath>& activeUnderLinePath() const { return activeUnderLinePath_; }
  void setActiveUnderLinePath(pf::Ref<pf::gfx::BezierPath> path) {
    activeUnderLinePath_ = std::move(path);
  }

  // A marker's touch-down action.
  void noteButtonClicked(NoteButton* button);

  void drawRect(const pf::Rect& rect) override;

 private:
  pf::Weak<SelectionMaskViewDelegate> delegate_;
  std::vector<pf::Rect> selectedRects_;
  std::vector<pf::Rect> notesRects_;
  pf::Ref<pf::gfx::BezierPath> notesMaskPath_;
  pf::Ref<pf::gfx::BezierPath> underLinePath_;
  pf::Ref<pf::gfx::BezierPath> activeUnderLinePath_;
};
