// Pictures and PDF copies the bookstore draws itself with cairo: book covers
// of any size, the default avatar, and a book's text as a PDF. Text is set
// with cairo's own simple text calls through fontconfig's CJK font; a line
// breaks at any character, which suits Chinese text.
#pragma once

#include <string>
#include <vector>

namespace bookstore {

// A cover of `width` x `height` pixels as PNG bytes: a colour of the
// product's own, the title and the author. The same arguments give the same
// bytes.
std::string drawCoverPng(const std::string& title, const std::string& author, long productId, int width,
                         int height);

// A round avatar picture as PNG bytes.
std::string drawAvatarPng(int size);

struct PdfChapter {
  std::string title;
  std::vector<std::string> paragraphs;
};

// The book as a PDF of A5 pages at `path`; false when it cannot be written.
bool writePdf(const std::string& title, const std::string& author, const std::vector<PdfChapter>& chapters,
              const std::string& path);

}  // namespace bookstore
