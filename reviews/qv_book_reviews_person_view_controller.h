// The person page: what one member did in the community, as three timeline
// lists under a tab bar (published, replied, praised).
//
// QVBookReviewsPersonContainerViewController is the user's own page when it
// has no iUserId or the logged-in user's id, another member's page
// otherwise. Titles: "我的书评" for the own page opened with code 18, else
// "我的状态"; "TA的状态" for a member. Logged out, the own page shows only the
// login prompt (information view 4, offset -44); a login builds the tab bar
// ("我" or "TA" before the tab titles) and selects tab 1, a logout drops the
// tab bar and every list and shows the prompt again. List pages are made on
// their first choice and kept; QVBookReviewsControllerManager slides them
// (a higher tab slides in, a lower one is uncovered).
//
// Embedded in the reviews home (iScrollMonitorDelegate set) the page does
// not record itself; stand-alone it records the member (or the logged-in
// user) as an open person page at most once at a time and closes exactly the
// entry it recorded, on logout and when it goes.
//
// The lists (QVBookReviewsPersonViewController and its three kinds) ask with
// "selfType" 0 and "referType" "mine" for the own page and with "selfType" 1,
// "custId" and no token for a member, "referType" following the opener code.
// A refusal with code "1" empties the list and asks for a login. A card opens
// the review's detail unless it is open up the chain.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/view.h"
#include "reviews/qv_book_reviews_controller_manager.h"
#include "reviews/qv_book_reviews_person_cells.h"
#include "reviews/qv_book_reviews_sub_base_view_controller.h"
#include "ui/qv_book_reviews_superscript.h"

// Whether a page of `userId` (nil: the own page) is the logged-in user's.
bool QVBookReviewsPersonIsMe(const pf::Value& userId);

class QVBookReviewsPersonViewController : public QVBookReviewsSubBaseViewController,
                                          public QVBookReviewsPersonCellDelegate {
 public:
  static constexpr unsigned kEnterFromPerson = 11;
  static constexpr const char* kNotLoggedInCode = "1";

  ~QVBookReviewsPersonViewController() override;
  std::string className() const override { return "QVBookReviewsPersonViewController"; }
  void viewDidLoad() override;
  unsigned enterFromVCType() override { return kEnterFromPerson; }

  // -- The list base's hooks.
  std::string dataManagerClassName() override { return "QVBookReviewsPersonManager"; }
  std::optional<std::string> cellClassNameWithSection(int64_t) override { return "QVBookReviewsPersonCell"; }
  pf::Ref<QVServiceParam> paramWithLoadDataType(uint32_t loadType) override;
  bool isChildControllerWithManulLayoutView() override { return true; }
  bool allSectionComputPosition() override { return true; }
  void beforeTableViewReloadData() override;
  void endWoring(uint32_t loadType) override;
  void informationView_informationType(QVInformationView& view, unsigned type) override;
  std::optional<pf::String> tipsWithInformationType(unsigned type) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView&, const pf::ui::IndexPath&) override {}
  pf::Ref<pf::ui::View> tableView_viewForHeaderInSection(pf::ui::TableView& table, int64_t section) override;
  std::optional<double> tableView_heightForHeaderInSection(pf::ui::TableView& table, int64_t section) override;
  void bookReviewsPersonCell_area(QVBookReviewsPersonCell& cell, unsigned area) override;

  // The "referType" a member's list sends for the opener code.
  static std::string referTypeWithFrom(const pf::Value& from);

  const pf::Value& iUserId() const { return iUserId_; }
  void setIUserId(const pf::Value& userId) { iUserId_ = userId; }
  bool isMe() const { return QVBookReviewsPersonIsMe(iUserId_); }
  const pf::Ref<pf::ui::View>& timelineView() const { return timelineView_; }
  // The header kept for a section, if made.
  pf::Ref<QVBookReviewsPersonGroupView> groupView(int64_t section) const;

 protected:
  // The kind's action and empty texts; none for the base.
  virtual const char* actionName() const { return ""; }
  virtual const char* emptyTextMine() const { return ""; }
  virtual const char* emptyTextOther() const { return ""; }

 private:
  void inner_BeforeTableViewLoadData();
  void inner_ShowLoginView();
  void inner_PresentLogin();
  void didLogin(const pf::Notification&);
  void didLogout(const pf::Notification&);
  size_t groupCount() const;

  pf::Value iUserId_;  // number
  pf::Ref<pf::ui::View> timelineView_;
  std::map<int64_t, pf::Ref<QVBookReviewsPersonGroupView>> groupViews_;
};

class QVBookReviewsPersonSendedViewController : public QVBookReviewsPersonViewController {
 public:
  std::string className() const override { return "QVBookReviewsPersonSendedViewController"; }
  std::string dataManagerClassName() override { return "QVBookReviewsPersonSendedManager"; }

 protected:
  const char* actionName() const override { return "bookReviewPublishList"; }
  const char* emptyTextMine() const override { return "你没有发表过书评"; }
  const char* emptyTextOther() const override { return "TA没有发表过书评"; }
};

class QVBookReviewsPersonRepliedViewController : public QVBookReviewsPersonViewController {
 public:
  std::string className() const override { return "QVBookReviewsPersonRepliedViewController"; }
  std::string dataManagerClassName() override { return "QVBookReviewsPersonReplyManager"; }

 protected:
  const char* actionName() const override { return "bookReviewReplyList"; }
  const char* emptyTextMine() const override { return "你没有回复过书评"; }
  const char* emptyTextOther() const override { return "TA没有回复过书评"; }
};

class QVBookReviewsPersonPraisedViewController : public QVBookReviewsPersonViewController {
 public:
  std::string className() const override { return "QVBookReviewsPersonPraisedViewController"; }
  std::string dataManagerClassName() override { return "QVBookReviewsPersonPraiseManager"; }

 protected:
  const char* actionName() const override { return "bookReviewPraiseList"; }
  const char* emptyTextMine() const override { return "你没有赞过书评"; }
  const char* emptyTextOther() const override { return "TA没有赞过书评"; }
};

// A tab of the bar: its number, a count badge (hidden until given a count)
// and the width its title needs.
class QVBookReviewsPersonToolInnerButton : public pf::ui::Button {
 public:
  std::string className() const override { return "QVBookReviewsPersonToolInnerButton"; }
  static pf::Ref<QVBookReviewsPersonToolInnerButton> buttonWithNumber(unsigned number);
  void setTitle(const pf::String& title);
  void setSelected(bool selected) override;
  void layoutSubviews() override;

  unsigned button() const { return button_; }
  const pf::Ref<QVBookReviewsSuperscript>& superscript() const { return superscript_; }
  double defaultWidth() const { return defaultWidth_; }

 private:
  unsigned button_ = 0;
  pf::Ref<QVBookReviewsSuperscript> superscript_;
  double defaultWidth_ = 0;
};

class QVBookReviewsPersonToolView;

class QVBookReviewsPersonToolViewDelegate {
 public:
  virtual ~QVBookReviewsPersonToolViewDelegate() = default;
  virtual void bookReviewsPersonToolView_withButton(QVBookReviewsPersonToolView& view, unsigned button) {}
};

class QVBookReviewsPersonToolView : public pf::ui::View {
 public:
  static constexpr double kToolHeight = 40;
  static constexpr double kBarWidth = 70;
  static constexpr double kBarHeight = 2;
  static constexpr double kSelectSeconds = 0.3;

  std::string className() const override { return "QVBookReviewsPersonToolView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookReviewsPersonToolView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBookReviewsPersonToolView>(&QVBookReviewsPersonToolView::initWithFrame, frame);
  }
  static double toolHeight() { return kToolHeight; }
  // "%@发布的", "%@回复的", "%@赞过的" with the prefix; "" for another tab.
  pf::String inner_TitleWithButton(unsigned button) const;
  void layoutSubviews() override;
  void inner_ButtonAction(pf::ui::Control* sender);
  // Animated: as a tap on the tab. Otherwise the tab becomes current and the
  // delegate hears of it without any animation.
  void setSelectedButton_animate(unsigned button, bool animate);
  void setSelectedButton_superscript(unsigned button, unsigned count);

  pf::Weak<QVBookReviewsPersonToolViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVBookReviewsPersonToolViewDelegate>& delegate) { delegate_ = delegate; }
  const std::vector<pf::Ref<QVBookReviewsPersonToolInnerButton>>& buttons() const { return buttons_; }
  unsigned currentButton() const { return currentButton_; }
  const pf::String& iPersonPrefix() const { return iPersonPrefix_; }
  void setIPersonPrefix(const pf::String& prefix) { iPersonPrefix_ = prefix; }
  const pf::Ref<pf::ui::View>& selectedView() const { return selectedView_; }

 private:
  pf::Ref<QVBookReviewsPersonToolInnerButton> buttonOf(unsigned number) const;
  pf::Rect barFrameUnder(const pf::ui::View& button) const;
  void selectOnly(unsigned number);
  void tellDelegate();

  pf::Weak<QVBookReviewsPersonToolViewDelegate> delegate_;
  std::vector<pf::Ref<QVBookReviewsPersonToolInnerButton>> buttons_;
  unsigned currentButton_ = 0;
  pf::String iPersonPrefix_{"我"};
  pf::Ref<pf::ui::View> selectedView_;
  pf::Ref<pf::ui::View> seperatorView_;
};

class QVBookReviewsPersonContainerViewController : public QVViewController,
                                                   public QVBookReviewsPersonToolViewDelegate {
 public:
  static constexpr int64_t kFromPersonalCenter = 18;
  static constexpr const char* kTitlePersonalCenter = "我的书评";
  static constexpr const char* kTitleMine = "我的状态";
  static constexpr const char* kTitleOther = "TA的状态";
  static constexpr const char* kLoginTip = "登录之后，享受更多精彩";
  static constexpr double kLoginTipOffset = -44;
  static constexpr int kLoginForm = 11;

  ~QVBookReviewsPersonContainerViewController() override;
  std::string className() const override { return "QVBookReviewsPersonContainerViewController"; }
  bool init() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void layoutControllerView(const pf::Rect& rect) override;
  void navigationBarButtonAction(QVNavigationBarButton* button) override;
  void informationView_informationType(QVInformationView& view, unsigned type) override;
  void bookReviewsPersonToolView_withButton(QVBookReviewsPersonToolView& view, unsigned button) override;

  const pf::Value& iUserId() const { return iUserId_; }
  void setIUserId(const pf::Value& userId) { iUserId_ = userId; }
  pf::Weak<QVScrollMonitorDelegate> iScrollMonitorDelegate() const { return iScrollMonitorDelegate_; }
  void setIScrollMonitorDelegate(const pf::Weak<QVScrollMonitorDelegate>& delegate) {
    iScrollMonitorDelegate_ = delegate;
  }
  bool inner_IsMe() const { return QVBookReviewsPersonIsMe(iUserId_); }
  const pf::Ref<QVBookReviewsPersonToolView>& toolView() const { return toolView_; }
  const pf::Ref<pf::ui::View>& containerView() const { return containerView_; }
  const pf::Ref<QVBookReviewsControllerManager>& controllerManager() const { return controllerManager_; }
  const std::map<unsigned, pf::Ref<QVBookReviewsPersonViewController>>& controllers() const { return controllers_; }
  pf::Ref<QVBookReviewsPersonViewController> selectedController() const { return selectedController_; }

 private:
  bool embedded() const { return !iScrollMonitorDelegate_.expired(); }
  void inner_InitializeToolAndControllers(bool me);
  void inner_RemoveToolAndControllers();
  void fitPagesToContainer();
  void showLoginPrompt();
  void recordOpen();
  void closeRecord();
  void didLogin(const pf::Notification&);
  void didLogout(const pf::Notification&);

  pf::Value iUserId_;
  pf::Weak<QVScrollMonitorDelegate> iScrollMonitorDelegate_;
  pf::Ref<QVBookReviewsPersonToolView> toolView_;
  pf::Ref<pf::ui::View> containerView_;
  pf::Ref<QVBookReviewsControllerManager> controllerManager_;
  std::map<unsigned, pf::Ref<QVBookReviewsPersonViewController>> controllers_;
  pf::Ref<QVBookReviewsPersonViewController> selectedController_;
  // The id recorded as an open person page, while one is.
  std::optional<pf::Value> recorded_;
  bool observing_ = false;
};

void registerBookReviewsPersonViewControllerClasses();
