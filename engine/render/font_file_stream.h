// A font file read through a small cache of its blocks, not mapped whole.
//
// Opened by path, the font library maps the whole file, and every page of it
// that a glyph's outline was ever read from stays in the process's resident
// size: drawing every page of a book of Tang poems in a Chinese face touched
// 12.5 MB of a 25 MB collection (most of what the whole run added), and the
// figure only grows with the glyphs a book uses. Read through this stream
// instead, the file's blocks are kept up to kCacheBytes, the least recently
// used going first. The tables the library needs on every glyph (character
// map, subroutines, offsets) it copies into memory of its own when the face
// opens, and a glyph's outline is read once before its bitmap is cached, so
// the blocks are mostly the metrics and the recent outlines.
// A book's glyphs lie all over the file, so few blocks are read twice: at
// 512 KB a face (it was 1 MB) drawing every page of the Tang poems read the
// file 1.8 times as often, as fast, and peaked 2.3 MB lower with its faces.
//
// Not thread-safe: a face is used by one thread at a time, as the font
// library requires, and its stream with it.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <string>

namespace font_file_stream {

constexpr size_t kBlockBytes = size_t{16} << 10;
constexpr size_t kCacheBytes = size_t{512} << 10;

// Opens face `faceIndex` of `file` as FT_New_Face does, reading the file
// through a block cache of its own that the face closes with it. The font
// library's error, as FT_New_Face gives it.
FT_Error openFace(FT_Library library, const std::string& file, int faceIndex, FT_Face* face);

// For tests: the bytes of file blocks a face opened here holds now, and the
// reads of the file it has made (each block filled, and each large read
// passed straight through).
size_t cachedBytes(FT_Face face);
size_t fileReads(FT_Face face);

}  // namespace font_file_stream
