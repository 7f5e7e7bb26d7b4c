// Shared by the hostile-input tests: where the committed inputs are, a
// scratch folder for the large ones made at run time, and a generous time
// bound that turns a pathological slowdown into a failure.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace hostile {

inline std::string hostileFile(const std::string& name) {
  return std::string(QV_TESTDATA) + "/hostile/" + name;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv_hostile_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes the file and returns its path.
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string file = path_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    FILE* f = std::fopen(file.c_str(), "wb");
    EXPECT_NE(f, nullptr) << file;
    if (f != nullptr) {
      EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
      std::fclose(f);
    }
    return file;
  }

 private:
  std::string path_;
};

// Fails the test when the scope took longer than `seconds`: far above what
// the work needs, so only a runaway loop or an explosion trips it.
class Deadline {
 public:
  explicit Deadline(int seconds) : seconds_(seconds), start_(std::chrono::steady_clock::now()) {}
  ~Deadline() {
    const auto took = std::chrono::steady_clock::now() - start_;
    EXPECT_LT(took, std::chrono::seconds(seconds_)) << "hostile input took too long";
  }

 private:
  int seconds_;
  std::chrono::steady_clock::time_point start_;
};

// Raw deflate data (no header) of `size` zero bytes: about a thousandth of
// the size, made without holding the zeros in memory.
inline std::string deflatedZeros(size_t size) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  const std::vector<unsigned char> zeros(1 << 20, 0);
  std::vector<unsigned char> out(1 << 16);
  std::string result;
  size_t left = size;
  int flush = Z_NO_FLUSH;
  do {
    const size_t piece = left < zeros.size() ? left : zeros.size();
    left -= piece;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = const_cast<unsigned char*>(zeros.data());
    z.avail_in = static_cast<uInt>(piece);
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      result.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return result;
}

}  // namespace hostile
