/*
 * Makes the view shown after a book's last page. An installed maker is asked first; otherwise the
 * sample or full-book page is built and linked to its parent controller.
 */
#include "reader/controller/qv_ending_page.h"

namespace {

QVEndingPageViewMaker& installedMaker() {
  static QVEndingPageViewMaker maker;
  return maker;
}

}  // namespace

void setEndingPageViewMaker(QVEndingPageViewMaker maker) { installedMaker() = std::move(maker); }

pf::Ref<pf::ui::View> makeEndingPageView(const QVEndingPageRequest& request) {
  if (const auto& maker = installedMaker()) {
    auto view = maker(request);
    // A null view, or one of another type, is dropped here and a standard page is made instead.
    if (asEndingPage(view)) return view;
  }
  pf::Ref<QVEndingPageBase> page;
  if (request.trial) {
    page = QVTrialEndingPageView::viewWithFrame_book(request.frame, request.readBook);
  } else {
    page = QVEndingPageView::viewWithFrame_book(request.frame, request.readBook);
  }
  if (page) page->setParentViewController(request.parentViewController);
  return page;
}

QVEndingPage* asEndingPage(const pf::Ref<pf::ui::View>& view) {
  return dynamic_cast<QVEndingPage*>(view.get());
}
