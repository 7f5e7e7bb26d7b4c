#include "store/store_tour.h"

#include <algorithm>
#include <memory>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_base_view_controller.h"
#include "app/screens/qv_navigation.h"
#include "app/screens/qv_tour.h"
#include "foundation/qv_utility.h"
#include "platform/core/pf_string.h"
#include "platform/gfx/color.h"
#include "platform/store/local_store_backend.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "service/qv_http_client.h"
#include "service/qv_object.h"
#include "store/qv_also_buy_view_controller.h"
#include "store/qv_book_detail_view_controller.h"
#include "store/qv_shopping_car_btn.h"
#include "store/qv_store_bd_cells.h"
#include "store/qv_store_book_info_model.h"
#include "store/qv_store_book_list_view_controller.h"
#include "ui/qv_navigation_bar_button.h"

namespace {

// What the store's steps opened, for the steps after them.
struct StoreScene {
  pf::Ref<QVBookDetailViewController> detail;
  // The detail opened while the bookstore held its request.
  pf::Weak<QVBookDetailViewController> held;
  // The store's bar as the detail pages find it (its own picture), and what
  // it showed before.
  std::optional<pf::Ref<pf::gfx::Image>> barImage;
  bool cartOpen = false;
  // The plain screen standing for the search result, and the
  // recommendations in it.
  pf::Ref<pf::ui::ViewController> host, guess;
};

pf::Ref<pf::ui::NavigationController> storeTab() { return QVTourTab(1); }

void popStore() { storeTab()->popToRootViewControllerAnimated(false); }

// Pushes the book's detail page as the store opens it, once its replies
// are in.
pf::Ref<QVBookDetailViewController> showDetail(QVTour& tour, int64_t id) {
  auto page = pf::cast<QVBookDetailViewController>(
      QVNavigation::openDetailViewControllerWithProductId_From(std::to_string(id), 0));
  if (!page) return nullptr;
  page->setHidesBottomBarWhenPushed(true);
  storeTab()->pushViewController_animated(page, false);
  QVTourSettle(tour, "the detail's replies",
               [&] { return !page->hasPendingRequest() && !page->alsoBuy()->otherBookRequest(); });
  return page;
}

// Each alert answered by its cancel button.
void answerAlert(QVTour& tour) {
  for (const auto& prompt : pf::ui::ModalPrompt::queue()) {
    const int64_t cancel = prompt->cancelButtonIndex();
    if (cancel >= 0 && cancel < int64_t(prompt->buttons().size())) {
      prompt->buttonTapped(prompt->buttons()[size_t(cancel)].get());
    }
  }
  QVTourSettle(tour, "the store");
}

bool openCart(QVTour& tour) {
  auto cart = QVControllerManager::shareManager()->controllerWithClassName("QVShoppingCarViewController");
  if (!cart) return false;
  cart->setHidesBottomBarWhenPushed(true);
  storeTab()->pushViewController_animated(cart, false);
  QVTourSettle(tour, "the store");
  return true;
}

// Books put into the cart as their details' buttons put them.
void fillCart(QVTour& tour) {
  for (int64_t id : {10001, 10002, 10004, 10006}) {
    QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
        "", pf::Value(), pf::Dictionary{{"action", "getBookInfo"}, {"productId", id}},
        [id](pf::net::Request&, const pf::Value& result, const pf::Value&) {
          const pf::Value data = result.dictionary() ? result.dictionary()->get("data") : pf::Value();
          auto detail = QVObject::withDictionary<QVStoreBookInfoModel>(data);
          if (detail && detail->ebook()) {
            QVUtility::addBookIntoCartWith(std::to_string(id), detail->getBookStoreeBookInfo());
          }
        },
        [](pf::net::Request&, const pf::Dictionary&) {});
    QVTourSettle(tour, "the store");
  }
}

QVTourStep step(const char* picture, const char* screen, const char* state, std::function<bool(QVTour&)> show,
                std::function<void(QVTour&, bool)> leave = nullptr, bool needsPrevious = false) {
  return QVTourAction(1, screen, picture, state, std::move(show), std::move(leave), needsPrevious);
}

// A detail page of its own, after the ones before it are popped.
QVTourStep detailStep(const std::shared_ptr<StoreScene>& s, const char* picture, const char* state, int64_t id) {
  return step(
      picture, "QVBookDetailViewController", state,
      [s, id](QVTour& tour) { return s->barImage && showDetail(tour, id) != nullptr; },
      [s](QVTour&, bool) {
        if (s->barImage) popStore();
      });
}

}  // namespace

void registerStoreTour() {
  auto s = std::make_shared<StoreScene>();
  const bool goesOn = true;
  QVTourSteps::add({
      // The catalogue of a seed book (a preface and 24 poems).
      step("17-store-catalog.png", "QVBookCatalogViewController", "a store book's catalogue",
           [](QVTour& tour) {
             auto catalog = storeTab() ? QVControllerManager::shareManager()->controllerWithClassName_parameter(
                                             "QVBookCatalogViewController",
                                             pf::Dictionary{{"productId", "10005"},
                                                            {"bookName", "唐诗三百首（选）(电子书)"},
                                                            {"author", "蘅塘退士 编"}})
                                       : nullptr;
             if (!catalog) {
               tour.report("store catalogue: no screen of class QVBookCatalogViewController in this build");
               return false;
             }
             QVTourTabs()->setSelectedIndex(1);
             QVTourSettle(tour, "the store");
             storeTab()->pushViewController_animated(catalog, false);
             QVTourSettle(tour, "the store");
             return true;
           },
           [](QVTour& tour, bool shown) {
             if (!shown) return;
             popStore();
             QVTourSettle(tour, "the store");
           }),
      // The book detail's cover block, price header and cards as the page
      // will show them: a book on the shelf with reviews (its top, then its
      // reviews), the free book (one green button across the band), a book
      // borrowed onto the shelf (its thirty days).
      step("70-store-detail.png", "QVBookDetailViewController", "a store book's detail: cover, price header and cards",
           [s](QVTour& tour) {
             if (!storeTab()) return false;
             QVTourTabs()->setSelectedIndex(1);
             auto bar = storeTab()->navigationBar();
             s->barImage = bar->backgroundImageForBarMetrics(pf::ui::BarMetrics::Default);
             bar->setBackgroundImage_forBarMetrics(QVUtility::getImage("IPHONE_BG_5"), pf::ui::BarMetrics::Default);
             s->detail = showDetail(tour, 10002);
             return s->detail != nullptr;
           }),
      step("71-store-detail-reviews.png", "QVBookDetailViewController",
           "the book's reviews under the floating price header",
           [s](QVTour& tour) {
             const auto rows = s->detail->rows();
             auto titled = std::find_if(rows.begin(), rows.end(), [](const auto& row) {
               auto title = pf::cast<QVStoreBDTitleStyleCell>(row);
               return title && title->titleLabel()->text() == pf::String("名人推荐");
             });
             if (titled == rows.end()) return false;
             s->detail->tableView()->scrollToRowAtIndexPath_atScrollPosition_animated(
                 pf::ui::IndexPath::forRow_inSection(titled - rows.begin(), 0), pf::ui::TableViewScrollPosition::Top,
                 false);
             QVTourSettle(tour, "the store");
             return true;
           },
           [s](QVTour&, bool) {
             s->detail = nullptr;
             if (s->barImage) popStore();
           },
           goesOn),
      detailStep(s, "72-store-detail-free.png", "the detail of a free book", 10005),
      detailStep(s, "73-store-detail-borrow.png", "the detail of a book borrowed onto the shelf", 10006),
      // The detail's own states: a book the store cannot name, and one put
      // into the cart from its row.
      detailStep(s, "83-store-detail-no-book.png", "a detail whose book the store cannot name", 987654),
      // A detail opened while the bookstore takes the request and never
      // answers: at the request's deadline (the picture waits for it, as it
      // waits for every request) the tip telling of it over the offline
      // state, then the state with its button once the tip has gone.
      step("136-store-detail-held.png", "QVBookDetailViewController",
           "a detail a holding bookstore never answered: the tip at the deadline",
           [s](QVTour& tour) {
             if (!s->barImage) return false;
             tour.steer("fault", {{"action", "getBookInfo"}, {"fault", "stall"}});
             auto page = pf::cast<QVBookDetailViewController>(
                 QVNavigation::openDetailViewControllerWithProductId_From("10004", 0));
             if (!page) return false;
             page->setHidesBottomBarWhenPushed(true);
             storeTab()->pushViewController_animated(page, false);
             s->held = page;
             // The bookstore never answers: the request ends at its deadline
             // and the tip tells of it.
             return QVTourWaitOnClock(tour, "the held request's deadline and its tip", [&] {
               return !page->hasPendingRequest() && page->isShowingTip();
             });
           }),
      step("136-store-detail-held-offline.png", "QVBookDetailViewController",
           "the held detail once the tip has gone: the offline state and its button",
           [s](QVTour& tour) {
             auto page = s->held.lock();
             if (!page) return false;
             // The tip that comes with the state fades first.
             QVTourWaitOnClock(tour, "the held detail's tip gone",
                               [&] { return !page->hasPendingRequest() && !page->isShowingTip(); });
             return page->informationView() != nullptr;
           },
           [s](QVTour& tour, bool) {
             tour.steer("clear", {});
             if (s->held.lock()) popStore();
             s->held.reset();
             QVTourSettle(tour, "the store");
           },
           goesOn),
      step("84-store-detail-in-cart.png", "QVBookDetailViewController", "a book just put into the cart from its detail",
           [s](QVTour& tour) {
             if (!s->barImage) return false;
             auto detail = showDetail(tour, 10003);
             if (!detail || !detail->shareCell()) return false;
             detail->addBookToShoppingCar(detail->shareCell()->shoppingCarBtn().get());
             return QVTourWaitFor(tour, "the cart's reply", [&] { return !detail->hasPendingRequest() && QVTourAtRest(); });
           },
           [s](QVTour& tour, bool shown) {
             if (shown) {
               QVUtility::deleteBooksWithProductID("10003");
               QVShoppingCarBtn::sharedShoppingCarBtn()->updateBundleNumber();
             }
             if (!s->barImage) return;
             popStore();
             storeTab()->navigationBar()->setBackgroundImage_forBarMetrics(*s->barImage, pf::ui::BarMetrics::Default);
             s->barImage.reset();
             QVTourSettle(tour, "the store");
           }),
      // Buying in-app on the store tab: the store asks the person with the
      // book's title and price; with payments switched off the purchase
      // ends at once with its alert. Each alert is answered by its cancel
      // button.
      step("29-store-purchase-prompt.png", "QVPurchasePromptAlert", "the store asks to buy a book",
           [](QVTour& tour) {
             auto tabs = QVTourTabs();
             if (!tabs || tabs->viewControllers().size() <= 1) return false;
             tabs->setSelectedIndex(1);
             QVTourSettle(tour, "the store");
             QVNavigation::IapBuyBookWithProductId_withDelegate_From("10002", nullptr, 7);
             QVTourSettle(tour, "the store");
             return true;
           },
           [](QVTour& tour, bool shown) {
             if (shown) answerAlert(tour);
           }),
      step("30-store-payments-off.png", "QVAlertView", "a purchase with payments switched off",
           [](QVTour& tour) {
             auto local = pf::cast<pf::store::LocalStoreBackend>(pf::store::StoreBackend::defaultBackend());
             if (!local) return false;
             local->setPaymentsAllowed(false);
             QVNavigation::IapBuyBookWithProductId_withDelegate_From("10002", nullptr, 7);
             QVTourSettle(tour, "the store");
             return true;
           },
           [](QVTour& tour, bool shown) {
             if (!shown) return;
             answerAlert(tour);
             pf::cast<pf::store::LocalStoreBackend>(pf::store::StoreBackend::defaultBackend())->setPaymentsAllowed(true);
           },
           goesOn),
      // The shopping cart on the store tab: four books put in from their
      // details, of which the one only lent now leaves on opening; the cart
      // emptied, with its recommendations; the search result's empty form.
      step("52-store-cart.png", "QVShoppingCarViewController", "the shopping cart, three books",
           [s](QVTour& tour) {
             if (storeTab()) {
               QVTourTabs()->setSelectedIndex(1);
               fillCart(tour);
             }
             if (!storeTab() || !openCart(tour)) {
               tour.report("shopping cart: no screen of class QVShoppingCarViewController in this build");
               return false;
             }
             return s->cartOpen = true;
           }),
      step("53-store-cart-empty.png", "QVShoppingCarViewController", "the empty cart and its recommendations",
           [](QVTour& tour) {
             popStore();
             for (const auto& id : QVUtility::getCartBooks().keys()) QVUtility::deleteBooksWithProductID(id);
             openCart(tour);
             return true;
           },
           nullptr, goesOn),
      step("54-store-search-empty.png", "QVGuessYouLikeViewController",
           "a search that found nothing, with recommendations",
           [s](QVTour& tour) {
             popStore();
             // A plain screen below the bar stands for the search result.
             auto host = pf::make<QVBaseViewController>();
             s->host = host;
             host->setEdgesForExtendedLayout(0);
             host->setLeftButton(QVNavigationBarButtonStyleBackWhite);
             host->setTitle_withColor("搜索结果", pf::gfx::Color::whiteColor());
             host->setHidesBottomBarWhenPushed(true);
             storeTab()->pushViewController_animated(host, false);
             QVTourSettle(tour, "the store");
             auto empty = QVControllerManager::shareManager()->controllerWithClassName_parameter(
                 "QVGuessYouLikeViewController", pf::Dictionary{{"guessUlikeType", 0}});
             s->guess = empty;
             if (!empty) return false;
             empty->view()->setFrame(host->view()->bounds());
             host->view()->addSubview(empty->view());
             QVTourSettle(tour, "the store");
             return true;
           },
           [s](QVTour& tour, bool) {
             if (s->cartOpen) {
               popStore();
               QVTourSettle(tour, "the store");
             }
             s->cartOpen = false;
             s->host = s->guess = nullptr;
           },
           goesOn),
  });
}

void registerStoreRoutesTour() {
  // A store list is itself the screen with an opaque bar: after another
  // list, after a see-through bar and from the store's front.
  QVTourStep list;
  list.screen = QVTourAfterOpaqueBar().screen;
  list.parameter = QVTourAfterOpaqueBar().parameter;
  list.tab = 1;
  list.state = "the store's free-today list";
  QVTourSteps::add(QVTourThreeRoutes(list, "124-store-list"));
  // A book's page as the store's pages open it, the tab bar showing.
  QVTourStep detail;
  detail.screen = "QVBookDetailViewController";
  detail.parameter = pf::Value(pf::Dictionary{{"enterFromVCType", 0}, {"productId", pf::String("10002")}});
  detail.tab = 1;
  detail.state = "a store book's page";
  QVTourSteps::add(QVTourThreeRoutes(detail, "125-store-detail"));
}
