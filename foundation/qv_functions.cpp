/*
 * Gathers free helpers for dates and texts, digests and folders, dictionaries, text sizes,
 * colours, bar metrics and drawn images. They keep no state of their own: what varies is asked of
 * the clock, the device, the screen and the application at each call. Failure shows in the result,
 * as an empty string, false, a null Ref or a zero size. Several measures and looks depend on
 * QVIsIOS7OrLater, so a change to one of them has two cases to check.
 */
#include "foundation/qv_functions.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/base_internal.h"
#include "foundation/qv_font.h"
#include "platform/core/pf_string.h"
#include "platform/core/data.h"
#include "platform/core/md5.h"
#include "platform/core/path.h"
#include "platform/core/singleton.h"
#include "platform/gfx/bezier_path.h"
#include "platform/gfx/context.h"
#include "platform/gfx/text_layout.h"
#include "platform/system/application.h"
#include "platform/system/bundle.h"
#include "platform/system/date_formatter.h"
#include "platform/system/device.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"
#include "platform/system/screen.h"

// -- Dates and texts.

std::string QVStringFromDate(pf::Date date, const std::string& format) {
  // A new formatter for each call, so no format carries over from one caller to the next.
  auto formatter = pf::make<pf::DateFormatter>();
  formatter->setDateFormat(format);
  return formatter->stringFromDate(date);
}

std::string QVHoursAgoString(pf::Date date) {
  // Read once, so that the age and the start of yesterday are taken from the same moment.
  const pf::Date now = pf::Date::now();
  const double ago = now.timeIntervalSince1970() - date.timeIntervalSince1970();
  // A time ahead of the clock is a clock out of step: it was just now.
  if (ago < 60)
    return "刚刚";
  // The tests run from short to long and rely on that order. Units are cut, not rounded: 119
  // seconds give 1 minute, 7199 seconds give 1 hour.
  if (ago < 3600)
    return std::to_string(static_cast<int64_t>(ago / 60)) + "分钟前";
  if (ago < 86400)
    return std::to_string(static_cast<int64_t>(ago / 3600)) + "小时前";
  // Reached only from 24 hours on. At 15:00, a date of 16:00 the day before is still 23 hours ago,
  // one of 14:00 is yesterday, and one of 23:00 two days before is written out.
  const double startOfYesterday = pf::startOfDay(now).timeIntervalSince1970() - 86400;
  if (date.timeIntervalSince1970() >= startOfYesterday)
    return "昨天";
  return QVStringFromDate(date, "yyyy-MM-dd");
}

namespace {

// White space and line breaks: the separators (Zs, Zl, Zp), tab to carriage
// return, and NEL.
bool isWhiteSpaceOrNewline(UChar32 c) {
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
    return true;
  const int8_t type = u_charType(c);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

}  // namespace

// Works inward from both ends by code point rather than by byte, since a white space can take
// several bytes: the ideographic space U+3000 takes three.
std::string QVTrimmedString(std::string_view text) {
  const std::string valid = pf::String(text).utf8();
  const int32_t length = static_cast<int32_t>(valid.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(valid.data(), next, length, c);
    if (!isWhiteSpaceOrNewline(c))
      break;
    // Moved only past white space; on a break, start still points at the character that ended the
    // loop.
    start = next;
  }
  int32_t end = length;
  // Bounded by start, so a text of white space alone ends with both equal and gives an empty
  // string.
  while (end > start) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(valid.data(), 0, previous, c);
    if (!isWhiteSpaceOrNewline(c))
      break;
    end = previous;
  }
  return valid.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::string QVStringOrEmpty(const pf::Value& value) {
  return value.isNil() ? std::string() : value.description();
}

bool QVIsEmptyString(const std::optional<std::string>& text) {
  return !text || text->empty();
}

bool QVIsBundlePath(std::string_view text) {
  return text.starts_with("bundle://");
}

bool QVIsDocumentsPath(std::string_view text) {
  return text.starts_with("documents://");
}

namespace {

// Judges one character as the reader sees it, given as its UTF-16 units. There must be at least
// one unit, as the first is read unchecked.
bool isEmojiSequence(const char16_t* units, size_t count) {
  const char16_t u = units[0];
  if ((u & 0xFC00) == 0xD800) {
    // A high surrogate on its own has no second half to read.
    if (count < 2)
      return false;
    // Joins the surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which lies in
    // the range below.
    const uint32_t c = 0x10000 + ((uint32_t{u} - 0xD800) << 10) + (uint32_t{units[1]} - 0xDC00);
    return c >= 0x1D000 && c <= 0x1F77F;
  }
  // A longer cluster that starts without a surrogate is decided by its second unit, the combining
  // keycap; "1" followed by U+20E3 counts. The table below is for single units.
  if (count >= 2)
    return units[1] == 0x20E3;
  return u == 0x00A9 || u == 0x00AE || (u >= 0x2100 && u <= 0x27FF) ||
         (u >= 0x2934 && u <= 0x2935) || (u >= 0x2B05 && u <= 0x2B07) ||
         (u >= 0x2B1B && u <= 0x2B1C) || (u >= 0x3297 && u <= 0x3299) || u == 0x2B50 ||
         u == 0x2B55 || u == 0x3030 || u == 0x303D;
}

}  // namespace

bool QVStringContainsEmoji(const pf::String& text) {
  const std::u16string units = text.utf16();
  if (units.empty())
    return false;
  UErrorCode status = U_ZERO_ERROR;
  // The iterator reads the text in place, so units must outlive it; being declared earlier, it is
  // destroyed later.
  std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> clusters(
      ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(units.data()),
                static_cast<int32_t>(units.size()), &status),
      ubrk_close);
  // When no iterator can be opened the answer is false.
  if (U_FAILURE(status) || !clusters)
    return false;
  int32_t start = ubrk_first(clusters.get());
  // Each boundary ends one cluster and starts the next, so start takes over the old end before the
  // next one is asked for.
  for (int32_t end = ubrk_next(clusters.get()); end != UBRK_DONE;
       start = end, end = ubrk_next(clusters.get())) {
    if (isEmojiSequence(units.data() + start, static_cast<size_t>(end - start)))
      return true;
  }
  return false;
}

uint64_t QVHexStringToInteger(std::string_view text) {
  uint64_t value = 0;
  for (const char c : text) {
    uint64_t digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint64_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint64_t>(c - 'a' + 10);
    // Each character shifts the value up by four bits: "1f" gives 1, then 1 * 16 + 15 = 31. After
    // sixteen characters the earliest digits fall out at the top.
    value = (value << 4) | digit;
  }
  return value;
}

// -- Digests and folders.

std::string QVMD5HexString(std::string_view text) {
  pf::MD5 md5;
  md5.update(text.data(), text.size());
  return md5.finishHex();
}

std::string QVCachesDirectory() {
  return pf::Sandbox::cachesPath();
}

std::string QVEnsureSubdirectory(const std::string& folder, const std::string& name) {
  // An empty parent passes on as an empty result; appending to it would name a folder relative to
  // the working directory.
  if (folder.empty())
    return "";
  const std::string path = pf::path::appendingComponent(folder, name);
  if (pf::FileManager::fileExists(path))
    return path;
  return pf::FileManager::createDirectory(path, true) ? path : "";
}

std::string QVUserCustomImageDirectory() {
  return QVEnsureSubdirectory(QVCachesDirectory(), "UserCustomImage");
}

std::string QVBundleResourcePath(const std::string& name) {
  const std::string folder = pf::Bundle::mainBundle()->resourcePath();
  // Empty rather than the bare name, which would be read as a relative path.
  return folder.empty() ? "" : pf::path::appendingComponent(folder, name);
}

std::string QVDocumentsPath(const std::string& name) {
  const std::string folder = pf::Sandbox::documentsPath();
  return folder.empty() ? "" : pf::path::appendingComponent(folder, name);
}

bool QVAddSkipBackupAttribute(const std::string& path) {
  const uint8_t one = 1;
  // True needs both marks. When this one fails the second is not tried; when the second fails,
  // this one stays on the file.
  if (!pf::FileManager::setExtendedAttribute(path, "com.apple.MobileBackup", pf::Data(&one, 1)))
    return false;
  return pf::FileManager::setExcludedFromBackup(path, true);
}

// -- Dictionaries.

namespace {

pf::Dictionary copyWithCopiedValues(const pf::Dictionary& dictionary) {
  pf::Dictionary copy;
  for (const auto& [key, value] : dictionary.entries())
    copy.set(key, qv_base_detail::copiedValue(value));
  return copy;
}

}  // namespace

bool QVSetObjectForKeySafely(pf::Dictionary& dictionary, const pf::Value& object,
                             const pf::Value& key) {
  // A number is accepted as a key and stored under its text form, so 7 and "7" name one entry. A
  // refused call leaves the dictionary as it was.
  if (object.isNil() || !(key.string() || key.isNumber()))
    return false;
  dictionary.set(key.stringValue().utf8(), object);
  return true;
}

pf::Dictionary QVDictionaryByAddingMissingEntries(const pf::Dictionary& dictionary,
                                                  const pf::Dictionary& other) {
  pf::Dictionary result = copyWithCopiedValues(dictionary);
  // The first dictionary's entries win: {a: 1} with {a: 2, b: 3} gives {a: 1, b: 3}. Values taken
  // from other are set as they are, without going through copiedValue.
  for (const auto& [key, value] : other.entries()) {
    if (!result.contains(key))
      result.set(key, value);
  }
  return result;
}

pf::Dictionary QVDictionaryByRemovingKeys(const pf::Dictionary& dictionary,
                                          const std::vector<std::string>& keys) {
  pf::Dictionary result = copyWithCopiedValues(dictionary);
  for (const std::string& key : keys)
    result.remove(key);
  return result;
}

// -- Text sizes.

namespace {

// Rounds up so that a label of this size has room for the last fraction: 20.1 becomes 21.
pf::Size ceilSize(pf::Size size) {
  return pf::Size{std::ceil(size.width), std::ceil(size.height)};
}

// The common step of the measuring functions. The size comes back unrounded because the callers
// round it differently.
pf::Size layoutSize(const pf::String& text, const pf::Ref<pf::gfx::Font>& font,
                    const pf::Ref<pf::gfx::ParagraphStyle>& style, pf::Size box) {
  pf::gfx::TextAttributes attributes;
  attributes.font = font;
  attributes.paragraphStyle = style;
  auto layout = pf::gfx::TextLayout::layoutWithAttributedString_size_maximumLines(
      pf::gfx::AttributedString::attributedStringWithString_attributes(text, attributes), box, 0);
  return layout ? layout->usedSize() : pf::Size{};
}

}  // namespace

pf::Size QVSingleLineTextSize(const pf::String& text, const pf::Ref<pf::gfx::Font>& font) {
  if (text.isEmpty() || !font)
    return {};
  return ceilSize(layoutSize(text, font, nullptr, pf::Size{0, 0}));
}

pf::Size QVTextSizeInSizeWithLineBreakMode(const pf::String& text,
                                           const pf::Ref<pf::gfx::Font>& font,
                                           pf::gfx::LineBreakMode mode, pf::Size size) {
  if (text.isEmpty() || !font)
    return {};
  auto style = pf::gfx::ParagraphStyle::defaultParagraphStyle();
  // From version 7 on, wrapping is measured whatever mode was passed, so the truncating mode that
  // QVTextSizeInSize asks for has an effect only before it.
  style->lineBreakMode = QVIsIOS7OrLater() ? pf::gfx::LineBreakMode::WordWrapping : mode;
  return ceilSize(layoutSize(text, font, style, size));
}

pf::Size QVTextSizeInSize(const pf::String& text, const pf::Ref<pf::gfx::Font>& font,
                          pf::Size size) {
  return QVTextSizeInSizeWithLineBreakMode(text, font, pf::gfx::LineBreakMode::TruncatingTail,
                                           size);
}

pf::Size QVTextSizeWithLineSpacing(const pf::String& text, const pf::Ref<pf::gfx::Font>& font,
                                   double width, double height, double lineSpacing) {
  if (text.isEmpty() || !font)
    return {};
  auto style = pf::gfx::ParagraphStyle::defaultParagraphStyle();
  style->minimumLineHeight = font->lineHeight();
  style->maximumLineHeight = font->lineHeight();
  style->lineSpacing = lineSpacing;
  style->lineBreakMode = pf::gfx::LineBreakMode::WordWrapping;
  // Before version 7 the box is one line spacing higher: a height of 100 with a spacing of 6 is
  // laid out in 106.
  const double boxHeight = QVIsIOS7OrLater() ? height : height + lineSpacing;
  const pf::Size suggested = layoutSize(text, font, style, pf::Size{width, boxHeight});
  // The larger of text width and asked width, cut to a whole number: a text 150.3 wide in a width
  // of 200 reports 200, not 151.
  const double resultWidth = std::trunc(std::max(std::ceil(suggested.width), width));
  double resultHeight = std::trunc(suggested.height);
  // The height was cut, so the added 2 more than makes up for the lost fraction: 41.7 becomes 41,
  // then 43. A height of zero stays zero.
  if (resultHeight > 0)
    resultHeight += 2;
  return pf::Size{resultWidth, resultHeight};
}

// -- Colours.

namespace {

// The bytes of `digits` hexadecimal pairs after the first character.
std::optional<std::vector<int>> hexBytes(const std::string& text) {
  std::vector<int> bytes;
  // Starts behind the first character, which is not looked at, and takes two digits at a time:
  // "#FF8000" gives 255, 128 and 0.
  for (size_t i = 1; i + 1 < text.size(); i += 2) {
    const int high = pf::hexDigitValue(text[i]);
    const int low = pf::hexDigitValue(text[i + 1]);
    // A negative digit value marks a character that is not hexadecimal, and one such character
    // refuses the whole text.
    if (high < 0 || low < 0)
      return std::nullopt;
    bytes.push_back(high * 16 + low);
  }
  return bytes;
}

}  // namespace

pf::Ref<pf::gfx::Color> QVColorFromHexString(const std::optional<std::string>& text) {
  // The length settles how many bytes follow, three for 7 characters and four for 9, which is what
  // makes the fixed indexes below valid.
  if (!text || (text->size() != 7 && text->size() != 9))
    return nullptr;
  const auto bytes = hexBytes(*text);
  if (!bytes)
    return nullptr;
  const std::vector<int>& b = *bytes;
  // The fourth pair is the alpha: "#FF800080" has 128 / 255, about half. Without it the colour is
  // opaque.
  return pf::gfx::Color::colorWithRed_green_blue_alpha(b[0] / 255.0, b[1] / 255.0, b[2] / 255.0,
                                                       b.size() == 4 ? b[3] / 255.0 : 1.0);
}

pf::Ref<pf::gfx::Color> QVColorFromHexStringWithAlpha(const std::optional<std::string>& text,
                                                      double alpha) {
  // The nine-character form is refused here, since the alpha comes from the argument.
  if (!text || text->size() != 7)
    return nullptr;
  const auto bytes = hexBytes(*text);
  if (!bytes)
    return nullptr;
  const std::vector<int>& b = *bytes;
  return pf::gfx::Color::colorWithRed_green_blue_alpha(b[0] / 255.0, b[1] / 255.0, b[2] / 255.0,
                                                       alpha);
}

// -- Bars and frames.

namespace {

bool isLandscape(pf::InterfaceOrientation orientation) {
  return orientation == pf::InterfaceOrientation::LandscapeLeft ||
         orientation == pf::InterfaceOrientation::LandscapeRight;
}

}  // namespace

double QVStatusBarHeight() {
  return pf::Application::sharedApplication()->statusBarFrame().size.height;
}

double QVNavigationBarHeight() {
  return 44;
}

double QVTabBarHeight() {
  if (pf::Device::currentDevice()->userInterfaceIdiom() == pf::UserInterfaceIdiom::Pad)
    return QVIsIOS7OrLater() ? 56 : 49;
  return 49;
}

pf::Rect QVScreenBoundsForOrientation() {
  const auto screen = pf::Screen::mainScreen();
  if (!screen)
    return {};
  pf::Rect bounds = screen->bounds();
  // The bounds are taken as those of the upright screen, so 320 by 480 becomes 480 by 320 in
  // landscape; the origin is left alone.
  if (isLandscape(pf::Application::sharedApplication()->statusBarOrientation()))
    std::swap(bounds.size.width, bounds.size.height);
  return bounds;
}

double QVApplicationFrameHeight() {
  const auto application = pf::Application::sharedApplication();
  const pf::Size size = application->applicationFrame().size;
  // The frame is taken as that of the upright screen, so its width runs up and down in landscape:
  // a frame of 300 by 480 has a height of 300 here and a width of 480 in QVApplicationFrameWidth.
  return isLandscape(application->statusBarOrientation()) ? size.width : size.height;
}

double QVApplicationFrameWidth() {
  const auto application = pf::Application::sharedApplication();
  const pf::Size size = application->applicationFrame().size;
  return isLandscape(application->statusBarOrientation()) ? size.height : size.width;
}

pf::Rect QVContentFrameBetweenBars() {
  // On a phone, an application frame of 320 by 460 leaves 320 by 367 once 44 and 49 are taken off.
  return pf::Rect{{0, 0},
                  {QVApplicationFrameWidth(),
                   QVApplicationFrameHeight() - QVNavigationBarHeight() - QVTabBarHeight()}};
}

// -- Images.

// -- Setting up bars.

void QVSetBarTitleAttributes(const pf::Ref<QVBarAppearance>& bar,
                             const pf::Ref<pf::gfx::Font>& font,
                             const pf::Ref<pf::gfx::Color>& color,
                             const pf::Ref<pf::gfx::Color>& shadowColor) {
  if (!bar)
    return;
  // A fresh set replaces the bar's old one as a whole, so from version 7 on a shadow colour set
  // earlier is dropped as well.
  QVBarTitleTextAttributes attributes;
  attributes.font = font;
  attributes.textColor = color;
  // The flat look of version 7 sets titles without a shadow.
  if (!QVIsIOS7OrLater())
    attributes.textShadowColor = shadowColor;
  bar->setTitleTextAttributes(attributes);
}

void QVSetNavigationBarTitleColor(const pf::Ref<QVBarAppearance>& bar,
                                  const pf::Ref<pf::gfx::Color>& color) {
  // The clear shadow counts only before version 7, where a null one would bring back the bar's
  // default shadow.
  QVSetBarTitleAttributes(bar, QVFont::systemFontOfSize(18), color,
                          pf::gfx::Color::clearColor());
}

void QVSetNavigationBarBackground(const pf::Ref<QVBarAppearance>& bar,
                                  const pf::Ref<pf::gfx::Image>& image) {
  if (!bar)
    return;
  // An image without pixels takes the hairline away; null would restore it.
  bar->setShadowImage(pf::make<pf::gfx::Image>());
  const auto screen = pf::Screen::mainScreen();
  const double width = screen ? screen->bounds().size.width : 0;
  // Both cuts end 64 from the top; the older one leaves out the upper 20. Without a screen the
  // width is 0.
  const pf::Rect cut = QVIsIOS7OrLater() ? pf::makeRect(0, 0, width, 64)
                                         : pf::makeRect(0, 20, width, 44);
  // A null image stays null through the crop, which gives the bar its plain colour.
  bar->setBackgroundImage(QVCropImage(image, cut));
}

pf::Ref<pf::gfx::Image> QVCropImage(const pf::Ref<pf::gfx::Image>& image, const pf::Rect& rect) {
  return image ? image->imageByCroppingToRect(rect) : nullptr;
}

pf::Ref<pf::gfx::Image> QVRoundedRectImage(const pf::Ref<pf::gfx::Color>& fill,
                                           const pf::Ref<pf::gfx::Color>& stroke, double width,
                                           double height, double cornerRadius) {
  auto context =
      pf::gfx::ImageContext::imageContextWithSize_opaque_scale(pf::Size{width, height}, false, 1);
  if (!context)
    return nullptr;
  // Keeps 2 from every edge, which leaves room for the half of the line that falls outside the
  // path. 100 by 40 gives 96 by 36; sides under 4 become zero instead of negative.
  const pf::Rect r{{2, 2}, {std::max(0.0, width - 4), std::max(0.0, height - 4)}};
  // At most half the shorter side, so opposite corners never overlap: a radius of 50 in 96 by 36
  // becomes 18 and gives round ends. std::clamp needs an upper bound that is not below the lower
  // one, which the sides kept at zero or more ensure.
  const double radius = std::clamp(cornerRadius, 0.0, std::min(r.size.width, r.size.height) / 2);
  const double minX = r.origin.x, minY = r.origin.y;
  const double maxX = minX + r.size.width, maxY = minY + r.size.height;
  const double pi = M_PI;
  // From the middle of the left side, clockwise on the screen.
  auto path = pf::gfx::BezierPath::bezierPath();
  path->moveToPoint({minX, minY + r.size.height / 2});
  // With y growing downwards, pi points left and 1.5 pi up, so this arc leads from the left side
  // into the top. The next arc starts where the straight top side ends, and the path joins the
  // two.
  path->addArcWithCenter_radius_startAngle_endAngle_clockwise({minX + radius, minY + radius},
                                                              radius, pi, 1.5 * pi, true);
  path->addArcWithCenter_radius_startAngle_endAngle_clockwise({maxX - radius, minY + radius},
                                                              radius, 1.5 * pi, 2 * pi, true);
  path->addArcWithCenter_radius_startAngle_endAngle_clockwise({maxX - radius, maxY - radius},
                                                              radius, 0, 0.5 * pi, true);
  path->addArcWithCenter_radius_startAngle_endAngle_clockwise({minX + radius, maxY - radius},
                                                              radius, 0.5 * pi, pi, true);
  path->closePath();
  if (fill) {
    context->setFillColor(fill);
    // The outline does not cross itself, so the even-odd rule and the plain fill cover the same
    // area.
    if (stroke)
      context->fillPath_evenOdd(*path, true);
    else
      context->fillPath(*path);
  }
  // Drawn after the fill, which would otherwise paint over the inner half of the line.
  if (stroke) {
    path->setLineWidth(1);
    context->setStrokeColor(stroke);
    context->strokePath(*path);
  }
  return context->image();
}

pf::Ref<pf::gfx::Image> QVPartiallyFilledImage(const pf::Ref<pf::gfx::Image>& mask,
                                               const pf::Ref<pf::gfx::Color>& color,
                                               double fraction) {
  // Written as a negated range so that NaN is refused too. 0 and 1 also give null, leaving the
  // wholly empty and wholly full picture to the caller.
  if (!mask || !(fraction > 0 && fraction < 1))
    return nullptr;
  const auto screen = pf::Screen::mainScreen();
  const double scale = screen ? screen->scale() : 1;
  // The context has a scale of 1, so the size is given in screen pixels: 20 points at a scale of 2
  // make 40.
  const double w = mask->size().width * scale, h = mask->size().height * scale;
  auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale(pf::Size{w, h}, false, 1);
  if (!context)
    return nullptr;
  context->clipToMask(pf::Rect{{0, 0}, {h, h}}, mask);
  if (color) {
    context->setFillColor(color);
    // The painted part grows from the left: with w at 40, a fraction of 0.25 fills a strip 10
    // wide.
    context->fillRect(pf::Rect{{0, 0}, {fraction * w, h}});
  }
  return context->image();
}
