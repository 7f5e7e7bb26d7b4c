// Records that cross the boundary between the kernels and the engine: the
// parameter record of every page-level engine call, the table-of-contents
// entry, the tap result and the status codes of reads. Plain data with value
// semantics: copies duplicate every string and UTF-16 array.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/dynamic_array.h"
#include "engine/base/qv_geometry.h"

// The kind of content a CEBookParams names.
enum EBookType : int32_t {
  EBookTypeEpub = 1,    // one XHTML content file of an EPUB book
  EBookTypeTxt = 3,     // one chapter of a TXT book, as a byte range of the file
  EBookTypeString = 4,  // UTF-16 text held in the record
};

// Status codes of reads.
enum LayoutReKind : int32_t {
  LayoutReSuccess = -1,
  LayoutReParseError = -2,
  LayoutReDecodeError = -3,
  LayoutReFileReadError = -4,
  LayoutReFileError = -5,
};

class CEBookParams {
 public:
  // Keys are cut to this many bytes, terminator included.
  static constexpr int kKeyBufferSize = 1024;

  CEBookParams(const char* path, EBookType type);
  ~CEBookParams() = default;
  CEBookParams(const CEBookParams&) = default;
  CEBookParams& operator=(const CEBookParams&) = default;

  // Recomputes `key` from the path, type and byte range; call again after
  // changing any of them.
  void ComputeKey();

  std::string path;  // type 1: "archive:entry" or a file; type 3: the text file
  std::string key;   // the book-cache key
  DynamicArray<unsigned short> text;  // type 4: the text to lay out
  int32_t pageIndex = -1;
  int32_t galleryPage = -1;
  int32_t startByte = -1;  // type 3: first byte of the chapter
  int32_t endByte = -1;    // type 3: last byte of the chapter, inclusive
  EBookType type;
  int32_t elementsOnly = 0;
};

// One entry of an EPUB table of contents.
struct __NavPoint {
  int32_t playOrder = 0;
  int32_t level = 0;
  DynamicArray<unsigned short> label{1};  // short and many: no default room
  std::string src;       // content file, resolved against the package folder
  std::string fragment;  // anchor inside src; empty for the top of the file
};

// The result of a tap on a page.
struct __ClickInfo {
  int32_t type = 0;  // 0 text or link, 2-10 kinds of picture
  std::string imageSrc;
  DynamicArray<unsigned short> text;  // caption (type 4) or alternative text
  int32_t linkKind = 0;  // 0 none, 1 http, 2 fragment, 3 other file, 4 file + fragment, 5 mailto
  std::string href;
  std::string fragment;
  int32_t targetPage = -1;  // meaningful only when linkKind != 0
  __QV_BOX box;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
};
