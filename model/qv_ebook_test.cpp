/*
 * Checks the defaults of a built book, the two values kept in the user defaults, the copy into a
 * reading record and the equality of spines. The book tests share a fixture that registers the
 * model classes first, since copying by property name depends on it. Values are often read back
 * through a second, freshly made record, because a reading record caches its progress time and
 * would otherwise hide what is really stored.
 */
#include "model/qv_ebook.h"

#include <gtest/gtest.h>

#include "foundation/qv_global.h"
#include "model/model_classes.h"
#include "model/qv_spine.h"
#include "platform/core/class_registry.h"
#include "platform/system/user_defaults.h"
#include "platform/testing/platform_test.h"

namespace {

class EBookTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    registerModelClasses();
  }
  pf::Ref<pf::UserDefaults> defaults() { return pf::UserDefaults::standardUserDefaults(); }
};

TEST_F(EBookTest, BuildEbookBeforeAnyLogin) {
  // Moving the clock off its start value shows that the stamps come from the current time.
  advance(12.5);
  auto book = QVEBook::buildEbook();
  EXPECT_TRUE(book->user().isEmpty());
  EXPECT_TRUE(book->userId().isEmpty());
  EXPECT_EQ(book->isNew(), 1);
  EXPECT_EQ(book->appStore(), 0);
  EXPECT_EQ(book->downloadProgress(), 0);
  EXPECT_EQ(book->groupId(), -1);
  EXPECT_EQ(book->imported(), 0);
  EXPECT_EQ(book->importType(), QVEBook::kImportTypeBuilt);
  EXPECT_EQ(book->importMode(), -1);
  EXPECT_EQ(book->borrowExpired(), 0);
  EXPECT_EQ(book->downloadTime(), kStartTime + 12.5);
  EXPECT_EQ(book->operationTime(), kStartTime + 12.5);
  // Everything else starts at zero or empty, the download state included.
  EXPECT_EQ(book->_id(), 0);
  // Zero is kDownloadNotDownloaded, not kDownloadNone, which is -1.
  EXPECT_EQ(book->downloadState(), 0);
  EXPECT_EQ(book->categoryId(), 0);
  EXPECT_TRUE(book->bookId().isEmpty());
}

TEST_F(EBookTest, BuildEbookStampsTheLoggedInUser) {
  QVGlobal::setUserName("reader01");
  QVGlobal::setUserId("10086");
  auto book = QVEBook::buildEbook();
  EXPECT_EQ(book->user(), "reader01");
  EXPECT_EQ(book->userId(), "10086");
}

TEST_F(EBookTest, ReadingFinishedIsTheFlagUnderTheBookId) {
  auto book = pf::make<QVEBook>();
  // Without a bookId the answer is false before the defaults are asked.
  EXPECT_FALSE(book->readingFinished());
  book->setBookId("p100");
  EXPECT_FALSE(book->readingFinished());
  defaults()->setBool(true, "p100");
  EXPECT_TRUE(book->readingFinished());
}

TEST_F(EBookTest, ReadProgressOpTimeKeepsMillisecondsInTheDefaults) {
  auto book = pf::make<QVEBook>();
  book->setBookId("p7");
  book->setDownloadTime(1394415000.25);
  auto reading = QVReadBook::readBookWithEBook(book);
  EXPECT_EQ(reading->readProgressOpTime(), 0);

  reading->setReadProgressOpTime(1394416000.75);
  EXPECT_EQ(reading->readProgressOpTime(), 1394416000.75);
  // The key is spelled out here on purpose: a change in its format would lose the times already
  // stored on devices.
  EXPECT_EQ(defaults()->doubleForKey("p7-1394415000.250000"), 1394416000.75);
  // A new record has an empty cache, so this value can only come from the defaults.
  EXPECT_EQ(QVReadBook::readBookWithEBook(book)->readProgressOpTime(), 1394416000.75);
  // A whole second an earlier release stored still reads.
  defaults()->setInteger(1394416001, "p7-1394415000.250000");
  // The older record still holds 1394416000.75 in its cache, so a new one is needed to see the
  // replaced entry.
  EXPECT_EQ(QVReadBook::readBookWithEBook(book)->readProgressOpTime(), 1394416001);

  // The same product put on the shelf again starts afresh.
  book->setDownloadTime(1394419999);
  // The key is now "p7-1394419999.000000", which has no entry, so the time reads as zero.
  EXPECT_EQ(QVReadBook::readBookWithEBook(book)->readProgressOpTime(), 0);
}

TEST_F(EBookTest, ReadBookCopiesEveryStoredProperty) {
  auto book = pf::make<QVEBook>();
  const pf::ClassInfo& cls = *pf::classFor<QVEBook>();
  int n = 1;
  for (const auto& property : cls.properties()) {
    // Each property gets its own value, so a mix-up between two of them would show: object
    // properties get v1, v2 and so on, numbers get n, plus a half when n is odd (1.5 for 1, 2 for
    // 2, 3.5 for 3).
    const pf::Value value = property.isObject() ? pf::Value(std::string("v").append(std::to_string(n)))
                                                : pf::Value(n + 0.5 * (n % 2));
    ASSERT_TRUE(property.set(*book, value)) << property.name();
    ++n;
  }
  auto reading = QVReadBook::readBookWithEBook(book);
  for (const auto& property : cls.properties()) {
    // Both sides are read back through the getter, so a fraction lost in an integer property does
    // not matter.
    EXPECT_EQ(property.get(*reading), property.get(*book)) << property.name();
  }
  EXPECT_EQ(reading->currentPageNo(), 0u);
  EXPECT_EQ(reading->currentChapterNo(), 0u);
  EXPECT_TRUE(reading->filePath().isEmpty());
  // A null book still gives a record, a blank one.
  EXPECT_NE(QVReadBook::readBookWithEBook(nullptr), nullptr);
}

TEST_F(EBookTest, DescriptionNamesTheBook) {
  auto book = pf::make<QVEBook>();
  book->set_id(3);
  book->setName("三体");
  book->setBookId("p3");
  book->setCover("c.jpg");
  EXPECT_EQ(book->description(), "[ _id = 3 name = 三体 bookId = p3 cover = c.jpg]");
}

// These cases need no fixture, as the spines are compared without the class registry being filled.
TEST(SpineTest, EqualByClassPathAndBytes) {
  class SubSpine : public QVSpine {};
  auto a = QVSpine::spineWithFilePath_startByte_endByte("ch1.xhtml", 0, 100);
  EXPECT_TRUE(a->isEqual(QVSpine::spineWithFilePath_startByte_endByte("ch1.xhtml", 0, 100).get()));
  EXPECT_FALSE(a->isEqual(QVSpine::spineWithFilePath_startByte_endByte("ch1.xhtml", 0, 99).get()));
  EXPECT_FALSE(a->isEqual(QVSpine::spineWithFilePath_startByte_endByte("ch2.xhtml", 0, 100).get()));
  auto sub = pf::make<SubSpine>();
  sub->setFilePath("ch1.xhtml");
  sub->setStartByte(0);
  sub->setEndByte(100);
  // A subclass instance with the same path and bytes counts as equal, while an object of an
  // unrelated class or null does not.
  EXPECT_TRUE(a->isEqual(sub.get()));
  EXPECT_FALSE(a->isEqual(pf::make<QVEBook>().get()));
  EXPECT_FALSE(a->isEqual(nullptr));

  auto plain = QVSpine::spineWithFilePath("x");
  // Without a byte range both ends are -1, which keeps an unset start apart from a real start at
  // 0.
  EXPECT_EQ(plain->startByte(), -1);
  EXPECT_EQ(plain->endByte(), -1);
  EXPECT_EQ(pf::make<QVSpine>()->startByte(), -1);
}

}  // namespace
