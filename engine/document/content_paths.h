// Paths of files that a content file refers to (pictures, links).
//
// A reference in book content is untrusted: it may try to climb out of the
// book with "..", name an absolute path, or carry a URL scheme. Every
// reference is resolved against the folder of the file that holds it and
// must stay under the book's root:
//   - the open book's root ("<archive>:" or "<folder>/") when the content
//     file belongs to it;
//   - otherwise the archive the content file sits in ("x.epub:");
//   - otherwise, for a plain file, the nearest folder above it that holds
//     "META-INF/container.xml" (an unpacked book);
//   - otherwise the content file's own folder (a loose file may not reach
//     beyond its folder, since nothing tells us where its book starts).
#pragma once

#include <string>

// The root that references from `filePath` must stay under; empty for a
// bare file name in the current folder.
std::string contentRootOf(const std::string& filePath);

// The path of `href` (already %XX-decoded, without fragment) referenced from
// `fromFile`, cleaned of "." and ".."; empty when it is empty, absolute,
// carries a scheme or a NUL byte, would leave the root, or (in a folder)
// reaches through a link to a file outside it. The rules are the package
// reader's (resolveBookPath, book_paths.h).
std::string resolveContentPath(const std::string& fromFile, const std::string& href);
