// Sharing: the recommendation page the application shows on its "分享给朋友"
// screen, at both addresses the application asks for under the web-page
// folder (the online one and the test one). With the token of a session it
// shows that account's recommendation code and a button that hands the
// invitation text to the application ("recommendation", {"title": text});
// without one, a button that asks the application for a login ("loginApp").
// The page talks to the application only through its bridge.
#include <string>

#include "tools/bookstore/action_support.h"

namespace bookstore {
namespace {

constexpr const char* kOnlinePage = "/reader/h5/block_iPhone_recommend.htm";
constexpr const char* kTestPage = "/reader/h5/daily/client40/iphone/tuijianma/recommendios.html";

// An account's recommendation code: six base-36 digits after "QV". The
// multiplier is prime to 36, so codes of accounts below 36^6 never collide.
std::string recommendationCode(int64_t accountId) {
  constexpr int64_t kSpace = int64_t{36} * 36 * 36 * 36 * 36 * 36;
  constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  int64_t n = ((accountId % kSpace) * 7919) % kSpace;
  std::string code(6, '0');
  for (int i = 5; i >= 0; --i, n /= 36) code[size_t(i)] = kDigits[n % 36];
  return "QV" + code;
}

std::string invitation(const std::string& code) {
  return "我在用Quorvina读书，填写我的推荐码" + code + "，我们各得5天畅读，一起来读好书吧！";
}

const char* kStyle =
    "body{margin:0;padding:4px 0 12px;font-family:sans-serif;background:#f5f5f5;color:#323232}"
    ".card{margin:16px 12px;padding:16px 14px 20px;background:#fff;border:1px solid #e2e2e2;border-radius:6px}"
    ".hello{margin:0 0 10px;font-size:15px}"
    ".code{margin:6px 0 12px;font-size:30px;font-weight:bold;color:#2eb6aa;text-align:center}"
    ".rule{margin:0 0 6px;font-size:13px;color:#7a7a7a;line-height:20px}"
    ".go{display:block;margin:18px 8px 0;height:40px;line-height:40px;border-radius:4px;background:#2eb6aa;"
    "color:#fff;font-size:17px;text-align:center;text-decoration:none}"
    ".steps{margin:0 12px;font-size:13px;color:#7a7a7a;line-height:22px}";

Reply recommendationPage(Bookstore& store, const Call& call) {
  std::optional<Account> account;
  const std::string token = call.paramOr("token");
  if (!token.empty()) {
    if (const auto session = store.database().session(token)) account = store.database().account(session->accountId);
  }
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width\"><title>分享给朋友</title><style>" +
      std::string(kStyle) + "</style></head><body>\n<div class=\"card\">\n";
  if (account) {
    const std::string code = recommendationCode(account->id);
    const std::string name = account->nickName.empty() ? account->userName : account->nickName;
    page += "<p class=\"hello\">" + htmlEscape(name) + "，这是你的专属推荐码</p>\n"
            "<p class=\"code\" id=\"code\">" + code + "</p>\n"
            "<p class=\"rule\">好友安装 Quorvina 读书后，在“我的”里填写你的推荐码，你们各得 5 天畅读。</p>\n"
            "<a class=\"go\" id=\"share\" href=\"#\" data-text=\"" + htmlEscape(invitation(code)) +
            "\">分享给朋友</a>\n</div>\n"
            "<script>\n"
            "document.getElementById('share').onclick = function () {\n"
            "  QVBridge.callHandler('recommendation', {title: document.getElementById('share').getAttribute('data-text')});\n"
            "  return false;\n"
            "};\n"
            "</script>\n";
  } else {
    page += "<p class=\"hello\">登录后，就能得到你的专属推荐码。</p>\n"
            "<p class=\"rule\">把推荐码分享给好友，好友填写后，你们各得 5 天畅读。</p>\n"
            "<a class=\"go\" id=\"login\" href=\"#\">登录</a>\n</div>\n"
            "<script>\n"
            "document.getElementById('login').onclick = function () {\n"
            "  QVBridge.callHandler('loginApp', {});\n"
            "  return false;\n"
            "};\n"
            "</script>\n";
  }
  page += "<p class=\"steps\">1. 分享推荐码给好友<br>2. 好友下载 Quorvina 读书并填写推荐码<br>3. 你们各得 5 天畅读</p>\n"
          "</body></html>\n";
  return htmlPage(page);
}

}  // namespace

std::string recommendationCodeOf(int64_t accountId) { return recommendationCode(accountId); }

void registerShareActions(Bookstore& store) {
  store.addPage("GET", kOnlinePage, recommendationPage);
  store.addPage("GET", kTestPage, recommendationPage);
}

}  // namespace bookstore
