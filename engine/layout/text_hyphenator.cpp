/*
 * Finds where a word may be hyphenated, using letter patterns laced with digits and a list of
 * exceptions. loadPatterns() parses and sorts the patterns of a language and selects it;
 * hyphenate() lowers the word, tries the exceptions, falls back to the patterns, and filters the
 * result by distance from the word's ends. applyException() and applyPatterns() take no lock
 * themselves and rely on hyphenate() holding mutex_. Both search by bisection, so the lists must
 * stay sorted.
 */
#include "engine/layout/text_hyphenator.h"

#include <algorithm>

namespace {

bool isWordLetter(char c) { return (c >= 'a' && c <= 'z') || c == '\'' || c == '^'; }

// An exception entry without its hyphens: the key the list is sorted by.
std::string exceptionKey(const std::string& entry) {
  std::string key;
  key.reserve(entry.size());
  for (char c : entry) {
    if (c != '-') key.push_back(c);
  }
  return key;
}

}  // namespace

// The object is created on the first call and never deleted, so it can still be used while other
// statics are being destroyed.
CTextHyphenator& CTextHyphenator::instance() {
  static CTextHyphenator* const hyphenator = new CTextHyphenator();
  return *hyphenator;
}

CTextHyphenator::~CTextHyphenator() { releasePatterns(); }

void CTextHyphenator::deleteVector(PatternVector* vector) {
  if (vector == nullptr) return;
  for (CTextHyphenationPattern* pattern : *vector) delete pattern;
  delete vector;
}

void CTextHyphenator::releasePatterns() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : patternsByLanguage_) deleteVector(entry.second);
  patternsByLanguage_.clear();
  // current_ points at a vector owned by the map, so it must be reset along with it.
  current_ = nullptr;
  longestPattern_ = 0;
  exceptions_.clear();
}

void CTextHyphenator::setLanguage(QV_HYPHENATION_LANGUAGE language) {
  std::lock_guard<std::mutex> lock(mutex_);
  language_ = language;
  const auto found = patternsByLanguage_.find(language);
  // A language without loaded patterns leaves current_ null, and applyPatterns() then finds
  // nothing.
  current_ = found == patternsByLanguage_.end() ? nullptr : found->second;
  longestPattern_ = 0;
  if (current_ != nullptr) {
    for (const CTextHyphenationPattern* p : *current_) {
      longestPattern_ = std::max(longestPattern_, p->letters.size());
    }
  }
}

QV_HYPHENATION_LANGUAGE CTextHyphenator::language() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return language_;
}

int32_t CTextHyphenator::loadPatterns(QV_HYPHENATION_LANGUAGE language,
                                      const std::vector<std::string>& patterns) {
  auto* vector = new PatternVector();
  for (const std::string& text : patterns) {
    auto* pattern = new CTextHyphenationPattern();
    uint8_t pending = 0;
    for (char c : text) {
      if (c >= '0' && c <= '9') {
        pending = static_cast<uint8_t>(c - '0');
      } else {
        // Each value is the digit before its letter, or 0, and one more follows the last letter:
        // "a1bc" gives the letters "abc" and the values 0, 1, 0, 0.
        pattern->values.push_back(pending);
        pattern->letters.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        pending = 0;
      }
    }
    pattern->values.push_back(pending);
    if (pattern->letters.empty()) {
      delete pattern;
      continue;
    }
    vector->push_back(pattern);
  }
  std::sort(vector->begin(), vector->end(), CTextPatternComparator());
  const int32_t kept = static_cast<int32_t>(vector->size());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    PatternVector*& slot = patternsByLanguage_[language];
    deleteVector(slot);
    slot = vector;
  }
  // Called after the lock above is released, because setLanguage() locks the same mutex and
  // std::mutex cannot be taken twice by one thread.
  setLanguage(language);
  return kept;
}

void CTextHyphenator::setExceptions(const std::vector<std::string>& words) {
  std::vector<std::string> sorted = words;
  // The order must be that of the keys without hyphens, which applyException() compares. Entries
  // are not lowered here, so they need to be in lower case to match.
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return exceptionKey(a) < exceptionKey(b);
  });
  std::lock_guard<std::mutex> lock(mutex_);
  exceptions_ = std::move(sorted);
}

bool CTextHyphenator::applyException(const std::string& lowered,
                                     std::vector<uint8_t>& marks) const {
  size_t low = 0;
  size_t high = exceptions_.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const std::string key = exceptionKey(exceptions_[middle]);
    if (key < lowered) {
      low = middle + 1;
    } else if (lowered < key) {
      high = middle;
    } else {
      int32_t letters = 0;
      for (char c : exceptions_[middle]) {
        if (c == '-') {
          // For "ta-ble" two letters precede the hyphen, so marks[1] is set. A leading hyphen has
          // no letter before it and is skipped.
          if (letters > 0) marks[static_cast<size_t>(letters - 1)] = 1;
        } else {
          ++letters;
        }
      }
      // An entry without hyphens also returns true, which keeps the patterns from dividing that
      // word.
      return true;
    }
  }
  return false;
}

void CTextHyphenator::applyPatterns(const std::string& framed, std::vector<uint8_t>& values) const {
  if (current_ == nullptr || current_->empty()) return;
  CTextHyphenationPattern probe;
  for (size_t start = 0; start < framed.size(); ++start) {
    const size_t longest = std::min(longestPattern_, framed.size() - start);
    for (size_t length = 1; length <= longest; ++length) {
      probe.letters.assign(framed, start, length);
      const auto found =
          std::lower_bound(current_->begin(), current_->end(), &probe, CTextPatternComparator());
      if (found == current_->end() || (*found)->letters != probe.letters) continue;
      const std::vector<uint8_t>& digits = (*found)->values;
      for (size_t j = 0; j < digits.size() && start + j < values.size(); ++j) {
        // The highest digit wins at each gap: "a1b" puts 1 between a and b, "2bc" puts 2 there,
        // and the even result forbids the hyphen.
        values[start + j] = std::max(values[start + j], digits[j]);
      }
    }
  }
}

void CTextHyphenator::hyphenate(const unsigned short* word, int32_t length,
                                std::vector<uint8_t>& marks) {
  marks.assign(static_cast<size_t>(length < 0 ? 0 : length) + 1, 0);
  if (word == nullptr || length < 4 || length > kMaxWordLength) return;

  std::string lowered;
  lowered.reserve(static_cast<size_t>(length));
  bool onlyLetters = true;
  for (int32_t i = 0; i < length; ++i) {
    const unsigned short u = word[i];
    char c = u < 0x80 ? static_cast<char>(u) : '.';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!isWordLetter(c)) {
      // The dot stands for a word edge in the patterns, so letters beside a digit or a non-ASCII
      // character are treated like those at the end of a word.
      c = '.';
      onlyLetters = false;
    }
    lowered.push_back(c);
  }

  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint8_t> found(marks.size(), 0);
  bool fromException = false;
  if (language_ == QV_HYPHENATION_DEFAULT && onlyLetters) {
    fromException = applyException(lowered, found);
  }
  if (!fromException) {
    const std::string framed = "." + lowered + ".";
    // values[j] sits before framed[j]; the gap after letter k is j = k + 2.
    std::vector<uint8_t> values(framed.size() + 1, 0);
    applyPatterns(framed, values);
    for (int32_t k = 0; k + 2 < static_cast<int32_t>(values.size()) && k < length; ++k) {
      // An odd value allows a hyphen. In ".table." the gap after the a, k = 1, is values[3], just
      // before the b.
      found[static_cast<size_t>(k)] = values[static_cast<size_t>(k + 2)] & 1;
    }
  }
  // Two letters at least on each side of a hyphen.
  for (int32_t k = 1; k + 2 < length; ++k) {
    const size_t i = static_cast<size_t>(k);
    // The test covers exceptions as well as patterns. In "table" only the gaps after a and b can
    // pass.
    if (found[i] && lowered[i - 1] != '.' && lowered[i] != '.' && lowered[i + 1] != '.' &&
        lowered[i + 2] != '.') {
      marks[i] = 1;
    }
  }
}
