// The system version, in a file of its own: the sandbox asks for it, and a
// program linking the sandbox need not take in the drawing and text code the
// other helper functions bring.
#include "foundation/qv_functions.h"

#include <memory>

#include "platform/core/singleton.h"
#include "platform/core/value.h"
#include "platform/system/device.h"

float QVSystemVersion() {
  return *pf::Singleton::shared<float>(kQVSystemVersionSharedName, [] {
    return std::make_shared<float>(
        pf::Value(pf::Device::currentDevice()->systemVersion()).floatValue());
  });
}

bool QVIsIOS5OrLater() {
  return QVSystemVersion() >= 5;
}
bool QVIsIOS6OrLater() {
  return QVSystemVersion() >= 6;
}
bool QVIsIOS7OrLater() {
  return QVSystemVersion() >= 7;
}
bool QVIsIOS8OrLater() {
  return QVSystemVersion() >= 8;
}
