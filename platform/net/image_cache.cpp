/*
 * Picture lookups go through stages: imageForURL tries memory on the calling thread, then parks
 * the completion in waiting_ and hands loadOrDownload to a background queue, which tries the file
 * before download. Both routes end in deliver, which stores the picture through remember and
 * answers the waiters on the main loop. A waiting_ entry marks a lookup under way, so each route
 * has to reach deliver even on failure, or later callers for that address would join a lookup that
 * never answers. memory_, recent_ and usedBytes_ change together under mutex_.
 */
#include "platform/net/image_cache.h"

#include <filesystem>
#include <system_error>

#include "platform/core/md5.h"
#include "platform/core/singleton.h"
#include "platform/net/request.h"
#include "platform/net/url.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/sandbox.h"

namespace pf::net {

bool ImageCache::isWebAddress(const std::string& url) {
  if (url.size() > kMaxAddressBytes) return false;
  const auto parsed = URL::parse(url);
  return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https") && !parsed->host().empty();
}

Ref<ImageCache> ImageCache::shared() {
  // Kept in the registry, so a new sandbox home (each test has its own)
  // gets a cache in its own folder after a reset.
  return Singleton::shared<ImageCache>("ImageCache.shared", [] {
    const std::string caches = Sandbox::cachesPath();
    // An empty caches path stays empty, meaning memory only; adding "/Images" to it would name a
    // folder at the file system root.
    return make<ImageCache>(&ImageCache::initWithFolder,
                            caches.empty() ? std::string() : caches + "/Images", kDefaultMemoryBytes);
  });
}

bool ImageCache::initWithFolder(std::string folder, size_t memoryBytes) {
  folder_ = std::move(folder);
  memoryLimit_ = memoryBytes;
  return true;
}

std::string ImageCache::pathForURL(const std::string& url) const {
  if (folder_.empty()) return "";
  // Hashing gives a fixed-length name without slashes, whatever the address contains.
  return folder_ + "/" + md5Hex(Data::fromString(url));
}

size_t ImageCache::memoryBytes() const {
  std::lock_guard lock(mutex_);
  return usedBytes_;
}

Ref<gfx::Image> ImageCache::imageInMemory(const std::string& url) {
  std::lock_guard lock(mutex_);
  const auto it = memory_.find(url);
  if (it == memory_.end()) return nullptr;
  // splice moves the node without invalidating iterators, so the one stored in memory_ still
  // points at it.
  recent_.splice(recent_.begin(), recent_, it->second.second);
  return it->second.first.image;
}

Ref<gfx::Image> ImageCache::imageFromCache(const std::string& url) {
  if (auto image = imageInMemory(url)) return image;
  const std::string path = pathForURL(url);
  if (path.empty()) return nullptr;
  const auto data = Data::contentsOfFile(path, kMaxFileBytes);
  if (!data) return nullptr;
  auto image = gfx::Image::imageWithData(*data);
  if (!image) return nullptr;
  // Taken after the read and the decode, so that slow work blocks no other thread; remember
  // expects the lock to be held.
  std::lock_guard lock(mutex_);
  remember(url, image);
  return image;
}

void ImageCache::imageForURL(const std::string& url,
                             std::function<void(Ref<gfx::Image>)> completion) {
  // Addresses come from replies: only web pictures are fetched, never a
  // file of this machine or a script.
  if (!isWebAddress(url)) {
    MainLoop::main().post([completion = std::move(completion)] {
      if (completion) completion(nullptr);
    });
    return;
  }
  if (auto image = imageInMemory(url)) {
    MainLoop::main().post([image, completion = std::move(completion)] {
      if (completion) completion(image);
    });
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // The first caller creates the list and starts the lookup; a size of 2 or more means an
    // earlier caller already did.
    auto& waiters = waiting_[url];
    waiters.push_back(std::move(completion));
    if (waiters.size() > 1) return;  // joins the lookup already under way
  }
  auto cache = self<ImageCache>();
  DispatchQueue::global()->async([cache, url] { cache->loadOrDownload(url); });
}

void ImageCache::loadOrDownload(const std::string& url) {
  const std::string path = pathForURL(url);
  if (!path.empty()) {
    if (auto data = Data::contentsOfFile(path, kMaxFileBytes)) {
      // A file that does not decode counts as a miss, and a download that does decode then
      // replaces it.
      if (auto image = gfx::Image::imageWithData(*data)) {
        deliver(url, image);
        return;
      }
    }
  }
  download(url);
}

void ImageCache::download(const std::string& url) {
  auto request = Request::requestWithURL(url);
  request->setMaxBodyBytes(kMaxFileBytes);
  request->setReplyKind(ReplyKind::kPicture);
  auto cache = self<ImageCache>();
  request->setFinishedHandler([cache, url](Request&, const Response& response) {
    if (response.status != 200) {
      cache->deliver(url, nullptr);
      return;
    }
    // Kept as a separate value because response is a reference lent to this handler, while the job
    // below runs later.
    Data body = response.body;
    DispatchQueue::global()->async([cache, url, body] {
      auto image = gfx::Image::imageWithData(body);
      const std::string path = cache->pathForURL(url);
      if (image && !path.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(cache->folder_, ignored);
        body.writeToFile(path, true, Data::Durability::kCache);
      }
      cache->deliver(url, image);
    });
  });
  request->setFailedHandler([cache, url](Request&, FailureKind) { cache->deliver(url, nullptr); });
  request->start();
}

void ImageCache::remember(const std::string& url, const Ref<gfx::Image>& image) {
  // Counts decoded pixels at four bytes each, not the file size: 16 by 16 costs 1024 bytes. A
  // picture above the whole limit is not kept, as it would push out all the others.
  const size_t bytes = static_cast<size_t>(image->pixelWidth()) * image->pixelHeight() * 4;
  if (bytes > memoryLimit_) return;
  if (const auto it = memory_.find(url); it != memory_.end()) {
    usedBytes_ -= it->second.first.bytes;
    recent_.erase(it->second.second);
    memory_.erase(it);
  }
  recent_.push_front(url);
  memory_[url] = {Cached{image, bytes}, recent_.begin()};
  usedBytes_ += bytes;
  // With a limit of 2048 and three pictures of 1024 bytes, 3072 falls to 2048 after one removal
  // from the back. The new picture is at the front and fits by itself, so it survives.
  while (usedBytes_ > memoryLimit_ && !recent_.empty()) {
    const auto oldest = memory_.find(recent_.back());
    usedBytes_ -= oldest->second.first.bytes;
    memory_.erase(oldest);
    recent_.pop_back();
  }
}

void ImageCache::deliver(const std::string& url, Ref<gfx::Image> image) {
  auto cache = self<ImageCache>();
  MainLoop::main().post([cache, url, image] {
    std::vector<std::function<void(Ref<gfx::Image>)>> waiters;
    {
      std::lock_guard lock(cache->mutex_);
      if (image) cache->remember(url, image);
      if (const auto it = cache->waiting_.find(url); it != cache->waiting_.end()) {
        // Taken out under the lock but called after its release, so a completion can call back
        // into the cache without deadlock.
        waiters = std::move(it->second);
        cache->waiting_.erase(it);
      }
    }
    for (auto& waiter : waiters) {
      if (waiter) waiter(image);
    }
  });
}

void ImageCache::clearMemory() {
  std::lock_guard lock(mutex_);
  memory_.clear();
  recent_.clear();
  usedBytes_ = 0;
}

void ImageCache::removeImageForURL(const std::string& url) {
  {
    std::lock_guard lock(mutex_);
    if (const auto it = memory_.find(url); it != memory_.end()) {
      usedBytes_ -= it->second.first.bytes;
      recent_.erase(it->second.second);
      memory_.erase(it);
    }
  }
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(pathForURL(url), ignored);
}

void ImageCache::clear() {
  clearMemory();
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace pf::net
