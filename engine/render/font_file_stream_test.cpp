#include "engine/render/font_file_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Fonts of the Debian packages the project depends on, pinned by path.
const char* const kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char* const kCjkFile = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

bool exists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0;
}

class FontFileStream : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!exists(kSerif) || !exists(kCjkFile))
      GTEST_SKIP() << "fonts-dejavu-core and fonts-noto-cjk must be installed";
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
  }
  void TearDown() override {
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }

  FT_Library library_ = nullptr;
};

struct Rendered {
  FT_Error error = 0;
  FT_Pos advance = 0;
  int left = 0;
  int top = 0;
  unsigned width = 0;
  unsigned rows = 0;
  std::vector<unsigned char> bytes;
};

Rendered render(FT_Face face, FT_ULong c) {
  Rendered out;
  out.error = FT_Load_Char(face, c, FT_LOAD_RENDER);
  if (out.error != 0) return out;
  const FT_GlyphSlot slot = face->glyph;
  out.advance = slot->advance.x;
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.width = slot->bitmap.width;
  out.rows = slot->bitmap.rows;
  for (unsigned y = 0; y < slot->bitmap.rows; ++y) {
    const unsigned char* row = slot->bitmap.buffer + static_cast<ptrdiff_t>(y) * slot->bitmap.pitch;
    out.bytes.insert(out.bytes.end(), row, row + slot->bitmap.width);
  }
  return out;
}

// Every glyph comes out as the mapped file gives it, while the blocks read
// are pushed out again and again: the Chinese characters below lie all over
// a 25 MB collection, far more than the stream keeps.
TEST_F(FontFileStream, GlyphsAreThoseOfTheMappedFileWhileItsBlocksStayBounded) {
  struct Font {
    const char* file;
    int index;
    std::vector<FT_ULong> characters;
  };
  std::vector<FT_ULong> chinese;
  for (FT_ULong c = 0x4E00; c < 0x9FA0; c += 13) chinese.push_back(c);
  chinese.push_back(0x3002);  // 。
  chinese.push_back(0x4E00);  // back to the first block, long pushed out
  const std::vector<Font> fonts = {
      {kSerif, 0, {'A', 'g', 'W', 0xE9, 0x2014, '0'}},
      {kCjkFile, 2, chinese},
  };
  for (const Font& font : fonts) {
    SCOPED_TRACE(font.file);
    FT_Face mapped = nullptr;
    FT_Face streamed = nullptr;
    ASSERT_EQ(FT_New_Face(library_, font.file, font.index, &mapped), 0);
    ASSERT_EQ(font_file_stream::openFace(library_, font.file, font.index, &streamed), 0);
    ASSERT_NE(streamed, nullptr);
    EXPECT_EQ(streamed->num_glyphs, mapped->num_glyphs);
    ASSERT_EQ(FT_Set_Pixel_Sizes(mapped, 0, 20), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(streamed, 0, 20), 0);
    for (const FT_ULong c : font.characters) {
      SCOPED_TRACE(c);
      const Rendered expected = render(mapped, c);
      const Rendered got = render(streamed, c);
      ASSERT_EQ(expected.error, 0);
      ASSERT_EQ(got.error, 0);
      EXPECT_GT(expected.rows, 0u);
      EXPECT_EQ(got.advance, expected.advance);
      EXPECT_EQ(got.left, expected.left);
      EXPECT_EQ(got.top, expected.top);
      EXPECT_EQ(got.width, expected.width);
      EXPECT_EQ(got.rows, expected.rows);
      EXPECT_TRUE(got.bytes == expected.bytes);
      EXPECT_LE(font_file_stream::cachedBytes(streamed), font_file_stream::kCacheBytes);
    }
    if (font.index == 2) {
      // The cache filled up and went on reading: blocks were pushed out.
      EXPECT_GT(font_file_stream::cachedBytes(streamed), font_file_stream::kCacheBytes / 2);
      EXPECT_GT(font_file_stream::fileReads(streamed),
                font_file_stream::kCacheBytes / font_file_stream::kBlockBytes);
    }
    EXPECT_EQ(font_file_stream::cachedBytes(mapped), 0u);  // not one of ours
    FT_Done_Face(streamed);
    FT_Done_Face(mapped);
  }
}

// What cannot be opened is refused with the font library's error and leaves
// nothing behind (the stream is the library's to close, even on failure).
TEST_F(FontFileStream, FilesThatAreNoFontAreRefused) {
  const std::string folder = ::testing::TempDir();
  auto write = [&folder](const std::string& name, const std::string& bytes) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  std::ifstream serif(kSerif, std::ios::binary);
  const std::string serifBytes((std::istreambuf_iterator<char>(serif)), {});
  ASSERT_GT(serifBytes.size(), 4096u);
  const std::vector<std::string> refused = {
      folder + "/no-such-font.ttf",
      folder,
      write("empty.ttf", ""),
      write("text.ttf", std::string(40000, 'x')),
      write("cut.ttf", serifBytes.substr(0, 2000)),
  };
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    FT_FaceRec stale{};
    FT_Face face = &stale;  // must be cleared
    EXPECT_NE(font_file_stream::openFace(library_, path, 0, &face), 0);
    EXPECT_EQ(face, nullptr);
  }
  // A face index past the collection's end.
  FT_Face face = nullptr;
  EXPECT_NE(font_file_stream::openFace(library_, kSerif, 7, &face), 0);
  EXPECT_EQ(face, nullptr);
}

}  // namespace
