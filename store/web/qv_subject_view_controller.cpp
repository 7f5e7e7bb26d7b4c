/*
 * Shows one subject page and answers its script's questions from two strings, subUrl_ and
 * columnCode_, that whoever opens the screen sets on it. viewDidLoad starts the load, then
 * registers the data handler and the two answering handlers.
 */
#include "store/web/qv_subject_view_controller.h"

#include "app/frame/qv_controller_manager.h"
#include "platform/ui/navigation_controller.h"
#include "ui/qv_navigation_bar_button.h"

namespace web = pf::ui::web;

void QVSubjectViewController::viewDidLoad() {
  QVBookStoreWebViewController::viewDidLoad();
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  setRightButton(QVNavigationBarButtonStyleSearchWhite);
  loadSubjectWebView();
  registerDataHandler("addDissertaion");
  pf::Weak<QVSubjectViewController> weak = self<QVSubjectViewController>();
  // A value the opening page did not give is answered with nothing.
  auto handBack = [weak](pf::String QVSubjectViewController::*member) {
    // The handler holds the page weakly and locks it only for the length of a call. It reads the
    // member when asked, not when registered, so a value set later is still the one handed back.
    return [weak, member](const pf::Value&, const web::ScriptBridge::ResponseCallback& respond) {
      auto page = weak.lock();
      if (!page || !respond) return;
      const pf::String& value = (*page).*member;
      respond(value.isEmpty() ? pf::Value() : pf::Value(value));
    };
  };
  javascriptBridge()->registerHandler("getDisserData", handBack(&QVSubjectViewController::subUrl_));
  javascriptBridge()->registerHandler("getDisserColumnCode", handBack(&QVSubjectViewController::columnCode_));
}

void QVSubjectViewController::loadSubjectWebView() { loadPageFile(kPageFile); }

void QVSubjectViewController::refreshControlDidLoadding(QVRefreshControl& control) {
  if (control.isRefreshing()) loadSubjectWebView();
}

void QVSubjectViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  // A button that pushHotWordsForButton does not take, such as the back button, goes on to the
  // base class.
  if (!pushHotWordsForButton(button)) QVBookStoreWebViewController::navigationBarButtonAction(button);
}
