/*
 * Checks that outline entries survive an archive round trip and a copy, that sparse archives load
 * with zero values, and that a new click result starts empty. The archive tests register the
 * kernel classes first, then encode, decode and compare field by field. A small stand-alone class
 * writes under the outline's class name to produce an archive with most keys absent.
 */
#include "kernel/qv_outline.h"

#include <gtest/gtest.h>

#include "kernel/kernel_classes.h"
#include "kernel/qv_click_result.h"
#include "platform/core/keyed_archiver.h"

namespace {

// Writes only the fields it was given, the way an older or foreign archive
// would look.
class PartialOutline : public pf::Object, public pf::Coding {
 public:
  // Borrowing this name is what makes the unarchiver build a QVOutline from data this class wrote.
  std::string className() const override { return "QVOutline"; }
  void encodeWithCoder(pf::KeyedArchiver& coder) const override {
    coder.encodeObject("old", "text");
    coder.encodeInt32(3, "pageCount");
  }
};

// The numbers all differ, so two fields swapped between encoder and loader would show up as a
// wrong value.
TEST(OutlineTest, ArchiveKeepsEveryField) {
  registerKernelClasses();
  auto outline = pf::make<QVOutline>();
  outline->setText("第一章");
  outline->setLevel(1);
  outline->setPageNumber(2);
  outline->setOrderIndex(3);
  outline->setParentIndex(4);
  outline->setStartByte(5);
  outline->setEndByte(0xFFFFFFF0u);  // above INT32_MAX: stored in 32 bits, read back unsigned
  outline->setStartPageCount(7);
  outline->setPageCount(8);
  // The opposite of what init() sets, so a load that kept the default would fail the check below.
  outline->setIsExist(false);
  outline->setOutlineIndex(9);
  outline->setChapterIndex(10);
  outline->setAnchorLabel("s1");
  outline->setDocumentPath("OEBPS/ch1.xhtml");
  outline->setPageIndex(11);

  const auto data = pf::KeyedArchiver::archivedDataWithRootObject(pf::Value(outline));
  // Stops the test here, since the next line dereferences the optional.
  ASSERT_TRUE(data.has_value());
  const auto back = pf::KeyedUnarchiver::unarchiveObjectWithData(*data).object<QVOutline>();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->text(), "第一章");
  EXPECT_EQ(back->level(), 1u);
  EXPECT_EQ(back->pageNumber(), 2u);
  EXPECT_EQ(back->orderIndex(), 3u);
  EXPECT_EQ(back->parentIndex(), 4u);
  EXPECT_EQ(back->startByte(), 5u);
  EXPECT_EQ(back->endByte(), 0xFFFFFFF0u);
  EXPECT_EQ(back->startPageCount(), 7u);
  EXPECT_EQ(back->pageCount(), 8u);
  EXPECT_FALSE(back->isExist());
  EXPECT_EQ(back->outlineIndex(), 9u);
  EXPECT_EQ(back->chapterIndex(), 10u);
  EXPECT_EQ(back->anchorLabel(), "s1");
  EXPECT_EQ(back->documentPath(), "OEBPS/ch1.xhtml");
  EXPECT_EQ(back->pageIndex(), 11u);
  EXPECT_EQ(back->description(),
            "outlineIndex :9, chapterIndex :10, orderIndex :3, startPageCount :7, pageCount :8");

  // A copy is archived the same, field for field, and is an entry of its own.
  const auto copy = outline->copy();
  // Compares the references, not the contents: the copy has to be another object.
  ASSERT_NE(copy, outline);
  // Comparing whole archives covers all the archived fields at once, so a field left out of copy()
  // shows here if its value differs from the default.
  EXPECT_EQ(pf::KeyedArchiver::archivedDataWithRootObject(pf::Value(copy)), data);
  // Changes one string and one number in the copy to show that neither kind of storage is shared
  // with the original.
  copy->setText("第二章");
  copy->setPageCount(1);
  EXPECT_EQ(outline->text(), "第一章");
  EXPECT_EQ(outline->pageCount(), 8u);
}

TEST(OutlineTest, MissingKeysReadAsZeroAndIsExistAsNo) {
  registerKernelClasses();
  // A fresh entry says true, which sets apart the default from the false that a missing key gives
  // further down.
  EXPECT_TRUE(pf::make<QVOutline>()->isExist());
  const auto data =
      pf::KeyedArchiver::archivedDataWithRootObject(pf::Value(std::make_shared<PartialOutline>()));
  ASSERT_TRUE(data.has_value());
  const auto back = pf::KeyedUnarchiver::unarchiveObjectWithData(*data).object<QVOutline>();
  ASSERT_NE(back, nullptr);
  // The two keys that were written must still arrive when the rest are absent.
  EXPECT_EQ(back->text(), "old");
  EXPECT_EQ(back->pageCount(), 3u);
  EXPECT_FALSE(back->isExist());
  EXPECT_EQ(back->documentPath(), "");
}

TEST(ClickResultTest, StartsAsPlainTextWithEmptyStrings) {
  auto result = pf::make<QVClickResult>();
  EXPECT_EQ(result->type(), QVClickResult::kText);
  EXPECT_EQ(result->text(), "");
  EXPECT_TRUE(result->images().empty());
  // The list is empty but has its room reserved; a vector may reserve more than asked, hence at
  // least and not equal.
  EXPECT_GE(result->images().capacity(), QVClickResult::kImagesCapacity);
  result->setType(QVClickResult::kFootnote);
  result->setText("note");
  // The type prints as its number, 5 for a footnote, and empty strings still print their labels.
  EXPECT_EQ(result->description(),
            "QVClickResult type :5, atype :0, imgSrc :, href :, tagId :, text :note");
}

}  // namespace
