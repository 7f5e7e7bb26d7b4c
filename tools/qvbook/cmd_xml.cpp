// qvbook xml FILE: the events the engine's XML reader delivers for FILE (a
// plain file or "archive:entry"), one a line with its byte offset, then the
// read's result. For finding out what a book's markup really says.
#include <cstdio>
#include <string>

#include "engine/base/engine_records.h"
#include "engine/base/xml_reader.h"
#include "tools/qvbook/command.h"

namespace {

// Works byte by byte so that one event stays on one output line: a line break in the text becomes
// the two characters \n, and byte 0x1B becomes \x1B. Bytes from 0x80 up pass through unchanged,
// which keeps UTF-8 text readable.
std::string quoted(const char* text, int length) {
  std::string out = "\"";
  for (int i = 0; i < length; ++i) {
    // Where char is signed, a UTF-8 byte such as 0xE4 would be negative, pass the c < 0x20 test
    // below and be escaped by mistake.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Prints from inside the callbacks, while readXml is still running, so the events delivered before
// a failed read are already in the trace.
class TraceReader : public XMLReader {
 protected:
  void onStartTag(const char* tag, const char** attributes) override {
    std::printf("@%d start %s", eventOffset(), tag);
    // The array is flat: name, value, name, value, then a null pointer. Testing both slots also
    // ends the loop at a name without a value.
    for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
      const std::string value(attributes[i + 1]);
      std::printf(" %s=%s", attributes[i],
                  quoted(value.data(), static_cast<int>(value.size())).c_str());
    }
    std::printf("\n");
  }
  void onEndTag(const char* tag) override { std::printf("@%d end %s\n", eventOffset(), tag); }
  void onCharacterData(const char* text, int length) override {
    std::printf("@%d text %s\n", eventOffset(), quoted(text, length).c_str());
  }
};

const char* resultName(int code) {
  switch (code) {
    case LayoutReSuccess: return "success";
    case LayoutReParseError: return "parse error";
    case LayoutReDecodeError: return "decode error";
    case LayoutReFileReadError: return "file read error";
    default: return "unknown";
  }
}

int runXml(const qvbook::Args& args) {
  if (args.size() != 1) {
    return qvbook::usageError("xml");
  }
  TraceReader reader;
  const int result = reader.readXml(args[0]);
  std::printf("result: %d (%s)\n", result, resultName(result));
  // Printed whenever the reader has recorded a message, whatever the result code.
  if (!reader.parseError().empty()) {
    std::printf("error: %s\n", reader.parseError().c_str());
  }
  return result == LayoutReSuccess ? 0 : 1;
}

}  // namespace

QVBOOK_COMMAND("xml", "FILE", "trace of the XML reader's events for FILE", runXml);
