// pf::LocalNotificationCenter: notifications the application shows the user
// itself, without a server.
//
// A desktop has no notification banner of the phone's kind, so presenting
// one records it (and logs its body): tests and the desktop shell read what
// was shown from presentedNotifications(). Scheduled notifications are not
// needed by any caller yet. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/value.h"

namespace pf {

struct LocalNotification {
  static constexpr const char* kDefaultSoundName = "UILocalNotificationDefaultSoundName";

  std::string alertBody;
  std::string alertAction;  // the title of the action that opens the application
  std::string soundName;    // empty: silent
  Dictionary userInfo;      // empty: none
};

class LocalNotificationCenter {
 public:
  static std::shared_ptr<LocalNotificationCenter> sharedCenter();

  void presentLocalNotificationNow(const LocalNotification& notification);
  const std::vector<LocalNotification>& presentedNotifications() const { return presented_; }

 private:
  std::vector<LocalNotification> presented_;
};

}  // namespace pf
