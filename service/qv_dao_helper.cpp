/*
 * Gathers the values that go with service requests and picks the address they are sent to.
 * baseParameter walks a table that pairs each parameter name with a getter, calls the getters in
 * turn and stops at the first nil. An absent hardware address, token or device becomes empty text,
 * which is not nil and so keeps the walk going. The configuration getters pass on the version
 * manager's answer as it is, so a key missing there can cut the dictionary short.
 */
#include "service/qv_dao_helper.h"

#include <initializer_list>
#include <utility>

#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "foundation/qv_version_manager.h"
#include "platform/core/format.h"
#include "platform/system/device.h"
#include "platform/system/screen.h"

namespace {

// Hands the manager's answer on without a fallback; baseParameter relies on seeing nil for a
// missing key.
pf::Value versionValue(const char* key) {
  return QVVersionManager::defaultVersionManager()->getVersionInfoWithKey(key);
}

}  // namespace

pf::Value QVDAOHelper::getResolution() {
  auto screen = pf::Screen::mainScreen();
  const double scale = screen ? screen->scale() : 1;
  const pf::Rect bounds = screen ? screen->bounds() : pf::Rect{};
  // Bounds times scale gives pixels, cut to whole numbers: 320 by 568 at scale 2 reads "640 *
  // 1136".
  return pf::Value(pf::format("%d * %d", static_cast<int>(bounds.size.width * scale),
                              static_cast<int>(bounds.size.height * scale)));
}

pf::Value QVDAOHelper::getMacAddr() { return pf::Value(QVUtility::macaddress().value_or("")); }

pf::Value QVDAOHelper::getClientOs() {
  auto device = pf::Device::currentDevice();
  if (!device) return pf::Value("");
  return pf::Value(device->systemName() + device->systemVersion());
}

pf::Value QVDAOHelper::getReturnType() { return pf::Value("json"); }

pf::Value QVDAOHelper::getToken() { return pf::Value(QVGlobal::getToken().value_or("")); }

pf::Value QVDAOHelper::getDeviceSerialNo() { return pf::Value(QVUtility::getSecureUDID()); }

pf::Value QVDAOHelper::getDeviceType() {
  auto device = pf::Device::currentDevice();
  // Every idiom other than Phone counts as a tablet; with no device the answer is the phone text.
  const bool pad = device && device->userInterfaceIdiom() != pf::UserInterfaceIdiom::Phone;
  return pf::Value(pad ? "ipadiap" : "iphoneiap");
}

pf::Value QVDAOHelper::getPermanentId() { return pf::Value(QVUtility::getPermanentId()); }

pf::Value QVDAOHelper::getChannelId() { return versionValue(CHANNLE_ID); }
pf::Value QVDAOHelper::getClientVersionNo() { return versionValue(CLIENT_VERSION_NO); }
pf::Value QVDAOHelper::getServerVersionNo() { return versionValue(SERVER_VERSION_NO); }
pf::Value QVDAOHelper::getActivityId() { return versionValue(ACTIVITY_ID); }
pf::Value QVDAOHelper::getUpdateType() { return versionValue(UPDATE_FLAG); }

bool QVDAOHelper::isOnlineDelpoy() { return QVVersionManager::defaultVersionManager()->isOnline(); }

std::string QVDAOHelper::getBaseURLString() {
  return QVVersionManager::defaultVersionManager()->valueForOnlineKey_testKey(HTTP_ONLINE_URL,
                                                                              HTTP_TEST_URL);
}

pf::Dictionary QVDAOHelper::baseParameter() {
  // Table order is both the key order of the result and the order of the nil check, so moving an
  // entry changes what is dropped when a value is missing. The update type has a getter but is not
  // sent from here.
  const std::initializer_list<std::pair<const char*, pf::Value (*)()>> list = {
      {"resolution", &getResolution},
      {"macAddr", &getMacAddr},
      {"clientOs", &getClientOs},
      {"returnType", &getReturnType},
      {"token", &getToken},
      {"deviceSerialNo", &getDeviceSerialNo},
      {"deviceType", &getDeviceType},
      {"permanentId", &getPermanentId},
      {"channelId", &getChannelId},
      {"clientVersionNo", &getClientVersionNo},
      {"serverVersionNo", &getServerVersionNo},
      {"activityId", &getActivityId},
  };
  pf::Dictionary parameters;
  for (const auto& [name, read] : list) {
    pf::Value value = read();
    // With no channelId the first eight entries remain, and the two version numbers and activityId
    // are left out even if configured.
    if (value.isNil()) break;  // the list ends at the first missing value
    parameters.set(name, std::move(value));
  }
  return parameters;
}
