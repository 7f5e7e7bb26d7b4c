// The reader base (colours, layout seam, cancellation, restyle) and the
// in-memory text reader.
#include "engine/formats/reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "base/log/log.h"
#include "engine/base/text_utils.h"
#include "engine/document/base_label.h"
#include "engine/document/css_style.h"
#include "engine/document/elements.h"
#include "engine/document/page_model.h"
#include "engine/document/page_style.h"
#include "engine/formats/string_reader.h"
#include "engine/interface/application.h"
#include "engine/layout/fixed_metrics_render.h"

namespace {

// Puts the engine's page style back the way a test found it.
class PageStyleGuard {
 public:
  PageStyleGuard() : style_(*Application::instance()->pageStyle()) {
    width_ = style_.pageWidth();
    height_ = style_.pageHeight();
    chars_ = style_.charsPerLine();
    background_ = style_.backgroundColor();
    text_ = style_.textColor();
  }
  ~PageStyleGuard() {
    style_.setPageWidth(width_);
    style_.setPageHeight(height_);
    style_.setCharsPerLine(chars_);
    style_.setColors(background_, text_);
    style_.fontSize();
  }
  PageStyle& style() { return style_; }

 private:
  PageStyle& style_;
  int32_t width_, height_, chars_, background_, text_;
};

DynamicArray<unsigned short> utf16(const std::string& text) {
  DynamicArray<unsigned short> out;
  appendUtf8AsUtf16(text, out);
  return out;
}

// Lays out through the block layout with fixed metrics (whatever fonts the
// machine has), running `hook` first when one is given.
class FactoryGuard {
 public:
  explicit FactoryGuard(std::function<void(FixedMetricsLayout*)> hook) {
    FixedMetricsLayout::hook = std::move(hook);
    previous_ = setReaderLayoutFactory(FixedMetricsLayout::create);
  }
  ~FactoryGuard() {
    setReaderLayoutFactory(previous_);
    FixedMetricsLayout::hook = nullptr;
  }

 private:
  ReaderLayoutFactory previous_;
};

TEST(ReaderTest, NewReaderIsEmptyAndUnsupportedReadsFail) {
  BaseReader reader("");
  EXPECT_EQ(reader.pageTextColor(), -1);
  EXPECT_EQ(reader.pageBackgroundColor(), -1);
  EXPECT_FALSE(reader.invertsBookColors());
  EXPECT_EQ(reader.rootStyle(), nullptr);
  EXPECT_EQ(reader.pageCount(), 0);
  EXPECT_TRUE(reader.needsLayout());
  EXPECT_EQ(reader.readFile("x.xhtml", false, false), -4);
  EXPECT_EQ(reader.readRange("x.txt", 0, 10, false), -4);
  EXPECT_EQ(reader.readText(utf16("abc")), -4);
  EXPECT_TRUE(reader.elements().empty());
  EXPECT_TRUE(reader.labelStack().empty());
  // Nothing to colour without a root.
  reader.applyColors();
  EXPECT_EQ(reader.pageTextColor(), -1);
}

TEST(ReaderTest, InvertedColoursWhenPageAndBookDisagreeOnLightness) {
  struct Case {
    int32_t background;
    int32_t rootBackground;
    bool inverts;
  };
  const Case cases[] = {
      {0x000000, -1, true},         // dark page, undeclared (white) body
      {0xFFFFFF, -1, false},
      {0x818181, 0x000000, true},   // luminance 129 is light
      {0x7F7F7F, 0x000000, false},  // 127 is not
      {0x808080, 0xFFFFFF, true},   // exactly 128 is not above 128
      {0x202020, 0x101010, false},
  };
  BaseReader reader("");
  for (const Case& c : cases) {
    reader.updateColors(0x123456, c.background, c.rootBackground);
    EXPECT_EQ(reader.invertsBookColors(), c.inverts) << std::hex << c.background;
    EXPECT_EQ(reader.pageTextColor(), 0x123456);
    EXPECT_EQ(reader.pageBackgroundColor(), c.background);
  }
}

TEST(ReaderTest, StringReaderBuildsOneBodyWithOneRun) {
  CStringReader reader("");
  EXPECT_EQ(reader.readText(utf16("abc")), -1);
  ASSERT_EQ(reader.elements().size(), 3u);
  BaseLabel* body = reader.rootLabel();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->kind(), LabelKindBody);
  EXPECT_EQ(body->startIndex(), 0);
  EXPECT_EQ(body->endIndex(), 2);
  ASSERT_EQ(body->childCount(), 1);
  const BaseLabel* run = body->children()[0];
  EXPECT_EQ(run->kind(), LabelKindText);
  EXPECT_EQ(run->startIndex(), 0);
  EXPECT_EQ(run->endIndex(), 2);
  EXPECT_EQ(run->parent(), body);
  for (BaseElement* element : reader.elements()) {
    EXPECT_EQ(element->label(), body);
  }
  EXPECT_EQ(static_cast<TextElement*>(reader.elements()[1])->character(), 'b');

  // 0.8 of the base size, no first-line indent; the map owns the style.
  ASSERT_NE(body->style(), nullptr);
  const double base = Application::instance()->pageStyle()->fontSize();
  EXPECT_DOUBLE_EQ(body->style()->fontSizePixels(), static_cast<int>(base) * 0.8);
  EXPECT_EQ(body->style()->textIndent().value, 0.0);
  ASSERT_EQ(reader.styleMap().size(), 1u);
  EXPECT_EQ(reader.styleMap().begin()->second, body->style());
  EXPECT_EQ(reader.pageCount(), 1);
  EXPECT_FALSE(reader.needsLayout());
  // Laid out with the page colours.
  EXPECT_EQ(reader.pageBackgroundColor(), Application::instance()->pageStyle()->backgroundColor());
}

TEST(ReaderTest, StringReaderOfEmptyText) {
  CStringReader reader("");
  EXPECT_EQ(reader.readText(DynamicArray<unsigned short>()), -1);
  EXPECT_TRUE(reader.elements().empty());
  ASSERT_NE(reader.rootLabel(), nullptr);
  EXPECT_EQ(reader.rootLabel()->startIndex(), 0);
  EXPECT_EQ(reader.rootLabel()->endIndex(), -1);
  EXPECT_EQ(reader.pageCount(), 0);
}

TEST(ReaderTest, LayoutCoversEveryElementInOrder) {
  FactoryGuard fixed(nullptr);
  PageStyleGuard guard;
  guard.style().setPageWidth(200);
  guard.style().setPageHeight(200);
  guard.style().setCharsPerLine(10);
  std::string text;
  for (int i = 0; i < 300; ++i) text += (i % 3 == 0) ? "\xE4\xB8\xAD" : "x";
  CStringReader reader("");
  reader.readText(utf16(text));
  ASSERT_GT(reader.pageCount(), 1);
  int32_t next = 0;
  for (BasePage* page : reader.pages()) {
    ASSERT_FALSE(page->lines().empty());
    for (const auto& line : page->lines()) {
      EXPECT_EQ(line->startIndex(), next);
      EXPECT_GE(line->endIndex(), line->startIndex());
      EXPECT_LE(line->box().right, 200.0);
      EXPECT_LE(line->box().bottom, 200.0);
      next = line->endIndex() + 1;
    }
  }
  EXPECT_EQ(next, 300);
}

TEST(ReaderTest, RestyleLaysOutAgainWithTheCurrentPageStyle) {
  FactoryGuard fixed(nullptr);
  PageStyleGuard guard;
  guard.style().setPageWidth(300);
  guard.style().setPageHeight(300);
  guard.style().setCharsPerLine(10);
  CStringReader reader("");
  reader.readText(utf16(std::string(400, 'w')));
  const int32_t before = reader.pageCount();
  const double sizeBefore = reader.rootLabel()->style()->fontSizePixels();
  ASSERT_GT(before, 0);

  guard.style().setCharsPerLine(20);  // half the font size: a quarter of the pages
  reader.restyle();
  EXPECT_LT(reader.rootLabel()->style()->fontSizePixels(), sizeBefore);
  EXPECT_LT(reader.pageCount(), before);
  EXPECT_FALSE(reader.needsLayout());

  // Colours change alone.
  const int32_t pages = reader.pageCount();
  guard.style().setColors(0x000000, 0xFFFFFF);
  reader.applyColors();
  EXPECT_TRUE(reader.invertsBookColors());
  EXPECT_EQ(reader.pageTextColor(), 0xFFFFFF);
  EXPECT_EQ(reader.pageCount(), pages);
}

TEST(ReaderTest, CancelBeforeLayoutSuppressesThatLayoutOnly) {
  CStringReader reader("");
  reader.cancel();
  EXPECT_EQ(reader.readText(utf16("some text")), -1);
  EXPECT_EQ(reader.pageCount(), 0);
  // The read succeeded but the reader has no pages: it says so.
  EXPECT_TRUE(reader.needsLayout());
  reader.restyle();
  EXPECT_EQ(reader.pageCount(), 1);
  EXPECT_FALSE(reader.needsLayout());
}

TEST(ReaderTest, CancelDuringLayoutLeavesNoPages) {
  FactoryGuard factory([](FixedMetricsLayout* layout) { layout->cancel(); });
  CStringReader reader("");
  reader.readText(utf16("some text"));
  EXPECT_EQ(reader.pageCount(), 0);
  EXPECT_TRUE(reader.needsLayout());
}

TEST(ReaderTest, CancelFromAnotherThreadReachesTheRunningLayout) {
  static std::atomic<bool> started;
  started = false;
  // The layout waits until it is cancelled (bounded, so a lost cancel fails
  // the test instead of hanging it).
  FactoryGuard factory([](FixedMetricsLayout* layout) {
    started = true;
    for (int i = 0; i < 1000 && !layout->isCancelled(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  CStringReader reader("");
  std::thread canceller([&reader] {
    while (!started) std::this_thread::yield();
    reader.cancel();
  });
  reader.readText(utf16("some text"));
  canceller.join();
  EXPECT_EQ(reader.pageCount(), 0);
  // The cancel was consumed by the running layout: the next one runs.
  FixedMetricsLayout::hook = nullptr;
  reader.restyle();
  EXPECT_EQ(reader.pageCount(), 1);
}

TEST(ReaderTest, CreateStyleResolvesASelectorOfTheSheet) {
  const std::string sheet = std::string(QV_TESTDATA) + "/pandoc-epub2.css";
  BaseReader reader(sheet);
  CssStyle* body = reader.createStyle("body");
  CssStyle* code = reader.createStyle("code");
  EXPECT_DOUBLE_EQ(body->marginPixels(CSS_SIDE_LEFT, 200.0), 10.0);  // 5%
  EXPECT_DOUBLE_EQ(code->marginPixels(CSS_SIDE_LEFT, 200.0), 0.0);
  ASSERT_EQ(code->fontFamilies().size(), 1u);
  EXPECT_EQ(code->fontFamilies()[0], "monospace");
  const std::string first = reader.storeOwnStyle("", body);
  const std::string second = reader.storeOwnStyle("", code);
  EXPECT_NE(first, second);
  EXPECT_EQ(reader.styleMap().size(), 2u);
}

// A read of a part of a content: the elements before the part are counted
// (each keeps its index in the whole content) and not held, a picture
// there is deleted and a line break there goes with the element it came
// before; the part holds its elements from its first on, stops at its end
// and says that the content went on.
TEST(ReaderTest, APartHoldsItsOwnElementsAndCountsThoseBefore) {
  class PartReader : public BaseReader {
   public:
    PartReader() : BaseReader("") {}
    using BaseReader::appendCharacter;
    using BaseReader::appendPicture;
    using BaseReader::setPart;
    using BaseReader::partFull;
  };
  const size_t first = 3 * ElementList::kChunkCells + 5;  // inside a chunk
  const size_t count = 2 * ElementList::kChunkCells;
  PartReader reader;
  reader.setPart(first, count);
  for (size_t i = 0; i < first; ++i) {
    if (i == 7) reader.markLineBreakBeforeNext();
    if (i == 9) {
      EXPECT_FALSE(reader.appendPicture(new ImageElement(1, 1, "p.png", "")));  // deleted
      continue;
    }
    ASSERT_NE(reader.appendCharacter(u'x', nullptr), nullptr) << i;
  }
  EXPECT_EQ(reader.elements().size(), first);
  EXPECT_EQ(reader.elements().firstHeld(), first);
  EXPECT_LT(reader.elements().memoryBytes(), 3 * ElementSlab::kChunkBytes);

  reader.markLineBreakBeforeNext();
  for (size_t i = 0; i < count; ++i) {
    TextElement* element = reader.appendCharacter(static_cast<unsigned short>(i + 1), nullptr);
    ASSERT_NE(element, nullptr) << i;
  }
  EXPECT_FALSE(reader.partFull());
  EXPECT_TRUE(reader.appendPicture(nullptr) == false && reader.partFull());
  EXPECT_EQ(reader.appendCharacter(u'z', nullptr), nullptr);
  EXPECT_EQ(reader.elements().size(), first + count);
  EXPECT_FALSE(reader.startsNewLine(7));
  EXPECT_TRUE(reader.startsNewLine(static_cast<int32_t>(first)));
  for (size_t i : {first, first + 1, first + count - 1}) {
    const auto* element = static_cast<const TextElement*>(reader.elements()[i]);
    EXPECT_EQ(element->character(), static_cast<unsigned short>(i - first + 1)) << i;
  }
  // Cells before the part in its first chunk read as blanks.
  EXPECT_EQ(static_cast<const TextElement*>(reader.elements()[first - 1])->character(), 0);
  EXPECT_EQ(reader.elements()[first - 1]->label(), nullptr);
}

}  // namespace
