// The application's small helpers: dates as relative texts, digests and
// folders, dictionary copies, system-version tests, text sizes, colours from
// hexadecimal text, bar and frame sizes, and a few generated images.
//
// Sizes are in points. The helpers hold no state except the system version,
// read once and kept. Main thread only unless a helper says otherwise
// (the text and image helpers draw off-screen and may run anywhere).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/qv_bar_appearance.h"
#include "platform/core/geometry.h"
#include "platform/core/pf_string.h"
#include "platform/core/value.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"

// -- Dates and texts.

// The date in the default time zone with the pattern ("yyyy-MM-dd HH:mm").
std::string QVStringFromDate(pf::Date date, const std::string& format);
// How long ago `date` was, the one wording every screen uses: "刚刚" within
// a minute (and for a time ahead of the clock), "N分钟前" within the hour,
// "N小时前" within a day (whole units, rounded down), "昨天" for the rest of
// yesterday, else the day as "yyyy-MM-dd".
std::string QVHoursAgoString(pf::Date date);
// Without white space and line breaks at either end.
std::string QVTrimmedString(std::string_view text);
// "" for nil, else the value's "%@" text.
std::string QVStringOrEmpty(const pf::Value& value);
// True for nil (nullopt) and for "".
bool QVIsEmptyString(const std::optional<std::string>& text);
bool QVIsBundlePath(std::string_view text);     // begins with "bundle://"
bool QVIsDocumentsPath(std::string_view text);  // begins with "documents://"
// Whether a character sequence of the text reads as an emoji: a pair from
// U+1D000 to U+1F77F, a keycap (a character followed by U+20E3), or one of
// the symbols the keyboard's emoji page offers (U+00A9, U+00AE, U+2100 to
// U+27FF, arrows, stars, circles and the like).
bool QVStringContainsEmoji(const pf::String& text);
// Lower-case hexadecimal digits to a number. Every other character (upper
// case too) counts as the digit 0 in its place; "" is 0. The sum is exact, and
// digits that do not fit in 64 bits fall off the top.
uint64_t QVHexStringToInteger(std::string_view text);

// -- Digests and folders.

// The MD5 of the text's UTF-8 bytes as 32 lower-case hexadecimal digits.
std::string QVMD5HexString(std::string_view text);
// The caches folder ("" without a home).
std::string QVCachesDirectory();
// `folder`/`name`, the folder made with its parents when nothing is there;
// "" when it cannot be made or `folder` is "" (no home: nothing is made
// relative to the working folder).
std::string QVEnsureSubdirectory(const std::string& folder, const std::string& name);
// The caches' "UserCustomImage" folder, made when missing.
std::string QVUserCustomImageDirectory();
// `name` in the main bundle's resource folder ("" without a bundle).
std::string QVBundleResourcePath(const std::string& name);
// `name` in the Documents folder ("" without a home).
std::string QVDocumentsPath(const std::string& name);
// Marks the item to be left out of backups (the attribute
// "com.apple.MobileBackup" set to the byte 1, and the platform's own mark);
// false when the item is missing or the marks could not be set.
bool QVAddSkipBackupAttribute(const std::string& path);

// -- Dictionaries.

// Stores the object only when it and the key are not nil (a key is a text or
// a number, by its description); true when it stored.
bool QVSetObjectForKeySafely(pf::Dictionary& dictionary, const pf::Value& object,
                             const pf::Value& key);
// A new dictionary with the first's entries (containers copied) and every
// entry of the second whose key the first lacks.
pf::Dictionary QVDictionaryByAddingMissingEntries(const pf::Dictionary& dictionary,
                                                  const pf::Dictionary& other);
// A new dictionary with the entries (containers copied) but the listed keys.
pf::Dictionary QVDictionaryByRemovingKeys(const pf::Dictionary& dictionary,
                                          const std::vector<std::string>& keys);

// -- System version: the device's version text read as a number by the first
// call and kept (a pf::Singleton, so tests reset it); safe from any thread.
float QVSystemVersion();
// Its name among the shared instances: resetting it reads the device again.
inline constexpr const char* kQVSystemVersionSharedName = "QVSystemVersion";
bool QVIsIOS5OrLater();
bool QVIsIOS6OrLater();
bool QVIsIOS7OrLater();
bool QVIsIOS8OrLater();

// -- Text sizes, both sides rounded up; zero for empty text or a null font.
// Safe from any thread.
pf::Size QVSingleLineTextSize(const pf::String& text, const pf::Ref<pf::gfx::Font>& font);
// Within `size`; the line-break mode counts only before version 7 (later the
// text wraps by words).
pf::Size QVTextSizeInSizeWithLineBreakMode(const pf::String& text,
                                           const pf::Ref<pf::gfx::Font>& font,
                                           pf::gfx::LineBreakMode mode, pf::Size size);
pf::Size QVTextSizeInSize(const pf::String& text, const pf::Ref<pf::gfx::Font>& font,
                          pf::Size size);
// The text set with the font's line height and `lineSpacing` between lines,
// wrapped by words within `width` and `height`: the width never less than
// `width`, the height plus 2 points of air when there is any text.
pf::Size QVTextSizeWithLineSpacing(const pf::String& text, const pf::Ref<pf::gfx::Font>& font,
                                   double width, double height, double lineSpacing);

// -- Colours from "#RRGGBB" and "#RRGGBBAA" (the first character is skipped
// whatever it is). Null for nullopt, any other length, or a character that
// is no hexadecimal digit.
pf::Ref<pf::gfx::Color> QVColorFromHexString(const std::optional<std::string>& text);
// "#RRGGBB" with the alpha given.
pf::Ref<pf::gfx::Color> QVColorFromHexStringWithAlpha(const std::optional<std::string>& text,
                                                      double alpha);

// -- Bars and frames of the application object and the main screen.
double QVStatusBarHeight();
double QVNavigationBarHeight();
double QVTabBarHeight();
// The screen's bounds, width and height exchanged in landscape.
pf::Rect QVScreenBoundsForOrientation();
double QVApplicationFrameHeight();
double QVApplicationFrameWidth();
// (0, 0, application frame width, application frame height less the
// navigation and tab bars), whatever the orientation.
pf::Rect QVContentFrameBetweenBars();

// -- Setting up bars (QVBarAppearance). A null bar is left alone.

// The title's attributes become the colour and the font from version 7; the
// colour, the shadow colour and the font before.
void QVSetBarTitleAttributes(const pf::Ref<QVBarAppearance>& bar,
                             const pf::Ref<pf::gfx::Font>& font,
                             const pf::Ref<pf::gfx::Color>& color,
                             const pf::Ref<pf::gfx::Color>& shadowColor);
// The application font at 18 points, the colour and a clear shadow.
void QVSetNavigationBarTitleColor(const pf::Ref<QVBarAppearance>& bar,
                                  const pf::Ref<pf::gfx::Color>& color);
// No line under the bar (an empty shadow image), and the background cut from
// `image`: its top 64 points across the screen's width from version 7 (the
// bar reaches under the status bar), before 7 the 44 points below the
// status bar's 20. A null image, or one the cut misses, leaves no background.
void QVSetNavigationBarBackground(const pf::Ref<QVBarAppearance>& bar,
                                  const pf::Ref<pf::gfx::Image>& image);

// -- Images (scale 1 unless said otherwise). Safe from any thread.

// The part of the image inside `rect` (points), at the image's scale.
pf::Ref<pf::gfx::Image> QVCropImage(const pf::Ref<pf::gfx::Image>& image, const pf::Rect& rect);
// A width x height picture of a rounded rectangle inset by 2 pixels, filled,
// and outlined 1 pixel wide when a stroke colour is given. The radius is
// kept within half the rectangle's shorter side. Null for a size below 1.
pf::Ref<pf::gfx::Image> QVRoundedRectImage(const pf::Ref<pf::gfx::Color>& fill,
                                           const pf::Ref<pf::gfx::Color>& stroke, double width,
                                           double height, double cornerRadius);
// The mask picture (a rating star) filled with the colour from its left edge
// to `fraction` of its width, in pixels of the main screen. Null for a null
// mask, and for a fraction that is not between 0 and 1 (both excluded).
pf::Ref<pf::gfx::Image> QVPartiallyFilledImage(const pf::Ref<pf::gfx::Image>& mask,
                                               const pf::Ref<pf::gfx::Color>& color,
                                               double fraction);
