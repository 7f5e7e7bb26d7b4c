/*
 * Serves pictures by internal address and stores data files by key. A picture address is matched
 * by prefix, its path is checked by relativePathInside(), and the file is decoded; packaged
 * pictures are then shared through a map of weak references behind a lock, Documents pictures are
 * not. The data store runs through cachePathForKey(), which gives "" for a refused key. init() has
 * to set cachePath_ before the folder is made, and an empty cachePath_ switches the store off.
 */
#include "foundation/qv_url_cache.h"

#include "foundation/qv_functions.h"
#include "platform/core/path.h"
#include "platform/core/singleton.h"
#include "platform/system/application.h"
#include "platform/system/device.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"
#include "platform/system/screen.h"

namespace {

constexpr std::string_view kBundlePrefix = "bundle://";
constexpr std::string_view kDocumentsPrefix = "documents://";
// A phone screen this many pixels high or more has the tall pictures.
constexpr double kTallScreenPixels = 1136;

// A NUL is refused because file calls on C strings would stop there and use a shorter name.
bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The relative path when none of its components climbs out ("..") and it
// names something; nullopt otherwise.
std::optional<std::string> relativePathInside(std::string_view relative) {
  if (relative.find('\0') != std::string_view::npos)
    return std::nullopt;
  // Set by a component that is neither empty nor ".", so "", "/" and "." give nothing while
  // "./sub/c.png" passes unchanged.
  bool namesSomething = false;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos)
      end = relative.size();
    const std::string_view component = relative.substr(start, end - start);
    if (component == "..")
      return std::nullopt;
    if (!component.empty() && component != ".")
      namesSomething = true;
    start = end + 1;
  }
  if (!namesSomething)
    return std::nullopt;
  return std::string(relative);
}

std::string replacingAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The tall-screen name of a packaged picture: "-568h@2x" before every
// ".<extension>" of the path (a folder named like the file is changed too,
// and its variant then simply does not exist), or at the end without one.
std::string tallVariant(const std::string& path) {
  const std::string extension = pf::path::extension(path);
  if (extension.empty())
    return path + "-568h@2x";
  return replacingAll(path, "." + extension, "-568h@2x." + extension);
}

bool hasTallScreen() {
  if (pf::Device::currentDevice()->userInterfaceIdiom() != pf::UserInterfaceIdiom::Phone)
    return false;
  const auto screen = pf::Screen::mainScreen();
  // Points times scale: 568 x 2 = 1136 is tall, 480 x 2 = 960 is not.
  return screen && screen->bounds().size.height * screen->scale() >= kTallScreenPixels;
}

// The name becomes one folder below tmp, so an empty one or one with a "/" gives way to a fixed
// name.
std::string processFolderName() {
  const std::string name = pf::Application::sharedApplication()->processName();
  return isPlainName(name) ? name : "quorvina";
}

}  // namespace

pf::Ref<QVURLCache> QVURLCache::sharedCache() {
  return pf::Singleton::shared<QVURLCache>(kSharedName, [] { return pf::make<QVURLCache>(); });
}

// Succeeds even without a tmp folder, since the pictures do not depend on cachePath_.
bool QVURLCache::init() {
  const std::string tmp = pf::Sandbox::tmpPath();
  cachePath_ = tmp.empty()
                   ? ""
                   : pf::path::appendingComponent(
                         pf::path::appendingComponent(tmp, processFolderName()), "DiskCache");
  createCacheDir();
  return true;
}

pf::Ref<pf::gfx::Image> QVURLCache::imageForURL(std::string_view url) const {
  if (QVIsBundlePath(url))
    return loadImageFromBundle(url);
  if (QVIsDocumentsPath(url))
    return loadImageFromDocuments(url);
  return nullptr;
}

pf::Ref<pf::gfx::Image> QVURLCache::loadImageFromBundle(std::string_view url) const {
  // The method is public, so it tests the prefix itself; the substr() below relies on it.
  if (!url.starts_with(kBundlePrefix))
    return nullptr;
  const auto relative = relativePathInside(url.substr(kBundlePrefix.size()));
  if (!relative)
    return nullptr;
  const std::string path = QVBundleResourcePath(*relative);
  if (path.empty())
    return nullptr;
  std::string file = path;
  // The variant is chosen before the map is asked, so the key is the file really decoded and the
  // two forms do not share an entry.
  if (hasTallScreen()) {
    std::string tall = tallVariant(path);
    if (pf::FileManager::isRegularFile(tall))
      file = std::move(tall);
  }
  {
    // This block ends before the decoding and the second lock; std::mutex is not recursive, so
    // holding on would deadlock.
    std::lock_guard guard(bundleImagesLock_);
    if (auto image = bundleImages_[file].lock())
      return image;
  }
  // Decoded outside the lock: two threads missing at once only decode the
  // same file twice, and the first one kept stays.
  auto image = pf::gfx::Image::imageWithContentsOfFile(file);
  std::lock_guard guard(bundleImagesLock_);
  // Looked up again, since another thread may have stored its picture while this one was decoding.
  auto& held = bundleImages_[file];
  if (auto first = held.lock())
    return first;
  held = image;
  return image;
}

pf::Ref<pf::gfx::Image> QVURLCache::loadImageFromDocuments(std::string_view url) const {
  if (!url.starts_with(kDocumentsPrefix))
    return nullptr;
  const auto relative = relativePathInside(url.substr(kDocumentsPrefix.size()));
  if (!relative)
    return nullptr;
  const std::string path = QVDocumentsPath(*relative);
  if (path.empty())
    return nullptr;
  const auto bytes = pf::Data::contentsOfFile(path, pf::gfx::Image::kMaxPixels);
  return bytes ? pf::gfx::Image::imageWithData(*bytes) : nullptr;
}

// setCachePath() does not call this, so a folder set that way is not made until someone does.
void QVURLCache::createCacheDir() const {
  if (cachePath_.empty())
    return;
  bool isDirectory = false;
  if (pf::FileManager::fileExists(cachePath_, &isDirectory) && isDirectory)
    return;
  pf::FileManager::createDirectory(cachePath_, true);
}

void QVURLCache::removeAll() const {
  if (cachePath_.empty())
    return;
  pf::FileManager::removeItem(cachePath_);
  // setData_forKey() makes no folder, so writing after removeAll() depends on this.
  createCacheDir();
}

// The one gate to the store: testing, reading and writing all take their path from here.
std::string QVURLCache::cachePathForKey(std::string_view key) const {
  if (cachePath_.empty() || !isPlainName(key))
    return "";
  return pf::path::appendingComponent(cachePath_, key);
}

bool QVURLCache::hasCacheForKey(std::string_view key) const {
  const std::string path = cachePathForKey(key);
  return !path.empty() && pf::FileManager::fileExists(path);
}

std::optional<pf::Data> QVURLCache::dataForKey(std::string_view key) const {
  if (!hasCacheForKey(key))
    return std::nullopt;
  return pf::Data::contentsOfFile(cachePathForKey(key));
}

bool QVURLCache::setData_forKey(const pf::Data& data, std::string_view key) const {
  const std::string path = cachePathForKey(key);
  if (path.empty())
    return false;
  return data.writeToFile(path, true, pf::Data::Durability::kCache);
}
