/*
 * Checks that a read falls back from the user defaults to the bundled version configuration, and
 * that a stored value takes over until it is removed. The first test walks one key through absent,
 * stored, overwritten, removed and refused. The second changes what it was handed and asks again,
 * so storage shared with the kept list would show up as a changed answer.
 */
#include "foundation/nsuserdefaults_qvreader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/foundation_test_support.h"
#include "foundation/qv_version_manager.h"
#include "platform/core/plist.h"

namespace {

class UserDefaultsReaderTest : public foundation_test::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    // The list has to be in place before the first read, because verDict keeps what that read
    // found.
    bundlePlist(kVersionConfigFileName, pf::Dictionary{{IS_ONLINE_FLAG, "0"},
                                                       {"LastZoomingScale", "1.5"},
                                                       {"Shelves", pf::Array{"a", "b"}}});
  }
};

TEST_F(UserDefaultsReaderTest, TheUsersValueWinsOverTheList) {
  const auto defaults = pf::UserDefaults::standardUserDefaults();
  using NSUserDefaults_QVReader::valueForKeyOrDefault;
  // Nothing stored: the list answers; neither: nil.
  EXPECT_EQ(valueForKeyOrDefault(defaults, "LastZoomingScale"), pf::Value("1.5"));
  EXPECT_TRUE(valueForKeyOrDefault(defaults, "NeverHeardOf").isNil());

  // A value stored before the list was ever asked, and one stored after.
  defaults->setObject(pf::Value(2.0), "LastZoomingScale");
  // The number comes back as a number although the list holds text under this key.
  EXPECT_EQ(valueForKeyOrDefault(defaults, "LastZoomingScale"), pf::Value(2.0));
  ASSERT_TRUE(NSUserDefaults_QVReader::setValueSynchronized_forKey(defaults, pf::Value("3"),
                                                                   "LastZoomingScale"));
  EXPECT_EQ(valueForKeyOrDefault(defaults, "LastZoomingScale"), pf::Value("3"));
  // Written to disk at once, not on the next flush.
  const pf::Value onDisk = pf::plist::readFile(defaults->filePath());
  // Asserted, since the next line dereferences the pointer.
  ASSERT_NE(onDisk.dictionary(), nullptr);
  EXPECT_EQ(onDisk.dictionary()->get("LastZoomingScale"), pf::Value("3"));

  // Removing the user's value brings the list's back.
  ASSERT_TRUE(NSUserDefaults_QVReader::setValueSynchronized_forKey(defaults, pf::Value(),
                                                                   "LastZoomingScale"));
  EXPECT_EQ(valueForKeyOrDefault(defaults, "LastZoomingScale"), pf::Value("1.5"));
  // A value without a property-list form is refused and changes nothing.
  EXPECT_FALSE(NSUserDefaults_QVReader::setValueSynchronized_forKey(
      defaults, pf::Value(std::nan("")), "LastZoomingScale"));
  // The earlier removal still holds, so the list's 1.5 shows through; a stored NaN would have
  // hidden it.
  EXPECT_EQ(valueForKeyOrDefault(defaults, "LastZoomingScale"), pf::Value("1.5"));
}

TEST_F(UserDefaultsReaderTest, CallersGetCopiesOfTheList) {
  pf::Dictionary list = NSUserDefaults_QVReader::verDict();
  EXPECT_EQ(list.get(IS_ONLINE_FLAG), pf::Value("0"));
  // Changes the local copy alone; a fresh verDict call must still answer 0.
  list.set(IS_ONLINE_FLAG, "1");
  EXPECT_EQ(NSUserDefaults_QVReader::verDict().get(IS_ONLINE_FLAG), pf::Value("0"));

  const pf::Value shelves = NSUserDefaults_QVReader::valueForKeyOrDefault(
      pf::UserDefaults::standardUserDefaults(), "Shelves");
  ASSERT_NE(shelves.array(), nullptr);
  // The element goes into a temporary built from the returned array. If that shared its storage
  // with the kept list, the count below would be 3.
  pf::Array(*shelves.array()).add("c");
  EXPECT_EQ(NSUserDefaults_QVReader::verDict().get("Shelves").array()->count(), 2u);
}

}  // namespace
