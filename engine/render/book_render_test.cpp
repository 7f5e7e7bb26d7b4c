/*
 * Draws pages built by hand through CBookRender and checks them in two ways: against golden
 * pictures, pixel by pixel, and against a record of what the renderer asked of its output system.
 * StyleSpec makes the styles, HandReader holds pages, labels and elements, Typesetter places
 * characters, addLine groups them by element index, and draw() hands the page to the renderer.
 * Fonts have to be registered before a run is laid out, and elements have to be in the reader
 * before a line can name their indexes. The Application's page style is shared by the tests:
 * StyleSpec::build() reads it and draw() changes its size.
 */
#include "engine/render/book_render.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/engine_records.h"
#include "engine/base/zl_zip_test_writer.h"
#include "engine/document/css_style.h"
#include "engine/document/element_labels.h"
#include "engine/document/elements.h"
#include "engine/document/image_label.h"
#include "engine/document/page_model.h"
#include "engine/document/page_style.h"
#include "engine/formats/reader.h"
#include "engine/interface/application.h"
#include "engine/render/font_engine.h"
#include "engine/render/output_objects.h"
#include "engine/render/test_image_writers.h"

namespace {

// Fonts are pinned by path so every machine draws the same glyphs.
const char* const kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The mixed-script test compares the current font's path with this whole string, suffix included,
// so registration and expectation have to use the same constant.
const char* const kCjkFont = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc#2";

// ---------------------------------------------------------------------------
// Styles made from declarations, the way the readers make them.

class StyleSpec {
 public:
  // Like the other setters, this writes into the value stored under its key and returns the
  // builder, so calls can be chained and a second call replaces the first.
  StyleSpec& fontPx(double px) {
    at(CSSKEY_FONT_SIZE).fontSize = {CSS_UNIT_PX, px};
    return *this;
  }
  // Unlike the other setters this one appends, so repeated calls build a list of families in call
  // order.
  StyleSpec& family(const std::string& name) {
    at(CSSKEY_FONT_FAMILY).fontFamilies.push_back(name);
    return *this;
  }
  StyleSpec& color(int rgb) {
    at(CSSKEY_COLOR).color = rgb;
    return *this;
  }
  StyleSpec& decoration(int kind) {
    at(CSSKEY_TEXT_DECORATION).textDecoration = kind;
    return *this;
  }
  StyleSpec& background(int rgb) {
    at(CSSKEY_BACKGROUND_COLOR).backgroundColor = rgb;
    return *this;
  }
  // The repeat is declared even when it is 0, while a size of 0 leaves the size undeclared. As the
  // tests below use them, repeat 1 is repeat-x, 2 repeat-y, 3 repeat and 4 no-repeat; size 1 is
  // cover and 2 is contain.
  StyleSpec& image(const std::string& path, int repeat, int size = 0) {
    at(CSSKEY_BACKGROUND_IMAGE).backgroundImage = path;
    at(CSSKEY_BACKGROUND_REPEAT).backgroundRepeat = repeat;
    if (size != 0) at(CSSKEY_BACKGROUND_SIZE).backgroundSize = size;
    return *this;
  }
  // Keyword position: vertical 1 center, 4 top, 5 bottom; horizontal 1 center, 2 left, 3 right.
  StyleSpec& position(int vertical, int horizontal) {
    _CssValue& v = at(CSSKEY_BACKGROUND_POSITION);
    v.backgroundPositionKind = 1;
    v.backgroundPositionVertical = vertical;
    v.backgroundPositionHorizontal = horizontal;
    return *this;
  }
  // Side 0 left, 1 top, 2 right, 3 bottom; style 1 dotted, 2 dashed, 3 solid.
  StyleSpec& border(int side, double px, int style, int rgb) {
    // The three tables are indexed by side and have to keep the same order as sideOf(), or a width
    // would be stored in one side's field under another side's key.
    static const CSSKEYTYPE widths[4] = {CSSKEY_BORDER_LEFT_WIDTH, CSSKEY_BORDER_TOP_WIDTH, CSSKEY_BORDER_RIGHT_WIDTH,
                                         CSSKEY_BORDER_BOTTOM_WIDTH};
    static const CSSKEYTYPE styles[4] = {CSSKEY_BORDER_LEFT_STYLE, CSSKEY_BORDER_TOP_STYLE, CSSKEY_BORDER_RIGHT_STYLE,
                                         CSSKEY_BORDER_BOTTOM_STYLE};
    static const CSSKEYTYPE colors[4] = {CSSKEY_BORDER_LEFT_COLOR, CSSKEY_BORDER_TOP_COLOR, CSSKEY_BORDER_RIGHT_COLOR,
                                         CSSKEY_BORDER_BOTTOM_COLOR};
    // Width, style and colour are three declarations with a value object each, and just the field
    // that belongs to the key is filled in. border(1, 2, 2, 0xFF0000) thus makes a top width of 2
    // px, a top style of dashed and a top colour of red.
    sideOf(at(widths[side]), side).width = {CSS_UNIT_PX, px};
    sideOf(at(styles[side]), side).style = style;
    sideOf(at(colors[side]), side).color = rgb;
    return *this;
  }
  StyleSpec& borders(double px, int style, int rgb) {
    // A later border() call can still change one side, because at() hands back the value that is
    // already there.
    for (int side = 0; side < 4; ++side) border(side, px, style, rgb);
    return *this;
  }
  // Top-left, top-right, bottom-right, bottom-left.
  StyleSpec& radii(double tl, double tr, double br, double bl) {
    at(CSSKEY_BORDER_TOP_LEFT_RADIUS).radiusTopLeft = {CSS_UNIT_PX, tl};
    at(CSSKEY_BORDER_TOP_RIGHT_RADIUS).radiusTopRight = {CSS_UNIT_PX, tr};
    at(CSSKEY_BORDER_BOTTOM_RIGHT_RADIUS).radiusBottomRight = {CSS_UNIT_PX, br};
    at(CSSKEY_BORDER_BOTTOM_LEFT_RADIUS).radiusBottomLeft = {CSS_UNIT_PX, bl};
    return *this;
  }

  // Makes a new style on each call, and the caller has to give it an owner, which here is
  // HandReader::own(). The page style is taken as it stands at this moment; the tests build their
  // styles before draw() sets the page size for the canvas.
  CssStyle* build() const {
    auto* style = new CssStyle();
    style->apply(&block_);
    style->applyPageStyle(*Application::instance()->pageStyle());
    return style;
  }

 private:
  // Finds the value for a key or creates it on first use, so a key has one value however many
  // setters touch it. position() relies on this to fill three fields of the same value.
  _CssValue& at(CSSKEYTYPE key) {
    auto found = block_.find(key);
    if (found != block_.end()) return *found->second;
    // The block keeps raw pointers. Each value is allocated on its own, so its address holds when
    // the vector grows; storing the values directly in the vector would leave the block with
    // dangling pointers.
    values_.push_back(std::make_shared<_CssValue>());
    block_[key] = values_.back().get();
    return *values_.back();
  }
  static CssBorder& sideOf(_CssValue& v, int side) {
    switch (side) {
      case 0: return v.borderLeft;
      case 1: return v.borderTop;
      case 2: return v.borderRight;
      default: return v.borderBottom;
    }
  }

  std::vector<std::shared_ptr<_CssValue>> values_;  // shared by copies of this style builder
  // Copying a builder copies these pointers as well: both copies then write into the same values
  // for keys set before the copy, while a key first set afterwards belongs to one of them. The
  // shared ownership above keeps the values alive when a temporary builder is copied into a test's
  // case table.
  CssBlock block_;
};

// ---------------------------------------------------------------------------
// A reader whose pages the test builds by hand.

class HandReader : public BaseReader {
 public:
  HandReader() : BaseReader("") {
    auto* body = new BodyLabel(0);
    // An end index of -1 marks a label that is still open. The body stays open for the life of the
    // reader unless a test closes it.
    body->setEndIndex(-1);
    labelStack_.push_back(body);
  }

  BaseLabel* body() const { return labelStack_.front(); }

  // Returns the pointer it was given, so a style can be built, handed over and passed to addRect()
  // in one expression.
  CssStyle* own(CssStyle* style) {
    storeOwnStyle("hand", style);
    return style;
  }
  void setRootStyle(CssStyle* style) { rootStyle_ = own(style); }
  void setColors(int32_t text, int32_t background, bool inverted) {
    pageTextColor_ = text;
    pageBackgroundColor_ = background;
    invertsBookColors_ = inverted;
  }

  // A label under `parent` (the body when null) with a style the reader owns.
  BaseLabel* addLabel(BaseLabel* label, CssStyle* style, BaseLabel* parent = nullptr) {
    // Without a parent the label goes directly under the body, which is how the tests here build
    // their trees.
    parent = parent != nullptr ? parent : body();
    label->setParent(parent);
    // The count is read before addChild(), so the index equals the label's place among its
    // siblings: 0 for the first child, 1 for the second.
    label->setChildIndex(parent->childCount());
    parent->addChild(label);
    // A label may be left without a style; Typesetter then takes the style of its parent.
    if (style != nullptr) label->setStyle(own(style));
    return label;
  }
  BaseLabel* span(const StyleSpec& spec, const char* className = nullptr) {
    // The number given to the span is the index the next element will get. Where a test makes two
    // spans before any character, both carry 0, and it is the label set on each element that tells
    // their characters apart.
    return addLabel(new SpanLabel(static_cast<int32_t>(elements_.size()), className, nullptr, nullptr), spec.build());
  }

  // A picture, the reader's from then on; answers its index.
  int32_t add(ImageElement* picture) {
    elements_.appendPicture(picture);
    return static_cast<int32_t>(elements_.size()) - 1;
  }
  TextElement* addCharacter(unsigned short unit) { return elements_.appendCharacter(unit); }
  BasePage* addPage() {
    pages_.push_back(new BasePage());
    return pages_.back();
  }
};

// Lays a run of characters out on a baseline with the renderer's metrics:
// a CJK ideograph takes the font size, anything else its advance.
struct Typesetter {
  CBookRender* render;
  HandReader* reader;

  // Returns the pen position after the run; `first`/`last` get the indexes.
  double run(BaseLabel* label, const std::u16string& text, double x, double baseline, int32_t* first = nullptr,
             int32_t* last = nullptr) {
    // The fallback goes up one level and no further, so either the label or its direct parent must
    // have a style.
    const CssStyle* style = label->style() != nullptr ? label->style() : label->parent()->style();
    const double size = style->fontSizePixels();
    for (char16_t c : text) {
      // Slots are those of registerTestFonts(): 2 for the Latin face, 1 for the CJK face. Whatever
      // characterSlot() answers other than 2 is measured in slot 1.
      const int32_t slot = CBookRender::characterSlot(c) == 2 ? 2 : 1;
      // charWidth() measures with the font selected last, so the selection is made anew for each
      // character; a run of mixed scripts would otherwise be measured in one face.
      render->selectFont(style->fontFamilies(), static_cast<int32_t>(size), slot, style->fontFlags());
      // Ideographs from U+4E00 to U+9FFF are not measured at all: at 20 px two of them starting at
      // 0 end at 40. Other advances are cut to whole pixels, so a run that starts on a whole pixel
      // keeps to whole pixels.
      const double advance = c >= 0x4E00 && c <= 0x9FFF ? std::trunc(size) : std::trunc(render->charWidth(c));
      TextElement* element = reader->addCharacter(c);
      element->setLabel(label);
      element->setLeft(x);
      element->setRight(x + advance);
      // Top and bottom both hold the baseline, so an element has no height of its own; the
      // vertical extent is given by the box of the line it is put in.
      element->setTop(baseline);
      element->setBottom(baseline);
      const auto index = static_cast<int32_t>(reader->elements().size()) - 1;
      // The first index is written just while it is negative. Callers start it at -1 and may pass
      // it to several runs of a line, and have to set it back to -1 before the next line. The last
      // index is overwritten by each character.
      if (first != nullptr && *first < 0) *first = index;
      if (last != nullptr) *last = index;
      x += advance;
    }
    // Running the same label again moves its end forward, which is how one span comes to cover
    // parts of two lines. A test that wants an open label has to set -1 after the last run.
    label->setEndIndex(static_cast<int32_t>(reader->elements().size()) - 1);
    return x;
  }
};

// Both indexes are inclusive, and the line asked for is the one at the current line count, so each
// call describes the next line of the page. The default right edge lies beyond the canvases used
// here.
qv_shared_ptr<PageLine> addLine(BasePage* page, int32_t first, int32_t last, double top, double bottom,
                                double right = 1000.0) {
  qv_shared_ptr<PageLine> line = page->lineAt(static_cast<int32_t>(page->lines().size()));
  line->setStartIndex(first);
  line->setEndIndex(last);
  line->setBox({0.0, top, right, bottom});
  return line;
}

// ---------------------------------------------------------------------------
// Pictures made in the test.

cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
  // Cairo may deliver the PNG in several pieces, so each is appended to what came before; a status
  // other than success would stop the writing.
  auto* out = static_cast<std::string*>(closure);
  out->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A 16 x 10 picture whose mirror images are told apart at a glance: a red
// field with a dark-blue bar along its left edge and a yellow square in its
// top-right corner.
std::string flagPicture(bool transparentField = false) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 10);
  cairo_t* cr = cairo_create(s);
  // A new ARGB surface starts fully transparent, so leaving out this paint is enough to get a
  // clear field with the bar and the square still opaque.
  if (!transparentField) {
    cairo_set_source_rgb(cr, 0.85, 0.2, 0.2);
    cairo_paint(cr);
  }
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.5);
  cairo_rectangle(cr, 0, 0, 4, 10);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1.0, 0.85, 0.0);
  // The square covers x 10 to 16 and y 0 to 5, the bar x 0 to 4. SizesAndDecoding reads pixel 0 as
  // blue and pixel 15 as yellow, so moving either shape breaks that test as well as the goldens.
  cairo_rectangle(cr, 10, 0, 6, 5);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::string bytes;
  cairo_surface_write_to_png_stream(s, appendPng, &bytes);
  cairo_surface_destroy(s);
  return bytes;
}

std::string writeTempFile(const std::string& name, const std::string& bytes) {
  // The process id keeps test programs that run at the same time from overwriting each other's
  // files. Removing the file is left to the caller.
  const std::string path = ::testing::TempDir() + "/book_render_" + std::to_string(::getpid()) + "_" + name;
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // its path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// ---------------------------------------------------------------------------
// A page buffer, filled with the kernel's background before drawing.

struct Canvas {
  Canvas(int w, int h, uint32_t fill) : pixels(static_cast<size_t>(w) * h, fill) {
    surface.width = w;
    surface.height = h;
    surface.format = kQVSurfaceOpaque32;
    surface.resolution = 132;
    // The surface points into this object's own vector, and the context points to this object's
    // surface. A copied canvas would still point at the original's, so canvases are made in place
    // and passed by reference.
    surface.pixels = pixels.data();
    context.surface = &surface;
    context.clipBox = {0.0, 0.0, static_cast<double>(w), static_cast<double>(h)};
  }
  // Rows follow each other without padding. The top byte is masked off, so comparisons see the
  // three colour channels alone.
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * surface.width + x] & 0xFFFFFF; }

  std::vector<uint32_t> pixels;
  __QV_SURFACE surface;
  RenderContext context;
};

// This changes the page style of the one Application, and the size stays in force after the test
// that set it.
void setPageSize(int w, int h) {
  PageStyle* style = Application::instance()->pageStyle();
  style->setPageWidth(w);
  style->setPageHeight(h);
}

// Returns what drawPage() answers: the tests expect 0 for a drawn page and -1 for a refused one. A
// gallery of -1 asks for no particular sub-page.
int draw(CBookRender& render, qv_shared_ptr<Reader> reader, Canvas& canvas, int page = 0, int gallery = -1) {
  setPageSize(canvas.surface.width, canvas.surface.height);
  CEBookParams params("", EBookTypeEpub);
  params.galleryPage = gallery;
  return render.drawPage(reader, &canvas.context, &params, page);
}

// Compares with testdata/render/<name>.png. A pixel counts as different when
// a channel differs by more than 40 (anti-aliasing of another FreeType
// build stays below that); at most 0.05% of the pixels may. On a mismatch or
// a missing golden the drawing is written beside it as <name>.actual.png.
// QV_UPDATE_GOLDENS=1 rewrites the goldens instead.
void expectGolden(const Canvas& canvas, const std::string& name) {
  const std::string dir = std::string(QV_TESTDATA) + "/render/";
  const std::string golden = dir + name + ".png";
  // Wraps the canvas memory without copying it, so the canvas has to outlive this surface. The
  // cast is there because cairo takes a writable pointer; here the surface is just read to write a
  // PNG. RGB24 ignores the top byte, as Canvas::at() does.
  cairo_surface_t* actual = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(canvas.pixels.data())), CAIRO_FORMAT_RGB24,
      canvas.surface.width, canvas.surface.height, canvas.surface.width * 4);
  const char* update = std::getenv("QV_UPDATE_GOLDENS");
  // Any value other than exactly "1" leaves the comparison on.
  if (update != nullptr && std::string(update) == "1") {
    EXPECT_EQ(cairo_surface_write_to_png(actual, golden.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(actual);
    return;
  }
  // For a missing file cairo returns a surface in an error state rather than null, so the status
  // has to be asked before the size or the data, and the surface can be destroyed in either case.
  cairo_surface_t* expected = cairo_image_surface_create_from_png(golden.c_str());
  bool same = false;
  std::string why = "no golden " + golden;
  if (cairo_surface_status(expected) == CAIRO_STATUS_SUCCESS) {
    const int w = cairo_image_surface_get_width(expected);
    const int h = cairo_image_surface_get_height(expected);
    // The sizes have to agree before the loop runs, since it uses the golden's width and height to
    // index the canvas.
    if (w != canvas.surface.width || h != canvas.surface.height) {
      why = "golden size " + std::to_string(w) + "x" + std::to_string(h);
    } else {
      cairo_surface_flush(expected);
      const unsigned char* data = cairo_image_surface_get_data(expected);
      const int stride = cairo_image_surface_get_stride(expected);
      int differing = 0;
      for (int y = 0; y < h; ++y) {
        // The golden's rows are stepped by cairo's stride, which is counted in bytes and may be
        // larger than four times the width.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
          const uint32_t a = canvas.at(x, y);
          const uint32_t b = row[x] & 0xFFFFFF;
          // Goes through the three colour bytes and stops at the first one that is too far off, so
          // a pixel counts once. A difference of 41 in one channel counts, a difference of 40 in
          // all three does not.
          for (int shift = 0; shift < 24; shift += 8) {
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 40) {
              ++differing;
              break;
            }
          }
        }
      }
      // One in 2000 is 0.05%, kept in whole numbers. A 240 x 80 canvas has 19200 pixels: 9
      // differing ones give 18000 and pass, 10 give 20000 and fail.
      same = differing * 2000 <= w * h;
      why = std::to_string(differing) + " pixels differ";
    }
  }
  cairo_surface_destroy(expected);
  if (!same) cairo_surface_write_to_png(actual, (dir + name + ".actual.png").c_str());
  cairo_surface_destroy(actual);
  EXPECT_TRUE(same) << name << ": " << why;
}

// ---------------------------------------------------------------------------
// An output system that records what it is asked to draw.

struct PathOp {
  char op;  // 'M' moveTo, 'L' lineTo, 'Q' quadTo (control, end), 'Z' close
  // Coordinates in x, y order: two numbers for 'M' and 'L', four for 'Q' with the control point
  // first, none for 'Z'. The end of a curve is therefore at v[2] and v[3].
  std::vector<double> v;
};

// Keeps the path's steps in call order, so that tests can look at single coordinates without
// drawing anything. RecordingOutput hands these out from createPath() and reads them back when a
// path is stroked or filled.
class RecordingPath : public CSkiaOutputPath {
 public:
  void moveTo(double x, double y) override { record('M', {x, y}); }
  void lineTo(double x, double y) override { record('L', {x, y}); }
  void quadTo(const __QV_POS& c, const __QV_POS& e) override { record('Q', {c.x, c.y, e.x, e.y}); }
  int closeFigure() override {
    record('Z', {});
    return 1;
  }
  std::vector<PathOp> ops;

 private:
  void record(char op, std::vector<double> v) { ops.push_back({op, std::move(v)}); }
};

// Keeps the settings the tests look at and drops the rest, such as caps, joins and the transform.
// The output system has one pen, which stays as it was last set until the renderer changes it.
class RecordingPen : public IQVOutputPen {
 public:
  void setWidth(double w) override { width = w; }
  void setColor(QVColor c) override { color = c; }
  void setStartCap(int) override {}
  void setEndCap(int) override {}
  void setMiterLimit(double) override {}
  void setJoin(int) override {}
  void setDash(const double* pattern, int count, double phase) override {
    // The pattern is copied, because the array belongs to the caller and may be gone when the test
    // looks at it.
    dash.assign(pattern, pattern + count);
    dashPhase = phase;
  }
  void setStyle(int s) override { style = s; }
  void setReserved(int) override {}
  void setTransform(const __QV_MATRIX*) override {}
  double width = 1.0;
  QVColor color = 0;
  int style = 1;
  std::vector<double> dash;
  double dashPhase = 0.0;
};

class RecordingBrush : public IQVOutputBrush {
 public:
  int kind() const override { return 0; }
  QVColor color() const override { return color_; }
  void setColor(QVColor c) override { color_ = c; }

 private:
  QVColor color_ = 0xFFFFFFFF;
};

// The pen as it was when the path was stroked. Keeping a reference to the pen instead would make
// each recorded stroke show the last settings.
struct Stroke {
  std::vector<PathOp> ops;
  double width;
  QVColor color;
  int style;
  // Empty unless the pen's style was 3.
  std::vector<double> dash;
};

struct Fill {
  std::vector<PathOp> ops;
  QVColor color;
};

struct Tile {
  __QV_BOX area;
  __QV_POS origin;
  int mode;
  double tileWidth;
  double tileHeight;
};

// What one page asked of its output system; outlives the system, which the
// renderer deletes after the page.
struct Recording {
  int attaches = 0;
  // Counts strokes, fills, pictures, glyphs, shadings and tilings. Clipping and attaching are left
  // out, so zero means that nothing was asked to appear on the page.
  int drawCalls = 0;
  // Compared with the restores to see that the clip is put back. A clip ended by discardClip()
  // counts as saved but not as restored, and would make the two differ.
  int saves = 0;
  int restores = 0;
  std::vector<Stroke> strokes;
  std::vector<Fill> fills;
  std::vector<__QV_BOX> images;
  std::vector<__QV_BOX> clipRects;
  std::vector<std::pair<__QV_POS, __QV_POS>> shadings;
  std::vector<Tile> tiles;
};

class RecordingOutput : public IQVOutputSystem {
 public:
  RecordingOutput(std::shared_ptr<Recording> rec, bool attachWorks)
      : rec_(std::move(rec)), attachWorks_(attachWorks) {}
  bool isAvailable() const override { return true; }
  bool attachSurface(int32_t, const __QV_SURFACE*, int32_t, const void*) override {
    // Counted before the answer is given, so a refused attach still shows up as one attempt.
    ++rec_->attaches;
    return attachWorks_;
  }
  bool detachSurface() override { return true; }
  int reservedA(int v) override { return v; }
  void reservedB() override {}
  void getResolution(double* x, double* y) const override { *x = *y = 96.0; }
  IQVOutputBrush* brush() override { return &brush_; }
  IQVOutputPen* pen() override { return &pen_; }
  void setRenderFlags(int32_t f) override { flags_ = f; }
  int32_t renderFlags() const override { return flags_; }
  int filtersImages() const override { return 0; }
  int antialiases() const override { return 0; }
  int textModeEnabled() const override { return 0; }
  int textMode() const override { return 0; }
  void setGamma(double) override {}
  double gamma() const override { return 1.0; }
  const void* surfaceExtra() const override { return nullptr; }
  // The path passed in is not copied: a new path starts empty here, even when the caller hands
  // over one to start from.
  IQVOutputPath* createPath(const IQVOutputPath*) override { return new RecordingPath(); }
  void strokePath(const IQVOutputPath* path) override {
    ++rec_->drawCalls;
    // The pen still holds its last pattern when the renderer goes back to a solid line. Recording
    // it just for style 3 keeps an earlier border's dashes out of a solid stroke.
    const std::vector<double> dash = pen_.style == 3 ? pen_.dash : std::vector<double>{};
    rec_->strokes.push_back({ops(path), pen_.width, pen_.color, pen_.style, dash});
  }
  void fillPath(const IQVOutputPath* path) override {
    ++rec_->drawCalls;
    rec_->fills.push_back({ops(path), brush_.color()});
  }
  IQVOutputRegion* saveClip() override {
    ++rec_->saves;
    // Each save makes a region that the renderer holds until it passes it to restoreClip() or
    // discardClip(), and both of those delete it.
    return new CSkiaOutputRegion();
  }
  void restoreClip(IQVOutputRegion* saved) override {
    ++rec_->restores;
    delete saved;
  }
  void discardClip(IQVOutputRegion* saved) override { delete saved; }
  __QV_BOX clipBounds() const override { return {}; }
  void clipPath(const IQVOutputPath*, int) override {}
  void clipRegion(const IQVOutputRegion*, int) override {}
  void clipRect(double l, double t, double r, double b, int) override {
    // Rectangles are the one kind of clip that is recorded; path and region clips are accepted and
    // ignored.
    rec_->clipRects.push_back({l, t, r, b});
  }
  IQVOutputRegion* createRegion() override { return new CSkiaOutputRegion(); }
  IQVOutputImage* createImage(const void* bytes, int length, int w, int h, int format) override {
    // Pictures are really decoded, unlike the drawing calls, so the renderer works with their true
    // sizes. Without pixels the object is deleted and null returned, which leaves the renderer
    // nothing to release.
    auto* image = new CQVSkiaOutputImage(bytes, length, w, h, format, false);
    if (image->pixels() == nullptr) {
      delete image;
      return nullptr;
    }
    return image;
  }
  void releaseImage(IQVOutputImage* image) override { delete image; }
  void drawImageAt(IQVOutputImage*, const __QV_POS*, float, const __QV_MATRIX*) override { ++rec_->drawCalls; }
  void drawImageInRect(IQVOutputImage*, const __QV_BOX* box, float, const __QV_MATRIX*) override {
    ++rec_->drawCalls;
    // The box is copied, since the pointer belongs to the renderer's call.
    rec_->images.push_back(*box);
  }
  void drawGlyph(const __QV_GLYPH_IMAGE*, double, double) override { ++rec_->drawCalls; }
  void fillShading(const __QV_SHADING* shading) override {
    ++rec_->drawCalls;
    rec_->shadings.push_back({shading->start, shading->end});
  }
  void tileImage(IQVOutputImage*, double tw, double th, const __QV_POS* origin, const __QV_BOX* area, int mode,
                 const __QV_MATRIX*) override {
    ++rec_->drawCalls;
    rec_->tiles.push_back({*area, *origin, mode, tw, th});
  }

 private:
  static std::vector<PathOp> ops(const IQVOutputPath* path) {
    // A path of another class, or a null one, gives an empty list, so a test sees a stroke without
    // steps instead of crashing here.
    const auto* recorded = dynamic_cast<const RecordingPath*>(path);
    return recorded != nullptr ? recorded->ops : std::vector<PathOp>{};
  }
  std::shared_ptr<Recording> rec_;
  bool attachWorks_;
  int32_t flags_ = 0;
  RecordingBrush brush_;
  RecordingPen pen_;
};

// A renderer that draws into recording systems and keeps the last page's record.
class RecordingRender : public CBookRender {
 public:
  explicit RecordingRender(bool attachWorks = true) : attachWorks_(attachWorks) {}
  // Null until the renderer has first asked for an output system. A draw refused before that point
  // leaves the earlier record in place.
  std::shared_ptr<Recording> last;

 protected:
  IQVOutputSystem* createOutput(int32_t, const __QV_SURFACE*) override {
    // A new record for each output system lets a test draw many pages with one renderer and still
    // count the calls of the last page alone.
    last = std::make_shared<Recording>();
    return new RecordingOutput(last, attachWorks_);
  }

 private:
  bool attachWorks_;
};

void registerTestFonts(CBookRender& render) {
  // The first number after the path is the slot: the CJK face goes into 1 and the Latin face into
  // 2, as Typesetter::run() expects.
  render.registerFontFile("Noto Serif CJK SC", kCjkFont, 1, 1);
  render.registerFontFile("DejaVu Sans", kLatinFont, 2, 1);
}

// One page whose body has the given root style, and nothing on it.
struct Book {
  // Both members point to the same reader. The shared pointer owns it and is what draw() takes;
  // the raw one gives the tests the HandReader methods and is valid as long as the book lives. The
  // raw one has to be declared first, because the other is initialised from it.
  Book() : reader(new HandReader()), shared(reader) {}
  HandReader* reader;
  qv_shared_ptr<Reader> shared;
};

StyleSpec textSpec(double px = 20.0) {
  StyleSpec spec;
  // The colour is given without alpha and turns up in recorded strokes as 0xFF202020.
  spec.fontPx(px).color(0x202020);
  return spec;
}

// ---------------------------------------------------------------------------
// Pages drawn and compared with goldens.

class RenderGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override { registerTestFonts(render); }
  CBookRender render;
};

TEST_F(RenderGoldenTest, UnderlineAcrossTwoLinesAndMixedScripts) {
  Book book;
  HandReader& r = *book.reader;
  Typesetter set{&render, &r};
  BasePage* page = r.addPage();
  BaseLabel* plain = r.span(textSpec());
  BaseLabel* underlined = r.span(textSpec().decoration(2).color(0x1030A0));

  int32_t first = -1, last = -1;
  double x = set.run(plain, u"Ag\u4E2D\u6587 ", 8, 30, &first);
  // Each run starts where the one before it ended, so the underline has to begin in the middle of
  // the line, after plain text of both scripts.
  x = set.run(underlined, u"under\u7EBF", x, 30);
  // The span goes on in the second line; the label covers both runs.
  BaseLabel* secondRun = underlined;
  const int32_t lineOneEnd = static_cast<int32_t>(r.elements().size()) - 1;
  addLine(page, first, lineOneEnd, 10, 36, 232);
  const int32_t lineTwoStart = static_cast<int32_t>(r.elements().size());
  // Going on with the same label moves its end index into the second line, so one decorated span
  // has to be drawn as two separate underlines.
  x = set.run(secondRun, u"\u4E0B\u5212line", 8, 64);
  set.run(plain, u" end", x, 64, nullptr, &last);
  addLine(page, lineTwoStart, last, 44, 70, 232);

  Canvas canvas(240, 80, 0xFFFFFFFF);
  ASSERT_EQ(draw(render, book.shared, canvas), 0);
  expectGolden(canvas, "underline_two_lines");
}

TEST_F(RenderGoldenTest, HyphenatedLine) {
  Book book;
  HandReader& r = *book.reader;
  Typesetter set{&render, &r};
  BasePage* page = r.addPage();
  BaseLabel* text = r.span(textSpec(22).color(0x803000));
  int32_t first = -1, last = -1;
  set.run(text, u"Typeset", 10, 32, &first, &last);
  // The hyphen is asked for by this flag alone; the line's elements are the seven letters of
  // "Typeset".
  addLine(page, first, last, 10, 40)->setHyphenated(true);
  // Without this reset the second run would leave the index at 0, and the second line would begin
  // at the first line's T instead of at element 7.
  first = -1;
  set.run(text, u"ting", 10, 66, &first, &last);
  addLine(page, first, last, 44, 72);

  Canvas canvas(140, 80, 0xFFFFFFFF);
  ASSERT_EQ(draw(render, book.shared, canvas), 0);
  expectGolden(canvas, "hyphenated_line");
}

TEST_F(RenderGoldenTest, InvertedColours) {
  const std::string flag = writeTempFile("flag_clear.png", flagPicture(true));
  Book book;
  HandReader& r = *book.reader;
  Typesetter set{&render, &r};
  r.setRootStyle(StyleSpec().background(0xFFFFFF).build());
  // The text is light, the background black and inversion on. The canvas below is filled with
  // black to match.
  r.setColors(0xE0E0E0, 0x000000, true);
  BasePage* page = r.addPage();
  // A pale block turns dark; black text turns white; the picture keeps a
  // white backing and the footnote marker none.
  page->addRect({6, 6, 154, 44}, r.own(StyleSpec().background(0xFFF4C0).build()));
  BaseLabel* text = r.span(textSpec(20).color(0x000000));
  int32_t first = -1, last = -1;
  set.run(text, u"Night \u591C", 12, 32, &first, &last);
  addLine(page, first, last, 8, 40);

  BaseLabel* pictureLabel =
      r.addLabel(new ImageLabel(static_cast<int32_t>(r.elements().size()), flag.c_str(), "", "qv-smallImage", "", ""),
                 StyleSpec().build());
  // The natural size is 16 x 10 and the box set below is 32 x 20, so the picture is drawn at twice
  // its size.
  auto* picture = new ImageElement(16, 10, flag.c_str(), "");
  picture->setLabel(pictureLabel);
  picture->setLeft(20);
  picture->setTop(56);
  picture->setRight(52);
  picture->setBottom(76);
  const int32_t pictureIndex = r.add(picture);
  BaseLabel* noteLabel = r.addLabel(
      new ImageLabel(static_cast<int32_t>(r.elements().size()), flag.c_str(), "", "qv-footnote", "", ""),
      StyleSpec().build());
  auto* note = new ImageElement(16, 10, flag.c_str(), "");
  note->setLabel(noteLabel);
  note->setLeft(80);
  note->setTop(56);
  note->setRight(112);
  note->setBottom(76);
  const int32_t noteIndex = r.add(note);
  // The seven characters take indexes 0 to 6, the picture 7 and the marker 8. One line holds both
  // pictures, which differ in the class of their labels, so the golden shows the two treatments
  // side by side.
  addLine(page, pictureIndex, noteIndex, 50, 80);

  Canvas canvas(160, 90, 0xFF000000);
  ASSERT_EQ(draw(render, book.shared, canvas), 0);
  expectGolden(canvas, "inverted_colours");
  std::remove(flag.c_str());
}

TEST_F(RenderGoldenTest, PictureFrameWithShadow) {
  const std::string flag = writeTempFile("flag_frame.png", flagPicture());
  Book book;
  HandReader& r = *book.reader;
  BasePage* page = r.addPage();
  BaseLabel* label = r.addLabel(
      new ImageLabel(0, flag.c_str(), "", nullptr, nullptr, nullptr), StyleSpec().build());
  auto* picture = new ImageElement(16, 10, flag.c_str(), "");
  picture->setLabel(label);
  picture->setLeft(20);
  picture->setTop(15);
  picture->setRight(84);
  picture->setBottom(55);
  const int32_t index = r.add(picture);
  addLine(page, index, index, 10, 60);

  // The grey fill lets both a white frame and a darker shadow stand out; on a white canvas the
  // frame could not be seen.
  Canvas canvas(104, 70, 0xFFD8D8D8);
  ASSERT_EQ(draw(render, book.shared, canvas), 0);
  expectGolden(canvas, "picture_frame");
  std::remove(flag.c_str());
}

TEST_F(RenderGoldenTest, DashedDottedAndRoundedBorders) {
  Book book;
  HandReader& r = *book.reader;
  BasePage* page = r.addPage();
  // Four boxes share the page: dashed and dotted borders on square corners above, solid borders on
  // rounded and filled boxes below.
  page->addRect({8, 8, 92, 52}, r.own(StyleSpec().borders(2, 2, 0xC02020).build()));
  page->addRect({104, 8, 188, 52}, r.own(StyleSpec().borders(3, 1, 0x2040C0).build()));
  page->addRect({8, 64, 92, 112},
                r.own(StyleSpec().background(0xD8F0D8).radii(14, 14, 14, 14).borders(3, 3, 0x208040).build()));
  // One square corner beside a radius longer than the side: the fitted
  // radii stay curves inside the box.
  page->addRect({104, 64, 188, 112},
                r.own(StyleSpec().background(0xF0E0C0).radii(0, 70, 8, 8).borders(2, 3, 0x805020).build()));

  Canvas canvas(196, 120, 0xFFFFFFFF);
  ASSERT_EQ(draw(render, book.shared, canvas), 0);
  expectGolden(canvas, "borders");
}

TEST_F(RenderGoldenTest, BackgroundPicturesInEachMode) {
  const std::string flag = writeTempFile("flag_bg.png", flagPicture());
  Book book;
  HandReader& r = *book.reader;
  BasePage* page = r.addPage();
  struct Box {
    StyleSpec spec;
  };
  std::vector<StyleSpec> specs(6);
  specs[0].image(flag, 1);                     // repeat-x
  specs[1].image(flag, 2);                     // repeat-y
  specs[2].image(flag, 3);                     // repeat
  specs[3].image(flag, 4).position(5, 3);      // no-repeat, bottom right
  specs[4].image(flag, 0, 2).position(4, 2);   // contain, top left
  specs[5].image(flag, 0, 1).position(1, 1);   // cover, centred
  for (int i = 0; i < 6; ++i) {
    // Three columns 66 apart and two rows 50 apart. Box 4, for example, stands in the second
    // column of the second row, at left 72 and top 56.
    const double left = 6 + (i % 3) * 66;
    const double top = 6 + (i / 3) * 50;
    // The thin solid border marks the edge of each 60 x 44 box, so the golden shows where a
    // picture sits in its box and where it is cut off.
    page->addRect({left, top, left + 60, top + 44}, r.own(specs[i].borders(1, 3, 0x909090).build()));
  }

  Canvas canvas(204, 106, 0xFFFFFFFF);
  ASSERT_EQ(draw(render, book.shared, canvas), 0);
  expectGolden(canvas, "background_pictures");
  std::remove(flag.c_str());
}

// ---------------------------------------------------------------------------
// What the renderer asks of the output system.

class RenderCallsTest : public ::testing::Test {
 protected:
  void SetUp() override { registerTestFonts(render); }
  // Can be used after a draw that got as far as making its output system. The next such draw
  // replaces the record, so a reference taken from here must not be kept across draws.
  Recording& out() { return *render.last; }
  RecordingRender render;
};

TEST_F(RenderCallsTest, RefusesMissingPagesAndSurfacesWithoutDrawing) {
  Book book;
  book.reader->addPage();
  Canvas canvas(20, 20, 0xFF123456);
  // A renderer with its real output system is needed here: a recording one does not touch the
  // pixels, and the check of the canvas below would then pass whatever happened.
  CBookRender plain;
  EXPECT_EQ(draw(plain, book.shared, canvas, 1), -1);   // index == page count
  EXPECT_EQ(draw(plain, book.shared, canvas, -1), -1);
  EXPECT_EQ(draw(plain, qv_shared_ptr<Reader>(), canvas, 0), -1);
  Canvas noPixels(20, 20, 0);
  noPixels.surface.pixels = nullptr;
  EXPECT_EQ(draw(plain, book.shared, noPixels, 0), -1);
  // Compares all 32 bits, alpha included, after the refusals; a background painted before the page
  // number was checked would show up here.
  for (uint32_t p : canvas.pixels) ASSERT_EQ(p, 0xFF123456u);
  // The same book and canvas with a page that exists are accepted, which shows that the refusals
  // came from the arguments.
  EXPECT_EQ(draw(plain, book.shared, canvas, 0), 0);
}

TEST_F(RenderCallsTest, FailedAttachIsAFailureAndDrawsNothing) {
  RecordingRender failing(false);
  Book book;
  // The root colour and the block give the renderer something to draw, so the count of zero below
  // means that it stopped at the failed attach.
  book.reader->setRootStyle(StyleSpec().background(0xFF0000).build());
  book.reader->addPage()->addRect({0, 0, 10, 10}, book.reader->own(StyleSpec().background(0x00FF00).build()));
  Canvas canvas(20, 20, 0xFFFFFFFF);
  EXPECT_EQ(draw(failing, book.shared, canvas), -1);
  ASSERT_NE(failing.last, nullptr);
  EXPECT_EQ(failing.last->attaches, 1);
  EXPECT_EQ(failing.last->drawCalls, 0);
}

TEST_F(RenderCallsTest, UnclosedDecoratedLabelFinishes) {
  Book book;
  HandReader& r = *book.reader;
  Typesetter set{&render, &r};
  BasePage* page = r.addPage();
  BaseLabel* plain = r.span(textSpec());
  BaseLabel* open = r.span(textSpec().decoration(2));
  int32_t first = -1, last = -1;
  double x = set.run(plain, u"ab", 0, 20, &first);
  set.run(open, u"cd", x, 20, nullptr, &last);
  // This has to come after the run, which closes the label at element 3. With -1 the renderer has
  // no end to stop at and must take the end of the line instead.
  open->setEndIndex(-1);  // a label the reader never closed
  addLine(page, first, last, 0, 26);
  Canvas canvas(100, 30, 0xFFFFFFFF);
  ASSERT_EQ(draw(render, book.shared, canvas), 0);
  ASSERT_EQ(out().strokes.size(), 1u);
  // The stroke runs from the label's first element to the line's end.
  const auto& ops = out().strokes[0].ops;
  EXPECT_DOUBLE_EQ(ops[0].v[0], r.elements()[2]->left());
  EXPECT_DOUBLE_EQ(ops[1].v[0], r.elements()[3]->right());
}

TEST_F(RenderCallsTest, DecorationsOnePerLineAtTheirPlaces) {
  Book book;
  HandReader& r = *book.reader;
  Typesetter set{&render, &r};
  BasePage* page = r.addPage();
  BaseLabel* plain = r.span(textSpec(16));
  BaseLabel* under = r.span(textSpec(16).decoration(2));
  int32_t a = -1, b = -1;
  double x = set.run(plain, u"xx", 0, 20, &a);
  x = set.run(under, u"ab", x, 20);
  const int32_t lineOneEnd = static_cast<int32_t>(r.elements().size()) - 1;
  addLine(page, a, lineOneEnd, 4, 24);
  const int32_t lineTwoStart = lineOneEnd + 1;
  // Elements 0 and 1 are plain, and the underlined span covers 2 and 3 on the first line and 4 and
  // 5 on the second. The overlined, struck and blinking letters follow as 6, 7 and 8.
  x = set.run(under, u"cd", 0, 50);
  const int32_t spanEnd = static_cast<int32_t>(r.elements().size()) - 1;
  BaseLabel* over = r.span(textSpec(16).decoration(1));
  x = set.run(over, u"e", x, 50);
  BaseLabel* through = r.span(textSpec(16).decoration(3));
  x = set.run(through, u"f", x, 50);
  BaseLabel* blink = r.span(textSpec(16).decoration(4));
  set.run(blink, u"g", x, 50, nullptr, &b);
  addLine(page, lineTwoStart, b, 34, 54);

  Canvas canvas(200, 60, 0xFFFFFFFF);
  ASSERT_EQ(draw(render, book.shared, canvas), 0);
  const auto& s = out().strokes;
  ASSERT_EQ(s.size(), 4u);  // underline on each line, overline, line-through; blink draws nothing
  const auto& e = r.elements();
  struct Expect {
    // The x values come from the elements and the y values mostly from the line's box: underlines
    // lie on its bottom at 24 and 54, and the overline on its top at 34. The line-through is
    // placed from the baseline, a quarter of the font size above it: 50 - 4 = 46.
    double x0, x1, y;
  } expected[] = {{e[2]->left(), e[3]->right(), 24},
                  {e[lineTwoStart]->left(), e[spanEnd]->right(), 54},
                  {e[spanEnd + 1]->left(), e[spanEnd + 1]->right(), 34},
                  {e[spanEnd + 2]->left(), e[spanEnd + 2]->right(), 50 - 16 / 4.0}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(s[i].ops[0].v[0], expected[i].x0);
    EXPECT_DOUBLE_EQ(s[i].ops[1].v[0], expected[i].x1);
    EXPECT_DOUBLE_EQ(s[i].ops[0].v[1], expected[i].y);
    EXPECT_DOUBLE_EQ(s[i].width, 2.0);
    EXPECT_EQ(s[i].color, 0xFF202020u);
  }
}

TEST_F(RenderCallsTest, BorderPensFollowStyleAndWidth) {
  Book book;
  HandReader& r = *book.reader;
  BasePage* page = r.addPage();
  // Each side gets its own width, style and colour, so a recorded stroke can be told from the
  // others. They come in the order top, right, bottom, left, and the side without width leaves no
  // stroke at all.
  StyleSpec spec;
  spec.border(1, 2, 2, 0xFF0000)   // top dashed 2px
      .border(2, 2, 1, 0x00FF00)   // right dotted 2px
      .border(3, 0, 3, 0x0000FF)   // bottom solid but 0 wide: not drawn
      .border(0, 4, 3, 0x000000);  // left solid 4px
  page->addRect({10, 10, 60, 40}, r.own(spec.build()));
  Canvas canvas(80, 50, 0xFFFFFFFF);
  ASSERT_EQ(draw(render, book.shared, canvas), 0);
  const auto& s = out().strokes;
  ASSERT_EQ(s.size(), 3u);  // top, right, left
  EXPECT_EQ(s[0].color, 0xFFFF0000u);
  EXPECT_EQ(s[0].style, 3);
  // For a 2 px pen, dashes are 6 long with gaps of 6, and dots are 2 long with gaps of 2. Both use
  // pen style 3 and differ in the pattern alone.
  EXPECT_EQ(s[0].dash, (std::vector<double>{6, 6}));
  EXPECT_EQ(s[1].style, 3);
  EXPECT_EQ(s[1].dash, (std::vector<double>{2, 2}));
  EXPECT_EQ(s[2].style, 1);
  EXPECT_DOUBLE_EQ(s[2].width, 4.0);
  // Square corners: the top runs the box's full width, half its width inside.
  EXPECT_DOUBLE_EQ(s[0].ops.front().v[0], 10.0);
  // A stroke is centred on its path, so the 2 px top border of a box that starts at 10 runs at 11
  // and covers 10 to 12.
  EXPECT_DOUBLE_EQ(s[0].ops.front().v[1], 11.0);
  EXPECT_DOUBLE_EQ(s[0].ops.back().v[0], 60.0);
  // The left side runs at left + 2, from bottom to top.
  EXPECT_DOUBLE_EQ(s[2].ops.front().v[0], 12.0);
  EXPECT_DOUBLE_EQ(s[2].ops.front().v[1], 40.0);
  EXPECT_DOUBLE_EQ(s[2].ops.back().v[1], 10.0);
}

TEST_F(RenderCallsTest, RadiiAreFittedToTheirBoxes) {
  Book book;
  HandReader& r = *book.reader;
  BasePage* page = r.addPage();
  // Radii that fit are filled as declared.
  page->addRect({0, 50, 100, 110}, r.own(StyleSpec().background(0x808080).radii(12, 12, 12, 12).build()));
  // A 42 x 42 box with 2px borders has a 40 x 40 inner box: four radii of
  // 30 overflow every side by 10 and are stroked as 20; the fill fits them
  // to the outer box, overflowing by 9, so 21.
  page->addRect({0, 0, 42, 42}, r.own(StyleSpec().background(0x808080).radii(30, 30, 30, 30).borders(2, 3, 0).build()));
  Canvas canvas(120, 120, 0xFFFFFFFF);
  ASSERT_EQ(draw(render, book.shared, canvas), 0);
  // Fills come in the order the boxes were added, so the first is the box whose radii fit. The
  // four strokes below all belong to the second box, since the first has no borders.
  ASSERT_EQ(out().fills.size(), 2u);
  EXPECT_EQ(out().fills[0].ops[0].op, 'M');
  // The outline starts on the left side, just below the top-left corner, so its y is the top plus
  // the radius. This is where the fitted radius can be read off directly.
  EXPECT_DOUBLE_EQ(out().fills[0].ops[0].v[1], 50.0 + 12.0);
  EXPECT_DOUBLE_EQ(out().fills[1].ops[0].v[1], 21.0);
  ASSERT_EQ(out().strokes.size(), 4u);
  const auto& top = out().strokes[0].ops;
  ASSERT_EQ(top.size(), 4u);
  // Borders run on their centre line, from 1 to 41 in this box. The top side begins inside the
  // corner's curve, at 1 + 5.86 = 6.86.
  EXPECT_NEAR(top[0].v[0], 1 + 0.293 * 20, 1e-9);
  EXPECT_NEAR(top[1].v[2], 1 + 20.0, 1e-9);  // end of the first curve
  // The straight part would reach from 21 to 21: with the radii fitted to 20 the two corner curves
  // meet in the middle of the side.
  EXPECT_NEAR(top[2].v[0], 41 - 20.0, 1e-9);
}

TEST_F(RenderCallsTest, RadiiNeverTurnNegative) {
  Book book;
  HandReader& r = *book.reader;
  BasePage* page = r.addPage();
  // A square corner beside one far longer than the box, and a negative
  // radius from a bad sheet.
  page->addRect({0, 0, 42, 42}, r.own(StyleSpec().background(0x808080).radii(0, 100, -6, 4).borders(2, 3, 0).build()));
  Canvas canvas(50, 50, 0xFFFFFFFF);
  ASSERT_EQ(draw(render, book.shared, canvas), 0);
  auto inside = [](const std::vector<PathOp>& ops) {
    for (const PathOp& op : ops) {
      for (size_t i = 0; i < op.v.size(); ++i) {
        // One pair of limits serves x and y alike, because the box is square and starts at 0.
        // Control points are checked too, and the tolerance allows for rounding.
        if (op.v[i] < -1e-9 || op.v[i] > 42 + 1e-9) return false;
      }
    }
    return true;
  };
  ASSERT_EQ(out().fills.size(), 1u);
  EXPECT_TRUE(inside(out().fills[0].ops));
  ASSERT_EQ(out().strokes.size(), 4u);
  for (const Stroke& s : out().strokes) EXPECT_TRUE(inside(s.ops));
}

TEST_F(RenderCallsTest, BackgroundColoursAndNightColours) {
  struct Case {
    int declared;  // -1 undeclared
    bool inverted;
    // An undeclared colour is still filled and gives the same result as a declared white: opaque
    // white normally and black when inverted. The page colours are the same in all cases, so the
    // inversion flag and the declaration alone make the difference.
    QVColor expected;
  } cases[] = {{0xFFFFFF, false, 0xFFFFFFFF}, {0xFFFFFF, true, 0xFF000000}, {0x123456, false, 0xFF123456},
               {-1, false, 0xFFFFFFFF},       {-1, true, 0xFF000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared);
    Book book;
    HandReader& r = *book.reader;
    r.setColors(0x000000, 0xFFFFFF, c.inverted);
    r.addPage()->addRect({0, 0, 10, 10}, r.own(StyleSpec().background(c.declared).build()));
    Canvas canvas(20, 20, 0xFFFFFFFF);
    ASSERT_EQ(draw(render, book.shared, canvas), 0);
    ASSERT_EQ(out().fills.size(), 1u);
    EXPECT_EQ(out().fills[0].color, c.expected);
  }
}

TEST_F(RenderCallsTest, BackgroundPictureGeometry) {
  const std::string flag = writeTempFile("flag_geometry.png", flagPicture());  // 16 x 10
  struct Case {
    const char* name;
    StyleSpec spec;
    bool tiled;
    __QV_BOX expected;  // the drawn rectangle or the tiled area
    int mode;
  };
  std::vector<Case> cases;
  // A 16 x 10 picture fits an 80 x 40 box 5 times across and 4 times down. Contain takes the
  // smaller factor, 4, and gives 64 x 40.
  cases.push_back({"contain in a 2:1 box", StyleSpec().image(flag, 0, 2).position(4, 2), false, {0, 0, 64, 40}, 0});
  // Cover takes the larger factor, 5, and gives 80 x 50. The rectangle passed on reaches 10 below
  // the box.
  cases.push_back({"cover", StyleSpec().image(flag, 0, 1).position(4, 2), false, {0, 0, 80, 50}, 0});
  // Of the 80 across, 16 are left over beside a picture 64 wide, so half of that, 8, goes on the
  // left.
  cases.push_back({"contain centred", StyleSpec().image(flag, 0, 2).position(1, 1), false, {8, 0, 72, 40}, 0});
  // The picture keeps its own size, so it starts at 80 - 16 = 64 and 40 - 10 = 30.
  cases.push_back({"no-repeat bottom right", StyleSpec().image(flag, 4).position(5, 3), false, {64, 30, 80, 40}, 0});
  // The tiled area is narrowed to what one row or column needs: 16 wide and the full height here,
  // the full width and 10 high for repeat-x.
  cases.push_back({"repeat-y", StyleSpec().image(flag, 2).position(4, 2), true, {0, 0, 16, 40}, 2});
  cases.push_back({"repeat-x", StyleSpec().image(flag, 1).position(4, 2), true, {0, 0, 80, 10}, 1});
  cases.push_back({"repeat", StyleSpec().image(flag, 3), true, {0, 0, 80, 40}, 3});
  // Repeat value 0 and no size or position: it has to tile the whole box, just like the explicit
  // repeat above.
  cases.push_back({"nothing declared", StyleSpec().image(flag, 0), true, {0, 0, 80, 40}, 3});
  // A colour and a picture: only the picture is drawn.
  cases.push_back({"colour and picture", StyleSpec().background(0xFF0000).image(flag, 4).position(4, 2), false,
                   {0, 0, 16, 10}, 0});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book book;
    HandReader& r = *book.reader;
    r.addPage()->addRect({0, 0, 80, 40}, r.own(c.spec.build()));
    Canvas canvas(90, 50, 0xFFFFFFFF);
    ASSERT_EQ(draw(render, book.shared, canvas), 0);
    const Recording& o = out();
    EXPECT_TRUE(o.fills.empty());
    __QV_BOX got;
    if (c.tiled) {
      ASSERT_EQ(o.tiles.size(), 1u);
      ASSERT_TRUE(o.images.empty());
      got = o.tiles[0].area;
      EXPECT_EQ(o.tiles[0].mode, c.mode);
      // The first tile starts in the corner of the tiled area and keeps the picture's natural
      // width.
      EXPECT_DOUBLE_EQ(o.tiles[0].origin.x, got.left);
      EXPECT_DOUBLE_EQ(o.tiles[0].origin.y, got.top);
      EXPECT_DOUBLE_EQ(o.tiles[0].tileWidth, 16.0);
    } else {
      ASSERT_EQ(o.images.size(), 1u);
      ASSERT_TRUE(o.tiles.empty());
      got = o.images[0];
    }
    EXPECT_DOUBLE_EQ(got.left, c.expected.left);
    EXPECT_DOUBLE_EQ(got.top, c.expected.top);
    EXPECT_DOUBLE_EQ(got.right, c.expected.right);
    EXPECT_DOUBLE_EQ(got.bottom, c.expected.bottom);
    EXPECT_EQ(o.saves, o.restores);
  }
  // A picture that cannot be read is skipped and leaves the clip alone.
  Book book;
  // The page is drawn all the same and the call answers 0; one unreadable picture must not fail a
  // page.
  book.reader->addPage()->addRect({0, 0, 80, 40}, book.reader->own(StyleSpec().image("/no/such.png", 3).build()));
  Canvas canvas(90, 50, 0xFFFFFFFF);
  ASSERT_EQ(draw(render, book.shared, canvas), 0);
  EXPECT_TRUE(out().tiles.empty());
  EXPECT_EQ(out().clipRects.size(), 1u);  // only the page's own clip
  std::remove(flag.c_str());
}

TEST_F(RenderCallsTest, PictureFramesAndNightBackings) {
  const std::string flag = writeTempFile("flag_frames.png", flagPicture());
  struct Case {
    const char* className;
    bool inGallery;
    bool inverted;
    bool framed;
    // Framed and backed are separate outcomes: inversion adds a backing to a plain picture without
    // taking its frame, while a full-screen picture or one in a gallery loses the frame. A
    // footnote marker at night gets neither.
    bool backed;
  } cases[] = {
      {"", false, false, true, false},
      {"qv-fullScreen", false, false, false, false},
      {"", true, false, false, false},
      {"", false, true, true, true},
      {"qv-footnote", false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.className) + (c.inGallery ? " gallery" : "") + (c.inverted ? " night" : ""));
    Book book;
    HandReader& r = *book.reader;
    r.setColors(0xFFFFFF, 0x000000, c.inverted);
    BasePage* page = r.addPage();
    BaseLabel* label =
        r.addLabel(new ImageLabel(0, flag.c_str(), "", c.className, nullptr, nullptr), StyleSpec().build());
    auto* picture = new ImageElement(16, 10, flag.c_str(), "");
    picture->setLabel(label);
    picture->setLeft(10);
    picture->setTop(10);
    picture->setRight(42);
    picture->setBottom(30);
    const int32_t index = r.add(picture);
    addLine(page, index, index, 5, 35);
    if (c.inGallery) {
      page->AddGallaryPage(new CGallaryPage(page));
      page->setKind(BasePage::KindGallery);
      // The gallery box reaches from 0, 0 to 50, 40 and holds the whole picture, which stays on
      // the page's own line; the sub-page added above is empty.
      page->setGalleryBox({0, 0, 50, 40}, 0);
    }
    Canvas canvas(60, 50, 0xFFFFFFFF);
    ASSERT_EQ(draw(render, book.shared, canvas), 0);
    const Recording& o = out();
    // A framed picture has four shaded strips, one for each side, and one white fill behind it.
    EXPECT_EQ(o.shadings.size(), c.framed ? 4u : 0u);
    size_t fills = (c.framed ? 1u : 0u) + (c.backed ? 1u : 0u);
    ASSERT_EQ(o.fills.size(), fills);
    if (c.framed) {
      EXPECT_EQ(o.fills[0].color, 0xFFFFFFFFu);
      // The picture starts at 10 and its white frame at 9. The top strip ends 3 above that, at 6.
      EXPECT_DOUBLE_EQ(o.fills[0].ops[0].v[0], 9.0);  // one pixel outside the picture
      EXPECT_DOUBLE_EQ(o.shadings[0].second.y, 6.0);  // the top strip fades over 3 pixels
    }
    if (c.backed) {
      // The backing is looked for at the end of the list because a framed picture's first fill is
      // the frame.
      EXPECT_EQ(o.fills.back().color, 0xFFFFFFFFu);  // the style's own (undeclared) white
    }
    ASSERT_EQ(o.images.size(), 1u);
    EXPECT_DOUBLE_EQ(o.images[0].right, 42.0);
    EXPECT_EQ(o.saves, o.restores);
  }
  std::remove(flag.c_str());
}

TEST_F(RenderCallsTest, GalleryPageDrawsItsCurrentSubPage) {
  Book book;
  HandReader& r = *book.reader;
  BasePage* page = r.addPage();
  page->setKind(BasePage::KindGallery);
  for (int i = 0; i < 2; ++i) {
    auto* sub = new CGallaryPage(page);
    // The two sub-pages differ in colour alone, so the single fill recorded below tells which of
    // them was drawn.
    sub->addRect({0, 0, 10, 10}, r.own(StyleSpec().background(i == 0 ? 0x111111 : 0x222222).build()));
    page->AddGallaryPage(sub);
  }
  Canvas canvas(20, 20, 0xFFFFFFFF);
  ASSERT_EQ(draw(render, book.shared, canvas, 0, 1), 0);
  EXPECT_EQ(page->currentGallery(), 1);  // the request moved the page on
  ASSERT_EQ(out().fills.size(), 1u);
  EXPECT_EQ(out().fills[0].color, 0xFF222222u);
}

TEST_F(RenderCallsTest, InvisibleFormatCharactersTakeNoRoomAndDrawNothing) {
  // A TXT book's hidden units and the variation selector after a symbol have
  // no glyph in the CJK face: measured or drawn, they must not become boxes.
  Book book;
  HandReader& r = *book.reader;
  Typesetter set{&render, &r};
  BasePage* page = r.addPage();
  int32_t first = -1, last = -1;
  const std::u16string text = u"\u4E2D\u200B\u200B\uFE0E\u00AD\uFEFF\u6587";
  // Two ideographs at 20 px make 40, so the five units between them must each measure 0.
  EXPECT_DOUBLE_EQ(set.run(r.span(textSpec()), text, 0, 20, &first, &last), 40.0);
  addLine(page, first, last, 0, 26);
  Canvas canvas(100, 30, 0xFFFFFFFF);
  ASSERT_EQ(draw(render, book.shared, canvas), 0);
  EXPECT_EQ(out().drawCalls, 2);  // the two ideographs
  CBookRenderMeasure measure(&render);
  // The measuring interface has to agree with the renderer, or a layout would leave gaps for
  // characters that are not drawn. The letter A shows that zero is not its answer to everything.
  EXPECT_EQ(measure.charWidth(0x200B, 20.0), 0.0);
  EXPECT_GT(measure.charWidth(u'A', 20.0), 0.0);
}

TEST_F(RenderCallsTest, EachScriptOfAMixedRunTakesItsOwnFace) {
  struct Case {
    std::u16string text;
    // The face that is current after the draw, and so the one used last; what is checked is the
    // end of each text. Commas, spaces and curly quotes follow the script before them, and a quote
    // standing alone takes the CJK face.
    const char* lastFace;
  } cases[] = {{u"\u4E2DA", kLatinFont},       {u"A\u4E2D", kCjkFont},
               {u"A, b", kLatinFont},           {u"\u4E2D, ", kCjkFont},
               // Curly quotes belong to the text around them.
               {u"said: \u201C", kLatinFont}, {u"\u4E2D\uFF1A\u201C", kCjkFont},
               {u"\u201C", kCjkFont}};
  for (const Case& c : cases) {
    Book book;
    HandReader& r = *book.reader;
    Typesetter set{&render, &r};
    BasePage* page = r.addPage();
    int32_t first = -1, last = -1;
    set.run(r.span(textSpec()), c.text, 0, 20, &first, &last);
    addLine(page, first, last, 0, 26);
    Canvas canvas(120, 30, 0xFFFFFFFF);
    ASSERT_EQ(draw(render, book.shared, canvas), 0);
    ASSERT_NE(render.fontEngine()->currentFont(), nullptr);
    EXPECT_EQ(render.fontEngine()->currentFont()->path, c.lastFace);
  }
}

// ---------------------------------------------------------------------------
// Pictures and measuring.

TEST(BookRenderPictures, SizesAndDecoding) {
  CBookRender render;
  const std::string flag = writeTempFile("flag_size.png", flagPicture());
  // Starting at -1 shows that the sizes were really written, also when the answer is 0.
  int32_t w = -1, h = -1;
  EXPECT_EQ(render.imageSize(flag, &w, &h), 1);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 10);
  // A missing file is also answered with 1, so a caller has to tell it from the size, which is set
  // to 0 x 0, and not from the return value.
  EXPECT_EQ(render.imageSize("/no/such/picture.png", &w, &h), 1);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);

  std::vector<uint32_t> pixels(16 * 10, 0xDEADBEEF);
  EXPECT_EQ(render.decodeImage(flag, 16, 10, pixels.data(), 2), 1);
  auto channel = [](uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
  // Blue is in the lowest byte and red in the third. The limits are loose around the drawn
  // colours: a blue of 0.5 is about 0x80, and a red of 0.1 about 0x1A.
  EXPECT_GT(channel(pixels[0], 0), 0x70);   // the blue bar
  EXPECT_LT(channel(pixels[0], 16), 0x30);
  EXPECT_GT(channel(pixels[15], 16), 0xF0);  // the yellow corner
  EXPECT_LT(channel(pixels[15], 0), 0x10);
  std::vector<uint32_t> wrong(16 * 10, 0xDEADBEEF);  // asked at a size it does not decode to
  EXPECT_EQ(render.decodeImage(flag, 16, 10, wrong.data(), 3), 1);
  // The call answered 1 although nothing was written, so the return value does not tell a filled
  // buffer from an untouched one.
  EXPECT_EQ(wrong[0], 0xDEADBEEFu);
  std::remove(flag.c_str());
}

TEST(BookRenderPictures, SizesComeFromTheHeaderWhereverItEnds) {
  CBookRender render;
  qvtest::JpegSpec spec;
  spec.width = 24;
  spec.height = 9;
  spec.pixels.assign(static_cast<size_t>(spec.width) * spec.height * 3, 0x80);
  const std::vector<uint8_t> plain = qvtest::encodeJpeg(spec);
  ASSERT_GT(plain.size(), 4u);
  // Two large metadata segments put the frame header past the first 64 KB.
  std::vector<uint8_t> padded(plain.begin(), plain.begin() + 2);
  for (int segment = 0; segment < 2; ++segment) {
    // A JPEG segment's length field has 16 bits, so one segment cannot fill 64 KB by itself
    // together with its header. Two of 40000 bytes with their 4-byte headers move the rest back by
    // 80008.
    constexpr size_t kPayload = 40000;
    // The length field counts its own two bytes but not the marker, hence the + 2: 40002 is
    // written as 0x9C 0x42, high byte first.
    padded.insert(padded.end(), {0xFF, 0xEF, static_cast<uint8_t>((kPayload + 2) >> 8),
                                 static_cast<uint8_t>((kPayload + 2) & 0xFF)});
    padded.insert(padded.end(), kPayload, 0x20);
  }
  padded.insert(padded.end(), plain.begin() + 2, plain.end());
  for (const auto& bytes : {plain, padded}) {
    const std::string path =
        writeTempFile("sized.jpg", std::string(bytes.begin(), bytes.end()));
    // The same picture as an entry of a book's archive, inflated step by step.
    zltest::ZipEntry entry;
    entry.name = "OEBPS/sized.jpg";
    entry.data.assign(bytes.begin(), bytes.end());
    const std::string book = writeTempFile("sized.epub", zltest::buildZip({entry}));
    // A picture inside a book is named by the archive's path, a colon and the entry's name. Both
    // ways of reading have to give the same size, for the short file and for the padded one.
    for (const std::string& picture : {path, book + ":OEBPS/sized.jpg"}) {
      int32_t w = -1, h = -1;
      EXPECT_EQ(render.imageSize(picture, &w, &h), 1);
      EXPECT_EQ(w, 24) << picture << ", " << bytes.size() << " bytes";
      EXPECT_EQ(h, 9) << picture << ", " << bytes.size() << " bytes";
      std::vector<uint8_t> start;
      // The limit of 3 cuts the reading short, and the result still gets one zero byte after the
      // content, so it holds four bytes.
      ASSERT_TRUE(readPictureFile(picture, &start, 3));
      EXPECT_EQ(start, std::vector<uint8_t>({0xFF, 0xD8, 0xFF, 0}));
    }
    std::remove(path.c_str());
    std::remove(book.c_str());
  }
}

TEST(BookRenderPictures, OversizedFilesAreNotRead) {
  const std::string path = writeTempFile("huge.png", flagPicture());
  // A sparse file: the size is claimed, the disk is not used.
  ASSERT_EQ(::truncate(path.c_str(), kMaxPictureFileBytes + 1), 0);
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(readPictureFile(path, &bytes));
  EXPECT_TRUE(bytes.empty());
  // The same file cut down to 100 bytes is read, which shows that the size alone caused the
  // refusal.
  ASSERT_EQ(::truncate(path.c_str(), 100), 0);
  EXPECT_TRUE(readPictureFile(path, &bytes));
  EXPECT_EQ(bytes.size(), 101u);  // the content and one zero byte
  std::remove(path.c_str());
}

TEST(BookRenderFonts, ApplicationOwnsTheRendererAndSelectsAtThePageFontSize) {
  Application* app = Application::instance();
  // This renderer belongs to the Application and is shared, so it is not deleted here, and the
  // font registered below stays in it for later tests.
  auto* render = dynamic_cast<CBookRender*>(app->bookRender());
  ASSERT_NE(render, nullptr);
  PageStyle* style = app->pageStyle();
  style->setPageWidth(600);
  style->setCharsPerLine(20);
  // Read after the width and the characters per line are set, so that it is the size in force when
  // the font is registered.
  const double base = style->fontSize();
  render->registerFontFile("DejaVu Sans Test", kLatinFont, 2, 1);
  ASSERT_NE(render->fontEngine()->currentFont(), nullptr);
  // No selectFont() is called here: registering alone has to leave a current font, and at the
  // page's size.
  EXPECT_DOUBLE_EQ(render->fontEngine()->currentFont()->size, base);
}

TEST(BookRenderFonts, MeasuresThroughTheFontEngine) {
  CBookRender render;
  registerTestFonts(render);
  ASSERT_EQ(render.selectFont({"DejaVu Sans"}, 20, 2, 0), 1);
  const double m = render.charWidth(u'm');
  const double i = render.charWidth(u'i');
  EXPECT_GT(m, i);
  EXPECT_GT(render.glyphAscent(u'M'), 10.0);
  // Bearings come in whole pixels.
  render.selectFont({"Noto Serif CJK SC"}, 20, 1, 0);
  // U+3002 is the ideographic full stop, whose mark leaves blank room on its right, so the bearing
  // has to be above zero.
  const double bearing = render.rightBearing(0x3002, 20.0);
  EXPECT_EQ(bearing, std::trunc(bearing));
  EXPECT_GT(bearing, 0.0);
  // A run that names no font of ours measures each script in its own face,
  // the face it is drawn in.
  const double notoA = render.charWidth(u'A');
  ASSERT_EQ(render.selectFont({"DejaVu Sans"}, 20, 2, 0), 1);
  const double dejaVuA = render.charWidth(u'A');
  // The two faces have to give A different widths, or the check after the unknown family could not
  // tell which of them was used.
  ASSERT_NE(notoA, dejaVuA);
  // An unknown family is not a failure. The call still answers 1, and each character is then
  // measured in the registered face for its script.
  ASSERT_EQ(render.selectFont({"Unknown Family"}, 20, 1, 0), 1);
  EXPECT_DOUBLE_EQ(render.charWidth(0x4E2D), 20.0);
  EXPECT_DOUBLE_EQ(render.charWidth(u'A'), dejaVuA);
  // Measuring changes the current font: after the A the Latin face is selected, although slot 1
  // was asked for. Code that measures and then draws cannot count on the earlier selection.
  EXPECT_EQ(render.fontEngine()->currentFont()->path, kLatinFont);
  CBookRenderMeasure measure(&render);
  // The interface used for layout gives the same width as the renderer itself at the same size, so
  // text is placed as it will be drawn.
  EXPECT_DOUBLE_EQ(measure.charWidth(0x4E2D, 20.0), render.charWidth(0x4E2D));
}

}  // namespace
