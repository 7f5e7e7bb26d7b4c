// Small encoders for picture fixtures made in the tests themselves.
#pragma once

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qvtest {

// Holds one picture in the sample layout that libpng expects. `rows` must contain `height` packed
// rows of equal length, and `height` must be at least 1, since encodePng divides by it.
struct PngSpec {
  int width = 1;
  int height = 1;
  int colorType = PNG_COLOR_TYPE_RGBA;
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<uint8_t> transparency;  // tRNS for a palette
  std::vector<uint8_t> rows;          // packed rows in the PNG's own layout
};

// libpng hands over the file in pieces; the I/O pointer is the vector encodePng registered, so
// that vector has to outlive the write struct.
inline void pngAppend(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

inline std::vector<uint8_t> encodePng(const PngSpec& spec) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, pngAppend, nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette goes in before the transparency that refers to its entries, and both before
  // png_write_info, which emits the chunks that precede the pixels.
  if (!spec.palette.empty()) {
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  }
  if (!spec.transparency.empty()) {
    png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
  }
  png_write_info(png, info);
  // The stride comes from the data, not from colour type and depth: 2 x 2 RGBA at 8 bits has 16
  // bytes, so 8 per row.
  const size_t rowBytes = spec.rows.size() / static_cast<size_t>(spec.height);
  std::vector<png_bytep> rows;
  for (int y = 0; y < spec.height; ++y) {
    rows.push_back(const_cast<png_bytep>(spec.rows.data() + rowBytes * static_cast<size_t>(y)));
  }
  // png_write_image makes the Adam7 passes itself, so interlaced pictures take the same full rows,
  // top to bottom.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// `pixels` holds width * height * components bytes without row padding. Nothing is inverted on the
// way out, so CMYK samples must already be in the stored form.
struct JpegSpec {
  int width = 1;
  int height = 1;
  int components = 3;  // 3 RGB, 4 CMYK (stored inverted, as Adobe writes it)
  bool progressive = false;
  std::vector<uint8_t> pixels;
};

inline std::vector<uint8_t> encodeJpeg(const JpegSpec& spec) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // The error manager has to be in place before jpeg_create_compress, which already reports
  // through it.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates and grows its own by malloc, hence the std::free below.
  // Pointer and size are final only after jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(spec.width);
  info.image_height = static_cast<JDIMENSION>(spec.height);
  info.input_components = spec.components;
  // Set before jpeg_set_defaults, which picks the file's colour space from it. Quality and
  // progression follow, because the defaults would overwrite them.
  info.in_color_space = spec.components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  if (spec.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  const size_t rowBytes = static_cast<size_t>(spec.width) * static_cast<size_t>(spec.components);
  // jpeg_write_scanlines advances next_scanline, so it serves as both loop counter and row offset.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(spec.pixels.data() + rowBytes * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

// `indices` has one byte per pixel in top-to-bottom order, even for an interlaced picture. A
// negative `transparent` writes no graphic control block.
struct GifSpec {
  int width = 1;
  int height = 1;
  std::vector<GifColorType> colors;  // a power of two in size
  std::vector<uint8_t> indices;
  int transparent = -1;
  bool interlaced = false;
};

// Returns the full length because giflib takes a shorter count as a failed write.
inline int gifAppend(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

inline std::vector<uint8_t> encodeGif(const GifSpec& spec) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gifAppend, &error);
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(spec.colors.size()), spec.colors.data());
  // Selects GIF89a, which the control extension needs, before the screen descriptor writes the
  // signature.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, spec.width, spec.height, 8, 0, map);
  if (spec.transparent >= 0) {
    // Flag bit for transparency, two bytes of zero delay, then the transparent index; the block
    // must precede the image it applies to.
    GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(spec.transparent)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
  }
  EGifPutImageDesc(gif, 0, 0, spec.width, spec.height, spec.interlaced, nullptr);
  std::vector<int> order;
  // giflib writes lines in the order given, so the four passes are laid out here: height 10 gives
  // 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
  if (spec.interlaced) {
    const int start[4] = {0, 4, 2, 1};
    const int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int r = start[pass]; r < spec.height; r += step[pass]) order.push_back(r);
    }
  } else {
    for (int r = 0; r < spec.height; ++r) order.push_back(r);
  }
  for (int r : order) {
    EGifPutLine(gif, const_cast<GifPixelType*>(spec.indices.data() + static_cast<size_t>(r) * spec.width),
                spec.width);
  }
  // Closing writes the trailer, so `out` is complete only now. The screen descriptor copied the
  // map, which leaves this one to free.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

}  // namespace qvtest
