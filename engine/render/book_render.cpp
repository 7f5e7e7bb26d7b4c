/*
 * Draws a reader's page through an output system made for that one page, and answers measuring
 * questions from the same font engine. drawPage() sets the page state (reader, output, surface
 * format), paints the root box, then sends the page's boxes and lines down to single characters,
 * pictures and strokes, and clears most of that state at the end. Drawing and measuring each
 * remember which script slot they last selected, because both move the one selection inside the
 * font engine. Picture files are read whole for drawing, but only as far as needed for their size,
 * which is memoised.
 */
#include "engine/render/book_render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iterator>
#include <optional>

#include "base/log/log.h"
#include "engine/base/engine_records.h"
#include "engine/base/file_stamp.h"
#include "engine/base/text_utils.h"
#include "engine/base/zl_file.h"
#include "engine/document/base_label.h"
#include "engine/document/css_style.h"
#include "engine/document/elements.h"
#include "engine/document/engine_start.h"
#include "engine/document/page_model.h"
#include "engine/document/page_style.h"
#include "engine/formats/reader.h"
#include "engine/render/font_engine.h"
#include "engine/render/output_objects.h"
#include "engine/render/picture_size_memo.h"

namespace {

constexpr const char* kLogComponent = "output.render";

// Classes of pictures that are drawn bare: rare-character glyph pictures,
// covers, full-screen pictures, footnote markers, signatures and small
// inline pictures would all look wrong inside a photo frame.
constexpr const char* kUnframedClasses[] = {"rareFont", "frontCover", "qv-fullScreen",
                                            "qv-footnote", "signImg", "qv-smallImage"};

// This is a substring search in the class path, so the name may stand anywhere in it. An element
// without a label matches nothing.
bool classPathHas(const BaseElement* element, const char* name) {
  const BaseLabel* label = element->label();
  return label != nullptr && label->classPath().find(name) != std::string::npos;
}

// The character of a high surrogate element followed by its low surrogate;
// 0 for anything else.
uint32_t surrogatePairAt(const BaseElement* element, const BaseElement* next) {
  // Both elements must be text before the casts below are valid.
  if (element == nullptr || next == nullptr || element->kind() != ElementKindText ||
      next->kind() != ElementKindText) {
    return 0;
  }
  const unsigned short high = static_cast<const TextElement*>(element)->character();
  const unsigned short low = static_cast<const TextElement*>(next)->character();
  if (high < 0xD800 || high > 0xDBFF || low < 0xDC00 || low > 0xDFFF) return 0;
  // Each half carries ten bits above its base. For 0xD840 and 0xDC00 this gives 0x10000 + (0x40 <<
  // 10) + 0 = 0x20000.
  return 0x10000 + ((static_cast<uint32_t>(high) - 0xD800) << 10) + (low - 0xDC00u);
}

const CssStyle* styleOf(const BaseElement* element) {
  const BaseLabel* label = element->label();
  return label != nullptr ? label->style() : nullptr;
}

}  // namespace

namespace {

// Holds the installed renderer without owning it: nothing here deletes the pointer.
std::atomic<IBookRender*> gEngineBookRender{nullptr};

}  // namespace

// The previous renderer comes back to the caller, who can put it back later or dispose of it.
IBookRender* setEngineBookRender(IBookRender* render) { return gEngineBookRender.exchange(render); }

IBookRender* engineBookRender() {
  // The start runs before the load, so a renderer installed during it is the one returned.
  ensureEngineStarted();
  return gEngineBookRender.load();
}

namespace {

// The picture file open for reading, with its size; empty when it does not
// open, is empty, or exceeds kMaxPictureFileBytes.
qv_shared_ptr<ZLInputStream> openPictureFile(const std::string& path, int* size) {
  if (path.empty()) return qv_shared_ptr<ZLInputStream>();
  qv_shared_ptr<ZLInputStream> stream = ZLFile(path).openInputStream();
  if (stream.isNull() || !stream->open()) return qv_shared_ptr<ZLInputStream>();
  *size = stream->size();
  // On refusal the stream is closed here; on success it is handed over open, and the caller closes
  // it.
  if (*size <= 0 || *size > kMaxPictureFileBytes) {
    if (*size > kMaxPictureFileBytes) {
      QV_LOG_WARN(kLogComponent, "picture %s is %d bytes, over the limit; not drawn", path.c_str(), *size);
    }
    stream->close();
    return qv_shared_ptr<ZLInputStream>();
  }
  return stream;
}

// Reads from `stream` until `bytes` holds `wanted` bytes of content (or the
// stream ends), keeping one zero byte after the content. The content's length.
int readPictureBytes(ZLInputStream& stream, std::vector<uint8_t>* bytes, int wanted) {
  // A non-empty buffer ends in the extra zero, which is not content: 513 entries mean 512 bytes
  // already read, and reading goes on from there.
  int done = bytes->empty() ? 0 : static_cast<int>(bytes->size()) - 1;
  // Growing keeps the bytes of earlier steps, so the stream is never rewound. The extra entry is
  // room for the closing zero.
  bytes->resize(static_cast<size_t>(std::max(wanted, done)) + 1, 0);
  while (done < wanted) {
    const int n = stream.read(reinterpret_cast<char*>(bytes->data()) + done, wanted - done);
    if (n <= 0) break;
    done += n;
  }
  // After a short read this cuts the unused tail, so the size is again the content plus one.
  bytes->resize(static_cast<size_t>(done) + 1);
  bytes->back() = 0;
  return done;
}

// The size from the picture's header, read from one open stream: a little
// first (a PNG's or GIF's size is in its first bytes), more when the header
// reaches past that, as a JPEG's may behind its metadata, and all of it as a
// last resort. An archive entry is inflated only as far as needed.
void readPictureSize(const std::string& path, int* width, int* height) {
  *width = 0;
  *height = 0;
  int size = 0;
  qv_shared_ptr<ZLInputStream> stream = openPictureFile(path, &size);
  if (stream.isNull()) return;
  constexpr int kHeaderBytes[] = {512, 4 * 1024, 64 * 1024};
  std::vector<uint8_t> bytes;
  int read = 0;
  // The loop runs one step past the table, and that step asks for the whole file. A file of 3000
  // bytes is tried at 512 and then at min(4096, 3000) = 3000, where it ends because everything has
  // been read.
  for (size_t step = 0; step <= std::size(kHeaderBytes); ++step) {
    const int wanted = step < std::size(kHeaderBytes) ? std::min(kHeaderBytes[step], size) : size;
    if (wanted <= read && step > 0) continue;
    read = readPictureBytes(*stream, &bytes, wanted);
    // Only `read` bytes are offered, so the closing zero is not taken for picture data.
    CQVSkiaOutputImage::imageSize(bytes.data(), read, width, height, 0);
    if ((*width > 0 && *height > 0) || read < wanted || read == size) break;  // found, or all read
    *width = 0;
    *height = 0;
  }
  // A header that yields only one usable side counts as unreadable, so callers see either two
  // positive sizes or two zeros.
  if (*width <= 0 || *height <= 0) {
    *width = 0;
    *height = 0;
  }
  stream->close();
}

}  // namespace

bool readPictureFile(const std::string& path, std::vector<uint8_t>* bytes, int limit) {
  bytes->clear();
  int size = 0;
  qv_shared_ptr<ZLInputStream> stream = openPictureFile(path, &size);
  if (stream.isNull()) return false;
  // A negative limit, the default, means the whole file; a limit at or above the file's size does
  // too.
  readPictureBytes(*stream, bytes, limit >= 0 && limit < size ? limit : size);
  stream->close();
  // A short read leaves the content shorter; the decoder refuses what it cannot use.
  return true;
}

CBookRender::CBookRender() : fontEngine_(new CQVFontEngine()) { fontEngine_->initialize(); }

// The output system goes first and the font engine is terminated before it is deleted. drawPage()
// normally leaves `output_` null, and deleting null does nothing.
CBookRender::~CBookRender() {
  delete output_;
  output_ = nullptr;
  if (fontEngine_ != nullptr) {
    fontEngine_->terminate();
    delete fontEngine_;
    fontEngine_ = nullptr;
  }
}

IQVOutputSystem* CBookRender::createOutput(int32_t kind, const __QV_SURFACE* surface) {
  IQVOutputSystem* system = nullptr;
  if (createOutputSystem(kind, surface, &system) != 0) return nullptr;
  return system;
}

int CBookRender::invert() const { return reader_ != nullptr && reader_->invertsBookColors() ? 1 : 0; }

// Outside drawPage() there is no reader, and -1 stands in for the colour.
int32_t CBookRender::pageTextColor() const { return reader_ != nullptr ? reader_->pageTextColor() : -1; }

int32_t CBookRender::pageBackgroundColor() const {
  return reader_ != nullptr ? reader_->pageBackgroundColor() : -1;
}

int CBookRender::drawPage(qv_shared_ptr<Reader> reader, const RenderContext* context, const CEBookParams* params,
                          int32_t pageIndex) {
  if (reader.isNull() || context == nullptr) return -1;
  if (pageIndex < 0 || pageIndex >= reader->pageCount()) return -1;
  std::vector<BasePage*>& pages = reader->pages();
  // The reader's page count and its page vector are checked separately, so a count larger than the
  // vector cannot lead to an index past its end.
  if (pages.empty() || static_cast<size_t>(pageIndex) >= pages.size()) return -1;
  BasePage* page = pages[static_cast<size_t>(pageIndex)];
  if (page == nullptr) return -1;

  currentPage_ = page;
  // A gallery page of -1 keeps the sub-page the page already shows. Any other value is stored in
  // the page itself, before drawing, because both the gallery drawing and the frame decision ask
  // for the current sub-page.
  if (params != nullptr && params->galleryPage != -1) page->setCurrentGallery(params->galleryPage);

  delete output_;
  output_ = createOutput(context->surfaceKind, context->surface);
  if (output_ == nullptr) return -1;
  // A surface the system cannot take would leave every later call drawing
  // nowhere while we answered success.
  if (!output_->attachSurface(context->surfaceKind, context->surface, 0, nullptr)) {
    QV_LOG_WARN(kLogComponent, "the page's surface could not be attached");
    delete output_;
    output_ = nullptr;
    return -1;
  }
  // drawPicture() decodes into this format, so that pictures match the surface they are drawn on.
  surfaceFormat_ = context->surface != nullptr ? context->surface->format : kQVSurfaceAlpha32;
  // A plain pointer is enough here: the `reader` argument holds its reference until the call
  // returns, and the field is cleared before that.
  reader_ = reader.get();
  output_->setRenderFlags(context->renderFlags);
  output_->setGamma(context->gamma);
  // Saved before any clipping, so that the restore at the end undoes the page's clip.
  IQVOutputRegion* saved = output_->saveClip();

  if (CssStyle* root = reader->rootStyle(); root != nullptr) {
    PageStyle* pageStyle = sharedPageStyle();
    const __QV_BOX pageBox{0.0, 0.0, static_cast<double>(pageStyle->pageWidth()),
                           static_cast<double>(pageStyle->pageHeight())};
    // The root box is painted before the clip is set, so its background reaches the page's edges.
    // The flags ask for background (2) and borders (1) in one call, as no other box has to come
    // between them.
    drawStyleBox(pageBox, root, 2 | 1);
  }
  output_->clipRect(context->clipBox.left, context->clipBox.top, context->clipBox.right, context->clipBox.bottom, 1);
  drawPageContent(page);
  // Comes after the page's own content, so the sub-page lies on top of it.
  if (page->kind() == BasePage::KindGallery) drawGalleryPage(page);

  if (saved != nullptr) output_->restoreClip(saved);
  output_->detachSurface();
  delete output_;
  output_ = nullptr;
  // The next page gets a new output system with a new brush. If the style were remembered, a first
  // character with the same style would skip setting that brush's colour.
  textStyle_ = nullptr;
  textSlot_ = 0;
  reader_ = nullptr;
  // Drawing moved the font engine's selection away from the measured run.
  measureSlot_ = 0;
  return 0;
}

int CBookRender::drawPageContent(const BasePage* page) {
  if (page == nullptr) return -1;
  // Two passes over the same rectangles: with one pass, a later block's background could cover the
  // border of an earlier one.
  for (const RectInfo& rect : page->rects()) drawStyleBox(rect.box, rect.style, 2);
  for (const RectInfo& rect : page->rects()) drawStyleBox(rect.box, rect.style, 1);
  for (const qv_shared_ptr<PageLine>& line : page->lines()) drawLine(line.get());
  return 0;
}

int CBookRender::drawGalleryPage(const BasePage* page) {
  if (page == nullptr) return -1;
  const CGallaryPage* gallery = page->currentGalleryPage();
  if (gallery == nullptr) return -1;
  return drawPageContent(gallery);
}

int CBookRender::drawLine(const PageLine* line) {
  if (reader_ == nullptr || line == nullptr) return -1;
  // Marker elements live in the marker and not in the reader's list. They are drawn with framing
  // off, so a picture used as a marker gets no photo frame.
  if (const ListMarker* marker = line->marker(); marker != nullptr) {
    for (const BaseElement* element : marker->elements()) drawElement(element, 0);
  }
  const ElementList& elements = reader_->elements();
  const int64_t count = static_cast<int64_t>(elements.size());
  // The line's end index is inclusive and is held inside the element list: an end of 12 with 10
  // elements becomes 9.
  const int64_t last = std::min<int64_t>(line->endIndex(), count - 1);
  const BaseElement* lastDrawn = nullptr;
  for (int64_t i = std::max<int64_t>(line->startIndex(), 0); i <= last; ++i) {
    const BaseElement* element = elements[static_cast<size_t>(i)];
    // The look-ahead stops at the line's last element, so a surrogate pair is never joined across
    // two lines.
    const BaseElement* next = i < last ? elements[static_cast<size_t>(i + 1)] : nullptr;
    if (const uint32_t pair = surrogatePairAt(element, next)) {
      // A character outside the basic plane: drawn once, from its first unit.
      drawChar(styleOf(element), element, pair);
      lastDrawn = next;
      // Steps over the low half as well, which would otherwise be drawn a second time by itself.
      ++i;
      continue;
    }
    drawElement(element, 1);
    if (element != nullptr) lastDrawn = element;
  }
  if (line->hyphenated() && lastDrawn != nullptr) {
    // A character's top is its baseline (its bottom too), so the hyphen
    // sits on the line's baseline right after the last character.
    TextElement hyphen(u'-');
    // The hyphen borrows the label of the last element and is drawn with that element's style. As
    // a neutral character it then keeps the face already selected for that style.
    hyphen.setLabel(lastDrawn->label());
    hyphen.setLeft(lastDrawn->right());
    hyphen.setTop(lastDrawn->bottom());
    drawChar(styleOf(lastDrawn), &hyphen);
  }
  // Strokes come after the characters and pictures of the line, so they lie over them.
  drawDecorations(line);
  return 0;
}

int CBookRender::drawElement(const BaseElement* element, int framed) {
  if (element == nullptr) return -1;
  const CssStyle* style = styleOf(element);
  switch (element->kind()) {
    case ElementKindImage:
      return drawPicture(style, element, framed);
    case ElementKindText: {
      // White space the reader hides, and tabs (shown as a space), leave no
      // ink; a font would draw its missing-glyph box for a tab.
      const unsigned short c = static_cast<const TextElement*>(element)->character();
      if (element->isHiddenSpace() || c == 0x0009) return 0;
      return drawChar(style, element);
    }
    default:
      return 0;
  }
}

int32_t CBookRender::characterSlot(uint32_t c) {
  // Examples: 'A' and '7' give 2, U+4E2D gives 1, a comma gives 0, and a curly quote such as
  // U+201C also gives 0, being below 0x2E80. Characters outside the basic plane are all above that
  // bound and give 1.
  if (isAsciiLetter(c) || isAsciiDigit(c)) return 2;
  // Curly quotes are neutral: Chinese and English text both use them, and
  // the Chinese face sets them a full em wide, a gap inside English text.
  if (c >= 0x2E80 || c == 0x2026 || c == 0x2014) return 1;
  return 0;
}

int CBookRender::selectStyleFont(const std::vector<std::string>& families, double size, int32_t slot,
                                 int32_t style) {
  if (fontEngine_ == nullptr) return 0;
  std::string name;
  std::string path;
  // The slot's default face is used only when no family of the list is registered and the slot has
  // a default. Otherwise the font engine chooses from the list itself.
  if (fontEngine_->findRegisteredFamily(families, &name, &path) == 0 && slot >= 0 && slot <= 2) {
    const CQVFontEngine::DefaultSlot& fallback = fontEngine_->defaultSlot(slot);
    if (!fallback.family.empty()) return fontEngine_->selectFont(fallback.family, fallback.path, size, slot, style);
  }
  return fontEngine_->selectFontByFamilies(families, size, slot, style);
}

int CBookRender::drawChar(const CssStyle* style, const BaseElement* element, uint32_t codePoint) {
  if (element == nullptr || output_ == nullptr || reader_ == nullptr || fontEngine_ == nullptr) return -1;
  if (element->kind() != ElementKindText) return -1;
  const uint32_t c =
      codePoint != 0 ? codePoint : static_cast<const TextElement*>(element)->character();
  // Nothing to draw, and most faces would draw their missing-glyph box.
  if (c <= 0xFFFF && isInvisibleFormatChar(static_cast<unsigned short>(c))) return 0;
  // A neutral character keeps the face of the run it sits in; the first
  // character of a style takes the slot the script of its letter asks for.
  int32_t slot = characterSlot(c);
  // A null style never counts as the same, so text without a style goes through the selection
  // branch each time.
  const bool sameStyle = style == textStyle_ && style != nullptr;
  // A comma after a Latin letter of the same style keeps slot 2, and after an ideograph slot 1.
  // With no earlier character of the style to follow, it takes slot 1.
  if (slot == 0) slot = sameStyle && textSlot_ != 0 ? textSlot_ : 1;
  // Font and colour are set only when the style or the slot changes; the rest of the run reuses
  // them.
  if (!sameStyle || slot != textSlot_) {
    uint32_t color = 0;
    if (style != nullptr) {
      style->textColor(&color, pageTextColor(), invert());
      currentFontSize_ = style->fontSizePixels();
      // Style and slot are remembered only when the selection worked, so after a failure the next
      // character tries again.
      if (selectStyleFont(style->fontFamilies(), currentFontSize_, slot, style->fontFlags()) == 1) {
        textStyle_ = style;
        textSlot_ = slot;
      }
    }
    output_->brush()->setColor(color);
  }
  __QV_GLYPH_IMAGE glyph;
  int32_t left = 0;
  int32_t top = 0;
  // Glyphs are rendered at whole pixel sizes with the fraction dropped: 15.8 becomes 15.
  const int32_t pixelSize = static_cast<int32_t>(std::trunc(currentFontSize_));
  if (fontEngine_->renderGlyph(c, pixelSize, 1, 0, 0, &glyph, &left, &top) != 0) return -1;
  // The element's top is the baseline and y grows downwards, so the glyph's rise is subtracted:
  // baseline 100 with a rise of 12 puts the image's top edge at 88.
  output_->drawGlyph(&glyph, element->left() + left, element->top() - top);
  fontEngine_->releaseGlyph(&glyph);
  return 0;
}

int CBookRender::drawDecorations(const PageLine* line) {
  if (reader_ == nullptr || line == nullptr || output_ == nullptr) return -1;
  const ElementList& elements = reader_->elements();
  const int64_t count = static_cast<int64_t>(elements.size());
  const int64_t first = line->startIndex();
  const int64_t last = line->endIndex();
  if (last < first || first < 0 || first >= count) return 0;
  const __QV_BOX lineBox = line->box();
  int64_t i = first;
  // The walk goes from stroke to stroke, and not element by element, so one label gets one
  // continuous line. On a line of elements 10 to 20 whose label ends at 14, a stroke found at 12
  // covers 12 to 14 and the walk resumes at 15.
  while (i <= last && i < count) {
    const BaseElement* element = elements[static_cast<size_t>(i)];
    const BaseLabel* label = element != nullptr ? element->label() : nullptr;
    const CssStyle* style = label != nullptr ? label->style() : nullptr;
    const int decoration = style != nullptr ? style->textDecoration() : 0;
    if (decoration < 1 || decoration > 3) {
      ++i;
      continue;
    }
    // The stroke runs to the label's last element on this line. A label
    // still open (end -1) or one that ended before this element runs to the
    // line's end; either way the walk moves past the stroke.
    int64_t end = label->endIndex();
    if (end < i) end = last;
    end = std::min({end, last, count - 1});
    const BaseElement* endElement = elements[static_cast<size_t>(end)];
    // A null element at the end gives no right edge, so the stroke then spans just its first
    // element.
    if (endElement == nullptr) endElement = element;
    double y = 0.0;
    switch (decoration) {
      case 1: y = lineBox.top; break;
      case 2: y = lineBox.bottom; break;
      // Value 3 strikes through the text a quarter of the font size above the baseline: for a
      // baseline at 100 and a size of 20, at 95.
      default: y = element->top() - style->fontSizePixels() / 4.0; break;
    }
    uint32_t color = 0;
    // Strokes take the colour by the same rule as the characters, so they follow inverted colours
    // too.
    style->textColor(&color, pageTextColor(), invert());
    IQVOutputPen* pen = output_->pen();
    pen->setColor(color);
    pen->setWidth(2.0);
    pen->setStyle(1);
    IQVOutputPath* path = output_->createPath(nullptr);
    if (path != nullptr) {
      path->moveTo(element->left(), y);
      path->lineTo(endElement->right(), y);
      output_->strokePath(path);
      // The path belongs to the caller of createPath() and is deleted once stroked.
      delete path;
    }
    i = end + 1;
  }
  return 0;
}

bool CBookRender::isFootnote(const BaseElement* element) { return classPathHas(element, "qv-footnote"); }

bool CBookRender::inGalleryBox(const BaseElement* element) const {
  if (currentPage_ == nullptr || currentPage_->currentGalleryPage() == nullptr) return false;
  const __QV_BOX& box = currentPage_->galleryBox();
  // The picture's centre decides, so one that only reaches over the gallery box's edge is judged
  // by where its middle lies. A centre exactly on the edge counts as inside.
  const double x = (element->left() + element->right()) / 2.0;
  const double y = (element->top() + element->bottom()) / 2.0;
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

bool CBookRender::shouldFrame(const BaseElement* element) const {
  for (const char* name : kUnframedClasses) {
    if (classPathHas(element, name)) return false;
  }
  // Pictures inside the gallery box stay bare too, but only while the page has a current sub-page.
  return !inGalleryBox(element);
}

int CBookRender::drawPicture(const CssStyle* style, const BaseElement* element, int framed) {
  if (element == nullptr || reader_ == nullptr || output_ == nullptr) return -1;
  if (element->kind() != ElementKindImage) return -1;
  const auto* picture = static_cast<const ImageElement*>(element);
  std::vector<uint8_t> bytes;
  if (!readPictureFile(picture->src(), &bytes)) return -1;
  const __QV_BOX box{element->left(), element->top(), element->right(), element->bottom()};
  // The frame fills the picture's area as well as a rim around it, so it has to be painted before
  // the picture.
  if (framed == 1 && shouldFrame(element)) drawPictureFrame(box);
  const int width = static_cast<int>(std::fabs(box.width()));
  const int height = static_cast<int>(std::fabs(box.height()));
  // The length passed leaves out the zero byte that readPictureFile() adds after the content.
  IQVOutputImage* image =
      output_->createImage(bytes.data(), static_cast<int>(bytes.size() - 1), width, height, surfaceFormat_);
  if (image == nullptr) return -1;
  // The style's background colour is forced opaque by setting its top byte. Footnote markers are
  // left out and blend with the inverted page.
  if (invert() == 1 && style != nullptr && !isFootnote(element)) {
    // Night pages keep a picture on its own light backing: transparent
    // pictures drawn for white paper would vanish on black.
    fillBox(0xFF000000u | static_cast<uint32_t>(style->backgroundColor()), box, nullptr);
  }
  output_->drawImageInRect(image, &box, 1.0f, nullptr);
  output_->releaseImage(image);
  return 0;
}

// Paints a white mat one pixel beyond the box and a shadow three pixels wide around that. A box
// from 10 to 110 gets white from 9 to 111 and shadow from 6 to 114.
void CBookRender::drawPictureFrame(const __QV_BOX& box) {
  const double l = box.left - 1.0;
  const double t = box.top - 1.0;
  const double r = box.right + 1.0;
  const double b = box.bottom + 1.0;
  fillBox(0xFFFFFFFFu, {l, t, r, b}, nullptr);
  const double l3 = l - 3.0;
  const double t3 = t - 3.0;
  const double r3 = r + 3.0;
  const double b3 = b + 3.0;
  // Each side is a trapezoid between the outer and inner rectangles. Neighbours share a slanted
  // corner edge, so the four close the ring without overlapping.
  const __QV_POS top[4] = {{l3, t3}, {r3, t3}, {r, t}, {l, t}};
  // The two points after the corners give the direction of the gradient, from the inner edge
  // straight out to the outer one.
  drawShadowQuad(top, {l, t}, {l, t3});
  const __QV_POS right[4] = {{r3, t3}, {r3, b3}, {r, b}, {r, t}};
  drawShadowQuad(right, {r, t}, {r3, t});
  const __QV_POS bottom[4] = {{r3, b3}, {l3, b3}, {l, b}, {r, b}};
  drawShadowQuad(bottom, {l, b}, {l, b3});
  const __QV_POS left[4] = {{l3, b3}, {l3, t3}, {l, t}, {l, b}};
  drawShadowQuad(left, {l, t}, {l3, t});
}

void CBookRender::drawShadowQuad(const __QV_POS corners[4], const __QV_POS& axisStart, const __QV_POS& axisEnd) {
  // The gradient is confined to the quad by clipping. The old clip must come back afterwards, or
  // the next side would be drawn under this one's clip.
  IQVOutputRegion* saved = output_->saveClip();
  IQVOutputPath* path = output_->createPath(nullptr);
  if (path != nullptr) {
    path->moveTo(corners[0].x, corners[0].y);
    for (int i = 1; i < 4; ++i) path->lineTo(corners[i].x, corners[i].y);
    path->closeFigure();
    output_->clipPath(path, 1);
    // Half-transparent grey at the inner edge fades to half-transparent white at the outer one.
    // The stops live on the stack and serve only the fill call below.
    __QV_SHADING_STOP stops[2];
    stops[0].position = 0.0;
    stops[0].color = 0x80808080u;
    stops[1].position = 1.0;
    stops[1].color = 0x80FFFFFFu;
    __QV_SHADING shading;
    shading.start = axisStart;
    shading.end = axisEnd;
    shading.stops = stops;
    shading.stopCount = 2;
    output_->fillShading(&shading);
  }
  if (saved != nullptr) output_->restoreClip(saved);
  delete path;
}

// ---------------------------------------------------------------------------
// Fonts and measuring

int32_t CBookRender::registerFontFile(const char* family, const char* path, int32_t slot, int32_t replace) {
  if (fontEngine_ == nullptr) return -1;
  return fontEngine_->registerFont(family, path, slot, replace != 0);
}

int32_t CBookRender::registerFontReplacing(const char* family, const char* path, int32_t slot) {
  if (fontEngine_ == nullptr) return -1;
  return fontEngine_->registerFontReplacing(family, path, slot);
}

int32_t CBookRender::addLastResortFontFile(const char* path) {
  if (fontEngine_ == nullptr) return -1;
  // A null path counts as "not added" and is not passed on to the font engine.
  return path != nullptr ? fontEngine_->addLastResortFont(path) : 0;
}

int CBookRender::setDefaultFontSize(int32_t size) {
  currentFontSize_ = size;
  return 0;
}

int32_t CBookRender::selectFont(const std::vector<std::string>& families, int32_t size, int32_t slot, int32_t style) {
  if (fontEngine_ == nullptr) return 0;
  const int32_t selected = selectStyleFont(families, static_cast<double>(size), slot, style);
  measureFamilies_ = families;
  measureSize_ = size;
  measureStyle_ = style;
  // A failed selection stores 0, which makes followScript() do nothing until a later selectFont()
  // succeeds.
  measureSlot_ = selected == 1 ? slot : 0;
  return selected;
}

// After a run is selected with slot 1, measuring a Latin letter switches to slot 2. A following
// comma is neutral and is measured in slot 2 as well, until an ideograph switches back.
void CBookRender::followScript(uint32_t c) {
  const int32_t slot = characterSlot(c);
  if (measureSlot_ == 0 || slot == 0 || slot == measureSlot_) return;
  if (selectStyleFont(measureFamilies_, measureSize_, slot, measureStyle_) == 1) measureSlot_ = slot;
}

double CBookRender::charWidth(unsigned short c) {
  // drawChar() leaves no ink for these characters, so they must take no room either.
  if (isInvisibleFormatChar(c)) return 0.0;
  if (fontEngine_ == nullptr) return currentFontSize_;
  followScript(c);
  return fontEngine_->charWidth(c);
}

double CBookRender::codePointWidth(uint32_t c) {
  if (c <= 0xFFFF) return charWidth(static_cast<unsigned short>(c));
  if (fontEngine_ == nullptr) return currentFontSize_;
  // The whole code point is measured here, not its first surrogate unit as in the interface's
  // default.
  followScript(c);
  return fontEngine_->charWidth(c);
}

double CBookRender::glyphAscent(unsigned short c) {
  // Without a font engine the ascent is the full font size and the descent 0, so together they
  // still make one font size.
  if (fontEngine_ == nullptr) return currentFontSize_;
  followScript(c);
  return fontEngine_->glyphAscent(c);
}

double CBookRender::glyphDescent(unsigned short c) {
  if (fontEngine_ == nullptr) return 0.0;
  followScript(c);
  return fontEngine_->glyphDescent(c);
}

double CBookRender::leftBearing(unsigned short c, double fontSize) {
  // Truncation goes towards zero, so 1.8 becomes 1 and -1.8 becomes -1.
  return fontEngine_ != nullptr ? std::trunc(fontEngine_->leftBearing(c, fontSize)) : 0.0;
}

double CBookRender::rightBearing(unsigned short c, double fontSize) {
  return fontEngine_ != nullptr ? std::trunc(fontEngine_->rightBearing(c, fontSize)) : 0.0;
}

int CBookRender::imageSize(const std::string& path, int32_t* width, int32_t* height) {
  PictureSizeMemo& memo = PictureSizeMemo::shared();
  // The stamp is taken before the file is read and compared again afterwards, so a file replaced
  // in between does not leave its size under the wrong stamp. Without a stamp nothing is looked up
  // or kept, and each call reads the header.
  const std::optional<FileStamp> holder = holderStampOf(path);
  std::optional<PictureSizeMemo::Size> size;
  if (holder) size = memo.find(path, *holder);
  if (!size) {
    timespec readStart{};
    clock_gettime(CLOCK_REALTIME, &readStart);
    int w = 0;
    int h = 0;
    readPictureSize(path, &w, &h);
    // An unreadable picture gives 0 x 0, and that result is memoised like any other, which spares
    // repeated attempts on the same unchanged file.
    size = PictureSizeMemo::Size{w, h};
    // Kept only when the holder did not change while it was read.
    if (holder && holderStampOf(path) == holder) memo.keep(path, *holder, readStart, *size);
  }
  if (width != nullptr) *width = size->width;
  if (height != nullptr) *height = size->height;
  return 1;
}

int CBookRender::decodeImage(const std::string& path, int32_t width, int32_t height, void* pixels, int32_t format) {
  if (pixels == nullptr || width <= 0 || height <= 0 || (format != 2 && format != 3)) return 1;
  std::vector<uint8_t> bytes;
  if (!readPictureFile(path, &bytes)) return 1;
  CQVSkiaOutputImage image(bytes.data(), static_cast<int>(bytes.size() - 1), width, height, format, false);
  // Format 2 takes four bytes a pixel and format 3 two, so 100 x 50 needs 20000 or 10000 bytes.
  // The product is computed in 64 bits, as two large sides could overflow 32.
  const int64_t wanted = int64_t{width} * height * (format == 2 ? 4 : 2);
  void* decoded = image.pixels();
  // The copy needs an exact match in size, as the caller's buffer holds just `wanted` bytes.
  if (decoded != nullptr && image.byteSize() == wanted) {
    std::memcpy(pixels, decoded, static_cast<size_t>(wanted));
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Measuring for the readers

double CBookRenderMeasure::charWidth(unsigned short unit, double fontSize) {
  if (isInvisibleFormatChar(unit)) return 0.0;
  CQVFontEngine* fonts = render_ != nullptr ? render_->fontEngine() : nullptr;
  // The size is set on the shared font engine before each measurement, because the caller's size
  // may differ from the one last selected. If no font is selected or the size is refused, the
  // fixed measure answers instead.
  if (fonts == nullptr || !fonts->isSelected() || fonts->setSize(fontSize) != 1) {
    return FixedReaderMeasure().charWidth(unit, fontSize);
  }
  return fonts->charWidth(unit);
}

int CBookRenderMeasure::imageSize(const std::string& path, int32_t* width, int32_t* height) {
  // Without a renderer there is no decoder to ask, so the fixed measure supplies the size.
  if (render_ == nullptr) return FixedReaderMeasure().imageSize(path, width, height);
  return render_->imageSize(path, width, height);
}
