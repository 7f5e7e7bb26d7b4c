#include "kernel/qv_resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kernel/kernel_test_support.h"
#include "platform/system/bundle.h"
#include "platform/system/file_manager.h"

namespace {

using kernel_test::KernelTest;

class ResourcesTest : public KernelTest {
 protected:
  void TearDown() override {
    unsetenv("QV_RESOURCES");
    KernelTest::TearDown();
  }
};

TEST_F(ResourcesTest, TheNamedFolderComesFirstThenTheSourceTreeOfTheBinary) {
  // The environment's choice is under test, not the fixture's bundle.
  pf::Bundle::setMainBundlePath("");
  writeFile("package/style.css", "p {}");
  setenv("QV_RESOURCES", (home() + "/package").c_str(), 1);
  EXPECT_EQ(qvResourcesFolder(), home() + "/package");
  EXPECT_EQ(qvResourcePath("dict"), home() + "/package/dict");

  // A name that is no folder is passed over: this test binary sits in a
  // build folder of the source tree, whose resources are found from it.
  for (const std::string& named : {home() + "/missing", home() + "/package/style.css"}) {
    setenv("QV_RESOURCES", named.c_str(), 1);
    const std::string folder = qvResourcesFolder();
    EXPECT_EQ(folder, std::string(QV_SOURCE_DIR) + "/resources") << named;
    EXPECT_TRUE(pf::FileManager::fileExists(qvResourcePath("style.css")));
  }
}

}  // namespace
