// Helpers for the TXT tests: a scratch folder, files written from bytes, and
// text encoded into each TXT encoding with iconv.
#pragma once

#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/dynamic_array.h"
#include "engine/base/text_utils.h"
#include "engine/formats/txt_reader.h"

namespace txt_test {

// A folder under the system's temporary folder, removed with its content.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-txt-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    path_ = made == nullptr ? std::string() : std::string(made);
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Writes `bytes` to a file of that name in the folder; returns its path.
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// UTF-8 text converted to `charset` by iconv (whole, or empty on failure).
inline std::string encodeAs(const std::string& utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* cursor = out.data();
  size_t outLeft = out.size();
  const size_t result = iconv(cd, &in, &inLeft, &cursor, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1)) return std::string();
  out.resize(out.size() - outLeft);
  return out;
}

// The file bytes of UTF-8 text in a TXT encoding, with the byte order mark
// the encoding is recognised by.
inline std::string encodeFor(int32_t encoding, const std::string& utf8) {
  switch (encoding) {
    case TxtEncodingGBK:
      return encodeAs(utf8, "GBK");
    case TxtEncodingBig5:
      return encodeAs(utf8, "BIG5");
    case TxtEncodingUtf16LE:
      return std::string("\xFF\xFE") + encodeAs(utf8, "UTF-16LE");
    case TxtEncodingUtf16BE:
      return std::string("\xFE\xFF") + encodeAs(utf8, "UTF-16BE");
    case TxtEncodingUtf8Bom:
      return "\xEF\xBB\xBF" + utf8;
    default:
      return utf8;
  }
}

// The bytes of one character (or line end) in an encoding, without a mark.
inline std::string unitBytes(int32_t encoding, const std::string& utf8) {
  switch (encoding) {
    case TxtEncodingUtf16LE:
      return encodeAs(utf8, "UTF-16LE");
    case TxtEncodingUtf16BE:
      return encodeAs(utf8, "UTF-16BE");
    case TxtEncodingUtf8Bom:
      return utf8;
    default:
      return encodeFor(encoding, utf8);
  }
}

inline std::u16string utf16Of(const std::string& utf8) {
  DynamicArray<unsigned short> units;
  appendUtf8AsUtf16(utf8, units);
  return std::u16string(units.data, units.data + units.length);
}

inline std::u16string toU16(const DynamicArray<unsigned short>& units) {
  return std::u16string(units.data, units.data + units.length);
}

// Every encoding a TXT book can be read in.
inline const std::vector<int32_t>& allEncodings() {
  static const std::vector<int32_t> encodings = {TxtEncodingGBK,     TxtEncodingBig5,
                                                 TxtEncodingUtf16LE, TxtEncodingUtf16BE,
                                                 TxtEncodingUtf8Bom, TxtEncodingUtf8};
  return encodings;
}

}  // namespace txt_test
