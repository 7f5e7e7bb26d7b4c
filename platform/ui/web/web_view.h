// pf::ui::web::WebView: a web page laid out and drawn by litehtml inside our
// own view tree, with its scripts run by MuJS.
//
// The page is drawn in tiles inside a real ScrollView (`scrollView`), only
// those in view or near it, so
// offsets, insets, refresh controls, taps and snapshots work as for any
// other view; above and below the content the scroll view holds two shadow
// image views that screens may hide. Text inputs of the page's forms are
// our own TextFields laid over the page where the page puts them.
//
// Loading: every navigation (loadRequest, a link, a form, a script setting
// location.href, a redirection) is first offered to the delegate's
// should-start; then, on later turns of the main loop, didStart, and finally
// didFinish or didFail with one of the error codes below. http(s) and file
// addresses load; about:blank is empty; any other scheme fails with
// kWebErrorUnsupportedURL once should-start has seen it. An HTTP error
// reply shows its page and finishes. A new load, or stop(), ends the one
// under way without a delegate call. Finishing waits for the page's scripts,
// style sheets and pictures.
//
// Scripts run after the page is parsed, in document order, then the load
// listeners. A page a script changed is laid out again: at once after
// stringByEvaluatingJavaScriptFromString, and on later turns of the main
// loop after a timer, a tap or a bridge answer, once for all of those that
// came before it, the texts it has not shown before measured a few at a
// turn ahead of it (whatever reads the layout, such as pageSize, lays out
// first what is still to be laid out; the tiles draw the last layout).
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/web/script_context.h"

namespace litehtml {
class context;
class document;
}  // namespace litehtml

namespace pf::net {
class Request;
}

namespace pf::ui {
class TapGestureRecognizer;
}

namespace pf::ui::web {

class PagePainter;

inline constexpr const char* kWebErrorDomain = "pf.web";
enum WebErrorCode : int {
  kWebErrorUnknown = -1,
  kWebErrorCancelled = -999,
  kWebErrorTimedOut = -1001,
  kWebErrorUnsupportedURL = -1002,
  kWebErrorCannotConnectToHost = -1004,
  kWebErrorTooManyRedirects = -1007,
  kWebErrorNotConnectedToInternet = -1009,
  kWebErrorFileDoesNotExist = -1100,
  // A redirection the delegate refused.
  kWebErrorFrameLoadInterrupted = 102,
};

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

struct URLRequest {
  std::string url;
  std::string method = "GET";
  FormFields form;  // sent URL-encoded with a POST
  double timeoutSeconds = 60;

  static URLRequest requestWithURL(std::string url) {
    URLRequest r;
    r.url = std::move(url);
    return r;
  }
};

class WebView;

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  // nullopt (no answer) lets the load go on.
  virtual std::optional<bool> webView_shouldStartLoadWithRequest_navigationType(WebView& webView,
                                                                               const URLRequest& request,
                                                                               WebViewNavigationType type) {
    return std::nullopt;
  }
  virtual void webViewDidStartLoad(WebView& webView) {}
  virtual void webViewDidFinishLoad(WebView& webView) {}
  virtual void webView_didFailLoadWithError(WebView& webView, const Error& error) {}
};

class WebView : public View, private ScriptHost {
 public:
  static constexpr int kMaxRedirections = 10;
  static constexpr double kTileHeight = 512;

  std::string className() const override { return "WebView"; }
  bool initWithFrame(const Rect& frame) override;
  static Ref<WebView> webViewWithFrame(const Rect& frame) {
    return make<WebView>(&WebView::initWithFrame, frame);
  }
  WebView();
  ~WebView() override;

  Weak<WebViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<WebViewDelegate>& delegate) { delegate_ = delegate; }
  const Ref<ScrollView>& scrollView() const { return scrollView_; }

  void loadRequest(const URLRequest& request);
  // `baseURL` (may be empty) resolves the page's relative addresses and is
  // its address for the bridge's origin check.
  void loadHTMLString_baseURL(const std::string& html, const std::string& baseURL);
  // Runs `script` in the page; the value of its last statement as text, ""
  // for undefined, null, or when it threw (the error is logged).
  std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
  void reload();
  void stop();
  bool isLoading() const { return loading_; }

  // The address of the page shown (or being shown).
  const std::string& currentURL() const { return currentURL_; }
  const URLRequest& request() const { return request_; }
  bool scalesPageToFit() const { return scalesPageToFit_; }
  void setScalesPageToFit(bool on) { scalesPageToFit_ = on; }

  // -- For the script bridge: messages the page posts with QVBridge, with
  // the address of the page that sent them; and a way to answer.
  using MessageHandler = std::function<void(const std::string& pageURL, uint64_t page, const std::string& json)>;
  void setMessageHandler(MessageHandler handler) { messageHandler_ = std::move(handler); }
  // A number that changes with every page shown.
  uint64_t pageGeneration() const { return generation_; }
  // Runs __qv[function](args) in the page when `page` is still the page
  // shown; false otherwise.
  bool callPage(uint64_t page, const char* function, const std::vector<ScriptContext::Arg>& args);
  using AnswerHandler = std::function<void(int callId, const std::string& json, bool answered)>;
  void setAnswerHandler(AnswerHandler handler) { answerHandler_ = std::move(handler); }

  // -- What tests, tools and screens look at.
  // The laid-out page in points (before scaling).
  Size pageSize() const {
    const_cast<WebView*>(this)->layoutPageIfNeeded();
    return pageSize_;
  }
  double pageScale() const {
    const_cast<WebView*>(this)->layoutPageIfNeeded();
    return scale_;
  }
  // The overlays of the page's text inputs, in document order.
  std::vector<Ref<TextField>> formFields() const;
  // Script errors since the page began to load.
  size_t scriptErrorCount() const { return scriptErrors_; }
  // The element under a point of the content (scroll view coordinates),
  // as the script world's id; 0 for none.
  int elementIdAtPoint(Point contentPoint) const;
  // Layouts of the page since the view was made.
  size_t layoutCount() const { return layoutCount_; }
  // Texts measured ahead of a layout, at most this long a turn (at least
  // one a turn); 0 measures one a turn.
  void setMeasureSliceSecondsForTesting(double seconds) { measureSliceSeconds_ = seconds; }
  // Texts the page's layouts and measuring ahead have measured.
  size_t textsMeasured() const;
  // Lays out now a change still waiting for its turn.
  void layoutPageIfNeeded();

  void layoutSubviews() override;

  // Public for the tiles and the scroll view.
  void drawPage(gfx::Context& context, const Rect& rect);
  void showVisibleTiles();

 private:
  struct Load;
  void navigate(URLRequest request, WebViewNavigationType type, bool ask);
  void beginLoad(uint64_t load);
  void fetchHTTP(uint64_t load, URLRequest request, int redirects);
  void fail(uint64_t load, int code, const std::string& message);
  void showDocument(uint64_t load, const std::string& url, const std::string& html);
  void fetchSubresources(uint64_t load);
  void runScripts(uint64_t load);
  void fetchImages(uint64_t load);
  void finishIfDone(uint64_t load);
  void cancelLoad();
  void clearPage();
  // `built`: the page as the last of gatherTexts built it, every width
  // known, used when no script changed the page since.
  void relayout(std::shared_ptr<litehtml::document> built = nullptr);
  void scheduleLayout();
  void postLayoutStep();
  void layoutStep();
  std::shared_ptr<litehtml::document> gatherTexts();
  void registerFontFaces();
  // `now`: laid out before returning, else on a later turn.
  void afterScriptTurn(bool now);
  void syncFieldsToScripts();
  void updateFormFields();
  void placeContent();
  void postNearTile();
  // Draws the first stale tile near the view, on a turn of its own.
  void drawNearTile();
  void handleTap(TapGestureRecognizer* tap);
  bool isCurrent(uint64_t load) const { return loading_ && load == loadId_; }

  // -- ScriptHost
  void scriptNavigate(const std::string& url, const std::string& kind) override;
  void scriptSubmit(const std::string& action, const std::string& method, const FormFields& fields) override;
  void scriptSchedule(int timerId, double milliseconds) override;
  void scriptPostMessage(const std::string& json) override;
  void scriptAnswer(int callId, const std::string& json, bool answered) override;
  std::string scriptCurrentURL() override { return currentURL_; }
  void scriptLog(const std::string& line) override;
  void scriptError(const std::string& message) override;

  Weak<WebViewDelegate> delegate_;
  Ref<ScrollView> scrollView_;
  Ref<View> contentView_;
  Ref<ImageView> topShadow_;
  Ref<ImageView> bottomShadow_;
  Ref<TapGestureRecognizer> tap_;
  std::vector<Ref<View>> tiles_;
  std::vector<bool> staleTiles_;  // drawn for an older layout, not yet asked again
  bool nearTilePosted_ = false;   // a turn to draw a tile near the view is on its way
  std::map<int, Ref<TextField>> fields_;  // by script id

  std::unique_ptr<litehtml::context> htmlContext_;
  std::unique_ptr<PagePainter> painter_;
  std::shared_ptr<litehtml::document> document_;
  std::unique_ptr<ScriptContext> scripts_;

  URLRequest request_;
  std::string currentURL_;
  bool loading_ = false;
  uint64_t loadId_ = 0;
  uint64_t generation_ = 0;
  Ref<net::Request> http_;
  size_t pending_ = 0;  // subresources of the load still under way
  std::map<std::string, std::string> fetched_;  // script and sheet addresses -> text
  std::vector<MainLoop::TaskId> timers_;
  bool scalesPageToFit_ = true;
  bool scriptsRunning_ = false;
  bool layoutPending_ = false;  // changed since the last layout
  bool layoutPosted_ = false;   // a turn to lay it out is on its way
  // Steps of a layout (layoutStep): the page built with every width known,
  // and the HTML it was built from; how many times its texts were gathered.
  std::shared_ptr<litehtml::document> builtDocument_;
  std::string gatheredHTML_;
  int gatherRounds_ = 0;
  static constexpr int kMaxGatherRounds = 3;
  bool finishAfterLayout_ = false;  // the load finishes once it is laid out
  double measureSliceSeconds_ = 0.004;
  size_t layoutCount_ = 0;
  Size pageSize_;
  double layoutWidth_ = 0;
  double laidOutWidth_ = -1;  // the view's width at the last layout
  double scale_ = 1;
  size_t scriptErrors_ = 0;
  MessageHandler messageHandler_;
  AnswerHandler answerHandler_;
};

}  // namespace pf::ui::web
