// Accounts: register, bind a device, log in and out, unbind; and the web
// login pages the application shows (/reader/h5/login.html), which end a
// login by sending the page view to loginsuccess://, loginbindfail:// or,
// for "返回", loginback://.
#include <string>

#include "tools/bookstore/action_support.h"

namespace bookstore {
namespace {

// Both password bounds are inclusive and count bytes. The minimum applies where an account is
// created; the login paths check the maximum and leave a shorter password to the database's
// comparison.
constexpr size_t kMinPassword = 6;
constexpr size_t kMaxPassword = 64;

// The picture goes through avatarOf, so an account without one of its own is sent the default
// picture's address instead of an empty field.
json userJSON(Bookstore& store, const Account& account) {
  return {{"userName", account.userName}, {"email", account.email},
          {"mobile", account.mobile},     {"nickName", account.nickName},
          {"headportrait", avatarOf(store, account)}};
}

// Missing, too short and too long all come back as nullopt, so a caller has one refusal for the
// three. Unlike nameParam, it does not look at the characters themselves.
std::optional<std::string> passwordParam(const Call& call) {
  const auto password = call.param("passWord");
  if (!password || password->size() < kMinPassword || password->size() > kMaxPassword) return std::nullopt;
  return password;
}

std::string deviceLimitMessage() {
  return "此帐号已绑定" + std::to_string(Bookstore::kDeviceLimit) + "台设备，不能再绑定新的设备";
}

// With a limit of 3 and one device bound this gives 2. The clamp keeps the answer at 0 should the
// stored count ever exceed the limit.
int remainingBinds(Bookstore& store, int64_t accountId) {
  return std::max(0, Bookstore::kDeviceLimit - store.database().deviceCount(accountId));
}

// The account of a user name and password, or why not.
std::optional<Account> authenticated(Bookstore& store, const Call& call, Reply* refusal) {
  // The name must pass nameParam (1 to 64 bytes, no control characters) before it reaches the
  // database. For the password, presence and the upper bound are enough at this point.
  const auto userName = nameParam(call, "userName");
  const auto password = call.param("passWord");
  if (!userName || !password || password->size() > kMaxPassword) {
    *refusal = badParameter("userName/passWord");
    return std::nullopt;
  }
  auto account = store.database().authenticate(*userName, *password);
  // authenticate gives no reason for an empty result, so one text covers the name and the
  // password. *refusal is written on the failing paths alone; callers read it after seeing
  // nullopt.
  if (!account) *refusal = error(kWrongPassword, "用户名或密码错误");
  return account;
}

// -- Actions.

Reply registerAccount(Bookstore& store, const Call& call) {
  const auto userName = nameParam(call, "userName");
  const auto password = passwordParam(call);
  // nameParam already holds the name to 64 bytes; the lower bound of 3 is added here because it
  // applies to new accounts and not to logins.
  if (!userName || userName->size() < 3) return badParameter("userName");
  if (!password) return error(kBadParameter, "密码需要6到64个字符");
  // A nickname is optional, and an unusable one does not stop the registration: eleven Chinese
  // characters of 3 bytes each make 33 bytes, over the limit of 32, and the account is created
  // with an empty nickname.
  const std::string nickName = call.param("nickName") ? nameParam(call, "nickName", 32).value_or("") : "";
  const auto account = store.createAccount(*userName, *password, nickName);
  if (!account) return error(kNameTaken, "该用户名已被注册");
  // A new reader finds reminders waiting, so the messages screen has some.
  seedPersonalMessages(store, account->id, nowSeconds());
  // Registering here opens no session and binds no device, so the reply carries the public id and
  // no token; the client logs in as a separate step.
  return ok({{"userPubId", account->userPubId()}});
}

// Works from the user name and password, because a client binding its device need not have a
// session yet. It binds without opening one; login does that.
Reply bindDevice(Bookstore& store, const Call& call) {
  Reply refusal;
  const auto account = authenticated(store, call, &refusal);
  if (!account) return refusal;
  const auto device = nameParam(call, "deviceSerialNo", 128);
  if (!device) return badParameter("deviceSerialNo");
  // Each result other than kLimitReached counts as bound.
  if (store.database().bindDevice(account->id, *device, Bookstore::kDeviceLimit) ==
      StoreDatabase::BindResult::kLimitReached) {
    return error(kDeviceLimit, deviceLimitMessage());
  }
  return ok({{"unbindNum", remainingBinds(store, account->id)}});
}

// logIn binds the device as well as opening the session, so this works without a bindDevice before
// it. An empty token is reported as the device limit.
Reply login(Bookstore& store, const Call& call) {
  Reply refusal;
  const auto account = authenticated(store, call, &refusal);
  if (!account) return refusal;
  const auto device = nameParam(call, "deviceSerialNo", 128);
  if (!device) return badParameter("deviceSerialNo");
  const auto token = store.logIn(account->id, *device);
  if (!token) return error(kDeviceLimit, deviceLimitMessage());
  // The remaining count is read after logIn, so it already includes the device that has just
  // logged in.
  return ok({{"userPubId", account->userPubId()},
             {"token", *token},
             {"unbindNum", remainingBinds(store, account->id)},
             {"user", userJSON(store, *account)}});
}

// Closes the session and asks for nothing else; giving up the device's place among the account's
// bindings is the job of unbind.
Reply logout(Bookstore& store, const Call& call) {
  if (!call.session) return notLoggedIn();
  store.database().closeSession(call.session->token);
  return ok();
}

// The device comes from the session, not from a parameter, so a caller can free just the device it
// logged in with. The session stays open afterwards, which lets the client follow with a logout
// that still needs it.
Reply unbind(Bookstore& store, const Call& call) {
  if (!call.session) return notLoggedIn();
  store.database().unbindDevice(call.account->id, call.session->deviceSerialNo);
  return ok({{"unbindNum", remainingBinds(store, call.account->id)}});
}

// -- The web login.

std::string pageHead(const std::string& title) {
  // Leaves the body element open; each page built on it has to append the closing body and html
  // tags itself.
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=320\"><title>" +
         htmlEscape(title) +
         "</title><style>"
         "body{margin:0;font-family:sans-serif;background:#f4f4f4;color:#323232}"
         ".bar{height:44px;line-height:44px;background:#2eb6aa;color:#fff;text-align:center;font-size:18px}"
         ".bar a{float:left;color:#fff;text-decoration:none;padding:0 12px;font-size:15px}"
         "form{margin:16px 20px}"
         "input,.go{display:block;box-sizing:border-box;width:280px}"
         "input{height:36px;margin:10px 0;padding:0 8px;font-size:15px;border:1px solid #c8c8c8}"
         ".go{height:40px;background:#2eb6aa;color:#fff;font-size:17px;border:0}"
         ".error{margin:12px 20px 0;color:#c0392b;font-size:14px}"
         ".more{margin:8px 20px;font-size:14px}.more a{color:#2eb6aa}"
         "</style></head><body>\n";
}

// Hidden fields carrying the device's identity from the page address to the form.
std::string deviceFields(const Call& call) {
  std::string fields;
  // These four names must match the list in deviceQuery, or a value would survive the form but be
  // lost on the link between the two pages. Each value is cut to 128 bytes before escaping, so the
  // cut cannot fall inside an HTML entity.
  for (const char* name : {"deviceSerialNo", "deviceType", "appkey", "source_url"}) {
    fields += "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" +
              htmlEscape(call.paramOr(name).substr(0, 128)) + "\">\n";
  }
  return fields;
}

std::string deviceQuery(const Call& call) {
  std::string query;
  for (const char* name : {"deviceSerialNo", "deviceType", "appkey", "source_url"}) {
    // The first pair gets "?" and the later ones "&". The result is a plain address, so callers
    // still pass it through htmlEscape before placing it in an href.
    query += std::string(query.empty() ? "?" : "&") + name + "=" + percentEncode(call.paramOr(name).substr(0, 128));
  }
  return query;
}

// Serves both the first view and a refused login. The refused form's own parameters refill the
// device fields and the user name, so a retry needs just the password, which is not sent back.
Reply loginPage(const Call& call, const std::string& message = "") {
  std::string page = pageHead("登录");
  page += "<div class=\"bar\"><a href=\"loginback://\">返回</a>登录 Quorvina 书城</div>\n";
  if (!message.empty()) page += "<p class=\"error\">" + htmlEscape(message) + "</p>\n";
  page += "<form method=\"post\" action=\"/reader/h5/login\">\n" + deviceFields(call) +
          "<input type=\"text\" name=\"userName\" placeholder=\"手机号、邮箱或用户名\" value=\"" +
          htmlEscape(call.paramOr("userName").substr(0, kMaxNameBytes)) +
          "\">\n<input type=\"password\" name=\"passWord\" placeholder=\"密码\">\n"
          "<button type=\"submit\" class=\"go\">登录</button>\n</form>\n"
          "<p class=\"more\"><a href=\"/reader/h5/register.html" +
          htmlEscape(deviceQuery(call)) + "\">注册新帐号</a></p>\n</body></html>\n";
  return htmlPage(page);
}

// Refills the device fields after a refusal but leaves the name, nickname and password empty,
// unlike the login page, which keeps the name.
Reply registerPage(const Call& call, const std::string& message = "") {
  std::string page = pageHead("注册");
  page += "<div class=\"bar\"><a href=\"loginback://\">返回</a>注册新帐号</div>\n";
  if (!message.empty()) page += "<p class=\"error\">" + htmlEscape(message) + "</p>\n";
  page += "<form method=\"post\" action=\"/reader/h5/register\">\n" + deviceFields(call) +
          "<input type=\"text\" name=\"userName\" placeholder=\"手机号、邮箱或用户名\">\n"
          "<input type=\"text\" name=\"nickName\" placeholder=\"昵称\">\n"
          "<input type=\"password\" name=\"passWord\" placeholder=\"密码（至少6位）\">\n"
          "<button type=\"submit\" class=\"go\">注册并登录</button>\n</form>\n"
          "<p class=\"more\"><a href=\"/reader/h5/login.html" +
          htmlEscape(deviceQuery(call)) + "\">已有帐号，去登录</a></p>\n</body></html>\n";
  return htmlPage(page);
}

// The end of a web login: the session and the user's fields for the
// application, each value percent-encoded.
Reply loginSucceeded(Bookstore& store, const Account& account, const std::string& token) {
  // An account with neither email nor mobile sends its user name as the email, so the application
  // has some account text: the name "reader" gives email=reader. With a mobile and no email, the
  // field stays empty.
  const std::string email = account.email.empty() && account.mobile.empty() ? account.userName : account.email;
  // Encoding each value keeps an "&" or "=" in a nickname from being read as the start of another
  // field.
  std::string location = "loginsuccess://sessionID=" + percentEncode(token);
  location += "&mobile_phone=" + percentEncode(account.mobile);
  location += "&email=" + percentEncode(email);
  location += "&nickname=" + percentEncode(account.nickName);
  location += "&imghead=" + percentEncode(avatarOf(store, account));
  location += "&userPubId=" + percentEncode(account.userPubId());
  return redirect(location);
}

// The common end of submitLogin and submitRegister, called once the account is known to be the
// caller's. It ends in the login page with a message, a loginbindfail address or a loginsuccess
// address.
Reply logInFromPage(Bookstore& store, const Call& call, const Account& account) {
  const auto device = nameParam(call, "deviceSerialNo", 128);
  // After a registration this also shows the login page, not the registration page: the account
  // exists by now, and sending the registration again would be refused as a taken name.
  if (!device) return loginPage(call, "无法识别这台设备，请从应用中打开登录页");
  const auto token = store.logIn(account.id, *device);
  if (!token) return redirect("loginbindfail://msg=" + percentEncode(deviceLimitMessage()));
  return loginSucceeded(store, account, *token);
}

// Makes the same checks as authenticated, plus one for an empty password, but answers with the
// page and a message because a person is looking at it.
Reply submitLogin(Bookstore& store, const Call& call) {
  const auto userName = nameParam(call, "userName");
  const auto password = call.param("passWord");
  if (!userName || !password || password->empty() || password->size() > kMaxPassword) {
    return loginPage(call, "请输入用户名和密码");
  }
  const auto account = store.database().authenticate(*userName, *password);
  if (!account) return loginPage(call, "用户名或密码错误");
  return logInFromPage(store, call, *account);
}

Reply submitRegister(Bookstore& store, const Call& call) {
  const auto userName = nameParam(call, "userName");
  const auto password = passwordParam(call);
  // The checks come before createAccount, so refused input leaves no account behind.
  if (!userName || userName->size() < 3) return registerPage(call, "用户名需要3到64个字符");
  if (!password) return registerPage(call, "密码需要6到64个字符");
  const auto account = store.createAccount(*userName, *password, nameParam(call, "nickName", 32).value_or(""));
  if (!account) return registerPage(call, "该用户名已被注册");
  return logInFromPage(store, call, *account);
}

}  // namespace

void registerAccountActions(Bookstore& store) {
  store.addAction("register", registerAccount);
  store.addAction("bindDevice", bindDevice);
  store.addAction("login", login);
  store.addAction("logout", logout);
  store.addAction("unbind", unbind);
  // The lambdas fit the page functions to the handler's signature: these take no store, and their
  // message keeps its empty default. The paths have to agree with the links and form actions
  // written in loginPage and registerPage.
  store.addPage("GET", Bookstore::kLoginPagePath, [](Bookstore&, const Call& call) { return loginPage(call); });
  store.addPage("GET", "/reader/h5/register.html", [](Bookstore&, const Call& call) { return registerPage(call); });
  store.addPage("POST", "/reader/h5/login", submitLogin);
  store.addPage("POST", "/reader/h5/register", submitRegister);
}

}  // namespace bookstore
