// UIImageView_WebCache: a picture from a web address on a plain image view
// (the shelf's covers), through the platform's image cache.
//
// A picture the cache holds (in memory, or on disk from an earlier launch)
// shows at once; otherwise the placeholder shows until the download arrives.
// Only the view's last request counts: a view given another address, or
// cancelled, ignores what an earlier download brings, so a reused cell never
// shows the cover of the book it showed before. A download that fails leaves
// the placeholder. Main thread only.
#pragma once

#include <string>

#include "platform/gfx/image.h"
#include "platform/ui/image_view.h"

namespace UIImageView_WebCache {

// A text that is no absolute address shows the placeholder.
void setImageWithURL_placeholderImage(pf::ui::ImageView& view, const std::string& url,
                                      const pf::Ref<pf::gfx::Image>& placeholder);
// Forgets the view's pending download, if any; the picture stays.
void cancelCurrentImageLoad(pf::ui::ImageView& view);
// The address the view waits for; "" when none.
std::string loadingURLOf(const pf::ui::ImageView& view);

}  // namespace UIImageView_WebCache
