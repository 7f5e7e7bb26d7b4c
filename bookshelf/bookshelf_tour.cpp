#include "bookshelf/bookshelf_tour.h"

#include "app/screens/qv_tour.h"
#include "platform/core/pf_string.h"

void registerBookshelfTour() {
  // The add-books screen the shelf's menus push (iTunes transfer: no server
  // to start), with the shelf's own bar below it or another screen's.
  QVTourStep addBooks;
  addBooks.screen = "QVBSAddEbooksViewController";
  addBooks.parameter = pf::Value(pf::Dictionary{{"transferType", 1}, {"hidesBottomBarWhenPushed", true}});
  addBooks.tab = 0;
  addBooks.state = "the add-books screen";
  QVTourSteps::add(QVTourThreeRoutes(addBooks, "120-shelf-add-books"));
}
