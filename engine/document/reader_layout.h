// The two seams through which readers reach layout and measuring.
//
// Layout. BaseReader::layout builds one IReaderLayout per run from a
// ReaderLayoutRequest, lays the root label out, then finishes or (after a
// cancel) discards the pages. Unless a factory is installed with
// setReaderLayoutFactory() (tests hook in this way), the engine's block
// layout runs (CReaderBlockLayout, block_layout.h), which the application
// object names with setBlockLayoutFactory() when the engine starts.
//
// Measuring. Readers and layouts measure characters and pictures through
// IReaderMeasure. The application object installs the page renderer's
// measure (setReaderMeasure) when the engine starts; before that, and for
// tests that install it, FixedReaderMeasure uses fixed metrics (a full-width
// character is 1 em wide, any other 0.5 em) and knows no picture sizes
// (0 x 0, as the renderer answers for a picture it cannot read).
//
// Threads: the factory and the measure are installed once at start-up (or
// by a test before it reads anything) and read without a lock afterwards;
// a layout is driven by one thread while cancel() may come from another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/qv_geometry.h"

class BaseLabel;
class BasePage;
class BaseReader;
class ElementList;

struct ReaderLayoutRequest {
  BaseReader* reader = nullptr;                  // the reader being laid out
  ElementList* elements = nullptr;               // its element list
  std::vector<BasePage*>* pages = nullptr;        // pages are appended here; the reader owns them
  __QV_BOX pageBox;   // 0, 0, page width, page height
  __QV_BOX margins;   // left, top, right, bottom margin widths
  bool countOnly = false;  // pages are made for counting only
  // The layout may stop once pages 0..lastPage are final (-1: lay out all).
  int32_t lastPage = -1;
};

class IReaderLayout {
 public:
  virtual ~IReaderLayout();
  // Lays out `root` and everything under it, appending pages to the
  // request's page list. Returns early once cancelled.
  virtual void layoutLabel(BaseLabel* root) = 0;
  // May be called from another thread while layoutLabel() runs.
  virtual void cancel() = 0;
  virtual bool isCancelled() const = 0;
  // Completes the last pages; called after layoutLabel() unless cancelled.
  virtual void finishPages() = 0;
  // Whether layoutLabel() stopped because pages 0..lastPage were final: it
  // then reports itself cancelled, and the pages up to lastPage are whole.
  virtual bool stoppedAfterLastPage() const { return false; }
};

using ReaderLayoutFactory = IReaderLayout* (*)(const ReaderLayoutRequest& request);

// Installs the layout used from now on (null restores the block layout);
// returns the previous factory (null for the block layout).
ReaderLayoutFactory setReaderLayoutFactory(ReaderLayoutFactory factory);
// The engine's block layout lives above the readers, so the application
// object names its factory here when it starts; it is used whenever no other
// factory is installed. Until then a layout makes no pages.
void setBlockLayoutFactory(ReaderLayoutFactory factory);
// A new layout for one run; the caller deletes it. Never null.
IReaderLayout* createReaderLayout(const ReaderLayoutRequest& request);

class IReaderMeasure {
 public:
  virtual ~IReaderMeasure();
  // Advance of one UTF-16 unit at `fontSize` pixels.
  virtual double charWidth(unsigned short unit, double fontSize) = 0;
  // Pixel size of the picture file at a ZLFile path; both 0 when it cannot
  // be read. Returns 1.
  virtual int imageSize(const std::string& path, int32_t* width, int32_t* height) = 0;
};

// Fixed metrics for layout logic and tests.
class FixedReaderMeasure : public IReaderMeasure {
 public:
  double charWidth(unsigned short unit, double fontSize) override;
  int imageSize(const std::string& path, int32_t* width, int32_t* height) override;
};

// True for units set in a full em: CJK ideographs and punctuation, kana,
// Hangul, full-width forms and the ideographic space.
bool isFullWidthUnit(unsigned short unit);
// True for units of text set without spaces between words: the full-width
// units, the em dash and ellipsis that Chinese text uses, and the halves of
// supplementary characters (there, the rarer ideographs). A line break
// of the source between two of them is no word space, and justification
// may widen the gaps next to them.
bool isSpacelessTextUnit(unsigned short unit);

// Installs the measure used from now on (not owned; it must outlive every
// use); null restores the fixed metrics. Returns the previous one.
IReaderMeasure* setReaderMeasure(IReaderMeasure* measure);
// The measure in use; never null.
IReaderMeasure* readerMeasure();
