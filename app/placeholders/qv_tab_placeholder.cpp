/*
 * Titles the screen in init and, once its view loads, covers it with an information view of the
 * empty type.
 */
#include "app/placeholders/qv_tab_placeholder.h"

#include "platform/gfx/color.h"

bool QVTabPlaceholder::init() {
  if (!ViewController::init()) return false;
  // A virtual call made from a constructor would not reach the subclass's title.
  setTitle(tabTitle());
  return true;
}

void QVTabPlaceholder::viewDidLoad() {
  ViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(pf::gfx::Color::whiteColor());
  informationView_ = QVInformationView::viewWithFrame(v->bounds());
  informationView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                        pf::ui::ViewAutoresizingFlexibleHeight);
  informationView_->setInformationType(QVInformationTypeEmpty);
  v->addSubview(informationView_);
}
