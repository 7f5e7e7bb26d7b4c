// Small books for the EPUB and TXT kernel tests, written below a test's home,
// and the page style the tests lay them out with.
#pragma once

#include <string>
#include <vector>

#include "kernel/qv_page_style.h"

namespace kernel_test {

// A content file of an unpacked EPUB: its name below OEBPS/ and its body.
struct EpubFile {
  std::string name;
  std::string body;
};
// One table-of-contents entry: label, target ("ch1.xhtml#s1") and whether it
// nests under the entry of level 0 before it.
struct EpubNavPoint {
  std::string label;
  std::string target;
  bool nested = false;
};

// Writes an unpacked EPUB 2 book into `folder` (made as needed): container,
// package listing every file in the spine, NCX table of contents, the
// content files, and any `pictures` (PNG files below OEBPS/images/).
void writeEpubFolder(const std::string& folder, const std::vector<EpubFile>& files,
                     const std::vector<EpubNavPoint>& toc,
                     const std::vector<std::string>& pictures = {});

// `count` paragraphs of Chinese prose, numbered from `first` so that every
// paragraph differs.
std::string chineseParagraphs(int count, int first = 0);

// A PNG of `width` x `height` pixels of one colour.
void writePng(const std::string& path, int width, int height, uint32_t rgb);

// A small page (320 x 480 pixels, margins of 20 pixels, 10 characters a
// line) with the installed Chinese face, white paper and black ink; made the
// kernels' default page style. Null when no Chinese face is installed.
pf::Ref<QVPageStyle> installSmallPageStyle();

}  // namespace kernel_test
