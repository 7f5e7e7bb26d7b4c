// QVDAOHelper: the common parameters of the service path and its base
// address. Class methods only, no state; main thread (it reads the version
// configuration, the user defaults and the device).
#pragma once

#include <string>

#include "platform/core/value.h"

class QVDAOHelper {
 public:
  // "W * H": the screen in pixels.
  static pf::Value getResolution();
  // The device's hardware address, or "".
  static pf::Value getMacAddr();
  // The system name followed at once by its version, or "".
  static pf::Value getClientOs();
  static pf::Value getReturnType();  // "json"
  // The signed-in user's token, or "".
  static pf::Value getToken();
  static pf::Value getDeviceSerialNo();
  // "ipadiap" on a tablet, else "iphoneiap".
  static pf::Value getDeviceType();
  static pf::Value getPermanentId();
  // Version configuration values; nil when the configuration lacks them.
  static pf::Value getChannelId();
  static pf::Value getClientVersionNo();
  static pf::Value getServerVersionNo();
  static pf::Value getActivityId();
  static pf::Value getUpdateType();
  static bool isOnlineDelpoy();
  // The production or the test service address, by isOnlineDelpoy().
  static std::string getBaseURLString();
  // A new dictionary of the common parameters, in their fixed order; the list
  // ends at the first value that is missing.
  static pf::Dictionary baseParameter();
  static std::string tokenKey() { return "token"; }
};
