// Where the application's own resources are: the reader style sheet, the
// word segmenter's dictionary folder, the fonts the PDF layer may load.
//
// On the phone these come from the application package. Here the folder is,
// in this order:
//   1. the folder named by QV_RESOURCES (when it is one);
//   2. "resources" installed beside the running binary (or in
//      ../share/quorvina/resources from it);
//   3. for development, the "resources" folder of the source tree the binary
//      was built in, found by walking up from the binary to the first folder
//      that holds resources/style.css next to a CMakeLists.txt.
// Every kernel look-up of a resource goes through here, so this is the one
// place to change when the package has a bundle of its own.
#pragma once

#include <string>
#include <string_view>

// The resources folder; empty (logged once) when none is found.
std::string qvResourcesFolder();

// `relative` inside the resources folder; empty when there is no folder.
// Whether the file exists is the caller's question.
std::string qvResourcePath(std::string_view relative);
