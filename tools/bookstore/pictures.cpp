/*
 * Covers and avatars are drawn on cairo surfaces in memory and returned as PNG bytes, while a
 * book's text is drawn straight into a PDF file. Running text passes through characters() and
 * wrap(), and centred() places single lines. These helpers measure with the context's current
 * font, so face and size must be set before they are called. Each drawing function creates its own
 * surface and context and destroys both before it returns.
 */
#include "tools/bookstore/pictures.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>

namespace bookstore {
namespace {

constexpr const char* kFont = "Noto Sans CJK SC";

struct Rgb {
  double r, g, b;
};

const Rgb kPalette[] = {{0.18, 0.42, 0.55}, {0.55, 0.22, 0.20}, {0.25, 0.45, 0.30}, {0.45, 0.35, 0.55},
                        {0.60, 0.45, 0.20}, {0.20, 0.30, 0.45}, {0.50, 0.25, 0.40}, {0.30, 0.40, 0.40}};

// Cairo hands the PNG over in pieces, one call for each, so the bytes are appended; `closure` is
// the string passed in by pngOf().
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string pngOf(cairo_surface_t* surface) {
  std::string bytes;
  cairo_surface_write_to_png_stream(surface, appendBytes, &bytes);
  return bytes;
}

// The UTF-8 characters of `text`, one string each.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length, tested from the highest range down: 0xE4 is at least 0xE0,
    // so it starts 3 bytes. A stray continuation byte such as 0x80 counts as 1, so the loop always
    // moves on.
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    // A character cut off at the end of the text takes just the bytes that are left.
    n = std::min(n, text.size() - i);
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// `text` broken into lines no wider than `width` in the current font.
std::vector<std::string> wrap(cairo_t* cr, const std::string& text, double width) {
  std::vector<std::string> lines;
  std::string line;
  double used = 0;
  for (const auto& ch : characters(text)) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, ch.c_str(), &extents);
    // With a width of 100 and advances of 30, three characters fit (90) and the fourth (120)
    // starts a new line. The test for an empty line lets a character wider than `width` stand
    // alone instead of pushing empty lines.
    if (!line.empty() && used + extents.x_advance > width) {
      lines.push_back(line);
      line.clear();
      used = 0;
    }
    line += ch;
    used += extents.x_advance;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void centred(cairo_t* cr, const std::string& text, double centreX, double baseline) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_move_to(cr, centreX - extents.x_advance / 2, baseline);
  cairo_show_text(cr, text.c_str());
}

}  // namespace

std::string drawCoverPng(const std::string& title, const std::string& author, long productId, int width,
                         int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  // The unsigned cast keeps the index in range for a negative id. Product 10001 takes entry 10001
  // % 8 = 1.
  const Rgb colour = kPalette[static_cast<unsigned long>(productId) % std::size(kPalette)];
  cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
  cairo_paint(cr);
  // A lighter band behind the title and a frame.
  cairo_set_source_rgb(cr, std::min(1.0, colour.r + 0.35), std::min(1.0, colour.g + 0.35),
                       std::min(1.0, colour.b + 0.35));
  cairo_rectangle(cr, 0, height * 0.22, width, height * 0.40);
  cairo_fill(cr);
  cairo_set_line_width(cr, std::max(1.0, width / 60.0));
  cairo_set_source_rgb(cr, 1, 1, 1);
  const double inset = width / 16.0;
  cairo_rectangle(cr, inset, inset, width - 2 * inset, height - 2 * inset);
  cairo_stroke(cr);

  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  const double titleSize = std::max(6.0, width / 7.0);
  cairo_set_font_size(cr, titleSize);
  cairo_set_source_rgb(cr, 0.12, 0.12, 0.12);
  auto lines = wrap(cr, title, width - 4 * inset);
  if (lines.size() > 2) lines.resize(2);
  // The block is centred on the band's middle, 0.42 of the height. At 140 x 200 the title size is
  // 20: one line has its baseline at 84 + 7 = 91, two lines at 79 and 103.
  double y = height * 0.42 - (lines.size() - 1) * titleSize * 0.6 + titleSize * 0.35;
  for (const auto& line : lines) {
    centred(cr, line, width / 2.0, y);
    y += titleSize * 1.2;
  }
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, std::max(5.0, width / 12.0));
  cairo_set_source_rgb(cr, 1, 1, 1);
  auto authorLines = wrap(cr, author, width - 4 * inset);
  if (!authorLines.empty()) centred(cr, authorLines.front(), width / 2.0, height * 0.80);

  std::string bytes = pngOf(surface);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return bytes;
}

std::string drawAvatarPng(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.18, 0.71, 0.67);
  cairo_arc(cr, size / 2.0, size / 2.0, size / 2.0, 0, 6.2832);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_arc(cr, size / 2.0, size * 0.38, size * 0.18, 0, 6.2832);
  cairo_fill(cr);
  // Angles from pi to 2 pi give the upper half, as y grows downwards. At size 100 the shoulders
  // rise to 95 - 36 = 59, just below the head, which ends at 38 + 18 = 56.
  cairo_arc(cr, size / 2.0, size * 0.95, size * 0.36, 3.1416, 6.2832);
  cairo_fill(cr);
  std::string bytes = pngOf(surface);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return bytes;
}

bool writePdf(const std::string& title, const std::string& author, const std::vector<PdfChapter>& chapters,
              const std::string& path) {
  constexpr double kWidth = 420, kHeight = 595, kMargin = 48, kSize = 13, kLine = kSize * 1.7;
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kWidth, kHeight);
  // Even a surface in an error state has to be destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, author.c_str());
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  double y = kMargin;
  // Call this before moving y down by `needed`; baselines then stay at or above 595 - 48 = 547.
  auto newPageIfFull = [&](double needed) {
    if (y + needed > kHeight - kMargin) {
      cairo_show_page(cr);
      y = kMargin;
    }
  };
  // The title page.
  cairo_set_font_size(cr, 26);
  centred(cr, title, kWidth / 2, kHeight * 0.4);
  cairo_set_font_size(cr, 15);
  centred(cr, author, kWidth / 2, kHeight * 0.4 + 40);
  cairo_show_page(cr);
  for (const auto& chapter : chapters) {
    // Each chapter begins a page.
    if (y > kMargin) {
      cairo_show_page(cr);
      y = kMargin;
    }
    cairo_set_font_size(cr, 18);
    y += 18;
    centred(cr, chapter.title, kWidth / 2, y);
    y += 18 * 1.5;
    cairo_set_font_size(cr, kSize);
    for (const auto& paragraph : chapter.paragraphs) {
      // A leading "## " is stripped and the text stays unindented; other paragraphs get two
      // full-width spaces, which count towards the first line's width.
      const std::string text = paragraph.rfind("## ", 0) == 0 ? paragraph.substr(3) : "　　" + paragraph;
      for (const auto& line : wrap(cr, text, kWidth - 2 * kMargin)) {
        newPageIfFull(kLine);
        y += kLine;
        cairo_move_to(cr, kMargin, y);
        cairo_show_text(cr, line.c_str());
      }
    }
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  // Finishing writes out what is left of the file, so the status is read after it, and before the
  // surface is destroyed.
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace bookstore
