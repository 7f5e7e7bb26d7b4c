#include "reader/controller/qv_ending_page.h"

namespace {

QVEndingPageViewMaker& installedMaker() {
  static QVEndingPageViewMaker maker;
  return maker;
}

template <class View>
pf::Ref<pf::ui::View> makeEmptyPage(const QVEndingPageRequest& request) {
  return pf::make<View>(&View::initWithFrame_readBook, request.frame, request.readBook);
}

}  // namespace

void setEndingPageViewMaker(QVEndingPageViewMaker maker) { installedMaker() = std::move(maker); }

pf::Ref<pf::ui::View> makeEndingPageView(const QVEndingPageRequest& request) {
  if (const auto& maker = installedMaker()) {
    auto view = maker(request);
    if (asEndingPage(view)) return view;
  }
  return request.trial ? makeEmptyPage<QVTrialEndingPageView>(request)
                       : makeEmptyPage<QVEndingPageView>(request);
}

QVEndingPage* asEndingPage(const pf::Ref<pf::ui::View>& view) {
  return dynamic_cast<QVEndingPage*>(view.get());
}

bool QVEndingPageView::initWithFrame_readBook(const pf::Rect& frame,
                                              const pf::Ref<QVReadBook>& book) {
  if (!initWithFrame(frame)) return false;
  readBook_ = book;
  return true;
}
