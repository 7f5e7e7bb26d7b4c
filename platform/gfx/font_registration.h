// Registering a font file without holding up the main thread.
//
// Fontconfig does not lock its sets of fonts, and adding faces to the
// application's set while another thread lists fonts may free the array that
// thread walks. So FontManager::registerFontFile reads the file on the thread
// that calls it, but adds its faces on the main thread: called on another
// thread, it waits for the main loop to add them.
#pragma once

#include <functional>
#include <string>

namespace pf::gfx {

// FontManager::registerFontFile, the file read on a background queue: the
// faces are added on a later turn of the main loop, and `done` (may be
// empty) is then called there with the name registerFontFile would answer.
void registerFontFileInBackground(const std::string& path, std::function<void(const std::string&)> done);

}  // namespace pf::gfx
