/*
 * Subscribes the flush to two notifications of the current default center, and does so again only
 * once that center has changed.
 */
#include "platform/system/app_leaving_watch.h"

#include <utility>

#include "platform/runtime/notification_center.h"
#include "platform/system/application.h"

namespace pf {

AppLeavingWatch::AppLeavingWatch(std::function<void()> flush) : flush_(std::move(flush)) {}

void AppLeavingWatch::watchDefaultCenter() {
  auto center = NotificationCenter::defaultCenter();
  if (center_.lock() == center) return;
  tokens_.clear();  // a released token stops its block
  center_ = center;
  for (const char* name : {Application::kDidEnterBackgroundNotification, Application::kWillTerminateNotification}) {
    // The block holds a bare this; tokens_ is destroyed with the watch, which stops the block.
    tokens_.push_back(center->addObserverForName(name, nullptr, [this](const Notification&) { flush_(); }));
  }
}

}  // namespace pf
