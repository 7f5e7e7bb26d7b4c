/*
 * Reads animated GIFs in two stages and wraps any other picture Image can decode as a single
 * frame. Making a source walks the GIF's blocks without decompressing them and fills frames_ with
 * offsets, rectangles, delays and disposals. Asking for a frame opens a new giflib decoder over
 * data_, moves its read offset straight to the frames needed, and composes them on one canvas,
 * applying each earlier frame's disposal. Reader, canvas and buffers are local to that call, which
 * changes no member.
 */
#include "platform/gfx/image_source.h"

#include <cairo.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/core/logger.h"

namespace pf::gfx {
namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Walks the sub-blocks that start at `pos`; the position after their
// terminator, or 0 when the data ends first.
size_t skipSubBlocks(const uint8_t* p, size_t n, size_t pos) {
  // Each step jumps over a length byte and its data. From pos 0, the bytes 02 AA BB 00 go to pos
  // 3, find the terminator and return 4. Success thus returns at least pos + 1, so 0 is free to
  // mean failure.
  while (pos < n) {
    const size_t length = p[pos];
    if (length == 0) return pos + 1;
    pos += 1 + length;
  }
  return 0;
}

// giflib reads through this; `offset` may be moved between frames to decode
// one frame without the ones before it.
struct GifReader {
  const Data* data;
  size_t offset = 0;
};

int readGif(GifFileType* gif, GifByteType* out, int length) {
  auto* reader = static_cast<GifReader*>(gif->UserData);
  // The min keeps the unsigned subtraction from wrapping when the offset lies past the end. A
  // count shorter than asked tells giflib the data ran out.
  const size_t left = reader->data->length() - std::min(reader->offset, reader->data->length());
  const size_t count = std::min(left, static_cast<size_t>(std::max(length, 0)));
  std::memcpy(out, reader->data->bytes() + reader->offset, count);
  reader->offset += count;
  return static_cast<int>(count);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// Decodes the colour indexes of the frame whose descriptor starts at
// `offset`, row by row in display order, into `indexes` (width x height);
// the colour map it uses goes to `colors` (0xAARRGGBB, opaque). False when
// the frame is broken.
bool decodeFrame(GifFileType* gif, GifReader* reader, const ImageSource::Frame& frame,
                 std::vector<uint8_t>* indexes, std::vector<uint32_t>* colors) {
  // The offset points at the 0x2C byte, which DGifGetRecordType consumes before the descriptor is
  // read.
  reader->offset = frame.offset;
  GifRecordType type;
  if (DGifGetRecordType(gif, &type) != GIF_OK || type != IMAGE_DESC_RECORD_TYPE ||
      DGifGetImageDesc(gif) != GIF_OK) {
    return false;
  }
  // A frame's own colour map takes precedence over the one shared by the file.
  const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
  if (map == nullptr || map->Colors == nullptr) return false;
  // All 256 entries are filled, so a pixel byte beyond a smaller map still finds a colour: opaque
  // black.
  colors->assign(256, 0xFF000000u);
  for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
    const GifColorType& c = map->Colors[i];
    (*colors)[i] = 0xFF000000u | uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
  }
  const int w = frame.width, h = frame.height;
  indexes->assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  auto line = [&](int y) {
    return DGifGetLine(gif, indexes->data() + static_cast<size_t>(y) * w, w) == GIF_OK;
  };
  if (gif->Image.Interlace) {
    // Interlaced rows arrive in four passes. For h = 10 they are 0 and 8, then 4, then 2 and 6,
    // then 1, 3, 5, 7 and 9.
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = kStart[pass]; y < h; y += kStep[pass]) {
        if (!line(y)) return false;
      }
    }
  } else {
    for (int y = 0; y < h; ++y) {
      if (!line(y)) return false;
    }
  }
  return true;
}

}  // namespace

Ref<ImageSource> ImageSource::imageSourceWithData(const Data& data) {
  auto source = make<ImageSource>();
  source->data_ = data;
  const std::string_view bytes = data.view();
  if (bytes.size() >= 6 && (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a")) {
    return source->scanGif() ? source : nullptr;
  }
  source->still_ = Image::imageWithData(data);
  if (source->still_ == nullptr) return nullptr;
  source->width_ = source->still_->pixelWidth();
  source->height_ = source->still_->pixelHeight();
  // One default frame gives a still picture a frame count of 1 and no delay.
  source->frames_.push_back(Frame{});
  return source;
}

bool ImageSource::scanGif() {
  const uint8_t* p = data_.bytes();
  const size_t n = data_.length();
  // The signature takes 6 bytes and the screen descriptor 7.
  if (n < 13) return false;
  width_ = le16(p + 6);
  height_ = le16(p + 8);
  if (!imageSizeAllowed(width_, height_)) {
    logWarning("pf.image", "a GIF screen of %dx%d pixels is beyond the limits", width_, height_);
    return false;
  }
  size_t pos = 13;
  // Skips the global colour table, three bytes a colour. With the low bits at 7 that is 3 * 256 =
  // 768 bytes, so the blocks start at 781.
  if (p[10] & 0x80) pos += 3 * (size_t{1} << ((p[10] & 7) + 1));
  Frame pending;  // what the last graphic control extension said
  while (pos < n && frames_.size() < kMaxFrames) {
    const uint8_t kind = p[pos];
    if (kind == 0x3B) break;  // trailer
    if (kind == 0x21) {
      if (pos + 2 > n) break;
      const uint8_t label = p[pos + 1];
      const size_t body = pos + 2;
      if (label == 0xF9 && body + 6 <= n && p[body] >= 4) {
        // The flags byte holds the disposal in bits 2 to 4 and the transparency switch in bit 0:
        // 0x09 gives disposal 2 with a transparent index.
        pending.disposal = (p[body + 1] >> 2) & 7;
        pending.transparent = (p[body + 1] & 1) ? p[body + 4] : -1;
        pending.delay = le16(p + body + 2);
      } else if (label == 0xFF && body + 12 <= n && p[body] == 11 &&
                 (std::memcmp(p + body + 1, "NETSCAPE2.0", 11) == 0 ||
                  std::memcmp(p + body + 1, "ANIMEXTS1.0", 11) == 0)) {
        const size_t sub = body + 12;
        if (sub + 4 <= n && p[sub] >= 3 && p[sub + 1] == 1) loopCount_ = le16(p + sub + 2);
      }
      const size_t next = skipSubBlocks(p, n, body);
      if (next == 0) break;
      pos = next;
      continue;
    }
    if (kind != 0x2C || pos + 10 > n) break;  // something else: the file ends here for us
    // A graphic control extension applies only to the next image, so pending is reset once used.
    Frame frame = pending;
    pending = Frame{};
    frame.offset = pos;
    frame.left = le16(p + pos + 1);
    frame.top = le16(p + pos + 3);
    frame.width = le16(p + pos + 5);
    frame.height = le16(p + pos + 7);
    const uint8_t packed = p[pos + 9];
    size_t next = pos + 10;
    if (packed & 0x80) next += 3 * (size_t{1} << ((packed & 7) + 1));
    // Stored before its data is skipped, so a frame cut short still keeps its index.
    frames_.push_back(frame);
    // The LZW code size, then the image data.
    if (next + 1 > n) break;
    next = skipSubBlocks(p, n, next + 1);
    if (next == 0) break;  // cut short inside this frame: it stays, broken
    pos = next;
  }
  if (frames_.empty()) return false;
  return true;
}

std::optional<double> ImageSource::delayAtIndex(size_t index) const {
  if (index >= frames_.size() || !frames_[index].delay) return std::nullopt;
  return *frames_[index].delay / 100.0;
}

bool ImageSource::coversCanvasOpaquely(const Frame& frame) const {
  // Frames may reach past the canvas, hence >= and not ==.
  return frame.left == 0 && frame.top == 0 && frame.width >= width_ && frame.height >= height_ &&
         frame.transparent < 0;
}

Ref<Image> ImageSource::imageAtIndex(size_t index, double scale) const {
  if (index >= frames_.size()) return nullptr;
  if (still_ != nullptr) {
    return scale == still_->scale() ? still_ : Image::imageWithData(data_, scale);
  }
  // Drawing starts from the last frame at or before `index` that repaints the
  // whole canvas, or from a canvas cleared by the frame before: nothing
  // earlier can show through.
  size_t start = 0;
  // Runs from index down to 0, testing the requested frame first; without a match, start stays 0.
  for (size_t j = index + 1; j-- > 0;) {
    const Frame& f = frames_[j];
    if (coversCanvasOpaquely(f)) {
      start = j;
      break;
    }
    if (j > 0 && frames_[j - 1].disposal == 2 && frames_[j - 1].left == 0 &&
        frames_[j - 1].top == 0 && frames_[j - 1].width >= width_ &&
        frames_[j - 1].height >= height_) {
      start = j;
      break;
    }
  }

  GifReader reader{&data_};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, readGif, &error));
  if (gif == nullptr) return nullptr;

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  auto row = [&](int y) { return reinterpret_cast<uint32_t*>(pixels + size_t(y) * stride); };

  std::vector<uint8_t> indexes;
  std::vector<uint32_t> colors;
  std::vector<uint32_t> saved;
  for (size_t j = start; j <= index; ++j) {
    const Frame& f = frames_[j];
    // The size is checked first because decodeFrame allocates width * height bytes.
    const bool valid = imageSizeAllowed(f.width, f.height) &&
                       decodeFrame(gif.get(), &reader, f, &indexes, &colors);
    if (!valid) {
      if (j == index) {
        cairo_surface_destroy(surface);
        return nullptr;
      }
      continue;  // a broken frame draws nothing; the ones after it still do
    }
    // Clips the frame to the canvas. With a canvas 10 wide, left 8 and width 5 give columns 8 to
    // 9; a frame wholly outside gives empty loops.
    const int x0 = std::min(f.left, width_), y0 = std::min(f.top, height_);
    const int x1 = std::min(f.left + f.width, width_), y1 = std::min(f.top + f.height, height_);
    // Disposal 3 puts back what was there before the frame, so the area must be copied before
    // drawing.
    if (j < index && f.disposal == 3) {
      saved.clear();
      for (int y = y0; y < y1; ++y) saved.insert(saved.end(), row(y) + x0, row(y) + x1);
    }
    for (int y = y0; y < y1; ++y) {
      const uint8_t* in = indexes.data() + size_t(y - f.top) * f.width;
      uint32_t* out = row(y);
      for (int x = x0; x < x1; ++x) {
        const uint8_t i = in[x - f.left];
        // With transparent at -1 no byte matches, so every pixel is drawn. Skipped pixels keep
        // what earlier frames left.
        if (i != f.transparent) out[x] = colors[i];
      }
    }
    // Disposal happens after a frame has been shown, so the requested one is returned without it.
    if (j == index) break;
    if (f.disposal == 2) {
      for (int y = y0; y < y1; ++y) std::fill(row(y) + x0, row(y) + x1, 0u);
    } else if (f.disposal == 3) {
      auto from = saved.begin();
      for (int y = y0; y < y1; ++y, from += x1 - x0) std::copy(from, from + (x1 - x0), row(y) + x0);
    }
  }
  // The pixels were written behind cairo's back, so it must be told before the surface is used
  // again.
  cairo_surface_mark_dirty(surface);
  return Image::imageAdoptingSurface(surface, scale, true);
}

}  // namespace pf::gfx
