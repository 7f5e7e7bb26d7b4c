// pf::ui::SavedPhotosAlbum: the phone's photo album, where the application
// may save a picture for the user.
//
// There is no photo library on a desktop, so the album is a folder below the
// sandbox home ("Media/SavedPhotos"), one PNG a picture, numbered in the
// order they were saved. The answer always comes later on the main queue,
// never inside the call, as the phone's does: no error when the picture was
// written, an error (domain kErrorDomain) when there was no picture, the
// album refused (the user denied access, setRefusesWrites) or the file could
// not be written. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/object.h"
#include "platform/gfx/image.h"

namespace pf::ui {

class SavedPhotosAlbum {
 public:
  static constexpr const char* kErrorDomain = "pf.photos";
  enum ErrorCode : int { kNoImage = 1, kAccessDenied = 2, kWriteFailed = 3 };
  using Completion = std::function<void(const std::optional<Error>& error)>;

  static void writeImage(const Ref<gfx::Image>& image, Completion completion);
  // The album's folder below the current home.
  static std::string folder();
  // The pictures saved so far, oldest first.
  static std::vector<std::string> savedFiles();
  // While set, every write is refused with kAccessDenied (until the
  // platform's singletons are reset).
  static void setRefusesWrites(bool refuses);
};

}  // namespace pf::ui
