/*
 * Checks the small helpers of qv_functions.h by comparing their results with written-out values.
 * The fixture supplies the surroundings those values depend on: a clock at 09:30 on a fixed day, a
 * home and a bundle folder, a device on version 7.1 and a 320 x 568 point screen of scale 2.
 * Several tests walk a table of cases in a loop and name the failing case in the message. The
 * system version is kept after its first reading, so a test that changes the device must also
 * reset the shared value before the helpers notice. Drawing is checked by single pixels, read as
 * alpha, red, green and blue from the top byte down.
 */
#include "foundation/qv_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "foundation/foundation_test_support.h"
#include "foundation/qv_font.h"
#include "platform/core/path.h"
#include "platform/core/singleton.h"
#include "platform/gfx/context.h"
#include "platform/system/application.h"
#include "platform/system/date_formatter.h"
#include "platform/system/device.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"
#include "platform/system/screen.h"

namespace {

using FunctionsTest = foundation_test::FoundationTest;

// A negative number gives a past date. The exact limits in HoursAgo (59 against 60 seconds) hold
// only while the clock stands still between this reading and the one QVHoursAgoString makes.
pf::Date secondsFromNow(double seconds) {
  return pf::Date(pf::Date::now().timeIntervalSince1970() + seconds);
}

// When QV_SAVE_TEST_IMAGES names a folder, pictures a person should look at
// are written there.
void saveForInspection(const pf::Ref<pf::gfx::Image>& image, const std::string& name) {
  // An unset variable, an empty one and a null image all mean that nothing is written, so an
  // ordinary run leaves no pictures behind.
  const char* folder = std::getenv("QV_SAVE_TEST_IMAGES");
  if (folder && *folder && image)
    image->writePNGToFile(pf::path::appendingComponent(folder, name));
}

TEST_F(FunctionsTest, HoursAgo) {
  struct Case {
    double secondsAgo;
    const char* expected;
  };
  // The harness's clock reads 2014-03-10 09:30.
  ASSERT_EQ(QVStringFromDate(pf::Date::now(), "yyyy-MM-dd HH:mm"), "2014-03-10 09:30");
  // Counted back from 09:30: 9 * 3600 + 1800 = 34200 seconds reach 00:00 today, and 9.5 hours
  // round down to 9. 86399 seconds lie on yesterday's date yet still read as 23 hours, because the
  // day's name starts only at 86400. 86400 + 34200 is yesterday 00:00, the last "昨天"; one second
  // more falls on 2014-03-08 and gives the date.
  const Case cases[] = {
      {0, "刚刚"},          {59, "刚刚"},         {-5000, "刚刚"},  // a time ahead of the clock
      {60, "1分钟前"},      {119, "1分钟前"},     {3599, "59分钟前"},
      {3600, "1小时前"},    {7199, "1小时前"},    {9 * 3600 + 1800, "9小时前"},  // midnight
      {86399, "23小时前"},  {86400, "昨天"},      {86400 + 9 * 3600 + 1800, "昨天"},  // yesterday 00:00
      {86401 + 9 * 3600 + 1800, "2014-03-08"},  {86400 * 9, "2014-03-01"},
  };
  // The table holds ages, so the sign is turned here: 60 becomes a date 60 seconds back, and -5000
  // one that lies ahead.
  for (const Case& c : cases) {
    EXPECT_EQ(QVHoursAgoString(secondsFromNow(-c.secondsAgo)), c.expected) << c.secondsAgo;
  }
  // Second 0 is midnight in UTC, so 08:00 shows that the default time zone, eight hours ahead
  // here, is applied.
  EXPECT_EQ(QVStringFromDate(pf::Date(0), "yyyy-MM-dd HH:mm"), "1970-01-01 08:00");
}

TEST_F(FunctionsTest, Texts) {
  // The space between the two characters stays; only the ends are cut, including the ideographic
  // space U+3000 and the no-break space U+00A0.
  EXPECT_EQ(QVTrimmedString(" \t\n 中 文 \r\n\u3000\u00a0"), "中 文");
  EXPECT_EQ(QVTrimmedString("\n \n"), "");
  EXPECT_EQ(QVStringOrEmpty(pf::Value()), "");
  EXPECT_EQ(QVStringOrEmpty(12), "12");
  EXPECT_EQ(QVStringOrEmpty("a"), "a");
  EXPECT_TRUE(QVIsEmptyString(std::nullopt));
  EXPECT_TRUE(QVIsEmptyString(""));
  // A space counts as content: nothing is trimmed before the test for emptiness.
  EXPECT_FALSE(QVIsEmptyString(" "));
  EXPECT_TRUE(QVIsBundlePath("bundle://Images/a.png"));
  // The prefixes are compared with their case, and the next checks show that both slashes are
  // needed.
  EXPECT_FALSE(QVIsBundlePath("Bundle://Images/a.png"));
  EXPECT_TRUE(QVIsDocumentsPath("documents://cover.jpg"));
  EXPECT_FALSE(QVIsDocumentsPath("documents:/cover.jpg"));
}

TEST_F(FunctionsTest, Emoji) {
  struct Case {
    const char* text;
    bool emoji;
  };
  const Case cases[] = {
      {"纯中文的句子", false},
      {"abc 123", false},
      {"", false},
      {"版权 \u00a9", true},
      {"\u00ae", true},
      {"\u2122", true},  // in U+2100...U+27FF
      {"\u2600 sun", true},
      {"\u2b50", true},
      {"\u3030", true},
      {"\u3297", true},
      {"\u2b08", false},        // between the listed arrows
      {"😀", true},              // U+1F600
      {"\U0001D11E", true},     // U+1D11E, the lower bound's block
      {"\U0001F780", false},    // just above the range
      {"\U00020000", false},    // a CJK ideograph outside the BMP
      {"1\u20e3", true},        // a keycap
      {"e\u0301", false},       // a combining accent is no keycap
      {"\u00a9\ufe0f", false},  // the second unit decides for pairs
  };
  for (const Case& c : cases)
    EXPECT_EQ(QVStringContainsEmoji(c.text), c.emoji) << c.text;
}

TEST_F(FunctionsTest, HexadecimalTextsToIntegers) {
  struct Case {
    const char* text;
    uint64_t value;
  };
  // Unreadable characters keep their place: "1G2" is 1 * 256 + 0 * 16 + 2 = 258. The last text has
  // 18 digits, of which 64 bits hold 16, so its leading "11" is lost.
  const Case cases[] = {
      {"", 0},
      {"ff", 255},
      {"ffffff", 0xFFFFFF},
      {"1000001", 0x1000001},  // a float sum would give 0x1000000
      {"ffffffff", 0xFFFFFFFF},
      {"123456789abcdef0", 0x123456789ABCDEF0},
      {"FF", 0},                                   // upper case counts as 0
      {"1G2", 0x102},                              // any other character is a 0 in its place
      {"11123456789abcdef0", 0x123456789ABCDEF0},  // beyond 64 bits the top falls off
  };
  for (const Case& c : cases)
    EXPECT_EQ(QVHexStringToInteger(c.text), c.value) << c.text;
}

TEST_F(FunctionsTest, DigestsAndFolders) {
  // Empty text is digested like any other, giving the MD5 of zero bytes and not "".
  EXPECT_EQ(QVMD5HexString(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(QVMD5HexString("中"), "aed1dfbc31703955e64806b799b67645");

  EXPECT_EQ(QVCachesDirectory(), home() + "/Library/Caches");
  const std::string images = home() + "/Library/Caches/UserCustomImage";
  EXPECT_EQ(QVUserCustomImageDirectory(), images);
  bool isDirectory = false;
  EXPECT_TRUE(pf::FileManager::fileExists(images, &isDirectory) && isDirectory);
  // The folder exists by now, and finding it counts as success: the path comes back just as on the
  // first call.
  EXPECT_EQ(QVEnsureSubdirectory(QVCachesDirectory(), "UserCustomImage"), images);  // again
  // A file where a parent folder should be.
  writeHomeFile("blocked", pf::Data::fromString("x"));
  // "blocked" is a plain file, so no folder can be made below it, and the failure shows as "".
  EXPECT_EQ(QVEnsureSubdirectory(home() + "/blocked", "child"), "");
  EXPECT_EQ(QVEnsureSubdirectory("", "Relative"), "");
  EXPECT_FALSE(pf::FileManager::fileExists("Relative"));

  EXPECT_EQ(QVDocumentsPath("cover.jpg"), home() + "/Documents/cover.jpg");
  EXPECT_EQ(QVBundleResourcePath("Images/a.png"), bundlePath() + "/Images/a.png");
  // Taking the home away comes last, since the checks above compare with paths below it.
  pf::Sandbox::setHome("");
  EXPECT_EQ(QVDocumentsPath("cover.jpg"), "");
  EXPECT_EQ(QVUserCustomImageDirectory(), "");
}

TEST_F(FunctionsTest, SkipBackupAttribute) {
  const std::string file = writeHomeFile("Library/Resources/engine.zip", pf::Data::fromString("z"));
  ASSERT_TRUE(QVAddSkipBackupAttribute(file));
  // The two marks are read back separately, because the helper's single true covers both of them.
  EXPECT_EQ(pf::FileManager::extendedAttribute(file, "com.apple.MobileBackup"),
            pf::Data(std::vector<uint8_t>{1}));
  EXPECT_TRUE(pf::FileManager::isExcludedFromBackup(file));
  EXPECT_FALSE(QVAddSkipBackupAttribute(home() + "/missing"));
}

TEST_F(FunctionsTest, DictionaryCopies) {
  pf::Dictionary target;
  EXPECT_TRUE(QVSetObjectForKeySafely(target, "v", "k"));
  EXPECT_FALSE(QVSetObjectForKeySafely(target, pf::Value(), "nil object"));
  EXPECT_FALSE(QVSetObjectForKeySafely(target, "v", pf::Value()));
  // Only "k" is there: the two refused calls left no entry behind.
  EXPECT_EQ(target.keys(), std::vector<std::string>{"k"});

  const pf::Array list{"x"};
  const pf::Dictionary first{{"a", 1}, {"list", list}};
  const pf::Dictionary second{{"a", 2}, {"b", 3}};
  // "a" is in both and keeps the first's 1, "b" comes from the second, and "list" is an equal
  // array but another instance, so changing the merged one cannot reach the source.
  const pf::Dictionary merged = QVDictionaryByAddingMissingEntries(first, second);
  EXPECT_EQ(merged.get("a"), pf::Value(1));  // never replaced
  EXPECT_EQ(merged.get("b"), pf::Value(3));
  EXPECT_FALSE(merged.get("list").array()->sameInstance(list));  // values are copies
  EXPECT_EQ(first.count(), 2u);

  // An unknown key is passed over, and the entries left keep their order: a, list, b becomes list,
  // b.
  const pf::Dictionary fewer = QVDictionaryByRemovingKeys(merged, {"a", "missing"});
  EXPECT_EQ(fewer.keys(), (std::vector<std::string>{"list", "b"}));
  EXPECT_EQ(QVDictionaryByRemovingKeys(merged, {}).count(), 3u);
}

TEST_F(FunctionsTest, TheSystemVersionIsReadOnce) {
  // The fixture's device runs 7.1.
  EXPECT_FLOAT_EQ(QVSystemVersion(), 7.1f);
  EXPECT_TRUE(QVIsIOS5OrLater());
  EXPECT_TRUE(QVIsIOS6OrLater());
  EXPECT_TRUE(QVIsIOS7OrLater());
  EXPECT_FALSE(QVIsIOS8OrLater());
  // Both changes would show if the device were read again: 6.0 would turn the test for 7 false,
  // and 8.0 would turn the test for 8 true.
  pf::Device::setSystemVersion("6.0");
  EXPECT_TRUE(QVIsIOS7OrLater());  // still the version read first
  pf::Device::setSystemVersion("8.0");
  EXPECT_FALSE(QVIsIOS8OrLater());
  // Until the shared value is reset, as between tests.
  pf::Singleton::reset(kQVSystemVersionSharedName);
  EXPECT_FLOAT_EQ(QVSystemVersion(), 8.0f);
  EXPECT_TRUE(QVIsIOS8OrLater());
}

TEST_F(FunctionsTest, TextSizesWithFixedMetrics) {
  const auto font = pf::gfx::Font::systemFontOfSize(10);
  ASSERT_NE(font, nullptr);
  // Full-width characters are 1 em, others half an em; a line is 1.2 em.
  EXPECT_EQ(QVSingleLineTextSize("中文ab", font), (pf::Size{30, 12}));
  EXPECT_EQ(QVSingleLineTextSize("a", font), (pf::Size{5, 12}));
  EXPECT_EQ(QVSingleLineTextSize("", font), (pf::Size{0, 0}));
  EXPECT_EQ(QVSingleLineTextSize("a", nullptr), (pf::Size{0, 0}));
  // Ten characters in a 45-point box wrap to three lines.
  EXPECT_EQ(QVTextSizeInSize("中文中文中文中文中文", font, pf::Size{45, 1000}), (pf::Size{40, 36}));
  // Lines of the font's line height with 5 points between them; the width is
  // at least the box's, the height gets 2 points of air.
  const double line = font->lineHeight();
  // Four characters of 10 points fit into 45, so ten make lines of 4, 4 and 2. Three lines have
  // two gaps, hence 2 * 5; the 2 points of air are added after the sum is cut to whole points.
  const pf::Size spaced = QVTextSizeWithLineSpacing("中文中文中文中文中文", font, 45, 1000, 5);
  EXPECT_EQ(spaced.width, 45);
  EXPECT_EQ(spaced.height, std::trunc(3 * line + 2 * 5) + 2);
  // A single line has no gap, so the spacing adds nothing, while the width is still raised from
  // one character to the box's 45.
  const pf::Size one = QVTextSizeWithLineSpacing("中", font, 45, 1000, 5);
  EXPECT_EQ(one, (pf::Size{45, std::trunc(line) + 2}));
  EXPECT_EQ(QVTextSizeWithLineSpacing("", font, 45, 1000, 5), (pf::Size{0, 0}));
}

TEST_F(FunctionsTest, ColoursFromHexadecimalText) {
  struct Case {
    std::optional<std::string> text;
    bool made;
    uint32_t rgb;
    double alpha;
  };
  // Upper-case digits are read at full value here, unlike in QVHexStringToInteger. The last two
  // digits are the alpha: 0x80 is 128, about 0.502 of 255. "#fff" and "#ff00000" fail by their
  // length, "#gg0000" by its digits.
  const Case cases[] = {
      {"#ff0000", true, 0xFF0000, 1}, {"#FF000080", true, 0xFF0000, 128 / 255.0},
      {"x2eb6aa", true, 0x2EB6AA, 1},  // the first character is skipped whatever it is
      {"#fff", false, 0, 0},          {"#ff00000", false, 0, 0},
      {"#gg0000", false, 0, 0},       {"", false, 0, 0},
      {std::nullopt, false, 0, 0},
  };
  for (const Case& c : cases) {
    const auto color = QVColorFromHexString(c.text);
    ASSERT_EQ(color != nullptr, c.made) << c.text.value_or("(nil)");
    // A null colour has just been confirmed as expected, and it has no components to compare.
    if (!color)
      continue;
    EXPECT_NEAR(color->red(), ((c.rgb >> 16) & 0xFF) / 255.0, 1e-9);
    EXPECT_NEAR(color->green(), ((c.rgb >> 8) & 0xFF) / 255.0, 1e-9);
    EXPECT_NEAR(color->blue(), (c.rgb & 0xFF) / 255.0, 1e-9);
    EXPECT_NEAR(color->alpha(), c.alpha, 1e-9);
  }
  const auto half = QVColorFromHexStringWithAlpha("#336699", 0.5);
  ASSERT_NE(half, nullptr);
  EXPECT_NEAR(half->green(), 0x66 / 255.0, 1e-9);
  EXPECT_EQ(half->alpha(), 0.5);
  // The eight-digit form brings its own alpha, so it is refused where the alpha is passed
  // separately.
  EXPECT_EQ(QVColorFromHexStringWithAlpha("#33669980", 0.5), nullptr);
}

TEST_F(FunctionsTest, BarsAndFrames) {
  auto application = pf::Application::sharedApplication();
  EXPECT_EQ(QVStatusBarHeight(), 20);
  EXPECT_EQ(QVNavigationBarHeight(), 44);
  EXPECT_EQ(QVTabBarHeight(), 49);
  EXPECT_EQ(QVScreenBoundsForOrientation(), (pf::Rect{{0, 0}, {320, 568}}));
  EXPECT_EQ(QVApplicationFrameWidth(), 320);
  EXPECT_EQ(QVApplicationFrameHeight(), 548);
  // The frame's 548 points are the screen's 568 less the status bar's 20; less 44 and 49, 455
  // remain. The origin stays at 0, not below the status bar.
  EXPECT_EQ(QVContentFrameBetweenBars(), (pf::Rect{{0, 0}, {320, 548 - 44 - 49}}));

  application->setStatusBarOrientation(pf::InterfaceOrientation::LandscapeLeft);
  EXPECT_EQ(QVScreenBoundsForOrientation(), (pf::Rect{{0, 0}, {568, 320}}));
  // The frame stays in the screen's portrait coordinates: the bar takes 20
  // points off its width.
  EXPECT_EQ(QVApplicationFrameWidth(), 568);
  // In portrait coordinates the frame is 300 wide and 568 high; the helpers exchange the two, so
  // the height reads 300.
  EXPECT_EQ(QVApplicationFrameHeight(), 300);
  // Portrait has to return before the next checks, which expect the long side as the height.
  application->setStatusBarOrientation(pf::InterfaceOrientation::Portrait);

  application->setStatusBarHidden(true);
  EXPECT_EQ(QVStatusBarHeight(), 0);
  EXPECT_EQ(QVApplicationFrameHeight(), 568);

  pf::Device::setUserInterfaceIdiom(pf::UserInterfaceIdiom::Pad);
  EXPECT_EQ(QVTabBarHeight(), 56);  // from version 7
}

TEST_F(FunctionsTest, BarsAreDressedByTheSystemVersion) {
  // A 320 x 100 point background: its top 20 points green, the rest blue.
  auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale({320, 100}, false, 2);
  context->setFillColor(pf::gfx::Color::colorWithHex(0x0000FF));
  context->fillRect({{0, 0}, {320, 100}});
  context->setFillColor(pf::gfx::Color::colorWithHex(0x00FF00));
  context->fillRect({{0, 0}, {320, 20}});
  const auto background = context->image();
  const auto red = pf::gfx::Color::colorWithHex(0xFF0000);
  const auto white = pf::gfx::Color::whiteColor();
  const auto font = pf::gfx::Font::systemFontOfSize(12);

  struct Case {
    const char* version;
    bool shadows;          // titles carry a shadow colour
    double cutHeight;      // points of the background kept
    uint32_t topPixel;     // the background's first pixel
  };
  // Both cuts end at point 64 of the picture. From version 7 the cut starts at 0, in the green
  // strip; before, it starts at 20, where the blue begins, and 64 - 20 leaves 44.
  const Case cases[] = {
      {"7.1", false, 64, 0xFF00FF00},
      {"6.1", true, 44, 0xFF0000FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    pf::Device::setSystemVersion(c.version);
    // Two shared objects outlive a pass of this loop: the version already read, and the navigation
    // bar appearance with the attributes set on it. Without both resets the second pass would see
    // the first one's state.
    pf::Singleton::reset(kQVSystemVersionSharedName);
    pf::Singleton::reset(QVBarAppearance::kNavigationBarSharedName);

    const auto bar = pf::make<QVBarAppearance>();
    QVSetBarTitleAttributes(bar, font, red, white);
    EXPECT_EQ(bar->titleTextAttributes().font, font);
    EXPECT_EQ(bar->titleTextAttributes().textColor, red);
    EXPECT_EQ(bar->titleTextAttributes().textShadowColor, c.shadows ? white : nullptr);

    // The shared appearance every navigation bar starts from.
    const auto shared = QVBarAppearance::navigationBarAppearance();
    ASSERT_EQ(shared, QVBarAppearance::navigationBarAppearance());
    QVSetNavigationBarTitleColor(shared, white);
    const QVBarTitleTextAttributes& title = shared->titleTextAttributes();
    ASSERT_NE(title.font, nullptr);
    EXPECT_EQ(title.font->fontName(), QVFont::systemFontOfSize(18)->fontName());
    EXPECT_EQ(title.font->pointSize(), 18);
    EXPECT_EQ(title.textColor, white);
    if (c.shadows) {
      // Before version 7 the shadow colour is set but fully transparent, which differs from the
      // null expected later.
      ASSERT_NE(title.textShadowColor, nullptr);
      EXPECT_EQ(title.textShadowColor->alpha(), 0);
    } else {
      EXPECT_EQ(title.textShadowColor, nullptr);
    }

    QVSetNavigationBarBackground(shared, background);
    ASSERT_NE(shared->shadowImage(), nullptr);  // no hairline: an image without pixels
    EXPECT_EQ(shared->shadowImage()->pixelWidth(), 0);
    const auto cut = shared->backgroundImage();
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->size(), (pf::Size{320, c.cutHeight}));
    // The cut keeps the scale of 2, so its 64 or 44 points are 128 or 88 rows of pixels, and the
    // last row is blue in both cases.
    EXPECT_EQ(cut->scale(), 2);
    EXPECT_EQ(cut->pixelAt(0, 0), c.topPixel);
    EXPECT_EQ(cut->pixelAt(0, cut->pixelHeight() - 1), 0xFF0000FFu);
  }

  // No picture: no background, and still no hairline. No bar: nothing.
  const auto bar = pf::make<QVBarAppearance>();
  // A background is set first so that the null picture can be seen to remove it.
  bar->setBackgroundImage(background);
  QVSetNavigationBarBackground(bar, nullptr);
  EXPECT_EQ(bar->backgroundImage(), nullptr);
  EXPECT_NE(bar->shadowImage(), nullptr);
  // Nothing is compared after these two calls; they pass when a null bar is left alone without a
  // crash.
  QVSetNavigationBarBackground(nullptr, background);
  QVSetNavigationBarTitleColor(nullptr, red);
}

TEST_F(FunctionsTest, CroppedImagesKeepTheirScale) {
  auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale({10, 10}, false, 2);
  context->setFillColor(pf::gfx::Color::colorWithHex(0x0000FF));
  context->fillRect({{5, 5}, {5, 5}});
  // At scale 2 the blue starts at pixel 10 and the cut at pixel 8, so blue begins at pixel 2 of
  // the result. The 6 points become 12 pixels.
  const auto cropped = QVCropImage(context->image(), {{4, 4}, {6, 6}});
  ASSERT_NE(cropped, nullptr);
  EXPECT_EQ(cropped->scale(), 2);
  EXPECT_EQ(cropped->pixelWidth(), 12);
  EXPECT_EQ(cropped->pixelAt(1, 1), 0u);
  EXPECT_EQ(cropped->pixelAt(2, 2), 0xFF0000FFu);
  EXPECT_EQ(QVCropImage(nullptr, {{0, 0}, {1, 1}}), nullptr);
}

TEST_F(FunctionsTest, RoundedRectangles) {
  const auto fill = pf::gfx::Color::colorWithHex(0x2EB6AA);
  const auto stroke = pf::gfx::Color::colorWithHex(0x000000);
  const auto plain = QVRoundedRectImage(fill, nullptr, 60, 30, 8);
  const auto outlined = QVRoundedRectImage(fill, stroke, 60, 30, 8);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(outlined, nullptr);
  saveForInspection(plain, "rounded_rect.png");
  saveForInspection(outlined, "rounded_rect_outlined.png");
  EXPECT_EQ(plain->scale(), 1);
  EXPECT_EQ(plain->pixelWidth(), 60);
  EXPECT_EQ(plain->pixelHeight(), 30);
  // Inset by 2 pixels, the corners cut round, the middle filled.
  EXPECT_EQ(plain->pixelAt(1, 15), 0u);
  // The rectangle covers pixels 2 to 57 across and 2 to 27 down. With radius 8 the corner's centre
  // is (10, 10), and pixel (3, 3) lies about 9.2 from it, outside the curve.
  EXPECT_EQ(plain->pixelAt(3, 3), 0u);
  EXPECT_EQ(plain->pixelAt(2, 15), 0xFF2EB6AAu);
  EXPECT_EQ(plain->pixelAt(30, 15), 0xFF2EB6AAu);
  EXPECT_EQ(plain->pixelAt(57, 27), 0u);
  // The outline darkens the edge, not the middle.
  EXPECT_EQ(outlined->pixelAt(30, 15), 0xFF2EB6AAu);
  const uint32_t edge = outlined->pixelAt(30, 2);
  // Only the green byte is compared, and only with half the fill's 0xB6, so a smoothed edge still
  // passes as long as the black clearly prevails.
  EXPECT_LT((edge >> 8) & 0xFF, 0xB6u / 2) << std::hex << edge;
  EXPECT_EQ(outlined->pixelAt(30, 0), 0u);
  // A radius larger than the rectangle allows is a round end, not a mess.
  const auto pill = QVRoundedRectImage(fill, nullptr, 60, 30, 100);
  ASSERT_NE(pill, nullptr);
  EXPECT_EQ(pill->pixelAt(30, 15), 0xFF2EB6AAu);
  // The inset rectangle is 56 x 26, so the radius of 100 is cut to 13. Pixel (4, 4) lies about
  // 14.8 from the centre (15, 15) and stays empty, though a radius of 8 would have covered it.
  EXPECT_EQ(pill->pixelAt(4, 4), 0u);
  EXPECT_EQ(QVRoundedRectImage(fill, nullptr, 0, 30, 2), nullptr);
}

TEST_F(FunctionsTest, PartlyFilledStars) {
  // A round mask of 10 x 10 points; the screen has scale 2.
  auto maskContext = pf::gfx::ImageContext::imageContextWithSize_opaque_scale({10, 10}, false, 1);
  maskContext->setFillColor(pf::gfx::Color::blackColor());
  maskContext->fillEllipseInRect({{0, 0}, {10, 10}});
  const auto mask = maskContext->image();
  const auto gold = pf::gfx::Color::colorWithHex(0xFFAA00);

  const auto half = QVPartiallyFilledImage(mask, gold, 0.5);
  ASSERT_NE(half, nullptr);
  saveForInspection(half, "partially_filled.png");
  EXPECT_EQ(half->scale(), 1);
  // The 10 points become 20 pixels on the screen of scale 2, while the picture itself reports
  // scale 1. Half of 20 puts the edge of the fill at pixel 10, between the two columns read below.
  EXPECT_EQ(half->pixelWidth(), 20);
  EXPECT_EQ(half->pixelHeight(), 20);
  EXPECT_EQ(half->pixelAt(5, 10), 0xFFFFAA00u);  // filled, inside the mask
  EXPECT_EQ(half->pixelAt(15, 10), 0u);          // right of the fraction
  EXPECT_EQ(half->pixelAt(0, 0), 0u);            // outside the mask

  // NaN is in the list because each comparison with it is false: a test for "at most 0 or at least
  // 1" would let it through, so the range has to be tested as "above 0 and below 1".
  for (double fraction : {0.0, 1.0, -0.5, 1.5, std::nan("")})
    EXPECT_EQ(QVPartiallyFilledImage(mask, gold, fraction), nullptr) << fraction;
  EXPECT_EQ(QVPartiallyFilledImage(nullptr, gold, 0.5), nullptr);
  EXPECT_EQ(QVPartiallyFilledImage(nullptr, nullptr, 0.5), nullptr);
}

}  // namespace
