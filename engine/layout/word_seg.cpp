#include "engine/layout/word_seg.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/log/log.h"

// ICU's word iterator for Chinese loads its rules and dictionary: about a
// millisecond and a half, on the way to a book's first page when the engine
// starts. Only a tap on a word needs it, so it is made by the first one.
WordSeg::WordSeg() = default;

icu::BreakIterator* WordSeg::iteratorLocked() {
  if (!iteratorTried_) {
    iteratorTried_ = true;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createWordInstance(icu::Locale::getChinese(), status));
    if (U_FAILURE(status) || iterator == nullptr) {
      QV_LOG_WARN("wordseg", "no word break iterator (%s); words are not segmented",
                  u_errorName(status));
    } else {
      iterator_ = std::move(iterator);
    }
  }
  return iterator_.get();
}

bool WordSeg::isAvailable() {
  std::lock_guard<std::mutex> lock(mutex_);
  return iteratorLocked() != nullptr;
}

WordSeg::~WordSeg() = default;

int WordSeg::setDictionary(const char* path) {
  std::lock_guard<std::mutex> lock(mutex_);
  dictionaryPath_ = path != nullptr ? path : "";
  return 1;
}

int WordSeg::setRules(const char* path) {
  std::lock_guard<std::mutex> lock(mutex_);
  rulesPath_ = path != nullptr ? path : "";
  return 1;
}

int WordSeg::wordRange(const DynamicArray<unsigned short>& run, int32_t position, int32_t* start,
                       int32_t* end) {
  return wordRange(run.data, run.length, position, start, end);
}

int WordSeg::wordRange(const unsigned short* run, int32_t length, int32_t position,
                       int32_t* start, int32_t* end) {
  if (run == nullptr || length <= 0 || position < 0 || position >= length || start == nullptr ||
      end == nullptr) {
    return 1;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  icu::BreakIterator* const iterator = iteratorLocked();
  if (iterator == nullptr) {
    return 1;
  }
  // The iterator keeps its own copy of the text, so nothing it holds points
  // into the caller's buffer after this call. Runs are a page's worth at most.
  iterator->setText(icu::UnicodeString(reinterpret_cast<const UChar*>(run), length));
  // following() gives the first boundary after the position: the word that
  // holds the position ends there and starts at the boundary before it.
  const int32_t after = iterator->following(position);
  if (after != icu::BreakIterator::DONE) {
    const int32_t before = iterator->previous();
    if (before != icu::BreakIterator::DONE && before <= position && after > position) {
      *start = before;
      *end = after - 1;
    }
  }
  return 1;
}
