// QVSearchBaseViewController: the store's search screen. A search field in
// the navigation bar and, below it, one list of tips: the words searched
// before (history mode, blank field) or the words the bookstore suggests for
// the text (suggestion mode, "searchRelation", ten words). A tip, the return
// key or the bar's search button searches: doSearch adds the word to the
// history and pushes a QVSearchResultViewController for it; the result
// screen searches in place instead.
//
// A suggestion reply counts only while its key is still the field's text and
// the list is in suggestion mode: replies come in any order, and a late one
// must not lay old words over the history. The history lives in the file of
// qv_search_history (loaded on each appearance). The shared cart button
// sits at the bottom right. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "app/screens/qv_table_view_controller.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "store/qv_shopping_car_btn.h"

class QVSearchTipWordTableViewCell : public pf::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "SearchTipWordCell_ID";
  static constexpr const char* kLineImage = "IPHONE_SEARCH_HISTORYLINE";

  std::string className() const override { return "QVSearchTipWordTableViewCell"; }
  bool initWithFrame(const pf::Rect& frame) override;
  void layoutSubviews() override;

  bool isHistoryNotRalationWord() const { return isHistory_; }
  // History rows hide the count; the row is laid out at once.
  void setIsHistoryNotRalationWord(bool history);

  const pf::Ref<pf::ui::Label>& wordLabel() const { return wordLabel_; }
  const pf::Ref<pf::ui::Label>& countLabel() const { return countLabel_; }
  const pf::Ref<pf::ui::ImageView>& lineView() const { return lineView_; }

 private:
  bool isHistory_ = true;
  pf::Ref<pf::ui::Label> wordLabel_;
  pf::Ref<pf::ui::Label> countLabel_;
  pf::Ref<pf::ui::ImageView> lineView_;
};

class QVSearchBaseViewController : public QVTableViewController,
                                   public pf::ui::TextFieldDelegate,
                                   public QVShoppingCarBtnEventCallBack {
 public:
  static constexpr const char* kPlaceholder = "按书名/作者/出版社搜索";
  static constexpr const char* kEmptyAlert = "输入不能为空";
  static constexpr const char* kHistoryTitle = "搜索历史";
  static constexpr const char* kClearHistoryTitle = "清空历史";
  static constexpr const char* kCountFormat = "约 %@ 个结果";
  static constexpr const char* kClearImage = "QV_SEARCH_CLEAR";
  static constexpr const char* kRelationRequestKey = "kRequestGetRelationWords";
  static constexpr const char* kRelationPageSize = "10";
  static constexpr const char* kSearchEvent = "search";
  static constexpr const char* kPushNotification = "QVNotificationName_BookStore_PushViewController";
  static constexpr double kRowHeight = 40;
  static constexpr double kHeaderHeight = 40;
  static constexpr double kFieldHeight = 29;
  static constexpr double kCartMargin = 15;
  // What a bar button takes on each side of the bar.
  static constexpr double kBarButtonRoom = 44;

  ~QVSearchBaseViewController() override;
  std::string className() const override { return "QVSearchBaseViewController"; }
  bool init() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void layoutControllerView(const pf::Rect& rect) override;
  void navigationBarButtonAction(QVNavigationBarButton* button) override;

  // -- Searching.
  virtual void doSearch(const pf::String& text);
  void addSearchWordToHistory(const pf::String& word);
  void removeAllSearchHistory();
  // Loads the history file and reloads the tips.
  void updateSearchHistoryArray();
  void getRelationWordRequest(const pf::String& text);
  void updateTipTableView();

  // -- The field.
  std::optional<bool> textFieldShouldBeginEditing(pf::ui::TextField& field) override;
  std::optional<bool> textFieldShouldReturn(pf::ui::TextField& field) override;
  void textFieldDidEndEditing(pf::ui::TextField& field) override {}
  void textFieldValueChanged(pf::ui::Control* sender);
  void clearButtonClicked(pf::ui::Control* sender);

  // -- The tips.
  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override {
    return kRowHeight;
  }
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;

  void shoppingCarButtonClicked(QVShoppingCarBtn& button) override;

  const pf::Ref<pf::ui::TextField>& searchTextField() const { return searchTextField_; }
  const pf::Ref<pf::ui::Button>& clearButton() const { return clearButton_; }
  const pf::Ref<pf::ui::View>& clearButtonContainer() const { return clearContainer_; }
  const pf::Ref<pf::ui::View>& topHistoryTipView() const { return topHistoryTipView_; }
  const std::vector<pf::String>& historyWordsArray() const { return historyWordsArray_; }
  const std::vector<pf::Dictionary>& relationWordsArray() const { return relationWordsArray_; }
  bool isHistoryNotRalationWord() const { return isHistoryNotRalationWord_; }
  void setIsHistoryNotRalationWord(bool history);
  double currentKeyboardHeight() const { return currentKeyboardHeight_; }
  // Whether the tip list lies in front of the screen's other views.
  bool tipsInFront();

 protected:
  // Brings the tips in front of, or sends them behind, the other views.
  void showTips(bool front);
  // The mode for the field's text (see the header comment); asks for
  // suggestions when there is text.
  void decideTipMode();
  void updateClearButton();
  void placeShoppingCarButton();
  // The shared cart button onto this screen, this screen its delegate.
  void takeShoppingCarButton();
  void keyboardWillChangeFrame(const pf::Notification& notification);
  void applyRelationReply(const pf::String& key, const pf::Value& reply);

 private:
  pf::Ref<pf::ui::TextField> searchTextField_;
  pf::Ref<pf::ui::Button> clearButton_;
  pf::Ref<pf::ui::View> clearContainer_;
  pf::Ref<pf::ui::View> topHistoryTipView_;
  std::vector<pf::String> historyWordsArray_;
  std::vector<pf::Dictionary> relationWordsArray_;
  bool isHistoryNotRalationWord_ = true;
  double currentKeyboardHeight_ = 0;
  bool observingKeyboard_ = false;
};
