#include "platform/ui/web/web_view.h"

#include <litehtml/litehtml.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <fstream>
#include <sstream>

#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/gfx/color.h"
#include "platform/gfx/context.h"
#include "platform/gfx/font_registration.h"
#include "platform/net/image_cache.h"
#include "platform/net/request.h"
#include "platform/net/url.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/reachability.h"
#include "platform/ui/gestures.h"
#include "platform/ui/web/page_painter.h"
#include "platform/ui/web/web_url.h"

namespace pf::ui::web {
namespace {

constexpr const char* kLog = "web";
// Pages and the files they pull in are read whole; nothing larger is taken.
constexpr size_t kMaxPageBytes = size_t{16} << 20;
constexpr double kShadowHeight = 12;

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, size_t(in.gcount()));
    if (text.size() > kMaxPageBytes) return std::nullopt;
  }
  return text;
}

std::string bodyText(const Data& body) {
  return std::string(reinterpret_cast<const char*>(body.bytes()), body.length());
}

// A tile's layer is drawn when the web view asks (the tile is in view),
// not whenever its size changes, so tiles far from view cost nothing. It
// paints all of itself, again after every layout, into the pixels it had.
class TileLayer : public Layer {
 protected:
  void boundsSizeDidChange(Size) override {}
  bool reusesBackingStore() const override { return true; }
};

// A tile of the page: draws its slice of the document.
class PageTile : public View {
 public:
  std::string className() const override { return "WebPageTile"; }
  Ref<Layer> makeLayer() const override { return make<TileLayer>(); }
  void drawRect(const Rect& rect) override {
    auto web = owner.lock();
    auto context = gfx::getCurrentContext();
    if (!web || !context) return;
    // The page is drawn in its own coordinates, shifted to this tile.
    const Point origin = frame().origin;
    context->saveGState();
    context->translateCTM(-origin.x, -origin.y);
    web->drawPage(*context, makeRect(rect.minX() + origin.x, rect.minY() + origin.y, rect.width(), rect.height()));
    context->restoreGState();
  }
  Weak<WebView> owner;
};

// The page's scroll view tells its web view when what it shows moves, so
// that only tiles in view are drawn.
class PageScrollView : public ScrollView {
 public:
  std::string className() const override { return "ScrollView"; }
  Weak<WebView> owner;

 protected:
  void contentOffsetDidChange() override {
    ScrollView::contentOffsetDidChange();
    if (auto web = owner.lock()) web->showVisibleTiles();
  }
  void boundsSizeChanged(Size old) override {
    ScrollView::boundsSizeChanged(old);
    if (auto web = owner.lock()) web->showVisibleTiles();
  }
};

Ref<gfx::Image> shadowImage(bool top) {
  auto ctx = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{1, kShadowHeight}, false, 1);
  if (!ctx) return nullptr;
  auto gradient = gfx::Gradient::gradientWithColors_locations(
      {gfx::Color::colorWithWhite_alpha(0, top ? 0 : 0.12), gfx::Color::colorWithWhite_alpha(0, top ? 0.12 : 0)},
      {0, 1});
  ctx->drawLinearGradient(gradient, Point{0, 0}, Point{0, kShadowHeight}, 0);
  return ctx->image();
}

// A button's content sits in the middle of its height in every browser,
// whatever its display or height; the layout engine sets it at the top like
// any block's, so it is moved down after each layout.
void centerButtonContents(const litehtml::element::ptr& root) {
  if (!root) return;
  for (const auto& button : root->select_all("button")) {
    const size_t count = button->get_children_count();
    if (count == 0) continue;
    int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min();
    for (size_t i = 0; i < count; ++i) {
      const auto child = button->get_child(int(i));
      if (!child || child->get_display() == litehtml::display_none) continue;
      top = std::min(top, child->top());
      bottom = std::max(bottom, child->bottom());
    }
    if (top > bottom) continue;
    const int offset = (button->get_position().height - (bottom - top)) / 2 - top;
    if (offset <= 0) continue;
    for (size_t i = 0; i < count; ++i) {
      if (const auto child = button->get_child(int(i))) child->get_position().y += offset;
    }
  }
}

}  // namespace

bool WebView::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  auto scroll = make<PageScrollView>(&ScrollView::initWithFrame, bounds());
  if (!scroll) return false;
  scroll->owner = self<WebView>();
  scrollView_ = scroll;
  scrollView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  addSubview(scrollView_);
  contentView_ = View::viewWithFrame(makeRect(0, 0, bounds().width(), 0));
  scrollView_->addSubview(contentView_);
  topShadow_ = ImageView::imageViewWithImage(shadowImage(true));
  bottomShadow_ = ImageView::imageViewWithImage(shadowImage(false));
  scrollView_->addSubview(topShadow_);
  scrollView_->addSubview(bottomShadow_);
  tap_ = makeRecognizer<TapGestureRecognizer>(self<WebView>(), Action(&WebView::handleTap));
  if (!tap_) return false;
  tap_->setCancelsTouchesInView(false);
  contentView_->addGestureRecognizer(tap_);
  htmlContext_ = std::make_unique<litehtml::context>();
  htmlContext_->load_master_stylesheet(PagePainter::masterStyleSheet());
  placeContent();
  return true;
}

WebView::WebView() = default;

WebView::~WebView() {
  cancelLoad();
  clearPage();
}

// -- Loading

void WebView::loadRequest(const URLRequest& request) { navigate(request, WebViewNavigationType::Other, true); }

void WebView::loadHTMLString_baseURL(const std::string& html, const std::string& baseURL) {
  cancelLoad();
  request_ = URLRequest::requestWithURL(baseURL.empty() ? "about:blank" : baseURL);
  loading_ = true;
  const uint64_t load = ++loadId_;
  std::weak_ptr<WebView> weak = self<WebView>();
  MainLoop::main().post([weak, load, html] {
    auto self = weak.lock();
    if (!self || !self->isCurrent(load)) return;
    if (auto d = self->delegate_.lock()) d->webViewDidStartLoad(*self);
    if (!self->isCurrent(load)) return;
    self->showDocument(load, self->request_.url, html);
  });
}

void WebView::reload() {
  if (request_.url.empty()) return;
  navigate(request_, WebViewNavigationType::Reload, true);
}

void WebView::stop() { cancelLoad(); }

void WebView::cancelLoad() {
  if (http_) {
    http_->clearDelegatesAndCancel();
    http_ = nullptr;
  }
  loading_ = false;
  pending_ = 0;
  ++loadId_;
}

void WebView::navigate(URLRequest request, WebViewNavigationType type, bool ask) {
  if (ask) {
    if (auto d = delegate_.lock()) {
      if (!d->webView_shouldStartLoadWithRequest_navigationType(*this, request, type).value_or(true)) return;
    }
  }
  cancelLoad();
  request_ = std::move(request);
  loading_ = true;
  const uint64_t load = ++loadId_;
  std::weak_ptr<WebView> weak = self<WebView>();
  MainLoop::main().post([weak, load] {
    if (auto self = weak.lock(); self && self->isCurrent(load)) self->beginLoad(load);
  });
}

void WebView::beginLoad(uint64_t load) {
  if (auto d = delegate_.lock()) d->webViewDidStartLoad(*this);
  if (!isCurrent(load)) return;
  const std::string scheme = schemeOf(request_.url);
  if (scheme == "http" || scheme == "https") {
    fetchHTTP(load, request_, 0);
  } else if (scheme == "file") {
    const std::string path = pathOfFileURL(request_.url);
    auto text = path.empty() ? std::nullopt : readFile(path);
    if (!text) {
      fail(load, kWebErrorFileDoesNotExist, "no such file");
      return;
    }
    showDocument(load, stripFragment(request_.url), *text);
  } else if (request_.url == "about:blank") {
    showDocument(load, request_.url, "");
  } else {
    fail(load, kWebErrorUnsupportedURL, "unsupported URL");
  }
}

void WebView::fetchHTTP(uint64_t load, URLRequest request, int redirects) {
  if (Reachability::internetStatus() == Reachability::Status::NotReachable) {
    fail(load, kWebErrorNotConnectedToInternet, "the internet connection appears to be offline");
    return;
  }
  auto http = net::Request::requestWithURL(stripFragment(request.url));
  http->setFollowsRedirects(false);
  http->setTimeOutSeconds(request.timeoutSeconds);
  http->setMaxBodyBytes(kMaxPageBytes);
  if (request.method == "POST") {
    http->setMethod("POST");
    http->setPostFormat(net::PostFormat::kURLEncoded);
    for (const auto& [name, value] : request.form) http->setPostValue(name, value);
  }
  std::weak_ptr<WebView> weak = self<WebView>();
  http->setFinishedHandler([weak, load, request, redirects](net::Request&, const net::Response& response) {
    auto self = weak.lock();
    if (!self || !self->isCurrent(load)) return;
    self->http_ = nullptr;
    const auto location = response.headers.value("Location");
    if (response.status >= 300 && response.status < 400 && location) {
      if (redirects >= kMaxRedirections) {
        self->fail(load, kWebErrorTooManyRedirects, "too many redirections");
        return;
      }
      URLRequest next = URLRequest::requestWithURL(resolveURL(request.url, *location));
      next.timeoutSeconds = request.timeoutSeconds;
      if (response.status == 307 || response.status == 308) {
        next.method = request.method;
        next.form = request.form;
      }
      if (auto d = self->delegate_.lock()) {
        if (!d->webView_shouldStartLoadWithRequest_navigationType(*self, next, WebViewNavigationType::Other)
                 .value_or(true)) {
          self->fail(load, kWebErrorFrameLoadInterrupted, "the redirection was refused");
          return;
        }
      }
      if (!self->isCurrent(load)) return;
      self->request_ = next;
      const std::string scheme = schemeOf(next.url);
      if (scheme != "http" && scheme != "https") {
        self->fail(load, kWebErrorUnsupportedURL, "unsupported URL");
        return;
      }
      self->fetchHTTP(load, next, redirects + 1);
      return;
    }
    // An error page is a page too: it shows and finishes.
    self->showDocument(load, request.url, bodyText(response.body));
  });
  http->setFailedHandler([weak, load](net::Request&, net::FailureKind kind) {
    auto self = weak.lock();
    if (!self || !self->isCurrent(load)) return;
    self->http_ = nullptr;
    switch (kind) {
      case net::FailureKind::kCancelled:
        return;
      case net::FailureKind::kTimedOut:
        self->fail(load, kWebErrorTimedOut, "the request timed out");
        return;
      case net::FailureKind::kConnection:
        if (Reachability::internetStatus() == Reachability::Status::NotReachable) {
          self->fail(load, kWebErrorNotConnectedToInternet, "the internet connection appears to be offline");
        } else {
          self->fail(load, kWebErrorCannotConnectToHost, "could not connect to the server");
        }
        return;
      case net::FailureKind::kRedirections:
        self->fail(load, kWebErrorTooManyRedirects, "too many redirections");
        return;
      case net::FailureKind::kBadRequest:
        self->fail(load, kWebErrorUnsupportedURL, "unsupported URL");
        return;
      default:
        self->fail(load, kWebErrorUnknown, std::string(net::failureKindName(kind)));
    }
  });
  http_ = http;
  http->start();
}

void WebView::fail(uint64_t load, int code, const std::string& message) {
  if (!isCurrent(load)) return;
  loading_ = false;
  pending_ = 0;
  http_ = nullptr;
  logInfo(kLog, "load failed (%@): %@", code, message);
  if (auto d = delegate_.lock()) d->webView_didFailLoadWithError(*this, Error{kWebErrorDomain, code, message});
}

void WebView::clearPage() {
  for (auto id : timers_) MainLoop::main().cancel(id);
  timers_.clear();
  fetched_.clear();
  for (auto& [id, field] : fields_) field->removeFromSuperview();
  fields_.clear();
  document_.reset();
  scripts_.reset();
  painter_.reset();
  layoutPending_ = false;
  gatherRounds_ = 0;
  builtDocument_.reset();
  finishAfterLayout_ = false;
  gatheredHTML_.clear();
}

void WebView::showDocument(uint64_t load, const std::string& url, const std::string& html) {
  if (scriptsRunning_) {
    // Never tear a script world down under its own feet.
    std::weak_ptr<WebView> weak = self<WebView>();
    MainLoop::main().post([weak, load, url, html] {
      if (auto self = weak.lock(); self && self->isCurrent(load)) self->showDocument(load, url, html);
    });
    return;
  }
  clearPage();
  currentURL_ = url;
  ++generation_;
  scriptErrors_ = 0;
  painter_ = std::make_unique<PagePainter>();
  painter_->setBaseURL(url);
  scripts_ = std::make_unique<ScriptContext>(static_cast<ScriptHost&>(*this));
  scripts_->call("load", {htmlToNodesJSON(html, false)});
  scrollView_->setContentOffset(scrollView_->minimumContentOffset());
  fetchSubresources(load);
}

void WebView::fetchSubresources(uint64_t load) {
  std::vector<std::string> wanted;
  for (const char* list : {"scripts", "links"}) {
    auto parsed = jsonParse(scripts_->call(list).value_or("[]"));
    if (!parsed || parsed->array() == nullptr) continue;
    for (const auto& item : *parsed->array()) {
      const auto* d = item.dictionary();
      const std::string src = d != nullptr ? d->get("src").stringValue().utf8() : item.stringValue().utf8();
      if (!src.empty()) wanted.push_back(resolveURL(currentURL_, src));
    }
  }
  std::weak_ptr<WebView> weak = self<WebView>();
  const uint64_t page = generation_;
  for (const auto& url : wanted) {
    if (fetched_.count(url) != 0) continue;
    fetched_[url] = "";
    const std::string scheme = schemeOf(url);
    if (scheme == "file") {
      fetched_[url] = readFile(pathOfFileURL(url)).value_or("");
    } else if ((scheme == "http" || scheme == "https") &&
               Reachability::internetStatus() != Reachability::Status::NotReachable) {
      auto http = net::Request::requestWithURL(url);
      http->setMaxBodyBytes(kMaxPageBytes);
      http->setTimeOutSeconds(request_.timeoutSeconds);
      ++pending_;
      auto done = [weak, load, page, url](const std::string* text) {
        auto self = weak.lock();
        if (!self || self->generation_ != page || !self->isCurrent(load)) return;
        if (text != nullptr) self->fetched_[url] = *text;
        if (--self->pending_ == 0) self->runScripts(load);
      };
      http->setFinishedHandler([done](net::Request&, const net::Response& r) {
        const std::string text = r.status == 200 ? bodyText(r.body) : "";
        done(&text);
      });
      http->setFailedHandler([done](net::Request&, net::FailureKind) { done(nullptr); });
      http->start();
    }
  }
  // The scripts run on a turn of their own, not on the one that made the
  // script world and parsed the page.
  if (pending_ == 0) {
    MainLoop::main().post([weak, load, page] {
      auto self = weak.lock();
      if (self && self->generation_ == page && self->isCurrent(load) && self->pending_ == 0) self->runScripts(load);
    });
  }
}

void WebView::runScripts(uint64_t load) {
  auto links = jsonParse(scripts_->call("links").value_or("[]"));
  if (links && links->array() != nullptr) {
    for (const auto& item : *links->array()) {
      const std::string url = resolveURL(currentURL_, item.stringValue().utf8());
      painter_->setStyleSheet(url, fetched_[url]);
      painter_->addFontFaces(fetched_[url], url);
    }
  }
  auto list = jsonParse(scripts_->call("scripts").value_or("[]"));
  // The page as parsed, kept by the script world: what shows if a script
  // runs past its budget before it changed anything.
  scripts_->serialize();
  scriptsRunning_ = true;
  if (list && list->array() != nullptr) {
    size_t index = 0;
    for (const auto& item : *list->array()) {
      const auto* d = item.dictionary();
      ++index;
      if (d == nullptr || !d->get("runs").boolValue()) continue;
      const std::string src = d->get("src").stringValue().utf8();
      const std::string source =
          src.empty() ? d->get("text").stringValue().utf8() : fetched_[resolveURL(currentURL_, src)];
      scripts_->evaluate(source, src.empty() ? "script " + std::to_string(index) : src);
      if (!isCurrent(load)) break;
    }
  }
  if (isCurrent(load)) scripts_->call("fireLoad");
  scriptsRunning_ = false;
  // The first layout comes on the next turn (finishing waits for it).
  layoutPending_ = true;
  std::weak_ptr<WebView> weak = self<WebView>();
  MainLoop::main().post([weak, load] {
    if (auto self = weak.lock()) self->finishIfDone(load);
  });
}

void WebView::finishIfDone(uint64_t load) {
  if (!isCurrent(load)) return;
  // Laying out may find pictures still to come. The layout comes in steps
  // (scheduleLayout), and finishing looks again after it.
  if (layoutPending_) {
    finishAfterLayout_ = true;
    scheduleLayout();
    return;
  }
  if (pending_ != 0) return;
  loading_ = false;
  if (auto d = delegate_.lock()) d->webViewDidFinishLoad(*this);
}

// -- Layout and drawing

void WebView::scheduleLayout() {
  layoutPending_ = true;
  if (layoutPosted_) return;
  layoutPosted_ = true;
  postLayoutStep();
}

void WebView::postLayoutStep() {
  std::weak_ptr<WebView> weak = self<WebView>();
  MainLoop::main().post([weak] {
    if (auto self = weak.lock()) self->layoutStep();
  });
}

// A layout on later turns of the main loop, in steps of a turn each, what
// waits on the main loop being answered between them. Measuring the texts a
// page has not shown before can take longer than the rest of its layout (a
// font's first texts above all): one step builds the page only to gather
// those texts, the next steps measure them a few milliseconds at a time, and
// the page is built again with every width known. The page built with every
// width known is laid out on the step after. Either way the page drawn is the
// one a layout in one turn gives.
void WebView::layoutStep() {
  if (!layoutPending_ || !scripts_ || !painter_) {
    layoutPending_ = false;  // laid out since, or no page to lay out
    layoutPosted_ = false;
  } else if (painter_->gatheredCount() > 0) {
    painter_->measureGathered(measureSliceSeconds_);
    postLayoutStep();
  } else if (!builtDocument_ && gatherRounds_ < kMaxGatherRounds) {
    // A page that a script keeps changing is laid out with its texts
    // measured in the layout after a few rounds.
    ++gatherRounds_;
    builtDocument_ = gatherTexts();
    if (painter_->gatheredCount() > 0) builtDocument_.reset();
    postLayoutStep();
  } else {
    layoutPosted_ = false;
    relayout(std::move(builtDocument_));
  }
  if (!layoutPosted_ && finishAfterLayout_) {
    finishAfterLayout_ = false;
    finishIfDone(loadId_);
  }
}

std::shared_ptr<litehtml::document> WebView::gatherTexts() {
  gatheredHTML_ = scripts_->serialize();
  painter_->addFontFaces(gatheredHTML_, currentURL_);
  registerFontFaces();
  const Size viewSize = bounds().size;
  painter_->setViewport(viewSize, viewSize);
  painter_->setGathering(true);
  auto document = litehtml::document::createFromUTF8(gatheredHTML_.c_str(), painter_.get(), htmlContext_.get());
  painter_->setGathering(false);
  return document;
}

size_t WebView::textsMeasured() const { return painter_ ? painter_->textsMeasured() : 0; }

void WebView::layoutPageIfNeeded() {
  if (layoutPending_) relayout();
}

void WebView::relayout(std::shared_ptr<litehtml::document> built) {
  layoutPending_ = false;
  gatherRounds_ = 0;
  builtDocument_.reset();
  std::string ahead = std::exchange(gatheredHTML_, {});
  if (!scripts_ || !painter_) return;
  // What was gathered and not measured yet is measured by this layout.
  painter_->clearGathered();
  ++layoutCount_;
  // The page as the steps built it, unless a script changed it since.
  if (built && scripts_->isDirty()) built.reset();
  const std::string html = built ? std::move(ahead) : scripts_->serialize();
  painter_->addFontFaces(html, currentURL_);
  registerFontFaces();
  const Size viewSize = bounds().size;
  laidOutWidth_ = viewSize.width;
  painter_->setViewport(viewSize, viewSize);
  document_ = built ? std::move(built)
                    : litehtml::document::createFromUTF8(html.c_str(), painter_.get(), htmlContext_.get());
  if (!document_) return;

  // Pictures on this device are read at once; others come later.
  std::weak_ptr<WebView> weak = self<WebView>();
  const uint64_t page = generation_;
  bool gotPictures = false;
  for (const auto& url : painter_->takeWantedImages()) {
    const std::string scheme = schemeOf(url);
    if (scheme == "file") {
      painter_->setImage(url, gfx::Image::imageWithContentsOfFile(pathOfFileURL(url)));
      gotPictures = true;
    } else if (scheme == "http" || scheme == "https") {
      if (auto image = net::ImageCache::shared()->imageInMemory(url)) {
        painter_->setImage(url, image);
        gotPictures = true;
        continue;
      }
      painter_->setImage(url, nullptr);  // until it comes; asked for once
      const bool counted = loading_;
      const uint64_t load = loadId_;
      if (counted) ++pending_;
      net::ImageCache::shared()->imageForURL(url, [weak, page, url, counted, load](Ref<gfx::Image> image) {
        auto self = weak.lock();
        if (!self || self->generation_ != page) return;
        self->painter_->setImage(url, image);
        if (image) self->scheduleLayout();
        if (counted && self->isCurrent(load) && --self->pending_ == 0) self->finishIfDone(load);
      });
    } else {
      painter_->setImage(url, nullptr);
    }
  }
  if (gotPictures) {
    document_ = litehtml::document::createFromUTF8(html.c_str(), painter_.get(), htmlContext_.get());
    if (!document_) return;
  }

  // The layout width: the page's viewport when it names one, else the view's.
  layoutWidth_ = viewSize.width;
  if (auto meta = document_->root()->select_one("meta[name=viewport]")) {
    if (const char* content = meta->get_attr("content")) {
      const std::string c = content;
      const auto at = c.find("width=");
      if (at != std::string::npos && (at == 0 || c[at - 1] != '-')) {
        const double w = std::atof(c.c_str() + at + 6);
        if (w >= 100 && w <= 4096) layoutWidth_ = w;
      }
    }
  }
  if (layoutWidth_ <= 0) layoutWidth_ = 320;
  painter_->setViewport(Size{layoutWidth_, viewSize.height}, viewSize);
  document_->render(int(layoutWidth_));
  centerButtonContents(document_->root());
  scale_ = scalesPageToFit_ && viewSize.width > 0 ? viewSize.width / layoutWidth_ : 1;
  pageSize_ = Size{double(std::max(document_->width(), int(layoutWidth_))), double(document_->height())};
  placeContent();
  updateFormFields();
}

void WebView::registerFontFaces() {
  // A font file is read whole to be registered (a Chinese face takes a
  // tenth of a second and more): that is done off the main thread, the page
  // showing its other fonts meanwhile and laid out again once the face is in.
  // Finishing waits for it.
  std::weak_ptr<WebView> weak = self<WebView>();
  const uint64_t page = generation_;
  for (const auto& face : painter_->takeUnregisteredFaces()) {
    const std::string family = face.first, path = face.second;
    const bool counted = loading_;
    const uint64_t load = loadId_;
    if (counted) ++pending_;
    gfx::registerFontFileInBackground(
        path, [weak, page, load, counted, family, path](const std::string& postScript) {
          auto self = weak.lock();
          if (!self || self->generation_ != page) return;
          self->painter_->setFontFace(family, path, postScript);
          self->scheduleLayout();
          if (counted && self->isCurrent(load) && --self->pending_ == 0) self->finishIfDone(load);
        });
  }
}

void WebView::placeContent() {
  const double width = std::max(bounds().width(), pageSize_.width * scale_);
  const double pageHeight = std::ceil(pageSize_.height * scale_);
  // A short page is still drawn down to the view's bottom, as a browser's
  // canvas is: its background reaches the bottom and the shadow under the
  // page stays out of sight until the page is pulled past its end. What
  // scrolls stays the page's own height.
  const double height = document_ ? std::max(pageHeight, std::floor(bounds().height())) : pageHeight;
  contentView_->setFrame(makeRect(0, 0, width, height));
  scrollView_->setContentSize(Size{bounds().width(), pageHeight});
  const size_t count = height > 0 ? size_t(std::ceil(height / kTileHeight)) : 0;
  while (tiles_.size() > count) {
    tiles_.back()->removeFromSuperview();
    tiles_.pop_back();
  }
  while (tiles_.size() < count) {
    auto tile = make<PageTile>(&View::initWithFrame, Rect{});
    tile->owner = self<WebView>();
    tile->setUserInteractionEnabled(false);
    contentView_->insertSubview_atIndex(tile, tiles_.size());
    tiles_.push_back(tile);
  }
  staleTiles_.assign(count, true);
  for (size_t i = 0; i < count; ++i) {
    const double top = double(i) * kTileHeight;
    tiles_[i]->setFrame(makeRect(0, top, width, std::min(kTileHeight, height - top)));
  }
  topShadow_->setFrame(makeRect(0, -kShadowHeight, bounds().width(), kShadowHeight));
  bottomShadow_->setFrame(makeRect(0, height, bounds().width(), kShadowHeight));
  showVisibleTiles();
}

void WebView::showVisibleTiles() {
  // The tiles in view are drawn with the next frame; those within a tile's
  // height of it, to be ready when scrolled to, one a turn after it, so that
  // no frame waits for tiles it does not show.
  const Rect shown = scrollView_->bounds();
  bool nearStale = false;
  for (size_t i = 0; i < tiles_.size() && i < staleTiles_.size(); ++i) {
    if (!staleTiles_[i]) continue;
    const Rect f = tiles_[i]->frame();
    if (f.maxY() > shown.minY() && f.minY() < shown.maxY()) {
      staleTiles_[i] = false;
      tiles_[i]->setNeedsDisplay();
    } else if (f.maxY() > shown.minY() - kTileHeight && f.minY() < shown.maxY() + kTileHeight) {
      nearStale = true;
    }
  }
  if (nearStale && !nearTilePosted_) postNearTile();
}

void WebView::postNearTile() {
  nearTilePosted_ = true;
  std::weak_ptr<WebView> weak = self<WebView>();
  MainLoop::main().post([weak] {
    if (auto self = weak.lock()) self->drawNearTile();
  });
}

void WebView::drawNearTile() {
  nearTilePosted_ = false;
  const Rect shown = scrollView_->bounds();
  const double top = shown.minY() - kTileHeight, bottom = shown.maxY() + kTileHeight;
  bool drew = false;
  for (size_t i = 0; i < tiles_.size() && i < staleTiles_.size(); ++i) {
    const Rect f = tiles_[i]->frame();
    if (!staleTiles_[i] || !(f.maxY() > top && f.minY() < bottom)) continue;
    if (drew) {
      postNearTile();
      return;
    }
    staleTiles_[i] = false;
    tiles_[i]->setNeedsDisplay();
    tiles_[i]->layer()->displayIfNeeded();
    drew = true;
  }
}

void WebView::layoutSubviews() {
  View::layoutSubviews();
  // Laid out again only for a new width: the page's own height never asks.
  if (std::abs(laidOutWidth_ - bounds().width()) < 0.5) {
    // A taller view: a short page's canvas is drawn down to its new bottom.
    if (document_ && contentView_->frame().height() < std::floor(bounds().height())) placeContent();
    return;
  }
  if (document_) {
    relayout();
  } else {
    placeContent();
  }
}

void WebView::drawPage(gfx::Context& context, const Rect& rect) {
  if (!document_ || !painter_) return;
  context.saveGState();
  context.scaleCTM(scale_, scale_);
  litehtml::position clip(int(std::floor(rect.minX() / scale_)), int(std::floor(rect.minY() / scale_)),
                          int(std::ceil(rect.width() / scale_)) + 1, int(std::ceil(rect.height() / scale_)) + 1);
  painter_->setContext(&context);
  document_->draw(reinterpret_cast<litehtml::uint_ptr>(&context), 0, 0, &clip);
  painter_->setContext(nullptr);
  context.restoreGState();
}

int WebView::elementIdAtPoint(Point p) const {
  const_cast<WebView*>(this)->layoutPageIfNeeded();
  return PagePainter::scriptIdAt(document_, int(std::floor(p.x / scale_)), int(std::floor(p.y / scale_)));
}

// -- Forms: text inputs are our own fields over the page.

void WebView::updateFormFields() {
  std::map<int, Ref<TextField>> kept;
  if (document_) {
    for (const auto& el : document_->root()->select_all("input")) {
      const char* type = el->get_attr("type", "text");
      const std::string t = type != nullptr ? type : "text";
      if (t != "text" && t != "password" && t != "email" && t != "search" && t != "tel" && t != "number" &&
          t != "url") {
        continue;
      }
      const char* idText = el->get_attr("data-qvid");
      if (idText == nullptr || !el->is_visible()) continue;
      const int id = std::atoi(idText);
      const litehtml::position p = el->get_placement();
      const Rect frame = makeRect(p.x * scale_, p.y * scale_, p.width * scale_, p.height * scale_);
      Ref<TextField> field;
      if (auto it = fields_.find(id); it != fields_.end()) {
        field = it->second;
      } else {
        field = TextField::textFieldWithFrame(frame);
        const char* value = el->get_attr("data-qvvalue", el->get_attr("value", ""));
        field->setText(String(value != nullptr ? value : ""));
        if (const char* ph = el->get_attr("placeholder")) field->setPlaceholder(String(ph));
        field->setSecureTextEntry(t == "password");
        field->setFont(gfx::Font::systemFontOfSize(std::max(8.0, el->get_font_size() * scale_)));
        contentView_->addSubview(field);
      }
      field->setFrame(frame);
      kept[id] = field;
    }
  }
  for (auto& [id, field] : fields_) {
    if (kept.count(id) == 0) field->removeFromSuperview();
  }
  fields_ = std::move(kept);
}

std::vector<Ref<TextField>> WebView::formFields() const {
  const_cast<WebView*>(this)->layoutPageIfNeeded();
  std::vector<Ref<TextField>> out;
  for (const auto& [id, field] : fields_) out.push_back(field);
  return out;
}

void WebView::syncFieldsToScripts() {
  if (!scripts_) return;
  for (const auto& [id, field] : fields_) scripts_->call("setValue", {double(id), field->text().utf8()});
}

// -- Scripts

void WebView::afterScriptTurn(bool now) {
  // A script that changed nothing leaves a layout still to come to its
  // turns: what reads the layout lays it out first anyway.
  if (!scripts_ || !scripts_->isDirty()) return;
  if (now) {
    relayout();
  } else {
    scheduleLayout();
  }
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
  if (!scripts_) return "";
  syncFieldsToScripts();
  const bool nested = scriptsRunning_;
  scriptsRunning_ = true;
  auto result = scripts_->evaluate(script, "evaluate");
  scriptsRunning_ = nested;
  // The caller may look at the page at once: it is laid out now.
  if (!nested) afterScriptTurn(true);
  return result.value_or("");
}

bool WebView::callPage(uint64_t page, const char* function, const std::vector<ScriptContext::Arg>& args) {
  if (!scripts_ || page != generation_) return false;
  syncFieldsToScripts();
  const bool nested = scriptsRunning_;
  scriptsRunning_ = true;
  scripts_->call(function, args);
  scriptsRunning_ = nested;
  // Laid out on a later turn, once for every call that came before it: a
  // page filling its sections from several answers is laid out once, and
  // what waits on the main loop is answered between them.
  if (!nested) afterScriptTurn(false);
  return true;
}

void WebView::handleTap(TapGestureRecognizer* tap) {
  if (tap == nullptr || tap->state() != GestureRecognizerState::Ended || !scripts_) return;
  const int id = elementIdAtPoint(tap->locationInView(contentView_.get()));
  if (id == 0) return;
  callPage(generation_, "click", {double(id)});
}

void WebView::scriptNavigate(const std::string& url, const std::string& kind) {
  const std::string target = resolveURL(currentURL_, url);
  if (schemeOf(target) == "javascript") return;
  const auto type = kind == "link"     ? WebViewNavigationType::LinkClicked
                    : kind == "reload" ? WebViewNavigationType::Reload
                                       : WebViewNavigationType::Other;
  // Asked on the next turn: the script that asked is still running.
  std::weak_ptr<WebView> weak = self<WebView>();
  const uint64_t page = generation_;
  MainLoop::main().post([weak, page, target, type] {
    auto self = weak.lock();
    if (!self || self->generation_ != page) return;
    URLRequest request = URLRequest::requestWithURL(target);
    self->navigate(request, type, true);
  });
}

void WebView::scriptSubmit(const std::string& action, const std::string& method, const FormFields& fields) {
  URLRequest request;
  std::string target = resolveURL(currentURL_, action.empty() ? currentURL_ : action);
  if (method == "post") {
    request.method = "POST";
    request.form = fields;
  } else {
    target = target.substr(0, target.find_first_of("?#"));
    std::string query;
    for (const auto& [name, value] : fields) {
      if (!query.empty()) query += '&';
      query += percentEncodeComponent(name) + "=" + percentEncodeComponent(value);
    }
    target += "?" + query;
  }
  request.url = target;
  std::weak_ptr<WebView> weak = self<WebView>();
  const uint64_t page = generation_;
  MainLoop::main().post([weak, page, request] {
    auto self = weak.lock();
    if (!self || self->generation_ != page) return;
    self->navigate(request, WebViewNavigationType::FormSubmitted, true);
  });
}

void WebView::scriptSchedule(int timerId, double milliseconds) {
  std::weak_ptr<WebView> weak = self<WebView>();
  const uint64_t page = generation_;
  const auto task = MainLoop::main().schedule(std::max(0.0, milliseconds) / 1000.0, [weak, page, timerId] {
    auto self = weak.lock();
    if (self) self->callPage(page, "fireTimer", {double(timerId)});
  });
  // Fired timers leave their ids behind; keep the list from growing with a
  // page that ticks for a long time.
  if (timers_.size() > 256) timers_.erase(timers_.begin(), timers_.begin() + 128);
  timers_.push_back(task);
}

void WebView::scriptPostMessage(const std::string& json) {
  if (!messageHandler_) {
    logInfo(kLog, "a page message with no bridge to take it");
    return;
  }
  // Delivered on a later turn, never inside the page's own call.
  std::weak_ptr<WebView> weak = self<WebView>();
  const uint64_t page = generation_;
  const std::string url = currentURL_;
  MainLoop::main().post([weak, page, url, json] {
    auto self = weak.lock();
    if (self && self->messageHandler_) self->messageHandler_(url, page, json);
  });
}

void WebView::scriptAnswer(int callId, const std::string& json, bool answered) {
  if (!answerHandler_) return;
  std::weak_ptr<WebView> weak = self<WebView>();
  MainLoop::main().post([weak, callId, json, answered] {
    auto self = weak.lock();
    if (self && self->answerHandler_) self->answerHandler_(callId, json, answered);
  });
}

void WebView::scriptLog(const std::string& line) { logInfo(kLog, "console: %@", line); }

void WebView::scriptError(const std::string& message) {
  ++scriptErrors_;
  logWarning(kLog, "script error: %@", message);
}

}  // namespace pf::ui::web
