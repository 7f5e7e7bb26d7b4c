// QVVersionManager: the build's version configuration.
//
// Every build carries "VersionConfig.plist" at the top of the main bundle: a
// dictionary of texts that picks the server set (IS_ONLINE_FLAG "1" is
// production, anything else the test set), the service, web-page and
// web-login addresses of both sets, and the identifiers that go with every
// request. Nothing writes it at run time; the shared manager reads it once
// and keeps it until the process ends (or pf::Singleton resets it), so a
// changed file counts from the next start.
//
// A missing or unreadable file leaves no dictionary: every key then reads as
// nil and the test set is chosen, whose addresses are nil too, so requests
// fail where they are made rather than going somewhere unintended.
// Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/object.h"
#include "platform/core/value.h"

// Keys of the version configuration (CHANNLE_ID keeps the spelling of the
// files in the field).
inline constexpr const char* kVersionConfigFileName = "VersionConfig.plist";
inline constexpr const char* IS_ONLINE_FLAG = "IS_ONLINE_FLAG";
inline constexpr const char* HTTP_ONLINE_URL = "HTTP_ONLINE_URL";
inline constexpr const char* HTTP_TEST_URL = "HTTP_TEST_URL";
inline constexpr const char* HTTP_ONLINE_HTML5 = "HTTP_ONLINE_HTML5";
inline constexpr const char* HTTP_TEST_HTML5 = "HTTP_TEST_HTML5";
inline constexpr const char* HTTP_ONLINE_H5LOGIN = "HTTP_ONLINE_H5LOGIN";
inline constexpr const char* HTTP_TEST_H5LOGIN = "HTTP_TEST_H5LOGIN";
inline constexpr const char* CHANNLE_ID = "CHANNLE_ID";
inline constexpr const char* CLIENT_VERSION_NO = "CLIENT_VERSION_NO";
inline constexpr const char* SERVER_VERSION_NO = "SERVER_VERSION_NO";
inline constexpr const char* ACTIVITY_ID = "ACTIVITY_ID";
inline constexpr const char* UPDATE_FLAG = "UPDATE_FLAG";

// The configuration file's dictionary, read afresh from the main bundle; nil
// when the file is missing, unreadable or holds no dictionary (logged).
pf::Value QVReadVersionConfig();

class QVVersionManager : public pf::Object {
 public:
  // Its name among the shared instances (pf::Singleton).
  static constexpr const char* kSharedName = "QVVersionManager.default";

  // The shared manager, made (and the file read) by the first call.
  static pf::Ref<QVVersionManager> defaultVersionManager();

  std::string className() const override { return "QVVersionManager"; }
  // Reads the file into iVerDic.
  bool init() override;

  // The value stored under `key`; nil when there is no dictionary or no
  // such key.
  pf::Value getVersionInfoWithKey(std::string_view key) const;

  // Whether the production set is chosen: the flag is exactly the text "1"
  // ("01", "true", " 1" and a missing flag all choose the test set).
  bool isOnline() const;
  // The value of `onlineKey` when isOnline(), else of `testKey`; the text of
  // a value that is not text is its description, and nil gives "".
  std::string valueForOnlineKey_testKey(std::string_view onlineKey, std::string_view testKey) const;

  // The whole list; nil when the file could not be read. The dictionary is
  // the manager's own: callers read it and leave it as it is.
  const pf::Value& iVerDic() const { return iVerDic_; }
  void setIVerDic(const pf::Value& dictionary) { iVerDic_ = dictionary; }

 private:
  pf::Value iVerDic_;
};
