// Small PDF files written as raw PDF text with a correct cross-reference
// table, for the PDF layer's and the PDF kernel's tests.
//
// Every page shares two fonts that are not embedded: /F1 is Helvetica (a
// standard font, no descriptor) and /F2 a CID font of the Adobe-GB1
// collection (STSong-Light over UniGB-UCS2-H, hex strings of UCS-2 codes).
// /X1 is a form that fills `formRects` tiny rectangles, for pages heavy enough
// to cancel while they draw. With `embeddedFont` set, every page also has a
// font /F3 of its own that embeds those TrueType bytes (one font program
// shared by every page's font), as a book assembled from many documents
// embeds each one's fonts again.
#pragma once

#include <string>
#include <vector>

namespace pdffix {

struct Page {
  double width = 595;
  double height = 842;
  std::string content;  // the page's content stream, PDF operators
};

struct OutlineItem {
  std::string title;
  bool hasTitle = true;
  int page = -1;        // destination page, -1 for none
  std::string uri;      // an external link instead of a page
  std::vector<OutlineItem> children;
};

struct Document {
  std::vector<Page> pages;
  std::vector<OutlineItem> outline;
  int formRects = 0;  // rectangles of the /X1 form; 0 leaves it out
  std::string embeddedFont;  // a TrueType file's bytes; empty leaves /F3 out
};

std::string build(const Document& doc);

// Portrait and landscape pages with base-14 and CJK text and coloured
// corners, plus a four-level outline with an external link and an untitled
// entry:
//   page 0 (595 x 842): a red 50 x 50 square in the top-left corner and three
//     Helvetica 24 lines from baseline 760 ("Hello PDF", "Second line of
//     text", "Third line"), 30 points apart, starting at x 72;
//   page 1 (842 x 595): CJK text at 48 points;
//   page 2 (595 x 842): a blue square in the top-left corner and Helvetica
//     text (the same font object as page 0).
//   outline: Chapter 1 (p0) > Section 1.1 (p0) > Sub 1.1.1 (p1) > Deep 1.1.1.1
//     (p1); Chapter 1 > untitled (p1) > Child of untitled (p2); Website
//     (http://example.com/); Chapter 2 (p2).
Document standardBook();

// `pages` plain pages of size width x height, each with one line of text.
Document plainPages(int pages, double width = 595, double height = 842);

// `pages` pages of 20 lines of text in their own embedded font (/F3 over
// `fontFile`'s bytes) under a clip path, and a filled triangle clipped by
// another.
Document pagesWithTheirOwnFonts(int pages, std::string fontFile);

// One page that paints the /X1 form `repeats` times.
Document heavyPage(int formRects, int repeats);

bool writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// A fresh folder under the system's temporary folder, removed with its
// content when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace pdffix
