// JPEG decoding and encoding for Image, over libjpeg-turbo.
//
// libjpeg reports fatal errors through a callback that must not return; it
// jumps back with longjmp into the function that called the library. Only
// plain values live in those functions' frames between setjmp and the jump,
// and everything they allocate is released through the error path, so the
// jump skips no destructor.
#include <cairo.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "platform/core/logger.h"
#include "platform/gfx/image.h"

namespace pf::gfx {
namespace {

struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

void jpegErrorExit(j_common_ptr info) {
  longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings (a file cut short, a corrupt segment) are not failures: the decoder
// goes on with what it has, which is what we want to show.
void jpegSilence(j_common_ptr, int) {}

uint16_t read16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1])
                   : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t read32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                   : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}

// The orientation tag (1 to 8) of an EXIF APP1 segment; 1 when absent or
// unreadable. Every offset is checked against the segment.
int exifOrientation(const uint8_t* data, size_t length) {
  if (length < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = data + 6;
  const size_t size = length - 6;
  bool big;
  if (std::memcmp(tiff, "MM\0*", 4) == 0) {
    big = true;
  } else if (std::memcmp(tiff, "II*\0", 4) == 0) {
    big = false;
  } else {
    return 1;
  }
  const uint32_t ifd = read32(tiff + 4, big);
  if (ifd > size || size - ifd < 2) return 1;
  const uint16_t count = read16(tiff + ifd, big);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = size_t{ifd} + 2 + size_t{i} * 12;
    if (entry + 12 > size) return 1;
    if (read16(tiff + entry, big) == 0x0112) {
      const uint16_t value = read16(tiff + entry + 8, big);
      return value >= 1 && value <= 8 ? value : 1;
    }
  }
  return 1;
}

// The decoded rows in a surface of their own, before orientation. Called
// with `info` set up and its header read; null on a fatal error.
struct Decoded {
  cairo_surface_t* surface = nullptr;
  int orientation = 1;
};

bool decodeJpeg(const Data& jpeg, Decoded* out) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegErrorExit;
  error.manager.emit_message = jpegSilence;
  // Volatile: changed after setjmp and read after the jump.
  cairo_surface_t* volatile surface = nullptr;
  JSAMPLE* volatile cmykRow = nullptr;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    if (surface != nullptr) cairo_surface_destroy(surface);
    std::free(cmykRow);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.bytes(), static_cast<unsigned long>(jpeg.length()));
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  if (!imageSizeAllowed(info.image_width, info.image_height)) {
    logWarning("pf.image", "a JPEG of %ux%u pixels is beyond the limits", info.image_width,
               info.image_height);
    jpeg_destroy_decompress(&info);
    return false;
  }
  for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) {
      out->orientation = exifOrientation(m->data, m->data_length);
      break;
    }
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  const int w = static_cast<int>(info.output_width);
  const int h = static_cast<int>(info.output_height);
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    jpeg_destroy_decompress(&info);
    return false;
  }
  cairo_surface_flush(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  if (cmyk) cmykRow = static_cast<JSAMPLE*>(std::malloc(static_cast<size_t>(w) * 4));
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    unsigned char* row = pixels + static_cast<size_t>(y) * stride;
    if (!cmyk) {
      JSAMPROW rows[1] = {row};
      if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
      continue;
    }
    JSAMPROW rows[1] = {cmykRow};
    if (cmykRow == nullptr || jpeg_read_scanlines(&info, rows, 1) != 1) break;
    // Adobe writes CMYK inverted: each byte already is 255 - ink.
    auto* words = reinterpret_cast<uint32_t*>(row);
    for (int x = 0; x < w; ++x) {
      const unsigned k = cmykRow[x * 4 + 3];
      const unsigned r = cmykRow[x * 4] * k / 255;
      const unsigned g = cmykRow[x * 4 + 1] * k / 255;
      const unsigned b = cmykRow[x * 4 + 2] * k / 255;
      words[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::free(cmykRow);
  cairo_surface_mark_dirty(surface);
  out->surface = surface;
  return true;
}

// The surface turned upright for an EXIF orientation (2 to 8): the stored
// rows are mirrored and/or turned a quarter.
cairo_surface_t* orient(cairo_surface_t* stored, int orientation) {
  const int w = cairo_image_surface_get_width(stored);
  const int h = cairo_image_surface_get_height(stored);
  const bool swap = orientation >= 5;
  const int outW = swap ? h : w;
  const int outH = swap ? w : h;
  cairo_surface_t* upright = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, outW, outH);
  if (cairo_surface_status(upright) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(upright);
    return nullptr;
  }
  cairo_surface_flush(upright);
  const unsigned char* in = cairo_image_surface_get_data(stored);
  const int inStride = cairo_image_surface_get_stride(stored);
  unsigned char* out = cairo_image_surface_get_data(upright);
  const int outStride = cairo_image_surface_get_stride(upright);
  for (int y = 0; y < outH; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * outStride);
    for (int x = 0; x < outW; ++x) {
      int sx = x, sy = y;  // the stored pixel shown at (x, y)
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
        default: break;
      }
      row[x] = reinterpret_cast<const uint32_t*>(in + static_cast<size_t>(sy) * inStride)[sx];
    }
  }
  cairo_surface_mark_dirty(upright);
  return upright;
}

bool encodeJpeg(cairo_surface_t* surface, int quality, unsigned char** buffer,
                unsigned long* size) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegErrorExit;
  error.manager.emit_message = jpegSilence;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(cairo_image_surface_get_width(surface));
  info.image_height = static_cast<JDIMENSION>(cairo_image_surface_get_height(surface));
  info.input_components = 4;
  // Premultiplied 0xAARRGGBB words are B, G, R, A bytes on our little-endian
  // machines; read as BGRX, a transparent pixel is its colour over black.
  info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {pixels + static_cast<size_t>(info.next_scanline) * stride};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

Ref<Image> Image::imageWithJPEGData(const Data& jpeg, double scale) {
  if (!(scale > 0) || jpeg.length() < 4 || jpeg.bytes()[0] != 0xFF || jpeg.bytes()[1] != 0xD8)
    return nullptr;
  Decoded decoded;
  if (!decodeJpeg(jpeg, &decoded)) return nullptr;
  cairo_surface_t* surface = decoded.surface;
  if (decoded.orientation != 1) {
    cairo_surface_t* upright = orient(surface, decoded.orientation);
    cairo_surface_destroy(surface);
    if (upright == nullptr) return nullptr;
    surface = upright;
  }
  return imageAdoptingSurface(surface, scale, false);
}

std::optional<Data> Image::jpegData(double quality) const {
  if (surface_ == nullptr) return std::nullopt;
  const int q = quality <= 0 ? 1 : quality >= 1 ? 100 : static_cast<int>(quality * 100 + 0.5);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  cairo_surface_flush(surface_);
  const bool ok = encodeJpeg(surface_, q < 1 ? 1 : q, &buffer, &size);
  std::optional<Data> result;
  if (ok && buffer != nullptr) result = Data(buffer, size);
  std::free(buffer);
  return result;
}

}  // namespace pf::gfx
