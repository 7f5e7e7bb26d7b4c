#include "engine/document/element_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/document/elements.h"

namespace {

// What one cell should answer: a character, a picture or nothing.
struct Expected {
  BaseElement* element;
  unsigned short unit;  // for a character
};

// Fills `list` with `count` cells, a picture at every 700th and an empty
// cell at every 1,100th, and answers what each cell was given. Characters
// are written to through the pointer append answered, as a reader does
// while it reads on.
std::vector<Expected> fill(ElementList& list, size_t count) {
  std::vector<Expected> made;
  for (size_t i = 0; i < count; ++i) {
    if (i % 700 == 699) {
      auto* picture = new ImageElement(static_cast<int32_t>(i), 2, "p.png", "");
      list.appendPicture(picture);
      made.push_back({picture, 0});
    } else if (i % 1100 == 1099) {
      list.appendPicture(nullptr);
      made.push_back({nullptr, 0});
    } else {
      const auto unit = static_cast<unsigned short>(0x4E00 + i % 5000);
      TextElement* character = list.appendCharacter(unit);
      character->setLeft(static_cast<double>(i));
      made.push_back({character, unit});
    }
  }
  return made;
}

// Elements keep their addresses however far the list grows past its first
// chunk, pictures and empty cells answer among the characters, and walking
// the list meets them in order. For a reader's list and for a marker's
// list of tiny heap chunks alike.
TEST(ElementListTest, ElementsStayPutAndAnswerByIndexAsTheListGrows) {
  struct Case {
    const char* what;
    size_t cellsPerChunk;
    size_t count;
  };
  const Case cases[] = {
      {"a reader's list over several chunks", ElementList::kChunkCells,
       ElementList::kChunkCells * 5 + 17},
      {"a list of four-cell heap chunks", 4, 3001},
      {"a list of one-cell chunks", 1, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ElementList list(c.cellsPerChunk);
    EXPECT_TRUE(list.empty());
    const std::vector<Expected> made = fill(list, c.count);
    ASSERT_EQ(list.size(), c.count);
    EXPECT_FALSE(list.empty());

    size_t walked = 0;
    for (BaseElement* element : list) {
      const size_t i = walked++;
      const Expected& want = made[i];
      ASSERT_EQ(element, want.element) << "cell " << i;
      ASSERT_EQ(list[i], want.element) << "cell " << i;
      if (element == nullptr) continue;
      if (want.unit == 0) {
        ASSERT_EQ(element->kind(), ElementKindImage) << "cell " << i;
        ASSERT_EQ(static_cast<ImageElement*>(element)->naturalWidth(), static_cast<int32_t>(i));
      } else {
        ASSERT_EQ(element->kind(), ElementKindText) << "cell " << i;
        ASSERT_EQ(static_cast<TextElement*>(element)->character(), want.unit) << "cell " << i;
        ASSERT_EQ(element->left(), static_cast<double>(i)) << "cell " << i;
      }
    }
    EXPECT_EQ(walked, c.count);
    EXPECT_EQ(list.front(), made.front().element);
    EXPECT_EQ(list.back(), made.back().element);
  }
}

// A character's cell is its alone: coordinates and word written to one
// reach no neighbour, and a picture's cell does not disturb them either.
TEST(ElementListTest, NeighbouringCellsKeepTheirOwnFields) {
  ElementList list(2);
  BaseLabel* const label = reinterpret_cast<BaseLabel*>(uintptr_t{0x7F0000001000});
  TextElement* a = list.appendCharacter(u'a');
  auto* picture = new ImageElement(3, 4, "x.png", "");
  list.appendPicture(picture);
  TextElement* b = list.appendCharacter(0xFFFF);
  a->setLabel(label);
  a->setSpacing(BaseElement::kSpacingSoftSpace);
  a->setRight(9.5);
  b->setTop(-2.0);
  picture->setBottom(8.0);
  EXPECT_EQ(static_cast<TextElement*>(list[0])->character(), u'a');
  EXPECT_EQ(list[0]->label(), label);
  EXPECT_TRUE(list[0]->hasSoftSpace());
  EXPECT_EQ(list[0]->right(), 9.5);
  EXPECT_EQ(list[1], picture);
  EXPECT_EQ(list[1]->bottom(), 8.0);
  EXPECT_EQ(static_cast<TextElement*>(list[2])->character(), 0xFFFF);
  EXPECT_EQ(list[2]->label(), nullptr);
  EXPECT_EQ(list[2]->top(), -2.0);
  EXPECT_EQ(list[2]->spacing(), BaseElement::kSpacingNormal);
}

// A reader's list gives its chunks back when it is cleared or destroyed,
// and the next list takes them again without mapping a new slab: the
// drawing read of a chapter after its count reuses the count's memory.
TEST(ElementListTest, ChunksGoBackForTheNextList) {
  // Three slabs' worth, so a list that took fresh memory would have to map.
  const size_t count = ElementSlab::kSlabBytes / ElementList::kCellBytes * 3;
  const size_t chunks = count / ElementList::kChunkCells;
  for (const bool destroy : {true, false}) {
    SCOPED_TRACE(destroy ? "destroyed" : "cleared");
    auto first = std::make_unique<ElementList>();
    fill(*first, count);
    const size_t pooled = ElementSlab::pooledChunkCount();
    if (destroy) {
      first.reset();
    } else {
      first->clear();
      EXPECT_TRUE(first->empty());
    }
    EXPECT_GE(ElementSlab::pooledChunkCount(), pooled + chunks);

    const size_t slabs = ElementSlab::slabCount();
    ElementList second;
    fill(second, count);
    EXPECT_EQ(ElementSlab::slabCount(), slabs) << "the chunks given back were not reused";
    EXPECT_EQ(second.size(), count);
  }
}

// Skipping many elements at once counts them as skipping each would: the
// same size and first element held, the same memory, and the next element
// held at the same index, wherever the skip ends in its chunk. Once an
// element is held nothing more is skipped.
TEST(ElementListTest, SkippingManyAtOnceIsSkippingEach) {
  const size_t cells = ElementList::kChunkCells;
  for (const size_t count : {size_t{0}, size_t{1}, cells - 1, cells, cells + 1, 5 * cells + 7}) {
    SCOPED_TRACE(count);
    ElementList bulk;
    ElementList single;
    EXPECT_TRUE(bulk.appendSkipped(count));
    for (size_t k = 0; k < count; ++k) ASSERT_TRUE(single.appendSkipped());
    EXPECT_EQ(bulk.size(), single.size());
    EXPECT_EQ(bulk.firstHeld(), count);
    EXPECT_EQ(bulk.memoryBytes(), single.memoryBytes());
    bulk.appendCharacter(0x41);
    single.appendCharacter(0x41);
    ASSERT_EQ(bulk.size(), count + 1);
    EXPECT_EQ(static_cast<TextElement*>(bulk[count])->character(), 0x41);
    if (count > 0) {
      EXPECT_EQ(bulk[count - 1]->label(), nullptr);
      EXPECT_EQ(static_cast<TextElement*>(bulk[count - 1])->character(), 0);
    }
    EXPECT_EQ(bulk.memoryBytes(), single.memoryBytes());
    EXPECT_FALSE(bulk.appendSkipped(3));
    EXPECT_EQ(bulk.size(), count + 1);
  }
}

}  // namespace
