// pf::gfx::ImageSource: the frames of an animated GIF (or the one frame of a
// PNG or JPEG), read without decoding them all.
//
// Making a source walks the file's blocks once and notes where each frame
// starts, its delay and how it is disposed; pixels are decoded only when a
// frame is asked for. Frames keep their index in the file: a frame whose data
// is broken gives no image, and the frames after it still decode at their
// own indexes. A source never changes after it is made; imageAtIndex may be
// called from any thread, at the same time from several.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/data.h"
#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/gfx/image.h"

namespace pf::gfx {

class ImageSource : public Object {
 public:
  // Frames past this many are not read.
  static constexpr size_t kMaxFrames = 1000;

  // Null for data that is no GIF, PNG or JPEG, a GIF whose screen is beyond
  // Image's limits, or a GIF with no frame at all. A file cut short keeps the
  // frames that began before the cut.
  static Ref<ImageSource> imageSourceWithData(const Data& data);

  std::string className() const override { return "ImageSource"; }

  size_t frameCount() const { return frames_.size(); }
  // The canvas in pixels.
  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  // How often the animation plays, as the file says; 0 is without end, and
  // also what a file that says nothing gives.
  unsigned loopCount() const { return loopCount_; }
  // Seconds the frame is shown, exactly as stored (no minimum is applied);
  // empty when the frame carries no delay or the index is out of range.
  std::optional<double> delayAtIndex(size_t index) const;

  // Frame `index` as it shows on the canvas (earlier frames below it, as
  // their disposal leaves them). Null when the index is out of range or the
  // frame itself does not decode.
  Ref<Image> imageAtIndex(size_t index, double scale = 1.0) const;

  // Public for make<>; use imageSourceWithData.
  struct Frame {
    size_t offset = 0;  // the image descriptor's first byte
    int left = 0, top = 0, width = 0, height = 0;
    std::optional<uint16_t> delay;  // hundredths of a second
    int disposal = 0;
    int transparent = -1;  // colour index, -1 for none
  };

 private:
  bool scanGif();
  bool coversCanvasOpaquely(const Frame& frame) const;

  Data data_;
  Ref<Image> still_;  // the one frame of a PNG or JPEG
  int width_ = 0;
  int height_ = 0;
  unsigned loopCount_ = 0;
  std::vector<Frame> frames_;
};

}  // namespace pf::gfx
