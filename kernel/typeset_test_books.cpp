/*
 * Builds throwaway book fixtures on disk: an unpacked EPUB assembled from string fragments,
 * numbered Chinese paragraphs to fill it, single-colour PNGs, and a small page style to lay it all
 * out. The EPUB writer collects manifest and spine text while it writes the content files and
 * pictures, then writes the package file and the table of contents from what it gathered. Text is
 * pasted into the XML as it comes, so callers must pass bodies, labels and names that are already
 * valid markup. The page style stands apart from the files and is installed as the kernels'
 * default.
 */
#include "kernel/typeset_test_books.h"

#include "engine/render/font_locator.h"
#include "kernel/qv_kernel.h"
#include "platform/core/data.h"
#include "platform/core/path.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "platform/system/file_manager.h"

namespace kernel_test {

namespace {

void write(const std::string& path, const std::string& contents) {
  pf::FileManager::createDirectory(pf::path::deletingLastComponent(path), true);
  pf::Data::fromString(contents).writeToFile(path);
}

// A level-0 point stays open after it is written so that nested entries land inside it. For A,
// nested B, then C: A opens, B opens and closes within it, C first closes A, and the check after
// the loop closes C.
std::string navPoints(const std::vector<EpubNavPoint>& toc) {
  std::string out;
  bool open = false;  // a level-0 point waits for its closing tag
  for (size_t i = 0; i < toc.size(); ++i) {
    const EpubNavPoint& p = toc[i];
    if (!p.nested && open) {
      out += "</navPoint>\n";
      open = false;
    }
    out += "<navPoint id=\"n" + std::to_string(i) + "\" playOrder=\"" + std::to_string(i + 1) +
           "\"><navLabel><text>" + p.label + "</text></navLabel><content src=\"" + p.target +
           "\"/>";
    if (p.nested) {
      out += "</navPoint>\n";
    } else {
      open = true;
    }
  }
  // Nothing is open here for an empty list, or for one holding only nested entries, since those
  // close themselves.
  if (open)
    out += "</navPoint>\n";
  return out;
}

}  // namespace

void writeEpubFolder(const std::string& folder, const std::vector<EpubFile>& files,
                     const std::vector<EpubNavPoint>& toc,
                     const std::vector<std::string>& pictures) {
  write(folder + "/mimetype", "application/epub+zip");
  write(folder + "/META-INF/container.xml",
        "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
        "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
        "full-path=\"OEBPS/content.opf\" "
        "media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n");
  std::string manifest = "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n";
  std::string spine;
  for (size_t i = 0; i < files.size(); ++i) {
    // The same id ties the manifest item to its spine reference; the "f" prefix keeps it apart
    // from the pictures' "p0", "p1" and from "ncx".
    const std::string id = std::string("f").append(std::to_string(i));
    manifest += "<item id=\"" + id + "\" href=\"" + files[i].name +
                "\" media-type=\"application/xhtml+xml\"/>\n";
    spine += "<itemref idref=\"" + id + "\"/>\n";
    write(folder + "/OEBPS/" + files[i].name,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html "
          "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>\n" +
              files[i].body + "\n</body></html>\n");
  }
  // Pictures enter the manifest but not the spine, so they add no content file to the reading
  // order.
  for (size_t i = 0; i < pictures.size(); ++i) {
    manifest += "<item id=\"p" + std::to_string(i) + "\" href=\"images/" + pictures[i] +
                "\" media-type=\"image/png\"/>\n";
    // Each picture gets its own colour: the first is 0x3366CC, the second 0x4376DC.
    writePng(folder + "/OEBPS/images/" + pictures[i], 40, 30, 0x3366CC + 0x101010 * i);
  }
  // Must follow both loops, which complete the manifest and spine strings.
  write(folder + "/OEBPS/content.opf",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package version=\"2.0\" "
        "xmlns=\"http://www.idpf.org/2007/opf\" unique-identifier=\"id\"><metadata "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier "
        "id=\"id\">test</dc:identifier><dc:title>测试</dc:title><dc:language>zh</dc:language></"
        "metadata><manifest>\n" +
            manifest + "</manifest><spine toc=\"ncx\">\n" + spine + "</spine></package>\n");
  write(folder + "/OEBPS/toc.ncx",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ncx version=\"2005-1\" "
        "xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><head/><docTitle><text>测试</text></"
        "docTitle><navMap>\n" +
            navPoints(toc) + "</navMap></ncx>\n");
}

std::string chineseParagraphs(int count, int first) {
  static const char* const kSentences[] = {
      "子曰：学而时习之，不亦说乎？有朋自远方来，不亦乐乎？",
      "人不知而不愠，不亦君子乎？其为人也孝弟，而好犯上者，鲜矣。",
      "吾日三省吾身：为人谋而不忠乎？与朋友交而不信乎？传不习乎？",
      "道千乘之国：敬事而信，节用而爱人，使民以时。",
  };
  std::string out;
  // The sentences repeat every four paragraphs, so the number is what keeps them distinct: 2 and 6
  // share a sentence. `first` must not be negative, as it feeds the array index.
  for (int i = first; i < first + count; ++i)
    out += "<p>第" + std::to_string(i) + "段。" + kSentences[i % 4] + "</p>\n";
  return out;
}

void writePng(const std::string& path, int width, int height, uint32_t rgb) {
  // Widening before the multiplication keeps the byte count out of int arithmetic.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    // Bytes go blue, green, red, filler: 0x3366CC is stored as CC 66 33 FF.
    pixels[i] = static_cast<uint8_t>(rgb);
    pixels[i + 1] = static_cast<uint8_t>(rgb >> 8);
    pixels[i + 2] = static_cast<uint8_t>(rgb >> 16);
    pixels[i + 3] = 0xFF;
  }
  const auto image = pf::gfx::Image::imageWithBGRXData(pf::Data(std::move(pixels)), width, height);
  pf::FileManager::createDirectory(pf::path::deletingLastComponent(path), true);
  if (image)
    image->writePNGToFile(path);
}

pf::Ref<QVPageStyle> installSmallPageStyle() {
  const auto face = qvDefaultCjkFont();
  // Returning here leaves the default page style as it was.
  if (!face)
    return nullptr;
  auto style = QVPageStyle::pageStyleUsingBlock([&](const pf::Ref<QVPageStyle>& s) {
    s->setScreenSize(pf::Size{320, 480});
    // The screen less the 20-pixel margins on both sides: 320 - 40 by 480 - 40.
    s->setPageSize(pf::Size{280, 440});
    s->setMargine(pf::EdgeInsets{20, 20, 20, 20});
    s->setNumberOfCharsOneLine(10);
    s->setVerticalSpaceFactor(1.0f);
    s->setBackgroundColor(pf::gfx::Color::whiteColor());
    s->setForegroundColor(pf::gfx::Color::blackColor());
    s->setFontFilePath(face->enginePath());
  });
  QVKernel::setDefaultPageStyle(style);
  return style;
}

}  // namespace kernel_test
