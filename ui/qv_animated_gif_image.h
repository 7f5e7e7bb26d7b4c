// QVAnimatedGIFImage: an animated GIF that keeps only a window of its frames
// decoded.
//
// The file's bytes stay in memory; frames are decoded on demand on the
// image's own serial queue, drawn into plain ARGB32 bitmaps there, and handed
// to the main queue, where every change of the frame tables happens and
// where callers read them. How many frames stay decoded depends on the
// picture's footprint (all of them up to about 10 MB, 5 up to 75 MB, else 1),
// on the owner's limit and, for a while after a memory warning, on a
// temporary limit of 1, then 2, then none. The first frame that decodes is
// the poster and is always kept.
//
// Frames keep their index in the file throughout. A frame that cannot be
// decoded keeps its delay and shows as the nearest earlier frame that can
// (the poster when none can), so a damaged frame never stalls playback.
//
// Main thread only, except for the decoding queue's own work.
#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/data.h"
#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/gfx/image.h"
#include "platform/gfx/image_source.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/notification_center.h"
#include "ui/qv_weak_target_proxy.h"

class QVAnimatedGIFImage : public pf::Object {
 public:
  // A delay shorter than this plays as kDefaultDelay, as browsers do.
  static constexpr double kMinimumDelay = 0.02;
  static constexpr double kDefaultDelay = 0.1;

  static pf::Ref<QVAnimatedGIFImage> animatedImageWithGIFData(const pf::Data& data) {
    return pf::make<QVAnimatedGIFImage>(&QVAnimatedGIFImage::initWithAnimatedGIFData, data);
  }
  ~QVAnimatedGIFImage() override;
  std::string className() const override { return "QVAnimatedGIFImage"; }
  // An image needs its data: logs and fails.
  bool init() override;
  // Fails (with a log line) for empty data, data that is no picture, a
  // picture that is no GIF, and a GIF in which no frame decodes.
  bool initWithAnimatedGIFData(const pf::Data& data);
  // The inherited text, " size=" and the size, " frameCount=" and the count.
  std::string description() const override;

  // The decoded frame `index`, or null while it is not decoded (or beyond
  // the last frame, which is logged). Asks for the frames of the window
  // that starts there.
  pf::Ref<pf::gfx::Image> imageLazilyCachedAtIndex(size_t index);

  // A plain image's size or a QVAnimatedGIFImage's; a zero size (logged)
  // for anything else.
  static pf::Size sizeForImage(const pf::Ref<pf::Object>& image);
  // The picture drawn into a fresh bitmap of its pixels: premultiplied
  // alpha when it has alpha, else no alpha byte. Falls back to the picture
  // itself when no bitmap can be made.
  static pf::Ref<pf::gfx::Image> predrawnImageFromImage(const pf::Ref<pf::gfx::Image>& image);

  const pf::Data& data() const { return data_; }
  const pf::Ref<pf::gfx::Image>& posterImage() const { return posterImage_; }
  size_t posterImageFrameIndex() const { return posterImageFrameIndex_; }
  pf::Size size() const { return size_; }
  // How often the animation plays; 0 without end. From the file, or the
  // owner's.
  unsigned loopCount() const { return loopCount_; }
  void setLoopCount(unsigned count) { loopCount_ = count; }
  // Seconds each frame shows.
  const std::vector<double>& delayTimes() const { return delayTimes_; }
  size_t frameCount() const { return delayTimes_.size(); }

  // The owner's limit of decoded frames (0: none). Lowering it drops frames.
  size_t frameCacheSizeMax() const { return frameCacheSizeMax_; }
  void setFrameCacheSizeMax(size_t size);
  size_t frameCacheSizeOptimal() const { return frameCacheSizeOptimal_; }
  size_t frameCacheSizeMaxInternal() const { return frameCacheSizeMaxInternal_; }
  // The smallest of the optimal size and the limits that are set.
  size_t frameCacheSizeCurrent() const;
  size_t requestedFrameIndex() const { return requestedFrameIndex_; }
  const std::set<size_t>& cachedFrameIndexes() const { return cachedFrameIndexes_; }
  const std::set<size_t>& requestedFrameIndexes() const { return requestedFrameIndexes_; }
  unsigned memoryWarningCount() const { return memoryWarningCount_; }
  // The frames the window around requestedFrameIndex keeps, poster included.
  std::set<size_t> frameIndexesToCache() const;

  void didReceiveMemoryWarning(const pf::Notification& notification);
  void growFrameCacheSizeAfterMemoryWarning(size_t size);
  void resetFrameCacheSizeMaxInternal();

 private:
  struct Decoder;

  void setFrameCacheSizeMaxInternal(size_t size);
  void addFrameIndexesToCache(const std::set<size_t>& indexes);
  void storeDecodedFrame(size_t index, const pf::Ref<pf::gfx::Image>& image);
  void purgeFrameCacheIfNeeded();
  const pf::Ref<QVWeakTargetProxy>& weakProxy();

  pf::Data data_;
  pf::Ref<pf::gfx::ImageSource> source_;
  pf::Ref<pf::gfx::Image> posterImage_;
  size_t posterImageFrameIndex_ = 0;
  pf::Size size_;
  unsigned loopCount_ = 0;
  std::vector<double> delayTimes_;
  size_t frameCacheSizeOptimal_ = 0;
  size_t frameCacheSizeMax_ = 0;
  size_t frameCacheSizeMaxInternal_ = 0;
  size_t requestedFrameIndex_ = 0;
  // One entry per frame; null where the frame is not decoded.
  std::vector<pf::Ref<pf::gfx::Image>> cachedFrames_;
  std::set<size_t> cachedFrameIndexes_;
  std::set<size_t> requestedFrameIndexes_;
  unsigned memoryWarningCount_ = 0;
  pf::Ref<QVWeakTargetProxy> weakProxy_;
  pf::Ref<pf::DispatchQueue> decodingQueue_;
  // What the decoding queue learns about the file; touched only there.
  std::shared_ptr<Decoder> decoder_;
  bool observingMemoryWarnings_ = false;
};
