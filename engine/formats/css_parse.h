// CssParse: one style sheet and the lookups made on it.
//
// A sheet collects the rules of its file, of the `style` elements met while
// reading XHTML, and single blocks for `style` attributes. Selectors are not
// matched structurally: a selector is cut into words and each word is a key
// under which the rule's block is registered ('p', '.note', 'p.note', but
// also 'div' and 'p' from 'div p'). The first rule that names a key is the
// only one found for it. An element is looked up by the key strings of itself
// and its ancestors; inheritable properties flow down, the element's own
// declarations win.
//
// Ownership: the parser owns every block and every value record; the answers
// of the lookups borrow them and stay valid until the next call on the same
// parser. Threads: none inside; a parser is used by one reader at a time under
// the book cache's serialisation.
//
// Untrusted input: sheet files are read up to kMaxSheetBytes; the number of
// blocks and value records one parser keeps is bounded; numbers are clamped
// to a finite range; re-parsing the same `style` text or attribute (a chapter
// laid out again) adds nothing.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/document/css_values.h"

class CssParse {
 public:
  static constexpr int kMaxSheetBytes = 4 * 1024 * 1024;
  static constexpr size_t kMaxBlocks = 100000;
  static constexpr size_t kMaxValues = 100000;
  // Every parsed number is brought into [-kMaxNumber, kMaxNumber]; NaN and
  // infinities read as 0.
  static constexpr double kMaxNumber = 100000.0;
  static constexpr int kMaxDropCapsLines = 10;

  CssParse();
  ~CssParse();
  CssParse(const CssParse&) = delete;
  CssParse& operator=(const CssParse&) = delete;

  // Reads the sheet file unless text is already held, remembers the path as
  // the base of url() values and parses the text (once per parser). An
  // unreadable file leaves the parser without text and without rules.
  void load(const std::string& sheetPath);
  // 1 when text is held or the file was read whole; 0 when it cannot be
  // opened or exceeds kMaxSheetBytes.
  int readFile(const std::string& path);
  // Adds the rules of a `style` element; url() values resolve against basePath.
  void parseStyleText(std::string_view text, const std::string& basePath);
  // Parses a wrapped `style` attribute (".{" + attribute + "}") into one
  // block and returns it; the parser owns it. The same text and base path
  // answer the same block again.
  const CssBlock* parseInline(std::string_view text, const std::string& basePath);

  // The declared values for an element. keyStrings[0] is the element's own key
  // string ("p .note p.note"), then its parent's, up to the root. Loads the
  // sheet first when no text is held.
  const CssBlock* styleFor(const std::string& sheetPath,
                           const std::vector<std::string>& keyStrings);
  // The declared values of one key string with every property, for readers
  // that style a whole text with one selector.
  const CssBlock* styleForKeyString(const std::string& sheetPath, const std::string& keyString);
  // `answer` with the inline declarations laid over it; null when either is null.
  const CssBlock* mergeInline(const CssBlock* inlineBlock, const CssBlock* answer);
  // Frees the text, every block and value and forgets every rule.
  void clear();

  // --- values ---
  static CSSKEYTYPE propertyKey(std::string_view name);
  static int listStyleTypeCode(std::string_view keyword);
  // Parses one declaration's value into one record (longhand) or several
  // (shorthand) of `block`; a key already in the block keeps its first record.
  void parseValue(CssBlock* block, CSSKEYTYPE key, std::string_view value);
  // Inserts the record unless the block holds the key (or the record budget
  // is spent); true when it was inserted.
  bool putValue(CssBlock* block, CSSKEYTYPE key, std::unique_ptr<_CssValue> record);
  static CssLength parseLength(std::string_view text, double defaultValue);
  static int parseColor(std::string_view text, int defaultColor);
  // The path of a url() value resolved against the folder of basePath, or
  // nothing when the value holds no "url(...)".
  std::optional<std::string> parseUrl(std::string_view value) const;
  static std::vector<std::string> splitValue(std::string_view value);
  static int borderStyleCode(std::string_view text);
  static int positionKeyword(std::string_view token);

  // --- inspection (tools and tests) ---
  bool hasText() const { return hasText_; }
  int length() const { return length_; }
  const std::string& basePath() const { return basePath_; }
  size_t ruleCount() const { return rules_.size(); }
  size_t blockCount() const { return blocks_.size(); }
  size_t valueCount() const { return values_.size(); }
  // The block registered under `key`, or null.
  const CssBlock* ruleFor(const std::string& key) const;
  const std::map<std::string, CssBlock*>& rules() const { return rules_; }

 private:
  struct Declaration {
    std::string_view name;
    std::string_view value;
  };
  enum class Mode { Sheet, SingleBlock };

  CssBlock* parseText(std::string_view text, Mode mode);
  void addRule(std::string_view selector, const std::vector<Declaration>& declarations,
               bool includeLast, CssBlock* single, Mode mode);
  CssBlock* newBlock();
  const CssBlock* collectKeyString(const std::string& keyString, bool single, bool allProperties);
  void copyEntries(const CssBlock& block, bool allProperties);

  void parseBoxLengths(CssBlock* block, const CSSKEYTYPE keys[4], std::string_view value);
  void parseBoxColors(CssBlock* block, const CSSKEYTYPE keys[4], std::string_view value);
  void parseBoxStyles(CssBlock* block, const CSSKEYTYPE keys[4], std::string_view value);
  void parseRadii(CssBlock* block, std::string_view value);
  void parseBorder(CssBlock* block, CSSKEYTYPE key, std::string_view value);
  void parseBackground(CssBlock* block, std::string_view value);
  void parseBackgroundPosition(CssBlock* block, std::string_view value);
  void parseListStyle(CssBlock* block, std::string_view value);

  std::string text_;
  bool hasText_ = false;
  bool textParsed_ = false;
  std::map<std::string, CssBlock*> rules_;
  std::vector<std::unique_ptr<CssBlock>> blocks_;
  std::vector<std::unique_ptr<_CssValue>> values_;
  CssBlock result_;
  int length_ = 0;
  std::string basePath_;

  // Style texts already parsed, and the inline blocks by base path + text:
  // a chapter laid out again finds them instead of adding copies.
  std::unordered_set<std::string> parsedStyleTexts_;
  std::unordered_map<std::string, CssBlock*> inlineBlocks_;
  // Answered when the block budget is spent.
  CssBlock emptyBlock_;
  bool budgetWarned_ = false;
};
