// How the reflowable screen reaches the note pop-up and the menu of a
// stored note, which live with the selection menu in a layer the screen
// does not link by itself. That layer registers its answers here; until it
// does, no pop-up is ever on screen and a tapped note opens no menu (the
// page controller still takes the note as its current one). Main thread
// only.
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
