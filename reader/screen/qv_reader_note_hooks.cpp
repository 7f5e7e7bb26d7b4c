#include "reader/screen/qv_reader_note_hooks.h"

#include "reader/controller/qv_pdf_content_controller.h"
#include "reader/marks/qv_note_pop_view_controller.h"

namespace {
QVReaderNoteHooks::PopupQuery& popupQuery() {
  static QVReaderNoteHooks::PopupQuery query;
  return query;
}
QVReaderNoteHooks::NoteMenu& noteMenu() {
  static QVReaderNoteHooks::NoteMenu menu;
  return menu;
}
}  // namespace

bool QVReaderNoteHooks::isNotePopupShown() {
  if (popupQuery()) return popupQuery()();
  return QVPopupNoteView::sharedQVPopupNoteView()->superview() != nullptr;
}

void QVReaderNoteHooks::registerNotePopupQuery(PopupQuery query) { popupQuery() = std::move(query); }

void QVReaderNoteHooks::showEditNoteMenuControllerInRect(QVPDFContentController& controller,
                                                         const pf::Rect& rect) {
  if (noteMenu()) {
    noteMenu()(controller, rect);
  } else {
    controller.showEditNoteMenuControllerInRect(rect);
  }
}

void QVReaderNoteHooks::registerEditNoteMenu(NoteMenu menu) { noteMenu() = std::move(menu); }
