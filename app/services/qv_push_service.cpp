/*
 * Passes push payloads and registration outcomes to the application's delegate, behind a service
 * that can be replaced. The delegate is looked up through the application object for each
 * delivery, and nothing is passed on when it doesn't implement the notification interface. A
 * registration reads its answers during the call and posts the outcome to the main loop, while
 * deliver() calls the delegate directly.
 */
#include "app/services/qv_push_service.h"

#include "app/services/qv_stand_in.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/runtime/main_loop.h"

namespace {

constexpr const char* kService = "push";
constexpr const char* kSlot = "QVPushService";

struct Holder {
  std::shared_ptr<QVPushService> service = std::make_shared<QVStandInPushService>();
};

std::shared_ptr<Holder> holder() {
  return pf::Singleton::shared<Holder>(kSlot, [] { return std::make_shared<Holder>(); });
}

std::shared_ptr<QVRemoteNotificationDelegate> remoteDelegate() {
  auto delegate = pf::Application::sharedApplication()->delegate();
  // The cast gives null for a missing delegate as well as for one of another type, so callers test
  // once for both.
  return std::dynamic_pointer_cast<QVRemoteNotificationDelegate>(delegate);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool QVPushService::deliver(const pf::Dictionary& payload, bool openedByUser) {
  QVStandIn::record(kService, "deliver", {payload, openedByUser});
  auto delegate = remoteDelegate();
  if (!delegate) return false;
  auto application = pf::Application::sharedApplication();
  // Comes before the delegate call, so the application is already in front when the delegate hears
  // of a tap.
  if (openedByUser && application->applicationState() == pf::ApplicationState::Background) {
    application->enterForeground();
  }
  const pf::ApplicationState state =
      openedByUser ? pf::ApplicationState::Inactive : application->applicationState();
  delegate->application_didReceiveRemoteNotification(*application, payload, state);
  return true;
}

std::optional<pf::Data> QVPushService::dataFromHex(std::string_view text) {
  std::string bytes;
  // The high digit waiting for its partner, or -1 for none. "4F" gives 4, then 15, and so the byte
  // 4 * 16 + 15 = 79.
  int high = -1;
  for (char c : text) {
    // Skipped even between the two digits of a byte, so "4 F" reads as "4F".
    if (c == ' ' || c == '<' || c == '>') continue;
    const int digit = hexDigit(c);
    if (digit < 0) return std::nullopt;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + digit));
      high = -1;
    }
  }
  // A digit is left without a partner. Text with no digits at all passes and gives empty data.
  if (high >= 0) return std::nullopt;
  return pf::Data::fromString(bytes);
}

void QVStandInPushService::registerForRemoteNotificationTypes(int types) {
  QVStandIn::record(kService, "registerForRemoteNotificationTypes", {types});
  const pf::Dictionary answers = QVStandIn::answers(kService);
  const pf::Value token = answers.get("deviceToken");
  const pf::Value failure = answers.get("failure");
  if (token.isNil() && failure.isNil()) return;
  // The system answers a registration later, never inside the call.
  pf::MainLoop::main().post([token, failure] {
    // Looked up when the task runs, so a delegate set since the registration gets the answer.
    auto delegate = remoteDelegate();
    if (!delegate) return;
    auto& application = *pf::Application::sharedApplication();
    std::optional<pf::Data> bytes;
    if (const pf::String* text = token.string()) bytes = dataFromHex(text->utf8());
    // A usable token wins over a configured failure. Empty or malformed hex ends in the failure
    // branch, with the configured text if there is one.
    if (bytes && !bytes->isEmpty()) {
      delegate->application_didRegisterForRemoteNotificationsWithDeviceToken(application, *bytes);
    } else {
      const std::string message =
          failure.string() ? failure.string()->utf8() : std::string("no usable device token");
      delegate->application_didFailToRegisterForRemoteNotificationsWithError(
          application, pf::Error{"QVPushService", 3010, message});
    }
  });
}

void QVStandInPushService::cancelAllLocalNotifications() {
  QVStandIn::record(kService, "cancelAllLocalNotifications");
}

std::shared_ptr<QVPushService> qvPushService() { return holder()->service; }

void qvSetPushService(const std::shared_ptr<QVPushService>& service) {
  holder()->service = service ? service : std::make_shared<QVStandInPushService>();
}
