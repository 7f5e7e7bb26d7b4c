#include "engine/document/elements.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/document/element_labels.h"
#include "engine/document/element_list.h"

namespace {

// A character keeps its label, unit, spacing and kind in one word: no field
// may clobber another, whatever order they are set in and whatever bits the
// unit or the label's address has.
TEST(ElementTest, LabelUnitSpacingAndKindKeepEachOther) {
  const auto body = std::make_unique<BodyLabel>(0);
  const auto text = std::make_unique<TextLabel>(0, 9);
  const std::vector<BaseLabel*> labels = {nullptr, body.get(), text.get()};
  const std::vector<unsigned short> units = {0, u'a', 0x4E2D, 0xD83D, 0x8000, 0xFFFF};
  const std::vector<uint8_t> spacings = {BaseElement::kSpacingNormal, BaseElement::kSpacingHidden,
                                         BaseElement::kSpacingSoftSpace};
  for (BaseLabel* label : labels) {
    for (unsigned short unit : units) {
      for (uint8_t spacing : spacings) {
        SCOPED_TRACE(testing::Message() << "unit " << unit << " spacing " << int(spacing));
        ElementList list;  // in a cell, as readers make it
        TextElement& element = *list.appendCharacter(unit);
        element.setSpacing(spacing);
        element.setLabel(label);
        element.setLeft(-1.5);
        element.setTop(1e6);
        element.setRight(0.25);
        EXPECT_EQ(element.character(), unit);
        EXPECT_EQ(element.label(), label);
        EXPECT_EQ(element.spacing(), spacing);
        EXPECT_EQ(element.kind(), ElementKindText);
        EXPECT_EQ(element.left(), -1.5);
        EXPECT_EQ(element.top(), 1e6);
        EXPECT_EQ(element.bottom(), 1e6);
        EXPECT_EQ(element.right(), 0.25);

        // Set again in the other order, to other values.
        BaseLabel* const other = label == text.get() ? static_cast<BaseLabel*>(body.get()) : text.get();
        element.setLabel(other);
        element.setSpacing(BaseElement::kSpacingHidden);
        EXPECT_EQ(element.character(), unit);
        EXPECT_EQ(element.label(), other);
        EXPECT_TRUE(element.isHiddenSpace());
        EXPECT_FALSE(element.hasSoftSpace());
      }
    }
  }
}

TEST(ElementTest, APictureKeepsItsKindLabelAndBottom) {
  const auto body = std::make_unique<BodyLabel>(0);
  const auto image = std::make_unique<ImageElement>(30, 20, "a.png", "alt");
  BaseElement& picture = *image;  // as element lists see it
  picture.setLabel(body.get());
  picture.setSpacing(BaseElement::kSpacingSoftSpace);
  picture.setTop(10);
  picture.setBottom(40);
  EXPECT_EQ(picture.kind(), ElementKindImage);
  EXPECT_EQ(picture.label(), body.get());
  EXPECT_TRUE(picture.hasSoftSpace());
  EXPECT_EQ(picture.top(), 10);
  EXPECT_EQ(picture.bottom(), 40);
  EXPECT_EQ(image->naturalWidth(), 30);
}

// An address the word cannot keep stops the program instead of coming back
// later as another label.
TEST(ElementDeathTest, ALabelAddressTheWordCannotKeepStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const uintptr_t address : {uintptr_t{1} << 50, uintptr_t{0x1004}}) {
    TextElement element(u'a');
    EXPECT_DEATH(element.setLabel(reinterpret_cast<BaseLabel*>(address)), "label address")
        << address;
  }
}

}  // namespace
