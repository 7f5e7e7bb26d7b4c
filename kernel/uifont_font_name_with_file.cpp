#include "kernel/uifont_font_name_with_file.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include "engine/output/font_engine.h"
#include "platform/system/file_manager.h"

namespace UIFont_FontNameWithFile {
namespace {

// Opening a face to read its name costs milliseconds for a large CJK
// collection, and the page style's font is named again at every style sync.
// Names read are kept per face, with the file's size and modification time,
// so a file replaced on disk is read again. `namesMutex` guards `names`.
struct FaceKey {
  std::string path;
  long faceIndex;
  off_t size;
  long long modifiedNanoseconds;
  bool operator<(const FaceKey& other) const {
    return std::tie(path, faceIndex, size, modifiedNanoseconds) <
           std::tie(other.path, other.faceIndex, other.size, other.modifiedNanoseconds);
  }
};

constexpr size_t kMaxKeptNames = 64;
std::mutex namesMutex;
std::map<FaceKey, std::string>& names() {
  static auto* const kept = new std::map<FaceKey, std::string>();
  return *kept;
}

std::optional<FaceKey> faceKey(const std::string& path, long faceIndex) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::nullopt;
  return FaceKey{path, faceIndex, info.st_size,
                 static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

}  // namespace

std::optional<std::string> fontNameWithFile(const std::string& fontPath) {
  // A face of a collection travels as "file#N", as the engine names fonts.
  std::string path = fontPath;
  long faceIndex = 0;
  bool isDirectory = false;
  if (const size_t hash = fontPath.rfind('#');
      hash != std::string::npos && !pf::FileManager::fileExists(fontPath)) {
    const std::string index = fontPath.substr(hash + 1);
    char* end = nullptr;
    const long value = std::strtol(index.c_str(), &end, 10);
    if (!index.empty() && end != nullptr && *end == '\0' && value >= 0 && value < 0x10000) {
      path = fontPath.substr(0, hash);
      faceIndex = value;
    }
  }
  if (path.empty() || !pf::FileManager::fileExists(path, &isDirectory) || isDirectory) {
    return std::nullopt;
  }
  const std::optional<FaceKey> key = faceKey(path, faceIndex);
  if (key) {
    std::lock_guard<std::mutex> lock(namesMutex);
    if (const auto found = names().find(*key); found != names().end())
      return found->second;
  }
  // The name is read from the font's own name table (cheap, and safe on any
  // thread); only fonts without one open a face of the font library.
  std::optional<std::string> name;
  std::string postScript;
  if (CQVFontEngine::readPostScriptName(faceIndex == 0 ? path : path + "#" + std::to_string(faceIndex),
                                        &postScript) == 1 &&
      !postScript.empty()) {
    name = postScript;
  }
  if (name && key) {
    std::lock_guard<std::mutex> lock(namesMutex);
    if (names().size() >= kMaxKeptNames)
      names().clear();
    names()[*key] = *name;
  }
  return name;
}

}  // namespace UIFont_FontNameWithFile
