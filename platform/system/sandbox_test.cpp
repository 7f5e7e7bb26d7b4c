/*
 * Checks how the home folder is chosen and that folders appear on disk only through
 * createFolders(). The environment helper puts variables back, and the fixture drops the home
 * override and the temporary folder, because all of these outlive a single test. The first test
 * sets no override, so home() falls through to the environment.
 */
#include "platform/system/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/system/file_manager.h"

namespace pf {
namespace {

// Sets or clears environment variables for one test and puts them back.
class ScopedEnvironment {
 public:
  void set(const char* name, const char* value) {
    // Only the first set() of a name saves it; later ones would store a value this test put there.
    if (saved_.count(name) == 0) {
      const char* old = std::getenv(name);
      // Copied into a string because setenv may invalidate the pointer getenv returned. nullopt
      // records that the variable was absent, so the destructor unsets it.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pf-home-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // One level below the made folder, so the home itself does not exist yet and a test can see
    // when it appears.
    home_ = std::string(pattern) + "/home";
  }
  void TearDown() override {
    Sandbox::resetHome();
    std::filesystem::remove_all(std::filesystem::path(home_).parent_path());
  }
  std::string home_;
};

TEST_F(SandboxTest, HomeComesFromTheEnvironmentInOrder) {
  ScopedEnvironment env;
  struct Case {
    const char* qvHome;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // Null unsets a variable. The third row covers an empty QV_HOME, which is passed over, and a
  // trailing slash, which is not doubled; in the fourth a relative XDG_DATA_HOME is ignored.
  const Case cases[] = {
      {"/q", "/x", "/h", "/q"},
      {nullptr, "/x", "/h", "/x/quorvina"},
      {"", "/x/", "/h", "/x/quorvina"},
      {nullptr, "relative", "/h", "/h/.local/share/quorvina"},
      {nullptr, nullptr, "/h", "/h/.local/share/quorvina"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    env.set("QV_HOME", c.qvHome);
    env.set("XDG_DATA_HOME", c.xdg);
    env.set("HOME", c.home);
    EXPECT_EQ(Sandbox::homeFromEnvironment(), c.expected) << c.expected;
    EXPECT_EQ(Sandbox::home(), c.expected);
  }
  // With no home at all every folder is empty.
  EXPECT_EQ(Sandbox::cachesPath(), "");
  EXPECT_EQ(Sandbox::documentsPath(), "");
  EXPECT_FALSE(Sandbox::createFolders());
}

TEST_F(SandboxTest, FoldersSitBelowTheHomeAndAreMadeOnlyWhenAsked) {
  Sandbox::setHome(home_);
  EXPECT_EQ(Sandbox::cachesPath(), home_ + "/Library/Caches");
  EXPECT_EQ(Sandbox::documentsPath(), home_ + "/Documents");
  EXPECT_EQ(Sandbox::libraryPath(), home_ + "/Library");
  EXPECT_EQ(Sandbox::tmpPath(), home_ + "/tmp");
  EXPECT_FALSE(FileManager::fileExists(home_));  // asking made nothing

  ASSERT_TRUE(Sandbox::createFolders());
  for (const std::string& folder :
       {Sandbox::documentsPath(), Sandbox::cachesPath(), Sandbox::tmpPath()}) {
    bool isDirectory = false;
    EXPECT_TRUE(FileManager::fileExists(folder, &isDirectory) && isDirectory) << folder;
  }
  EXPECT_TRUE(Sandbox::createFolders());  // again: nothing to do, still fine
}

}  // namespace
}  // namespace pf
