/*
 * Turns PNG, JPEG and GIF bytes into premultiplied 32-bit bitmaps, shrinking pictures row by row
 * as they decode. The leading bytes pick the format; the decoder for it checks the size against
 * the limits, starts a RowSampler and feeds it source rows, of which only those that land in the
 * bitmap are kept. When a decoder reports failure midway, the partial bitmap is dropped and the
 * caller gets null. libpng and libjpeg leave on errors by longjmp, so their buffers live in heap
 * state owned by the calling function. Pixel memory is taken by takePixels and given back by
 * QVPixelRelease, which must agree on one size threshold.
 */
#include "engine/render/image_decoder.h"

#include <sys/mman.h>

// libjpeg's header wants FILE and size_t declared first.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include "base/log/log.h"

namespace {

constexpr const char* kLogComponent = "output.image";

// Takes 64-bit sides so that the libraries' unsigned sizes arrive without turning negative. Each
// side is tested before the product, so only bounded values are multiplied.
bool sizeWithinBudget(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= kMaxImageDimension && h <= kMaxImageDimension &&
         w * h <= kMaxImageSourcePixels;
}

// Picks the columns and rows of a sampled picture and premultiplies them
// into the bitmap as source rows arrive, in any order.
class RowSampler {
 public:
  // Works out once which source columns and rows are kept. Needs outHeight <= srcHeight: otherwise
  // two output rows would fall on one source row and the earlier would stay blank. False when the
  // bitmap cannot be allocated.
  bool start(int srcWidth, int srcHeight, int outWidth, int outHeight) {
    srcWidth_ = srcWidth;
    bitmap_ = QVBitmap::allocate(outWidth, outHeight);
    if (!bitmap_) return false;
    columns_.resize(static_cast<size_t>(outWidth));
    for (int ox = 0; ox < outWidth; ++ox) {
      // Takes the source pixel under the middle of each output pixel: 10 columns sampled to 3 give
      // 10/6, 30/6 and 50/6, so columns 1, 5 and 8. The result stays below srcWidth, and the
      // 64-bit factors keep the product from overflowing.
      columns_[static_cast<size_t>(ox)] =
          static_cast<int>((int64_t{2} * ox + 1) * srcWidth / (int64_t{2} * outWidth));
    }
    // Indexed by source row, because rows arrive in the stream's order. With 7 rows sampled to 2,
    // rows 1 and 5 get targets 0 and 1, and the others keep -1.
    rowTarget_.assign(static_cast<size_t>(srcHeight), -1);
    for (int oy = 0; oy < outHeight; ++oy) {
      const auto sy = static_cast<size_t>((int64_t{2} * oy + 1) * srcHeight / (int64_t{2} * outHeight));
      rowTarget_[sy] = oy;
    }
    return true;
  }

  // Accepts any row number, negative ones and ones past the end included, so a GIF frame that
  // sticks out of its screen needs no check of its own.
  bool wantsRow(int srcY) const {
    return srcY >= 0 && static_cast<size_t>(srcY) < rowTarget_.size() && rowTarget_[static_cast<size_t>(srcY)] >= 0;
  }

  // `bgra` holds srcWidth straight (not premultiplied) pixels, 4 bytes each
  // in the order blue, green, red, alpha.
  void putBgra(int srcY, const uint8_t* bgra) {
    if (!wantsRow(srcY)) return;
    uint32_t* out = bitmap_->row(rowTarget_[static_cast<size_t>(srcY)]);
    for (size_t ox = 0; ox < columns_.size(); ++ox) {
      const uint8_t* p = bgra + static_cast<size_t>(columns_[ox]) * 4;
      // The alpha goes first and the colours follow as red, green, blue, the reverse of their
      // order in memory.
      out[ox] = qvPremultiply(p[3], p[2], p[1], p[0]);
    }
  }

  // `pixels` holds srcWidth premultiplied 32-bit pixels.
  void putPremultiplied(int srcY, const uint32_t* pixels) {
    if (!wantsRow(srcY)) return;
    uint32_t* out = bitmap_->row(rowTarget_[static_cast<size_t>(srcY)]);
    for (size_t ox = 0; ox < columns_.size(); ++ox) out[ox] = pixels[columns_[ox]];
  }

  // Hands the bitmap over, so no row may be put afterwards. Rows that were never put keep the
  // zeros they were allocated with.
  std::unique_ptr<QVBitmap> finish() { return std::move(bitmap_); }

 private:
  int srcWidth_ = 0;
  std::unique_ptr<QVBitmap> bitmap_;
  // For each output column, the source column it copies.
  std::vector<int> columns_;
  // For each source row, the output row it fills, or -1 when it is skipped.
  std::vector<int> rowTarget_;
};

// Rounds down but never to nothing: 100 at a sample of 3 gives 33, and 3 at a sample of 8 gives 1.
// A sample below 1 counts as 1, so for a positive size the result never exceeds it, as RowSampler
// needs.
int sampledSize(int size, int sample) {
  const int s = sample < 1 ? 1 : sample;
  const int out = size / s;
  return out < 1 ? 1 : out;
}

// The bytes are widened to unsigned before the shift, since a first byte of 0x80 or more would
// overflow a signed int.
uint32_t readBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// ---- PNG ----

struct PngState {
  // Points into the caller's bytes, which must outlive the decode.
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  std::vector<uint8_t> image;  // whole picture, for interlaced streams
  std::vector<uint8_t> row;
  RowSampler sampler;
};

// The position never passes the size, so the subtraction cannot wrap. A short stream ends in
// png_error, which does not return, so the copy below runs only when all the bytes are there.
void pngRead(png_structp png, png_bytep out, png_size_t count) {
  auto* s = static_cast<PngState*>(png_get_io_ptr(png));
  if (count > s->size - s->position) {
    png_error(png, "truncated stream");
  }
  std::memcpy(out, s->data + s->position, count);
  s->position += count;
}

// libpng requires that its error handler not return. The jump lands in the setjmp of
// decodePngInto, which then returns false.
[[noreturn]] void pngError(png_structp png, png_const_charp message) {
  QV_LOG_DEBUG(kLogComponent, "png: %s", message);
  std::longjmp(png_jmpbuf(png), 1);
}

// Warnings are dropped and do not stop the decode.
void pngWarning(png_structp, png_const_charp) {}

// Kept out of line so that nothing with a destructor lives in the frame
// that longjmp returns to.
bool decodePngInto(PngState* state, png_structp png, png_infop info, int sampleX, int sampleY) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_set_read_fn(png, state, pngRead);
  // Lets libpng itself refuse an oversized side while it reads the header; the limit on the pixel
  // count is checked below, once both sides are known.
  png_set_user_limits(png, kMaxImageDimension, kMaxImageDimension);
  // Keeps a single chunk from claiming more than 8 MiB.
  png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!sizeWithinBudget(width, height)) {
    QV_LOG_WARN(kLogComponent, "png of %ux%u pixels refused", width, height);
    return false;
  }
  const int colorType = png_get_color_type(png, info);
  // From here to the update call, every kind of PNG is brought to one layout of 8-bit blue, green,
  // red, alpha. Expanding turns palette entries into colours, widens small grey depths to 8 bits
  // and makes a transparency chunk into alpha.
  png_set_expand(png);
  png_set_strip_16(png);
  // Palette pictures are left out, since their expansion already gives colours.
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_bgr(png);
  // Adds an opaque fourth byte to rows without alpha; rows that have alpha keep their own.
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  // Must come before png_read_update_info, which fixes the row layout. Gives 7 passes for an
  // interlaced picture and 1 otherwise.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The buffers below are sized for 4 bytes a pixel, so any other row size would let libpng write
  // past them.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) {
    return false;
  }
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  if (!state->sampler.start(w, h, sampledSize(w, sampleX), sampledSize(h, sampleY))) {
    return false;
  }
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  if (passes > 1) {
    // A pass fills in only some of the pixels, so each row has to be handed back with what earlier
    // passes left in it. This holds the full-size picture in memory, and sampling waits until the
    // last pass is over.
    state->image.assign(rowBytes * static_cast<size_t>(h), 0);
    for (int pass = 0; pass < passes; ++pass) {
      for (int y = 0; y < h; ++y) {
        png_read_row(png, state->image.data() + rowBytes * static_cast<size_t>(y), nullptr);
      }
    }
    for (int y = 0; y < h; ++y) {
      state->sampler.putBgra(y, state->image.data() + rowBytes * static_cast<size_t>(y));
    }
  } else {
    state->row.assign(rowBytes, 0);
    for (int y = 0; y < h; ++y) {
      // Rows are compressed one after another, so the unwanted ones must be decoded too; putBgra
      // then ignores them.
      png_read_row(png, state->row.data(), nullptr);
      state->sampler.putBgra(y, state->row.data());
    }
  }
  return true;
}

// Owns the libpng structures and the state around decodePngInto, so that both are released whether
// it returned normally or through a jump.
std::unique_ptr<QVBitmap> decodePng(const uint8_t* bytes, size_t length, int sampleX, int sampleY) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (png == nullptr) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  auto state = std::make_unique<PngState>();
  state->data = bytes;
  state->size = length;
  const bool ok = decodePngInto(state.get(), png, info, sampleX, sampleY);
  png_destroy_read_struct(&png, &info, nullptr);
  return ok ? state->sampler.finish() : nullptr;
}

// ---- JPEG ----

struct JpegError {
  // Must stay the first member: libjpeg only knows this part, and jpegErrorExit casts its address
  // back to the whole JpegError to find the jump target.
  jpeg_error_mgr manager;
  jmp_buf jump;
};

// libjpeg requires that this not return. The message is formatted before the jump, while the
// error's details are still at hand.
[[noreturn]] void jpegErrorExit(j_common_ptr info) {
  char message[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, message);
  QV_LOG_DEBUG(kLogComponent, "jpeg: %s", message);
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Replaces libjpeg's default, which prints to stderr.
void jpegOutputMessage(j_common_ptr) {}

struct JpegState {
  jpeg_decompress_struct info;
  JpegError error;
  std::vector<uint8_t> scanline;
  std::vector<uint8_t> bgra;
  RowSampler sampler;
};

bool decodeJpegInto(JpegState* s, const uint8_t* bytes, size_t length, int sampleX, int sampleY) {
  jpeg_decompress_struct* info = &s->info;
  if (setjmp(s->error.jump)) {
    return false;
  }
  jpeg_mem_src(info, bytes, static_cast<unsigned long>(length));
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
  const int w = static_cast<int>(info->image_width);
  const int h = static_cast<int>(info->image_height);
  // Checks the header's unsigned values, not the ints above, which could have wrapped.
  if (!sizeWithinBudget(info->image_width, info->image_height)) {
    QV_LOG_WARN(kLogComponent, "jpeg of %ux%u pixels refused", info->image_width, info->image_height);
    return false;
  }
  // libjpeg does not turn four-ink pictures into RGB, so these are asked for as CMYK and converted
  // row by row below. Other pictures come out as RGB.
  const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  info->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  const int outW = sampledSize(w, sampleX);
  const int outH = sampledSize(h, sampleY);
  // Let the decoder shrink by a power of two first; the sampler does the rest.
  int denominator = 1;
  // Halves as long as both sides still cover the output. A 4000x3000 picture at a sample of 3
  // wants 1333x1000: 2000x1500 is enough, 1000x750 is not, so the denominator stays at 2 and the
  // sampler picks 1333 of 2000 columns. At most 8.
  while (denominator < 8 && w / (denominator * 2) >= outW && h / (denominator * 2) >= outH) {
    denominator *= 2;
  }
  // The scale and the memory limit must be set before jpeg_start_decompress, which computes the
  // output size and sets up the working buffers from them.
  info->scale_num = 1;
  info->scale_denom = static_cast<unsigned>(denominator);
  info->mem->max_memory_to_use = 256L * 1024 * 1024;
  jpeg_start_decompress(info);
  const int dw = static_cast<int>(info->output_width);
  const int dh = static_cast<int>(info->output_height);
  const int components = info->output_components;
  if (dw < 1 || dh < 1 || (components != 3 && components != 4)) return false;
  // The output is held to the scaled size, since the sampler must not be asked to enlarge.
  if (!s->sampler.start(dw, dh, outW < dw ? outW : dw, outH < dh ? outH : dh)) return false;
  s->scanline.assign(static_cast<size_t>(dw) * static_cast<size_t>(components), 0);
  s->bgra.assign(static_cast<size_t>(dw) * 4, 0);
  // Adobe's CMYK files store the inks inverted.
  const bool inverted = cmyk && info->saw_Adobe_marker;
  while (info->output_scanline < info->output_height) {
    // Taken before the read, which moves output_scanline on to the next row.
    const int y = static_cast<int>(info->output_scanline);
    JSAMPROW row = s->scanline.data();
    if (jpeg_read_scanlines(info, &row, 1) != 1) return false;
    // The row had to be decoded to reach the next one, but its colour conversion can be saved.
    if (!s->sampler.wantsRow(y)) continue;
    for (int x = 0; x < dw; ++x) {
      const uint8_t* p = s->scanline.data() + static_cast<size_t>(x) * static_cast<size_t>(components);
      uint8_t* o = s->bgra.data() + static_cast<size_t>(x) * 4;
      if (components == 4) {
        int c = p[0], m = p[1], yy = p[2], k = p[3];
        // After this, each value is the light an ink lets through, so multiplying by k darkens it.
        // Plain inks of c = 55 and k = 127 become 200 and 128, and red is 200 * 128 / 255 = 100.
        // Inverted files already store the values this way.
        if (!inverted) {
          c = 255 - c;
          m = 255 - m;
          yy = 255 - yy;
          k = 255 - k;
        }
        o[2] = static_cast<uint8_t>(c * k / 255);
        o[1] = static_cast<uint8_t>(m * k / 255);
        o[0] = static_cast<uint8_t>(yy * k / 255);
      } else {
        o[2] = p[0];
        o[1] = p[1];
        o[0] = p[2];
      }
      o[3] = 255;
    }
    s->sampler.putBgra(y, s->bgra.data());
  }
  return true;
}

std::unique_ptr<QVBitmap> decodeJpeg(const uint8_t* bytes, size_t length, int sampleX, int sampleY) {
  auto s = std::make_unique<JpegState>();
  s->info.err = jpeg_std_error(&s->error.manager);
  s->error.manager.error_exit = jpegErrorExit;
  s->error.manager.output_message = jpegOutputMessage;
  jpeg_create_decompress(&s->info);
  const bool ok = decodeJpegInto(s.get(), bytes, length, sampleX, sampleY);
  // Abort rather than finish: finishing reads the rest of a stream we no
  // longer need and may fail on a truncated one.
  jpeg_destroy_decompress(&s->info);
  if (!ok) return nullptr;
  auto bitmap = s->sampler.finish();
  // JPEG has no alpha and every pixel was written with 255.
  if (bitmap) bitmap->setOpaque(true);
  return bitmap;
}

// Reads only as far as the size, without starting to decompress. On failure the outputs are left
// alone.
bool jpegHeader(const uint8_t* bytes, size_t length, int* width, int* height) {
  auto s = std::make_unique<JpegState>();
  s->info.err = jpeg_std_error(&s->error.manager);
  s->error.manager.error_exit = jpegErrorExit;
  s->error.manager.output_message = jpegOutputMessage;
  jpeg_create_decompress(&s->info);
  bool ok = false;
  // A libjpeg error comes back here with a nonzero value and skips the block. ok is set as its
  // last step, so it is still false then.
  if (setjmp(s->error.jump) == 0) {
    jpeg_mem_src(&s->info, bytes, static_cast<unsigned long>(length));
    if (jpeg_read_header(&s->info, TRUE) == JPEG_HEADER_OK) {
      *width = static_cast<int>(s->info.image_width);
      *height = static_cast<int>(s->info.image_height);
      ok = true;
    }
  }
  jpeg_destroy_decompress(&s->info);
  return ok;
}

// ---- GIF ----

struct GifSource {
  const uint8_t* data;
  size_t size;
  size_t position;
};

// Gives what is left when the data runs short, and 0 at its end; giflib takes a short count as a
// read error.
int gifRead(GifFileType* gif, GifByteType* out, int count) {
  auto* s = static_cast<GifSource*>(gif->UserData);
  if (count <= 0) return 0;
  size_t n = static_cast<size_t>(count);
  if (n > s->size - s->position) n = s->size - s->position;
  std::memcpy(out, s->data + s->position, n);
  s->position += n;
  return static_cast<int>(n);
}

// Walks the records up to the first picture, remembering a transparent colour announced before it.
// Failures break out of the loop with result still null, so the file is closed on one path.
std::unique_ptr<QVBitmap> decodeGif(const uint8_t* bytes, size_t length, int sampleX, int sampleY) {
  GifSource source{bytes, length, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, gifRead, &error);
  if (gif == nullptr) return nullptr;
  std::unique_ptr<QVBitmap> result;
  // Matches no pixel, since palette indices are never negative.
  int transparent = -1;
  bool done = false;
  while (!done) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) break;
      // ext[0] is the length of the sub-block, so it must be at least 4 before ext[4] can be read.
      // The low bit of ext[1] tells whether ext[4] names a transparent colour.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4 && (ext[1] & 1) != 0) {
        transparent = ext[4];
      }
      bool failed = false;
      // Every sub-block is consumed; the stream bounds the loop.
      while (ext != nullptr) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
          failed = true;
          break;
        }
      }
      if (failed) break;
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) break;
      const GifImageDesc& desc = gif->Image;
      // A picture's own palette takes precedence over the file's shared one.
      const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
      // The bitmap covers the whole screen, on which the picture may fill only a part; a file
      // without a screen size uses the picture's.
      int screenW = gif->SWidth > 0 ? gif->SWidth : desc.Width;
      int screenH = gif->SHeight > 0 ? gif->SHeight : desc.Height;
      // Both sizes are checked because both are allocated from: the screen sizes the bitmap and
      // the pixel row, the picture sizes the line buffer and the row order.
      if (map == nullptr || !sizeWithinBudget(screenW, screenH) || !sizeWithinBudget(desc.Width, desc.Height)) {
        QV_LOG_WARN(kLogComponent, "gif of %dx%d pixels refused", screenW, screenH);
        break;
      }
      RowSampler sampler;
      if (!sampler.start(screenW, screenH, sampledSize(screenW, sampleX), sampledSize(screenH, sampleY))) break;
      std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
      std::vector<uint8_t> bgra(static_cast<size_t>(screenW) * 4, 0);
      // Lists, for each line in stored order, the picture row it belongs to.
      std::vector<int> order;
      order.reserve(static_cast<size_t>(desc.Height));
      if (desc.Interlace) {
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
          // For a height of 10 the passes give rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9,
          // so each row comes exactly once.
          for (int r = kStart[pass]; r < desc.Height; r += kStep[pass]) order.push_back(r);
        }
      } else {
        for (int r = 0; r < desc.Height; ++r) order.push_back(r);
      }
      bool failed = false;
      for (int r : order) {
        // Lines are packed in one continuous stream, so each is read even when its row is not
        // wanted.
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
          failed = true;
          break;
        }
        const int y = desc.Top + r;
        if (!sampler.wantsRow(y)) continue;
        // Pixels skipped below must stay transparent and not show the colours of the row before.
        std::fill(bgra.begin(), bgra.end(), 0);
        for (int i = 0; i < desc.Width; ++i) {
          const int x = desc.Left + i;
          // A picture may reach past the screen's sides; that part is cut off.
          if (x < 0 || x >= screenW) continue;
          const int index = line[static_cast<size_t>(i)];
          // An index beyond the palette is left transparent, which also keeps the look-up below in
          // range.
          if (index == transparent || index >= map->ColorCount) continue;
          const GifColorType& c = map->Colors[index];
          uint8_t* o = bgra.data() + static_cast<size_t>(x) * 4;
          o[0] = c.Blue;
          o[1] = c.Green;
          o[2] = c.Red;
          o[3] = 255;
        }
        sampler.putBgra(y, bgra.data());
      }
      // A picture cut short is dropped whole.
      if (!failed) result = sampler.finish();
      done = true;  // only the first picture is shown
    } else if (type == TERMINATE_RECORD_TYPE) {
      break;
    } else {
      break;
    }
  }
  DGifCloseFile(gif, &error);
  return result;
}

}  // namespace

// The length is tested before the bytes are compared, so short or empty input comes out as
// unknown.
QVImageFormat sniffImageFormat(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr) return QVImageFormat::kUnknown;
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (length >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0) return QVImageFormat::kPng;
  if (length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return QVImageFormat::kJpeg;
  if (length >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0)) {
    return QVImageFormat::kGif;
  }
  return QVImageFormat::kUnknown;
}

// Finds the size without decoding pixels and applies the decoders' limits to it. The outputs are
// written only on success.
bool readImageHeader(const uint8_t* bytes, size_t length, int* width, int* height) {
  int w = 0;
  int h = 0;
  switch (sniffImageFormat(bytes, length)) {
    case QVImageFormat::kPng: {
      // Signature, then the IHDR chunk: length, type, width, height.
      if (length < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0) return false;
      const uint32_t pw = readBigEndian32(bytes + 16);
      const uint32_t ph = readBigEndian32(bytes + 20);
      // Anything larger would turn negative in the cast to int.
      if (pw > 0x7FFFFFFFu || ph > 0x7FFFFFFFu) return false;
      w = static_cast<int>(pw);
      h = static_cast<int>(ph);
      break;
    }
    case QVImageFormat::kJpeg:
      if (!jpegHeader(bytes, length, &w, &h)) return false;
      break;
    case QVImageFormat::kGif:
      if (length < 10) return false;
      // GIF stores the screen size low byte first: 0x40, 0x01 is 320.
      w = bytes[6] | (bytes[7] << 8);
      h = bytes[8] | (bytes[9] << 8);
      break;
    default:
      return false;
  }
  if (!sizeWithinBudget(w, h)) return false;
  *width = w;
  *height = h;
  return true;
}

std::unique_ptr<QVBitmap> decodeImage(const uint8_t* bytes, size_t length, int sampleX, int sampleY) {
  if (bytes == nullptr || length == 0) return nullptr;
  switch (sniffImageFormat(bytes, length)) {
    case QVImageFormat::kPng:
      return decodePng(bytes, length, sampleX, sampleY);
    case QVImageFormat::kJpeg:
      return decodeJpeg(bytes, length, sampleX, sampleY);
    case QVImageFormat::kGif:
      return decodeGif(bytes, length, sampleX, sampleY);
    default:
      return nullptr;
  }
}

// ---- QVBitmap ----

void QVPixelRelease::operator()(uint32_t* pixels) const {
  // Must choose as takePixels did: memory from mmap cannot go to delete[], nor the reverse. The
  // byte count stored with the pointer decides it.
  if (bytes >= QVBitmap::kMappedBytes) {
    ::munmap(pixels, bytes);
  } else {
    delete[] pixels;
  }
}

// The width and height must be set first. Pixels start as zero, fully transparent, either way they
// are obtained, and a GIF relies on that where its picture leaves the screen uncovered.
bool QVBitmap::takePixels() {
  const size_t bytes = static_cast<size_t>(width_) * static_cast<size_t>(height_) * sizeof(uint32_t);
  uint32_t* pixels = nullptr;
  if (bytes >= kMappedBytes) {
    // Fresh anonymous pages read as zero. The decoder writes every one, so
    // they are faulted in by the one call (a picture book drew 4% faster).
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapped == MAP_FAILED) return false;
    pixels = static_cast<uint32_t*>(mapped);
  } else {
    pixels = new (std::nothrow) uint32_t[bytes / sizeof(uint32_t)]();
    if (pixels == nullptr) return false;
  }
  // The deleter keeps the byte count, which release needs to unmap and copy needs to know how much
  // to take over.
  pixels_ = std::unique_ptr<uint32_t[], QVPixelRelease>(pixels, QVPixelRelease{bytes});
  return true;
}

std::unique_ptr<QVBitmap> QVBitmap::allocate(int width, int height) {
  // Multiplied in 64 bits, so that two large sides cannot overflow before the comparison.
  if (width < 1 || height < 1 || int64_t{width} * height > kMaxDecodedPixels) return nullptr;
  std::unique_ptr<QVBitmap> b(new QVBitmap());
  b->width_ = width;
  b->height_ = height;
  if (!b->takePixels()) return nullptr;
  return b;
}

// Carries a width and height with no pixel memory behind them, so its rows must not be read or
// written.
std::unique_ptr<QVBitmap> QVBitmap::sizeOnly(int width, int height) {
  std::unique_ptr<QVBitmap> b(new QVBitmap());
  b->width_ = width;
  b->height_ = height;
  return b;
}

// A bitmap without pixels gives a copy without pixels; null means only that memory for the pixels
// could not be had.
std::unique_ptr<QVBitmap> QVBitmap::copy() const {
  std::unique_ptr<QVBitmap> b(new QVBitmap());
  b->width_ = width_;
  b->height_ = height_;
  b->opaque_ = opaque_;
  if (pixels_ != nullptr) {
    if (!b->takePixels()) return nullptr;
    std::memcpy(b->pixels_.get(), pixels_.get(), pixels_.get_deleter().bytes);
  }
  return b;
}
