/*
 * Turns the bytes of a GIF into frames decoded on demand. Loading finds the poster, fills the
 * delay table and picks the window size. A request through imageLazilyCachedAtIndex moves the
 * window, sends its missing frames to a serial queue and returns what is cached at that moment;
 * decoded frames come back over the main queue to storeDecodedFrame, which checks them against the
 * window as it is by then. The frame tables have no lock and belong to the main thread, while the
 * decoding queue works on a shared Decoder. A memory warning narrows the window, and delayed calls
 * widen it again.
 */
#include "ui/qv_animated_gif_image.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/gfx/context.h"
#include "platform/runtime/perform_request.h"
#include "platform/system/application.h"

namespace {

constexpr const char* kLog = "QVAnimatedGIFImage";
constexpr const char* kGrowCall = "growFrameCacheSizeAfterMemoryWarning";
constexpr const char* kResetCall = "resetFrameCacheSizeMaxInternal";
// Together the two waits end the temporary limit 5 seconds after a warning: 1 frame for 2 seconds,
// then 2 frames for 3.
constexpr double kGrowAfterWarningSeconds = 2.0;
constexpr double kResetAfterGrowSeconds = 3.0;
constexpr unsigned kWarningsThatGrowBack = 3;
constexpr double kAllFramesMegabytes = 10;
constexpr double kSomeFramesMegabytes = 75;
constexpr size_t kSomeFrames = 5;

std::string sizeText(pf::Size size) {
  char text[64];
  std::snprintf(text, sizeof text, "{%g, %g}", size.width, size.height);
  return text;
}

}  // namespace

// The decoding queue's side: the source, the poster, and which frames were
// found not to decode. Only the decoding queue touches `broken`.
struct QVAnimatedGIFImage::Decoder {
  pf::Ref<pf::gfx::ImageSource> source;
  pf::Ref<pf::gfx::Image> poster;
  size_t posterIndex = 0;
  std::vector<char> broken;

  // Frame `index` ready to show: its own pixels, else those of the nearest
  // earlier frame that decodes, else the poster.
  pf::Ref<pf::gfx::Image> decode(size_t index) {
    // The test reads i before lowering it, so an unsigned index can run down to 0 without
    // wrapping: index 2 visits 2, 1, 0.
    for (size_t i = index + 1; i-- > 0;) {
      if (i == posterIndex) return poster;
      if (broken[i]) continue;
      if (auto image = source->imageAtIndex(i)) {
        return QVAnimatedGIFImage::predrawnImageFromImage(image);
      }
      broken[i] = 1;
      pf::logWarning(kLog, "frame %@ does not decode; it shows as an earlier frame", i);
    }
    // Reached only when index lies before the poster: with the poster at 2, a request for 1 tries
    // 1 and 0 and, if both fail, lands here.
    return poster;
  }
};

QVAnimatedGIFImage::~QVAnimatedGIFImage() {
  // A load that failed never registered, hence the flag. Queued decoding needs no cancelling,
  // since it holds the image weakly and the Decoder by its own reference.
  if (observingMemoryWarnings_) pf::NotificationCenter::defaultCenter()->removeObserver(this);
  if (weakProxy_) pf::cancelPreviousPerformRequests(weakProxy_.get());
}

bool QVAnimatedGIFImage::init() {
  pf::logError(kLog, "Error: an animated GIF image needs its data; use initWithAnimatedGIFData");
  return false;
}

bool QVAnimatedGIFImage::initWithAnimatedGIFData(const pf::Data& data) {
  if (data.length() == 0) {
    pf::logError(kLog, "Error: No animated GIF data supplied.");
    return false;
  }
  data_ = data;
  source_ = pf::gfx::ImageSource::imageSourceWithData(data_);
  if (!source_) {
    pf::logError(kLog, "Error: Failed to create image source from data (%lu bytes)", data_.length());
    return false;
  }
  // Tested after the source is made, so the log tells unreadable data from a picture of another
  // format. The length test comes first to keep memcmp inside the data; the four letters match
  // both GIF87a and GIF89a.
  if (data_.length() < 6 || std::memcmp(data_.bytes(), "GIF8", 4) != 0) {
    pf::logError(kLog, "Error: the data is a picture but no GIF");
    return false;
  }
  loopCount_ = source_->loopCount();

  const size_t count = source_->frameCount();
  delayTimes_.reserve(count);
  cachedFrames_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    if (!posterImage_) {
      // Later frames are decoded when asked for; one that fails then shows
      // as the frame before it, so its place and delay are kept regardless.
      if (auto frame = source_->imageAtIndex(i)) {
        posterImage_ = predrawnImageFromImage(frame);
        posterImageFrameIndex_ = i;
        size_ = posterImage_->size();
        cachedFrames_[i] = posterImage_;
        cachedFrameIndexes_.insert(i);
      } else {
        pf::logWarning(kLog, "frame %@ does not decode; it keeps its place and delay", i);
      }
    }
    // An inherited delay is the one already rounded: 0.01 is kept as 0.1, and a next frame without
    // a delay then takes 0.1.
    double delay = 0;
    if (auto stored = source_->delayAtIndex(i)) {
      delay = *stored;
    } else if (!delayTimes_.empty()) {
      delay = delayTimes_.back();
      pf::logInfo(kLog, "frame %@ has no delay; it takes the delay of the frame before, %@", i, delay);
    } else {
      delay = kDefaultDelay;
      pf::logInfo(kLog, "frame %@ has no delay; it takes the default, %@", i, delay);
    }
    // The tolerance lets a 0.02 that went through a float, about 0.0199999996, count as long
    // enough.
    if (delay < kMinimumDelay - FLT_EPSILON) {
      pf::logDebug(kLog,
                   "Verbose: Rounding frame %zu's `delayTime` from %f up to default %f (minimum "
                   "supported: %f).",
                   i, delay, kDefaultDelay, kMinimumDelay);
      delay = kDefaultDelay;
    }
    delayTimes_.push_back(delay);
  }

  // A source with no frames ends here too, so the code below can count on at least one frame and a
  // poster.
  if (!posterImage_) {
    pf::logError(kLog, "Error: Failed to create any valid frames for GIF with properties %@",
                 pf::format("{frames %@, loop count %@}", count, loopCount_));
    return false;
  }
  if (count == 1) pf::logInfo(kLog, "a single-frame GIF");

  // Four bytes per pixel over all frames, worked out in double so that large products do not
  // overflow an integer. 20 frames of 320 by 240 pixels take about 5.9 MB and are all kept; 100 of
  // them take about 29.3 MB and get a window of 5.
  const double megabytes = static_cast<double>(count) * posterImage_->pixelWidth() * 4.0 *
                           posterImage_->pixelHeight() / (1024.0 * 1024.0);
  if (megabytes <= kAllFramesMegabytes) {
    frameCacheSizeOptimal_ = count;
  } else if (megabytes <= kSomeFramesMegabytes) {
    frameCacheSizeOptimal_ = kSomeFrames;
  } else {
    frameCacheSizeOptimal_ = 1;
  }
  frameCacheSizeOptimal_ = std::min(frameCacheSizeOptimal_, count);

  decoder_ = std::make_shared<Decoder>();
  decoder_->source = source_;
  decoder_->poster = posterImage_;
  decoder_->posterIndex = posterImageFrameIndex_;
  decoder_->broken.assign(count, 0);

  // Registering comes last, after the failure returns, so an image that fails to load leaves no
  // observer behind.
  pf::NotificationCenter::defaultCenter()->addObserver(
      self<QVAnimatedGIFImage>(), &QVAnimatedGIFImage::didReceiveMemoryWarning,
      pf::Application::kDidReceiveMemoryWarningNotification);
  observingMemoryWarnings_ = true;
  return true;
}

std::string QVAnimatedGIFImage::description() const {
  return Object::description() + " size=" + sizeText(size_) +
         " frameCount=" + std::to_string(frameCount());
}

pf::Size QVAnimatedGIFImage::sizeForImage(const pf::Ref<pf::Object>& image) {
  if (auto plain = std::dynamic_pointer_cast<pf::gfx::Image>(image)) return plain->size();
  if (auto animated = std::dynamic_pointer_cast<QVAnimatedGIFImage>(image)) return animated->size();
  pf::logError(kLog, "Error: %@ is neither a picture nor an animated GIF image",
               image ? image->description() : std::string("(null)"));
  return pf::Size{};
}

pf::Ref<pf::gfx::Image> QVAnimatedGIFImage::predrawnImageFromImage(
    const pf::Ref<pf::gfx::Image>& image) {
  if (!image) return image;
  const pf::Size size = image->size();
  // A picture without alpha goes into a bitmap without it: drawing it costs
  // no blending, and it takes no more memory than one with alpha.
  auto context =
      pf::gfx::ImageContext::imageContextWithSize_opaque_scale(size, !image->hasAlpha(), image->scale());
  if (!context) {
    pf::logError(kLog, "Error: cannot make a bitmap of %@ to predraw a frame", sizeText(size));
    return image;
  }
  context->drawImageInRect(image, pf::Rect{{0, 0}, size});
  auto drawn = context->image();
  if (!drawn) {
    pf::logError(kLog, "Error: cannot make a picture of the predrawn bitmap");
    return image;
  }
  return drawn;
}

size_t QVAnimatedGIFImage::frameCacheSizeCurrent() const {
  size_t size = frameCacheSizeOptimal_;
  // Zero stands for no limit and must stay out of the minimum. Optimal 5, owner's limit 3 and
  // internal limit 1 give 1; once the internal limit is back at 0 they give 3.
  if (frameCacheSizeMax_ != 0) size = std::min(size, frameCacheSizeMax_);
  if (frameCacheSizeMaxInternal_ != 0) size = std::min(size, frameCacheSizeMaxInternal_);
  return size;
}

void QVAnimatedGIFImage::setFrameCacheSizeMax(size_t size) {
  if (size == frameCacheSizeMax_) return;
  const size_t before = frameCacheSizeCurrent();
  frameCacheSizeMax_ = size;
  if (frameCacheSizeCurrent() < before) purgeFrameCacheIfNeeded();
}

void QVAnimatedGIFImage::setFrameCacheSizeMaxInternal(size_t size) {
  if (size == frameCacheSizeMaxInternal_) return;
  const size_t before = frameCacheSizeCurrent();
  frameCacheSizeMaxInternal_ = size;
  if (frameCacheSizeCurrent() < before) purgeFrameCacheIfNeeded();
}

std::set<size_t> QVAnimatedGIFImage::frameIndexesToCache() const {
  std::set<size_t> indexes;
  const size_t n = frameCount();
  const size_t c = frameCacheSizeCurrent();
  if (c >= n) {
    for (size_t i = 0; i < n; ++i) indexes.insert(i);
    return indexes;
  }
  // The requested index is checked before it is stored, so r is below n and n - r cannot wrap.
  // With 10 frames, a window of 4 and r at 8, m is 2: frames 8 and 9, then 0 and 1. A poster
  // outside the window comes on top, making c + 1 frames.
  const size_t r = requestedFrameIndex_;
  const size_t m = std::min(c, n - r);
  for (size_t i = r; i < r + m; ++i) indexes.insert(i);
  for (size_t i = 0; i < c - m; ++i) indexes.insert(i);  // the window wraps to the start
  indexes.insert(posterImageFrameIndex_);
  return indexes;
}

pf::Ref<pf::gfx::Image> QVAnimatedGIFImage::imageLazilyCachedAtIndex(size_t index) {
  const size_t n = frameCount();
  if (index >= n) {
    pf::logError(kLog,
                 "Error: Skipping requested frame %lu beyond bounds (total frame count: %lu) for "
                 "animated image: %@",
                 index, n, description());
    return nullptr;
  }
  requestedFrameIndex_ = index;
  if (cachedFrameIndexes_.size() < n) {
    std::set<size_t> wanted;
    for (size_t i : frameIndexesToCache()) {
      if (i == posterImageFrameIndex_ || cachedFrameIndexes_.count(i) != 0 ||
          requestedFrameIndexes_.count(i) != 0) {
        continue;
      }
      wanted.insert(i);
    }
    if (!wanted.empty()) addFrameIndexesToCache(wanted);
  }
  // There is no waiting: a frame queued just above is still null here, and the caller gets it by
  // asking again later.
  pf::Ref<pf::gfx::Image> image = cachedFrames_[index];
  purgeFrameCacheIfNeeded();
  return image;
}

void QVAnimatedGIFImage::addFrameIndexesToCache(const std::set<size_t>& indexes) {
  // From the requested frame to the end first, then from the start: the
  // order in which playback will want them.
  std::vector<size_t> order;
  order.reserve(indexes.size());
  for (size_t i : indexes) {
    if (i >= requestedFrameIndex_) order.push_back(i);
  }
  for (size_t i : indexes) {
    if (i < requestedFrameIndex_) order.push_back(i);
  }
  // Marked before the block is queued, so a further request made meanwhile does not ask for the
  // same frames twice.
  requestedFrameIndexes_.insert(indexes.begin(), indexes.end());
  if (!decodingQueue_) decodingQueue_ = pf::DispatchQueue::createSerial("qv.animated-gif.frames");

  pf::Weak<QVAnimatedGIFImage> weak = self<QVAnimatedGIFImage>();
  auto decoder = decoder_;
  decodingQueue_->async([weak, decoder, order] {
    for (size_t index : order) {
      if (weak.expired()) return;
      auto frame = decoder->decode(index);
      pf::DispatchQueue::main()->async([weak, index, frame] {
        if (auto image = weak.lock()) image->storeDecodedFrame(index, frame);
      });
    }
  });
}

void QVAnimatedGIFImage::storeDecodedFrame(size_t index, const pf::Ref<pf::gfx::Image>& image) {
  // Cleared even if the frame is then dropped; otherwise a later request would take it as still
  // being decoded and never ask again.
  requestedFrameIndexes_.erase(index);
  // A frame the window left while it was being decoded (playback moved on,
  // or a memory warning shrank the window) is not kept.
  if (frameIndexesToCache().count(index) == 0) return;
  cachedFrames_[index] = image;
  cachedFrameIndexes_.insert(index);
}

void QVAnimatedGIFImage::purgeFrameCacheIfNeeded() {
  // The poster can push the count one over the size: with size 1, poster 0 and frame 7 requested,
  // two are cached, both are in keep and nothing is dropped.
  if (cachedFrameIndexes_.size() <= frameCacheSizeCurrent()) return;
  const std::set<size_t> keep = frameIndexesToCache();
  for (auto it = cachedFrameIndexes_.begin(); it != cachedFrameIndexes_.end();) {
    if (keep.count(*it) == 0) {
      cachedFrames_[*it] = nullptr;
      it = cachedFrameIndexes_.erase(it);
    } else {
      ++it;
    }
  }
}

const pf::Ref<QVWeakTargetProxy>& QVAnimatedGIFImage::weakProxy() {
  if (!weakProxy_) weakProxy_ = QVWeakTargetProxy::weakProxyForObject(self());
  return weakProxy_;
}

void QVAnimatedGIFImage::didReceiveMemoryWarning(const pf::Notification&) {
  ++memoryWarningCount_;
  const auto& proxy = weakProxy();
  // Steps left from an earlier warning would lift the new limit too soon: with warnings at 0 and 1
  // seconds, growth comes at 3, not at 2.
  pf::cancelPreviousPerformRequests(proxy.get(), kGrowCall);
  pf::cancelPreviousPerformRequests(proxy.get(), kResetCall);
  pf::logInfo(kLog, "memory warning %@: keeping 1 frame instead of a limit of %@",
              memoryWarningCount_, frameCacheSizeMaxInternal_);
  setFrameCacheSizeMaxInternal(1);
  // Repeated warnings mean memory stays short: after the third the limit
  // is kept.
  if (memoryWarningCount_ <= kWarningsThatGrowBack) {
    pf::Ref<QVWeakTargetProxy> target = proxy;
    pf::performAfterDelay(proxy, kGrowCall, kGrowAfterWarningSeconds, [target] {
      target->send(&QVAnimatedGIFImage::growFrameCacheSizeAfterMemoryWarning, size_t{2});
    });
  }
}

void QVAnimatedGIFImage::growFrameCacheSizeAfterMemoryWarning(size_t size) {
  // A higher limit decodes nothing by itself; the wider window is filled at the next request for a
  // frame.
  setFrameCacheSizeMaxInternal(size);
  const auto& proxy = weakProxy();
  pf::Ref<QVWeakTargetProxy> target = proxy;
  pf::performAfterDelay(proxy, kResetCall, kResetAfterGrowSeconds, [target] {
    target->send(&QVAnimatedGIFImage::resetFrameCacheSizeMaxInternal);
  });
}

// Zero lifts only the temporary limit; the optimal size and the owner's limit still apply, and the
// warning count stays as it is.
void QVAnimatedGIFImage::resetFrameCacheSizeMaxInternal() { setFrameCacheSizeMaxInternal(0); }
