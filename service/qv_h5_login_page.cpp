/*
 * Builds the address of the login web page and interprets the addresses that page then tries to
 * load. The scheme picks the case, and the name=value pairs are read from the text right after it.
 * A successful result is stored in QVGlobal before the login notification goes out, and the caller
 * gets a Decision to carry out.
 */
#include "service/qv_h5_login_page.h"

#include <cctype>
#include <map>

#include "foundation/nsstring_categories.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "foundation/qv_version_manager.h"
#include "platform/core/logger.h"
#include "platform/runtime/notification_center.h"
#include "service/qv_command.h"

namespace {

constexpr const char* kLogComponent = "h5login";

using Pairs = std::map<std::string, std::string, std::less<>>;

// The text after "scheme:" and the "//" that usually follows it; nullopt
// when the address has no scheme.
std::optional<std::string_view> afterScheme(std::string_view url) {
  // A non-empty scheme also proves there is a colon, so the find below cannot fail.
  if (QVH5LoginPage::schemeOf(url).empty())
    return std::nullopt;
  std::string_view rest = url.substr(url.find(':') + 1);
  if (rest.starts_with("//"))
    rest.remove_prefix(2);
  return rest;
}

// The pairs of a result address; nullopt when it has nothing to read.
std::optional<Pairs> resultPairs(std::string_view url) {
  const std::optional<std::string_view> rest = afterScheme(url);
  if (!rest || rest->empty())
    return std::nullopt;
  Pairs pairs;
  size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop. For "a=1&b" (size 5) start goes 0,
  // 4, 6.
  while (start <= rest->size()) {
    size_t end = rest->find('&', start);
    if (end == std::string_view::npos)
      end = rest->size();
    const std::string_view piece = rest->substr(start, end - start);
    start = end + 1;
    if (piece.empty())
      continue;
    // Only the first '=' splits, so "a=b=c" gives "b=c" for "a". A piece without one is its own
    // value: "b" gives "b" for "b".
    const size_t equals = piece.find('=');
    const std::string_view rawName = piece.substr(0, equals);
    const std::string_view rawValue =
        equals == std::string_view::npos ? rawName : piece.substr(equals + 1);
    std::optional<std::string> name = NSString_URLEncode::URLDecodeString(rawName);
    std::optional<std::string> value = NSString_URLEncode::URLDecodeString(rawValue);
    // A pair that cannot be decoded is dropped alone; the rest still count.
    if (!name || !value)
      continue;
    // The last duplicate wins: "a=1&a=2" leaves "2".
    pairs.insert_or_assign(std::move(*name), std::move(*value));
  }
  return pairs;
}

std::optional<std::string> lookUp(const Pairs& pairs, std::string_view key) {
  const auto found = pairs.find(key);
  if (found == pairs.end())
    return std::nullopt;
  return found->second;
}

bool isEmpty(const std::optional<std::string>& text) {
  return !text || text->empty();
}

QVH5LoginPage::Decision loginSucceeded(std::string_view url) {
  QVH5LoginPage::Decision decision;
  decision.shouldLoad = false;
  // An address with nothing to read becomes an empty map and so takes the no-session path below.
  const Pairs pairs = resultPairs(url).value_or(Pairs());
  const std::optional<std::string> sessionID = lookUp(pairs, "sessionID");
  // This test comes before the first write to QVGlobal, so a failed result leaves the stored
  // account as it was.
  if (isEmpty(sessionID)) {
    pf::logInfo(kLogComponent, "login result without a session");
    decision.action = QVH5LoginPage::Action::kShowTip;
    decision.tip = QVH5LoginPage::kLoginFailedTip;
    decision.tipSeconds = QVH5LoginPage::kTipSeconds;
    return decision;
  }
  const std::optional<std::string> phone = lookUp(pairs, "mobile_phone");
  // An empty phone counts as missing, so the email takes its place.
  const std::optional<std::string> account = isEmpty(phone) ? lookUp(pairs, "email") : phone;
  const std::optional<std::string> nickname = lookUp(pairs, "nickname");

  QVGlobal::setUserId(lookUp(pairs, "userPubId"));
  QVGlobal::setToken(sessionID);
  QVGlobal::setCustEmail(account);
  QVGlobal::setCustName(nickname);
  QVGlobal::setUserName(isEmpty(nickname) ? account : nickname);
  QVGlobal::setCustPicUrl(lookUp(pairs, "imghead"));
  QVGlobal::setIsLogin(true);
  pf::logInfo(kLogComponent, "logged in through the login page");
  // Posted after the setters, so an observer that reads QVGlobal finds the new account.
  pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);

  decision.action = QVH5LoginPage::Action::kClose;
  decision.loggedIn = true;
  return decision;
}

}  // namespace

std::string QVH5LoginPage::loginPageAddress() {
  const std::string page = QVVersionManager::defaultVersionManager()->valueForOnlineKey_testKey(
      HTTP_ONLINE_H5LOGIN, HTTP_TEST_H5LOGIN);
  // The constants below go in unencoded and must already be fit for a query; the serial number and
  // device type are encoded here.
  std::string address = page + "?&";
  address += std::string("appkey=") + kAppKey;
  address += std::string("&source_url=") + kSourceURL;
  address += "&deviceSerialNo=" + NSString_URLEncode::URLEncodeString(QVUtility::getSecureUDID());
  address += "&deviceType=" + NSString_URLEncode::URLEncodeString(kDeviceType);
  return address;
}

std::string QVH5LoginPage::schemeOf(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0)
    return "";
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    // A letter must come first: "h5:" gives "h5", while "5h:" gives "". A colon later in a path
    // does not count, since '/' is refused.
    const bool allowed =
        std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!allowed)
      return "";
    // Lower-casing makes "HTTP:" and "http:" the same scheme to callers.
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

std::optional<std::string> QVH5LoginPage::getQueryValueForKey_fromURL(std::string_view key,
                                                                      std::string_view url) {
  const std::optional<Pairs> pairs = resultPairs(url);
  // An address with nothing to read gives an empty string, while a missing key gives nullopt;
  // isEmpty() treats both alike.
  if (!pairs)
    return std::string();
  return lookUp(*pairs, key);
}

QVH5LoginPage::Decision QVH5LoginPage::webView_shouldStartLoadWithURL(std::string_view url) {
  const std::string scheme = schemeOf(url);
  if (scheme == kLoginSuccessScheme)
    return loginSucceeded(url);

  Decision decision;
  if (scheme == kLoginBackScheme) {
    decision.shouldLoad = false;
    decision.action = Action::kClose;
    postLoginCancel();
  } else if (scheme == kLoginBindFailScheme) {
    decision.shouldLoad = false;
    const std::optional<std::string> message = getQueryValueForKey_fromURL("msg", url);
    pf::logInfo(kLogComponent, "the device could not be bound");
    // Without a message the load is still stopped, but no tip is set.
    if (!isEmpty(message)) {
      decision.action = Action::kShowTip;
      decision.tip = *message;
      decision.tipSeconds = kTipSeconds;
    }
  }
  return decision;
}

void QVH5LoginPage::postLoginCancel() {
  pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginCancelNotification);
}
