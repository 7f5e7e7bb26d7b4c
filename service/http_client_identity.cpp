/*
 * Gathers the request client's identity values from the app's saved settings and the device
 * object; a missing value becomes an empty string, so callers have no optional to unwrap.
 */
#include "service/http_client_identity.h"

#include "app/base/qv_global.h"
#include "platform/core/format.h"
#include "platform/system/device.h"
#include "platform/system/user_defaults.h"

namespace qv_service_detail {

std::string currentToken() {
  return QVGlobal::getToken().value_or("");
}

std::string macAddress() {
  const auto& address = pf::Device::currentDevice()->hardwareAddress();
  if (!address) return "";
  const auto& a = *address;
  // Each byte is padded to two digits: 0, 10, 255 gives "000AFF".
  return pf::format("%02X%02X%02X%02X%02X%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
}

std::string deviceSerialNo() { return ""; }

std::string permanentId() {
  return pf::UserDefaults::standardUserDefaults()->stringForKey("permanentId").value_or("");
}

}  // namespace qv_service_detail
