// How the reflowable screen asks whether the note pop-up is up and opens the
// menu of a stored note. The answers are the shared pop-up's and the page
// controller's own; a test registers its own to stand in for them (nullptr
// puts the real ones back). Main thread only.
#pragma once

#include <functional>

#include "platform/core/geometry.h"

class QVPDFContentController;

class QVReaderNoteHooks {
 public:
  using PopupQuery = std::function<bool()>;
  using NoteMenu = std::function<void(QVPDFContentController& controller, const pf::Rect& rect)>;

  // Whether the shared note pop-up has a superview.
  static bool isNotePopupShown();
  static void registerNotePopupQuery(PopupQuery query);
  // The menu for stored marks over `rect` (the content view's points).
  static void showEditNoteMenuControllerInRect(QVPDFContentController& controller, const pf::Rect& rect);
  static void registerEditNoteMenu(NoteMenu menu);
};
