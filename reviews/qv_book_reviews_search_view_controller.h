// The review search: a keyword field in the navigation bar over two lists
// that take turns in the page's container.
//
// QVBookReviewsAssociativeWordViewController suggests words for every change
// of the text as typed ("searchRelation", ten words): each change cancels
// the request in flight, so only the latest text fills the list; an empty
// text empties it without asking. A failed request leaves what it showed.
//
// QVBookReviewsSearchResultViewController lists the reviews found for a
// keyword ("bookReviewSearch", one page, no sort type). A new search cancels
// the one in flight and empties the list first. Without results it shows
// "我们已掘地三尺，目前还未找到…"; a refusal shows the server's message for
// three seconds, a transport failure the system error tip. A row opens the
// review's detail, its "更多书评" all reviews of its book, unless that page is
// already open further up the chain.
//
// QVBookReviewsSearchViewController, the page: typing brings the
// suggestions to the front and asks for them, and shows its own clear
// button while the text holds more than blanks; the return key searches the
// trimmed text ("输入不能为空" for none); a suggestion searches its word and
// leaves the field as typed. The keyboard goes when results show and when
// the result list is dragged.
//
// Completions hold their list weakly. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "app/screens/qv_base_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/text_field.h"
#include "reviews/qv_book_reviews_search_cells.h"
#include "reviews/qv_book_reviews_table_view_controller.h"

class QVBookReviewsAssociativeWordViewController;
class QVBookReviewsSearchResultViewController;

class QVBookReviewsAssociativeWordViewControllerDelegate {
 public:
  virtual ~QVBookReviewsAssociativeWordViewControllerDelegate() = default;
  // A suggestion was tapped; `keyWord` is its name.
  virtual void bookReviewsAssociativeWordViewController_withData_withKeyWord(
      QVBookReviewsAssociativeWordViewController& list, const pf::Value& data, const pf::String& keyWord) {}
};

class QVBookReviewsSearchResultViewControllerDelegate {
 public:
  virtual ~QVBookReviewsSearchResultViewControllerDelegate() = default;
  // A search ended (in any way), or the user started dragging the results.
  virtual void bookReviewsSearchResultControllerDidShowResult(QVBookReviewsSearchResultViewController& list) {}
};

class QVBookReviewsAssociativeWordViewController : public QVBookReviewsDataTableViewController {
 public:
  static constexpr const char* kListKey = "searchwords";
  static constexpr const char* kPageSize = "10";

  std::string className() const override { return "QVBookReviewsAssociativeWordViewController"; }
  // Keeps the words asked for (kPageSize) of each reply.
  std::string dataManagerClassName() override { return "QVBookReviewsSearchWordDataManager"; }
  void viewDidLoad() override;
  std::optional<std::string> cellClassNameWithSection(int64_t) override { return "QVBookReviewsSearchWordsCell"; }

  // Asks for the suggestions of `word` as it is; nil or empty empties the
  // list without a request.
  void setWord(const pf::String& word);
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;

  pf::Weak<QVBookReviewsAssociativeWordViewControllerDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVBookReviewsAssociativeWordViewControllerDelegate>& d) { iDelegate_ = d; }

 private:
  pf::Weak<QVBookReviewsAssociativeWordViewControllerDelegate> iDelegate_;
};

class QVBookReviewsSearchResultViewController : public QVBookReviewsDataTableViewController,
                                                public QVBookReviewsSearchResultCellDelegate {
 public:
  static constexpr const char* kListKey = "bookReviews";
  static constexpr const char* kNoResultTip = "我们已掘地三尺，目前还未找到…";
  static constexpr double kNoResultOffsetTop = 64;
  static constexpr double kMessageSeconds = 3.0;

  std::string className() const override { return "QVBookReviewsSearchResultViewController"; }
  void viewDidLoad() override;
  std::string dataManagerClassName() override { return "QVBookReviewsSearchResultDataManager"; }
  std::optional<std::string> cellClassNameWithSection(int64_t) override { return "QVBookReviewsSearchResultCell"; }

  // Searches `word` (already trimmed by the page).
  void setWord(const pf::String& word);
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;
  void scrollViewWillBeginDragging(pf::ui::ScrollView& scrollView) override;
  void bookReviewsSearchResultCell_area(QVBookReviewsSearchResultCell& cell, unsigned area) override;

  pf::Weak<QVBookReviewsSearchResultViewControllerDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVBookReviewsSearchResultViewControllerDelegate>& d) { iDelegate_ = d; }
  // "iDelegate", as the page sets it by key path (held weakly).
  bool setValueForUndefinedKey(const pf::Value& value, std::string_view key) override;

 private:
  void searchCompleted(uint32_t state);
  void tellShown();

  pf::Weak<QVBookReviewsSearchResultViewControllerDelegate> iDelegate_;
};

class QVBookReviewsSearchViewController : public QVBaseViewController,
                                          public pf::ui::TextFieldDelegate,
                                          public QVBookReviewsAssociativeWordViewControllerDelegate,
                                          public QVBookReviewsSearchResultViewControllerDelegate {
 public:
  enum Type : int64_t { kTypeWords = 0, kTypeResults = 1 };
  static constexpr const char* kPlaceholder = "请输入作者或书名";
  static constexpr const char* kEmptyAlert = "输入不能为空";
  static constexpr const char* kClearImage = "QV_SEARCH_CLEAR";
  static constexpr double kFieldHeight = 29;
  // What a bar button takes on each side of the bar.
  static constexpr double kBarButtonRoom = 44;

  ~QVBookReviewsSearchViewController() override;
  std::string className() const override { return "QVBookReviewsSearchViewController"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // The field asks for the keyboard when the page is made; a page made
  // before it reached the window gets it now, once.
  void viewDidAppear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void layoutControllerView(const pf::Rect& rect) override;
  void navigationBarButtonAction(QVNavigationBarButton* button) override;

  // The child list of the type, made on first use; null for another type.
  pf::Ref<QVBookReviewsDataTableViewController> inner_ControllerWithType(int64_t type);
  void inner_TextFieldValueChanged(pf::ui::Control* sender);
  void inner_ClearAction(pf::ui::Control* sender);
  void inner_ShowSearchResultControllerWithKeyword(const pf::String& keyword);

  std::optional<bool> textFieldShouldReturn(pf::ui::TextField& field) override;
  void bookReviewsAssociativeWordViewController_withData_withKeyWord(QVBookReviewsAssociativeWordViewController& list,
                                                                      const pf::Value& data,
                                                                      const pf::String& keyWord) override;
  void bookReviewsSearchResultControllerDidShowResult(QVBookReviewsSearchResultViewController& list) override;

  const pf::Ref<pf::ui::TextField>& textField() const { return textField_; }
  const pf::Ref<pf::ui::View>& contentView() const { return contentView_; }
  const pf::Ref<pf::ui::View>& containerView() const { return containerView_; }
  const std::map<int64_t, pf::Ref<QVBookReviewsDataTableViewController>>& controllers() const { return controllers_; }
  const pf::Ref<pf::ui::Button>& clearButton() const { return clearButton_; }
  const pf::Ref<pf::ui::View>& clearContainerView() const { return clearContainerView_; }

 private:
  // Puts the list's view in front in the container.
  void bringToFront(const pf::Ref<QVBookReviewsDataTableViewController>& list);
  void styleNavigationBar();

  pf::Ref<pf::ui::TextField> textField_;
  pf::Ref<pf::ui::View> contentView_;
  pf::Ref<pf::ui::View> containerView_;
  std::map<int64_t, pf::Ref<QVBookReviewsDataTableViewController>> controllers_;
  pf::Ref<pf::ui::Button> clearButton_;
  pf::Ref<pf::ui::View> clearContainerView_;
  bool heldProperty_ = false;
  bool appeared_ = false;
};

void registerBookReviewsSearchViewControllerClasses();
