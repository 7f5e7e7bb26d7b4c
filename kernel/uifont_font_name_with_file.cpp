#include "kernel/uifont_font_name_with_file.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>

#include "platform/system/file_manager.h"

namespace UIFont_FontNameWithFile {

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
  // A library of our own per call: FreeType objects are not shared between
  // threads, and this runs on the main thread and on pagination threads.
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0)
    return std::nullopt;
  std::optional<std::string> name;
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), faceIndex, &face) == 0) {
    if (const char* postScript = FT_Get_Postscript_Name(face); postScript && *postScript) {
      name = postScript;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return name;
}

}  // namespace UIFont_FontNameWithFile
