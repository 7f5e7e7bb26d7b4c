// The CSS colour keywords style sheets may name. The table is the
// application object's, above this folder; it installs its look-up here when
// it starts.
//
// Threads: the look-up is installed once at start-up and read without a
// lock; it must be safe from any thread.
#pragma once

#include <cstdint>

using CssColorLookup = int32_t (*)(const char* name);

// Installs the look-up (null: none).
void setCssColorLookup(CssColorLookup lookup);
// 0xRRGGBB of a CSS colour name, matched exactly and case-sensitively; -1
// when the table does not hold it, the name is null or there is no table.
int32_t cssColorByName(const char* name);
