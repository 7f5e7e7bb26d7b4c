// Pages, lines, decoration rectangles, gallery sub-pages and pagination
// summaries.
#include "engine/document/page_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/document/elements.h"

namespace {

// A page with one line per {start, end} pair.
void addLines(BasePage& page, const std::vector<std::pair<int, int>>& ranges) {
  for (const auto& [start, end] : ranges) {
    qv_shared_ptr<PageLine> line = page.lineAt(static_cast<int32_t>(page.lines().size()));
    line->setStartIndex(start);
    line->setEndIndex(end);
  }
}

TEST(BasePageTest, LineAtOpensLinesOutsideTheRange) {
  BasePage page;
  addLines(page, {{0, 4}});
  EXPECT_EQ(page.lineAt(0)->endIndex(), 4);
  EXPECT_EQ(page.lines().size(), 1u);
  page.lineAt(1);
  EXPECT_EQ(page.lines().size(), 2u);
  page.lineAt(-1);
  EXPECT_EQ(page.lines().size(), 3u);
}

TEST(BasePageTest, LineLookups) {
  BasePage page;
  addLines(page, {{10, 19}, {25, 30}, {31, 40}});
  struct Case {
    int element;
    int lineOf;
    int lineIndex;
  } cases[] = {
      {9, -1, -1}, {10, 0, 0}, {19, 0, 0},   {22, 1, -1},  // between lines: the later one
      {25, 1, 1},  {40, 2, 2}, {41, -1, -1},
  };
  for (const Case& c : cases) {
    qv_shared_ptr<PageLine> line;
    EXPECT_EQ(page.lineOfElement(c.element, &line), c.lineOf) << c.element;
    if (c.lineOf >= 0) {
      EXPECT_EQ(line, page.lines()[static_cast<size_t>(c.lineOf)]);
    }
    bool inGallery = true;
    EXPECT_EQ(page.lineIndexOfElement(c.element, &inGallery), c.lineIndex) << c.element;
    EXPECT_FALSE(inGallery);
  }
  BasePage empty;
  EXPECT_EQ(empty.lineOfElement(0), -1);
  int32_t first = 7;
  EXPECT_EQ(empty.elementRange(&first, &first), 0);
}

TEST(BasePageTest, GalleriesExtendTheRange) {
  BasePage page;
  addLines(page, {{10, 19}});
  page.setKind(BasePage::KindGallery);
  auto* firstSub = new CGallaryPage(&page);
  auto* lastSub = new CGallaryPage(&page);
  addLines(*lastSub, {{20, 29}, {30, 35}});
  page.AddGallaryPage(firstSub);
  page.AddGallaryPage(lastSub);

  int32_t first = 0, last = 0;
  EXPECT_EQ(page.elementRange(&first, &last), 1);
  EXPECT_EQ(first, 10);  // the first sub-page has no lines: the page's own start
  EXPECT_EQ(last, 35);

  // No sub-page is current yet; each gallery box moves to the next one.
  bool inGallery = true;
  EXPECT_EQ(page.currentGalleryPage(), nullptr);
  EXPECT_EQ(page.lineIndexOfElement(30, &inGallery), -1);
  page.setGalleryBox({0, 0, 100, 100}, 0);
  EXPECT_EQ(page.currentGalleryPage(), firstSub);
  page.setGalleryBox({0, 0, 50, 50}, 1);
  EXPECT_EQ(page.currentGalleryPage(), lastSub);
  EXPECT_EQ(page.galleryBox().right, 50);
  EXPECT_EQ(page.lineIndexOfElement(20, &inGallery), 0);
  EXPECT_TRUE(inGallery);
  EXPECT_EQ(page.lineIndexOfElement(31, &inGallery), 1);
  EXPECT_TRUE(inGallery);
  EXPECT_EQ(page.lineIndexOfElement(12, &inGallery), 0);
  EXPECT_FALSE(inGallery);
  page.setGalleryBox({}, 2);
  EXPECT_EQ(page.currentGalleryPage(), nullptr);

  EXPECT_EQ(page.clearGalleries(), 1);
  EXPECT_EQ(page.kind(), BasePage::KindOrdinary);
  EXPECT_EQ(page.currentGallery(), -1);
  EXPECT_TRUE(page.galleryPages().empty());
}

TEST(BasePageTest, SortRectsPaintsOuterBlocksFirst) {
  BasePage page;
  // Added as layout adds them: children before their ancestors.
  page.addRect({20, 10, 80, 30}, nullptr, 3);  // a narrow inner block
  page.addRect({10, 0, 90, 50}, nullptr, 2);   // same width as the next, shorter
  page.addRect({10, 0, 90, 80}, nullptr, 1);   // its parent: taller
  page.addRect({0, 0, 100, 100}, nullptr, 2);  // same box as the body below
  page.addRect({100, 0, 0, 100}, nullptr, 1);  // reversed edges: width still 100
  page.sortRects();
  std::vector<int> depths;
  for (const RectInfo& rect : page.rects())
    depths.push_back(rect.depth);
  EXPECT_EQ(depths, (std::vector<int>{1, 2, 1, 2, 3}));
  EXPECT_EQ(page.rects()[2].box.bottom, 80);

  // Without depths, equal boxes keep layout's ancestor-last order reversed.
  BasePage flat;
  int styles[2];
  flat.addRect({0, 0, 10, 10}, reinterpret_cast<CssStyle*>(&styles[0]));
  flat.addRect({0, 0, 10, 10}, reinterpret_cast<CssStyle*>(&styles[1]));
  flat.sortRects();
  EXPECT_EQ(flat.rects()[0].style, reinterpret_cast<CssStyle*>(&styles[1]));
}

TEST(ListMarkerTest, BuildAddsDotAndSpaceWithTheLabel) {
  auto* label = reinterpret_cast<BaseLabel*>(0x10);
  const unsigned short number[] = {u'1', u'2'};
  auto* line = new PageLine();  // owns the marker, which owns the elements
  auto* marker = new ListMarker();
  marker->build(number, 2, label, true);
  line->setMarker(marker);
  ASSERT_EQ(marker->elements().size(), 4u);
  EXPECT_EQ(static_cast<TextElement*>(marker->elements()[1])->character(), u'2');
  EXPECT_EQ(static_cast<TextElement*>(marker->elements()[2])->character(), u'.');
  EXPECT_EQ(static_cast<TextElement*>(marker->elements()[3])->character(), u' ');
  EXPECT_EQ(marker->elements()[3]->label(), label);
  delete line;

  ListMarker bullet;
  bullet.build(number, 0, label, true);
  EXPECT_TRUE(bullet.elements().empty());
  const unsigned short dot = 0x25CF;
  bullet.build(&dot, 1, label, false);
  EXPECT_EQ(bullet.elements().size(), 2u);

  // A picture marker: the picture itself, then a space under its label.
  ListMarker pictured;
  auto* picture = new ImageElement(8, 8, "dot.png", "");
  picture->setLabel(label);
  pictured.buildPicture(picture);
  ASSERT_EQ(pictured.elements().size(), 2u);
  EXPECT_EQ(pictured.elements()[0], picture);
  EXPECT_EQ(static_cast<TextElement*>(pictured.elements()[1])->character(), u' ');
  EXPECT_EQ(pictured.elements()[1]->label(), label);
}

TEST(PageInfoTest, RangesAndAnchors) {
  qv_shared_ptr<PageInfo> info(new PageInfo());
  info->addPageRange(PageRange(0, 99));
  info->addPageRange(PageRange(100, 180));
  info->addAnchor("note1", 120, 125, 1);
  info->addAnchor(nullptr, 3, 4, 0);
  EXPECT_EQ(info->pageCount(), 2);
  EXPECT_EQ(info->pageRanges()[1].startIndex(), 100);
  ASSERT_EQ(info->anchors().size(), 2u);
  EXPECT_EQ(info->anchors()[0]->name(), "note1");
  EXPECT_EQ(info->anchors()[0]->pageIndex(), 1);
  EXPECT_EQ(info->anchors()[0]->endIndex(), 125);
  EXPECT_EQ(info->anchors()[1]->name(), "");
}

// Looking an anchor up by name answers as a scan from the first anchor would:
// the first of a name wins, also when it is on no page; no name finds nothing.
TEST(PageInfoTest, AnchorLookUpFindsTheFirstAnchorOfAName) {
  PageInfo info;
  info.addAnchor("ch1", 0, 0, 0);
  info.addAnchor("twice", 10, 11, 2);
  info.addAnchor("twice", 50, 51, 5);
  info.addAnchor("nowhere", 60, 61, -1);
  info.addAnchor("nowhere", 70, 71, 3);
  info.addAnchor(nullptr, 80, 81, 4);
  const struct {
    const char* name;
    int32_t page;
  } cases[] = {{"ch1", 0}, {"twice", 2}, {"nowhere", -1}, {"", -1}, {"missing", -1}, {"Twice", -1}};
  for (const auto& c : cases) EXPECT_EQ(info.pageOfAnchor(c.name), c.page) << c.name;
  // Anchors added after a look-up are found by the next one.
  info.addAnchor("later", 90, 91, 6);
  info.addAnchor("ch1", 95, 96, 7);
  EXPECT_EQ(info.pageOfAnchor("later"), 6);
  EXPECT_EQ(info.pageOfAnchor("ch1"), 0);
}

TEST(ElementTest, KindsAndImage) {
  TextElement text(u'A');
  EXPECT_EQ(text.kind(), ElementKindText);
  ImageElement image(640, 480, "OEBPS/a.png", "\xE5\x9B\xBE a");
  EXPECT_EQ(image.kind(), ElementKindImage);
  EXPECT_EQ(image.naturalWidth(), 640);
  EXPECT_EQ(image.src(), "OEBPS/a.png");
  ASSERT_EQ(image.altText().length, 3);
  EXPECT_EQ(image.altText().data[0], 0x56FE);
  ImageElement bare(1, 1, nullptr, nullptr);
  EXPECT_EQ(bare.src(), "");
  EXPECT_EQ(bare.altText().length, 0);
}

// Layout moves an element (a float, a raised run) by adding to its top and
// then to its bottom; each setter sees what the one before it left.
void moveDown(BaseElement* e, double v) {
  e->setTop(e->top() + v);
  e->setBottom(e->bottom() + v);
}

TEST(ElementTest, ACharacterHasOneVerticalCoordinatePictureTwo) {
  // A character placed on a baseline, then moved: its top and bottom stay
  // the one baseline and move once, however the moves are written.
  TextElement character(0x4E2D);
  character.setTop(100.5);
  character.setBottom(100.5);
  EXPECT_EQ(character.bottom(), 100.5);
  moveDown(&character, 7.25);
  EXPECT_EQ(character.top(), 107.75);
  EXPECT_EQ(character.bottom(), 107.75);
  // A stray bottom of a character leaves its baseline where it was.
  character.setBottom(300.0);
  EXPECT_EQ(character.top(), 107.75);
  EXPECT_EQ(character.bottom(), 107.75);

  // A picture keeps its own box, moved as a whole.
  auto picture = std::make_unique<ImageElement>(40, 30, "a.png", "");
  picture->setTop(10.0);
  picture->setBottom(40.0);
  moveDown(picture.get(), 5.0);
  EXPECT_EQ(picture->top(), 15.0);
  EXPECT_EQ(picture->bottom(), 45.0);
  // Through the base class too, as layout and drawing reach it.
  const BaseElement* base = picture.get();
  EXPECT_EQ(base->bottom() - base->top(), 30.0);
}

}  // namespace
