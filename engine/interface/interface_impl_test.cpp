// Hit testing and selection on pages built by hand: lines at points, drags
// in both directions, words at a tap, text of ranges and the tap kinds.
#include "engine/interface/interface_impl.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/document/a_label.h"
#include "engine/document/element_labels.h"
#include "engine/document/elements.h"
#include "engine/document/image_label.h"
#include "engine/document/page_model.h"
#include "engine/document/page_style.h"
#include "engine/document/reader_layout.h"
#include "engine/formats/reader.h"
#include "engine/interface/application.h"

namespace {

// Page geometry of every test: a 400 x 600 page with 20-pixel margins and
// 20 characters a line gives a base font size of 18 and a text area from
// (20, 20) to (380, 580).
constexpr double kFontSize = 18.0;
constexpr double kLineHeight = 30.0;

void useTestPageStyle() {
  PageStyle* style = Application::instance()->pageStyle();
  style->setPageWidth(400);
  style->setPageHeight(600);
  style->setCharsPerLine(20);
  style->setMarginTop(20);
  style->setMarginBottom(20);
  style->setMarginSide(20);
  ASSERT_EQ(style->fontSize(), kFontSize);
  ASSERT_EQ(style->marginSide(), 20.0);
}

// A reader whose labels, elements and pages the test writes itself.
class HandReader : public BaseReader {
 public:
  HandReader() : BaseReader(std::string()) {
    root_ = new BodyLabel(0);
    labelStack_.push_back(root_);
  }

  BaseLabel* root() const { return root_; }

  template <typename Label>
  Label* adopt(BaseLabel* parent, Label* label) {
    label->setParent(parent);
    label->setChildIndex(parent->childCount());
    parent->addChild(label);
    return label;
  }

  int32_t nextIndex() const { return static_cast<int32_t>(elements_.size()); }

  BasePage* newPage() {
    pages_.push_back(new BasePage());
    return pages_.back();
  }

  // One line of text from (left, top): ideographs 18 pixels wide, anything
  // else 9; `gapAfter` pixels are left blank after each listed element.
  // Characters go under a new text label of `parent`. Returns the line.
  qv_shared_ptr<PageLine> addTextLine(BasePage* page, BaseLabel* parent, const std::u16string& text,
                                      double left, double top,
                                      const std::map<size_t, double>& gapAfter = {}) {
    const int32_t first = nextIndex();
    auto* label = adopt(parent, new TextLabel(first, first + static_cast<int32_t>(text.size()) - 1));
    double x = left;
    for (size_t i = 0; i < text.size(); ++i) {
      TextElement* element = elements_.appendCharacter(text[i]);
      const double width = isFullWidthUnit(text[i]) ? 18.0 : 9.0;
      element->setLeft(x);
      element->setRight(x + width);
      element->setTop(top + 24.0);
      element->setBottom(top + 24.0);
      element->setLabel(label);
      x += width;
      const auto gap = gapAfter.find(i);
      if (gap != gapAfter.end()) x += gap->second;
    }
    return addLine(page, first, nextIndex() - 1, left, top, x);
  }

  // One picture alone on a line, 30 x 30 at (left, top), under an img label
  // of `parent` with `className`.
  ImageElement* addPictureLine(BasePage* page, BaseLabel* parent, const char* className,
                               const char* src, const char* alt, double left, double top) {
    const int32_t index = nextIndex();
    auto* label = adopt(parent, new ImageLabel(index, src, alt, className, nullptr, nullptr));
    label->setEndIndex(index);
    auto* picture = new ImageElement(300, 200, src, alt);
    picture->setLeft(left);
    picture->setRight(left + 30.0);
    picture->setTop(top);
    picture->setBottom(top + 30.0);
    picture->setLabel(label);
    elements_.appendPicture(picture);
    addLine(page, index, index, left, top, left + 30.0);
    return picture;
  }

 private:
  qv_shared_ptr<PageLine> addLine(BasePage* page, int32_t first, int32_t last, double left,
                                  double top, double right) {
    qv_shared_ptr<PageLine> line = page->lineAt(static_cast<int32_t>(page->lines().size()));
    line->setStartIndex(first);
    line->setEndIndex(last);
    __QV_BOX box;
    box.left = left;
    box.top = top;
    box.right = right;
    box.bottom = top + kLineHeight;
    line->setBox(box);
    return line;
  }

  BodyLabel* root_;
};

// Hands out one hand-built reader; anchors are looked up in a table.
class HandSource : public IReaderSource {
 public:
  explicit HandSource(HandReader* reader) : reader_(reader), raw_(reader) {}

  qv_shared_ptr<Reader> reader(const CEBookParams&) override {
    ++loads;
    return reader_;
  }
  bool hasReader(const CEBookParams&) override { return held; }
  int32_t cachedAnchorPage(const CEBookParams& params, const std::string& name) override {
    const auto found = anchors.find(params.key + "#" + name);
    return found == anchors.end() ? -1 : found->second;
  }

  HandReader& hand() { return *raw_; }

  bool held = true;
  int loads = 0;
  std::map<std::string, int32_t> anchors;

 private:
  qv_shared_ptr<Reader> reader_;
  HandReader* raw_;
};

CEBookParams paramsFor(int32_t pageIndex) {
  CEBookParams params("/b/OEBPS/ch1.xhtml", EBookTypeEpub);
  params.pageIndex = pageIndex;
  return params;
}

__QV_POS at(double x, double y) {
  __QV_POS p;
  p.x = x;
  p.y = y;
  return p;
}

// The middle of element `index` on its line (lines are 30 high).
__QV_POS middleOf(const BaseElement* element) {
  const double top = element->top() - 24.0;
  return at((element->left() + element->right()) / 2.0, top + 15.0);
}

std::u16string textOf(CInterfaceImpl& impl, int32_t first, int32_t last) {
  DynamicArray<unsigned short> text;
  EXPECT_EQ(impl.textForIndexes(first, last, &text), 1);
  return std::u16string(text.data, text.data + text.length);
}

void expectSameBoxes(const std::vector<__QV_BOX>& a, const std::vector<__QV_BOX>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].left, b[i].left) << i;
    EXPECT_EQ(a[i].top, b[i].top) << i;
    EXPECT_EQ(a[i].right, b[i].right) << i;
    EXPECT_EQ(a[i].bottom, b[i].bottom) << i;
  }
}

class InterfaceImplTest : public ::testing::Test {
 protected:
  void SetUp() override { useTestPageStyle(); }

  HandReader* reader_ = new HandReader();
  HandSource source_{reader_};
};

// Page 0: three lines of prose. Page 1: words of every class on one line.
class TextPageTest : public InterfaceImplTest {
 protected:
  void SetUp() override {
    InterfaceImplTest::SetUp();
    BasePage* page = reader_->newPage();
    auto* p = reader_->adopt(reader_->root(), new PLabel(0, nullptr, nullptr, nullptr));
    reader_->addTextLine(page, p, u"The quick brown fox", 20, 20);   // 0..18
    reader_->addTextLine(page, p, u"jumps over the lazy", 20, 50);   // 19..37
    reader_->addTextLine(page, p, u"dog and the cat.", 20, 80);      // 38..53
    p->setEndIndex(53);
    BasePage* words = reader_->newPage();
    auto* q = reader_->adopt(reader_->root(), new PLabel(54, nullptr, nullptr, nullptr));
    reader_->addTextLine(words, q, u"reader 2024, 我爱北京天安门", 20, 20);  // 54..73
    q->setEndIndex(73);
  }
};

TEST_F(TextPageTest, DragEitherWayGivesTheSameRectanglesAndText) {
  const auto& list = reader_->elements();
  const __QV_POS upper = middleOf(list[4]);   // 'q' of "quick"
  const __QV_POS lower = middleOf(list[42]);  // 'a' of "and"
  CInterfaceImpl impl(paramsFor(0), &source_);

  std::vector<__QV_BOX> down;
  std::vector<__QV_BOX> up;
  ASSERT_EQ(impl.selectionRects(0, upper, lower, &down), 1);
  ASSERT_EQ(impl.selectionRects(0, lower, upper, &up), 1);
  expectSameBoxes(down, up);

  // First line from 'q' to its end, the middle line whole, the last line
  // from its start to the end of 'a'; each the full line height.
  ASSERT_EQ(down.size(), 3u);
  EXPECT_EQ(down[0].left, list[4]->left());
  EXPECT_EQ(down[0].right, list[18]->right());
  EXPECT_EQ(down[0].top, 20.0);
  EXPECT_EQ(down[0].bottom, 50.0);
  EXPECT_EQ(down[1].left, 20.0);
  EXPECT_EQ(down[1].right, list[37]->right());
  EXPECT_EQ(down[2].left, 20.0);
  EXPECT_EQ(down[2].right, list[42]->right());
  EXPECT_EQ(down[2].bottom, 110.0);

  // The index pair keeps the order of the points; the text is the same once
  // the kernel puts the pair in order.
  int32_t a = -1, b = -1, c = -1, d = -1;
  ASSERT_EQ(impl.indexesForPoints(0, upper, lower, false, false, &a, &b), 1);
  ASSERT_EQ(impl.indexesForPoints(0, lower, upper, false, false, &c, &d), 1);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 42);
  EXPECT_EQ(c, 42);
  EXPECT_EQ(d, 4);
  EXPECT_EQ(textOf(impl, a, b), u"quick brown foxjumps over the lazydog a");

  // Both ends on one line: one rectangle spanning the line's height.
  std::vector<__QV_BOX> one;
  ASSERT_EQ(impl.selectionRects(0, middleOf(list[25]), middleOf(list[20]), &one), 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].left, list[20]->left());
  EXPECT_EQ(one[0].right, list[25]->right());
  EXPECT_EQ(one[0].top, 50.0);
  EXPECT_EQ(one[0].bottom, 80.0);
}

TEST_F(TextPageTest, RangesAreClampedToThePageAndTheContent) {
  CInterfaceImpl impl(paramsFor(0), &source_);
  std::vector<__QV_BOX> wide;
  std::vector<__QV_BOX> exact;
  ASSERT_EQ(impl.rectsForIndexes(0, -100, 1000, &wide), 1);
  ASSERT_EQ(impl.rectsForIndexes(0, 0, 53, &exact), 1);
  expectSameBoxes(wide, exact);
  // Reversed out-of-page ends give what the ordered ones give.
  std::vector<__QV_BOX> reversed;
  ASSERT_EQ(impl.rectsForIndexes(0, 1000, 5, &reversed), 1);
  std::vector<__QV_BOX> ordered;
  ASSERT_EQ(impl.rectsForIndexes(0, 5, 1000, &ordered), 1);
  expectSameBoxes(reversed, ordered);
  // A range on no line of the page adds nothing.
  std::vector<__QV_BOX> none;
  EXPECT_EQ(impl.rectsForIndexes(1, 0, 10, &none), 0);  // ends before page 1 starts
  EXPECT_EQ(impl.rectsForIndexes(5, 0, 10, &none), 0);  // no such page
  const size_t kept = none.size();
  EXPECT_EQ(impl.rectsForIndexes(-1, 0, 10, &none), 0);
  EXPECT_EQ(none.size(), kept);

  EXPECT_EQ(textOf(impl, -20, 2), u"The");
  EXPECT_EQ(textOf(impl, 68, 5000), u"爱北京天安门");
  EXPECT_EQ(textOf(impl, 9, 3), u"");
}

TEST_F(TextPageTest, WordAtPoint) {
  const auto& list = reader_->elements();
  struct Case {
    int32_t tapped;
    int32_t first;
    int32_t last;
    const char16_t* text;
  } cases[] = {
      {56, 54, 59, u"reader"},    // a letter of a six-letter word
      {62, 61, 64, u"2024"},      // a digit of a four-digit number
      {65, 65, 65, u","},         // a comma alone
      {60, 60, 60, u" "},         // a space alone
      {72, 71, 73, u"天安门"},    // the segmenter's word inside an ideograph run
      {69, 69, 70, u"北京"},
  };
  for (const Case& c : cases) {
    CInterfaceImpl impl(paramsFor(1), &source_);
    int32_t first = -1;
    int32_t last = -1;
    std::vector<__QV_BOX> rects;
    ASSERT_EQ(impl.wordRectsAtPoint(1, middleOf(list[c.tapped]), &first, &last, &rects), 1)
        << c.tapped;
    EXPECT_EQ(first, c.first) << c.tapped;
    EXPECT_EQ(last, c.last) << c.tapped;
    EXPECT_EQ(textOf(impl, first, last), c.text) << c.tapped;
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].left, list[c.first]->left());
    EXPECT_EQ(rects[0].right, list[c.last]->right());
  }
  // A point in the margin hits no word.
  CInterfaceImpl impl(paramsFor(1), &source_);
  int32_t first = -1;
  int32_t last = -1;
  std::vector<__QV_BOX> rects;
  EXPECT_EQ(impl.wordRectsAtPoint(1, at(5, 35), &first, &last, &rects), 0);
  EXPECT_TRUE(rects.empty());
  EXPECT_EQ(first, -1);
}

TEST_F(TextPageTest, WordsStopAtThePageEdge) {
  // "reader" broken over two pages: a tap on the second page selects only
  // the part it shows.
  BasePage* page = reader_->newPage();
  auto* p = reader_->adopt(reader_->root(), new PLabel(74, nullptr, nullptr, nullptr));
  reader_->addTextLine(page, p, u"rea", 20, 20);  // 74..76 stand for the previous page
  BasePage* next = reader_->newPage();
  reader_->addTextLine(next, p, u"der", 20, 20);  // 77..79
  CInterfaceImpl impl(paramsFor(3), &source_);
  int32_t first = -1;
  int32_t last = -1;
  std::vector<__QV_BOX> rects;
  ASSERT_EQ(impl.wordRectsAtPoint(3, middleOf(reader_->elements()[78]), &first, &last, &rects), 1);
  EXPECT_EQ(first, 77);
  EXPECT_EQ(last, 79);
}

// Lines far apart, and two characters with a 10-pixel gap between them.
class PointPageTest : public InterfaceImplTest {
 protected:
  void SetUp() override {
    InterfaceImplTest::SetUp();
    BasePage* page = reader_->newPage();
    auto* p = reader_->adopt(reader_->root(), new PLabel(0, nullptr, nullptr, nullptr));
    reader_->addTextLine(page, p, u"abcd", 20, 40);                  // 0..3, 40..70
    reader_->addTextLine(page, p, u"xy", 20, 120, {{0, 10.0}});      // 4..5, 120..150
    reader_->addTextLine(page, p, u"last", 20, 300);                 // 6..9, 300..330
  }
};

TEST_F(PointPageTest, PointsToIndexes) {
  CInterfaceImpl impl(paramsFor(0), &source_);
  struct Case {
    const char* what;
    double x;
    double y;
    bool checkBounds;
    bool strict;
    int32_t expected;  // -1: no element
  } cases[] = {
      {"left margin, strict", 10, 55, true, true, -1},
      {"left margin, loose", 10, 55, false, false, 0},
      {"right of the line, loose", 300, 55, false, false, 3},
      {"right of the line, strict", 300, 55, true, true, -1},
      {"quarter font above the first line", 25, 40 - kFontSize / 4, true, true, 0},
      {"more than that above it", 25, 40 - kFontSize / 4 - 0.5, true, true, -1},
      {"gap nearer the left one", 33, 135, true, true, 4},
      {"gap exactly half-way", 34, 135, true, true, 5},
      {"between lines, strict", 25, 95, true, true, -1},
      // Middles at 55 and 135: 95 is half-way, the upper line wins.
      {"half-way between middles", 25, 95, false, false, 0},
      {"nearer the lower middle", 25, 96, false, false, 4},
      {"a font size below the last line", 25, 330 + kFontSize, true, true, 6},
      {"further below the last line", 25, 330 + kFontSize + 1, true, true, -1},
  };
  for (const Case& c : cases) {
    int32_t a = -7;
    int32_t b = -7;
    const int found =
        impl.indexesForPoints(0, at(c.x, c.y), at(c.x, c.y), c.checkBounds, c.strict, &a, &b);
    if (c.expected < 0) {
      EXPECT_EQ(found, 0) << c.what;
      EXPECT_EQ(a, -7) << c.what;
    } else {
      EXPECT_EQ(found, 1) << c.what;
      EXPECT_EQ(a, c.expected) << c.what;
      EXPECT_EQ(b, c.expected) << c.what;
    }
  }
  // A drag that starts in the margin takes the nearest line's first element.
  int32_t a = -1;
  int32_t b = -1;
  ASSERT_EQ(impl.indexesForPoints(0, at(5, 55), at(45, 135), false, false, &a, &b), 1);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(impl.indexesForPoints(7, at(25, 55), at(25, 55), false, false, &a, &b), 0);
}

TEST_F(PointPageTest, PictureLinesAddNoSelectionRectangle) {
  BasePage* page = reader_->pages()[0];
  reader_->addPictureLine(page, reader_->root(), nullptr, "a.png", "", 20, 400);  // 10
  CInterfaceImpl impl(paramsFor(0), &source_);
  std::vector<__QV_BOX> rects;
  ASSERT_EQ(impl.rectsForIndexes(0, 6, 10, &rects), 1);
  ASSERT_EQ(rects.size(), 1u);  // the text line only
  EXPECT_EQ(rects[0].top, 300.0);
  rects.clear();
  EXPECT_EQ(impl.rectsForIndexes(0, 10, 10, &rects), 0);
  EXPECT_TRUE(rects.empty());
}

TEST_F(InterfaceImplTest, WideTextJoinsSurrogatePairs) {
  BasePage* page = reader_->newPage();
  // A pair, then half of one.
  const std::u16string units = u"a\U00020000b" + std::u16string(1, char16_t{0xD800}) + u"c";
  reader_->addTextLine(page, reader_->root(), units, 20, 20);
  CInterfaceImpl impl(paramsFor(0), &source_);
  std::u32string text;
  ASSERT_EQ(impl.appendWideText(0, 100, &text), 1);
  EXPECT_EQ(text, U"a\U00020000b\uFFFDc");
}

// The tap kinds: one tapped thing per line of one page.
class TapPageTest : public InterfaceImplTest {
 protected:
  void SetUp() override {
    InterfaceImplTest::SetUp();
    HandReader& r = *reader_;
    BasePage* page = r.newPage();
    BaseLabel* root = r.root();
    double top = 20;
    auto next = [&top] { return (top += 35) - 35; };

    auto* plain = r.adopt(root, new PLabel(r.nextIndex(), nullptr, nullptr, nullptr));
    r.addTextLine(page, plain, u"plain", 20, next());

    auto* web = r.adopt(root, new ALabel(r.nextIndex(), nullptr, nullptr, nullptr));
    web->setHref("http://example.com/x");
    r.addTextLine(page, web, u"web", 20, next());

    auto* local = r.adopt(root, new ALabel(r.nextIndex(), nullptr, nullptr, nullptr));
    local->setHref("#sec2", "/b/OEBPS/ch1.xhtml");
    r.addTextLine(page, local, u"here", 20, next());

    auto* noteParagraph = r.adopt(root, new PLabel(r.nextIndex(), nullptr, nullptr, nullptr));
    r.addPictureLine(page, noteParagraph, "qv-footnote", "/b/OEBPS/n.png", "note text", 20, next());

    auto* rare = r.adopt(root, new SpanLabel(r.nextIndex(), "rareFont", nullptr, nullptr));
    r.addPictureLine(page, rare, "qv-footnote", "/b/OEBPS/r.png", "both", 20, next());

    auto* pictureLink = r.adopt(root, new ALabel(r.nextIndex(), nullptr, nullptr, nullptr));
    pictureLink->setHref("ch2.xhtml#n1", "/b/OEBPS/ch1.xhtml");
    r.addPictureLine(page, pictureLink, nullptr, "/b/OEBPS/l.png", "alt", 20, next());

    auto* bodyPic = r.adopt(root, new DivLabel(r.nextIndex(), "qv-bodyPic", nullptr, nullptr));
    r.addPictureLine(page, bodyPic, nullptr, "/b/OEBPS/p.png", "alt", 20, next());
    auto* caption = r.adopt(bodyPic, new PLabel(r.nextIndex(), "imgDescript", nullptr, nullptr));
    r.addTextLine(page, caption, u"Caption", 20, next());
    caption->setEndIndex(r.nextIndex() - 1);
    bodyPic->setEndIndex(r.nextIndex() - 1);

    // A body picture whose division holds no caption paragraph.
    auto* bare = r.adopt(root, new DivLabel(r.nextIndex(), "qv-bodyPic", nullptr, nullptr));
    r.addPictureLine(page, bare, nullptr, "/b/OEBPS/q.png", "alt", 20, next());

    r.addPictureLine(page, root, "qv-smallImage", "/b/OEBPS/s.png", "small", 20, next());
    r.addPictureLine(page, root, "frontCover", "/b/OEBPS/c.png", "", 20, next());
    r.addPictureLine(page, root, nullptr, "/b/OEBPS/plain.png", "", 20, next());

    source_.anchors["/b/OEBPS/ch1.xhtml#sec2"] = 4;
    source_.anchors["/b/OEBPS/ch2.xhtml#n1"] = 2;
  }

  __QV_POS lineMiddle(int line) { return at(25, 20 + 35 * line + 15); }
};

TEST_F(TapPageTest, TapKinds) {
  struct Case {
    const char* what;
    int line;
    int32_t type;
    int32_t linkKind;
    const char* href;
    const char* fragment;
    int32_t targetPage;
    const char* imageSrc;
    const char16_t* text;
    int32_t imageWidth;
  } cases[] = {
      {"plain text", 0, 0, 0, "", "", -1, "", u"", 0},
      {"text in a web link", 1, 0, 1, "http://example.com/x", "", -1, "", u"", 0},
      {"text in a same-file link", 2, 0, 2, "", "sec2", 4, "", u"", 0},
      {"footnote marker", 3, 5, 0, "", "", -1, "/b/OEBPS/n.png", u"note text", 300},
      {"footnote inside rareFont", 4, 5, 0, "", "", -1, "/b/OEBPS/r.png", u"both", 300},
      {"picture in a link", 5, 0, 4, "/b/OEBPS/ch2.xhtml", "n1", 2, "/b/OEBPS/l.png", u"alt", 300},
      {"captioned body picture", 6, 4, 0, "", "", -1, "/b/OEBPS/p.png", u"Caption", 300},
      {"caption text itself", 7, 0, 0, "", "", -1, "", u"", 0},
      {"body picture without caption", 8, 4, 0, "", "", -1, "/b/OEBPS/q.png", u"", 300},
      {"small picture", 9, 10, 0, "", "", -1, "/b/OEBPS/s.png", u"", 0},
      {"front cover", 10, 7, 0, "", "", -1, "/b/OEBPS/c.png", u"", 300},
      {"picture of no class", 11, 2, 0, "", "", -1, "/b/OEBPS/plain.png", u"", 300},
  };
  for (const Case& c : cases) {
    CEpubInterfaceImpl impl(paramsFor(0), &source_);
    __ClickInfo info;
    info.type = 99;
    ASSERT_EQ(impl.clickAt(lineMiddle(c.line), &info), 1) << c.what;
    EXPECT_EQ(info.type, c.type) << c.what;
    EXPECT_EQ(info.linkKind, c.linkKind) << c.what;
    EXPECT_EQ(info.href, c.href) << c.what;
    EXPECT_EQ(info.fragment, c.fragment) << c.what;
    EXPECT_EQ(info.targetPage, c.targetPage) << c.what;
    EXPECT_EQ(info.imageSrc, c.imageSrc) << c.what;
    EXPECT_EQ(std::u16string(info.text.data, info.text.data + info.text.length), c.text) << c.what;
    EXPECT_EQ(info.imageWidth, c.imageWidth) << c.what;
    // The box: the element's sides with its line's top and bottom.
    EXPECT_EQ(info.box.left, 20.0) << c.what;
    EXPECT_EQ(info.box.top, 20.0 + 35 * c.line) << c.what;
    EXPECT_EQ(info.box.bottom, 20.0 + 35 * c.line + kLineHeight) << c.what;
  }
}

TEST_F(TapPageTest, TapsNeedALaidOutReaderAndAHit) {
  __ClickInfo info;
  info.type = 42;
  {
    CEpubInterfaceImpl impl(paramsFor(0), &source_);
    EXPECT_EQ(impl.clickAt(at(10, 35), &info), 0);  // the margin
    EXPECT_EQ(info.type, 0);
  }
  source_.held = false;
  source_.loads = 0;
  CEpubInterfaceImpl impl(paramsFor(0), &source_);
  EXPECT_EQ(impl.clickAt(lineMiddle(0), &info), 0);
  EXPECT_EQ(source_.loads, 0);  // never asked for (and so never parsed) a reader
}

TEST_F(TapPageTest, LinkTargetsNotYetPaginatedAnswerMinusOne) {
  source_.anchors.clear();
  CEpubInterfaceImpl impl(paramsFor(0), &source_);
  __ClickInfo info;
  ASSERT_EQ(impl.clickAt(lineMiddle(5), &info), 1);
  EXPECT_EQ(info.linkKind, LinkKindFileFragment);
  EXPECT_EQ(info.targetPage, -1);
}

}  // namespace
