// CTextHyphenator: where a word may take a hyphen at a line end.
//
// Liang's method: patterns of letters with digits between them raise the
// values between the letters of a word, and an odd value allows a break
// there; an exception list of whole words with their hyphens wins over the
// patterns. The engine ships no patterns and no exceptions, so a word never
// gets a break unless someone loads them (tests do, to keep the method
// honest).
//
// Threads: one process-wide object. Loading and releasing take `mutex_`, and
// so does hyphenate(), which only reads.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

enum QV_HYPHENATION_LANGUAGE : int32_t {
  QV_HYPHENATION_NONE = 0,
  // The engine's setting: the exception list is consulted for it.
  QV_HYPHENATION_DEFAULT = 2,
};

// One pattern: its letters and one value more than it has letters (the value
// before each letter, then the one after the last).
struct CTextHyphenationPattern {
  std::string letters;
  std::vector<uint8_t> values;
};

// Orders patterns by their letters byte by byte, the shorter first on a tie.
struct CTextPatternComparator {
  bool operator()(const CTextHyphenationPattern* a, const CTextHyphenationPattern* b) const {
    return a->letters < b->letters;
  }
};

class CTextHyphenator {
 public:
  static CTextHyphenator& instance();

  CTextHyphenator(const CTextHyphenator&) = delete;
  CTextHyphenator& operator=(const CTextHyphenator&) = delete;

  // Longer words are never hyphenated: no pattern set reaches that far.
  static constexpr int32_t kMaxWordLength = 64;

  // `marks` gets length + 1 entries; marks[k] is 1 when a hyphen may follow
  // letter k (0-based): two letters at least stay on each side. Units outside
  // ASCII count as non-letters.
  void hyphenate(const unsigned short* word, int32_t length, std::vector<uint8_t>& marks);

  // Patterns in the usual text form ("hy3ph", ".ex5am"), replacing the ones
  // the language had. Malformed entries (no letters) are skipped; returns the
  // number kept.
  int32_t loadPatterns(QV_HYPHENATION_LANGUAGE language, const std::vector<std::string>& patterns);
  // Whole words with their hyphens ("hy-phen-ation"), lower case.
  void setExceptions(const std::vector<std::string>& words);
  void setLanguage(QV_HYPHENATION_LANGUAGE language);
  QV_HYPHENATION_LANGUAGE language() const;

  // Deletes every pattern of every language and empties the exception list.
  void releasePatterns();

 private:
  CTextHyphenator() = default;
  ~CTextHyphenator();

  using PatternVector = std::vector<CTextHyphenationPattern*>;

  // Raises `values` (one per gap of `framed`, plus one) by every pattern
  // that matches a piece of `framed`.
  void applyPatterns(const std::string& framed, std::vector<uint8_t>& values) const;
  bool applyException(const std::string& lowered, std::vector<uint8_t>& marks) const;
  static void deleteVector(PatternVector* vector);

  mutable std::mutex mutex_;
  QV_HYPHENATION_LANGUAGE language_ = QV_HYPHENATION_DEFAULT;
  std::map<QV_HYPHENATION_LANGUAGE, PatternVector*> patternsByLanguage_;
  PatternVector* current_ = nullptr;  // the language's patterns, or none
  size_t longestPattern_ = 0;
  std::vector<std::string> exceptions_;  // sorted by their letters
};
