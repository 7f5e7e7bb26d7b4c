// GIFs written with giflib into memory, for the fixtures of tests. Each frame
// fills its rectangle with one colour of a four-colour map (black, red,
// green, blue). Tests that include it link GIF::GIF.
#pragma once

#include <gif_lib.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pf::gfx::testing {

class GifWriter {
 public:
  static constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00,
                            kBlue = 0xFF0000FF;

  explicit GifWriter(int width = 4, int height = 4) : width_(width), height_(height) {
    int error = 0;
    gif_ = EGifOpen(&bytes_, write, &error);
    EGifSetGifVersion(gif_, true);
    ColorMapObject* map = GifMakeMapObject(4, nullptr);
    const GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int i = 0; i < 4; ++i) map->Colors[i] = colors[i];
    EGifPutScreenDesc(gif_, width, height, 2, 0, map);
    GifFreeMapObject(map);
  }
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter() {
    if (gif_ != nullptr) finish();
  }

  // The application block that makes the animation play `count` times
  // (0: without end).
  void loop(int count) {
    const unsigned char app[11] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const unsigned char sub[3] = {1, static_cast<unsigned char>(count & 0xFF),
                                  static_cast<unsigned char>(count >> 8)};
    EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif_, 11, app);
    EGifPutExtensionBlock(gif_, 3, sub);
    EGifPutExtensionTrailer(gif_);
  }

  // `delay` in hundredths of a second; none writes no control block at all.
  // A zero width or height covers the whole canvas. Returns the offset of
  // the frame's image descriptor.
  size_t frame(int colorIndex, std::optional<int> delay, int left = 0, int top = 0, int w = 0,
               int h = 0, int transparent = -1) {
    if (w == 0) w = width_;
    if (h == 0) h = height_;
    if (delay || transparent >= 0) {
      const unsigned char gce[4] = {static_cast<unsigned char>(transparent >= 0 ? 1 : 0),
                                    static_cast<unsigned char>(delay.value_or(0) & 0xFF),
                                    static_cast<unsigned char>(delay.value_or(0) >> 8),
                                    static_cast<unsigned char>(transparent >= 0 ? transparent : 0)};
      EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, gce);
    }
    const size_t offset = bytes_.size();
    EGifPutImageDesc(gif_, left, top, w, h, false, nullptr);
    std::vector<GifPixelType> row(static_cast<size_t>(w), static_cast<GifPixelType>(colorIndex));
    for (int y = 0; y < h; ++y) EGifPutLine(gif_, row.data(), w);
    return offset;
  }

  std::string finish() {
    if (gif_ != nullptr) {
      int error = 0;
      EGifCloseFile(gif_, &error);
      gif_ = nullptr;
    }
    return bytes_;
  }

  // Spoils the frame whose descriptor starts at `offset` in `bytes`: an LZW
  // code size of 12 bits is more than GIF allows, so that frame alone fails.
  static void breakFrame(std::string& bytes, size_t offset) { bytes[offset + 10] = 12; }

 private:
  static int write(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
  }
  int width_;
  int height_;
  std::string bytes_;
  GifFileType* gif_ = nullptr;
};

}  // namespace pf::gfx::testing
