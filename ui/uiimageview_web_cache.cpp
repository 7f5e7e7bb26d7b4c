/*
 * Loads web pictures into plain image views by keeping a Pending entry for each waiting view in a
 * static map. A new load drops the view's old entry and, if the cache has no picture, stores one
 * with a fresh ticket; the answer changes the view only if that ticket still stands. The map has
 * no lock, so calls and answers must share one thread.
 */
#include "ui/uiimageview_web_cache.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <unordered_map>

#include "platform/net/image_cache.h"
#include "platform/net/url.h"

namespace {

struct Pending {
  pf::Weak<pf::ui::ImageView> view;
  std::string url;
  uint64_t ticket = 0;
};

// Keyed by the view; entries of views that ended are dropped as new ones come.
std::unordered_map<const pf::ui::ImageView*, Pending>& pendingLoads() {
  static std::unordered_map<const pf::ui::ImageView*, Pending> map;
  return map;
}

void prune() {
  auto& map = pendingLoads();
  for (auto it = map.begin(); it != map.end();) {
    it = it->second.view.expired() ? map.erase(it) : std::next(it);
  }
}

}  // namespace

namespace UIImageView_WebCache {

void setImageWithURL_placeholderImage(pf::ui::ImageView& view, const std::string& text,
                                      const pf::Ref<pf::gfx::Image>& placeholder) {
  cancelCurrentImageLoad(view);
  const std::optional<pf::URL> url = pf::URL::parse(text);
  if (!url) {
    view.setImage(placeholder);
    return;
  }
  const std::string key = url->string();
  auto cache = pf::net::ImageCache::shared();
  if (auto cached = cache->imageFromCache(key)) {
    view.setImage(cached);
    return;
  }
  view.setImage(placeholder);

  static uint64_t tickets = 0;
  prune();
  Pending& pending = pendingLoads()[&view];
  pending.view = view.self<pf::ui::ImageView>();
  pending.url = key;
  // The address alone would not do: after loads of A, B and A again, the first answer for A
  // carries ticket 1 while the entry holds 3.
  pending.ticket = ++tickets;
  const pf::ui::ImageView* address = &view;
  cache->imageForURL(key, [weak = pending.view, address, ticket = pending.ticket](pf::Ref<pf::gfx::Image> image) {
    auto shown = weak.lock();
    if (!shown) return;
    auto& map = pendingLoads();
    auto it = map.find(address);
    if (it == map.end() || it->second.ticket != ticket) return;
    map.erase(it);
    if (image) shown->setImage(image);
  });
}

// The download itself runs on; its answer finds no entry and is dropped.
void cancelCurrentImageLoad(pf::ui::ImageView& view) { pendingLoads().erase(&view); }

std::string loadingURLOf(const pf::ui::ImageView& view) {
  auto& map = pendingLoads();
  auto it = map.find(&view);
  // An entry can outlast its view until the next prune, so an expired one counts as no load.
  return it != map.end() && !it->second.view.expired() ? it->second.url : std::string();
}

}  // namespace UIImageView_WebCache
