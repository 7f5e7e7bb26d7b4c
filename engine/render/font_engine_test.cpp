#include "engine/render/font_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Fonts of the Debian packages the project depends on, pinned by path.
const char* const kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kCjk = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc#2";
const char* const kCjkFile = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

bool exists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0;
}

#define REQUIRE_FONTS()                                                        \
  if (!exists(kSerif) || !exists(kSans) || !exists(kCjkFile)) {                \
    GTEST_SKIP() << "fonts-dejavu-core and fonts-noto-cjk must be installed";  \
  }

struct Coverage {
  int width = 0;
  int rows = 0;
  long sum = 0;
  std::vector<uint8_t> bytes;
};

Coverage render(CQVFontEngine& engine, uint32_t c, int size, int antialias = 1) {
  __QV_GLYPH_IMAGE glyph;
  int32_t left = 0, top = 0;
  Coverage out;
  if (engine.renderGlyph(c, size, antialias, 0, 0, &glyph, &left, &top) != 0) return out;
  out.width = glyph.width;
  out.rows = glyph.rows;
  for (int y = 0; y < glyph.rows; ++y) {
    for (int x = 0; x < glyph.width; ++x) {
      const uint8_t v = glyph.buffer[y * glyph.pitch + x];
      out.bytes.push_back(v);
      out.sum += v;
    }
  }
  engine.releaseGlyph(&glyph);
  EXPECT_EQ(glyph.glyph, nullptr);
  EXPECT_EQ(glyph.bitmapGlyph, nullptr);
  EXPECT_EQ(glyph.cacheNode, nullptr);
  return out;
}

std::string tempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(FontEngine, RegistrationKeepsTheFirstFileAndFillsSlots) {
  REQUIRE_FONTS();
  CQVFontEngine engine;
  engine.registerFont("Body", kSerif, 2, false);
  engine.registerFont("Body", kSans, 2, true);
  EXPECT_EQ(engine.registeredFamilies().at("Body"), kSerif) << "the first file stays";
  EXPECT_EQ(engine.defaultSlot(2).path, kSans) << "the slot follows a replacing registration";
  EXPECT_TRUE(engine.defaultSlot(0).path.empty()) << "slot 2 leaves slot 0 alone";

  engine.registerFont("Han", kCjk, 1, false);
  EXPECT_EQ(engine.defaultSlot(1).path, kCjk);
  EXPECT_EQ(engine.defaultSlot(0).path, kCjk) << "slot 1 fills an empty slot 0";
  engine.registerFont("Other", kSans, 1, false);
  EXPECT_EQ(engine.defaultSlot(1).path, kCjk);
  EXPECT_EQ(engine.defaultSlot(0).family, "Han");

  // Without a family the PostScript name is used, also for a face of a collection.
  engine.registerFont("", kSerif, 3, false);
  engine.registerFont(nullptr, kCjk, 3, false);
  EXPECT_EQ(engine.registeredFamilies().count("DejaVuSerif"), 1u);
  EXPECT_EQ(engine.registeredFamilies().count("NotoSerifCJKsc-Regular"), 1u);
  EXPECT_EQ(engine.registerFont("X", nullptr, 1, true), 0);
  EXPECT_EQ(engine.registerFont("X", "", 1, true), 0);
  EXPECT_EQ(engine.registeredFamilies().count("X"), 0u);
  engine.registerFont("Missing", "/nonexistent/font.ttf", 3, false);
  EXPECT_EQ(engine.selectFontByFamilies({"Missing"}, 16, 3, 0), 0) << "an unreadable file selects nothing";
  EXPECT_FALSE(engine.isSelected());
}

TEST(FontEngine, FindRegisteredFamily) {
  REQUIRE_FONTS();
  CQVFontEngine engine;
  engine.registerFont("B", kSans, 1, false);
  std::string name, path;
  EXPECT_EQ(engine.findRegisteredFamily({"A", "B"}, &name, &path), 1);
  EXPECT_EQ(name, "B");
  EXPECT_EQ(path, kSans);
  EXPECT_EQ(engine.findRegisteredFamily({"A", "C"}, &name, &path), 0);
  EXPECT_EQ(name, "B") << "default slot 0";
}

TEST(FontEngine, SizesAreWholePixelsWithinBounds) {
  REQUIRE_FONTS();
  CQVFontEngine engine;
  engine.registerFont("Body", kSerif, 2, false);
  ASSERT_EQ(engine.selectFontByFamilies({"Body"}, 16, 2, 0), 1);
  struct Case {
    double request;
    int result;
    double size;
  };
  const Case cases[] = {{0.4, 1, 1}, {16.9, 1, 16}, {16.00005, 1, 16}, {0, 0, 16}, {-3, 0, 16}, {5000, 1, 1024}};
  for (const Case& c : cases) {
    EXPECT_EQ(engine.setSize(c.request), c.result) << c.request;
    EXPECT_EQ(engine.currentFont()->size, c.size) << c.request;
  }
  // A glyph asked for at an absurd size is drawn at the largest size we allow.
  const Coverage huge = render(engine, 'I', 100000);
  EXPECT_GT(huge.rows, 500);
  EXPECT_LE(huge.rows, 1100);
}

TEST(FontEngine, CharWidthsAndTheWidthCache) {
  CQVFontEngine none;
  EXPECT_EQ(none.charWidth('A'), 0.0) << "no font selected";
  EXPECT_EQ(none.widthSlot(none.currentWidthSlot()).widths.at('A'), 0.0);
  EXPECT_EQ(none.widthSlot(none.currentWidthSlot()).hits, 1);
  REQUIRE_FONTS();
  CQVFontEngine engine;
  engine.registerFont("Han", kCjk, 1, false);
  engine.registerFont("Body", kSerif, 2, false);
  ASSERT_EQ(engine.selectFontByFamilies({"Han"}, 20, 1, 0), 1);
  EXPECT_DOUBLE_EQ(engine.charWidth(0x4E2D), 20.0) << "a Chinese character is one em";
  ASSERT_EQ(engine.selectFontByFamilies({"Body"}, 20, 2, 0), 1);
  const double i = engine.charWidth('i');
  const double m = engine.charWidth('m');
  EXPECT_GT(i, 3.0);
  EXPECT_LT(i, m);
  EXPECT_LT(m, 20.0);
  EXPECT_DOUBLE_EQ(engine.charWidth('i'), i) << "cached";
  ASSERT_EQ(engine.selectFontByFamilies({"Body"}, 40, 2, 0), 1);
  EXPECT_NEAR(engine.charWidth('m'), 2 * m, 1e-9);
  EXPECT_GT(engine.glyphAscent('H'), 20.0);
  EXPECT_LT(engine.glyphAscent('H'), 40.0);
  EXPECT_GT(engine.glyphDescent('p'), 5.0);
  EXPECT_LT(engine.glyphDescent('H'), 1.0);
}

// Widths stay those of the face and size asked through any number of slot
// changes, for characters that share a place in the table of recent widths
// (2048 apart) as well.
TEST(FontEngine, WidthsStayTheFacesAndSizesAcrossReusedSlots) {
  REQUIRE_FONTS();
  struct Face {
    const char* family;
    const char* path;
    int32_t slot;
  };
  const Face faces[] = {{"Han", kCjk, 1}, {"Body", kSerif, 2}};
  const double sizes[] = {12, 20, 31, 40};
  const uint32_t chars[] = {'i', 'i' + 2048, 'm', 'm' + 4096, 'W', 0x4E2D, 0x4E2D + 2048, 0x3002};
  // Each face and size's widths as an engine that never used another gives them.
  std::map<std::pair<std::string, double>, std::vector<double>> expected;
  for (const Face& face : faces) {
    for (double size : sizes) {
      CQVFontEngine engine;
      for (const Face& f : faces) engine.registerFont(f.family, f.path, f.slot, false);
      ASSERT_EQ(engine.selectFontByFamilies({face.family}, size, face.slot, 0), 1);
      for (uint32_t c : chars) expected[{face.family, size}].push_back(engine.charWidth(c));
    }
  }
  CQVFontEngine engine;
  for (const Face& face : faces) engine.registerFont(face.family, face.path, face.slot, false);
  // Eight faces and sizes over five slots, twice round: every slot is given
  // to another face or size while its table holds widths.
  for (int round = 0; round < 2; ++round) {
    for (const Face& face : faces) {
      for (double size : sizes) {
        ASSERT_EQ(engine.selectFontByFamilies({face.family}, size, face.slot, 0), 1);
        const std::vector<double>& widths = expected[{face.family, size}];
        for (size_t k = 0; k < std::size(chars); ++k) {
          EXPECT_DOUBLE_EQ(engine.charWidth(chars[k]), widths[k])
              << face.family << " " << size << " U+" << std::hex << chars[k];
          EXPECT_DOUBLE_EQ(engine.charWidth(chars[k]), widths[k]) << "asked again";
        }
      }
    }
  }
}

TEST(FontEngine, WidthCacheSlotsPreferOldThenIdleSlots) {
  CQVFontEngine engine;
  engine.selectWidthCache(1, 10);
  EXPECT_EQ(engine.currentWidthSlot(), 0);
  for (int k = 0; k < 3; ++k) engine.charWidth('a');  // three hits for slot 0
  engine.selectWidthCache(2, 10);
  EXPECT_EQ(engine.currentWidthSlot(), 1) << "the first slot with the fewest hits";
  engine.selectWidthCache(1, 10.00005);
  EXPECT_EQ(engine.currentWidthSlot(), 0) << "found again within 0.0001";
  for (int k = 0; k < 20; ++k) engine.selectWidthCache(k % 2 == 0 ? 1 : 2, 10);
  engine.selectWidthCache(3, 10);
  EXPECT_EQ(engine.currentWidthSlot(), 2) << "an unused slot is old";
  for (int k = 0; k < 20; ++k) engine.selectWidthCache(k % 2 == 0 ? 2 : 3, 10);
  engine.selectWidthCache(4, 10);
  EXPECT_EQ(engine.currentWidthSlot(), 3) << "the oldest of the old slots";
  EXPECT_EQ(engine.widthSlot(0).fontId, 1) << "slot 0 is old too but was used later";
  EXPECT_EQ(engine.widthSlot(3).hits, 0);
}

TEST(FontEngine, PunctuationBearingsAreMeasuredAtRegistration) {
  REQUIRE_FONTS();
  CQVFontEngine engine;
  engine.registerFont("Han", kCjk, 1, false);
  ASSERT_EQ(engine.selectFontByFamilies({"Han"}, 20, 1, 0), 1);
  EXPECT_EQ(engine.currentFont()->glyphMetrics.size(), 21u);
  EXPECT_EQ(engine.leftBearing('A', 20), 0.0);
  EXPECT_EQ(engine.rightBearing('A', 20), 0.0);
  // The full-width comma of simplified Chinese sits at the left of its em.
  const double right = engine.rightBearing(0xFF0C, 20);
  EXPECT_GT(right, 8.0);
  EXPECT_LT(right, 20.0);
  EXPECT_NEAR(engine.rightBearing(0xFF0C, 40), 2 * right, 1e-9);
  EXPECT_GE(engine.leftBearing(0xFF0C, 20), 0.0);
}

// A new family's face is opened on a thread of its own, and whatever the
// engine is asked next (from the thread that asks) completes the
// registration first: each call gives what it gives on an engine whose
// registration was completed before it, and no face is left pending.
TEST(FontEngine, AFaceOpenedAheadIsInPlaceForWhateverComesFirst) {
  REQUIRE_FONTS();
  struct Case {
    const char* call;
    std::function<double(CQVFontEngine&)> first;
  };
  const Case cases[] = {
      {"isSelected", [](CQVFontEngine& e) { return e.isSelected() ? 1.0 : 0.0; }},
      {"currentFont", [](CQVFontEngine& e) { return e.currentFont() != nullptr ? e.currentFont()->size : -1.0; }},
      {"currentFontId", [](CQVFontEngine& e) { return e.currentFontId() != 0 ? 1.0 : 0.0; }},
      {"currentWidthSlot", [](CQVFontEngine& e) { return e.currentWidthSlot(); }},
      {"widthSlot", [](CQVFontEngine& e) { return e.widthSlot(0).size; }},
      {"selectWidthCache", [](CQVFontEngine& e) {
         e.selectWidthCache(e.currentFontId(), 31);
         return e.currentWidthSlot();
       }},
      {"setSize", [](CQVFontEngine& e) { return e.setSize(24); }},
      {"charWidth", [](CQVFontEngine& e) { return e.charWidth(0x4E2D); }},
      {"glyphAscent", [](CQVFontEngine& e) { return e.glyphAscent(0x4E2D); }},
      {"glyphDescent", [](CQVFontEngine& e) { return e.glyphDescent(0x4E2D); }},
      {"leftBearing", [](CQVFontEngine& e) { return e.leftBearing(0x3002, 20); }},
      {"rightBearing", [](CQVFontEngine& e) { return e.rightBearing(0xFF0C, 20); }},
      {"selectFont", [](CQVFontEngine& e) {
         const int selected = e.selectFont("Han", "", 24, 1, 0);
         return selected * e.currentFont()->size;
       }},
      {"selectFontByFamilies", [](CQVFontEngine& e) { return e.selectFontByFamilies({"Han"}, 24, 1, 0); }},
      {"renderGlyph", [](CQVFontEngine& e) { return static_cast<double>(render(e, 0x4E2D, 24).sum); }},
  };
  for (const Case& c : cases) {
    CQVFontEngine pending;
    pending.registerFont("Han", kCjk, 1, false);
    EXPECT_TRUE(pending.hasPendingFace()) << c.call;
    const double got = c.first(pending);
    EXPECT_FALSE(pending.hasPendingFace()) << c.call;

    CQVFontEngine completed;
    completed.registerFont("Han", kCjk, 1, false);
    ASSERT_TRUE(completed.isSelected()) << c.call;
    ASSERT_FALSE(completed.hasPendingFace()) << c.call;
    EXPECT_EQ(got, c.first(completed)) << c.call;
    // Selected at the base size of the moment it was registered, with its
    // punctuation measured on the face the other thread opened.
    ASSERT_NE(pending.currentFont(), nullptr) << c.call;
    EXPECT_EQ(pending.currentFont()->family, "Han") << c.call;
    EXPECT_EQ(pending.currentFont()->glyphMetrics.size(), 21u) << c.call;
    EXPECT_EQ(pending.rightBearing(0xFF0C, 20), completed.rightBearing(0xFF0C, 20)) << c.call;
  }
}

// Registrations complete in their order, the last one selected; those that
// open nothing (a family already registered, a last-resort path) leave the
// face opening; a face some record holds open is shared at once.
TEST(FontEngine, RegistrationsCompleteInTheirOrder) {
  REQUIRE_FONTS();
  CQVFontEngine engine;
  engine.registerFont("Body", kSerif, 2, false);
  engine.registerFont("Body", kSans, 2, true);
  EXPECT_EQ(engine.addLastResortFont(kSans), 1);
  EXPECT_TRUE(engine.hasPendingFace()) << "nothing of these needs the face";
  engine.registerFont("Han", kCjk, 1, false);
  EXPECT_TRUE(engine.hasPendingFace());
  engine.registerFont("Sans", kSans, 3, false);
  EXPECT_EQ(engine.currentFont()->family, "Sans");
  const int32_t sans = engine.currentFontId();
  ASSERT_EQ(engine.selectFontByFamilies({"Han"}, 20, 1, 0), 1);
  const int32_t han = engine.currentFontId();
  ASSERT_EQ(engine.selectFontByFamilies({"Body"}, 20, 2, 0), 1);
  EXPECT_EQ(engine.currentFont()->path, kSerif) << "the first file of the family";
  const int32_t body = engine.currentFontId();
  EXPECT_LT(body, han);
  EXPECT_LT(han, sans);

  // Another family on an open face shares it without a thread.
  engine.registerFont("Han again", kCjk, 1, false);
  EXPECT_FALSE(engine.hasPendingFace());
  EXPECT_EQ(engine.currentFont()->family, "Han again");
  EXPECT_EQ(engine.currentFont()->glyphMetrics.size(), 21u);

  // The base size is the one of the moment of the registration, whatever it
  // is by the time the face is open.
  CQVFontEngine sized;
  double base = 27.0;
  sized.setBaseFontSizeSource([&base] { return base; });
  sized.registerFont("Han", kCjk, 1, false);
  base = 40.0;
  EXPECT_TRUE(sized.hasPendingFace());
  EXPECT_EQ(sized.currentFont()->size, 27.0);
}

// An engine that goes while its face is being opened waits for the thread
// and closes the face; a face that cannot be opened selects nothing, as it
// did when opened on the spot.
TEST(FontEngine, AnEngineGoneWhileItsFaceIsOpenedWaitsAndClosesIt) {
  REQUIRE_FONTS();
  for (int i = 0; i < 4; ++i) {
    CQVFontEngine engine;
    engine.registerFont("Han", kCjk, 1, false);
    EXPECT_TRUE(engine.hasPendingFace());
  }
  CQVFontEngine later;
  later.registerFont("Han", kCjk, 1, false);
  later.registerFont("Missing", "/nonexistent/font.ttf", 3, false);
  EXPECT_TRUE(later.hasPendingFace());
  EXPECT_FALSE(later.isSelected());
  EXPECT_FALSE(later.hasPendingFace());
  EXPECT_EQ(later.selectFontByFamilies({"Han"}, 20, 1, 0), 1);
  EXPECT_EQ(later.currentFont()->glyphMetrics.size(), 21u);
}

TEST(FontEngine, StylesEmboldenAndSlant) {
  REQUIRE_FONTS();
  CQVFontEngine engine;
  engine.registerFont("Body", kSans, 2, false);
  ASSERT_EQ(engine.selectFontByFamilies({"Body"}, 32, 2, 0), 1);
  const Coverage regular = render(engine, 'H', 32);
  ASSERT_EQ(engine.selectFontByFamilies({"Body"}, 32, 2, kFontBold | kFontItalic), 1);
  EXPECT_EQ(engine.currentFont()->weight, 700);
  EXPECT_EQ(engine.currentFont()->italicAngle, 12);
  const Coverage boldItalic = render(engine, 'H', 32);
  ASSERT_EQ(engine.selectFontByFamilies({"Body"}, 32, 2, kFontItalic), 1);
  const Coverage italic = render(engine, 'H', 32);
  ASSERT_EQ(engine.selectFontByFamilies({"Body"}, 32, 2, kFontHeavy), 1);
  EXPECT_EQ(engine.currentFont()->weight, 900);
  const Coverage heavy = render(engine, 'H', 32);
  ASSERT_GT(regular.sum, 0);
  EXPECT_GT(boldItalic.sum, regular.sum * 1.15);
  EXPECT_GT(heavy.sum, boldItalic.sum);
  EXPECT_GT(italic.width, regular.width + 3) << "a 12-degree shear widens the H";
  EXPECT_NEAR(italic.sum, regular.sum, regular.sum * 0.05);
}

TEST(FontEngine, MissingGlyphsComeFromTheFallbackFace) {
  REQUIRE_FONTS();
  CQVFontEngine cjk;
  cjk.registerFont("Han", kCjk, 1, false);
  ASSERT_EQ(cjk.selectFontByFamilies({"Han"}, 24, 1, 0), 1);
  const Coverage direct = render(cjk, 0x4E2D, 24);

  CQVFontEngine latin;
  latin.registerFont("Body", kSerif, 2, false);
  ASSERT_EQ(latin.selectFontByFamilies({"Body"}, 24, 2, 0), 1);
  const Coverage box = render(latin, 0x4E2D, 24);
  latin.setFallbackFont(kCjk);
  EXPECT_DOUBLE_EQ(latin.charWidth(0x4E2D), 24.0);
  const Coverage fallback = render(latin, 0x4E2D, 24);
  EXPECT_EQ(fallback.bytes, direct.bytes);
  EXPECT_NE(fallback.bytes, box.bytes);
  EXPECT_GT(latin.glyphAscent(0x4E2D), 15.0);
}

// U+21A9 (the back arrow of pandoc's notes) is in neither the Chinese face
// nor its fallback; the last-resort face draws and measures it, and a width
// measured before it was added is not kept.
TEST(FontEngine, CharactersNoFontHasComeFromTheLastResortFace) {
  REQUIRE_FONTS();
  CQVFontEngine symbols;
  symbols.registerFont("Sans", kSans, 2, false);
  ASSERT_EQ(symbols.selectFontByFamilies({"Sans"}, 24, 2, 0), 1);
  const Coverage direct = render(symbols, 0x21A9, 24);
  const double directWidth = symbols.charWidth(0x21A9);

  CQVFontEngine cjk;
  cjk.registerFont("Han", kCjk, 1, false);
  cjk.setFallbackFont(kCjk);
  ASSERT_EQ(cjk.selectFontByFamilies({"Han"}, 24, 1, 0), 1);
  const Coverage box = render(cjk, 0x21A9, 24);
  const double boxWidth = cjk.charWidth(0x21A9);
  EXPECT_EQ(cjk.addLastResortFont(kSans), 1);
  EXPECT_EQ(cjk.addLastResortFont(kSans), 0) << "a face listed twice";
  EXPECT_EQ(cjk.addLastResortFont("/nonexistent/font.ttf"), 1);  // listed, skipped when drawing
  const Coverage arrow = render(cjk, 0x21A9, 24);
  EXPECT_EQ(arrow.bytes, direct.bytes);
  EXPECT_NE(arrow.bytes, box.bytes);
  EXPECT_DOUBLE_EQ(cjk.charWidth(0x21A9), directWidth);
  EXPECT_NE(directWidth, boxWidth);
  // Characters the selected face has are still its own.
  CQVFontEngine plain;
  plain.registerFont("Han", kCjk, 1, false);
  ASSERT_EQ(plain.selectFontByFamilies({"Han"}, 24, 1, 0), 1);
  EXPECT_EQ(render(cjk, 0x4E2D, 24).bytes, render(plain, 0x4E2D, 24).bytes);
}

TEST(FontEngine, GlyphResultsWithoutAFont) {
  CQVFontEngine engine;
  __QV_GLYPH_IMAGE glyph;
  int32_t left = 0, top = 0;
  EXPECT_EQ(engine.renderGlyph('A', 16, 1, 0, 0, &glyph, &left, &top), 0);
  EXPECT_EQ(glyph.buffer, nullptr);
  REQUIRE_FONTS();
  engine.registerFont("Body", kSerif, 2, false);
  ASSERT_EQ(engine.selectFontByFamilies({"Body"}, 16, 2, 0), 1);
  engine.registerFont("Broken", "/nonexistent.ttf", 3, false);
  EXPECT_EQ(engine.selectFontByFamilies({"Broken"}, 16, 3, 0), 0);
  EXPECT_EQ(engine.renderGlyph('A', 16, 1, 0, 0, &glyph, &left, &top), 4);
}

TEST(FontEngine, MonochromeGlyphsAreFullCoverage) {
  REQUIRE_FONTS();
  CQVFontEngine engine;
  engine.registerFont("Body", kSerif, 2, false);
  ASSERT_EQ(engine.selectFontByFamilies({"Body"}, 24, 2, 0), 1);
  const Coverage mono = render(engine, 'W', 24, 0);
  ASSERT_GT(mono.sum, 0);
  for (uint8_t v : mono.bytes) ASSERT_TRUE(v == 0 || v == 255) << int(v);
  const Coverage gray = render(engine, 'W', 24, 1);
  EXPECT_TRUE(std::any_of(gray.bytes.begin(), gray.bytes.end(), [](uint8_t v) { return v > 0 && v < 255; }));
}

// A TrueType header with one table, "name", at `offset` of `length` bytes,
// followed by `table`.
std::vector<uint8_t> fakeFont(uint32_t offset, uint32_t length, const std::vector<uint8_t>& table) {
  std::vector<uint8_t> out = {0, 1, 0, 0, 0, 1, 0, 16, 0, 0, 0, 0, 'n', 'a', 'm', 'e', 0, 0, 0, 0};
  for (uint32_t v : {offset, length}) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
  }
  out.insert(out.end(), table.begin(), table.end());
  return out;
}

TEST(FontEngine, ReadPostScriptName) {
  // A name table with one UTF-16BE PostScript name "Ab-C".
  const std::vector<uint8_t> table = {0, 0, 0, 1, 0, 18,                 // format, one record, strings at 18
                                      0, 3, 0, 1, 4, 9, 0, 6, 0, 8, 0, 0,  // Windows, Unicode, name 6, 8 bytes
                                      0, 'A', 0, 'b', 0, '-', 0, 'C'};
  std::string name;
  EXPECT_EQ(CQVFontEngine::readPostScriptName(tempFile("good.ttf", fakeFont(28, 26, table)), &name), 1);
  EXPECT_EQ(name, "Ab-C");

  // Offsets that point outside the table or the file are never followed.
  std::vector<uint8_t> outside = table;
  outside[17] = 200;  // string at 200, past the table
  name.clear();
  EXPECT_EQ(CQVFontEngine::readPostScriptName(tempFile("outside.ttf", fakeFont(28, 26, outside)), &name), 1);
  EXPECT_EQ(name, "");
  name.clear();
  EXPECT_EQ(CQVFontEngine::readPostScriptName(tempFile("past-end.ttf", fakeFont(1000000, 26, table)), &name), 0);
  std::vector<uint8_t> manyRecords = table;
  manyRecords[3] = 0xFF;  // 255 records in a 26-byte table
  EXPECT_EQ(CQVFontEngine::readPostScriptName(tempFile("many.ttf", fakeFont(28, 26, manyRecords)), &name), 1);
  EXPECT_EQ(CQVFontEngine::readPostScriptName(tempFile("text.ttf", {'h', 'e', 'l', 'l', 'o'}), &name), 0);
  EXPECT_EQ(CQVFontEngine::readPostScriptName("/nonexistent/font.ttf", &name), 0);

  // A collection of two faces: the first one's directory lies past the end
  // of the file, the second one's right after the header, with its table's
  // offset counted from the start of the file.
  std::vector<uint8_t> collection = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 2,
                                     0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 20};
  const std::vector<uint8_t> face = fakeFont(20 + 28, 26, table);
  collection.insert(collection.end(), face.begin(), face.end());
  const std::string ttc = tempFile("pair.ttc", collection);
  name.clear();
  EXPECT_EQ(CQVFontEngine::readPostScriptName(ttc + "#1", &name), 1);
  EXPECT_EQ(name, "Ab-C");
  name.clear();
  EXPECT_EQ(CQVFontEngine::readPostScriptName(ttc + "#0", &name), 0);
  EXPECT_EQ(CQVFontEngine::readPostScriptName(ttc + "#2", &name), 0) << "past the last face";
  EXPECT_EQ(name, "");

  REQUIRE_FONTS();
  name.clear();
  EXPECT_EQ(CQVFontEngine::readPostScriptName(kSerif, &name), 1);
  EXPECT_EQ(name, "DejaVuSerif");
  // Faces of a collection with CFF outlines.
  EXPECT_EQ(CQVFontEngine::readPostScriptName(kCjk, &name), 1);
  EXPECT_EQ(name, "NotoSerifCJKsc-Regular");
  EXPECT_EQ(CQVFontEngine::readPostScriptName(kCjkFile, &name), 1);
  EXPECT_EQ(name, "NotoSerifCJKjp-Regular");
}

TEST(FontEngine, FacePathSuffix) {
  std::string file;
  int index = -1;
  CQVFontEngine::splitFontPath("/a/b.ttc#2", &file, &index);
  EXPECT_EQ(file, "/a/b.ttc");
  EXPECT_EQ(index, 2);
  CQVFontEngine::splitFontPath("/a/b.ttf", &file, &index);
  EXPECT_EQ(file, "/a/b.ttf");
  EXPECT_EQ(index, 0);
  CQVFontEngine::splitFontPath("/a/b#x", &file, &index);
  EXPECT_EQ(file, "/a/b#x");
  EXPECT_EQ(index, 0);
  const std::string literal = tempFile("font#3", {0});
  CQVFontEngine::splitFontPath(literal, &file, &index);
  EXPECT_EQ(file, literal) << "a file really named so";
  EXPECT_EQ(index, 0);
}

}  // namespace

namespace {

struct Drawn {
  int32_t code = -1;
  int32_t left = 0;
  int32_t top = 0;
  Coverage coverage;
};

Drawn draw(CQVFontEngine& engine, uint32_t c, int size) {
  Drawn out;
  __QV_GLYPH_IMAGE glyph;
  out.code = engine.renderGlyph(c, size, 1, 0, 0, &glyph, &out.left, &out.top);
  engine.releaseGlyph(&glyph);
  out.coverage = render(engine, c, size);
  return out;
}

}  // namespace

TEST(FontEngine, GlyphCacheGivesTheSamePixelsForEveryStyleAndSize) {
  REQUIRE_FONTS();
  CQVFontEngine cached;
  cached.registerFont("Han", kCjk, 1, false);
  struct Case {
    int32_t style;
    double fontSize;
    uint32_t c;
  };
  // Bold and slanted glyphs follow the selected size, so a size change
  // between two draws of one glyph must not give the older bitmap.
  const Case cases[] = {{0, 20, 0x4E2D}, {0, 31, 0x4E2D}, {kFontBold, 20, 0x4E2D}, {kFontBold, 31, 0x4E2D},
                        {kFontItalic, 24, 0x6587}, {kFontBold | kFontItalic, 24, 0x6587},
                        {kFontHeavy, 24, 'A'}, {0, 24, 0x3000}};
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      ASSERT_EQ(cached.selectFontByFamilies({"Han"}, c.fontSize, 1, c.style), 1);
      const Drawn got = draw(cached, c.c, static_cast<int>(c.fontSize));
      CQVFontEngine fresh;
      fresh.registerFont("Han", kCjk, 1, false);
      ASSERT_EQ(fresh.selectFontByFamilies({"Han"}, c.fontSize, 1, c.style), 1);
      const Drawn want = draw(fresh, c.c, static_cast<int>(c.fontSize));
      const std::string what = "pass " + std::to_string(pass) + " style " + std::to_string(c.style) + " size " +
                               std::to_string(c.fontSize) + " char " + std::to_string(c.c);
      EXPECT_EQ(got.code, want.code) << what;
      EXPECT_EQ(got.left, want.left) << what;
      EXPECT_EQ(got.top, want.top) << what;
      EXPECT_EQ(got.coverage.width, want.coverage.width) << what;
      EXPECT_EQ(got.coverage.rows, want.coverage.rows) << what;
      EXPECT_EQ(got.coverage.bytes, want.coverage.bytes) << what;
    }
  }
  EXPECT_GT(cached.glyphCacheCount(), 0u);
}

TEST(FontEngine, GlyphCacheStaysWithinItsBoundAndKeepsGlyphsInUse) {
  REQUIRE_FONTS();
  CQVFontEngine engine;
  engine.registerFont("Han", kCjk, 1, false);
  ASSERT_EQ(engine.selectFontByFamilies({"Han"}, 48, 1, 0), 1);
  const Coverage first = render(engine, 0x4E2D, 48);
  ASSERT_GT(first.sum, 0);
  // A record still held while thousands of other glyphs push everything
  // else out: its pixels must stay where the record points.
  __QV_GLYPH_IMAGE held;
  int32_t left = 0, top = 0;
  ASSERT_EQ(engine.renderGlyph(0x4E2D, 48, 1, 0, 0, &held, &left, &top), 0);
  size_t largest = 0;
  for (uint32_t c = 0x4E00; c < 0x4E00 + 4000; ++c) {
    render(engine, c, 48);
    largest = std::max(largest, engine.glyphCacheBytes());
  }
  EXPECT_LE(largest, CQVFontEngine::kGlyphCacheBytes + 4096) << "only the held glyph may go over";
  EXPECT_GT(largest, CQVFontEngine::kGlyphCacheBytes / 2) << "the glyphs drawn fill the cache";
  std::vector<uint8_t> stillThere;
  for (int y = 0; y < held.rows; ++y) {
    for (int x = 0; x < held.width; ++x) stillThere.push_back(held.buffer[y * held.pitch + x]);
  }
  EXPECT_EQ(stillThere, first.bytes);
  engine.releaseGlyph(&held);
  EXPECT_EQ(held.cacheNode, nullptr);
  // Drawn again after eviction, the glyph is made anew and is the same.
  EXPECT_EQ(render(engine, 0x4E2D, 48).bytes, first.bytes);
}
