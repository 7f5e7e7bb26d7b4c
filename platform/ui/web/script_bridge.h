// pf::ui::web::ScriptBridge: messages between a page's scripts and the
// program, over a WebView.
//
// The bridge makes itself the web view's delegate and passes every delegate
// call on to the owner's delegate. The page side is the QVBridge object
// every page has:
//   QVBridge.callHandler(name, data, callback)  a named handler of the program
//   QVBridge.send(data, callback)               the program's default handler
//   QVBridge.registerHandler(name, fn)          fn(data, respond) for callHandler
//   QVBridge.init(fn)                           fn(data, respond) for send
// A handler gets the page's data (a dictionary, a text, a number or nil) and
// a response callback taking one value; the answer reaches the page's
// callback on a later turn of the main loop, however soon the handler
// answers. Any number of messages may be in flight.
//
// Only pages the owner trusts may talk to the program: messages from a page
// whose address is neither under an allowed folder (the application
// package's folder by default) nor on an allowed web host are dropped with
// a log line, and an answer whose page has been left (or replaced by
// another) is never delivered. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/ui/web/web_view.h"

namespace pf::ui::web {

class ScriptBridge : public Object, public WebViewDelegate {
 public:
  using ResponseCallback = std::function<void(const Value& answer)>;
  using Handler = std::function<void(const Value& data, ResponseCallback respond)>;

  // Null without a web view.
  static Ref<ScriptBridge> bridgeForWebView_webViewDelegate_handler(const Ref<WebView>& webView,
                                                                    const Weak<WebViewDelegate>& delegate,
                                                                    Handler defaultHandler);
  std::string className() const override { return "ScriptBridge"; }

  void registerHandler(const std::string& name, Handler handler);
  void removeHandler(const std::string& name);
  // Whether a call to a name no handler is registered for goes to the
  // default handler (on) or is dropped with a log line (off, the default).
  bool unknownNamesGoToDefault() const { return unknownNamesGoToDefault_; }
  void setUnknownNamesGoToDefault(bool on) { unknownNamesGoToDefault_ = on; }
  // Into the page: its default handler (QVBridge.init) or a named one; the
  // callback gets the page's answer, or nil when the page has no such
  // handler.
  void send(const Value& data, ResponseCallback callback = {});
  void callHandler(const std::string& name, const Value& data = {}, ResponseCallback callback = {});

  // -- Who may talk: "http(s)://host[:port]" web hosts, and folders whose
  // files may (a path or a file address). The application package's folder
  // is always allowed.
  void allowOrigin(const std::string& origin);
  void allowFolder(const std::string& folder);
  bool isAllowedURL(const std::string& url) const;

  // -- WebViewDelegate, passed on.
  std::optional<bool> webView_shouldStartLoadWithRequest_navigationType(WebView& webView,
                                                                       const URLRequest& request,
                                                                       WebViewNavigationType type) override;
  void webViewDidStartLoad(WebView& webView) override;
  void webViewDidFinishLoad(WebView& webView) override;
  void webView_didFailLoadWithError(WebView& webView, const Error& error) override;

 private:
  void receive(const std::string& pageURL, uint64_t page, const std::string& json);
  void callPage(const std::string* name, const Value& data, ResponseCallback callback);
  void answered(int callId, const std::string& json, bool answered);

  Weak<WebView> webView_;
  Weak<WebViewDelegate> delegate_;
  Handler defaultHandler_;
  std::map<std::string, Handler> handlers_;
  bool unknownNamesGoToDefault_ = false;
  std::vector<std::string> origins_;
  std::vector<std::string> folders_;  // with a trailing '/'
  std::map<int, ResponseCallback> calls_;
  int nextCall_ = 1;
};

// `value` as JSON text; values JSON cannot hold become null.
std::string bridgeJSON(const Value& value);

}  // namespace pf::ui::web
