// Where the application's own resources are: the reader style sheet, the
// word segmenter's dictionary folder, the fonts the PDF layer may load. They
// come from the application package, the platform's main bundle, which says
// how its folder is found (QV_RESOURCES, beside the binary, the source tree).
#pragma once

#include <string>
#include <string_view>

// The resources folder; empty (logged once) when none is found.
std::string qvResourcesFolder();

// `relative` inside the resources folder; empty when there is no folder.
// Whether the file exists is the caller's question.
std::string qvResourcePath(std::string_view relative);
