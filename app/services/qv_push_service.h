// Remote notifications: registering the device for pushes and delivering
// the payloads the bookstore's push service sends.
//
// The application's delegate takes part by also being a
// QVRemoteNotificationDelegate; the service finds it through the
// application object. The registered service is, until another is set, a
// stand-in that records every call (QVStandIn) and answers a registration
// from the "push" member of the stand-in answers, on the main queue after
// the call returns, as the system would:
//   "deviceToken": hexadecimal text  -> didRegister... with those bytes
//   "failure": text                  -> didFailToRegister... with that message
//   neither                          -> no answer at all
// Payloads come from tests and the desktop shell through deliver().
// Main thread.
#pragma once

#include <memory>
#include <optional>

#include "platform/core/data.h"
#include "platform/core/error.h"
#include "platform/core/value.h"
#include "platform/system/application.h"

class QVRemoteNotificationDelegate {
 public:
  virtual ~QVRemoteNotificationDelegate() = default;
  virtual void application_didRegisterForRemoteNotificationsWithDeviceToken(
      pf::Application& application, const pf::Data& deviceToken) {}
  virtual void application_didFailToRegisterForRemoteNotificationsWithError(
      pf::Application& application, const pf::Error& error) {}
  // `state`: the application's state as the push arrived; Inactive when
  // the user opened the application by tapping the notification.
  virtual void application_didReceiveRemoteNotification(pf::Application& application,
                                                        const pf::Dictionary& userInfo,
                                                        pf::ApplicationState state) {}
};

// The notification types of a registration, as a mask.
enum QVRemoteNotificationType : int {
  kQVRemoteNotificationTypeBadge = 1,
  kQVRemoteNotificationTypeSound = 2,
  kQVRemoteNotificationTypeAlert = 4,
};

class QVPushService {
 public:
  virtual ~QVPushService() = default;
  virtual void registerForRemoteNotificationTypes(int types) = 0;
  virtual void cancelAllLocalNotifications() = 0;

  // Hands a payload to the application's delegate as the system does when a
  // push arrives. `openedByUser`: the user tapped the notification, so the
  // application comes to the front (when it was in the background) and the
  // delegate sees it inactive; otherwise it sees the application's state.
  // False when the delegate takes no pushes.
  static bool deliver(const pf::Dictionary& payload, bool openedByUser = false);
  // The bytes of a hexadecimal text (blanks and angle brackets ignored);
  // nullopt for anything else or an odd number of digits.
  static std::optional<pf::Data> dataFromHex(std::string_view text);
};

class QVStandInPushService : public QVPushService {
 public:
  void registerForRemoteNotificationTypes(int types) override;
  void cancelAllLocalNotifications() override;
};

std::shared_ptr<QVPushService> qvPushService();
void qvSetPushService(const std::shared_ptr<QVPushService>& service);
