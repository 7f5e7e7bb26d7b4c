// Paths of the files a book's own files refer to.
//
// A reference inside a book (a manifest item, a table-of-contents entry, a
// picture, a style sheet, a link) is untrusted: it may climb out of the book
// with "..", name an absolute path, carry a URL scheme or an archive
// separator (':'), hold a NUL byte, or, in a book unpacked into a folder,
// pass through a symbolic link that points elsewhere. Every reference is
// resolved here, so that the package reader and the content readers keep
// the same rules.
//
// A book's root is "<archive>:" for a zipped book (entry names are only
// names: nothing can leave the archive once the path is clean) or
// "<folder>/" for an unpacked one (where the file system must be asked
// where links lead).
#pragma once

#include <string>

// The full path of `href` (already %XX-decoded, without fragment) seen in a
// file whose folder is `baseDirectory` (which starts with `bookRoot`, e.g.
// "/b/x.epub:OEBPS/"), cleaned of "." and ".." steps. Empty when the base
// lies outside the root, or href is empty, absolute, holds a ':' or a NUL
// byte, or climbs above the root. An empty root stands for a loose file's
// current folder: the result is then relative and cannot climb out of it.
std::string resolveBookPath(const std::string& bookRoot, const std::string& baseDirectory,
                            const std::string& href);

// The folder of an unpacked book with every link resolved; empty for an
// archive root ("x.epub:") and for a folder that does not exist.
std::string realBookFolder(const std::string& bookRoot);

// True when `path`, with links followed, lies inside `realFolder` (as
// realBookFolder gives it). An empty folder (a zipped book) holds every
// path; so does any path that does not exist, since nothing can be opened
// there.
bool staysInRealFolder(const std::string& realFolder, const std::string& path);
