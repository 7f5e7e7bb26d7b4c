// pf::gfx::prepareFontsForMainThread: the main thread's first text, found
// ahead on another thread; pf::gfx::prepareFonts: a thread's later text,
// found ahead on that thread while it is idle.
//
// Text is set through a font map of each thread's own. The first text the
// main thread sets in a face pays for finding it (fontconfig's sorting of
// every installed face for the description), opening it and reading its
// tables; on a launch that is the tab bar's first title, between the window
// and its first frame. Called on another thread while the main thread does
// other work, this sets `samples` in each of `fonts` in a new font map and
// hands the map over: the main thread takes it as its own when it first
// sets text, if it has none yet (otherwise the map is dropped). The handing
// over is the map's last use here, so the map is never used by two threads
// at once. Does nothing while layouts use fixed metrics.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/font.h"

namespace pf::gfx {

void prepareFontsForMainThread(const std::vector<Ref<Font>>& fonts, const std::vector<std::string>& samples);

// Sets `samples` in each of `fonts` in the calling thread's own font map, as
// its text will be set: the faces of a screen not shown yet, found and
// sorted while the thread is idle, before that screen's first text waits for
// them. Does nothing while layouts use fixed metrics.
void prepareFonts(const std::vector<Ref<Font>>& fonts, const std::vector<std::string>& samples);

// Whether the main thread's text is set in a map handed over this way (for
// tests).
bool mainThreadUsesPreparedFonts();

}  // namespace pf::gfx
