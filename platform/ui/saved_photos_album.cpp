/*
 * Saves pictures as numbered PNG files in one folder and reports the outcome later on the main
 * queue. The checks and the file write happen inside writeImage, through save; only the completion
 * is queued. The refusal flag and the last number used sit in one shared state obtained from
 * Singleton, while the list of saved pictures is read from the folder on each request.
 */
#include "platform/ui/saved_photos_album.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"

namespace pf::ui {
namespace {

struct AlbumState {
  bool refuses = false;
  int saved = 0;  // pictures written by this run, to number the next one
};

std::shared_ptr<AlbumState> state() {
  return Singleton::shared<AlbumState>("pf.ui.SavedPhotosAlbum",
                                       [] { return std::make_shared<AlbumState>(); });
}

std::optional<Error> save(const Ref<gfx::Image>& image) {
  if (!image) return Error{SavedPhotosAlbum::kErrorDomain, SavedPhotosAlbum::kNoImage, "no picture"};
  auto s = state();
  if (s->refuses) {
    return Error{SavedPhotosAlbum::kErrorDomain, SavedPhotosAlbum::kAccessDenied,
                 "access to the album was denied"};
  }
  const std::string dir = SavedPhotosAlbum::folder();
  FileManager::createDirectory(dir, true);
  // Numbers follow the files already there, so a later run never overwrites
  // an earlier run's picture.
  int next = std::max<int>(s->saved, static_cast<int>(SavedPhotosAlbum::savedFiles().size())) + 1;
  // Padding to four digits makes 7 into IMG_0007.png, so sorting the names as text also sorts them
  // by number.
  char name[32];
  std::snprintf(name, sizeof name, "/IMG_%04d.png", next);
  if (!image->writePNGToFile(dir + name)) {
    return Error{SavedPhotosAlbum::kErrorDomain, SavedPhotosAlbum::kWriteFailed,
                 std::string("could not write ") + name};
  }
  // Recorded only after a successful write, so a failed one does not use up its number. If 5 was
  // the last number and only 2 files remain, the next is still 6.
  s->saved = next;
  return std::nullopt;
}

}  // namespace

void SavedPhotosAlbum::writeImage(const Ref<gfx::Image>& image, Completion completion) {
  std::optional<Error> error = save(image);
  if (error) logInfo("SavedPhotosAlbum", "not saved: %@", error->message);
  // The completion may be empty. The error is copied into the task, since this call has returned
  // by the time it runs.
  DispatchQueue::main()->async([completion = std::move(completion), error] {
    if (completion) completion(error);
  });
}

std::string SavedPhotosAlbum::folder() { return Sandbox::home() + "/Media/SavedPhotos"; }

std::vector<std::string> SavedPhotosAlbum::savedFiles() {
  std::vector<std::string> out;
  // A listing that gives no value counts as an empty album.
  for (const auto& name : FileManager::contentsOfDirectory(folder()).value_or(std::vector<std::string>{})) {
    if (name.size() > 4 && name.ends_with(".png")) out.push_back(folder() + "/" + name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void SavedPhotosAlbum::setRefusesWrites(bool refuses) { state()->refuses = refuses; }

}  // namespace pf::ui
