#include "reviews/reviews_tour.h"

#include "app/screens/qv_tour.h"
#include "platform/core/pf_string.h"

void registerReviewsTour() {
  QVTourStep person;
  person.screen = "QVBookReviewsPersonContainerViewController";
  person.parameter = pf::Value(pf::Dictionary{{"iUserId", int64_t{900001}}, {"iFrom", 9}});
  person.tab = 2;
  person.state = "a member's page";
  QVTourSteps::add(QVTourThreeRoutes(person, "128-reviews-person"));
  QVTourStep more;
  more.screen = "QVBookReviewsMoreViewController";
  more.parameter = pf::Value(pf::Dictionary{{"iProductId", pf::String("10001")}});
  more.tab = 2;
  more.state = "all reviews of a book";
  QVTourSteps::add(QVTourThreeRoutes(more, "129-reviews-more"));
}
