// The bookstore's own EPUB 2 writer: a book of chapters of paragraphs as a
// ZIP package (the "mimetype" entry first and stored, the container, an OPF
// package with its NCX table of contents, one XHTML file a chapter, a style
// sheet and an optional cover picture). The output depends only on the book:
// entries carry a fixed date, so writing the same book twice gives the same
// bytes.
#pragma once

#include <string>
#include <vector>

namespace bookstore {

struct EpubChapter {
  std::string title;
  // Paragraph texts; one that begins with "## " is a heading inside the chapter.
  std::vector<std::string> paragraphs;
};

struct EpubBook {
  std::string identifier;  // dc:identifier, e.g. "urn:quorvina:10001"
  std::string title;
  std::string author;
  std::string language = "zh-CN";
  std::string description;
  std::vector<EpubChapter> chapters;
  std::string coverPng;  // PNG bytes; none when empty
};

// Writes `book` to `path` (replacing it); false with `error`.
bool writeEpub(const EpubBook& book, const std::string& path, std::string* error);

}  // namespace bookstore
