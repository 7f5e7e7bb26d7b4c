#include "kernel/pdf/pdf_font_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "kernel/pdf/pdf_api.h"
#include "kernel/pdf/pdf_test_fixtures.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

namespace fs = std::filesystem;

struct Context {
  pdf_context_s pdf;
  Context() { pdf_init(&pdf, 16u << 20); }
  ~Context() { pdfApiDestroy(&pdf); }
};

std::string firstExisting(std::initializer_list<const char*> paths) {
  for (const char* p : paths)
    if (fs::exists(p)) return p;
  return {};
}

int fileSize(const std::string& path) { return static_cast<int>(fs::file_size(path)); }

// A resource folder laid out as the application unpacks it, made of the
// Debian fonts at hand. A serif face stands in for Helvetica so that a page
// drawn with it looks different from MuPDF's own Helvetica substitute.
class PdfFontLoaderTest : public ::testing::Test {
 public:
  static constexpr const char* kNotoSerif =
      "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
  static constexpr const char* kNotoSans =
      "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

 protected:
  void SetUp() override {
    serif_ = firstExisting({"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"});
    sans_ = firstExisting({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
    mono_ = firstExisting({"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"});
    cjk_ = firstExisting({"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                          "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"});
    if (serif_.empty() || sans_.empty() || mono_.empty() || cjk_.empty()) {
      GTEST_SKIP() << "the DejaVu and Noto CJK (or WenQuanYi) fonts are not installed";
    }
    const fs::path fonts = fs::path(resources_.path()) / "fonts";
    fs::create_directories(fonts / "droid");
    fs::create_symlink(serif_, fonts / "NimbusSanL-Regu.cff");
    fs::create_symlink(sans_, fonts / "droid" / "DroidSans.ttf");
    fs::create_symlink(cjk_, fonts / "droid" / "DroidSansFallback.ttf");
    // The monospaced fallback only exists in the system font folder.
    fs::create_symlink(mono_, fs::path(system_.path()) / "DroidSansMono.ttf");
    book_ = books_.file("book.pdf");
    pdffix::writeFile(book_, pdffix::build(pdffix::standardBook()));
  }

  void useResources(pdf_context_s* pdf) {
    pdfApiSetResourcePaths(pdf, system_.path().c_str(), resources_.path().c_str());
  }

  static std::vector<unsigned char> drawPage(pdf_context_s* pdf, int page) {
    pdfApiSelectPage(pdf, page);
    const int w = pdfApiPageWidth(pdf), h = pdfApiPageHeight(pdf);
    std::vector<unsigned char> pixels(size_t(w) * h * 4);
    EXPECT_EQ(pdfApiDrawPage(pdf, w, h, 0, 0, w, h, pixels.data()), kPdfDrawOk);
    return pixels;
  }

  static int ink(const std::vector<unsigned char>& pixels) {
    int n = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
      if (pixels[i] + pixels[i + 1] + pixels[i + 2] < 3 * 160) ++n;
    return n;
  }

  static bool cached(const pdf_context_s& pdf, const std::string& name) {
    for (int i = 0; i < pdf.fonts.count; ++i)
      if (pdf.fonts.entries[i].name == name) return true;
    return false;
  }

  std::string serif_, sans_, mono_, cjk_, book_;
  pdffix::TempDir resources_, system_, books_;
};

TEST_F(PdfFontLoaderTest, StandardFontsComeFromTheResourceFolderOnce) {
  Context c;
  useResources(&c.pdf);
  const struct {
    const char* name;
    bool found;
    int len;
  } cases[] = {
      {"Helvetica", true, fileSize(serif_)},
      {"Courier", false, -1},  // a standard name whose file is not shipped
      {"Arial", false, 0},     // not one of the fourteen
      {"ArialMT", false, 0},
  };
  for (const auto& k : cases) {
    int len = 12345;
    const unsigned char* data = find_standard_font_file(c.pdf.ctx, k.name, &len);
    EXPECT_EQ(data != nullptr, k.found) << k.name;
    EXPECT_EQ(len, k.len) << k.name;
  }
  int len = 0;
  const unsigned char* first = find_standard_font_file(c.pdf.ctx, "Helvetica", &len);
  const unsigned char* again = find_standard_font_file(c.pdf.ctx, "Helvetica", &len);
  EXPECT_EQ(first, again);
  EXPECT_EQ(c.pdf.fonts.count, 1);
  // A TrueType font file starts with the version 0x00010000.
  EXPECT_EQ(first[0], 0);
  EXPECT_EQ(first[1], 1);
}

// Font files are mapped once for the process: the buffer holds the file's
// bytes, a second read shares them, a file replaced on disk is read anew, and
// what is no font file at all (empty, a pipe, a folder, missing) never
// blocks.
TEST(PdfFontFileTest, ReadsMapTheFileOnceAndSeeAReplacedOne) {
  Context c;
  pdffix::TempDir dir;
  const std::string path = dir.file("font.ttf");
  const auto contents = [&](fz_buffer* buffer) {
    unsigned char* data = nullptr;
    const size_t size = buffer != nullptr ? fz_buffer_storage(c.pdf.ctx, buffer, &data) : 0;
    return std::string(reinterpret_cast<const char*>(data), size);
  };
  ASSERT_TRUE(pdffix::writeFile(path, "first font bytes"));
  fz_buffer* first = read_font_file(c.pdf.ctx, path.c_str());
  fz_buffer* again = read_font_file(c.pdf.ctx, path.c_str());
  EXPECT_EQ(contents(first), "first font bytes");
  unsigned char* a = nullptr;
  unsigned char* b = nullptr;
  fz_buffer_storage(c.pdf.ctx, first, &a);
  fz_buffer_storage(c.pdf.ctx, again, &b);
  EXPECT_EQ(a, b);

  // Replaced the way a package upgrade does it: a new file renamed over the
  // old one, which stays readable through what was read before.
  ASSERT_TRUE(pdffix::writeFile(dir.file("new.ttf"), "the second, longer font bytes"));
  ASSERT_EQ(::rename(dir.file("new.ttf").c_str(), path.c_str()), 0);
  fz_buffer* replaced = read_font_file(c.pdf.ctx, path.c_str());
  EXPECT_EQ(contents(replaced), "the second, longer font bytes");
  EXPECT_EQ(contents(first), "first font bytes");
  fz_drop_buffer(c.pdf.ctx, first);
  fz_drop_buffer(c.pdf.ctx, again);
  fz_drop_buffer(c.pdf.ctx, replaced);

  ASSERT_TRUE(pdffix::writeFile(dir.file("empty.ttf"), ""));
  fz_buffer* empty = read_font_file(c.pdf.ctx, dir.file("empty.ttf").c_str());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(contents(empty), "");
  fz_drop_buffer(c.pdf.ctx, empty);
  ASSERT_EQ(::mkfifo(dir.file("pipe.ttf").c_str(), 0600), 0);
  for (const std::string& refused : {dir.file("pipe.ttf"), dir.path(), dir.file("missing.ttf")})
    EXPECT_EQ(read_font_file(c.pdf.ctx, refused.c_str()), nullptr) << refused;
}

TEST_F(PdfFontLoaderTest, SubstitutesDependOnlyOnTheMonospacedFlag) {
  Context c;
  useResources(&c.pdf);
  int len = 0;
  const unsigned char* sans = find_substitute_font_file(c.pdf.ctx, 0, 1, 1, 1, &len);
  ASSERT_NE(sans, nullptr);
  EXPECT_EQ(len, fileSize(sans_));
  EXPECT_EQ(find_substitute_font_file(c.pdf.ctx, 0, 0, 0, 0, &len), sans);
  // Found through the system font folder when the resource folder lacks it.
  const unsigned char* mono = find_substitute_font_file(c.pdf.ctx, 1, 0, 0, 0, &len);
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(len, fileSize(mono_));
  // Without system CJK faces every collection and style gets the fallback.
  const unsigned char* cjk = find_cjk_font_file(c.pdf.ctx, 0, 0, &len, nullptr);
  ASSERT_NE(cjk, nullptr);
  EXPECT_EQ(len, fileSize(cjk_));
  EXPECT_EQ(find_cjk_font_file(c.pdf.ctx, 3, 1, &len, nullptr), cjk);
  EXPECT_EQ(c.pdf.fonts.count, 3);
  EXPECT_EQ(find_droid_font_file(c.pdf.ctx, "DroidSansArabic.ttf", &len), nullptr);
  EXPECT_EQ(len, -1);
}

TEST_F(PdfFontLoaderTest, UnusableFoldersFindNothing) {
  const std::string tooLong = "/" + std::string(300, 'a');
  const struct {
    const char* system;
    const char* resource;
  } cases[] = {{nullptr, "/tmp"}, {"/tmp", nullptr}, {"/tmp", tooLong.c_str()}};
  for (const auto& k : cases) {
    QVLogCapture log;
    Context c;
    useResources(&c.pdf);
    int len = 0;
    ASSERT_NE(find_standard_font_file(c.pdf.ctx, "Helvetica", &len), nullptr);
    init_pdf_font_list(&c.pdf, k.system, k.resource);
    // The cache and the folders went with the refusal.
    EXPECT_EQ(c.pdf.fonts.count, 0);
    EXPECT_EQ(find_standard_font_file(c.pdf.ctx, "Helvetica", &len), nullptr);
    EXPECT_EQ(len, -1);
    EXPECT_TRUE(log.contains("ERROR pdf:"));
  }
}

TEST_F(PdfFontLoaderTest, PagesWithFontsThatAreNotEmbeddedUseTheResourceFonts) {
  Context plain;
  ASSERT_EQ(pdfApiOpen(&plain.pdf, book_.c_str(), nullptr, 10), 1);
  Context withFonts;
  useResources(&withFonts.pdf);
  ASSERT_EQ(pdfApiOpen(&withFonts.pdf, book_.c_str(), nullptr, 10), 1);

  const auto latinPlain = drawPage(&plain.pdf, 0);
  const auto latinOurs = drawPage(&withFonts.pdf, 0);
  EXPECT_TRUE(cached(withFonts.pdf, "Helvetica"));
  EXPECT_NE(latinPlain, latinOurs);
  EXPECT_GT(ink(latinOurs), 300);

  const auto cjkOurs = drawPage(&withFonts.pdf, 1);
  EXPECT_TRUE(cached(withFonts.pdf, "DroidSansFallback.ttf"));
  // Three 48-pixel ideographs.
  EXPECT_GT(ink(cjkOurs), 1000);
}

TEST_F(PdfFontLoaderTest, EachContextKeepsItsOwnFonts) {
  Context a;
  useResources(&a.pdf);
  ASSERT_EQ(pdfApiOpen(&a.pdf, book_.c_str(), nullptr, 10), 1);
  const auto before = drawPage(&a.pdf, 0);
  {
    Context b;
    useResources(&b.pdf);
    ASSERT_EQ(pdfApiOpen(&b.pdf, book_.c_str(), nullptr, 10), 1);
    drawPage(&b.pdf, 0);
    EXPECT_TRUE(cached(b.pdf, "Helvetica"));
  }  // b is destroyed with its caches
  ASSERT_TRUE(cached(a.pdf, "Helvetica"));
  pdfApiFreeSlot(&a.pdf, a.pdf.currentSlot);
  EXPECT_EQ(drawPage(&a.pdf, 0), before);

  // Emptying a's own cache while its document still holds the font: the font
  // keeps the bytes it was made from.
  useResources(&a.pdf);
  EXPECT_EQ(a.pdf.fonts.count, 0);
  EXPECT_GT(ink(drawPage(&a.pdf, 2)), 300);
}

// The faces the kernel hands over, as it finds them on a Debian system: one
// collection file per style, the script's face by index.
void useNotoFaces(pdf_context_s* pdf) {
  const int simplifiedChinese = 2, traditionalChinese = 3;
  pdfApiSetCjkFont(pdf, FZ_ADOBE_GB, 1, PdfFontLoaderTest::kNotoSerif, simplifiedChinese);
  pdfApiSetCjkFont(pdf, FZ_ADOBE_GB, 0, PdfFontLoaderTest::kNotoSans, simplifiedChinese);
  // Traditional Chinese has only a sans face here.
  pdfApiSetCjkFont(pdf, FZ_ADOBE_CNS, 0, PdfFontLoaderTest::kNotoSans, traditionalChinese);
}

std::string familyOf(fz_context* ctx, fz_font* font) {
  if (font == nullptr) return "(none)";
  const auto* face = static_cast<FT_Face>(fz_font_ft_face(ctx, font));
  return face != nullptr && face->family_name != nullptr ? face->family_name : "(no face)";
}

TEST_F(PdfFontLoaderTest, CjkFontsUseTheSystemFaceOfTheirScriptAndStyle) {
  if (!fs::exists(kNotoSerif) || !fs::exists(kNotoSans))
    GTEST_SKIP() << "fonts-noto-cjk is missing";
  Context c;
  useResources(&c.pdf);
  useNotoFaces(&c.pdf);
  const struct {
    const char* name;
    int ordering;
    int serif;
    const char* family;
  } cases[] = {
      {"STSong-Light", FZ_ADOBE_GB, 1, "Noto Serif CJK SC"},
      {"STSong-Light", FZ_ADOBE_GB, 0, "Noto Serif CJK SC"},  // the name says serif
      {"SimSun", FZ_ADOBE_GB, 0, "Noto Serif CJK SC"},
      {"STHeiti-Regular", FZ_ADOBE_GB, 0, "Noto Sans CJK SC"},
      {"MSung-Light", FZ_ADOBE_CNS, 1, "Noto Sans CJK TC"},  // no serif face: the sans one
      {"HeiseiMin-W3", FZ_ADOBE_JAPAN, 1, nullptr},  // none set: the resources' fallback
  };
  fz_font* fallback = fz_new_font_from_file(c.pdf.ctx, nullptr, cjk_.c_str(), 0, 0);
  const std::string fallbackFamily = familyOf(c.pdf.ctx, fallback);
  fz_drop_font(c.pdf.ctx, fallback);
  for (const auto& k : cases) {
    fz_font* font = fz_load_system_cjk_font(c.pdf.ctx, k.name, k.ordering, k.serif);
    EXPECT_EQ(familyOf(c.pdf.ctx, font), k.family ? k.family : fallbackFamily) << k.name;
    fz_drop_font(c.pdf.ctx, font);
  }
  // Both styles of a collection share one read of each file.
  EXPECT_TRUE(cached(c.pdf, kNotoSerif));
  EXPECT_TRUE(cached(c.pdf, kNotoSans));
  EXPECT_EQ(c.pdf.fonts.count, 3);

  int len = 0, index = -1;
  ASSERT_NE(find_cjk_font_file(c.pdf.ctx, FZ_ADOBE_GB, 1, &len, &index), nullptr);
  EXPECT_EQ(len, fileSize(kNotoSerif));
  EXPECT_EQ(index, 2);

  // A face whose file cannot be read falls back, and removing one works.
  pdfApiSetCjkFont(&c.pdf, FZ_ADOBE_KOREA, 1, "/nonexistent/font.ttc", 1);
  EXPECT_EQ(find_cjk_font_file(c.pdf.ctx, FZ_ADOBE_KOREA, 1, &len, &index),
            find_cjk_font_file(c.pdf.ctx, FZ_ADOBE_JAPAN, 1, &len, nullptr));
  EXPECT_EQ(index, 0);
  pdfApiSetCjkFont(&c.pdf, FZ_ADOBE_GB, 1, nullptr, 0);
  fz_font* font = fz_load_system_cjk_font(c.pdf.ctx, "STSong-Light", FZ_ADOBE_GB, 1);
  EXPECT_EQ(familyOf(c.pdf.ctx, font), "Noto Sans CJK SC");
  fz_drop_font(c.pdf.ctx, font);
}

TEST_F(PdfFontLoaderTest, ASerifCjkPageLooksDifferentFromTheSansOne) {
  if (!fs::exists(kNotoSerif) || !fs::exists(kNotoSans))
    GTEST_SKIP() << "fonts-noto-cjk is missing";
  Context serif, sans;
  useNotoFaces(&serif.pdf);
  pdfApiSetCjkFont(&sans.pdf, FZ_ADOBE_GB, 0, kNotoSans, 2);
  ASSERT_EQ(pdfApiOpen(&serif.pdf, book_.c_str(), nullptr, 10), 1);
  ASSERT_EQ(pdfApiOpen(&sans.pdf, book_.c_str(), nullptr, 10), 1);
  const auto serifPage = drawPage(&serif.pdf, 1);
  const auto sansPage = drawPage(&sans.pdf, 1);
  EXPECT_TRUE(cached(serif.pdf, kNotoSerif));
  EXPECT_FALSE(cached(serif.pdf, kNotoSans));
  EXPECT_GT(ink(serifPage), 1000);
  EXPECT_GT(ink(sansPage), 1000);
  EXPECT_NE(serifPage, sansPage);
}

}  // namespace
