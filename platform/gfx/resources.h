// Where platform/gfx finds the application's resources (named images, the
// font aliases, the downloadable-font catalogue).
//
// FIXME: these lookups move to pf::Bundle::mainBundle() once the bundle is
// in platform/system; until then this file is the one place that knows the
// resource folder: QV_RESOURCES when set, else the repository's resources/.
#pragma once

#include <string>

namespace pf::gfx {

// The folder of the application's resources.
std::string resourceFolder();
// `relative` inside the resource folder; empty when it tries to leave it
// (an absolute path or a ".." component) or when nothing is there.
std::string resourcePath(const std::string& relative);
// Replaces the folder (tests); empty restores the default. Call before
// other threads use resources.
void setResourceFolder(const std::string& folder);

}  // namespace pf::gfx
