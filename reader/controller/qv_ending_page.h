// The pages after the last page of a book, as the page controller makes
// them: the end-of-book and end-of-sample pages of reader/pictures, or what
// an installed maker makes instead (tests).
//
// Main thread only.
#pragma once

#include <functional>

#include "model/qv_ebook.h"
#include "platform/core/geometry.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "reader/pictures/qv_ending_page_view.h"

// What the page controller knows of an ending page: its page model, its
// delegate and, for a sample, its close action.
using QVEndingPage = QVEndingPageBase;

struct QVEndingPageRequest {
  pf::Rect frame;
  pf::Ref<QVReadBook> readBook;
  bool trial = false;  // a sample: the end-of-sample page
  pf::Weak<pf::ui::ViewController> parentViewController;
};

using QVEndingPageViewMaker = std::function<pf::Ref<pf::ui::View>(const QVEndingPageRequest&)>;

// Installs a maker of ending pages; null goes back to the pages of
// reader/pictures. A maker's view must be an ending page.
void setEndingPageViewMaker(QVEndingPageViewMaker maker);
// A new ending page made by the installed maker (or the real one).
pf::Ref<pf::ui::View> makeEndingPageView(const QVEndingPageRequest& request);
// The view as an ending page, or null.
QVEndingPage* asEndingPage(const pf::Ref<pf::ui::View>& view);
