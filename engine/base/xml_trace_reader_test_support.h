// For the XML readers' tests: a reader that records every event as text.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/base/xml_reader.h"

namespace xml_testing {

// Records every event as text: "<tag k=v>", "</tag>", and runs of character
// data joined into one "[text]" item (parsers cut text into pieces
// differently), with the byte offset of each start tag. The fields below
// say how it reads; set them before reading.
class TraceReader : public XMLReader {
 public:
  using XMLReader::XMLReader;

  std::vector<std::string> events;
  std::vector<int> startOffsets;
  std::string stopAt;  // a start tag after which the reader stops
  std::map<std::string, std::string> entities;
  std::vector<std::string> dtds;
  bool mend = false;  // read on past faults
  bool fast = false;  // take the fast parser first

  std::string trace() const {
    std::string out;
    for (const std::string& e : events) out += e;
    return out;
  }
  // The character data alone.
  std::string text() const {
    std::string out;
    for (const std::string& e : events) {
      if (!e.empty() && e[0] == '[') out += e.substr(1, e.size() - 2);
    }
    return out;
  }

 protected:
  void onStartTag(const char* tag, const char** attributes) override {
    std::string e = std::string("<") + tag;
    for (int i = 0; attributes[i] != nullptr; i += 2) {
      e += std::string(" ") + attributes[i] + "=" + attributes[i + 1];
    }
    events.push_back(e + ">");
    startOffsets.push_back(eventOffset());
    if (tag == stopAt) stopped = 1;
  }
  void onEndTag(const char* tag) override { events.push_back(std::string("</") + tag + ">"); }
  void onCharacterData(const char* text, int length) override {
    const std::string piece(text, static_cast<size_t>(length));
    if (!events.empty() && events.back()[0] == '[') {
      events.back().insert(events.back().size() - 1, piece);
    } else {
      events.push_back("[" + piece + "]");
    }
  }
  void fillEntityMap(std::map<std::string, std::string>& entityMap) const override {
    entityMap = entities;
  }
  const std::vector<std::string>& externalDtdFiles() const override { return dtds; }
  bool readsPastErrors() const override { return mend; }
  bool readsFast() const override { return fast; }
  void onFastReadAbandoned() override {
    events.clear();
    startOffsets.clear();
  }
};

}  // namespace xml_testing
