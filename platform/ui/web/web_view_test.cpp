/*
 * Drives a real web view through the fixtures' helpers and checks it from outside. Most tests load
 * markup or an address, let the main loop run until the load settles, then compare three kinds of
 * evidence: the strings the recording delegate collected, the results of scripts run in the page,
 * and sizes or pixels of what was laid out and drawn. The delegate's event list keeps growing
 * during a test, so steps that compare it whole clear it first. Tests of layout timing also read
 * the view's counters for layouts and measured texts before and after time is advanced.
 */
#include "platform/ui/web/web_view.h"

#include <gtest/gtest.h>
#include <litehtml/litehtml.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/net/testing/test_server.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/reachability.h"
#include "platform/ui/refresh_control.h"
#include "platform/ui/render.h"
#include "platform/ui/web/page_painter.h"
#include "platform/ui/web/web_test_fixture.h"
#include "platform/ui/web/web_url.h"

namespace pf::ui::web {
namespace {

using testing::WebPangoTest;
using testing::WebTest;

// Takes a position in points and reads the pixel there: at scale 2, point (160, 50) reads pixel
// (320, 100). The mask drops the top byte, so colours compare as plain 0xRRGGBB values. There is
// no bounds check here, so callers pick points inside the image.
uint32_t rgb(const Ref<gfx::Image>& image, double x, double y) {
  const double s = image->scale();
  return image->pixelAt(int(x * s), int(y * s)) & 0xFFFFFF;
}

// Pages laid out in steps over turns of the main loop.
class WebStepsTest : public WebPangoTest {
 protected:
  // Loads `html` whole into a second view beside `web`: the two must have the
  // same size and every pixel the same. Answers `web`'s snapshot (null, with
  // a failure, when there is none).
  Ref<gfx::Image> expectSameAsBuiltWhole(const Ref<WebView>& web, const std::string& html) {
    // The same frame gives both views the same layout width; with another width lines could wrap
    // differently and the comparison would mean nothing.
    auto whole = WebView::webViewWithFrame(web->frame());
    window()->addSubview(whole);
    whole->loadHTMLString_baseURL(html, "");
    EXPECT_TRUE(runUntil([&] { return !whole->isLoading(); }));
    settle();
    EXPECT_EQ(web->pageSize(), whole->pageSize());
    const auto stepwise = snapshot(*web), atOnce = snapshot(*whole);
    // Taken out before any return, so the second view does not stay in the window over the one
    // under test.
    whole->removeFromSuperview();
    EXPECT_TRUE(stepwise && atOnce);
    // EXPECT only records a failure and ASSERT cannot be used in a function that returns a value,
    // so this check keeps the loop below from reading a null image.
    if (!stepwise || !atOnce) return nullptr;
    size_t differing = 0;
    for (int y = 0; y < int(web->bounds().height()); ++y) {
      // Samples once per point and counts mismatches, so a page that differs gives one failure
      // with a total rather than one per position.
      for (int x = 0; x < int(web->bounds().width()); ++x) differing += rgb(stepwise, x, y) != rgb(atOnce, x, y);
    }
    EXPECT_EQ(differing, 0u);
    return stepwise;
  }
};

TEST(WebURLTest, ResolvesAndNamesOrigins) {
  struct Case {
    const char* base;
    const char* ref;
    const char* expected;
  };
  // Resolving drops the last segment of the base path, then walks the reference. For
  // "../x/./y.png" on /a/b/c.html, /a/b/ goes up to /a/ and the single dot adds nothing, giving
  // /a/x/y.png. Going up stops at the root: three of the four ".." in the passwd row use up
  // pkg/ios/iphone and the fourth changes nothing. A reference with its own scheme comes back as
  // written, and about:blank offers no path to resolve against.
  const Case cases[] = {
      {"http://h:8080/a/b/c.html?q=1#f", "d.html", "http://h:8080/a/b/d.html"},
      {"http://h/a/b/c.html", "../x/./y.png", "http://h/a/x/y.png"},
      {"http://h/a/b/c.html", "/root", "http://h/root"},
      {"http://h/a/c.html?x", "?y=2", "http://h/a/c.html?y=2"},
      {"http://h/a/c.html", "#top", "http://h/a/c.html#top"},
      {"http://h/a/c.html", "//cdn.example/x.js", "http://cdn.example/x.js"},
      {"http://h", "p", "http://h/p"},
      {"file:///pkg/ios/iphone/recommend.html", "css/s.css", "file:///pkg/ios/iphone/css/s.css"},
      {"file:///pkg/ios/iphone/a.html", "../../../../etc/passwd", "file:///etc/passwd"},
      {"http://h/a", "loginsuccess://sessionID=S&x=1", "loginsuccess://sessionID=S&x=1"},
      {"about:blank", "rel.html", "rel.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveURL(c.base, c.ref), c.expected) << c.base << " + " << c.ref;

  // An origin keeps the host's capitals and an explicit port. A file page's origin is its
  // directory with the closing slash, and about:blank has none, which shows as an empty string.
  EXPECT_EQ(originOf("http://Web.Host:81/x/y?z"), "http://Web.Host:81");
  EXPECT_EQ(originOf("https://h/x"), "https://h");
  EXPECT_EQ(originOf("file:///pkg/ios/iphone/a.html"), "file:///pkg/ios/iphone/");
  EXPECT_EQ(originOf("about:blank"), "");
  // A round trip: the space and the non-ASCII letter must survive being turned into an address and
  // back.
  EXPECT_EQ(pathOfFileURL(fileURLWithPath("/a b/中.html")), "/a b/中.html");
  EXPECT_EQ(pathOfFileURL("file://evil.host/etc/passwd"), "") << "a file address on another host";
}

TEST_F(WebTest, AStringPageLoadsDrawsAndIsCapturedWhole) {
  loadHTML(R"(<html><head><title> The  store </title></head>
      <body style="margin:0">
        <div style="height:3000px; background:#ff0000">top</div>
        <div style="height:60px; background:#0000ff"></div>
      </body></html>)");
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
  // The title comes back trimmed and with its inner run of spaces reduced to one.
  EXPECT_EQ(js("document.title"), "The store");
  EXPECT_EQ(web->pageSize().height, 3060);
  EXPECT_EQ(web->scrollView()->contentSize().height, 3060);

  // The shadows beyond the content are image views among the subviews of
  // the web view's subviews, where screens look for them to hide them.
  int shadows = 0;
  for (const auto& sub : web->subviews()) {
    for (const auto& inner : sub->subviews()) shadows += dynamic_cast<ImageView*>(inner.get()) != nullptr;
  }
  EXPECT_EQ(shadows, 2);

  // Only tiles in view (or near it) are drawn; the others when scrolled to.
  std::vector<Ref<View>> tiles;
  // A std::function because the lambda calls itself. It visits a view before its subviews, so the
  // tiles are collected in subview order, which the indexes below rely on as top to bottom.
  std::function<void(const Ref<View>&)> collect = [&](const Ref<View>& v) {
    if (v->className() == "WebPageTile") tiles.push_back(v);
    for (const auto& sub : v->subviews()) collect(sub);
  };
  collect(web);
  // Counts tiles drawn at least once, not the number of draws, so a tile drawn again does not
  // raise it.
  auto drawn = [&] {
    size_t n = 0;
    for (const auto& t : tiles) n += t->layer()->displayCount() > 0;
    return n;
  };
  // Stops the test on a wrong count, since tiles[5] and tiles[3] are indexed below.
  ASSERT_EQ(tiles.size(), 6u);
  runUpdatePass();
  EXPECT_EQ(drawn(), 2u) << "the 480 points in view and the tile below";
  // Scrolled, the tiles in view come with the frame; the one near it on a
  // turn after.
  auto scroll = web->scrollView();
  // The view now shows points 2500 to 2980 of 3060. Of the six tiles the count drawn goes from 2
  // to 4 with the frame, then to 5 when the tile above the view follows, leaving one that was
  // never near the view.
  scroll->setContentOffset(Point{0, 2500});
  runUpdatePass();
  EXPECT_GT(tiles[5]->layer()->displayCount(), 0u);
  EXPECT_EQ(drawn(), 4u);
  MainLoop::main().runDue();
  EXPECT_EQ(drawn(), 5u) << "the first tile below the view was drawn before; its neighbour stays undrawn";
  EXPECT_GT(tiles[3]->layer()->displayCount(), 0u) << "the tile above the view";

  // Whole-page capture, as screens do it: the scroll view made as tall as
  // its content, from its top.
  scroll->setContentOffset(Point{0, 0});
  scroll->setFrame(makeRect(0, 0, 320, scroll->contentSize().height));
  auto shot = snapshot(*scroll);
  ASSERT_TRUE(shot);
  // Both samples avoid the text: 1500 is halfway down the red block (0 to 3000) and 3030 halfway
  // down the blue one (3000 to 3060).
  EXPECT_EQ(rgb(shot, 160, 1500), 0xFF0000u);
  EXPECT_EQ(rgb(shot, 160, 3030), 0x0000FFu) << "the end of a 3000-point page is drawn";
}

TEST_F(WebTest, EvaluatesScriptsOverThePageDOM) {
  loadHTML("<html><head><title>T</title></head><body><ul id='list'><li class='a'>one</li></ul></body></html>");
  struct Case {
    const char* script;
    const char* expected;
  };
  // The rows run in order on one page and share its DOM, so they cannot be reordered freely. The
  // item with classes "b c" is appended by one row, found by the next two, and taken out later,
  // which brings the count of items from 2 back to 1.
  const Case cases[] = {
      {"1 + 2", "3"},
      {"undefined", ""},
      {"null", ""},
      {"throw new Error('boom')", ""},
      {"this is not a script", ""},
      {"document.querySelector('#list > li.a').textContent", "one"},
      {"var li = document.createElement('li'); li.className = 'b c'; li.textContent = 'two';"
       "document.getElementById('list').appendChild(li); document.querySelectorAll('ul li').length",
       "2"},
      {"document.querySelector('li.c').classList.contains('b')", "true"},
      {"document.getElementById('list').innerHTML",
       "<li class=\"a\">one</li><li class=\"b c\">two</li>"},
      {"var p = document.createElement('p'); p.innerHTML = 'a <b title=\"x&amp;y\">bold</b>';"
       "p.querySelector('b').getAttribute('title') + '|' + p.textContent",
       "x&y|a bold"},
      {"var s = document.querySelector('li.a'); s.style.color = 'red'; s.style.fontSize = '20px';"
       "s.getAttribute('style')",
       "color: red; font-size: 20px"},
      {"var r = document.querySelector('li.b'); r.parentNode.removeChild(r);"
       "document.querySelectorAll('li').length",
       "1"},
      {"document.title = 'Renamed'; document.title", "Renamed"},
      {"typeof QVBridge.callHandler", "function"},
      {"document.querySelector('li[', 1)", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(js(c.script), c.expected) << c.script;
  // A failed script answers an empty string, just as undefined and null do, so only this count
  // tells the two apart.
  EXPECT_EQ(web->scriptErrorCount(), 3u) << "the throw, the bad script and the bad selector";
  EXPECT_TRUE(logsContain("boom"));
}

// Follows one page height through its changes: 100 for the box, 150 once a script appends 50 more,
// 950 when the timer makes the box 900.
TEST_F(WebTest, LayoutFollowsEachScriptTurn) {
  loadHTML(R"(<body style="margin:0"><div id="box" style="height:100px"></div>
      <script>
        setTimeout(function () { document.getElementById('box').style.height = '900px'; }, 2000);
        var ticks = 0;
        var t = setInterval(function () { if (++ticks == 3) clearInterval(t); }, 500);
      </script></body>)");
  EXPECT_EQ(web->pageSize().height, 100);
  js("var extra = document.createElement('div'); extra.style.height = '50px'; document.body.appendChild(extra)");
  EXPECT_EQ(web->pageSize().height, 150) << "laid out again after the evaluation";
  // By 1.9 seconds the half-second interval has fired at 0.5, 1.0 and 1.5 and cleared itself,
  // while the timer at 2 seconds is still waiting.
  advance(1.9);
  EXPECT_EQ(web->pageSize().height, 150);
  EXPECT_EQ(js("ticks"), "3");
  // Brings the clock to 2.1 seconds, just past the timer.
  advance(0.2);
  EXPECT_EQ(web->pageSize().height, 950) << "laid out again after the timer";
  advance(5);
  EXPECT_EQ(js("ticks"), "3") << "a cleared interval stops";
}

// Script turns that come in one turn of the main loop (here three timers
// due together; on the store's pages, the answers of its sections) are laid
// out once, after them, and the page looks as the same page built whole.
TEST_F(WebStepsTest, ScriptTurnsOfOneTurnAreLaidOutOnceAsTheWholePage) {
  const std::string top = R"(<body style="margin:0; font-size:18px"><p>书城 the store front</p><div id="rows">)";
  const char* rows[][2] = {{"第一本 one", "#ff0000"}, {"第二本 two", "#00ff00"}, {"第三本 three", "#0000ff"}};
  // The same rows are written twice, as timers that add them and as finished markup, so both pages
  // must end with the same content. A change to one form needs the same change in the other.
  std::string timers, built;
  for (const auto& row : rows) {
    const std::string style = std::string("height:40px; background-color:") + row[1];
    timers += "setTimeout(function () { var d = document.createElement('div'); d.setAttribute('style', '" + style +
              "'); d.textContent = '" + row[0] + "'; document.getElementById('rows').appendChild(d); }, 2000);";
    built += "<div style=\"" + style + "\">" + row[0] + "</div>";
  }
  loadHTML(top + "</div><script>" + timers + "</script></body>");
  const double shortHeight = web->pageSize().height;
  // Taken after the load, so only layouts caused by the timers count below.
  const size_t layouts = web->layoutCount();
  advance(2.5);
  EXPECT_EQ(web->layoutCount(), layouts + 1) << "three script turns, one layout";
  // Three rows of 40 points add 120.
  EXPECT_EQ(web->pageSize().height, shortHeight + 120);

  const auto stepwise = expectSameAsBuiltWhole(web, top + built + "</div></body>");
  ASSERT_TRUE(stepwise);
  // The last row spans shortHeight + 80 to shortHeight + 120, so this reads its middle line, far
  // enough right to miss the text.
  EXPECT_EQ(rgb(stepwise, 300, shortHeight + 100), 0x0000FFu) << "the last row drawn";
}

// The texts a layout has not seen are measured ahead of it, over turns of
// the main loop (here one a turn), the layout measuring none itself; the
// page drawn is the same page built whole.
TEST_F(WebStepsTest, NewTextsAreMeasuredOverTurnsBeforeTheLayoutThatShowsThem) {
  const std::string top = R"(<body style="margin:0; font-size:17px"><p>书城</p><div id="rows">)";
  // Bold, italic and a larger size give the rows texts in several fonts, so widths known from the
  // paragraph above do not cover them.
  const char* rows[][2] = {{"第一本 <b>one</b>", "#ff0000"},
                           {"第二本 <i>two and more</i>", "#00ff00"},
                           {"<span style='font-size:23px'>第三本 three</span>", "#0000ff"}};
  std::string timers, built;
  for (const auto& row : rows) {
    const std::string style = std::string("height:40px; background-color:") + row[1];
    // The row's markup goes inside double quotes in the script because the third row has single
    // quotes in its style attribute.
    timers += "setTimeout(function () { var d = document.createElement('div'); d.setAttribute('style', '" + style +
              "'); d.innerHTML = \"" + row[0] + "\"; document.getElementById('rows').appendChild(d); }, 2000);";
    built += "<div style=\"" + style + "\">" + row[0] + "</div>";
  }
  // With no time in a slice, measuring yields after each text, which makes the progress visible
  // turn by turn. It is set before the load so that it holds for the whole page.
  web->setMeasureSliceSecondsForTesting(0);
  loadHTML(top + "</div><script>" + timers + "</script></body>");
  const size_t layouts = web->layoutCount();
  const double shortHeight = web->pageSize().height;

  // A turn of its own every time round the queue, noting what the page had
  // measured and laid out by then, until the rows are laid out.
  struct Seen {
    size_t measured, layouts;
  };
  std::vector<Seen> seen;
  std::function<void()> look = [&] {
    seen.push_back({web->textsMeasured(), web->layoutCount()});
    // Posts itself again until the layout count moves, so only the last entry is from after the
    // new layout. The limit of 1000 keeps a layout that never comes from spinning the queue for
    // ever.
    if (web->layoutCount() == layouts && seen.size() < 1000) MainLoop::main().post(look);
  };
  // Scheduled for the moment the rows' timers are due, so the first look is taken around the time
  // the rows are added.
  MainLoop::main().schedule(2.0, look);
  advance(2.5);
  // The checks below read the last two entries, so the test stops here with fewer.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(web->layoutCount(), layouts + 1);
  EXPECT_EQ(web->pageSize().height, shortHeight + 120);
  size_t measuredAhead = 0, most = 0;
  // Each entry is compared with the one before it, giving the texts measured between two looks.
  // Only steps that end with the old layout count go into measuredAhead; the step in which the
  // layout happened is left out and checked by itself further down.
  for (size_t i = 1; i < seen.size(); ++i) {
    const size_t measured = seen[i].measured - seen[i - 1].measured;
    most = std::max(most, measured);
    if (seen[i].layouts == layouts) measuredAhead += measured;
  }
  EXPECT_GE(measuredAhead, 6u) << "the rows' texts, before the layout";
  // A text ending in a space is measured with a letter after it, less the
  // letter alone.
  EXPECT_LE(most, 2u) << "one text a turn";
  // The last two entries stand on either side of the layout, so any text it had measured itself
  // would show as a difference here.
  EXPECT_EQ(seen.back().measured, seen[seen.size() - 2].measured) << "the layout measured nothing";

  expectSameAsBuiltWhole(web, top + built + "</div></body>");
}

// A page laid out again (each layout is a new document with fonts of its
// own) measures only the texts no layout before it measured.
TEST_F(WebPangoTest, ALayoutAgainMeasuresOnlyNewTexts) {
  // One painter serves all the layouts. The document made in layOut is gone when the lambda
  // returns, so the widths already measured can only be carried over by what outlives it.
  PagePainter painter;
  litehtml::context context;
  context.load_master_stylesheet(PagePainter::masterStyleSheet());
  // The body is left open so that a paragraph can be added behind the same opening content.
  const std::string page = "<body><p>书城 the store front</p><p><b>作者 one, two</b> <i>and three</i></p>";
  auto layOut = [&](const std::string& html) {
    auto document = litehtml::document::createFromUTF8(html.c_str(), &painter, &context);
    document->render(320);
    return document->height();
  };
  const int height = layOut(page + "</body>");
  const size_t measured = painter.textsMeasured();
  EXPECT_GT(measured, 0u);
  EXPECT_EQ(layOut(page + "</body>"), height);
  EXPECT_EQ(painter.textsMeasured(), measured) << "every width of the page was known";
  // The counterpart of the check above: a text not seen before must raise the count, which shows
  // that the counter is not simply standing still.
  layOut(page + "<p>新书 newcomer</p></body>");
  EXPECT_GT(painter.textsMeasured(), measured);
}

// The scale is the view's width over the viewport's: 320 / 640 = 0.5, so the 200-point block takes
// 100 points of scrolling. Once a script sets the viewport to 320 the scale is 1 and the block
// takes its full 200.
TEST_F(WebTest, TheViewportSetsTheLayoutWidth) {
  web->setFrame(makeRect(0, 0, 320, 480));
  loadHTML(R"(<head><meta name="viewport" content="width=640, user-scalable=no"></head>
      <body style="margin:0"><div style="width:100%; height:200px"></div></body>)");
  EXPECT_EQ(web->pageScale(), 0.5) << "laid out 640 wide, scaled to the view";
  EXPECT_EQ(web->scrollView()->contentSize().height, 100);
  // What screens run when a page has finished loading.
  js("var v = document.getElementsByName('viewport')[0];"
     "if (v) v.content = 'width=320, initial-scale=1.0, maximum-scale=1.0, user-scalable=no';");
  EXPECT_EQ(web->pageScale(), 1);
  EXPECT_EQ(web->scrollView()->contentSize().height, 200);
}

// Three blocks of 100 points are stacked from the top, so taps at y = 50, 250 and 150 hit the
// button, the cancelled link and the blocked link.
TEST_F(WebTest, TapsReachPageScriptsAndLinksAskFirst) {
  delegate->answer = [](const URLRequest& r) { return r.url.find("blocked") == std::string::npos; };
  loadHTML(R"(<body style="margin:0">
      <div id="button" style="height:100px; background:#eee">tap me</div>
      <a id="stay" href="http://127.0.0.1:1/blocked" style="display:block; height:100px">blocked</a>
      <a id="cancelled" href="http://127.0.0.1:1/never" style="display:block; height:100px">never</a>
      <script>
        var taps = [];
        document.getElementById('button').addEventListener('click', function (e) {
          taps.push(e.target.id);
        });
        document.body.onclick = function () { taps.push('body'); };
        document.getElementById('cancelled').addEventListener('click', function (e) { e.preventDefault(); });
      </script></body>)",
           "file:///pages/home.html");
  // Drops the events of the load itself, so that the list being empty means the tap caused no
  // question.
  delegate->events.clear();
  tap(windowPoint(Point{160, 50}));
  settle();
  EXPECT_EQ(js("taps.join(',')"), "button,body") << "the listener, then the bubbling to the body";

  tap(windowPoint(Point{160, 250}));
  settle();
  EXPECT_TRUE(delegate->events.empty()) << "a prevented link asks nothing";

  tap(windowPoint(Point{160, 150}));
  settle();
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"should link http://127.0.0.1:1/blocked"}));
  EXPECT_FALSE(web->isLoading()) << "a NO keeps the page";
  // Two entries from the button and one from the body for each link. Preventing the default action
  // stops the navigation but not the bubbling, so the body hears the cancelled link too.
  EXPECT_EQ(js("taps.length"), "4");
}

// Sets up the small site that the navigation tests share. The heights in the form page decide what
// lies under the fixed points the tests tap, so a change of style there means new tap positions.
class WebNavigationTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    using net::testing::Reply;
    Reply page = Reply::text(R"(<html><head><title>Form</title></head><body style="margin:0">
        <form method="post" action="/login">
          <input name="user" style="display:block; width:200px; height:30px">
          <input type="password" name="pass" style="display:block; width:200px; height:30px">
          <input type="hidden" name="from" value="app">
          <input type="submit" value="Log in" style="display:block; height:40px; width:200px">
        </form>
        <a href="next?x=1" style="display:block; height:60px">next</a></body></html>)");
    page.contentType = "text/html; charset=utf-8";
    server().reply("GET", "/start", page);
    server().reply("POST", "/login", Reply::text("<title>Welcome</title>"));
    // Registered without a query yet asked for as /next?x=1, so a reply is matched by its path
    // alone.
    server().reply("GET", "/next", Reply::text("<title>Next</title>"));
    // An empty 302 whose Location is only a path, which the view has to resolve against the
    // address it asked for before offering it to the delegate.
    Reply moved = Reply::text("", 302);
    moved.headers = {{"Location", "/final"}};
    server().reply("GET", "/moved", moved);
    server().reply("GET", "/final", Reply::text("<title>Final</title>"));
    server().reply("GET", "/missing", Reply::text("<title>Not here</title>", 404));
  }
};

TEST_F(WebNavigationTest, EveryKindOfNavigationIsOfferedFirst) {
  const std::string start = serverURL("/start");
  loadURL(start);
  // An event reads "should", the kind of navigation, then the address. The question always comes
  // before "start", because a refusal must leave nothing begun.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"should other " + start, "start", "finish"}));
  EXPECT_EQ(js("document.title"), "Form");

  // A link, resolved against the page.
  delegate->events.clear();
  tap(windowPoint(Point{100, 150}));
  waitForLoad();
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"should link " + serverURL("/next?x=1"), "start", "finish"}));
  EXPECT_EQ(js("document.title"), "Next");

  // A script.
  delegate->events.clear();
  // The redirection brings a second question but no second "start": both addresses belong to one
  // load, which finishes once.
  js("location.href = '/moved'");
  waitForLoad();
  // ... and a redirection, offered as its own navigation.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"should other " + serverURL("/moved"), "start",
                                                        "should other " + serverURL("/final"), "finish"}));
  EXPECT_EQ(web->currentURL(), serverURL("/final"));
  EXPECT_EQ(js("document.title"), "Final");

  // An HTTP error shows its page and finishes.
  delegate->events.clear();
  loadURL(serverURL("/missing"));
  // A 404 is an answer from the server, so it ends as a finished load, not a failed one.
  EXPECT_EQ(delegate->events.back(), "finish");
  EXPECT_EQ(js("document.title"), "Not here");

  delegate->events.clear();
  web->reload();
  waitForLoad();
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"should reload " + serverURL("/missing"), "start", "finish"}));
}

TEST_F(WebNavigationTest, TypedFieldsAreSubmittedByPOST) {
  loadURL(serverURL("/start"));
  const auto fields = web->formFields();
  ASSERT_EQ(fields.size(), 2u) << "the two text inputs, not the hidden one";
  EXPECT_FALSE(fields[0]->isSecureTextEntry());
  EXPECT_TRUE(fields[1]->isSecureTextEntry());
  EXPECT_EQ(fields[0]->frame().size, (Size{200, 30})) << "where the page puts the input";

  // Taps are given in window coordinates, so a point near the field's middle left is converted
  // from the field first.
  tap(fields[0]->convertPoint_toView(Point{20, 15}, window().get()));
  typeText("reader@example.com");
  tap(fields[1]->convertPoint_toView(Point{20, 15}, window().get()));
  // The characters & and = separate pairs in a form body. Sent unescaped they would cut the value
  // short, so getting it back whole below shows that it was encoded.
  typeText("s3cret&=");
  // What is typed into the native field can be read by the page's scripts as the input's value.
  EXPECT_EQ(js("document.querySelector('input[name=user]').value"), "reader@example.com");

  delegate->events.clear();
  tap(windowPoint(Point{100, 110}));  // the submit button, below the two fields
  waitForLoad();
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"should form " + serverURL("/login"), "start", "finish"}));
  EXPECT_EQ(delegate->asked.back().method, "POST");
  const auto sent = lastRequest();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->method, "POST");
  EXPECT_EQ(sent->formValue("user"), "reader@example.com");
  EXPECT_EQ(sent->formValue("pass"), "s3cret&=");
  EXPECT_EQ(sent->formValue("from"), "app");
  EXPECT_EQ(js("document.title"), "Welcome");
}

// Goes through the ways a load can fail, each with its own code: a scheme the view cannot load
// (-1002), a refused connection (-1004), no network (-1009) and a missing file (-1100).
TEST_F(WebNavigationTest, FailuresCarryThePhonesCodes) {
  // A result address of a login page: offered, then it fails quietly.
  web->loadRequest(URLRequest::requestWithURL("loginsuccess://sessionID=S&nickname=n"));
  waitForLoad();
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"should other loginsuccess://sessionID=S&nickname=n",
                                                        "start", "fail -1002"}));

  // A NO starts nothing.
  delegate->events.clear();
  delegate->answer = [](const URLRequest&) { return false; };
  web->loadRequest(URLRequest::requestWithURL("loginback://"));
  settle();
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"should other loginback://"}));
  EXPECT_FALSE(web->isLoading());
  // Without an answer function the delegate agrees again; left in place, it would refuse the loads
  // that follow.
  delegate->answer = nullptr;

  // Refused: nothing listens on a port of a stopped server.
  int closedPort = 0;
  {
    // The server lives only within these braces. It supplies a port that was free to use, and its
    // end closes that port before the load below tries it.
    net::testing::TestServer gone;
    ASSERT_TRUE(gone.start());
    closedPort = gone.port();
  }
  delegate->events.clear();
  loadURL("http://127.0.0.1:" + std::to_string(closedPort) + "/x");
  EXPECT_EQ(delegate->events.back(), "fail -1004");

  // Offline.
  Reachability::setStatusForTesting(Reachability::Status::NotReachable, Reachability::Status::NotReachable);
  delegate->events.clear();
  loadURL(serverURL("/start"));
  EXPECT_EQ(delegate->events.back(), "fail -1009");
  // Holds for the whole test, since the earlier loads went to other schemes or to the stopped
  // server's port.
  EXPECT_EQ(server().requestCount(), 0u) << "nothing is sent while offline";
  // The status is set through a static function and outlives the view, so it is put back before
  // anything else depends on the network.
  Reachability::setStatusForTesting(Reachability::Status::ReachableViaWiFi, Reachability::Status::ReachableViaWiFi);

  // A missing file.
  delegate->events.clear();
  loadURL(fileURLWithPath(home() + "/no/such.html"));
  EXPECT_EQ(delegate->events.back(), "fail -1100");
}

TEST_F(WebNavigationTest, ATimeOutFailsWithItsCode) {
  auto slow = net::testing::Reply::text("<title>late</title>");
  slow.delaySeconds = 5;
  server().reply("GET", "/slow", slow);
  URLRequest request = URLRequest::requestWithURL(serverURL("/slow"));
  // Far shorter than the 5 seconds the reply is held back, so the time-out has to come first.
  request.timeoutSeconds = 0.5;
  web->loadRequest(request);
  waitForLoad();
  EXPECT_EQ(delegate->events.back(), "fail -1001");
}

TEST_F(WebNavigationTest, StopEndsALoadWithoutADelegateCall) {
  auto slow = net::testing::Reply::text("<title>late</title>");
  slow.delaySeconds = 3;
  server().reply("GET", "/slow", slow);
  web->loadRequest(URLRequest::requestWithURL(serverURL("/slow")));
  // Waits for the question and the "start", so that stop() meets a load under way; the 3-second
  // delay keeps the answer from arriving before it.
  runUntil([&] { return delegate->events.size() == 2; });
  web->stop();
  // Gives a late callback the chance to arrive, so the unchanged list below means that none was
  // made.
  settle();
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"should other " + serverURL("/slow"), "start"}));
  EXPECT_FALSE(web->isLoading());
}

TEST_F(WebTest, HostilePagesLoadWithoutHarm) {
  // Nesting far deeper than any page needs is cut, not followed.
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<div>";
  deep += "deep";
  loadHTML("<body>" + deep + "<p id='after'>x</p></body>");
  EXPECT_EQ(delegate->events.back(), "finish");
  EXPECT_EQ(js("1 + 1"), "2") << "the page's scripts still run";

  // Scripts that fail in every way the page can think of.
  loadHTML(R"(<body><div id="a">a</div><script>
      document.getElementById('a').appendChild(document.getElementById('a'));
      document.body.innerHTML = document.body.innerHTML + '<table><tr><td>cell';
      document.querySelector('');
    </script><script>var survived = 'yes';</script></body>)");
  EXPECT_EQ(delegate->events.back(), "finish");
  EXPECT_EQ(js("survived"), "yes") << "one failing script does not stop the next";
  // An uncaught error ends its script, so the statements after the first failing one do not run
  // and cannot add to the count.
  EXPECT_EQ(web->scriptErrorCount(), 1u);
}

// A page script that never ends (in the page, in a timer, or calling out
// on every turn) is left behind once past its budget: the load finishes,
// the page shows what it had, and the app goes on.
TEST_F(WebTest, EndlessScriptsAreLeftBehindAndThePageShowsWhatItHas) {
  struct Case {
    const char* name;
    const char* script;
    double advanceSeconds;  // for a timer to come due
  };
  const Case cases[] = {
      {"a loop in the page", "for (;;) {}", 0},
      {"a loop calling out", "for (;;) { console.log('again'); }", 0},
      {"a timer's loop", "var n = 0; setTimeout(function () { while (true) { n++; } }, 10);", 1},
      {"a loop after changing the page",
       "document.getElementById('top').style.height = '200px'; while (1) {}", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate->events.clear();
    loadHTML(std::string(R"(<body style="margin:0"><div id="top" style="height:100px; background:#ff0000">公告</div><script>)") +
             c.script + "</script><script>var after = 'ran';</script></body>");
    if (c.advanceSeconds > 0) {
      // The timer's loop has not begun yet, so the page's scripts still answer; the same question
      // gets an empty string once the loop has been cut off.
      EXPECT_EQ(js("after"), "ran");
      advance(c.advanceSeconds);
      settle();
    }
    EXPECT_EQ(delegate->events.back(), "finish");
    EXPECT_GE(web->scriptErrorCount(), 1u);
    EXPECT_EQ(js("after"), "") << "no script runs in a world left behind";
    // A lower bound, because the last case makes the block 200 high before it loops and the others
    // leave it at 100.
    EXPECT_GE(web->pageSize().height, 100);
    auto scroll = web->scrollView();
    // Cuts the scroll view down to the block's first 100 points, so the snapshot holds only that
    // part; the sample at x = 300 is clear of the text.
    scroll->setFrame(makeRect(0, 0, 320, 100));
    auto shot = snapshot(*scroll);
    ASSERT_TRUE(shot);
    EXPECT_EQ(rgb(shot, 300, 50), 0xFF0000u) << "the page shows what it had";
    // The same view serves the next case, so its scroll view gets the full size back.
    scroll->setFrame(web->bounds());
  }
  // The next page gets a world of its own.
  loadHTML("<body><script>var fresh = 6 * 7;</script></body>");
  EXPECT_EQ(js("fresh"), "42");
}

// A screen's pull-to-refresh: the pull reloads, the next finished load ends it.
class RefreshingScreen : public Object, public testing::RecordingDelegate {
 public:
  std::string className() const override { return "RefreshingScreen"; }
  void refresh(RefreshControl*) { web->reload(); }
  void webViewDidFinishLoad(WebView& view) override {
    RecordingDelegate::webViewDidFinishLoad(view);
    // Read before endRefreshing(), which would otherwise make it false every time. Each finished
    // load overwrites it, so the test sees the value from the last one.
    refreshingAtFinish = control->isRefreshing();
    control->endRefreshing();
  }
  bool refreshingAtFinish = false;
  Ref<WebView> web;
  Ref<RefreshControl> control;
};

TEST_F(WebTest, ARefreshControlEndsOnTheNextFinishedLoad) {
  auto screen = make<RefreshingScreen>();
  screen->web = web;
  screen->control = RefreshControl::refreshControl();
  web->scrollView()->addSubview(screen->control);
  screen->control->addTarget_action_forControlEvents(screen, Action(&RefreshingScreen::refresh),
                                                     ControlEventValueChanged);
  // Done after the control is set, and before the first load, whose finish already reaches the
  // handler.
  web->setDelegate(std::static_pointer_cast<WebViewDelegate>(screen));
  loadURL(fileURLWithPath(writeHomeFile("page.html", "<body><div style='height:1000px'>long</div></body>")));
  screen->events.clear();

  // Drags 200 points downwards from the top of the page, far enough to set off the refresh and so
  // the reload.
  pan(Point{160, 100}, Point{160, 300}, 0.5, 20);
  advance(0.5);
  waitForLoad();
  EXPECT_TRUE(screen->refreshingAtFinish);
  // rfind with position 0 looks only at the start of the string, so this checks a prefix and
  // leaves out the file's path, which depends on the home directory.
  EXPECT_EQ(screen->events.front().rfind("should reload file://", 0), 0u);
  EXPECT_EQ(screen->events.back(), "finish");
  EXPECT_FALSE(screen->control->isRefreshing());
  // The room held open for the control while it refreshes is given back once it ends.
  EXPECT_EQ(web->scrollView()->contentInset().top, 0);
}

TEST_F(WebTest, FilePagesReadTheirPicturesAndStyleSheets) {
  // At scale 1 the picture's 40 by 30 pixels are also 40 by 30 points, which the height below
  // counts on.
  auto red = gfx::Image::imageWithColor_size(gfx::Color::colorWithHex(0xFF0000), Size{40, 30}, 1);
  writeHomeFile("site/img/red.png", *red->pngData());
  // The zero margin and the block display keep the page at exactly 30 + 10 points; an inline
  // picture could add space for the text line it sits on.
  writeHomeFile("site/css/page.css", "body { margin: 0; background: #00ff00; } .pic { display: block; }");
  const std::string page = writeHomeFile("site/index.html", R"(<html><head>
      <link rel="stylesheet" href="css/page.css"></head>
      <body><img class="pic" src="img/red.png"><div style="height:10px"></div></body></html>)");
  loadURL(fileURLWithPath(page));
  EXPECT_EQ(delegate->events.back(), "finish");
  EXPECT_EQ(web->pageSize().height, 40) << "the picture's 30 points and the 10 below";
  auto shot = snapshot(*web);
  // The first sample is the middle of the picture; the second, on the same line, is right of its
  // 40-point width, where only the body shows.
  EXPECT_EQ(rgb(shot, 20, 15), 0xFF0000u);
  EXPECT_EQ(rgb(shot, 100, 15), 0x00FF00u) << "the sheet's background";
}

}  // namespace
}  // namespace pf::ui::web
