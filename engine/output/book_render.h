// The page renderer: draws one laid-out page of a reader into a caller's
// pixel buffer, and is the engine's window on fonts and pictures.
//
// Drawing a page goes root style box, block rectangles (every background,
// then every border, so no background covers an earlier block's border),
// then each line: list marker, characters and pictures, the hyphen of a
// hyphenated line, and text decorations; a gallery page then draws its
// current sub-page the same way. Night colours are no mode of the renderer:
// it asks the reader whether the book's colours are inverted and hands that
// flag to the computed style's colour rules.
//
// Measuring (font selection, advances, bearings, picture sizes) goes to the
// font engine the renderer owns and to the picture decoder, for layout and
// the readers.
//
// Threads. One renderer serves the whole engine and keeps the state of the
// page being drawn in its fields and in the output system's one pen and
// brush: only one page may be drawn at a time, and measuring must not run
// while a page is drawn. The kernels serialise every engine call; the
// renderer takes no lock of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/qv_geometry.h"
#include "engine/base/qv_shared_ptr.h"
#include "engine/layout/reader_layout.h"
#include "engine/output/output_interfaces.h"

class BaseElement;
class BasePage;
class CEBookParams;
class CQVFontEngine;
class CssStyle;
class PageLine;
class Reader;

// What the engine interface hands over to draw one page.
struct RenderContext {
  int32_t surfaceKind = kQVSurfacePixelBuffer;  // for the output-system factory
  __QV_SURFACE* surface = nullptr;              // the caller's pixel buffer
  __QV_BOX clipBox;                             // all but the root box is clipped to it
  int32_t renderFlags = 14;
  double gamma = 1.0;
};

class IBookRender {
 public:
  virtual ~IBookRender() = default;

  // Draws page `pageIndex` of `reader`. 0 when drawn; -1 for a missing
  // reader or page, an index outside the pages, or a surface that cannot be
  // drawn into (then the buffer is untouched).
  virtual int drawPage(qv_shared_ptr<Reader> reader, const RenderContext* context, const CEBookParams* params,
                       int32_t pageIndex) = 0;
  // Font registration; -1 without a font engine.
  virtual int32_t registerFontFile(const char* family, const char* path, int32_t slot, int32_t replace) = 0;
  virtual int32_t registerFontReplacing(const char* family, const char* path, int32_t slot) = 0;
  // A face for characters no registered font has (see
  // CQVFontEngine::addLastResortFont). 1 added, 0 not, -1 without a font engine.
  virtual int32_t addLastResortFontFile(const char* path) = 0;
  // The font size measuring answers without a font engine. Returns 0.
  virtual int setDefaultFontSize(int32_t size) = 0;
  // Selects the font of a run for measuring: `slot` 2 for an ASCII letter
  // or digit, 1 for anything else. 1 when a font is selected. When the run
  // names no registered family, later measures of the run take each
  // script's default face (see characterSlot), matching what is drawn.
  virtual int32_t selectFont(const std::vector<std::string>& families, int32_t size, int32_t slot,
                             int32_t style) = 0;
  virtual double charWidth(unsigned short c) = 0;
  // The width of a character outside the Basic Multilingual Plane, which the
  // text holds as a surrogate pair; by default the width of the pair's first
  // unit.
  virtual double codePointWidth(uint32_t c) {
    return charWidth(c <= 0xFFFF ? static_cast<unsigned short>(c)
                                 : static_cast<unsigned short>(0xD800 + ((c - 0x10000) >> 10)));
  }
  virtual double glyphAscent(unsigned short c) = 0;
  virtual double glyphDescent(unsigned short c) = 0;
  // Blank before and after a character's ink, in whole pixels.
  virtual double leftBearing(unsigned short c, double fontSize) = 0;
  virtual double rightBearing(unsigned short c, double fontSize) = 0;
  // The pixel size of a picture file (a ZLFile path); both 0 when it cannot
  // be read or its header decoded. Returns 1.
  virtual int imageSize(const std::string& path, int32_t* width, int32_t* height) = 0;
  virtual int reserved() = 0;
  // Decodes a picture at width x height into `pixels`, which must hold
  // width x height pixels of `format` (2: 32-bit, 3: 16-bit); the buffer is
  // left alone when the decoded size differs. Returns 1.
  virtual int decodeImage(const std::string& path, int32_t width, int32_t height, void* pixels,
                          int32_t format) = 0;
};

// Picture files larger than this are not read: the decoder's pixel budget
// would refuse what they hold anyway, and a hostile book must not make us
// allocate its whole claimed size.
constexpr int64_t kMaxPictureFileBytes = int64_t{64} * 1024 * 1024;

// Reads a whole picture file (plain file or archive entry) into `bytes`,
// with one zero byte after the content; with `limit`, only its first `limit`
// bytes (and the zero). False, with `bytes` empty, when the file does not
// open, is empty, or exceeds kMaxPictureFileBytes.
bool readPictureFile(const std::string& path, std::vector<uint8_t>* bytes, int limit = -1);

class CBookRender : public IBookRender {
 public:
  CBookRender();
  ~CBookRender() override;
  CBookRender(const CBookRender&) = delete;
  CBookRender& operator=(const CBookRender&) = delete;

  int drawPage(qv_shared_ptr<Reader> reader, const RenderContext* context, const CEBookParams* params,
               int32_t pageIndex) override;
  int32_t registerFontFile(const char* family, const char* path, int32_t slot, int32_t replace) override;
  int32_t registerFontReplacing(const char* family, const char* path, int32_t slot) override;
  int32_t addLastResortFontFile(const char* path) override;
  int setDefaultFontSize(int32_t size) override;
  int32_t selectFont(const std::vector<std::string>& families, int32_t size, int32_t slot, int32_t style) override;
  double charWidth(unsigned short c) override;
  double codePointWidth(uint32_t c) override;
  double glyphAscent(unsigned short c) override;
  double glyphDescent(unsigned short c) override;
  double leftBearing(unsigned short c, double fontSize) override;
  double rightBearing(unsigned short c, double fontSize) override;
  int imageSize(const std::string& path, int32_t* width, int32_t* height) override;
  int reserved() override { return 0; }
  int decodeImage(const std::string& path, int32_t width, int32_t height, void* pixels, int32_t format) override;

  // The font engine; owned, never null.
  CQVFontEngine* fontEngine() const { return fontEngine_; }
  double currentFontSize() const { return currentFontSize_; }
  const BasePage* currentPage() const { return currentPage_; }

  // The default-slot class of a character: 2 for an ASCII letter or digit,
  // 1 for Chinese text (ideographs, kana, CJK and full-width punctuation,
  // the ellipsis and the em dash), 0 for a neutral character (spaces, Latin
  // punctuation, curly quotes, other letters) that keeps the run's face.
  static int32_t characterSlot(uint32_t c);

 protected:
  // Makes the output system for the page's surface; null when the surface
  // cannot be drawn into. Tests put their own systems in here.
  virtual IQVOutputSystem* createOutput(int32_t kind, const __QV_SURFACE* surface);

 private:
  // Page content.
  int drawPageContent(const BasePage* page);
  int drawGalleryPage(const BasePage* page);
  int drawLine(const PageLine* line);
  int drawElement(const BaseElement* element, int framed);
  // `codePoint`, when given, is drawn in place of the element's own unit (a
  // surrogate pair drawn as one character).
  int drawChar(const CssStyle* style, const BaseElement* element, uint32_t codePoint = 0);
  int drawDecorations(const PageLine* line);
  int drawPicture(const CssStyle* style, const BaseElement* element, int framed);
  bool shouldFrame(const BaseElement* element) const;
  bool inGalleryBox(const BaseElement* element) const;
  void drawPictureFrame(const __QV_BOX& box);
  void drawShadowQuad(const __QV_POS corners[4], const __QV_POS& axisStart, const __QV_POS& axisEnd);
  static bool isFootnote(const BaseElement* element);
  // Selects a run's font: the first registered family of the list, or when
  // the book names none we have, the default face of the character's slot.
  int selectStyleFont(const std::vector<std::string>& families, double size, int32_t slot, int32_t style);
  // Before measuring `c`: a letter of the other script than the measured
  // run's switches to its slot's face, as drawing does.
  void followScript(uint32_t c);

  // Box backgrounds and borders (book_render_box.cpp).
  int drawStyleBox(const __QV_BOX& box, const CssStyle* style, int what);
  void fillBox(QVColor color, const __QV_BOX& box, const IQVOutputPath* path);
  IQVOutputPath* roundedBoxPath(const __QV_BOX& box, const CssStyle* style);
  int drawBackgroundImage(const CssStyle* style, const __QV_BOX& box, const IQVOutputPath* path);
  void positionBackground(__QV_BOX* rect, const __QV_BOX& box, const CssStyle* style, bool resolveLengths) const;
  void drawBorders(const CssStyle* style, const __QV_BOX& box);
  void setupBorderPen(int side, IQVOutputPen* pen, const CssStyle* style) const;

  // The reader's colour state for the page being drawn.
  int invert() const;
  int32_t pageTextColor() const;
  int32_t pageBackgroundColor() const;

  IQVOutputSystem* output_ = nullptr;
  CQVFontEngine* fontEngine_ = nullptr;
  double currentFontSize_ = 12.0;
  const CssStyle* textStyle_ = nullptr;
  const BasePage* currentPage_ = nullptr;
  int32_t surfaceFormat_ = kQVSurfaceAlpha32;
  // The slot class the selected text font was chosen for (see characterSlot).
  int32_t textSlot_ = 0;
  // The reader of the page being drawn; null outside drawPage.
  Reader* reader_ = nullptr;
  // The run layout measures: what selectFont was last asked for, so that
  // measuring follows a change of script inside the run the way drawing does.
  std::vector<std::string> measureFamilies_;
  double measureSize_ = 0.0;
  int32_t measureStyle_ = 0;
  int32_t measureSlot_ = 0;
};

// Measuring for the readers and layouts through the renderer's fonts and
// picture decoder, for installation with setReaderMeasure().
class CBookRenderMeasure : public IReaderMeasure {
 public:
  explicit CBookRenderMeasure(CBookRender* render) : render_(render) {}
  // The advance in the selected font at `fontSize`.
  double charWidth(unsigned short unit, double fontSize) override;
  int imageSize(const std::string& path, int32_t* width, int32_t* height) override;

 private:
  CBookRender* render_;
};
