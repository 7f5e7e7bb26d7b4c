/*
 * Tests labels mostly without a book: each test builds its labels directly or through
 * createElementLabel, sets parents and styles by hand and compares the results. The fixture parses
 * CSS text into real styles and keeps them alive for the labels. Links, the fixed text measure,
 * number formatting for dumps and the text of element ranges are covered here too.
 */
#include "engine/document/base_label.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "engine/document/a_label.h"
#include "engine/document/css_style.h"
#include "engine/document/element_labels.h"
#include "engine/document/element_list.h"
#include "engine/document/elements.h"
#include "engine/document/image_label.h"
#include "engine/document/label_dumper.h"
#include "engine/document/reader_layout.h"
#include "engine/formats/css_parse.h"
#include "engine/interface/application.h"

namespace {

class LabelTest : public ::testing::Test {
 protected:
  // Path helpers need the file-system manager the application object makes.
  void SetUp() override { Application::instance(); }

  // A style with the declarations of a CSS block body, at a base size of 31.
  CssStyle* styleOf(const std::string& declarations) {
    // The fixture owns the style, because a label keeps only a raw pointer and never deletes it.
    // Each style has its own allocation, so the returned pointer survives growth of the vector.
    auto style = std::make_unique<CssStyle>();
    // The bare declarations are wrapped in a rule with an empty class name to give the parser a
    // complete block.
    style->apply(parse_.parseInline(".{" + declarations + "}", ""));
    style->applyPageStyle(*Application::instance()->pageStyle());
    styles_.push_back(std::move(style));
    return styles_.back().get();
  }

  CssParse parse_;
  std::vector<std::unique_ptr<CssStyle>> styles_;
};

TEST_F(LabelTest, LayoutKindFollowsKindThenClass) {
  struct Case {
    int32_t kind;
    const char* className;
    LabelLayoutKind expected;
  };
  // Several rows pair a kind with a class that would suggest another layout, to pin the
  // precedence: OL ignores the class, H1 is a heading before it is a single paragraph, and H6 is
  // not a heading at all, so its class decides.
  const Case cases[] = {
      {LabelKindUL, "", LabelLayoutList},
      {LabelKindOL, "qv-singlePara", LabelLayoutList},
      {LabelKindSpan, "big qv-dropCaps red", LabelLayoutDropCap},
      {LabelKindP, "big qv-dropCaps red", LabelLayoutBlock},
      {LabelKindSpan, "", LabelLayoutInline},
      {LabelKindA, "qv-singlePara", LabelLayoutInline},
      {LabelKindTd, "qv-bodyPic", LabelLayoutInline},
      {LabelKindH1, "qv-singlePara", LabelLayoutHeading},
      {LabelKindH3, "", LabelLayoutHeading},
      {LabelKindH4, "", LabelLayoutBlock},
      {LabelKindH6, "qv-singlePara", LabelLayoutSinglePara},
      {LabelKindDiv, "qv-gallery qv-bodyPic", LabelLayoutBodyPicture},
      {LabelKindDiv, "qv-gallery", LabelLayoutGallery},
      {LabelKindDiv, "qv-singlePara", LabelLayoutSinglePara},
      {LabelKindP, "qv-gallery", LabelLayoutBlock},
      {LabelKindBody, "", LabelLayoutBlock},
  };
  for (const Case& c : cases) {
    std::unique_ptr<BaseLabel> label(createElementLabel(c.kind, 0, c.className, nullptr, nullptr));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->layoutKind(), c.expected) << c.kind << " " << c.className;
  }
  EXPECT_EQ(TextLabel(0, 3).layoutKind(), LabelLayoutInline);
  EXPECT_EQ(ImageLabel(0, "a.png", nullptr, "qv-bodyPic", nullptr, nullptr).layoutKind(),
            LabelLayoutInline);
  // The factory gives null for the image kind as well as for an unknown number; image labels are
  // constructed directly, as above.
  EXPECT_EQ(createElementLabel(LabelKindImage, 0, "", "", ""), nullptr);
  EXPECT_EQ(createElementLabel(42, 0, "", "", ""), nullptr);
}

TEST_F(LabelTest, ConstructionDefaultsAndNullAttributes) {
  PLabel p(7, nullptr, "id1", nullptr);
  EXPECT_EQ(p.kind(), LabelKindP);
  EXPECT_EQ(p.startIndex(), 7);
  EXPECT_EQ(p.endIndex(), -1);
  EXPECT_EQ(p.className(), "");
  EXPECT_EQ(p.elementId(), "id1");
  EXPECT_EQ(p.childIndex(), -1);
  EXPECT_EQ(p.startOffset(), -1);
  EXPECT_EQ(p.endOffset(), -1);
  EXPECT_EQ(p.parent(), nullptr);
  EXPECT_EQ(p.style(), nullptr);
  // A text label gets its end index on construction, unlike an element label, which starts at -1.
  TextLabel text(3, 9);
  EXPECT_EQ(text.startIndex(), 3);
  EXPECT_EQ(text.endIndex(), 9);
  ImageLabel image(4, nullptr, nullptr, "c", "i", "s");
  EXPECT_EQ(image.source(), "");
  EXPECT_EQ(image.altText(), "");
  EXPECT_EQ(image.styleAttribute(), "s");
}

TEST_F(LabelTest, ClassPathRunsFromRootToLabel) {
  BodyLabel body(0, "x", nullptr, nullptr);
  DivLabel div(0, nullptr, nullptr, nullptr);
  PLabel p(0, "y", nullptr, nullptr);
  // Setting the parent is enough here: the class path walks parent pointers and does not look at
  // the child lists.
  div.setParent(&body);
  p.setParent(&div);
  EXPECT_EQ(p.classPath(), "xy");
  // The div has no class of its own, yet its path holds the body's; each label caches its own
  // path.
  EXPECT_EQ(div.classPath(), "x");

  BodyLabel plainBody(0);
  SpanLabel span(0, "qv-fullScreen", nullptr, nullptr);
  span.setParent(&plainBody);
  EXPECT_EQ(span.classPath(), "qv-fullScreen");

  // An empty path is not cached: a class added upstream later is seen.
  DivLabel bare(0, nullptr, nullptr, nullptr);
  EXPECT_EQ(bare.classPath(), "");
  BodyLabel late(0, "late", nullptr, nullptr);
  bare.setParent(&late);
  EXPECT_EQ(bare.classPath(), "late");
}

TEST_F(LabelTest, KeyStringsOfTagsAndClasses) {
  struct Case {
    int32_t kind;
    const char* className;
    const char* expected;
  };
  const Case cases[] = {
      {LabelKindP, "a b", "p .a p.a .b p.b"},
      {LabelKindP, "", "p"},
      {LabelKindP, "  a   b ", "p .a p.a .b p.b"},
      {LabelKindTd, "x", " .x .x"},
      {LabelKindTd, "", ""},
      {LabelKindBody, "", "body"},
      {LabelKindA, "note", "a .note a.note"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<BaseLabel> label(createElementLabel(c.kind, 0, c.className, nullptr, nullptr));
    EXPECT_EQ(labelKeyString(*label), c.expected) << c.className;
  }
  // Attributes passed as empty strings count as absent, so only the class "pic" adds to the tag
  // name.
  EXPECT_EQ(labelKeyString(ImageLabel(0, "a", "", "pic", "", "")), "img .pic img.pic");
  EXPECT_EQ(labelKeyString(TextLabel(0, 0)), "");
}

TEST_F(LabelTest, MarginsCollapseOnlyThroughEdgelessSides) {
  PLabel p(0, nullptr, nullptr, nullptr);
  p.setStyle(styleOf("margin-top: 20px"));
  double total = 12.0;
  double margin = 12.0;
  // The margin of 20 exceeds the running 12, so margin and total both grow by the difference of 8.
  p.collapseEdge(CSS_SIDE_TOP, total, margin);
  EXPECT_DOUBLE_EQ(total, 20.0);
  EXPECT_DOUBLE_EQ(margin, 20.0);

  p.setStyle(styleOf("margin-top: 8px"));
  total = 12.0;
  margin = 12.0;
  // The running 12 already covers the smaller margin of 8, so nothing is added.
  p.collapseEdge(CSS_SIDE_TOP, total, margin);
  EXPECT_DOUBLE_EQ(total, 12.0);
  EXPECT_DOUBLE_EQ(margin, 12.0);

  // Padding stops the collapse: margin, border and padding all count.
  p.setStyle(styleOf("margin-top: 8px; padding-top: 3px; border-top: 2px solid red"));
  // Only the top has padding and border. The bottom declares neither, so margins can still
  // collapse through it.
  EXPECT_FALSE(p.hasNoEdge(CSS_SIDE_TOP));
  EXPECT_TRUE(p.hasNoEdge(CSS_SIDE_BOTTOM));
  total = 12.0;
  margin = 12.0;
  p.collapseEdge(CSS_SIDE_TOP, total, margin);
  // 12 + 8 margin + 2 border + 3 padding = 25. The running margin then restarts at 8, although 12
  // was larger.
  EXPECT_DOUBLE_EQ(total, 25.0);
  EXPECT_DOUBLE_EQ(margin, 8.0);

  // No style: nothing to add, the running margin stays.
  PLabel plain(0, nullptr, nullptr, nullptr);
  // A missing style counts as a margin of 0, and the larger of 5 and 0 leaves both values alone.
  total = 5.0;
  margin = 5.0;
  plain.collapseEdge(CSS_SIDE_BOTTOM, total, margin);
  EXPECT_DOUBLE_EQ(total, 5.0);
  EXPECT_DOUBLE_EQ(margin, 5.0);
}

TEST_F(LabelTest, BlockBoxesAndDecoration) {
  SpanLabel span(0, nullptr, nullptr, nullptr);
  EXPECT_FALSE(span.isBlockBox());
  span.setStyle(styleOf("color: red"));
  // Having a style does not make a span a block box; it must float, as in the next case.
  EXPECT_FALSE(span.isBlockBox());
  // A text colour is not decoration; only a background or a border style is.
  EXPECT_FALSE(span.hasDecoration());
  span.setStyle(styleOf("float: left"));
  EXPECT_TRUE(span.isBlockBox());
  EXPECT_TRUE(PLabel(0, nullptr, nullptr, nullptr).isBlockBox());
  // LabelKindA is the first kind that is not a block, so this and the P label above test both
  // sides of the limit.
  EXPECT_FALSE(ALabel(0, nullptr, nullptr, nullptr).isBlockBox());

  DivLabel div(0, nullptr, nullptr, nullptr);
  div.setStyle(styleOf("background-color: #eeeeee"));
  EXPECT_TRUE(div.hasDecoration());
  // A border style on one side is enough.
  div.setStyle(styleOf("border-bottom: 1px dotted black"));
  EXPECT_TRUE(div.hasDecoration());
}

TEST_F(LabelTest, HrefKinds) {
  struct Case {
    const char* href;
    const char* baseFile;
    int32_t kind;
    const char* target;
    const char* fragment;
  };
  // Each row gives the href, the file holding it, and the expected kind, target and fragment. The
  // web link with "#b" keeps it in the target, because the prefix is tested before the text is
  // split at '#'.
  const Case cases[] = {
      {"#note1", "b.epub:OEBPS/Text/c1.xhtml", LinkKindFragment, "", "note1"},
      {"chapter2.html#sec", "b.epub:OEBPS/Text/c1.xhtml", LinkKindFileFragment,
       "b.epub:OEBPS/Text/chapter2.html", "sec"},
      {"../Text/c.html", "b.epub:OEBPS/Text/c1.xhtml", LinkKindFile, "b.epub:OEBPS/Text/c.html", ""},
      {"../Images/../Text/./c.html", "b.epub:OEBPS/Text/c1.xhtml", LinkKindFile,
       "b.epub:OEBPS/Text/c.html", ""},
      // A book with one flat folder: the file's folder is the package folder.
      {"c2.xhtml#x", "b.epub:c1.xhtml", LinkKindFileFragment, "b.epub:c2.xhtml", "x"},
      {"c%20d.xhtml#a%20b", "b.epub:OEBPS/c1.xhtml", LinkKindFileFragment, "b.epub:OEBPS/c d.xhtml",
       "a b"},
      {"http://example.com/a#b", "b.epub:c1.xhtml", LinkKindHttp, "http://example.com/a#b", ""},
      {"https://example.com/", "b.epub:c1.xhtml", LinkKindHttp, "https://example.com/", ""},
      {"mailto:someone@example.com", "b.epub:c1.xhtml", LinkKindMailto,
       "mailto:someone@example.com", ""},
      // Out of the book, or another scheme: no link at all.
      {"../../../etc/passwd", "b.epub:OEBPS/c1.xhtml", LinkKindNone, "", ""},
      {"/etc/passwd#x", "b.epub:OEBPS/c1.xhtml", LinkKindNone, "", ""},
      {"javascript:alert(1)", "b.epub:OEBPS/c1.xhtml", LinkKindNone, "", ""},
      {"other.epub:secret.xhtml", "b.epub:OEBPS/c1.xhtml", LinkKindNone, "", ""},
      // A loose file may not reach beyond its own folder.
      {"../x.html", "/books/loose/c1.xhtml", LinkKindNone, "", ""},
      {"sub/x.html", "/books/loose/c1.xhtml", LinkKindFile, "/books/loose/sub/x.html", ""},
  };
  QVLogCapture capture;
  for (const Case& c : cases) {
    // A fresh label for each row, since setHref can leave earlier values in place.
    ALabel link(0, nullptr, nullptr, nullptr);
    link.setHref(c.href, c.baseFile);
    EXPECT_EQ(link.linkKind(), c.kind) << c.href;
    EXPECT_EQ(link.target(), c.target) << c.href;
    EXPECT_EQ(link.fragment(), c.fragment) << c.href;
  }
  // Checked once after the loop, so it shows that rejected links are logged, not that each of them
  // is.
  EXPECT_TRUE(capture.contains("outside the book"));
}

TEST_F(LabelTest, HrefWithoutValue) {
  ALabel link(0, nullptr, "n", nullptr);
  EXPECT_EQ(link.linkKind(), LinkKindNone);
  link.setName(nullptr);
  EXPECT_EQ(link.name(), "");
  link.setName("note1");
  EXPECT_EQ(link.name(), "note1");

  // The order matters: the calls below act on this stored link and show what survives them.
  link.setHref("http://a", "");
  link.setHref("", "");  // an empty href changes nothing
  EXPECT_EQ(link.linkKind(), LinkKindHttp);
  EXPECT_EQ(link.target(), "http://a");
  link.setHref(nullptr, "");  // a missing one empties the target only
  EXPECT_EQ(link.linkKind(), LinkKindHttp);
  EXPECT_EQ(link.target(), "");
}

TEST_F(LabelTest, FixedMetricsAndNumbers) {
  FixedReaderMeasure measure;
  EXPECT_DOUBLE_EQ(measure.charWidth(0x4E2D, 30.0), 30.0);  // 中
  EXPECT_DOUBLE_EQ(measure.charWidth(0x3002, 30.0), 30.0);  // 。
  EXPECT_DOUBLE_EQ(measure.charWidth(0xFF0C, 30.0), 30.0);  // ，
  EXPECT_DOUBLE_EQ(measure.charWidth(0x3000, 30.0), 30.0);  // ideographic space
  // Characters outside the wide ranges measure half the font size, here 15 of 30.
  EXPECT_DOUBLE_EQ(measure.charWidth('a', 30.0), 15.0);
  EXPECT_DOUBLE_EQ(measure.charWidth(0x00E9, 30.0), 15.0);
  IReaderMeasure* inUse = readerMeasure();
  // The setter returns the measure it replaces. The old one is put back below, because this one is
  // a local that ends with the test.
  EXPECT_EQ(setReaderMeasure(&measure), inUse);
  EXPECT_EQ(readerMeasure(), &measure);
  EXPECT_EQ(setReaderMeasure(inUse), &measure);

  EXPECT_EQ(dumpNumber(30.0), "30");
  EXPECT_EQ(dumpNumber(24.8), "24.8");
  // Rounded to two decimals, with trailing zeros dropped as in "30" and "24.8".
  EXPECT_EQ(dumpNumber(1.0 / 3.0), "0.33");
  // A negative value that rounds to zero loses its sign.
  EXPECT_EQ(dumpNumber(-0.001), "0");
}

TEST_F(LabelTest, ElementTextJoinsSurrogatesAndMarksPictures) {
  ElementList elements;
  // 0xD83D and 0xDE00 are the two halves of U+1F600. They take up two elements but come out as one
  // character of four UTF-8 bytes.
  for (unsigned short unit : {0x61, 0xD83D, 0xDE00}) elements.appendCharacter(unit);
  elements.appendPicture(nullptr);
  elements.appendPicture(new ImageElement(1, 1, "x.png", nullptr));
  elements.appendCharacter(0x4E2D);
  // The end index is included: element 5 is the last character. The null picture at 3 adds no
  // text, so only the picture at 4 gives "[img]".
  EXPECT_EQ(elementText(elements, 0, 5), "a\xF0\x9F\x98\x80[img]\xE4\xB8\xAD");
  // Indexes beyond either end are cut to the list, so -3 to 0 yields just the first element.
  EXPECT_EQ(elementText(elements, -3, 0), "a");
  EXPECT_EQ(elementText(elements, 4, 99), "[img]\xE4\xB8\xAD");
}

}  // namespace
