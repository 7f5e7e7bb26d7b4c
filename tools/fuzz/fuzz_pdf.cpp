// The PDF layer: open a document, read its outline, draw its first page
// small and select the page's text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/pdf/pdf_api.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 128;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qvfuzz::initialize(argc, argv,
                     {"-rss_limit_mb=2048", "-malloc_limit_mb=1024", "-timeout=30",
                      "-max_len=65536"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qvfuzz::scratchFile("input.pdf", data, size);
  pdf_context_s pdf;
  if (pdf_init(&pdf, 8u << 20) == nullptr) {
    __builtin_trap();
  }
  if (pdfApiOpen(&pdf, path.c_str(), nullptr, 3) == 1) {
    std::vector<pdf_outline_entry_s> outline;
    pdfApiOutline(&pdf, -1, &outline);
    for (const pdf_outline_entry_s& entry : outline) {
      if (entry.page < 0 || entry.page >= pdfApiPageCount(&pdf)) {
        __builtin_trap();  // the layer promises only pages of the document
      }
    }
    pdfApiSelectPage(&pdf, 0);
    const int w = pdfApiPageWidth(&pdf);
    const int h = pdfApiPageHeight(&pdf);
    (void)w;
    (void)h;
    std::vector<unsigned char> pixels(size_t(kWidth) * kHeight * 4);
    pdfApiDrawPage(&pdf, kWidth, kHeight, 0, 0, kWidth, kHeight, pixels.data());
    // A patch of a larger picture of the same page.
    pdfApiDrawPage(&pdf, kWidth * 3, kHeight * 3, kWidth, kHeight, kWidth, kHeight, pixels.data());
    const uint16_t* text = nullptr;
    pdfApiSelectText(&pdf, 0, 0, kWidth * 3, kHeight * 3, &text);
    if (pdfApiPageCount(&pdf) > 1) {
      pdfApiSelectPage(&pdf, pdfApiPageCount(&pdf) - 1);
      pdfApiDrawPage(&pdf, kWidth, kHeight, 0, 0, kWidth, kHeight, pixels.data());
    }
  }
  pdfApiDestroy(&pdf);
  return 0;
}
