// The CSS colour keywords style sheets may name.
#pragma once

#include <cstddef>
#include <cstdint>

// 0xRRGGBB of a CSS colour name, matched exactly and case-sensitively; -1
// when the table does not hold it or the name is null.
int32_t cssColorByName(const char* name);
// How many names the table holds.
size_t cssColorNameCount();
