/*
 * Checks the folder lookup against real files below the temporary home that the fixture makes,
 * both with a home and without one.
 */
#include "app/base/qv_sandbox.h"

#include <gtest/gtest.h>

#include "app/base/app_base_test_support.h"
#include "platform/core/data.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"

namespace {

using QVSandboxTest = app_base_test::AppBaseTest;

TEST_F(QVSandboxTest, NamedCacheFoldersAreMadeOnceAndNeverReplaceAFile) {
  EXPECT_EQ(QVSandbox::cachePath(), home() + "/Library/Caches");
  const std::string named = home() + "/Library/Caches/Layouts";
  EXPECT_EQ(QVSandbox::cacheFolderNamed("Layouts"), named);
  EXPECT_TRUE(pf::FileManager::fileExists(named));
  // The second call finds the folder already there and answers the same path without making it
  // again.
  EXPECT_EQ(QVSandbox::cacheFolderNamed("Layouts"), named);
  // A file in its place cannot become the folder.
  ASSERT_TRUE(pf::Data::fromString("x").writeToFile(home() + "/Library/Caches/Taken"));
  // The path exists but is no directory, so the early return is skipped and making the folder has
  // to fail.
  EXPECT_EQ(QVSandbox::cacheFolderNamed("Taken"), std::nullopt);
  EXPECT_EQ(QVSandbox::cacheFolderNamed(""), std::nullopt);
}

TEST_F(QVSandboxTest, WithoutAHomeThereAreNoFolders) {
  // Replaces the home SetUp installed; TearDown resets it, so the change stays within this test.
  pf::Sandbox::setHome("");
  EXPECT_EQ(QVSandbox::cachePath(), "");
  EXPECT_EQ(QVSandbox::cacheFolderNamed("Layouts"), std::nullopt);
}

}  // namespace
