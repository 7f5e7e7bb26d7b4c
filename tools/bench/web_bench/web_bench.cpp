// The cost of a store page in the web view: the 60-book list that the
// store's pages show (banner, tabs, 60 rows of cover, title, author, stars
// and price, built by the page's own script), in a 320 x 480 view, text set
// with Pango.
//
//   StoreListLoad      from loadHTMLString to the delegate's finish: parse,
//                      the script building the rows, style and layout
//                      (budget 50 ms);
//   StoreListRelayout  one script change to a laid-out page and the layout
//                      that follows it (the cost of every bridge answer a
//                      page puts into its DOM);
//   StoreListDraw      drawing the first screenful of the laid-out page.
//   RecommendAnswered  the store's shipped front page (recommend.html) from
//                      its load to every section filled by answers of its
//                      data handlers (canned JSON, answered at once, covers
//                      from files) and its first screenful drawn (budget
//                      100 ms); RecommendAnsweredSystemFont the same
//                      with no answer to "getServerFont", so the cost of
//                      the shipped font's @font-face shows apart.
//   RankingsAnswered   the store's rankings page (ranklist.html) the same way:
//                      six previews of three books with their figures,
//                      answered at once, and its first screenful drawn
//                      (budget 100 ms).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/gfx/context.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/render.h"
#include "platform/ui/web/script_bridge.h"
#include "platform/ui/web/web_url.h"
#include "platform/ui/web/web_view.h"
#include "platform/ui/window.h"

namespace {

using namespace pf;
using namespace pf::ui;
using namespace pf::ui::web;

std::string storePage() {
  std::ifstream in(QV_SOURCE_DIR "/platform/ui/web/testdata/store_list.html");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Ref<WebView> loadedPage(const std::string& html) {
  auto web = WebView::webViewWithFrame(makeRect(0, 0, 320, 480));
  web->loadHTMLString_baseURL(html, "file:///bench/store_list.html");
  MainLoop::main().runUntil([&] { return !web->isLoading(); }, 30);
  return web;
}

void StoreListLoad(benchmark::State& state) {
  const std::string html = storePage();
  auto web = WebView::webViewWithFrame(makeRect(0, 0, 320, 480));
  for (auto _ : state) {
    web->loadHTMLString_baseURL(html, "file:///bench/store_list.html");
    MainLoop::main().runUntil([&] { return !web->isLoading(); }, 30);
  }
  state.counters["height"] = web->pageSize().height;
}
BENCHMARK(StoreListLoad)->Unit(benchmark::kMillisecond);

void StoreListRelayout(benchmark::State& state) {
  auto web = loadedPage(storePage());
  int i = 0;
  for (auto _ : state) {
    web->stringByEvaluatingJavaScriptFromString("document.querySelector('.price').textContent = '" +
                                                std::to_string(++i) + "'");
  }
}
BENCHMARK(StoreListRelayout)->Unit(benchmark::kMillisecond);

void StoreListDraw(benchmark::State& state) {
  auto web = loadedPage(storePage());
  auto context = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{320, 480}, true, 2);
  for (auto _ : state) web->drawPage(*context, makeRect(0, 0, 320, 480));
}
BENCHMARK(StoreListDraw)->Unit(benchmark::kMillisecond);

// What the bookstore answers for one section: a column of `books` books, or
// the banners, or the shortcuts.
std::string sectionAnswer(const std::string& handler) {
  if (handler == "lunbotu" || handler == "ad_banner") {
    return R"({"banners":[{"title":"经典重读","subjectUrl":"/store/subject?id=1","columnCode":"a","colour":"#2eb6aa"},)"
           R"({"title":"一元好书","subjectUrl":"/store/subject?id=2","columnCode":"b","colour":"#e58a3c"}]})";
  }
  if (handler == "TopTaps") {
    return R"({"entries":[{"title":"免费","columnCode":"a"},{"title":"限时借阅","columnCode":"b"},)"
           R"({"title":"免费榜","columnCode":"a"},{"title":"畅销榜","type":3}]})";
  }
  const std::string cover = fileURLWithPath(QV_SOURCE_DIR "/resources/Quorvina.bundle/Images/BOOKCOVER_168X240@2x.png");
  std::string books;
  for (int i = 0; i < 6; ++i) {
    books += std::string(i ? "," : "") + R"({"productId":)" + std::to_string(10001 + i) +
             R"(,"bookName":"书名第)" + std::to_string(i + 1) + R"(本","author":"作者","imgUrl":")" + cover + "\"}";
  }
  return R"({"columnCode":"c","title":")" + handler + R"(","books":[)" + books + "]}";
}

// One of the store's shipped pages from its load to every section filled
// by `answers` (handler name to answer, each given at once) and its first
// screenful drawn.
void pageAnswered(benchmark::State& state, const char* file, const std::vector<std::pair<std::string, std::string>>& answers,
                  bool shippedFont) {
  const std::string page = fileURLWithPath(std::string(QV_SOURCE_DIR "/resources/ios/iphone/") + file);
  auto web = WebView::webViewWithFrame(makeRect(0, 0, 320, 480));
  auto bridge = ScriptBridge::bridgeForWebView_webViewDelegate_handler(web, {}, {});
  bridge->allowFolder(QV_SOURCE_DIR "/resources/ios/iphone");
  size_t answered = 0;
  for (const auto& entry : answers) {
    bridge->registerHandler(entry.first, [answer = entry.second, &answered](const Value&,
                                                                          ScriptBridge::ResponseCallback respond) {
      ++answered;
      respond(Value(answer));
    });
  }
  if (shippedFont) bridge->registerHandler("getServerFont", [](const Value&, ScriptBridge::ResponseCallback respond) {
    respond(Value(std::string(QV_SOURCE_DIR "/resources/FZLTKHK.TTF")));
  });
  auto context = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{320, 480}, true, 2);
  for (auto _ : state) {
    answered = 0;
    web->loadRequest(URLRequest::requestWithURL(page));
    MainLoop::main().runUntil(
        [&] {
          return !web->isLoading() && answered == answers.size() &&
                 web->stringByEvaluatingJavaScriptFromString("document.querySelectorAll('.waiting').length") == "0";
        },
        30);
    web->drawPage(*context, makeRect(0, 0, 320, 480));
  }
  state.counters["books"] = std::stod(web->stringByEvaluatingJavaScriptFromString(
      "document.querySelectorAll('.book').length"));
}

void recommendAnswered(benchmark::State& state, bool shippedFont) {
  std::vector<std::pair<std::string, std::string>> answers;
  for (const char* name : {"ad_banner", "zhudatuijian", "xinshutuijian", "lunbotu", "TopTaps", "cainixihuan",
                           "nansheng", "nvsheng", "mingren"}) {
    answers.emplace_back(name, sectionAnswer(name));
  }
  pageAnswered(state, "recommend.html", answers, shippedFont);
}
void RecommendAnswered(benchmark::State& state) { recommendAnswered(state, true); }
BENCHMARK(RecommendAnswered)->Unit(benchmark::kMillisecond);
// The same without an answer to "getServerFont": the page in the system font.
void RecommendAnsweredSystemFont(benchmark::State& state) { recommendAnswered(state, false); }
BENCHMARK(RecommendAnsweredSystemFont)->Unit(benchmark::kMillisecond);

// A ranking's preview: three books with every figure the page may show.
std::string rankingAnswer() {
  const std::string cover = fileURLWithPath(QV_SOURCE_DIR "/resources/Quorvina.bundle/Images/BOOKCOVER_168X240@2x.png");
  std::string books;
  for (int i = 0; i < 3; ++i) {
    books += std::string(i ? "," : "") + R"({"productId":)" + std::to_string(10001 + i) + R"(,"bookName":"书名第)" +
             std::to_string(i + 1) + R"(本","author":"作者","imgUrl":")" + cover +
             R"(","saleQutity":812,"commentQutity":64,"riseNum":12,"honor":5,"iosPrice":300,"freeBook":0})";
  }
  return R"({"bangname":"bestsell_eprod","rangeType":"week","books":[)" + books + "]}";
}

void RankingsAnswered(benchmark::State& state) {
  std::vector<std::pair<std::string, std::string>> answers;
  for (const char* name : {"bestsellRank", "newhotRank", "freebookRank", "hotcommentRank", "salesoarRank",
                           "fivestarRank"}) {
    answers.emplace_back(name, rankingAnswer());
  }
  pageAnswered(state, "ranklist.html", answers, true);
}
BENCHMARK(RankingsAnswered)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
