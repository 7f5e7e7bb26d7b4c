// The style-sheet parser: tokeniser quirks, rule registration, lookups with
// inheritance, inline styles, sheet files and hostile input.
#include "engine/formats/css_parse.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/log/log.h"

namespace {

constexpr int kNoRule = -100;
constexpr int kNoColor = -200;

int colorIn(const CssBlock* block) {
  if (block == nullptr)
    return kNoRule;
  const auto found = block->find(CSSKEY_COLOR);
  return found == block->end() ? kNoColor : found->second->color;
}

int ruleColor(const std::string& sheet, const std::string& key) {
  CssParse parse;
  parse.parseStyleText(sheet, "s.css");
  return colorIn(parse.ruleFor(key));
}

std::string tempPath(const std::string& name) {
  return testing::TempDir() + "/css_parse_test_" + std::to_string(getpid()) + "_" + name;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

TEST(CssTokenizerTest, Quirks) {
  struct Case {
    const char* sheet;
    const char* key;
    int color;
  } cases[] = {
      {"p{color:red;color:blue}", "p", 0x0000FF},
      {"p{color:red} p{color:blue}", "p", 0xFF0000},
      {"h1, h2{color:red}", "h2", 0xFF0000},
      {"h1 h2{color:red}", "h1", 0xFF0000},
      {"p /* note */ {color:red}", "p", kNoRule},
      {"/* note */ p {color:red}", "p", 0xFF0000},
      {"/*/ p{color:red} */ q{color:blue}", "p", kNoRule},
      {"/*/ p{color:red} */ q{color:blue}", "q", 0x0000FF},
      {"@charset \"utf-8\";\nbody{color:red}", "body", 0xFF0000},
      {"@import url(a.css);\n@namespace x;\np{color:red}", "p", 0xFF0000},
      {"p{color:red !important;}", "p", 0xFF0000},
      {"p{color red}", "p", kNoColor},
      {"p{margin:0;{x}color:red}", "p", kNoRule},
      {"p{margin:0;{x}color:red}", "color:red", kNoColor},
      {"p{color:red}}q{color:blue}", "q", 0x0000FF},
      {"p{;color:red}", "p", 0xFF0000},  // a stray ";" opens an empty declaration
      {"p{;;;color:red;;}", "p", 0xFF0000},
      {"p{color:red;", "p", kNoRule},  // never closed
      {"p{color:red} /* unterminated q{color:blue}", "q", kNoRule},
      {"p{COLOR:red}", "p", kNoColor},
      {"p{color: blue ;}", "p", 0x0000FF},
      {"\tp\n{\ncolor\t:\nred\n}", "p", 0xFF0000},
      {"#intro, a:hover, *{color:red}", "#intro", 0xFF0000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ruleColor(c.sheet, c.key), c.color) << c.sheet << " -> " << c.key;
  }
  // The scan ends at the first NUL byte.
  const std::string withNul("p{color:red}\0q{color:blue}", 26);
  CssParse parse;
  parse.parseStyleText(withNul, "s.css");
  EXPECT_EQ(colorIn(parse.ruleFor("p")), 0xFF0000);
  EXPECT_EQ(parse.ruleFor("q"), nullptr);
}

TEST(CssTokenizerTest, LonghandAndShorthandOrderInOneRule) {
  CssParse parse;
  parse.parseStyleText("a{margin:1px;margin-left:5px} b{margin-left:5px;margin:1px}", "s.css");
  EXPECT_DOUBLE_EQ(parse.ruleFor("a")->at(CSSKEY_MARGIN_LEFT)->marginLeft.value, 5.0);
  EXPECT_DOUBLE_EQ(parse.ruleFor("b")->at(CSSKEY_MARGIN_LEFT)->marginLeft.value, 1.0);
}

// Lookups by key strings: the element's own first, then its ancestors'.
TEST(CssLookupTest, PrecedenceAndInheritance) {
  CssParse parse;
  parse.parseStyleText(
      "div{margin:2em;color:#f00;text-decoration:underline}"
      "p{color:green;margin-top:1em}"
      "p.a{color:red} .b{color:blue} .c{font-size:2em}"
      "span{font-style:italic}",
      "s.css");

  // A later key of a key string beats an earlier one.
  const CssBlock* own = parse.styleFor("s.css", {"p .a p.a .b p.b"});
  EXPECT_EQ(colorIn(own), 0x0000FF);

  // Colour inherits; margin and text-decoration do not.
  const CssBlock* child = parse.styleFor("s.css", {"span", "div"});
  EXPECT_EQ(colorIn(child), 0xFF0000);
  EXPECT_EQ(child->count(CSSKEY_MARGIN_TOP), 0u);
  EXPECT_EQ(child->count(CSSKEY_TEXT_DECORATION), 0u);
  EXPECT_EQ(child->count(CSSKEY_FONT_STYLE), 1u);

  // The child's own declaration wins; the nearer ancestor beats the farther.
  EXPECT_EQ(colorIn(parse.styleFor("s.css", {"p", "div"})), 0x008000);
  EXPECT_EQ(colorIn(parse.styleFor("s.css", {"span", "p", "div"})), 0x008000);
  const CssBlock* deep = parse.styleFor("s.css", {"span", ".c", "p", "div"});
  EXPECT_DOUBLE_EQ(deep->at(CSSKEY_FONT_SIZE)->fontSize.value, 2.0);

  // An unknown key finds nothing.
  EXPECT_TRUE(parse.styleFor("s.css", {"table"})->empty());
  EXPECT_TRUE(parse.styleFor("s.css", {})->empty());
}

TEST(CssLookupTest, InlineDeclarationsLayOver) {
  CssParse parse;
  parse.parseStyleText("body{margin:1em;color:red} p{color:blue;margin-top:3px}", "s.css");

  const CssBlock* inlineBlock = parse.parseInline(".{color:#00ff00; padding:2px}", "c.xhtml");
  const CssBlock* merged = parse.mergeInline(inlineBlock, parse.styleFor("s.css", {"p", "body"}));
  EXPECT_EQ(colorIn(merged), 0x00FF00);
  EXPECT_EQ(merged->count(CSSKEY_PADDING_TOP), 1u);
  EXPECT_DOUBLE_EQ(merged->at(CSSKEY_MARGIN_TOP)->marginTop.value, 3.0);

  // A root element with one key answers its rule block itself; its inline
  // style keeps the rule's margins as well as its colour.
  const CssBlock* root = parse.styleFor("s.css", {"body"});
  EXPECT_EQ(root, parse.ruleFor("body"));
  const CssBlock* rootMerged =
      parse.mergeInline(parse.parseInline(".{color:#00ff00}", "c.xhtml"), root);
  EXPECT_EQ(colorIn(rootMerged), 0x00FF00);
  ASSERT_EQ(rootMerged->count(CSSKEY_MARGIN_LEFT), 1u);
  EXPECT_DOUBLE_EQ(rootMerged->at(CSSKEY_MARGIN_LEFT)->marginLeft.value, 1.0);
  EXPECT_EQ(colorIn(parse.ruleFor("body")), 0xFF0000);  // the rule itself is untouched

  EXPECT_EQ(parse.mergeInline(nullptr, root), nullptr);
  EXPECT_EQ(parse.mergeInline(inlineBlock, nullptr), nullptr);

  // styleForKeyString answers every property of one key string.
  const CssBlock* keyString = parse.styleForKeyString("s.css", "body p");
  EXPECT_EQ(colorIn(keyString), 0x0000FF);
  EXPECT_EQ(keyString->count(CSSKEY_MARGIN_LEFT), 1u);
}

// A chapter laid out again re-parses its style element and attributes; the
// shared sheet must not grow with every pass.
TEST(CssParseTest, ReparsingAddsNothing) {
  CssParse parse;
  parse.parseStyleText("p{color:red} .x{margin:1px}", "a.xhtml");
  const CssBlock* first = parse.parseInline(".{color:blue}", "a.xhtml");
  const size_t blocks = parse.blockCount();
  const size_t values = parse.valueCount();
  for (int pass = 0; pass < 1000; ++pass) {
    parse.parseStyleText("p{color:red} .x{margin:1px}", "a.xhtml");
    EXPECT_EQ(parse.parseInline(".{color:blue}", "a.xhtml"), first);
  }
  EXPECT_EQ(parse.blockCount(), blocks);
  EXPECT_EQ(parse.valueCount(), values);

  // Another base path resolves urls elsewhere, so it gets its own block.
  const CssBlock* other = parse.parseInline(".{background-image:url(x.png)}", "b/c.xhtml");
  EXPECT_NE(other, parse.parseInline(".{background-image:url(x.png)}", "d/c.xhtml"));

  parse.clear();
  EXPECT_EQ(parse.blockCount(), 0u);
  EXPECT_EQ(parse.ruleCount(), 0u);
  parse.parseStyleText("p{color:red}", "a.xhtml");  // forgotten by clear(): parsed again
  EXPECT_EQ(colorIn(parse.ruleFor("p")), 0xFF0000);
}

TEST(CssFileTest, PandocStyleSheet) {
  const std::string path = std::string(QV_TESTDATA) + "/pandoc-epub2.css";
  CssParse parse;
  parse.load(path);
  ASSERT_TRUE(parse.hasText());
  EXPECT_GT(parse.length(), 0);

  const CssBlock* body = parse.styleFor(path, {"body"});
  EXPECT_EQ(body->at(CSSKEY_MARGIN_TOP)->marginTop, (CssLength{CSS_UNIT_PERCENT, 5.0}));
  EXPECT_EQ(body->at(CSSKEY_TEXT_ALIGN)->textAlign, 4);
  EXPECT_EQ(body->at(CSSKEY_FONT_SIZE)->fontSize, (CssLength{CSS_UNIT_EM, 1.0}));
  EXPECT_EQ(parse.ruleFor("code")->at(CSSKEY_FONT_FAMILY)->fontFamilies,
            std::vector<std::string>{"monospace"});
  // 'em, em em em' comes first: italic.
  EXPECT_EQ(parse.ruleFor("em")->at(CSSKEY_FONT_STYLE)->fontStyle, 2);
  EXPECT_EQ(parse.ruleFor("li")->at(CSSKEY_LIST_STYLE_TYPE)->listStyleType, CSS_LIST_STYLE_NONE);
  EXPECT_EQ(parse.ruleFor("a.footnote-ref")->at(CSSKEY_VERTICAL_ALIGN)->verticalAlign, 1);
  EXPECT_EQ(parse.ruleFor("div.column")->at(CSSKEY_WIDTH)->width,
            (CssLength{CSS_UNIT_PERCENT, 50.0}));
  EXPECT_DOUBLE_EQ(parse.ruleFor("div.hanging-indent")->at(CSSKEY_TEXT_INDENT)->textIndent.value,
                   -1.5);
  // The media rule's first line is skipped; its inner rule stands on its own.
  EXPECT_NE(parse.ruleFor(".sourceCode"), nullptr);
  EXPECT_EQ(parse.ruleFor("@media"), nullptr);

  // Inherited through a paragraph: the body's alignment, not its margin.
  const CssBlock* p = parse.styleFor(path, {"p", "body"});
  EXPECT_EQ(p->at(CSSKEY_TEXT_ALIGN)->textAlign, 4);
  EXPECT_EQ(p->count(CSSKEY_MARGIN_TOP), 0u);

  // Loading again parses nothing twice.
  const size_t blocks = parse.blockCount();
  parse.load(path);
  parse.styleForKeyString(path, "p");
  EXPECT_EQ(parse.blockCount(), blocks);
}

TEST(CssFileTest, MissingAndOversizedSheets) {
  CssParse missing;
  EXPECT_TRUE(missing.styleFor("/no/such/sheet.css", {"p"})->empty());
  EXPECT_FALSE(missing.hasText());
  EXPECT_EQ(missing.readFile("/no/such/sheet.css"), 0);

  const std::string big = tempPath("big.css");
  writeFile(big, "p{color:red}" + std::string(CssParse::kMaxSheetBytes, ' '));
  CssParse oversized;
  QVLogCapture capture;
  EXPECT_EQ(oversized.readFile(big), 0);
  EXPECT_FALSE(oversized.hasText());
  EXPECT_TRUE(capture.contains("larger than"));
  std::remove(big.c_str());

  const std::string small = tempPath("small.css");
  writeFile(small, "p{color:red}");
  CssParse fine;
  EXPECT_EQ(colorIn(fine.styleFor(small, {"p"})), 0xFF0000);
  EXPECT_EQ(fine.basePath(), small);
  std::remove(small.c_str());
}

// Hostile sheets parse to an end within the parser's bounds (a runaway loop
// would run into ctest's time-out).
TEST(CssHostileTest, BoundedTime) {
  std::string selectors;
  while (selectors.size() < (1u << 20)) {
    selectors += ".s" + std::to_string(selectors.size()) + ", ";
  }
  std::string rules;
  for (int i = 0; rules.size() < (1u << 20); ++i) {
    rules += ".r" + std::to_string(i) + "{color:red;margin:1px 2px;border:1px solid blue}";
  }
  std::string atRules;  // every "@" would scan to the end of the text for white space
  while (atRules.size() < (1u << 20))
    atRules += "@x}";
  const std::string hostile[] = {
      selectors + "{color:red}",
      "p{color:red} /* never closed " + std::string(1 << 20, '*'),
      std::string(1 << 20, '{'),
      std::string(1 << 20, '}'),
      std::string(1 << 20, '@'),
      std::string(1 << 20, ';'),
      "p{margin:" + std::string(100000, '9') +
          "px; font-size:1e999em;"
          " color:#" +
          std::string(100000, 'f') + "; qv-drop-caps-lines:" + std::string(1000, '9') + "}",
      rules,
      "@media " + std::string(1 << 20, 'x'),
      std::string(1 << 19, '/') + std::string(1 << 19, '*'),
      atRules,
      "p{" + std::string(1 << 20, ';') + "color:red}",
  };
  QVLogCapture quiet;
  for (const std::string& sheet : hostile) {
    CssParse parse;
    parse.parseStyleText(sheet, "h.css");
    parse.styleFor("h.css", {"p .a p.a", "div", "body"});
    EXPECT_LE(parse.blockCount(), CssParse::kMaxBlocks);
    EXPECT_LE(parse.valueCount(), CssParse::kMaxValues);
  }

  CssParse big;
  big.parseStyleText(hostile[0], "h.css");
  EXPECT_EQ(colorIn(big.ruleFor(".s0")), 0xFF0000);

  CssParse numbers;
  numbers.parseStyleText(hostile[6], "h.css");
  const CssBlock* p = numbers.ruleFor("p");
  ASSERT_NE(p, nullptr);
  EXPECT_DOUBLE_EQ(p->at(CSSKEY_MARGIN_TOP)->marginTop.value, CssParse::kMaxNumber);
  EXPECT_DOUBLE_EQ(p->at(CSSKEY_FONT_SIZE)->fontSize.value, CssParse::kMaxNumber);
  EXPECT_EQ(p->at(CSSKEY_COLOR)->color, -1);
  EXPECT_EQ(p->at(CSSKEY_DROP_CAPS_LINES)->dropCapsLines, CssParse::kMaxDropCapsLines);

  // Rules past the budget are dropped with one warning, not kept without end.
  CssParse many;
  QVLogCapture capture;
  many.parseStyleText(rules + rules + rules, "h.css");
  EXPECT_LE(many.valueCount(), CssParse::kMaxValues);
  EXPECT_EQ(colorIn(many.ruleFor(".r0")), 0xFF0000);
}

}  // namespace
