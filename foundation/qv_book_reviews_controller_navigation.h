// QVBookReviewsControllerNavigation: which review pages are open in the
// current chain of screens, so that a link does not open a page the user is
// already on behind the current one.
//
// The review screens record themselves while open: the list of more reviews
// of a book by its product id, a review's detail by the review's id, a
// person page by the user's id. Ids are compared by their text form, so the
// number 42 and the text "42" are the same id. A page open twice is recorded
// twice and stays recorded until both have closed. Main thread only.
#pragma once

#include <map>
#include <string>

#include "platform/core/object.h"
#include "platform/core/value.h"

class QVBookReviewsControllerNavigation : public pf::Object {
 public:
  static constexpr const char* kSharedName = "QVBookReviewsControllerNavigation.default";

  enum class Page { MoreReviews, ReviewDetail, Person };

  static pf::Ref<QVBookReviewsControllerNavigation> defaultNavigation();
  std::string className() const override { return "QVBookReviewsControllerNavigation"; }

  // NO while the page of that id is open.
  bool canPushWithProductId(const pf::Value& productId) const;
  bool canPushWithReviewId(const pf::Value& reviewId) const;
  bool canPushWithWithUserId(const pf::Value& userId) const;

  // A screen opens and closes: nil ids are not recorded.
  void pageDidOpen(Page page, const pf::Value& id);
  void pageDidClose(Page page, const pf::Value& id);
  // Forgets every page (the chain was dropped as a whole).
  void removeAllPages();

 private:
  bool isOpen(Page page, const pf::Value& id) const;
  // Per kind of page: each id's text form and how many pages of it are open.
  std::map<Page, std::map<std::string, int>> open_;
};
