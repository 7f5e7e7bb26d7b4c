// QVMoreViewController: the personal tab's root ("个人中心"). A header with
// the avatar and the nickname or a login button, a bar of three counts
// (reading experience, notes, favourites) that open their screens, six
// entries, a messages button with the unread badge (QVNotificationButton)
// and the settings button.
//
// While the tab is on screen it asks for the unread counts at once and then
// every 600 seconds (the public step shared with the launch, then the
// personal count when logged in); the badge shows their sum and tab 3 a
// dot when something new came. A tap on the avatar offers camera and photo
// library; the picture goes up Base64-encoded, halved once when larger
// than 300 KiB.
//
// Every request remembers the login it was sent under: a reply that comes
// after that login ended (or another began) changes nothing. A reply that
// is not a dictionary counts as no answer. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "app/services/qv_image_picker.h"
#include "personal/qv_notification_view_controller.h"
#include "platform/core/data.h"
#include "platform/runtime/timer.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/small_views.h"
#include "ui/qv_menu_sheet.h"

namespace pf {
struct Notification;
}
namespace pf::ui {
class TapGestureRecognizer;
}

// The messages button: a button with a number badge at its top-right
// corner, which takes touches too although it reaches outside the button.
class QVNotificationButton : public pf::ui::Button {
 public:
  static constexpr double kBadgeFontSize = 10;
  std::string className() const override { return "QVNotificationButton"; }
  static pf::Ref<QVNotificationButton> notificationButton();
  // Made on the first call; later calls bring it to the front.
  pf::Ref<pf::ui::BadgeView> badgeView();
  // Null until badgeView() was first called.
  const pf::Ref<pf::ui::BadgeView>& iBadgeView() const { return iBadgeView_; }
  bool pointInside_withEvent(pf::Point point, const pf::ui::Event* event) const override;

 private:
  pf::Ref<pf::ui::BadgeView> iBadgeView_;
};

class QVMoreViewController : public QVBaseViewController,
                             public QVMenuSheetDelegate,
                             public QVNotificationDelegate,
                             public QVImagePickerControllerDelegate {
 public:
  static constexpr double kUnreadInterval = 600;
  static constexpr size_t kMaxUploadBytes = 307200;
  static constexpr long kPersonalTabIndex = 3;
  static constexpr int kFirstEntryTag = 100;
  static constexpr int kExperienceTag = 1000;
  static constexpr int kNoteTag = 1001;
  static constexpr int kCollectionTag = 1002;
  static constexpr const char* kNoCount = "- -";
  static constexpr const char* kUploadFailedTip = "上传失败!";
  static constexpr const char* kCameraTitle = "拍照";
  static constexpr const char* kLibraryTitle = "从相册选择";

  struct Entry {
    const char* caption;
    const char* icon;
  };
  static const std::vector<Entry>& entries();

  std::string className() const override { return "QVMoreViewController"; }
  bool init() override;
  ~QVMoreViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void navigationBarButtonAction(QVNavigationBarButton* button) override;

  void createTopBar();
  void createLeftBarButton();
  void createBgScrolView();
  void createTopInfos();
  void createShandowBar();
  void createEntryButton();

  void buttonClicked(pf::ui::Button* sender);
  void login(pf::ui::Button* sender);
  void headerPhotoTapped(pf::ui::TapGestureRecognizer* recognizer);
  void goToNotificationViewController(pf::ui::Button* sender);
  void goToSetViewController(pf::ui::Button* sender);

  void upLoadUserInfo(const pf::Notification& notification);
  void deleteLoadUserInfo(const pf::Notification& notification);
  void requestData();

  void didClickOnButtonIndex(int64_t index) override;
  void imagePickerController_didFinishPickingMediaWithInfo(QVImagePickerController& picker,
                                                           const pf::Dictionary& info) override;
  void imagePickerControllerDidCancel(QVImagePickerController& picker) override;
  // The picture prepared for its upload (uploadData, Base64) on a
  // background queue, then sent from the main thread, unless the account
  // changed meanwhile.
  void updateHeaderPhoto_andPhotoName(const pf::Data& data, const std::string& name);
  // What goes up for a picture: unchanged up to kMaxUploadBytes, else
  // halved once and encoded again as the name's extension says.
  static pf::Data uploadData(const pf::Data& data, const std::string& name);

  void updateNotificationNum(pf::Timer& timer);

 private:
  // The picked picture encoded (PNG, else JPEG) as updateHeaderPhoto does,
  // all off the main thread.
  void uploadHeaderImage(const pf::Ref<pf::gfx::Image>& image);
  void sendHeaderPhoto(const pf::Data& data, const std::string& name, const std::string& base64);

 public:
  void refleshPublicNotificationNum();
  void refleshAllNotificationNum();
  void refleshPersonNotificationNum();
  void updateNotificationNum() override;

  const pf::Ref<QVNotificationButton>& iButton() const { return iButton_; }
  const pf::Ref<pf::ui::ScrollView>& iBgScrollView() const { return iBgScrollView_; }
  const pf::Ref<pf::ui::ImageView>& iHeaderPhoto() const { return iHeaderPhoto_; }
  const pf::Ref<pf::ui::Button>& iLoginButton() const { return iLoginButton_; }
  const pf::Ref<pf::ui::Label>& iNicNameLabel() const { return iNicNameLabel_; }
  const pf::Ref<pf::ui::Label>& iExperienceLabel() const { return iExperienceLabel_; }
  const pf::Ref<pf::ui::Label>& iNoteLabel() const { return iNoteLabel_; }
  const pf::Ref<pf::ui::Label>& iCollectionLabel() const { return iCollectionLabel_; }
  const pf::Ref<QVMenuSheet>& actionSheet() const { return actionSheet_; }
  const pf::Ref<pf::Timer>& iNotificationUpdateTimer() const { return iNotificationUpdateTimer_; }
  // The six entry buttons, by tag order.
  std::vector<pf::Ref<pf::ui::Button>> entryButtons() const;
  // The badge's text; "" when there is none or it is hidden.
  std::string badgeText() const;

 private:
  // The login a request is sent under: the token while logged in, else "".
  static std::string session();
  void showBadge(int64_t count);
  void showTabDot();
  void showLoggedIn();
  // The account's picture as its figures name it: a web address other than
  // the one kept replaces it (a picture sent by an earlier run whose answer
  // never came is the account's all the same).
  void followHeaderPhoto(const pf::Value& address);
  void publicStep(bool thenPersonal);
  void openEntry(const pf::Ref<pf::ui::ViewController>& controller);

  pf::Ref<QVNotificationButton> iButton_;
  pf::Ref<pf::ui::ScrollView> iBgScrollView_;
  pf::Ref<pf::ui::ImageView> iHeaderPhoto_;
  pf::Ref<pf::ui::Button> iLoginButton_;
  pf::Ref<pf::ui::Label> iNicNameLabel_;
  pf::Ref<pf::ui::Label> iExperienceLabel_;
  pf::Ref<pf::ui::Label> iNoteLabel_;
  pf::Ref<pf::ui::Label> iCollectionLabel_;
  pf::Ref<QVMenuSheet> actionSheet_;
  std::vector<QVImagePickerSourceType> menuSources_;  // of actionSheet_, by option
  pf::Ref<pf::Timer> iNotificationUpdateTimer_;
  pf::Ref<pf::ui::View> entryPanel_;
  // Counts the uploads begun and ended: figures asked for before the latest
  // one may name the picture it replaced.
  uint64_t photoUploads_ = 0;
};
