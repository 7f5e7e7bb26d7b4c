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
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "platform/gfx/context.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/render.h"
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

}  // namespace

BENCHMARK_MAIN();
