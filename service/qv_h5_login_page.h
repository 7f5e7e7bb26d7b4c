// QVH5LoginPage: what the web login screen (QVH5LoginViewController) does
// that needs no view: the page's address, the reading of the result
// addresses the page ends a login with, and what each of them means.
//
// The page ends a login by asking to load an address of one of three
// schemes of ours, whose text after "scheme://" holds name=value pairs
// joined by "&":
// - loginsuccess: sessionID (the token), mobile_phone or email (the account
//   text), nickname, imghead (the avatar address) and userPubId;
// - loginback: the user left the page;
// - loginbindfail: msg, why the device could not be bound.
// Result addresses carry the session token, so neither the addresses nor
// the values read from them go to the log.
//
// Main thread only, like the screen's web view delegate calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class QVH5LoginPage {
 public:
  // The code the service issued for this client, sent as "appkey".
  static constexpr const char* kAppKey = "3071";
  static constexpr const char* kSourceURL = "QVreader_iPhone_4.0.0";
  static constexpr const char* kDeviceType = "iphoneiap";

  static constexpr const char* kLoginSuccessScheme = "loginsuccess";
  static constexpr const char* kLoginBackScheme = "loginback";
  static constexpr const char* kLoginBindFailScheme = "loginbindfail";

  static constexpr const char* kLoginFailedTip = "抱歉，登录失败，请您重新登录！";
  static constexpr double kTipSeconds = 2;

  // The login page of the chosen server set (HTTP_ONLINE_H5LOGIN when
  // IS_ONLINE_FLAG is "1", else HTTP_TEST_H5LOGIN), then "?&" and appkey,
  // source_url, deviceSerialNo and deviceType, the last two percent-encoded.
  static std::string loginPageAddress();

  // The value of `key` in a result address: the text after the address's
  // own "scheme://" is split at "&" and each piece at its first "=", and
  // only then are the name and the value decoded, so an encoded "&" or "="
  // stays inside its value. A piece without "=" names itself; a repeated
  // name keeps its last value; a piece that does not decode is skipped.
  // "" when there is no address or nothing follows the scheme; nullopt when
  // the name is absent.
  static std::optional<std::string> getQueryValueForKey_fromURL(std::string_view key,
                                                                std::string_view url);

  // The scheme of an address in lower case; "" when it has none.
  static std::string schemeOf(std::string_view url);

  // What the screen does with an address its page view is about to load.
  enum class Action {
    kNothing,
    kClose,    // close the screen (after telling the delegate when loggedIn)
    kShowTip,  // show `tip` for `tipSeconds` and stay
  };
  struct Decision {
    Action action = Action::kNothing;
    bool loggedIn = false;  // the user's fields were stored and didLoginNotification posted
    std::string tip;
    double tipSeconds = 0;
    // Result addresses are no pages; every other address is loaded.
    bool shouldLoad = true;
  };
  // loginsuccess with a session id stores, in this order, the user id, the
  // token, the account text as e-mail, the nickname, the user name (the
  // nickname, or the account text when it is empty), the avatar address and
  // the login flag, then posts didLoginNotification. loginback posts
  // didLoginCancelNotification. loginbindfail shows its message.
  static Decision webView_shouldStartLoadWithURL(std::string_view url);

  // What the close button and loginback do before closing the screen.
  static void postLoginCancel();
};
