// The XML reader: expat with our entity and encoding handling, driven over a
// whole document the way every reader of the engine drives it.
//
// An input whose first byte is 1 to 4 is read with an encoding given by the
// caller (the byte picks it and is dropped); any other input follows its own
// declaration, and is read a second time by a reader that takes the fast
// parser first: both must deliver the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/base/xml_reader.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

class TouchingReader : public XMLReader {
 public:
  using XMLReader::XMLReader;
  unsigned sum = 0;
  int depth = 0;

 protected:
  void onStartTag(const char* tag, const char** attributes) override {
    sum += static_cast<unsigned>(std::strlen(tag));
    for (const char** a = attributes; a != nullptr && *a != nullptr; ++a) {
      sum += static_cast<unsigned>(std::strlen(*a));
    }
    if (const char* id = findAttribute(attributes, "id")) {
      sum += static_cast<unsigned char>(id[0]);
    }
    sum += static_cast<unsigned>(eventOffset());
    ++depth;
    // A reader that has what it needs stops the rest of the document.
    if (std::strcmp(tag, "stop") == 0) {
      stopped = 1;
    }
  }
  void onEndTag(const char* tag) override {
    sum += static_cast<unsigned>(std::strlen(tag));
    --depth;
  }
  void onCharacterData(const char* text, int length) override {
    if (length < 0) {
      __builtin_trap();
    }
    for (int i = 0; i < length; ++i) {
      sum += static_cast<unsigned char>(text[i]);
    }
  }
};

// Writes down every event, text pieces joined, with the offsets of start
// tags: what a reader may rely on, whichever parser delivered it.
class RecordingReader : public XMLReader {
 public:
  explicit RecordingReader(bool fast) : fast_(fast) {}
  std::string record;

 protected:
  void onStartTag(const char* tag, const char** attributes) override {
    record += std::string("<") + tag + "@" + std::to_string(eventOffset());
    for (const char** a = attributes; a != nullptr && *a != nullptr; a += 2) {
      record += std::string(" ") + a[0] + "=\"" + a[1] + "\"";
    }
    record += ">";
    inText_ = false;
    if (std::strcmp(tag, "stop") == 0) stopped = 1;
  }
  void onEndTag(const char* tag) override {
    record += std::string("</") + tag + ">";
    inText_ = false;
  }
  void onCharacterData(const char* text, int length) override {
    if (!inText_) record += "#";
    record.append(text, static_cast<size_t>(length));
    inText_ = true;
  }
  bool readsFast() const override { return fast_; }
  void onFastReadAbandoned() override {
    record.clear();
    inText_ = false;
  }

 private:
  bool fast_;
  bool inText_ = false;
};

const char* const kEncodings[] = {nullptr, "UTF-16", "ISO-8859-1", "GBK", "windows-1252"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qvfuzz::initialize(argc, argv,
                     {"-rss_limit_mb=2048", "-malloc_limit_mb=768", "-timeout=20",
                      "-max_len=131072"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* encoding = nullptr;
  if (size > 0 && data[0] >= 1 && data[0] <= 4) {
    encoding = kEncodings[data[0]];
    ++data;
    --size;
  }
  std::string bytes(reinterpret_cast<const char*>(data), size);
  TouchingReader reader(encoding);
  const int result = reader.readXml(new qvfuzz::MemoryInputStream(bytes));
  if (result != -1) {
    __builtin_trap();  // a stream in memory always opens; malformed text still "succeeds"
  }
  // The fast parser, taken or given up, leaves a reader with what expat gives.
  if (encoding == nullptr) {
    RecordingReader fast(true);
    RecordingReader expat(false);
    fast.readXml(new qvfuzz::MemoryInputStream(bytes));
    expat.readXml(new qvfuzz::MemoryInputStream(bytes));
    if (fast.record != expat.record) {
      __builtin_trap();
    }
  }
  // The same reader reads a second document after the first.
  reader.readXml(new qvfuzz::MemoryInputStream("<a>&nbsp;</a>"));
  return 0;
}
