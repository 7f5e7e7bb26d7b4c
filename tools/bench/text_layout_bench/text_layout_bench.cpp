// The cost of setting long server text (reviews, book introductions,
// version notes, messages) with Pango, at 1,000, 10,000 and 100,000
// characters: the time per character should stay flat as the text grows.
//
//   Paragraphs  Chinese prose with some Latin, a line break every 200
//               characters, 238 points wide (an alert's message);
//   OneBlock    the same text without a line break, as one paragraph;
//   ShortLines  the same text with a line break every 20 characters (a
//               list, a poem, a chat): the cost of many paragraphs;
//   HanBlock    Chinese characters and punctuation alone, one paragraph:
//               Pango keeps them in one item and, for every line, adds up
//               the widths of all of the item still to set; set in windows
//               of its lines, the paragraph costs time in proportion to it;
//   Measure     sizeThatFits of a label-like box (layout with a height limit
//               of 10,000 points and the used size read).
// Complexity is reported as O(N); a quadratic walk shows as a time per
// character that grows tenfold with each row.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/gfx/font.h"
#include "platform/gfx/text_layout.h"

namespace {

using namespace pf;
using namespace pf::gfx;

// Prose of `characters` characters with a line break about every `period`
// characters (0: none).
std::string prose(size_t characters, size_t period) {
  static const char* const kWords[] = {"阅读", "书架", "版本", "更新", "内容", "章节", "作者", "评论",
                                       "简介", "消息", "Quorvina", "EPUB", "2.0", "。", "，", " "};
  std::string out;
  size_t count = 0;
  size_t i = 0;
  while (count < characters) {
    const std::string word = kWords[(i * 7 + i / 3) % 16];
    out += word;
    // Each CJK character above is three bytes; the rest one.
    count += (static_cast<unsigned char>(word[0]) >= 0xE0) ? word.size() / 3 : word.size();
    ++i;
    if (period > 0 && count % period < 3 && count > 0) {
      out += '\n';
      ++count;
    }
  }
  return out;
}

// `characters` Chinese characters and punctuation, no other script.
std::string han(size_t characters) {
  static const char* const kPhrase[] = {"阅", "读", "书", "架", "版", "本", "更", "新", "，",
                                        "内", "容", "章", "节", "作", "者", "评", "论", "。"};
  std::string out;
  for (size_t i = 0; i < characters; ++i) out += kPhrase[i % 18];
  return out;
}

void run(benchmark::State& state, size_t period, double height, bool hanOnly = false) {
  const size_t n = static_cast<size_t>(state.range(0));
  const String text(hanOnly ? han(n) : prose(n, period));
  const Ref<Font> font = Font::systemFontOfSize(13);
  size_t lines = 0;
  for (auto _ : state) {
    auto layout = TextLayout::layoutWithString_font_size_maximumLines(text, font, Size{238, height}, 0);
    lines = layout->lines().size();
    benchmark::DoNotOptimize(layout->usedSize());
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["per_char"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
  state.SetComplexityN(static_cast<int64_t>(n));
}

void Paragraphs(benchmark::State& state) { run(state, 200, 0); }
void OneBlock(benchmark::State& state) { run(state, 0, 0); }
void ShortLines(benchmark::State& state) { run(state, 20, 0); }
void HanBlock(benchmark::State& state) { run(state, 0, 0, true); }
void Measure(benchmark::State& state) { run(state, 200, 10000); }

BENCHMARK(Paragraphs)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(OneBlock)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(ShortLines)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(HanBlock)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(Measure)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
