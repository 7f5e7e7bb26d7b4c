#include "engine/formats/css_parse.h"

#include <cctype>
#include <cstring>

#include "base/log/log.h"
#include "engine/base/text_utils.h"
#include "engine/base/zl_file.h"

namespace {

// Tokeniser states.
enum State {
  kSelector = 1,
  kPropertyName = 2,
  kPropertyValue = 3,
  kImportant = 4,  // after "!" inside a value: ignored up to ";" or "}"
  kSkipRule = 5,   // a broken rule, skipped up to its "}"
};

// An at-keyword counts only when it starts this close to the token start.
constexpr size_t kAtRuleReach = 10;

bool isSpaceByte(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view trimRange(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isSpaceByte(text[begin]))
    ++begin;
  while (end > begin && isSpaceByte(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

// The first byte at or after a position that satisfies a predicate, for
// positions asked in increasing order. The answer is remembered, so a text
// full of "@" costs one pass instead of one pass per "@".
template <typename Pred>
class ForwardFinder {
 public:
  ForwardFinder(std::string_view text, Pred pred) : text_(text), pred_(pred) {}
  size_t from(size_t position) {
    if (valid_ && found_ >= position) {
      return found_;
    }
    size_t p = position;
    while (p < text_.size() && !pred_(text_[p]))
      ++p;
    found_ = p;
    valid_ = true;
    return p;
  }

 private:
  std::string_view text_;
  Pred pred_;
  size_t found_ = 0;
  bool valid_ = false;
};

// Opens a new declaration, reusing the last one while it is still empty: a
// run of ";" then costs nothing, and empty declarations are skipped anyway.
template <typename Declarations>
void openDeclaration(Declarations& declarations) {
  if (declarations.empty() || !declarations.back().name.empty() ||
      !declarations.back().value.empty()) {
    declarations.push_back({});
  }
}

bool isAtRuleEnd(char c) {
  return c == ';' || c == '\r' || c == '\n';
}

}  // namespace

CssParse::CssParse() = default;

CssParse::~CssParse() {
  clear();
}

void CssParse::clear() {
  text_.clear();
  text_.shrink_to_fit();
  hasText_ = false;
  textParsed_ = false;
  length_ = 0;
  result_.clear();
  rules_.clear();
  blocks_.clear();
  values_.clear();
  parsedStyleTexts_.clear();
  inlineBlocks_.clear();
  budgetWarned_ = false;
}

// ---------------------------------------------------------------------------
// Reading

void CssParse::load(const std::string& sheetPath) {
  if (!hasText_) {
    readFile(sheetPath);
  }
  basePath_ = sheetPath;
  // The sheet's own text is parsed once: its rules are all registered after
  // the first pass, and a second pass would only add unreachable copies.
  if (hasText_ && !textParsed_) {
    textParsed_ = true;
    parseText(text_, Mode::Sheet);
  }
}

int CssParse::readFile(const std::string& path) {
  if (hasText_) {
    return 1;
  }
  // No sheet (text that takes the reader's page style only): nothing to
  // ask the file system, which a book of many small chapters would do
  // three times a chapter.
  if (path.empty()) {
    return 0;
  }
  ZLFile file(path);
  qv_shared_ptr<ZLInputStream> stream = file.openInputStream();
  if (stream.isNull() || !stream->open()) {
    return 0;
  }
  // Read until the stream ends rather than trusting size(): a gzip stream
  // does not know it, and a hostile archive may claim anything.
  std::string text;
  char buffer[16 * 1024];
  for (;;) {
    const int got = stream->read(buffer, static_cast<int>(sizeof buffer));
    if (got <= 0)
      break;
    if (text.size() + static_cast<size_t>(got) > static_cast<size_t>(kMaxSheetBytes)) {
      stream->close();
      QV_LOG_WARN("css", "style sheet %s is larger than %d bytes; not read", path.c_str(),
                  kMaxSheetBytes);
      return 0;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  stream->close();
  text_ = std::move(text);
  hasText_ = true;
  length_ = static_cast<int>(text_.size());
  return 1;
}

void CssParse::parseStyleText(std::string_view text, const std::string& basePath) {
  basePath_ = basePath;
  // Registration is first-come: a text parsed before registered every key it
  // names, so parsing it again (a chapter laid out anew) adds nothing but
  // unreachable blocks. Skip it.
  const std::string key(text.substr(0, text.find('\0')));
  if (!parsedStyleTexts_.insert(key).second) {
    return;
  }
  parseText(key, Mode::Sheet);
}

const CssBlock* CssParse::parseInline(std::string_view text, const std::string& basePath) {
  basePath_ = basePath;
  std::string key = basePath;
  key.push_back('\0');
  key.append(text.substr(0, text.find('\0')));
  const auto found = inlineBlocks_.find(key);
  if (found != inlineBlocks_.end()) {
    return found->second;
  }
  CssBlock* block = parseText(text, Mode::SingleBlock);
  if (block == nullptr) {
    return &emptyBlock_;
  }
  inlineBlocks_.emplace(std::move(key), block);
  return block;
}

CssBlock* CssParse::newBlock() {
  if (blocks_.size() >= kMaxBlocks) {
    if (!budgetWarned_) {
      budgetWarned_ = true;
      QV_LOG_WARN("css", "style sheet %s: more than %zu rules, the rest are ignored",
                  basePath_.c_str(), kMaxBlocks);
    }
    return nullptr;
  }
  blocks_.push_back(std::make_unique<CssBlock>());
  return blocks_.back().get();
}

CssBlock* CssParse::parseText(std::string_view text, Mode mode) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    text = text.substr(0, nul);
  }
  CssBlock* single = nullptr;
  if (mode == Mode::SingleBlock) {
    single = newBlock();
    if (single == nullptr) {
      return nullptr;
    }
  }

  int state = kSelector;
  size_t tokenStart = 0;
  std::string_view selector;
  std::vector<Declaration> declarations;
  ForwardFinder nextSpace(text, isSpaceByte);
  ForwardFinder nextAtRuleEnd(text, isAtRuleEnd);

  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      // The closing "*" must lie at least two bytes after the "/": "/*/" is
      // still open. An unclosed comment ends the sheet.
      const size_t close = text.find("*/", i + 2);
      if (close == std::string_view::npos) {
        break;
      }
      i = close + 1;
      tokenStart = i + 1;
      continue;
    }
    if (c == '@' && state == kSelector && i - tokenStart < kAtRuleReach) {
      // An at-keyword of two or more bytes followed by white space: skip the
      // rule up to the first ";", CR or LF (quotes and parentheses do not
      // shield them). Otherwise the "@" stays part of the token.
      const size_t keywordEnd = nextSpace.from(i);
      if (keywordEnd - i >= 2 && keywordEnd < text.size()) {
        const size_t end = nextAtRuleEnd.from(keywordEnd);
        if (end >= text.size()) {
          break;
        }
        i = end;
        tokenStart = i + 1;
        continue;
      }
    }
    const bool delimiter = c == '{' || c == '}' || c == ';' ||
                           (c == ':' && state == kPropertyName) ||
                           (c == '!' && state == kPropertyValue);
    if (!delimiter) {
      continue;
    }
    const std::string_view token = trimRange(text.substr(tokenStart, i - tokenStart));
    if (!token.empty()) {
      if (state == kPropertyValue) {
        if (!declarations.empty())
          declarations.back().value = token;
      } else if (state == kPropertyName) {
        if (!declarations.empty())
          declarations.back().name = token;
      } else if (state == kSelector) {
        selector = token;
      }
    }
    tokenStart = i + 1;

    switch (c) {
      case '!':
        state = kImportant;
        break;
      case ':':
        state = kPropertyValue;
        break;
      case ';':
        if (state == kPropertyName || state == kPropertyValue || state == kImportant) {
          openDeclaration(declarations);
          state = kPropertyName;
        } else {
          state = kSkipRule;
        }
        break;
      case '{':
        if (state == kSelector) {
          openDeclaration(declarations);
          state = kPropertyName;
        } else {
          state = kSkipRule;
        }
        break;
      case '}':
        if (state != kSkipRule && !selector.empty()) {
          // In state 2 the last declaration is the empty one a trailing ";" opened.
          addRule(selector, declarations, state != kPropertyName, single, mode);
        }
        declarations.clear();
        selector = std::string_view();
        state = kSelector;
        break;
      default:
        break;
    }
  }
  return single;
}

void CssParse::addRule(std::string_view selector, const std::vector<Declaration>& declarations,
                       bool includeLast, CssBlock* single, Mode mode) {
  CssBlock* block = single != nullptr ? single : newBlock();
  if (block == nullptr) {
    return;
  }
  size_t count = declarations.size();
  if (!includeLast && count > 0) {
    --count;
  }
  // Backwards, so that the last declaration of a property in a rule wins.
  for (size_t i = count; i-- > 0;) {
    const Declaration& d = declarations[i];
    if (d.name.empty() || d.value.empty())
      continue;
    const CSSKEYTYPE key = propertyKey(d.name);
    if (key == CSSKEY_NONE)
      continue;
    parseValue(block, key, d.value);
  }
  if (mode != Mode::Sheet) {
    return;
  }
  std::string keys(selector);
  for (char& ch : keys) {
    if (ch == ',')
      ch = ' ';
  }
  std::vector<std::string> pieces;
  splitString(keys, " ", pieces);
  for (std::string& piece : pieces) {
    rules_.emplace(std::move(piece), block);  // the first rule naming a key keeps it
  }
}

// ---------------------------------------------------------------------------
// Lookups

const CssBlock* CssParse::ruleFor(const std::string& key) const {
  const auto found = rules_.find(key);
  return found == rules_.end() ? nullptr : found->second;
}

void CssParse::copyEntries(const CssBlock& block, bool allProperties) {
  for (const auto& [key, value] : block) {
    if (allProperties || isInheritableCssKey(key)) {
      result_.emplace(key, value);  // the first value found for a key wins
    }
  }
}

const CssBlock* CssParse::collectKeyString(const std::string& keyString, bool single,
                                           bool allProperties) {
  std::vector<std::string> keys;
  splitString(keyString, " ", keys);
  if (keys.size() == 1) {
    const CssBlock* block = ruleFor(keys[0]);
    if (block == nullptr) {
      return &result_;
    }
    if (single) {
      return block;
    }
    copyEntries(*block, allProperties);
    return &result_;
  }
  // A later key beats an earlier one: 'p.note' beats '.note' beats 'p'.
  for (size_t i = keys.size(); i-- > 0;) {
    if (const CssBlock* block = ruleFor(keys[i])) {
      copyEntries(*block, allProperties);
    }
  }
  return &result_;
}

const CssBlock* CssParse::styleFor(const std::string& sheetPath,
                                   const std::vector<std::string>& keyStrings) {
  if (!hasText_) {
    load(sheetPath);
  }
  result_.clear();
  const CssBlock* answer = &result_;
  const bool single = keyStrings.size() == 1;
  for (size_t i = 0; i < keyStrings.size(); ++i) {
    answer = collectKeyString(keyStrings[i], single, i == 0);
  }
  return answer;
}

const CssBlock* CssParse::styleForKeyString(const std::string& sheetPath,
                                            const std::string& keyString) {
  if (rules_.empty()) {
    load(sheetPath);
  }
  result_.clear();
  return collectKeyString(keyString, true, true);
}

const CssBlock* CssParse::mergeInline(const CssBlock* inlineBlock, const CssBlock* answer) {
  if (inlineBlock == nullptr || answer == nullptr) {
    return nullptr;
  }
  if (answer == &result_) {
    for (const auto& [key, value] : *inlineBlock) {
      result_[key] = value;
    }
    return &result_;
  }
  // The answer is the element's own rule block (a root element with one key):
  // the inline declarations come first, then every declaration of that rule,
  // its margins and borders included, as they would without the attribute.
  result_ = *inlineBlock;
  for (const auto& [key, value] : *answer) {
    result_.emplace(key, value);
  }
  return &result_;
}
