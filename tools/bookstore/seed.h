// The bookstore's first start: the catalogue and every file it serves,
// written below a seed root from sources in the repository and Debian.
//
//   catalog/catalog.json        the catalogue (catalog.h)
//   catalog/texts/<id>/NN.txt   each chapter's text (title, blank line, paragraphs)
//   catalog/books/<id>.epub     the whole book; <id>-sample.epub its first chapter
//   files/covers/cover_<l>_<id>.png   a cover of every size letter
//   files/txt/<id>.txt, <id>-gbk.txt  the text in UTF-8 and in GBK
//   files/pdf/<id>.pdf          the text as a PDF
//   files/avatars/default.png
//
// Books: the store's priced 10001-10004 (names, descriptions, prices and
// product identifiers from resources/store/catalog.json; 论语 is
// resources/books/lunyu.epub, the others the texts of tools/bookstore/seed),
// a free book (10005, a preface and 24 poems) and a borrowable one (10006,
// 20 poems), and filler titles, one poem each, from the fortunes-zh
// collections (20001 on) so that lists have pages to turn. Everything is
// derived from the sources alone, so two seeds of one version are the same
// byte for byte.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/bookstore/epub_writer.h"

namespace bookstore {

struct SeedSources {
  std::string resourcesDir;  // the repository's resources/
  std::string textsDir;      // tools/bookstore/seed
  std::string fortunesDir = "/usr/share/games/fortunes";
  size_t fillerCount = 100;
};

// Raised whenever what the seed writes changes, so older seeds are redone.
inline constexpr int kSeedVersion = 6;

// The sources of this checkout (QV_SOURCE_DIR) and of Debian.
SeedSources defaultSeedSources();

// Makes the seed below `root` unless one of this version is there. The work
// runs under a lock file in `root`, so processes that share a root wait for
// the one that writes it. False with `error` when a source is missing or a
// file cannot be written.
bool ensureSeed(const SeedSources& sources, const std::string& root, std::string* error);

// A text of the seed's simple form: a front matter with title and author,
// "# " before each chapter, paragraphs between blank lines ("## " keeps a
// heading inside a chapter; footnote marks, footnotes and pictures are left
// out).
struct SourceText {
  std::string title;
  std::string author;
  std::vector<EpubChapter> chapters;
};
std::optional<SourceText> readSourceText(const std::string& path);

// The poems of a fortunes-zh collection (UTF-8 file), at most `limit`, each
// a chapter titled by the poem with its lines as paragraphs; `author` of
// each in the same order.
struct Poem {
  std::string title;
  std::string author;
  std::vector<std::string> lines;
};
std::vector<Poem> readPoems(const std::string& path, size_t limit);

}  // namespace bookstore
