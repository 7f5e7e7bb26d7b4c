/*
 * Checks page styles, the conversions between points and pixels, images built from raw pixel
 * bytes, and font names read from files. The expected numbers rest on a main screen of 640 x 1136
 * pixels at scale 2; tests that need another screen remove or replace it first. A style takes its
 * defaults from that screen when it is made, so a screen change has to come before the make. The
 * font name tests read a WenQuanYi collection installed on the system and fail without it.
 */
#include "kernel/qv_page_style.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "kernel/kernel_test_support.h"
#include "kernel/qv_point_pixel.h"
#include "kernel/uifont_font_name_with_file.h"
#include "platform/system/screen.h"

namespace {

using kernel_test::KernelTest;

class PageStyleTest : public KernelTest {};

// Screen, page, characters a line, margins, vertical space factor and font file name, in that
// order. The page is the screen less its margins: 640 - 40 - 40 = 560 and 1136 - 80 - 80 = 976.
constexpr const char* kDefaultDescription =
    "{640, 1136}-{560, 976}-20-{80, 40, 80, 40}-0.000000-(null)";

TEST_F(PageStyleTest, DefaultsFollowTheScreenAtScaleTwo) {
  auto style = pf::make<QVPageStyle>();
  EXPECT_EQ(style->screenSize(), (pf::Size{640, 1136}));
  EXPECT_EQ(style->margine(), (pf::EdgeInsets{80, 40, 80, 40}));
  EXPECT_EQ(style->pageSize(), (pf::Size{560, 976}));
  EXPECT_EQ(style->numberOfCharsOneLine(), 20u);
  EXPECT_FLOAT_EQ(style->fontSize(), 18.0f);
  EXPECT_EQ(style->foregroundColor(), nullptr);
  EXPECT_EQ(style->backgroundColor(), nullptr);
  EXPECT_EQ(style->description(), kDefaultDescription);
}

TEST_F(PageStyleTest, WithoutAScreenTheStyleIsEmptyAndConversionsAreOneToOne) {
  // Removed before the style is made, because the defaults are read at that point. The margins
  // then stay at 40 and 20, half of what scale 2 gives.
  pf::Screen::removeMainScreen();
  auto style = pf::make<QVPageStyle>();
  EXPECT_EQ(style->screenSize(), (pf::Size{0, 0}));
  EXPECT_EQ(style->margine(), (pf::EdgeInsets{40, 20, 40, 20}));
  EXPECT_EQ(QVPixelsFromPoints(3), 3u);
}

TEST_F(PageStyleTest, TheBlockSeesTheDefaultsAndItsChangesAreKept) {
  pf::Size seen;
  // The block writes to the local `seen` by reference, so the checks below rely on it having run
  // before the call returns.
  auto style = QVPageStyle::pageStyleUsingBlock([&](const pf::Ref<QVPageStyle>& s) {
    seen = s->screenSize();
    s->setNumberOfCharsOneLine(14);
    s->setFontFilePath("/fonts/kai.ttf");
  });
  EXPECT_EQ(seen, (pf::Size{640, 1136}));
  // Only the last component of the font path is printed, and the 14 replaces the default 20.
  EXPECT_EQ(style->description(), "{640, 1136}-{560, 976}-14-{80, 40, 80, 40}-0.000000-kai.ttf");
}

// The description names a layout: what changes the layout changes it, and
// nothing else does.
TEST_F(PageStyleTest, DescriptionChangesOnlyWithTheLayout) {
  auto base = pf::make<QVPageStyle>();
  base->setFontFilePath("/a/font.ttf");
  const std::string name = base->description();

  // `sameName` tells whether the description must still equal the base style's after `change`.
  struct Case {
    const char* what;
    std::function<void(QVPageStyle&)> change;
    bool sameName;
  };
  const std::vector<Case> cases = {
      {"colours",
       [](QVPageStyle& s) {
         s.setBackgroundColor(pf::gfx::Color::colorWithHex(0x112233));
         s.setForegroundColor(pf::gfx::Color::colorWithHex(0x445566));
       },
       true},
      {"font size", [](QVPageStyle& s) { s.setFontSize(30); }, true},
      {"font folder", [](QVPageStyle& s) { s.setFontFilePath("/b/c/font.ttf"); }, true},
      {"font file", [](QVPageStyle& s) { s.setFontFilePath("/a/other.ttf"); }, false},
      {"characters a line", [](QVPageStyle& s) { s.setNumberOfCharsOneLine(21); }, false},
      {"margins",
       [](QVPageStyle& s) {
         // One pixel on a single side is enough to give another name.
         s.setMargine({80, 41, 80, 40});
       },
       false},
      {"screen",
       [](QVPageStyle& s) {
         s.setScreenSize({750, 1334});
       },
       false},
      {"vertical space", [](QVPageStyle& s) { s.setVerticalSpaceFactor(0.5f); }, false},
  };
  for (const Case& c : cases) {
    auto style = pf::make<QVPageStyle>();
    // Same font path as the base style, so any difference in the name comes from the one change
    // under test.
    style->setFontFilePath("/a/font.ttf");
    c.change(*style);
    EXPECT_EQ(style->description() == name, c.sameName) << c.what << ": " << style->description();
  }
}

TEST_F(PageStyleTest, FractionalLengthsPrintInTheirShortestForm) {
  auto style = pf::make<QVPageStyle>();
  // Setting the screen size leaves the page size alone: the description still shows 560 x 976. The
  // vertical space factor keeps six decimals, unlike the lengths.
  style->setScreenSize({562.5, 0.1});
  style->setVerticalSpaceFactor(1.5f);
  EXPECT_EQ(style->description(), "{562.5, 0.1}-{560, 976}-20-{80, 40, 80, 40}-1.500000-(null)");
}

TEST_F(PageStyleTest, PointAndPixelConversionsUseTheScreenScale) {
  EXPECT_EQ(QVPixelsFromPoints(3), 6u);
  // Single lengths become whole numbers, rounded down: 3 / 2 = 1.5 gives 1. Sizes and rectangles
  // keep the fraction, so the same 3 pixels give 1.5 below.
  EXPECT_EQ(QVPointsFromPixels(3), 1u);
  EXPECT_EQ(QVPixelSizeFromPointSize(320, 568.5f), (pf::Size{640, 1137}));
  EXPECT_EQ(QVPointSizeFromPixelSize(640, 3), (pf::Size{320, 1.5}));
  EXPECT_EQ(QVPointRectFromPixelRect(10, 20, 30, 41), pf::makeRect(5, 10, 15, 20.5));
  // The scale is looked up at each conversion, so a new screen counts at once: 3 x 3 = 9, and 10 /
  // 3 gives 3.
  pf::Screen::setMainScreen(pf::Size{375, 667}, 3);
  EXPECT_EQ(QVPixelsFromPoints(3), 9u);
  EXPECT_EQ(QVPointsFromPixels(10), 3u);
}

TEST_F(PageStyleTest, ImagesReadTheirBytesInTheirOwnOrder) {
  // One pixel of 2 x 1: bytes 0x00, 0x7F, 0xFF, 0xFF then a black one.
  const uint8_t bytes[] = {0x00, 0x7F, 0xFF, 0xFF, 0, 0, 0, 0xFF};
  const pf::Data pixels(bytes, sizeof bytes);

  // Fractional dimensions are cut to 2 x 1, which needs 2 x 1 x 4 = 8 bytes, just what the data
  // holds. Rounding 2.9 up to 3 would need 12.
  const auto bgrx = QVImageFromBGRXData(pixels, 2.9f, 1.2f);
  ASSERT_NE(bgrx, nullptr);
  EXPECT_EQ(bgrx->pixelWidth(), 2);
  EXPECT_EQ(bgrx->pixelHeight(), 1);
  EXPECT_DOUBLE_EQ(bgrx->scale(), 1.0);
  // Blue 0x00, green 0x7F, red 0xFF. The mask drops the top byte, which is not a colour here.
  EXPECT_EQ(bgrx->pixelAt(0, 0) & 0xFFFFFF, 0xFF7F00u);

  const auto rgbx = QVImageFromRGBXData(pixels, 2, 1);
  ASSERT_NE(rgbx, nullptr);
  // The same bytes read as red 0x00, green 0x7F, blue 0xFF, so red and blue trade places.
  EXPECT_EQ(rgbx->pixelAt(0, 0) & 0xFFFFFF, 0x007FFFu);

  EXPECT_EQ(QVImageFromBGRXData(pf::Data(), 2, 1), nullptr);
  EXPECT_EQ(QVImageFromRGBXData(pixels, 2, 2), nullptr);  // too short for the size
}

TEST_F(PageStyleTest, FontNameComesFromTheFontFile) {
  const auto name =
      UIFont_FontNameWithFile::fontNameWithFile("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "WenQuanYiMicroHei");
  // A face of a collection is named as the engine names it, "file#N".
  const std::string collection = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  // A path without a number names the first face, the same as "#0".
  EXPECT_EQ(UIFont_FontNameWithFile::fontNameWithFile(collection + "#0"), name);
  const auto second = UIFont_FontNameWithFile::fontNameWithFile(collection + "#1");
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*second, *name);
  // A face number past the end, or one that is not a number, gives no name instead of falling back
  // to the first face.
  EXPECT_FALSE(UIFont_FontNameWithFile::fontNameWithFile(collection + "#7"));
  EXPECT_FALSE(UIFont_FontNameWithFile::fontNameWithFile(collection + "#x"));

  // A file that is not a font, a missing file, a folder and an empty path all give no name.
  EXPECT_FALSE(UIFont_FontNameWithFile::fontNameWithFile(writeFile("fake.ttf", "not a font")));
  EXPECT_FALSE(UIFont_FontNameWithFile::fontNameWithFile(home() + "/missing.ttf"));
  EXPECT_FALSE(UIFont_FontNameWithFile::fontNameWithFile(home()));
  EXPECT_FALSE(UIFont_FontNameWithFile::fontNameWithFile(""));
}

// Names are remembered, but never for a file that changed since.
TEST_F(PageStyleTest, AFontFileReplacedOnDiskIsNamedAgain) {
  const std::string font = home() + "/font.ttc";
  ASSERT_TRUE(std::filesystem::copy_file("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", font));
  EXPECT_EQ(UIFont_FontNameWithFile::fontNameWithFile(font), "WenQuanYiMicroHei");
  // Asked twice so that a remembered name is in place before the file is overwritten; a memory
  // keyed by path alone would fail the last check.
  EXPECT_EQ(UIFont_FontNameWithFile::fontNameWithFile(font), "WenQuanYiMicroHei");
  writeFile("font.ttc", "no longer a font");
  EXPECT_FALSE(UIFont_FontNameWithFile::fontNameWithFile(font));
}

}  // namespace
