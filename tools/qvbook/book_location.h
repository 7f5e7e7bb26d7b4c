// How the qvbook commands name a book on their command line:
//
//   BOOK          an EPUB archive or unpacked folder, a TXT or a PDF file
//   BOOK:ENTRY    one content file of it, ENTRY relative to the book's root;
//                 for a TXT book the chapter number (0-based)
//
// A path that exists as written is the book, whatever colons it holds.
#pragma once

#include <sys/stat.h>

#include <string>

namespace qvbook {

inline bool pathExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Why a book path cannot be a book at all, looked at without opening it:
// missing, or neither a regular file nor a folder (a pipe would block an
// open, a device never ends). Empty for a file or a folder.
inline std::string refusedBookReason(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0)
    return "no such file or folder";
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
    return "not a regular file or folder (a pipe, socket or device); not read";
  return "";
}

struct BookLocation {
  std::string book;
  std::string entry;  // empty: the whole book
};

// "BOOK" or "BOOK:ENTRY": the part before the last ':' is the book when the
// whole does not exist and that part does.
inline BookLocation splitBookLocation(const std::string& argument) {
  if (!pathExists(argument)) {
    const size_t colon = argument.rfind(':');
    if (colon != std::string::npos && colon > 0 && pathExists(argument.substr(0, colon)))
      return {argument.substr(0, colon), argument.substr(colon + 1)};
  }
  return {argument, ""};
}

}  // namespace qvbook
