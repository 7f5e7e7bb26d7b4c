/*
 * Generates small PDF files in memory for tests, along with helpers that put them in a temporary
 * folder. Functions such as standardBook describe a document as pages, an outline and optional
 * extras, and build turns that description into the bytes of a file. It reserves object numbers
 * through Writer before filling in the bodies, so objects can refer to ones written later, and
 * finish then joins everything. Text from the description goes into the file unescaped, so titles
 * and content must already be valid PDF syntax.
 */
#include "kernel/pdf/pdf_test_fixtures.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pdffix {

namespace {

// Objects are numbered first and written in order, so the offsets of the
// cross-reference table are simply the positions at which each one starts.
class Writer {
 public:
  // The new size is the object's number, so numbering starts at 1 and 0 stays free to mean "no
  // object". The body is empty until set is called with that number.
  int reserve() {
    bodies_.emplace_back();
    return static_cast<int>(bodies_.size());
  }
  void set(int id, std::string body) { bodies_[id - 1] = std::move(body); }

  // Every reserved object is written, even one whose body was never set, so each reserve needs a
  // matching set.
  std::string finish(int root) const {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies_.size(); ++i) {
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + bodies_[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // The count is one more than the number of objects because entry 0, the head of the free list,
    // comes first.
    out += "xref\n0 " + std::to_string(bodies_.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (size_t offset : offsets) {
      // The format requires entries of exactly 20 bytes: ten offset digits, five generation
      // digits, the letter, the separators and a two-byte ending. That is why a space precedes the
      // newline.
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
      out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies_.size() + 1) + " /Root " +
           std::to_string(root) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

 private:
  std::vector<std::string> bodies_;
};

std::string ref(int id) { return std::to_string(id) + " 0 R"; }

// The length counts only the data; the newline before endstream is not part of it.
std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// Default stream formatting keeps six significant digits and drops trailing zeros: 595.0 gives 595
// and 1/7 gives 0.142857. From a million up it switches to an exponent, which PDF numbers do not
// allow.
std::string number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Object numbers in the same tree shape as the outline items, so the two can be walked side by
// side by index.
struct OutlineIds {
  int self = 0;
  std::vector<OutlineIds> children;
};

// The whole tree is numbered before any item is written, since an item names its next sibling and
// its children.
OutlineIds reserveOutline(Writer& w, const OutlineItem& item) {
  OutlineIds ids;
  ids.self = w.reserve();
  for (const auto& child : item.children) ids.children.push_back(reserveOutline(w, child));
  return ids;
}

// Counts descendants at every depth, because a positive /Count means the entry is shown expanded.
// Chapter 1 of standardBook has two children but counts 5, and that book's whole outline counts 8.
int countOpen(const std::vector<OutlineItem>& items) {
  int n = 0;
  for (const auto& item : items) n += 1 + countOpen(item.children);
  return n;
}

void writeOutline(Writer& w, const std::vector<OutlineItem>& items, const std::vector<OutlineIds>& ids,
                  int parent, const std::vector<int>& pageIds) {
  for (size_t i = 0; i < items.size(); ++i) {
    const OutlineItem& item = items[i];
    std::string body = "<< /Parent " + ref(parent);
    if (item.hasTitle) body += " /Title (" + item.title + ")";
    if (i > 0) body += " /Prev " + ref(ids[i - 1].self);
    if (i + 1 < items.size()) body += " /Next " + ref(ids[i + 1].self);
    if (!item.children.empty()) {
      body += " /First " + ref(ids[i].children.front().self) + " /Last " +
              ref(ids[i].children.back().self) + " /Count " + std::to_string(countOpen(item.children));
    }
    // A link address takes precedence over a page. An item with neither a link nor a page inside
    // the document, such as page -1, gets no target.
    if (!item.uri.empty()) {
      body += " /A << /S /URI /URI (" + item.uri + ") >>";
    } else if (item.page >= 0 && item.page < static_cast<int>(pageIds.size())) {
      body += " /Dest [" + ref(pageIds[item.page]) + " /XYZ null null null]";
    }
    body += " >>";
    w.set(ids[i].self, body);
    writeOutline(w, item.children, ids[i].children, ids[i].self, pageIds);
  }
}

}  // namespace

std::string build(const Document& doc) {
  Writer w;
  const int catalog = w.reserve();
  const int pages = w.reserve();
  const int helvetica = w.reserve();
  const int cjk = w.reserve();
  const int cidFont = w.reserve();
  const int descriptor = w.reserve();
  const int form = doc.formRects > 0 ? w.reserve() : 0;

  w.set(helvetica, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  w.set(cjk, "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
             "/DescendantFonts [" + ref(cidFont) + "] >>");
  w.set(cidFont, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> "
                 "/FontDescriptor " + ref(descriptor) + " /DW 1000 >>");
  w.set(descriptor, "<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 "
                    "/FontBBox [-25 -254 1000 880] /ItalicAngle 0 /Ascent 880 /Descent -120 "
                    "/CapHeight 880 /StemV 93 >>");
  if (form != 0) {
    std::string data;
    // Squares of 4 units sit 5 apart on a 100 by 100 grid, so the farthest edge is 499, inside the
    // box. Square 250 lands at x 250, y 10; from square 10000 on, positions repeat.
    for (int i = 0; i < doc.formRects; ++i) {
      const int x = i % 100;
      const int y = (i / 100) % 100;
      data += number((i % 7) / 7.0) + " 0.3 0.5 rg " + std::to_string(x * 5) + " " +
              std::to_string(y * 5) + " 4 4 re f\n";
    }
    w.set(form, stream("/Type /XObject /Subtype /Form /BBox [0 0 500 500]", data));
  }

  std::string resources = "<< /Font << /F1 " + ref(helvetica) + " /F2 " + ref(cjk) + " >>";
  if (form != 0) resources += " /XObject << /X1 " + ref(form) + " >>";
  resources += " >>";

  // The font bytes are stored once, while each page below gets its own font object, descriptor and
  // font name pointing to them.
  const int fontProgram = doc.embeddedFont.empty() ? 0 : w.reserve();
  if (fontProgram != 0) {
    w.set(fontProgram, stream("/Length1 " + std::to_string(doc.embeddedFont.size()), doc.embeddedFont));
  }

  std::vector<int> pageIds;
  std::vector<int> contentIds;
  std::vector<int> pageFontIds;
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    pageIds.push_back(w.reserve());
    contentIds.push_back(w.reserve());
    if (fontProgram != 0) {
      pageFontIds.push_back(w.reserve());
      const int descriptor = w.reserve();
      const std::string name = "/Embedded" + std::to_string(i);
      w.set(pageFontIds.back(), "<< /Type /Font /Subtype /TrueType /BaseFont " + name +
                                    " /FirstChar 32 /LastChar 126 /Encoding /WinAnsiEncoding "
                                    "/FontDescriptor " + ref(descriptor) + " >>");
      w.set(descriptor, "<< /Type /FontDescriptor /FontName " + name +
                            " /Flags 32 /FontBBox [0 -250 1000 900] /ItalicAngle 0 /Ascent 900 "
                            "/Descent -250 /CapHeight 700 /StemV 80 /FontFile2 " + ref(fontProgram) + " >>");
    }
  }
  std::string kids;
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    const Page& page = doc.pages[i];
    std::string pageResources = resources;
    if (fontProgram != 0) {
      // The first " >>" closes the inner font dictionary, so /F3 lands beside /F1 and /F2. This
      // relies on /Font staying the first entry of the resources.
      pageResources.insert(pageResources.find(" >>"), " /F3 " + ref(pageFontIds[i]));
    }
    w.set(pageIds[i], "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 " +
                          number(page.width) + " " + number(page.height) + "] /Resources " +
                          pageResources + " /Contents " + ref(contentIds[i]) + " >>");
    w.set(contentIds[i], stream("", page.content));
    kids += ref(pageIds[i]) + " ";
  }
  w.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(doc.pages.size()) + " >>");

  std::string catalogBody = "<< /Type /Catalog /Pages " + ref(pages);
  if (!doc.outline.empty()) {
    const int root = w.reserve();
    std::vector<OutlineIds> ids;
    for (const auto& item : doc.outline) ids.push_back(reserveOutline(w, item));
    w.set(root, "<< /Type /Outlines /First " + ref(ids.front().self) + " /Last " +
                    ref(ids.back().self) + " /Count " + std::to_string(countOpen(doc.outline)) + " >>");
    writeOutline(w, doc.outline, ids, root, pageIds);
    catalogBody += " /Outlines " + ref(root);
  }
  // Set last because the outline reference is only known once the outline exists.
  w.set(catalog, catalogBody + " >>");
  return w.finish(catalog);
}

Document standardBook() {
  Document doc;
  doc.pages.push_back({595, 842,
                       "1 0 0 rg 0 792 50 50 re f\n"
                       "0 g BT /F1 24 Tf 72 760 Td (Hello PDF) Tj 0 -30 Td (Second line of text) Tj "
                       "0 -30 Td (Third line) Tj ET\n"});
  // Three two-byte codes, one ideograph each, in the CJK font, which has no embedded program.
  doc.pages.push_back({842, 595, "0 g BT /F2 48 Tf 100 300 Td <4E2D65874E66> Tj ET\n"});
  doc.pages.push_back({595, 842,
                       "0 0 1 rg 0 792 50 50 re f\n"
                       "0 g BT /F1 24 Tf 72 700 Td (Closing page) Tj ET\n"});

  // Built from the innermost item outwards, because each parent copies its children; changing a
  // child afterwards would not reach the parent.
  OutlineItem deep{"Deep 1.1.1.1", true, 1, "", {}};
  OutlineItem sub{"Sub 1.1.1", true, 1, "", {deep}};
  OutlineItem section{"Section 1.1", true, 0, "", {sub}};
  OutlineItem childOfUntitled{"Child of untitled", true, 2, "", {}};
  OutlineItem untitled{"", false, 1, "", {childOfUntitled}};
  OutlineItem chapter1{"Chapter 1", true, 0, "", {section, untitled}};
  OutlineItem website{"Website", true, -1, "http://example.com/", {}};
  OutlineItem chapter2{"Chapter 2", true, 2, "", {}};
  doc.outline = {chapter1, website, chapter2};
  return doc;
}

Document plainPages(int pages, double width, double height) {
  Document doc;
  for (int i = 0; i < pages; ++i) {
    doc.pages.push_back({width, height,
                         "0 g BT /F1 12 Tf 36 36 Td (Page " + std::to_string(i + 1) + ") Tj ET\n"});
  }
  return doc;
}

// With an empty fontFile, build defines no /F3 and the text has no font to use. The baselines run
// from 780 down to 96.
Document pagesWithTheirOwnFonts(int pages, std::string fontFile) {
  Document doc;
  doc.embeddedFont = std::move(fontFile);
  for (int i = 0; i < pages; ++i) {
    std::string content = "q 40 40 515 762 re W n 0 g\n";
    for (int line = 0; line < 20; ++line) {
      content += "BT /F3 14 Tf 60 " + std::to_string(780 - line * 36) + " Td (Page " +
                 std::to_string(i + 1) + ", line " + std::to_string(line + 1) +
                 ": the quick brown fox jumps over the lazy dog.) Tj ET\n";
    }
    // The fill covers the whole page, but the clip path leaves only the triangle painted.
    content += "Q q 100 100 m 300 120 l 200 300 l h W n 0.8 0.2 0.2 rg 0 0 595 842 re f Q\n";
    doc.pages.push_back({595, 842, content});
  }
  return doc;
}

// The form is stored once and drawn repeats times, so the drawing work grows as formRects times
// repeats while the file stays small. Each draw is shifted: number 120 moves by 20 and 2.
// formRects must be positive for /X1 to exist.
Document heavyPage(int formRects, int repeats) {
  Document doc;
  doc.formRects = formRects;
  std::string content;
  for (int i = 0; i < repeats; ++i) {
    content += "q 1 0 0 1 " + std::to_string(i % 50) + " " + std::to_string((i / 50) % 50) +
               " cm /X1 Do Q\n";
  }
  doc.pages.push_back({595, 842, content});
  return doc;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-pdf-XXXXXX").string();
  // mkdtemp replaces the X characters in place, hence the writable string. On failure path_ stays
  // empty.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace pdffix
