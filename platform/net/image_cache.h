// pf::net::ImageCache: pictures by address, kept in memory (bounded, least
// recently used goes first) and on disk (one file per address, named by the
// MD5 of the address, in a folder under Library/Caches).
//
// A lookup answers from memory, else from disk, else downloads the picture
// once: callers asking for an address already on its way join that download.
// Every answer arrives on the main thread, never inside the call; it is null
// when the picture cannot be had (no connection, a reply other than 200, a
// body that is not a picture). Only pictures that decoded are written to disk.
// Safe from any thread; one lock (`mutex_`) guards the memory and the waiters.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/data.h"
#include "platform/core/object.h"
#include "platform/gfx/image.h"

namespace pf::net {

class ImageCache : public Object {
 public:
  static constexpr size_t kDefaultMemoryBytes = size_t{32} << 20;
  // A downloaded or stored picture file larger than this is refused.
  static constexpr size_t kMaxFileBytes = size_t{16} << 20;
  // Picture addresses longer than this are no address a server means.
  static constexpr size_t kMaxAddressBytes = 4096;

  // An http or https address with a host, of at most kMaxAddressBytes: the
  // only addresses imageForURL fetches (others complete with null).
  static bool isWebAddress(const std::string& url);

  // The process's cache, in <caches>/Images; with no sandbox home it keeps
  // nothing on disk.
  static Ref<ImageCache> shared();
  std::string className() const override { return "ImageCache"; }

  // `folder` empty: memory only. `memoryBytes` bounds the decoded pixels kept.
  bool initWithFolder(std::string folder, size_t memoryBytes = kDefaultMemoryBytes);
  const std::string& folder() const { return folder_; }

  void imageForURL(const std::string& url, std::function<void(Ref<gfx::Image>)> completion);
  // The picture if it is in memory now, else null; never touches disk or network.
  Ref<gfx::Image> imageInMemory(const std::string& url);
  // The picture from memory, else from its file on disk (then kept in
  // memory too), read on the calling thread; null when neither has it.
  // Never touches the network. Lets a view that is being set up show a
  // picture fetched earlier, even by an earlier launch, without waiting.
  Ref<gfx::Image> imageFromCache(const std::string& url);
  // The file a picture of `url` is kept in ("" without a folder).
  std::string pathForURL(const std::string& url) const;
  size_t memoryBytes() const;

  void clearMemory();
  // Forgets the one picture of `url`, in memory and on disk, so the next
  // lookup fetches it again (a picture replaced on the server under the same
  // address). A download already on its way still answers its waiters.
  void removeImageForURL(const std::string& url);
  // Memory and disk.
  void clear();

 private:
  void loadOrDownload(const std::string& url);
  void download(const std::string& url);
  void deliver(const std::string& url, Ref<gfx::Image> image);
  void remember(const std::string& url, const Ref<gfx::Image>& image);

  std::string folder_;
  size_t memoryLimit_ = kDefaultMemoryBytes;

  mutable std::mutex mutex_;
  struct Cached {
    Ref<gfx::Image> image;
    size_t bytes = 0;
  };
  std::list<std::string> recent_;  // guarded by mutex_; most recent first
  std::unordered_map<std::string, std::pair<Cached, std::list<std::string>::iterator>> memory_;  // guarded by mutex_
  size_t usedBytes_ = 0;  // guarded by mutex_
  std::unordered_map<std::string, std::vector<std::function<void(Ref<gfx::Image>)>>> waiting_;  // guarded by mutex_
};

}  // namespace pf::net
