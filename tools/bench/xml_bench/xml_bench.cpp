// The cost of reading one content file whose single token is megabytes
// long, at 1, 10 and 50 MB: a start tag with one giant attribute, a giant
// comment, and for comparison the same length of plain text. The time per
// byte should stay flat as the token grows (under 2 s at 50 MB); a parser
// that scans the unfinished token again for every piece it is fed shows a
// time per byte that grows with each row.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/base/xml_reader.h"

namespace {

class CountingReader : public XMLReader {
 public:
  size_t textBytes = 0;
  size_t tags = 0;

 protected:
  void onStartTag(const char*, const char**) override { ++tags; }
  void onCharacterData(const char*, int length) override {
    textBytes += static_cast<size_t>(length);
  }
};

std::string documentPath(const char* shape, size_t megabytes) {
  const std::string path = std::string("/tmp/qv_xml_bench_") + shape + "_" +
                           std::to_string(megabytes) + "_" + std::to_string(getpid()) + ".xhtml";
  const std::string token(megabytes << 20, 'v');
  std::ofstream out(path, std::ios::binary);
  out << "<html><body>";
  if (std::string(shape) == "attribute") {
    out << "<p title=\"" << token << "\">after</p>";
  } else if (std::string(shape) == "comment") {
    out << "<!--" << token << "--><p>after</p>";
  } else {
    out << "<p>" << token << "</p>";
  }
  out << "</body></html>";
  return path;
}

void read(benchmark::State& state, const char* shape) {
  const size_t megabytes = static_cast<size_t>(state.range(0));
  const std::string path = documentPath(shape, megabytes);
  for (auto _ : state) {
    CountingReader reader;
    reader.readXml(path);
    if (reader.tags < 3) state.SkipWithError("the document was not read to its end");
    benchmark::DoNotOptimize(reader.textBytes);
  }
  std::remove(path.c_str());
  state.SetComplexityN(static_cast<int64_t>(megabytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(megabytes << 20));
}

void Attribute(benchmark::State& state) { read(state, "attribute"); }
void Comment(benchmark::State& state) { read(state, "comment"); }
void Text(benchmark::State& state) { read(state, "text"); }

BENCHMARK(Attribute)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(Comment)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(Text)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
