// Test helpers of the web view's tests: a delegate that writes down what it
// hears, and a fixture that loads pages and waits for them on the main loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/ui_test.h"
#include "platform/ui/web/web_view.h"

namespace pf::ui::web::testing {

inline const char* navigationName(WebViewNavigationType type) {
  switch (type) {
    case WebViewNavigationType::LinkClicked: return "link";
    case WebViewNavigationType::FormSubmitted: return "form";
    case WebViewNavigationType::BackForward: return "back";
    case WebViewNavigationType::Reload: return "reload";
    case WebViewNavigationType::FormResubmitted: return "resubmit";
    case WebViewNavigationType::Other: return "other";
  }
  return "?";
}

// Lines such as "should link http://.../next", "start", "finish", "fail -1002".
class RecordingDelegate : public WebViewDelegate {
 public:
  std::vector<std::string> events;
  std::vector<URLRequest> asked;
  // Answers should-start; nullopt (no answer) by default.
  std::function<std::optional<bool>(const URLRequest&)> answer;

  std::optional<bool> webView_shouldStartLoadWithRequest_navigationType(WebView&, const URLRequest& request,
                                                                       WebViewNavigationType type) override {
    events.push_back(std::string("should ") + navigationName(type) + " " + request.url);
    asked.push_back(request);
    return answer ? answer(request) : std::nullopt;
  }
  void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
  void webViewDidFinishLoad(WebView&) override { events.push_back("finish"); }
  void webView_didFailLoadWithError(WebView&, const Error& error) override {
    events.push_back("fail " + std::to_string(error.code));
  }
  bool ended() const {
    return !events.empty() && (events.back() == "finish" || events.back().rfind("fail", 0) == 0);
  }
};

template <class Base>
class WebTestBase : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    web = WebView::webViewWithFrame(makeRect(0, 0, 320, 480));
    delegate = std::make_shared<RecordingDelegate>();
    web->setDelegate(delegate);
    this->window()->addSubview(web);
  }
  void TearDown() override {
    web->removeFromSuperview();
    web.reset();
    Base::TearDown();
  }
  // Waits until the load under way has finished or failed.
  bool waitForLoad() {
    const bool ended = this->runUntil([&] { return !web->isLoading(); });
    EXPECT_TRUE(ended) << "the page never finished loading";
    this->settle();
    return ended && !web->isLoading();
  }
  void loadHTML(const std::string& html, const std::string& base = "") {
    web->loadHTMLString_baseURL(html, base);
    waitForLoad();
  }
  void loadURL(const std::string& url) {
    web->loadRequest(URLRequest::requestWithURL(url));
    waitForLoad();
  }
  std::string js(const std::string& script) { return web->stringByEvaluatingJavaScriptFromString(script); }
  // The window point of a point of the page's content.
  Point windowPoint(Point content) const {
    return web->scrollView()->convertPoint_toView(content, this->window().get());
  }

  Ref<WebView> web;
  std::shared_ptr<RecordingDelegate> delegate;
};

using WebTest = WebTestBase<pf::testing::UiTest>;
using WebPangoTest = WebTestBase<pf::testing::UiPangoTest>;

}  // namespace pf::ui::web::testing
