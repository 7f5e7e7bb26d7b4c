// Colours from packed integers and from hexadecimal text.
//
// The packed form is 0xAARRGGBB, alpha first, so "FF336699" is an opaque
// colour and "336699" the same colour fully transparent; text is read as far
// as it holds hexadecimal digits (after an optional "0x"), so a leading "#"
// reads as 0, transparent black. Only the low 32 bits of a value count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/gfx/color.h"

namespace UIColor_Ext {

pf::Ref<pf::gfx::Color> colorWithARGB(int64_t argb);
// Components from 0 to 255 (larger values count as 255).
pf::Ref<pf::gfx::Color> colorWithAlpha_Red_green_blue(unsigned alpha, unsigned red, unsigned green,
                                                      unsigned blue);
// Null for a null text.
pf::Ref<pf::gfx::Color> colorWithARGBCString(const char* text);
// Null for text that is not ASCII.
pf::Ref<pf::gfx::Color> colorWithARGBNSString(const std::string& text);
// A pattern of the main bundle's picture `name`; null when there is none.
pf::Ref<pf::gfx::Color> colorWithImageName(const std::string& name);
// An opaque colour of random hue, saturation and brightness.
pf::Ref<pf::gfx::Color> randomColor();

}  // namespace UIColor_Ext
