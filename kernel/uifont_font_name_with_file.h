// The PostScript name of a font file: the name the engine registers a font
// under.
#pragma once

#include <optional>
#include <string>

namespace UIFont_FontNameWithFile {

// The PostScript name of the first face in the file, or of face N for a
// path "file#N" (the engine's way of naming a face of a collection); nullopt when the file is
// missing, is not a font FreeType can read, or its face has no PostScript
// name. Callers test the name's length before using it. Names read are
// kept for the process (by file, face, size and modification time), so
// naming the same font again opens nothing. Any thread.
std::optional<std::string> fontNameWithFile(const std::string& path);

}  // namespace UIFont_FontNameWithFile
