// QVSearchResultViewController: the books found for a keyword, a store book
// list page in the search style laid over the screen, below the search
// field of QVSearchBaseViewController. When the list finds nothing the
// guess-you-like view (empty-search form, four books) covers it; a further
// search on this screen searches in place and brings the list back.
//
// The screen listens for its own list's empty-result notification while it
// is shown, and again on every appearance: after coming back from a book's
// detail an empty search still shows the recommendations. Main thread only.
#pragma once

#include "store/purchase/qv_guess_you_like_view_controller.h"
#include "store/qv_store_book_list_view_controller.h"
#include "store/web/qv_search_base_view_controller.h"

class QVSearchResultViewController : public QVSearchBaseViewController {
 public:
  std::string className() const override { return "QVSearchResultViewController"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void layoutControllerView(const pf::Rect& rect) override;

  const pf::String& keyWordSearch() const { return keyWordSearch_; }
  void setKeyWordSearch(const pf::String& keyword) { keyWordSearch_ = keyword; }

  // Searches in place.
  void doSearch(const pf::String& text) override;
  void showGussYouLikeView();

  const pf::Ref<QVStoreBookListViewController>& resultList() const { return resultList_; }
  const pf::Ref<QVGuessYouLikeViewController>& guessYouLike() const { return guessYouLike_; }
  // Whether the guess-you-like view lies above the result list.
  bool showsGuessYouLike();

 private:
  void searchResultIsEmpty(const pf::Notification& notification);

  pf::String keyWordSearch_;
  pf::Ref<QVStoreBookListViewController> resultList_;
  pf::Ref<QVGuessYouLikeViewController> guessYouLike_;
};
