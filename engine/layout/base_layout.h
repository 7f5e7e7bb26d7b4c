// CBaseLayout: the line level of the block layout.
//
// Given a range of element indexes, an area and the current y, it places
// the elements of one line from left to right, gives each its box, works
// out the line's baseline and line box, and reports where the next line
// starts. Text runs, pictures inside text, pictures that stand alone
// between blocks, cover and full-screen pictures and list markers all pass
// through here; where an overflowing line breaks and how its space is
// distributed is decided by the line-breaking functions (line_breaking.h)
// on the line state kept here.
//
// Element boxes after placement: a character spans x .. x + advance with
// top and bottom both on the baseline; a picture spans its drawn rectangle
// with its bottom on the baseline.
//
// `topMode`: 0 at a page top (no leading above the line), 1 or 2 at a
// block's start, 3 for the next line of a run.
//
// Characters and pictures are measured through the page renderer; the font
// is selected again only when the style changes. A layout is used by one
// thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/qv_geometry.h"
#include "engine/layout/line_breaking.h"

class BaseElement;
class BaseReader;
class CssStyle;
class IBookRender;
class ImageElement;
class ListMarker;
class PageStyle;

// How a single-picture line was placed.
enum PagePictureKind : int32_t {
  kPagePictureNone = 0,
  kPagePictureBlock = 1,       // a picture standing alone between blocks
  kPagePictureFullScreen = 2,  // class path holds "qv-fullScreen"
  kPagePictureCover = 3,       // class path holds "frontCover"
};

class CBaseLayout {
 public:
  static constexpr double kEpsilon = 1e-4;

  // `render` measures and `pageStyle` gives the page size and margins for
  // pictures; null takes the application's. Neither is owned.
  CBaseLayout(BaseReader* reader, int32_t contentWidth, int32_t contentHeight, IBookRender* render,
              PageStyle* pageStyle);
  virtual ~CBaseLayout();
  CBaseLayout(const CBaseLayout&) = delete;
  CBaseLayout& operator=(const CBaseLayout&) = delete;

  // Lays out one line of first..last (or, with a marker, the marker's line).
  // 1 when a line was made, 0 when nothing fitted; *next is the first element
  // after the line. `y`, `lineBox` and `halfLeading` are in-out (the previous
  // line's box comes in); *pictureKind and *hyphen are set to 0 first.
  int32_t layoutLine(int32_t first, int32_t last, int32_t* next, ListMarker* marker, bool firstLine,
                     int32_t topMode, const __QV_BOX& area, bool countOnly, bool fullWidth, double* y,
                     __QV_BOX* lineBox, double* halfLeading, int32_t* pictureKind, bool* hyphen);

  // Places one line of `elements`; true when it took at least one element.
  bool fillLine(const ElementList& elements, int32_t first, int32_t last,
                int32_t* next, bool firstLine, int32_t topMode, const __QV_BOX& area,
                bool countOnly, bool fullWidth, double* y, __QV_BOX* lineBox, double* halfLeading,
                bool isMarker, bool* hyphen);

  // The display size of a picture for an available box (whole pixels, never
  // NaN: a picture without a natural size is 0 x 0).
  void scaleImage(const ImageElement* picture, const CssStyle* style, double availableWidth,
                  double availableHeight, bool fitHeight, double* width, double* height,
                  bool ignoreCssWidth);

  // A CJK ideograph advances by the font size (whole pixels); any other
  // character by the renderer's advance in the selected font.
  double charAdvance(unsigned short c, double fontSize);

  // 3 for a cover, 2 for a full-screen picture, 0 otherwise.
  static int32_t classifyPagePicture(const BaseElement* element);

  // Whether an overflowing element may stay on its line by squeezing.
  bool canSqueeze(const BaseElement* element, const CssStyle* style, const SqueezeGaps& gaps,
                  double overflow);
  // Ends the line before (or, alone on a full-width line, at) the
  // overflowing element `current`; see line_breaking.cpp.
  void breakLine(const ElementList& elements, int32_t first, int32_t current,
                 int32_t last, int32_t* next, const __QV_BOX& area, bool countOnly, bool keepAlone,
                 double elementBottom, int32_t alignment, double* lineBottom, bool* hyphen);
  // Moves the break into the word after it when the hyphenator allows.
  bool hyphenateWord(const ElementList& elements, int32_t* breakIndex, int32_t last,
                     const __QV_BOX& area, double* hyphenWidth);

  int32_t contentWidth() const { return contentWidth_; }
  int32_t contentHeight() const { return contentHeight_; }
  BaseReader* reader() const { return reader_; }
  IBookRender* render() const { return render_; }
  const CssStyle* currentStyle() const { return currentStyle_; }
  double fontSize() const { return fontSize_; }
  double lineHeight() const { return lineHeight_; }

 protected:
  // Makes `style` current: font size, line height and the renderer's font
  // (chosen for `sample`, the first character set in it).
  void useStyle(const CssStyle* style, unsigned short sample);
  double elementBottom(const BaseElement* element, const CssStyle* style, double y,
                       int32_t topMode, const __QV_BOX& area, const __QV_BOX& previousLine,
                       bool isMarker, double* advance, double* height);
  void alignBaseline(const ElementList& elements, int32_t first, int32_t upTo,
                     double baseline);
  int32_t placeBlockImage(int32_t index, const __QV_BOX& area, double x, double* y,
                          int32_t topMode, __QV_BOX* lineBox);
  double fitPageImage(ImageElement* picture, __QV_BOX* lineBox);
  double leftBearing(unsigned short c, double size);
  double rightBearing(unsigned short c, double size);
  double pageWidth() const;
  double pageHeight() const;
  __QV_BOX pageContentBox() const;

  int32_t contentWidth_ = 0;
  int32_t contentHeight_ = 0;
  BaseReader* reader_ = nullptr;
  const CssStyle* currentStyle_ = nullptr;
  double fontSize_ = 0.0;
  double lineHeight_ = 0.0;
  // The units of the line being filled: one per element index from the
  // line's first (a placeholder for an element that is passed over), so
  // that break entry k always belongs to element first + k; plus one
  // look-ahead unit at an overflow. Grows with the line.
  std::vector<unsigned short> lineText_;
  std::vector<char> breaks_;
  SqueezeGaps squeezeGaps_;
  // Element index -> width of the soft space placed after it on this line
  // (a word space that has no element, see BaseElement::spacing).
  std::map<int32_t, double> softSpaces_;
  IBookRender* render_ = nullptr;
  PageStyle* pageStyle_ = nullptr;
};
