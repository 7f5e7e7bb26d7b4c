// WordSeg: finds the word that holds a tapped character, so that a tap on
// Chinese text can select a whole word rather than one ideograph.
//
// Segmentation runs on ICU's word break iterator for Chinese, whose built-in
// dictionary splits ideograph runs into words; Latin letters, digits and
// punctuation come out as their own words too. Line breaking never uses it.
//
// Threads: an ICU break iterator is not thread-safe, so the one iterator is
// used under `mutex_`; any thread may call wordRange().
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <unicode/uversion.h>

#include "engine/base/dynamic_array.h"

U_NAMESPACE_BEGIN
class BreakIterator;
U_NAMESPACE_END

class WordSeg {
 public:
  // The iterator is made by the first call that needs it. When ICU cannot
  // give one (missing data), the segmenter stays usable but finds no words;
  // the process goes on.
  WordSeg();
  virtual ~WordSeg();
  WordSeg(const WordSeg&) = delete;
  WordSeg& operator=(const WordSeg&) = delete;

  // The dictionary and rules files the application ships. ICU carries its own
  // dictionary and rules, so the paths are only kept; both return 1.
  int setDictionary(const char* path);
  int setRules(const char* path);
  const std::string& dictionaryPath() const { return dictionaryPath_; }
  const std::string& rulesPath() const { return rulesPath_; }

  // The word of `run` that holds unit `position`: its first and last unit
  // index (inclusive) go to *start and *end. When no word holds the position
  // (an index outside the run, no iterator) both keep what the caller put in
  // them. Returns 1.
  int wordRange(const unsigned short* run, int32_t length, int32_t position, int32_t* start,
                int32_t* end);
  int wordRange(const DynamicArray<unsigned short>& run, int32_t position, int32_t* start,
                int32_t* end);

  // False when ICU could not make an iterator (made here if not yet).
  bool isAvailable();

 private:
  // The iterator, made at the first call; null when ICU gives none.
  icu::BreakIterator* iteratorLocked();

  std::mutex mutex_;  // guards the iterator's making, its text and position
  std::unique_ptr<icu::BreakIterator> iterator_;
  bool iteratorTried_ = false;
  std::string dictionaryPath_;
  std::string rulesPath_;
};
