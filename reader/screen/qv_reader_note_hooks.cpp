/*
 * Stores two callbacks in function-local statics and forwards each query or show call to the one
 * registered last, testing it first because calling an empty std::function throws.
 */
#include "reader/screen/qv_reader_note_hooks.h"

namespace {
// Built on first use, so registration during static initialization works too.
QVReaderNoteHooks::PopupQuery& popupQuery() {
  static QVReaderNoteHooks::PopupQuery query;
  return query;
}
QVReaderNoteHooks::NoteMenu& noteMenu() {
  static QVReaderNoteHooks::NoteMenu menu;
  return menu;
}
}  // namespace

bool QVReaderNoteHooks::isNotePopupShown() { return popupQuery() ? popupQuery()() : false; }

void QVReaderNoteHooks::registerNotePopupQuery(PopupQuery query) { popupQuery() = std::move(query); }

void QVReaderNoteHooks::showEditNoteMenuControllerInRect(QVPDFContentController& controller,
                                                         const pf::Rect& rect) {
  if (noteMenu()) noteMenu()(controller, rect);
}

void QVReaderNoteHooks::registerEditNoteMenu(NoteMenu menu) { noteMenu() = std::move(menu); }
