// QVURLCache: pictures of the internal addresses, and a plain store of data
// files by key.
//
// "bundle://<path>" names a picture inside the main bundle's resource folder,
// "documents://<path>" one in the Documents folder. A packaged picture has a
// tall-screen variant, "<name>-568h@2x.<ext>", which a phone whose screen is
// at least 1136 pixels high prefers when the file exists. A packaged picture
// is decoded once while anyone holds it: the next call for the same file gets
// the same (unchanging) image; once the last holder lets go, the file is read
// afresh. Pictures of the Documents folder are read on every call.
// A path that climbs out of its folder ("..") gives no picture.
//
// The data store keeps one file per key in `cachePath`
// (<home>/tmp/<process name>/DiskCache): no index, no expiry, nothing evicted
// until removeAll() or the system clears the temporary folder. A key must be
// one plain file name (not "", ".", "..", nothing with "/"); any other key
// reads and writes nothing. Without a home there is no folder and nothing is
// stored.
//
// The pictures (imageForURL and the two loads) may be asked for on any
// thread, so a screen can decode off the main thread; the rest is main
// thread only.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/data.h"
#include "platform/core/object.h"
#include "platform/gfx/image.h"

class QVURLCache : public pf::Object {
 public:
  // Its name among the shared instances (pf::Singleton).
  static constexpr const char* kSharedName = "QVURLCache.shared";

  // Made, with its folder, on first use.
  static pf::Ref<QVURLCache> sharedCache();

  std::string className() const override { return "QVURLCache"; }
  // Sets cachePath and makes the folder.
  bool init() override;

  const std::string& cachePath() const { return cachePath_; }
  void setCachePath(const std::string& path) { cachePath_ = path; }

  // The picture of a "bundle://" or "documents://" address; null for any
  // other text, a missing or undecodable file, or a path leaving its folder.
  pf::Ref<pf::gfx::Image> imageForURL(std::string_view url) const;
  pf::Ref<pf::gfx::Image> loadImageFromBundle(std::string_view url) const;
  pf::Ref<pf::gfx::Image> loadImageFromDocuments(std::string_view url) const;

  // Makes cachePath with its parents; an existing folder stays as it is.
  void createCacheDir() const;
  // Deletes cachePath with everything in it and makes it again, empty.
  void removeAll() const;
  // The key's file in cachePath; "" for a key that is no plain file name or
  // without a folder.
  std::string cachePathForKey(std::string_view key) const;
  bool hasCacheForKey(std::string_view key) const;
  // The file's whole contents; nullopt when there is none (or it is larger
  // than pf::Data reads by default).
  std::optional<pf::Data> dataForKey(std::string_view key) const;
  // Writes atomically, replacing an older file; false for a refused key or a
  // failed write.
  bool setData_forKey(const pf::Data& data, std::string_view key) const;

 private:
  std::string cachePath_;
  mutable std::mutex bundleImagesLock_;
  // Decoded packaged pictures by file path, held by their users only;
  // guarded by bundleImagesLock_.
  mutable std::unordered_map<std::string, pf::Weak<pf::gfx::Image>> bundleImages_;
};
