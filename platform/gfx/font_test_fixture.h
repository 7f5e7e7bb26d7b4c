// Test fixture: a copy of a Debian font under a name no installed font
// carries, built from the source font's tables with a new 'name' table, so a
// test can register or "download" a font fontconfig does not know yet.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/data.h"
#include "platform/gfx/font.h"

namespace pf::gfx::testing {

inline void put16(std::string& s, unsigned v) {
  s += static_cast<char>(v >> 8 & 0xFF);
  s += static_cast<char>(v & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, v >> 16);
  put16(s, v & 0xFFFF);
}

// A 'name' table with family, style, full name and PostScript name, in the
// Windows (UTF-16BE) and Macintosh (ASCII) forms.
inline std::string nameTable(const std::string& family, const std::string& postScript) {
  const std::pair<int, std::string> names[] = {
      {1, family}, {2, "Regular"}, {4, family + " Regular"}, {6, postScript}};
  std::string storage, records;
  int count = 0;
  for (int platform : {1, 3}) {
    for (const auto& [id, text] : names) {
      std::string encoded;
      for (char c : text) {
        if (platform == 3) encoded += '\0';
        encoded += c;
      }
      put16(records, platform);
      put16(records, platform == 3 ? 1 : 0);
      put16(records, platform == 3 ? 0x409 : 0);
      put16(records, id);
      put16(records, encoded.size());
      put16(records, storage.size());
      storage += encoded;
      ++count;
    }
  }
  std::string table;
  put16(table, 0);
  put16(table, count);
  put16(table, 6 + records.size());
  return table + records + storage;
}

// The font file bytes: `source`'s tables with the name replaced. Empty when
// the source has no tables.
inline std::string renamedFont(const Ref<Font>& source, const std::string& family,
                               const std::string& postScript) {
  if (source == nullptr) return {};
  std::vector<std::pair<uint32_t, std::string>> tables;
  for (uint32_t tag : source->tableTags()) {
    if (tag == 0x6E616D65) continue;  // 'name'
    const auto data = source->tableData(tag);
    if (data) tables.emplace_back(tag, std::string(data->view()));
  }
  if (tables.empty()) return {};
  tables.emplace_back(0x6E616D65, nameTable(family, postScript));
  std::sort(tables.begin(), tables.end());
  const unsigned n = tables.size();
  unsigned power = 1, log = 0;
  while (power * 2 <= n) power *= 2, ++log;
  std::string file;
  put32(file, 0x00010000);
  put16(file, n);
  put16(file, power * 16);
  put16(file, log);
  put16(file, n * 16 - power * 16);
  size_t offset = 12 + 16 * n;
  std::string body;
  for (const auto& [tag, bytes] : tables) {
    std::string padded = bytes;
    padded.resize((padded.size() + 3) / 4 * 4, '\0');
    uint32_t sum = 0;
    for (size_t i = 0; i < padded.size(); i += 4)
      sum += uint32_t(uint8_t(padded[i])) << 24 | uint32_t(uint8_t(padded[i + 1])) << 16 |
             uint32_t(uint8_t(padded[i + 2])) << 8 | uint8_t(padded[i + 3]);
    put32(file, tag);
    put32(file, sum);
    put32(file, offset);
    put32(file, bytes.size());
    body += padded;
    offset += padded.size();
  }
  return file + body;
}

}  // namespace pf::gfx::testing
