/*
 * Enters the personal centre's screens in the class registry, so that a screen can be made from
 * its class name and filled from a dictionary of properties. The model and shell registrations run
 * first, then one builder for each screen, which takes effect at its commit. It also gives the
 * reader a maker for the trace screen, so the reader can present that screen without knowing its
 * class.
 */
#include "personal/personal_classes.h"

#include "app/shell/shell_classes.h"
#include "model/model_classes.h"
#include "personal/qv_book_trace_view_controller.h"
#include "personal/qv_collection_book_view_controller.h"
#include "personal/qv_my_note_view_controller.h"
#include "personal/qv_notification_view_controller.h"
#include "personal/qv_person_history_view_controller.h"
#include "personal/qv_person_note_detail_view_controller.h"
#include "personal/qv_more_view_controller.h"
#include "personal/qv_suggestion_view_controller.h"
#include "platform/core/class_registry.h"
#include "reader/controller/qv_pdf_content_controller.h"

void registerPersonalClasses() {
  registerModelClasses();
  registerShellClasses();
  using N = QVNotificationViewController;
  // The property names are the keys of the parameter dictionary: the tour opens this screen with
  // iCurSegIndex and referType, so a renamed property would no longer match its callers.
  pf::ClassBuilder<N, QVBaseViewController>("QVNotificationViewController")
      .property("iCurSegIndex", &N::iCurSegIndex, &N::setICurSegIndex)
      .property("referType", &N::referType, &N::setReferType, {.copy = true})
      .commit();
  using C = QVCollectionBookViewController;
  pf::ClassBuilder<C, QVBaseViewController>("QVCollectionBookViewController")
      .property("iType", &C::iType, &C::setIType)
      .property("referType", &C::referType, &C::setReferType, {.copy = true})
      .commit();
  using M = QVMyNoteViewController;
  pf::ClassBuilder<M, QVBaseViewController>("QVMyNoteViewController")
      .property("referType", &M::referType, &M::setReferType, {.copy = true})
      .commit();
  pf::ClassBuilder<QVPersonNoteDetailViewController, QVBaseViewController>("QVPersonNoteDetailViewController").commit();
  using H = QVPersonHistoryViewController;
  pf::ClassBuilder<H, QVBaseViewController>("QVPersonHistoryViewController")
      .property("referType", &H::referType, &H::setReferType, {.copy = true})
      .commit();
  // The reading trace: the reader presents what the maker gives.
  pf::ClassBuilder<QVBookTraceViewController, QVBaseViewController>("QVBookTraceViewController").commit();
  // The maker hands back the navigation controller that the call fills in, not the trace screen it
  // returns, because the reader presents the whole stack with its bar.
  setTraceScreenProvider([](const pf::Ref<QVReadBook>& book) -> pf::Ref<pf::ui::ViewController> {
    pf::Ref<pf::ui::NavigationController> navigation;
    QVBookTraceViewController::traceViewControllerWithBook_navigationController(book, &navigation);
    return navigation;
  });
  // The personal tab and its feedback form.
  pf::ClassBuilder<QVMoreViewController, QVBaseViewController>("QVMoreViewController").commit();
  pf::ClassBuilder<QVSuggestionViewController, QVBaseViewController>("QVSuggestionViewController").commit();
}
