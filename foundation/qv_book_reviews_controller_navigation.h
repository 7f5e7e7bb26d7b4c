// QVBookReviewsControllerNavigation: which review pages are open in the
// current chain of screens, so that a link does not open a page the user is
// already on behind the current one.
//
// The review screens record themselves while open: the list of more reviews
// of a book by its product id, a review's detail by the review's id, a
// person page by the user's id, and the store's book detail by its product
// id when the community opened it. Ids are compared by their text form, so
// the number 42 and the text "42" are the same id. A page open twice is
// recorded twice and stays recorded until both have closed.
//
// Each page closes its own entry by id rather than "the last one": with the
// tabs each holding a chain of screens, the last page recorded is often not
// the one closing, and dropping it would let a review still open in one tab
// be opened again in another while the closed one stayed blocked for good.
//
// Every change of the review details is written to the log as the list of
// those open. Main thread only.
#pragma once

#include <map>
#include <string>

#include "platform/core/object.h"
#include "platform/core/value.h"

class QVBookReviewsControllerNavigation : public pf::Object {
 public:
  static constexpr const char* kSharedName = "QVBookReviewsControllerNavigation.default";
  // Posted once the server took a review of the user's (the book's
  // "productId" in the user info), so every page that shows the book's
  // rating or reviews, the store's among them, asks for them again.
  static constexpr const char* kReviewPublishedNotification = "QVBookReviewsDidPublishNotification";

  enum class Page { MoreReviews, ReviewDetail, Person, BookDetail };

  static pf::Ref<QVBookReviewsControllerNavigation> defaultNavigation();
  std::string className() const override { return "QVBookReviewsControllerNavigation"; }

  // NO while the page of that id is open.
  bool canPushWithProductId(const pf::Value& productId) const;
  bool canPushWithReviewId(const pf::Value& reviewId) const;
  bool canPushWithWithUserId(const pf::Value& userId) const;
  bool canPushBookWithProductId(const pf::Value& productId) const;

  // A screen opens and closes: nil ids are not recorded.
  void pageDidOpen(Page page, const pf::Value& id);
  void pageDidClose(Page page, const pf::Value& id);
  // Forgets every page (the chain was dropped as a whole).
  void removeAllPages();

 private:
  bool isOpen(Page page, const pf::Value& id) const;
  void logReviewDetails() const;
  // Per kind of page: each id's text form and how many pages of it are open.
  std::map<Page, std::map<std::string, int>> open_;
};
