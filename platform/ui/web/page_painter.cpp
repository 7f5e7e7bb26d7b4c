/*
 * Answers litehtml's callbacks for one page: it supplies fonts, text widths, image sizes and style
 * sheets for layout, then paints text, markers, backgrounds and borders into a gfx context. It
 * fetches nothing itself. Image URLs and font files that layout asks for are collected, taken by
 * the caller and handed back through setImage and setFontFace, so a layout made before that works
 * with zero-sized images and substitute fonts. Text widths go through one cache; in gathering mode
 * unknown texts are queued and count as zero until measureGathered has filled the cache, after
 * which layout has to run again.
 */
#include "platform/ui/web/page_painter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <regex>
#include <utility>

#include "platform/core/logger.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/bezier_path.h"
#include "platform/gfx/color.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/web/web_url.h"

namespace pf::ui::web {
namespace {

// Channels go from 0..255 to 0..1, alpha included: 255 becomes 1.0 and 51 becomes 0.2.
Ref<gfx::Color> colorOf(const litehtml::web_color& c) {
  return gfx::Color::colorWithRed_green_blue_alpha(c.red / 255.0, c.green / 255.0, c.blue / 255.0,
                                                   c.alpha / 255.0);
}

// litehtml passes the drawing handle through untouched, so whoever starts a draw must give the
// address of a live gfx::Context as the handle. It is dereferenced without a check.
gfx::Context& contextOf(litehtml::uint_ptr hdc) { return *reinterpret_cast<gfx::Context*>(hdc); }

Rect rectOf(const litehtml::position& p) { return makeRect(p.x, p.y, p.width, p.height); }

// Strips blanks and both kinds of quote from the two ends in whatever mix they come, so a quoted
// family name with spaces around it comes out bare while its inner spaces stay. Text made only of
// such characters gives an empty string.
std::string trimmed(std::string s) {
  const char* junk = " \t\r\n'\"";
  const auto b = s.find_first_not_of(junk);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(junk) - b + 1);
}

std::string lower(std::string s) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
  // for the bytes of UTF-8 text.
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Our own user-agent sheet: the display and spacing every browser gives the
// common elements, sized for a phone.
const char* const kMasterStyleSheet = R"CSS(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3,
h4, h5, h6, noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, nav, section,
article, aside, main, figure, figcaption, details, summary { display: block; }
head, script, style, title, meta, link, template, noscript { display: none; }
li { display: list-item; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
tr { display: table-row; vertical-align: inherit; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
col { display: table-column; }
colgroup { display: table-column-group; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { font-weight: bold; text-align: center; }
caption { display: table-caption; text-align: center; }
body { margin: 8px; line-height: 1.2; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: .83em 0; font-weight: bold; }
h4, p, blockquote, ul, fieldset, form, ol, dl, dir, menu { margin: 1em 0; }
h4 { font-weight: bold; }
h5 { font-size: .83em; margin: 1.5em 0; font-weight: bold; }
h6 { font-size: .75em; margin: 1.67em 0; font-weight: bold; }
b, strong { font-weight: bold; }
i, cite, em, var, address { font-style: italic; }
pre, tt, code, kbd, samp { font-family: monospace; }
pre { white-space: pre; }
big { font-size: 1.17em; }
small, sub, sup { font-size: .83em; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
s, strike, del { text-decoration: line-through; }
u, ins { text-decoration: underline; }
hr { border: 1px inset; margin: .5em auto; }
ol, ul, dir, menu, dd { margin-left: 0; padding-left: 40px; }
ol { list-style-type: decimal; }
ul { list-style-type: disc; }
ol ul, ul ol, ul ul, ol ol { margin-top: 0; margin-bottom: 0; }
center { text-align: center; }
a { color: #0645ad; text-decoration: underline; cursor: pointer; }
img { display: inline-block; }
input, button, select, textarea { display: inline-block; }
input { width: 150px; height: 22px; border: 1px solid #999999; padding: 1px 2px; }
input[type="hidden"] { display: none !important; }
/* A button's width takes in its padding and border, as in browsers. Its
   height would not (the layout engine adds them to a height the page sets),
   so it has no padding above and below: its content is centred instead. */
input[type="submit"], input[type="button"], button {
  height: auto; padding: 0 8px; text-align: center; box-sizing: border-box;
}
textarea { width: 150px; height: 44px; border: 1px solid #999999; }
br { display: block; }
)CSS";

}  // namespace

PagePainter::PagePainter() = default;
PagePainter::~PagePainter() = default;

const char* PagePainter::masterStyleSheet() { return kMasterStyleSheet; }

// A sheet's base may itself be relative, so it is resolved against the page's base first and src
// against the result. A null or empty base means the page's own. The image methods all build their
// images_ keys here; a key made any other way could miss its entry.
std::string PagePainter::resolve(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl) const {
  const std::string base = baseurl != nullptr && *baseurl != 0 ? resolveURL(baseURL_, baseurl) : baseURL_;
  return resolveURL(base, src != nullptr ? src : "");
}

// Hands over the collected URLs and starts a new collection. A URL taken here is wanted again if a
// later layout asks for it before setImage has stored an entry for it.
std::vector<std::string> PagePainter::takeWantedImages() {
  std::vector<std::string> out(wanted_.begin(), wanted_.end());
  wanted_.clear();
  return out;
}

// A null image is a valid entry: load_image only looks for the key, so that URL is not wanted
// again, while the size and drawing methods test the pointer and treat the image as absent.
void PagePainter::setImage(const std::string& url, const Ref<gfx::Image>& image) { images_[url] = image; }

// Scans the sheet for @font-face blocks and takes the first family and the first url of each. A
// file whose font is already registered is mapped at once; other files on the device wait in
// unregistered_ until the caller has registered them and reports back through setFontFace.
void PagePainter::addFontFaces(const std::string& css, const std::string& baseURL) {
  // Static, so the three expressions are compiled once and not again for each sheet.
  static const std::regex face(R"(@font-face\s*\{([^}]*)\})", std::regex::icase);
  static const std::regex family(R"(font-family\s*:\s*([^;]+))", std::regex::icase);
  static const std::regex source(R"(url\(\s*([^)]+?)\s*\))", std::regex::icase);
  // A plain search first: running the expression over a long sheet that has no font faces would be
  // wasted work.
  if (css.find("@font-face") == std::string::npos && css.find("@FONT-FACE") == std::string::npos) return;
  for (std::sregex_iterator it(css.begin(), css.end(), face), end; it != end; ++it) {
    const std::string body = (*it)[1];
    std::smatch f, s;
    // A block needs both a family and a url. One without either is skipped and the scan goes on
    // with the next block.
    if (!std::regex_search(body, f, family) || !std::regex_search(body, s, source)) continue;
    const std::string name = lower(trimmed(f[1]));
    // Resolved against the base passed in with the sheet, not baseURL_, since a url in a sheet is
    // relative to that sheet.
    const std::string url = resolveURL(baseURL, trimmed(s[1]));
    const std::string path = pathOfFileURL(url);
    if (name.empty() || path.empty()) {
      logInfo("web", "font face %@ not loaded: only font files on this device are read", name);
      continue;
    }
    // The map holds the registered font's own name, which is what findFont asks for later. The
    // same name and path pair is queued only once, even if several sheets repeat the block.
    if (const std::string postScript = gfx::FontManager::registeredName(path); !postScript.empty()) {
      fontFaces_[name] = postScript;
    } else if (std::find(unregistered_.begin(), unregistered_.end(), std::make_pair(name, path)) ==
               unregistered_.end()) {
      unregistered_.emplace_back(name, path);
    }
  }
}

std::vector<std::pair<std::string, std::string>> PagePainter::takeUnregisteredFaces() {
  // The exchange leaves an empty list behind, so each queued face is handed out once.
  return std::exchange(unregistered_, {});
}

// The family must be in lower case, as in the pairs from takeUnregisteredFaces, because findFont
// and fontFaceFamily look it up that way. An empty postScript leaves the map as it was, and the
// family is then looked up like one without a page face.
void PagePainter::setFontFace(const std::string& family, const std::string& path, const std::string& postScript) {
  if (postScript.empty()) {
    logWarning("web", "font face %@: %@ is no font", family, path);
    return;
  }
  fontFaces_[family] = postScript;
}

// Gives the registered font name behind a page's family in whatever case it is written, or an
// empty string if no face has been mapped to it.
std::string PagePainter::fontFaceFamily(const std::string& family) const {
  const auto it = fontFaces_.find(lower(family));
  return it == fontFaces_.end() ? "" : it->second;
}

// Tries the comma-separated families from left to right and stops at the first that gives a font;
// if none does, the system font is used, so a list of unknown names still gets one. Weights from
// 600 up count as bold. The italic flag does not affect the choice.
Ref<gfx::Font> PagePainter::findFont(const std::string& families, int size, int weight, bool italic) const {
  (void)italic;
  // Sizes below 1 are raised to 1, so a page's font-size of 0 still asks for a real font.
  const double points = std::max(1, size);
  Ref<gfx::Font> found;
  size_t start = 0;
  // The bound is inclusive and start moves one past each comma, or past the end after the last
  // name. For "a,b" start goes 0, 2, 4, and 4 exceeds the length 3, which ends the loop. An empty
  // list makes one pass with an empty name.
  while (start <= families.size() && !found) {
    auto comma = families.find(',', start);
    if (comma == std::string::npos) comma = families.size();
    const std::string name = trimmed(families.substr(start, comma - start));
    start = comma + 1;
    if (name.empty()) continue;
    const std::string key = lower(name);
    // Page faces come before the generic names, so a page that declares a face called "serif" gets
    // its own font.
    if (auto it = fontFaces_.find(key); it != fontFaces_.end()) {
      found = gfx::Font::fontWithName_size(it->second, points);
    } else if (key == "sans-serif" || key == "system-ui" || key == "-apple-system") {
      // The system font is picked in its bold form directly, so this returns at once and skips the
      // search for a bold sibling below.
      found = weight >= 600 ? gfx::Font::boldSystemFontOfSize(points) : gfx::Font::systemFontOfSize(points);
      return found;
    } else if (key == "serif") {
      found = gfx::Font::fontWithName_size(weight >= 600 ? "DejaVuSerif-Bold" : "DejaVuSerif", points);
    } else if (key == "monospace") {
      found = gfx::Font::fontWithName_size(weight >= 600 ? "DejaVuSansMono-Bold" : "DejaVuSansMono", points);
    } else {
      found = gfx::Font::fontWithName_size(name, points);
    }
  }
  if (!found) {
    return weight >= 600 ? gfx::Font::boldSystemFontOfSize(points) : gfx::Font::systemFontOfSize(points);
  }
  // The family gave a regular face for a bold request. Its name is cut at the first dash and
  // "-Bold" added, so "Foo-Regular" leads to "Foo-Bold". If no such font exists, the face already
  // found is kept.
  if (weight >= 600 && !found->isBold()) {
    std::string base = found->fontName();
    if (auto dash = base.find('-'); dash != std::string::npos) base.resize(dash);
    if (auto bold = gfx::Font::fontWithName_size(base + "-Bold", points)) return bold;
  }
  return found;
}

// The handle given to litehtml is the address of a PageFont owned by fonts_. The list holds
// pointers, so its growth does not move the fonts, and a handle stays valid until delete_font gets
// it.
litehtml::uint_ptr PagePainter::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                            litehtml::font_style italic, unsigned int decoration,
                                            litehtml::font_metrics* fm) {
  auto font = std::make_unique<PageFont>();
  font->font = findFont(faceName != nullptr ? faceName : "", size, weight,
                        italic == litehtml::fontStyleItalic);
  font->decoration = decoration;
  const auto& f = *font->font;
  // The size enters widthKey with three decimals, so 12.5 and 12 do not share widths. The parts of
  // the key are divided by NUL bytes, which keeps the end of one part from running into the start
  // of the next.
  char points[32];
  std::snprintf(points, sizeof points, "%.3f", f.pointSize());
  // The style asked for too: a face without a bold or italic of its own
  // is drawn slanted or emboldened, wider than its plain self.
  font->widthKey = f.filePath() + '\0' + std::to_string(f.faceIndex()) + '\0' + f.fontName() + '\0' + points + '\0' +
                   std::to_string(weight) + (italic == litehtml::fontStyleItalic ? "i" : "") + '\0';
  if (fm != nullptr) {
    // With fixed metrics the line box depends on the point size alone: 16 points give ascent 16,
    // descent 4 (3.2 rounded up) and height 20, whichever font was found.
    if (gfx::TextLayout::usesFixedMetrics()) {
      fm->ascent = int(std::ceil(f.pointSize()));
      fm->descent = int(std::ceil(f.pointSize() * 0.2));
    } else {
      fm->ascent = int(std::ceil(f.ascender()));
      // The sign is turned because the font gives its descender as a negative number below the
      // baseline, while litehtml expects a positive depth. Rounding up keeps glyphs inside the
      // box: 3.2 becomes 4.
      fm->descent = int(std::ceil(-f.descender()));
    }
    fm->height = fm->ascent + fm->descent;
    fm->x_height = int(std::ceil(f.xHeight()));
    // Spaces need drawing only when a line runs under or through the text; without them the
    // underline would break between words.
    fm->draw_spaces = decoration != 0;
  }
  fonts_.push_back(std::move(font));
  return reinterpret_cast<litehtml::uint_ptr>(fonts_.back().get());
}

// Erasing the entry destroys the PageFont, so the handle must not be used afterwards. A handle
// that is not in the list changes nothing.
void PagePainter::delete_font(litehtml::uint_ptr hFont) {
  auto* f = reinterpret_cast<PageFont*>(hFont);
  fonts_.erase(std::remove_if(fonts_.begin(), fonts_.end(), [f](const auto& p) { return p.get() == f; }),
               fonts_.end());
}

// Returns the width from the cache, or lays the text out and stores the result. The cache key is
// the font's widthKey followed by the text, so two PageFont objects for the same face, size and
// style share their widths.
double PagePainter::measure(const PageFont& font, const std::string& text) {
  if (text.empty()) return 0;
  // A font registered since (a page's own face) may draw some characters
  // in place of a fallback's.
  if (const uint64_t generation = gfx::FontManager::generation(); generation != widthsFontGeneration_) {
    widths_.clear();
    widthsFontGeneration_ = generation;
  }
  std::string key = font.widthKey;
  key += text;
  if (auto it = widths_.find(key); it != widths_.end()) return it->second;
  // The zero returned here is only a placeholder and is not cached, so a later call can still find
  // the true width. The key set keeps a text that occurs many times on a page from being queued
  // more than once.
  if (gathering_) {
    if (gatheredKeys_.insert(key).second) gathered_.push_back(GatheredText{font.font, font.widthKey, text});
    return 0;
  }
  double width = 0;
  // A layout's width leaves trailing spaces out; a word's spaces count here.
  if (text.back() == ' ' || text.back() == '\t') {
    // The x makes the spaces count as inner ones, and its own width is then taken off: if "ab x"
    // is 30 wide and "x" is 8, "ab " is 22. The recursion goes one level deep, since neither text
    // ends in a blank, and both widths are cached on the way.
    width = measure(font, text + "x") - measure(font, "x");
  } else {
    auto layout = gfx::TextLayout::layoutWithString_font_size_maximumLines(String(text), font.font, Size{}, 1);
    width = layout ? layout->usedSize().width : 0;
    // Counts layouts actually made. Cache hits, queued texts and the subtraction above do not add
    // to it, though the two inner measurements may.
    ++textsMeasured_;
  }
  // Keeps memory bounded: past 100000 entries the whole cache is dropped and refilled as texts
  // come up again. The cost is repeated measuring, not wrong widths.
  if (widths_.size() > 100000) widths_.clear();
  widths_.emplace(std::move(key), width);
  return width;
}

// Measures queued texts for about the given time. False means some are left and it should be
// called again; true means the queue is done and cleared, so a new layout can find the widths in
// the cache.
bool PagePainter::measureGathered(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Gathering has to be off here, or measure would find the texts' keys already queued and return
  // 0 without measuring. The former mode is put back before returning.
  const bool was = std::exchange(gathering_, false);
  PageFont font;
  do {
    // The test comes after the loop body, so at least one text is measured even with a budget of 0
    // and repeated calls always get to the end. An empty queue leaves here.
    if (gatheredNext_ >= gathered_.size()) break;
    // The position is kept between calls: if 200 of 500 texts were done, the next call starts with
    // index 200. The reference stays good during measure because nothing is appended while
    // gathering is off.
    const GatheredText& next = gathered_[gatheredNext_++];
    font.font = next.font;
    font.widthKey = next.widthKey;
    // The result is dropped on purpose; the call is made for the cache entry it leaves.
    measure(font, next.text);
  } while (std::chrono::steady_clock::now() < end);
  gathering_ = was;
  if (gatheredNext_ < gathered_.size()) return false;
  clearGathered();
  return true;
}

// These three belong together. Keys left behind would stop a text from being queued again, and an
// old position would skip the first texts of the next queue.
void PagePainter::clearGathered() {
  gathered_.clear();
  gatheredKeys_.clear();
  gatheredNext_ = 0;
}

int PagePainter::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
  auto* font = reinterpret_cast<PageFont*>(hFont);
  if (font == nullptr || text == nullptr) return 0;
  // Rounded up because litehtml works in whole pixels: a word 20.1 wide gets 21, so its box is not
  // narrower than the word.
  return int(std::ceil(measure(*font, text)));
}

// Draws one run on a single line at the place litehtml gave it. Underline and strike-through come
// from the decoration bits that create_font stored in the PageFont; the colour comes with each
// call.
void PagePainter::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                            litehtml::web_color color, const litehtml::position& pos) {
  auto* font = reinterpret_cast<PageFont*>(hFont);
  if (font == nullptr || text == nullptr || *text == 0) return;
  gfx::TextAttributes attributes;
  attributes.font = font->font;
  attributes.foregroundColor = colorOf(color);
  if (font->decoration & litehtml::font_decoration_underline) {
    attributes.underlineStyle = gfx::UnderlineStyle::Single;
  }
  if (font->decoration & litehtml::font_decoration_linethrough) {
    attributes.strikethroughStyle = gfx::UnderlineStyle::Single;
  }
  auto string = gfx::AttributedString::attributedStringWithString_attributes(String(text), attributes);
  auto layout = gfx::TextLayout::layoutWithAttributedString_size_maximumLines(string, Size{}, 1);
  if (!layout || layout->lines().empty()) return;
  // litehtml places the box; the baseline sits at the font's ascent in it.
  const double ascent = layout->lines()[0].ascent;
  // Must round the same way as create_font, whose ascent litehtml used to place the box. With a
  // box ascent of 15 and a line ascent of 14 the layout is drawn 1 below pos.y, which puts the
  // baseline where the box expects it.
  const double boxAscent = gfx::TextLayout::usesFixedMetrics() ? std::ceil(font->font->pointSize())
                                                               : std::ceil(font->font->ascender());
  layout->drawAtPoint(contextOf(hdc), Point{double(pos.x), pos.y + boxAscent - ascent});
}

// CSS sets 96 pixels to 72 points, so 12 points are 16 pixels; 10 points are 13.33 and round to
// 13.
int PagePainter::pt_to_px(int pt) const { return int(std::lround(pt * 96.0 / 72.0)); }

void PagePainter::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
  auto& ctx = contextOf(hdc);
  // An image marker takes the place of the usual shape. While the image has not arrived, nothing
  // is drawn in its stead.
  if (!marker.image.empty()) {
    const auto it = images_.find(resolve(marker.image.c_str(), marker.baseurl));
    if (it != images_.end() && it->second) ctx.drawImageInRect(it->second, rectOf(marker.pos));
    return;
  }
  ctx.saveGState();
  ctx.setFillColor(colorOf(marker.color));
  ctx.setStrokeColor(colorOf(marker.color));
  const Rect r = rectOf(marker.pos);
  switch (marker.marker_type) {
    case litehtml::list_style_type_circle:
      ctx.setLineWidth(1);
      ctx.strokePath(*gfx::BezierPath::bezierPathWithOvalInRect(r));
      break;
    case litehtml::list_style_type_disc:
      ctx.fillEllipseInRect(r);
      break;
    case litehtml::list_style_type_square:
      ctx.fillRect(r);
      break;
    case litehtml::list_style_type_none:
      break;
    // Every marker type not named above ends up here and is drawn in decimal digits.
    default: {
      // Numbered lists: the number and a dot, right-aligned before the item.
      auto* font = reinterpret_cast<PageFont*>(marker.font);
      if (font != nullptr) {
        const std::string text = std::to_string(marker.index) + ".";
        const int w = text_width(text.c_str(), marker.font);
        litehtml::position p = marker.pos;
        // The right edge of the text stops 4 pixels before the right edge of the marker box: with
        // x 0, width 40 and text 15 wide, it starts at 21.
        p.x = marker.pos.x + marker.pos.width - w - 4;
        p.y = marker.pos.y - int(std::ceil(font->font->pointSize() * 0.5));
        // Undoes the saveGState above before leaving early. The return then skips the restore at
        // the end, so saves and restores stay paired.
        ctx.restoreGState();
        draw_text(hdc, text.c_str(), marker.font, marker.color, p);
        return;
      }
    }
  }
  ctx.restoreGState();
}

// Only notes the URL; the image arrives later through setImage. URLs that already have an entry,
// even a null one, are not asked for again.
void PagePainter::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) {
  const std::string url = resolve(src, baseurl);
  if (url.empty() || images_.count(url) != 0) return;
  wanted_.insert(url);
}

void PagePainter::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                                 litehtml::size& sz) {
  const auto it = images_.find(resolve(src, baseurl));
  if (it == images_.end() || !it->second) {
    // An image not yet there takes no room, so the page has to be laid out again once setImage has
    // delivered it, unless the page sets the size itself.
    sz.width = sz.height = 0;
    return;
  }
  sz.width = int(std::lround(it->second->size().width));
  sz.height = int(std::lround(it->second->size().height));
}

// Paints the colour first and the image over it, both clipped to the clip box, so tiles may start
// and end outside it.
void PagePainter::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
  auto& ctx = contextOf(hdc);
  ctx.saveGState();
  const Rect clip = rectOf(bg.clip_box);
  // The top-left corner's horizontal radius serves for all four corners.
  const double radius = bg.border_radius.top_left_x;
  if (radius > 0) {
    ctx.clipToPath(*gfx::BezierPath::bezierPathWithRoundedRect_cornerRadius(clip, radius));
  } else {
    ctx.clipToRect(clip);
  }
  if (bg.color.alpha > 0) {
    ctx.setFillColor(colorOf(bg.color));
    ctx.fillRect(clip);
  }
  if (!bg.image.empty()) {
    const auto it = images_.find(resolve(bg.image.c_str(), bg.baseurl.c_str()));
    // The size check also protects the tiling below: a width or height of 0 would divide by zero
    // and leave the loops without a step forward.
    if (it != images_.end() && it->second && bg.image_size.width > 0 && bg.image_size.height > 0) {
      const double w = bg.image_size.width, h = bg.image_size.height;
      const bool repeatX = bg.repeat == litehtml::background_repeat_repeat ||
                           bg.repeat == litehtml::background_repeat_repeat_x;
      const bool repeatY = bg.repeat == litehtml::background_repeat_repeat ||
                           bg.repeat == litehtml::background_repeat_repeat_y;
      double x0 = bg.position_x, y0 = bg.position_y;
      // Moves the start by whole tiles to the clip's left edge or less than one tile before it,
      // keeping the pattern in phase. With the clip at 0, tiles 10 wide and x0 at 25, ceil(2.5) is
      // 3 and x0 becomes -5; from -25 it becomes -5 as well.
      if (repeatX) x0 -= std::ceil((x0 - clip.origin.x) / w) * w;
      if (repeatY) y0 -= std::ceil((y0 - clip.origin.y) / h) * h;
      // Without repetition the end lies 1 past the start. Tile sizes are whole numbers of at least
      // 1, so the loop runs exactly once.
      const double x1 = repeatX ? clip.origin.x + clip.size.width : x0 + 1;
      const double y1 = repeatY ? clip.origin.y + clip.size.height : y0 + 1;
      for (double y = y0; y < y1; y += h) {
        for (double x = x0; x < x1; x += w) ctx.drawImageInRect(it->second, makeRect(x, y, w, h));
      }
    }
  }
  ctx.restoreGState();
}

void PagePainter::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                               const litehtml::position& p, bool) {
  auto& ctx = contextOf(hdc);
  // Each visible side is one filled bar in its own colour, whatever its line style. The bars span
  // the full edge and overlap at the corners, where the left and right ones, painted last, show on
  // top.
  auto side = [&](const litehtml::border& b, Rect r) {
    if (b.width <= 0 || b.style == litehtml::border_style_none || b.style == litehtml::border_style_hidden) {
      return;
    }
    ctx.setFillColor(colorOf(b.color));
    ctx.fillRect(r);
  };
  ctx.saveGState();
  side(borders.top, makeRect(p.x, p.y, p.width, borders.top.width));
  side(borders.bottom, makeRect(p.x, p.y + p.height - borders.bottom.width, p.width, borders.bottom.width));
  side(borders.left, makeRect(p.x, p.y, borders.left.width, p.height));
  side(borders.right, makeRect(p.x + p.width - borders.right.width, p.y, borders.right.width, p.height));
  ctx.restoreGState();
}

void PagePainter::set_base_url(const litehtml::tchar_t* base_url) {
  // A relative base builds on the current one, so the order of calls matters. A null or empty
  // value leaves the base alone.
  if (base_url != nullptr && *base_url != 0) baseURL_ = resolveURL(baseURL_, base_url);
}

// Works byte by byte in place, so the length stays the same. Capitalising touches only the first
// byte of the text passed in.
void PagePainter::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
  if (tt == litehtml::text_transform_uppercase) {
    for (auto& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  } else if (tt == litehtml::text_transform_lowercase) {
    for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  } else if (tt == litehtml::text_transform_capitalize && !text.empty()) {
    text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
  }
}

// Import happens in the middle of parsing and cannot wait, so the sheet must already be in sheets_
// under its resolved URL. A sheet that is not there reads as empty.
void PagePainter::import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) {
  const std::string full = resolve(url.c_str(), baseurl.c_str());
  const auto it = sheets_.find(full);
  text = it == sheets_.end() ? "" : it->second;
  // From here on litehtml resolves the imported sheet's own urls against that sheet's address, not
  // against the sheet that imported it.
  baseurl = full;
}

// This callback gets no drawing handle, so it uses context_, and without one it does nothing. Each
// clip saves a graphics state that del_clip must restore; clips_ counts those still open. The
// corner radii are not used: the clip is a plain rectangle.
void PagePainter::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) {
  if (context_ == nullptr) return;
  context_->saveGState();
  context_->clipToRect(rectOf(pos));
  ++clips_;
}

void PagePainter::del_clip() {
  // With no clip open there is no state of ours to restore; going on would pop one that another
  // method or the caller had saved.
  if (context_ == nullptr || clips_ == 0) return;
  context_->restoreGState();
  --clips_;
}

void PagePainter::get_client_rect(litehtml::position& client) const {
  client.x = 0;
  client.y = 0;
  client.width = int(viewport_.width);
  client.height = int(viewport_.height);
}

// What media queries are tested against: width and height follow the viewport, device-width and
// device-height the whole screen. The resolution of 96 agrees with the factor in pt_to_px.
void PagePainter::get_media_features(litehtml::media_features& media) const {
  media.type = litehtml::media_type_screen;
  media.width = int(viewport_.width);
  media.height = int(viewport_.height);
  media.device_width = int(screen_.width);
  media.device_height = int(screen_.height);
  media.color = 8;
  media.monochrome = 0;
  media.color_index = 256;
  media.resolution = 96;
}

// The same for every page; the page's own language setting is not consulted here.
void PagePainter::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
  language = "zh";
  culture = "zh-CN";
}

// Turns a point on the page into the id of a script-side element. The point is passed as both
// document and window coordinates. 0 means nothing was hit; it cannot be mistaken for an element,
// since the script numbers its nodes from 1.
int PagePainter::scriptIdAt(const litehtml::document::ptr& doc, int x, int y) {
  if (!doc || !doc->root()) return 0;
  // Climbs from the innermost element hit, because layout elements such as text runs carry no
  // attribute of their own. The first ancestor with data-qvid, written by the script's serialize,
  // is the nearest element the script knows.
  for (auto el = doc->root()->get_element_by_point(x, y, x, y); el; el = el->parent()) {
    if (const char* id = el->get_attr("data-qvid")) return std::atoi(id);
  }
  return 0;
}

}  // namespace pf::ui::web
