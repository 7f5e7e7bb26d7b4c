// The package the application ships (resources/ beside the program) against
// the picture names its code asks for: every name written in the code must
// be a key of the image name list, and every file that list names must be in
// the image bundle. Tests put pictures of their own into a bundle of their
// own, so only this test sees what a user's copy of the application lacks.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "platform/core/plist.h"
#include "platform/core/value.h"

namespace {

namespace fs = std::filesystem;

// Names written like picture keys that name something else: the version
// configuration's keys (found in the package's configuration and in the
// header that names them) are left out below; these are a message of the web
// login page's script and an environment variable.
const std::set<std::string> kNotPictures = {"CLOSE_WEBVIEW", "QV_SERVICES"};

// The folders of the application's own code, above the platform and engine.
const char* const kCodeFolders[] = {"foundation", "ui",    "app",      "reader",   "bookshelf",
                                    "cloud",      "store", "personal", "reviews",  "share",
                                    "kernel",     "model", "service",  "quorvina"};

bool isTestFile(const std::string& name) {
  return name.find("_test") != std::string::npos || name.rfind("test_", 0) == 0 ||
         name.find("fixture") != std::string::npos;
}

std::map<std::string, std::string> readDictionary(const std::string& path) {
  std::map<std::string, std::string> out;
  const pf::Value value = pf::plist::readFile(path);
  if (const pf::Dictionary* d = value.dictionary()) {
    for (const auto& [key, v] : *d) out[key] = v.description();
  }
  return out;
}

struct Asked {
  std::string name;
  std::string where;  // file:line of its first use
};

// Every string literal of the code written like a picture key (capitals,
// digits and underscores, maybe with a %d the code fills in), or spelled
// exactly like a key of the list; names read from the environment and
// notification names are left out.
std::vector<Asked> namesTheCodeAsksFor(const std::map<std::string, std::string>& list) {
  static const std::regex literal(R"re("([A-Za-z][A-Za-z0-9]*(?:_[A-Za-z0-9%\-]+)+_?)")re");
  static const std::regex keyShape(R"re(^[A-Z][A-Z0-9]*(?:_[A-Z0-9%d\-]*)+$)re");
  static const std::regex environment(R"re(getenv\("([^"]+)"\))re");
  std::map<std::string, std::string> found;
  std::set<std::string> fromEnvironment;
  for (const char* folder : kCodeFolders) {
    const fs::path root = fs::path(QV_SOURCE_DIR) / folder;
    if (!fs::is_directory(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string file = entry.path().filename().string();
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h") || isTestFile(file)) continue;
      std::ifstream in(entry.path());
      int lineNumber = 0;
      for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        for (std::sregex_iterator m(line.begin(), line.end(), environment), end; m != end; ++m) {
          fromEnvironment.insert((*m)[1]);
        }
        for (std::sregex_iterator m(line.begin(), line.end(), literal), end; m != end; ++m) {
          const std::string name = (*m)[1];
          if (list.count(name) == 0 && !std::regex_match(name, keyShape)) continue;
          found.emplace(name, fs::relative(entry.path(), QV_SOURCE_DIR).string() + ":" +
                                  std::to_string(lineNumber));
        }
      }
    }
  }
  auto config = readDictionary(std::string(QV_QUORVINA_RESOURCES) + "/VersionConfig.plist");
  {
    std::ifstream names(fs::path(QV_SOURCE_DIR) / "foundation" / "qv_version_manager.h");
    for (std::string line; std::getline(names, line);) {
      for (std::sregex_iterator m(line.begin(), line.end(), literal), end; m != end; ++m) config[(*m)[1]] = "";
    }
  }
  std::vector<Asked> out;
  for (const auto& [name, where] : found) {
    if (fromEnvironment.count(name) || config.count(name) || kNotPictures.count(name) ||
        name.rfind("NOTIFICATION_", 0) == 0) {
      continue;
    }
    out.push_back({name, where});
  }
  return out;
}

// "A_%d-%d" matches the keys the code can make of it; "A_" (a prefix the
// code completes) every key it starts.
bool listAnswers(const std::string& name, const std::map<std::string, std::string>& list) {
  if (list.count(name)) return true;
  std::string pattern;
  for (char c : name) pattern += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? std::string(1, c)
                                                                                         : "\\" + std::string(1, c);
  pattern = std::regex_replace(pattern, std::regex(R"(\\%d)"), "[0-9]+");
  if (!name.empty() && name.back() == '_') pattern += ".+";
  if (pattern == name) return false;
  const std::regex made(pattern);
  for (const auto& [key, file] : list) {
    if (std::regex_match(key, made)) return true;
  }
  return false;
}

class ShippedImagesTest : public ::testing::Test {
 protected:
  const std::string package_ = QV_QUORVINA_RESOURCES;
  const std::map<std::string, std::string> list_ = readDictionary(package_ + "/ImagesName.plist");

  bool inBundle(const std::string& file) const {
    const fs::path images = fs::path(package_) / "Quorvina.bundle" / "Images";
    const fs::path plain(file);
    const std::string doubled = plain.stem().string() + "@2x" + plain.extension().string();
    return fs::exists(images / plain) || fs::exists(images / doubled);
  }
};

TEST_F(ShippedImagesTest, EveryFileTheListNamesIsInTheBundle) {
  ASSERT_GT(list_.size(), 100u) << "no image name list in " << package_;
  for (const auto& [key, file] : list_) EXPECT_TRUE(inBundle(file)) << key << " -> " << file;
}

TEST_F(ShippedImagesTest, EveryNameTheCodeAsksForIsInTheList) {
  const auto asked = namesTheCodeAsksFor(list_);
  // The scan must see the names it is meant to: the loading pictures, a
  // bar button's picture and a name the code formats.
  std::set<std::string> names;
  for (const auto& a : asked) names.insert(a.name);
  for (const char* known : {"QV_COMMON_LOADDING", "QV_COMMON_LOADDING2", "QV_NAVI_BACK_WHITE",
                            "IPHONE_BOOKSHELF_SHOWVIEW_%d-%d"}) {
    EXPECT_TRUE(names.count(known)) << known << " not found in the code";
  }
  for (const auto& a : asked) {
    EXPECT_TRUE(listAnswers(a.name, list_)) << a.name << " (" << a.where << ") is not in ImagesName.plist";
  }
}

}  // namespace
