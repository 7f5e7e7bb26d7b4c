// The CSS parser: a sheet read from its file, the same text met again as a
// `style` element, a `style` attribute, and the lookups a reader makes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/formats/css_parse.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

constexpr size_t kMaxLookups = 64;
constexpr size_t kInlineBytes = 256;

void touch(const CssBlock* block) {
  if (block == nullptr) {
    return;
  }
  size_t length = 0;
  for (const auto& [key, value] : *block) {
    if (value == nullptr || key <= CSSKEY_NONE || key > kCssPropertyCount) {
      __builtin_trap();
    }
    length += cssValueText(key, *value).size();
  }
  (void)length;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qvfuzz::initialize(argc, argv,
                     {"-rss_limit_mb=2048", "-malloc_limit_mb=768", "-timeout=20",
                      "-max_len=65536"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string sheet = qvfuzz::scratchFile("style.css", data, size);
  const std::string chapter = "/book.epub:OEBPS/Text/chapter.xhtml";

  CssParse parse;
  parse.load(sheet);
  parse.parseStyleText(text, chapter);
  const std::string wrapped = ".{" + std::string(text.substr(0, kInlineBytes)) + "}";
  const CssBlock* inlineBlock = parse.parseInline(wrapped, chapter);
  // The same attribute again answers the same block.
  if (parse.parseInline(wrapped, chapter) != inlineBlock) {
    __builtin_trap();
  }
  touch(inlineBlock);

  std::vector<std::string> keys;
  for (const auto& [key, block] : parse.rules()) {
    if (keys.size() == kMaxLookups) {
      break;
    }
    keys.push_back(key);
  }
  for (const std::string& key : keys) {
    touch(parse.styleFor(sheet, {key}));
    const CssBlock* answer = parse.styleFor(sheet, {key + " p .note", "body", "html"});
    touch(answer);
    touch(parse.mergeInline(inlineBlock, answer));
    touch(parse.styleForKeyString(sheet, "p " + key));
  }
  // Every property with the input's start as its value, shorthands included.
  CssBlock values;
  for (int key = 1; key <= kCssPropertyCount; ++key) {
    parse.parseValue(&values, static_cast<CSSKEYTYPE>(key), text.substr(0, 64));
  }
  touch(&values);
  parse.clear();
  return 0;
}
