/*
 * Carries JSON messages both ways between a page's scripts and the program. What a page sends
 * enters through receive, which checks the page's address, picks a handler and gives it a
 * responder that works once. Calls into the page leave through callPage, which files the callback
 * under a number that answered later looks up. In both directions the text goes to the page from a
 * task posted to the main loop, which first checks that the same page is still shown at an allowed
 * address.
 */
#include "platform/ui/web/script_bridge.h"

#include <filesystem>

#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/bundle.h"
#include "platform/ui/web/web_url.h"

namespace pf::ui::web {
namespace {

constexpr const char* kLog = "web";

// The cast is needed because std::tolower is undefined for negative values, and a plain char
// holding a non-ASCII byte may be negative.
std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Works on the text alone, without asking the disk: "/a/b/../c" becomes "/a/c/". The closing slash
// makes a later prefix test stop at a folder boundary, so "/a/b/" does not match "/a/bc/x".
// Anything but an absolute path or file address gives "".
std::string normalFolder(const std::string& folderOrURL) {
  std::string path = schemeOf(folderOrURL) == "file" ? pathOfFileURL(folderOrURL) : folderOrURL;
  if (path.empty() || path[0] != '/') return "";
  path = std::filesystem::path(path).lexically_normal().string();
  if (path.back() != '/') path += '/';
  return path;
}

}  // namespace

std::string bridgeJSON(const Value& value) {
  // Wrapped, so that a bare text or number is written too.
  auto text = jsonString(Value(Array{value}));
  if (!text || text->size() < 2) return "null";
  // Strips the array's brackets again: 42 was written as "[42]" and comes back as "42".
  return text->substr(1, text->size() - 2);
}

Ref<ScriptBridge> ScriptBridge::bridgeForWebView_webViewDelegate_handler(const Ref<WebView>& webView,
                                                                         const Weak<WebViewDelegate>& delegate,
                                                                         Handler defaultHandler) {
  if (!webView) return nullptr;
  auto bridge = make<ScriptBridge>();
  bridge->webView_ = webView;
  bridge->delegate_ = delegate;
  bridge->defaultHandler_ = std::move(defaultHandler);
  // The web view keeps the two closures below; a strong reference in them would keep the bridge
  // alive for as long as they are stored.
  std::weak_ptr<ScriptBridge> weak = bridge;
  webView->setDelegate(bridge);
  webView->setMessageHandler([weak](const std::string& url, uint64_t page, const std::string& json) {
    if (auto self = weak.lock()) self->receive(url, page, json);
  });
  webView->setAnswerHandler([weak](int callId, const std::string& json, bool answered) {
    if (auto self = weak.lock()) self->answered(callId, json, answered);
  });
  return bridge;
}

// Registering a name again replaces its earlier handler.
void ScriptBridge::registerHandler(const std::string& name, Handler handler) { handlers_[name] = std::move(handler); }

void ScriptBridge::removeHandler(const std::string& name) { handlers_.erase(name); }

void ScriptBridge::allowOrigin(const std::string& origin) {
  // Lowercased as isAllowedURL does with the page's origin, since the two are compared exactly.
  // File addresses are ignored here; folders are the way to allow those.
  const std::string o = originOf(lower(origin));
  if (!o.empty() && schemeOf(o) != "file") origins_.push_back(o);
}

void ScriptBridge::allowFolder(const std::string& folder) {
  const std::string f = normalFolder(folder);
  if (!f.empty()) folders_.push_back(f);
}

bool ScriptBridge::isAllowedURL(const std::string& url) const {
  const std::string scheme = schemeOf(url);
  if (scheme == "http" || scheme == "https") {
    const std::string origin = lower(originOf(url));
    for (const auto& o : origins_) {
      if (o == origin) return true;
    }
    return false;
  }
  if (scheme == "file") {
    const std::string path = pathOfFileURL(url);
    if (path.empty()) return false;
    // Resolved before the prefix test, so that "/app/../x.html" counts as "/x.html" and not as a
    // file under "/app/".
    const std::string normal = std::filesystem::path(path).lexically_normal().string();
    // A copy, so that the package's folder is added for this check without growing folders_ on
    // each call.
    std::vector<std::string> folders = folders_;
    if (auto bundle = Bundle::mainBundle()) folders.push_back(normalFolder(bundle->bundlePath()));
    for (const auto& f : folders) {
      // An empty folder would be a prefix of every path, so it must be skipped.
      if (!f.empty() && normal.compare(0, f.size(), f) == 0) return true;
    }
  }
  return false;
}

void ScriptBridge::receive(const std::string& pageURL, uint64_t page, const std::string& json) {
  if (!isAllowedURL(pageURL)) {
    // Only the origin or the scheme is logged, which keeps the page's path and query out of the
    // log.
    const std::string origin = originOf(pageURL);
    logWarning(kLog, "bridge: a message from %@ dropped: not an allowed origin",
               origin.empty() ? schemeOf(pageURL) + ":" : origin);
    return;
  }
  auto parsed = jsonParse(json);
  // Points into `parsed`, which must therefore outlive it.
  const Dictionary* message = parsed ? parsed->dictionary() : nullptr;
  if (message == nullptr) {
    logWarning(kLog, "bridge: a message that is no object dropped");
    return;
  }
  const Value name = message->get("handlerName");
  const Value callbackId = message->get("callbackId");
  // A copy, so a handler may remove or replace itself in handlers_ while it runs. It starts as the
  // default, which serves messages without a name and, if the setting allows, those with an
  // unknown one.
  Handler handler = defaultHandler_;
  if (!name.isNil()) {
    const auto it = handlers_.find(name.stringValue().utf8());
    if (it != handlers_.end()) {
      handler = it->second;
    } else if (!unknownNamesGoToDefault_ || !defaultHandler_) {
      logWarning(kLog, "bridge: no handler named %@", name.stringValue());
      return;
    }
  }
  if (!handler) return;
  std::weak_ptr<WebView> webView = webView_;
  std::weak_ptr<ScriptBridge> weak = std::static_pointer_cast<ScriptBridge>(shared_from_this());
  // Shared by all copies of the responder, so only the first answer counts, whichever copy gives
  // it.
  auto done = std::make_shared<bool>(false);
  ResponseCallback respond = [webView, weak, page, callbackId, done](const Value& answer) {
    if (*done || callbackId.isNil()) return;
    *done = true;
    // Turned into text at once, so the posted task carries plain strings and not the handler's
    // value.
    const std::string text = bridgeJSON(answer);
    const double id = callbackId.doubleValue();
    MainLoop::main().post([webView, weak, page, id, text] {
      auto view = webView.lock();
      auto self = weak.lock();
      // The answer may carry what only the asking page may read: never
      // hand it to a page that came after it.
      if (!view || !self || view->pageGeneration() != page || !self->isAllowedURL(view->currentURL())) return;
      view->callPage(page, "bridgeAnswer", {id, text});
    });
  };
  handler(message->get("data"), respond);
}

// A null `name` means the page's default handler. With the web view gone nothing is sent and the
// callback is dropped uncalled.
void ScriptBridge::callPage(const std::string* name, const Value& data, ResponseCallback callback) {
  auto view = webView_.lock();
  if (!view) return;
  // A number is used up even without a callback; an answer to it finds no entry in calls_ and is
  // ignored.
  const int id = nextCall_++;
  if (callback) calls_[id] = std::move(callback);
  const std::string text = bridgeJSON(data);
  const std::optional<std::string> handlerName = name ? std::optional<std::string>(*name) : std::nullopt;
  std::weak_ptr<WebView> webView = view;
  std::weak_ptr<ScriptBridge> weak = std::static_pointer_cast<ScriptBridge>(shared_from_this());
  // Taken now and not in the task, so a call meant for this page is not given to one loaded before
  // the task runs.
  const uint64_t page = view->pageGeneration();
  MainLoop::main().post([webView, weak, page, id, handlerName, text] {
    auto v = webView.lock();
    auto self = weak.lock();
    if (!v || !self) return;
    if (v->pageGeneration() != page || !self->isAllowedURL(v->currentURL())) {
      // The page was left: its callback is forgotten without being called.
      self->calls_.erase(id);
      return;
    }
    std::vector<ScriptContext::Arg> args{double(id)};
    if (handlerName) {
      args.emplace_back(*handlerName);
    } else {
      args.emplace_back(nullptr);
    }
    args.emplace_back(text);
    v->callPage(page, "bridgeCall", args);
  });
}

void ScriptBridge::send(const Value& data, ResponseCallback callback) { callPage(nullptr, data, std::move(callback)); }

void ScriptBridge::callHandler(const std::string& name, const Value& data, ResponseCallback callback) {
  callPage(&name, data, std::move(callback));
}

void ScriptBridge::answered(int callId, const std::string& json, bool answered) {
  const auto it = calls_.find(callId);
  if (it == calls_.end()) return;
  // Moved out and erased before the call, so the callback can start new calls that change calls_,
  // and a repeated answer finds nothing.
  auto callback = std::move(it->second);
  calls_.erase(it);
  Value answer;
  // The answer stays nil when the page had none to give or its JSON does not parse.
  if (answered) {
    if (auto parsed = jsonParse(json)) answer = *parsed;
  }
  callback(answer);
}

std::optional<bool> ScriptBridge::webView_shouldStartLoadWithRequest_navigationType(WebView& webView,
                                                                                   const URLRequest& request,
                                                                                   WebViewNavigationType type) {
  if (auto d = delegate_.lock()) return d->webView_shouldStartLoadWithRequest_navigationType(webView, request, type);
  // With no delegate left to ask, no decision is given.
  return std::nullopt;
}

void ScriptBridge::webViewDidStartLoad(WebView& webView) {
  if (auto d = delegate_.lock()) d->webViewDidStartLoad(webView);
}

void ScriptBridge::webViewDidFinishLoad(WebView& webView) {
  if (auto d = delegate_.lock()) d->webViewDidFinishLoad(webView);
}

void ScriptBridge::webView_didFailLoadWithError(WebView& webView, const Error& error) {
  if (auto d = delegate_.lock()) d->webView_didFailLoadWithError(webView, error);
}

}  // namespace pf::ui::web
