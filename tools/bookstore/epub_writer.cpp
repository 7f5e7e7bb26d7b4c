/*
 * Turns an EpubBook into a ZIP package through minizip. writeEpub opens the archive and passes
 * each part to addEntry; the parts come from constants or from builders that assemble XHTML, OPF
 * and NCX text as strings. The parts refer to each other by name, so entry paths, manifest ids and
 * chapter file names must change together. Titles, paragraphs and metadata go through htmlEscape
 * before they are put into markup. The first failed entry stops the rest, and a failed package is
 * deleted.
 */
#include "tools/bookstore/epub_writer.h"

#include <minizip/zip.h>

#include <cstdio>

#include "tools/bookstore/text_util.h"

namespace bookstore {
namespace {

// The full-path here must equal the entry name writeEpub gives the OPF text, since a reader finds
// the package through it.
constexpr const char* kContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "  <rootfiles>\n"
    "    <rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
    "  </rootfiles>\n"
    "</container>\n";

constexpr const char* kStyle =
    "body { margin: 0; }\n"
    "h1 { font-size: 1.4em; text-align: center; margin: 1em 0; }\n"
    "h2 { font-size: 1.1em; margin: 0.8em 0; }\n"
    "p { text-indent: 2em; margin: 0.3em 0; line-height: 1.6; }\n";

// Takes a zero-based index and numbers from one: index 0 gives chapter001.xhtml, index 999 gives
// chapter1000.xhtml. The manifest, the table of contents and the archive entries all call this,
// which keeps their links in step.
std::string chapterName(size_t index) {
  char name[48];  // room for any size_t
  std::snprintf(name, sizeof name, "chapter%03zu.xhtml", index + 1);
  return name;
}

std::string chapterXhtml(const EpubChapter& chapter) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<title>" +
      htmlEscape(chapter.title) +
      "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n</head>\n<body>\n<h1>" +
      htmlEscape(chapter.title) + "</h1>\n";
  for (const auto& paragraph : chapter.paragraphs) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // "## Notes" becomes a heading with the text "Notes", while "##Notes", lacking the space,
    // stays a paragraph.
    if (paragraph.rfind("## ", 0) == 0) {
      out += "<h2>" + htmlEscape(paragraph.substr(3)) + "</h2>\n";
    } else {
      out += "<p>" + htmlEscape(paragraph) + "</p>\n";
    }
  }
  out += "</body>\n</html>\n";
  return out;
}

std::string opf(const EpubBook& book) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" unique-identifier=\"BookId\">\n"
      "  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:opf=\"http://www.idpf.org/2007/opf\">\n"
      "    <dc:title>" +
      htmlEscape(book.title) + "</dc:title>\n    <dc:creator opf:role=\"aut\">" + htmlEscape(book.author) +
      "</dc:creator>\n    <dc:language>" + htmlEscape(book.language) +
      "</dc:language>\n    <dc:identifier id=\"BookId\">" + htmlEscape(book.identifier) + "</dc:identifier>\n";
  if (!book.description.empty()) out += "    <dc:description>" + htmlEscape(book.description) + "</dc:description>\n";
  // This names the manifest item with id "cover-image". The item below and the picture entry in
  // writeEpub depend on the same test of coverPng, so that none of the three appears without the
  // others.
  if (!book.coverPng.empty()) out += "    <meta name=\"cover\" content=\"cover-image\"/>\n";
  out += "  </metadata>\n  <manifest>\n"
         "    <item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
         "    <item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n";
  if (!book.coverPng.empty()) out += "    <item id=\"cover-image\" href=\"cover.png\" media-type=\"image/png\"/>\n";
  for (size_t i = 0; i < book.chapters.size(); ++i) {
    out += "    <item id=\"c" + std::to_string(i + 1) + "\" href=\"" + chapterName(i) +
           "\" media-type=\"application/xhtml+xml\"/>\n";
  }
  out += "  </manifest>\n  <spine toc=\"ncx\">\n";
  // The spine sets the reading order and refers to chapters by the manifest ids c1, c2 and so on,
  // so both loops must number alike.
  for (size_t i = 0; i < book.chapters.size(); ++i) out += "    <itemref idref=\"c" + std::to_string(i + 1) + "\"/>\n";
  out += "  </spine>\n</package>\n";
  return out;
}

std::string ncx(const EpubBook& book) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">\n"
      "  <head><meta name=\"dtb:uid\" content=\"" +
      htmlEscape(book.identifier) + "\"/><meta name=\"dtb:depth\" content=\"1\"/></head>\n  <docTitle><text>" +
      htmlEscape(book.title) + "</text></docTitle>\n  <navMap>\n";
  for (size_t i = 0; i < book.chapters.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    out += "    <navPoint id=\"n" + n + "\" playOrder=\"" + n + "\"><navLabel><text>" +
           htmlEscape(book.chapters[i].title) + "</text></navLabel><content src=\"" + chapterName(i) +
           "\"/></navPoint>\n";
  }
  out += "  </navMap>\n</ncx>\n";
  return out;
}

bool addEntry(zipFile zip, const std::string& name, const std::string& bytes, bool stored) {
  // Zeroing also leaves dosDate at 0, which makes minizip use tmz_date.
  zip_fileinfo info{};
  // A fixed date keeps the package the same from run to run.
  info.tmz_date.tm_year = 2014;
  // Months count from 0, so this is January.
  info.tmz_date.tm_mon = 0;
  info.tmz_date.tm_mday = 1;
  if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                          stored ? 0 : Z_DEFAULT_COMPRESSION) != ZIP_OK) {
    return false;
  }
  // An empty entry skips the write and still counts as written.
  const bool written = bytes.empty() || zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size())) == ZIP_OK;
  // The close comes first in the condition so that the entry is closed even when its write failed.
  return zipCloseFileInZip(zip) == ZIP_OK && written;
}

}  // namespace

bool writeEpub(const EpubBook& book, const std::string& path, std::string* error) {
  std::remove(path.c_str());
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  // The && chain fixes the entry order and stops at the first failure. EPUB wants "mimetype" first
  // and uncompressed, hence the stored flag.
  bool ok = addEntry(zip, "mimetype", "application/epub+zip", true) &&
            addEntry(zip, "META-INF/container.xml", kContainer, false) &&
            addEntry(zip, "OEBPS/content.opf", opf(book), false) && addEntry(zip, "OEBPS/toc.ncx", ncx(book), false) &&
            addEntry(zip, "OEBPS/style.css", kStyle, false);
  // PNG data is already compressed, so deflating it again would gain little.
  if (ok && !book.coverPng.empty()) ok = addEntry(zip, "OEBPS/cover.png", book.coverPng, true);
  for (size_t i = 0; ok && i < book.chapters.size(); ++i) {
    ok = addEntry(zip, "OEBPS/" + chapterName(i), chapterXhtml(book.chapters[i]), false);
  }
  // Runs after a failed entry too, because it releases the handle; it also writes the ZIP's
  // central directory, so its failure spoils the package.
  if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
  if (!ok) {
    if (error) *error = "cannot write " + path;
    std::remove(path.c_str());
  }
  return ok;
}

}  // namespace bookstore
