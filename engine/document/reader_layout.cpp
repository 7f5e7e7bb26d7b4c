/*
 * Keeps the process-wide hooks that pick the layout and the text measure, with a fallback behind
 * each so that a lookup gives an object even before anything is installed. A layout request tries
 * the installed factory, then the block layout, then a layout that makes no pages. Measuring falls
 * back to one shared object with fixed metrics, whose widths come from the unit ranges below. The
 * hooks are atomics, so no lock is taken.
 */
#include "engine/document/reader_layout.h"

#include <atomic>

#include "engine/base/text_utils.h"

namespace {

std::atomic<ReaderLayoutFactory> gLayoutFactory{nullptr};
std::atomic<ReaderLayoutFactory> gBlockLayoutFactory{nullptr};

// What a reader gets before the engine has started: no pages.
class NoReaderLayout : public IReaderLayout {
 public:
  void layoutLabel(BaseLabel*) override {}
  void cancel() override { cancelled_ = true; }
  bool isCancelled() const override { return cancelled_; }
  void finishPages() override {}

 private:
  // Atomic because cancel() may come from a thread other than the one driving the layout.
  std::atomic<bool> cancelled_{false};
};

FixedReaderMeasure& fixedMeasure() {
  // Built on first use and shared by every caller, so nobody may delete it.
  static FixedReaderMeasure measure;
  return measure;
}

std::atomic<IReaderMeasure*> gMeasure{nullptr};

}  // namespace

IReaderLayout::~IReaderLayout() = default;
IReaderMeasure::~IReaderMeasure() = default;

ReaderLayoutFactory setReaderLayoutFactory(ReaderLayoutFactory factory) {
  return gLayoutFactory.exchange(factory);
}

IReaderLayout* createReaderLayout(const ReaderLayoutRequest& request) {
  // Read once into a local, so the pointer tested is the one called even if another thread swaps
  // the factory in between. A factory that returns null declines the request, which then passes to
  // the next choice.
  const ReaderLayoutFactory factory = gLayoutFactory.load();
  if (factory != nullptr) {
    if (IReaderLayout* layout = factory(request)) {
      return layout;
    }
  }
  if (const ReaderLayoutFactory block = gBlockLayoutFactory.load()) {
    if (IReaderLayout* layout = block(request)) {
      return layout;
    }
  }
  return new NoReaderLayout();
}

void setBlockLayoutFactory(ReaderLayoutFactory factory) { gBlockLayoutFactory.store(factory); }

bool isFullWidthUnit(unsigned short unit) {
  return isCJKIdeograph(unit) || isCJKPunctuation(unit) ||
         (unit >= 0x1100 && unit <= 0x115F) ||   // Hangul leading jamo
         (unit >= 0x2E80 && unit <= 0x303F) ||   // CJK radicals, symbols, ideographic space
         (unit >= 0x3040 && unit <= 0x33FF) ||   // kana, compatibility
         (unit >= 0x3400 && unit <= 0x4DBF) ||   // extension A
         (unit >= 0xAC00 && unit <= 0xD7A3) ||   // Hangul syllables
         (unit >= 0xF900 && unit <= 0xFAFF) ||   // compatibility ideographs
         (unit >= 0xFE30 && unit <= 0xFE4F) ||   // compatibility forms
         (unit >= 0xFF01 && unit <= 0xFF60) ||   // full-width forms
         (unit >= 0xFFE0 && unit <= 0xFFE6);
}

// Surrogates are tested one half at a time, so a lone half counts too.
bool isSpacelessTextUnit(unsigned short unit) {
  // Supplementary characters in Chinese text are the rarer ideographs.
  return isFullWidthUnit(unit) || unit == 0x2014 || unit == 0x2026 ||
         (unit >= 0xD800 && unit <= 0xDFFF);
}

double FixedReaderMeasure::charWidth(unsigned short unit, double fontSize) {
  // At 20 pixels a Hangul syllable advances 20 and a Latin letter 10.
  return isFullWidthUnit(unit) ? fontSize : fontSize / 2.0;
}

int FixedReaderMeasure::imageSize(const std::string& path, int32_t* width, int32_t* height) {
  (void)path;
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  return 1;
}

IReaderMeasure* setReaderMeasure(IReaderMeasure* measure) {
  IReaderMeasure* previous = gMeasure.exchange(measure);
  // Null in the slot stands for the fixed measure, so the result can always be handed back later
  // to restore the earlier state.
  return previous == nullptr ? &fixedMeasure() : previous;
}

IReaderMeasure* readerMeasure() {
  IReaderMeasure* measure = gMeasure.load();
  return measure == nullptr ? &fixedMeasure() : measure;
}
