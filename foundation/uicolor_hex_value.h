// The reader's colour accessors: a colour's components on the 0...255 scale
// and as one 0xRRGGBB (or 0xRRGGBBAA) number, the form the engine takes
// colours in.
//
// Each component is the colour's value times 255. A colour made from a hex
// value (byte / 255) gives its byte back exactly, even where the division and
// multiplication leave the product a hair below the whole number; any other
// colour gives the exact product. hexRGBValue puts the truncated product of
// each component in its own byte, so no component can spill into its
// neighbour (0.5 red is 0x7F0000, never 0x7F8000); hexRGBAValue does the
// same with alpha in the low byte, so every bit of every component survives
// (opaque white is 0xFFFFFFFF). A null colour gives 0. A pattern colour has
// no components and reads as transparent black.
#pragma once

#include <array>
#include <cstdint>

#include "platform/gfx/color.h"

namespace UIColor_HexValue {

float redValue(const pf::Ref<pf::gfx::Color>& color);
float greenValue(const pf::Ref<pf::gfx::Color>& color);
float blueValue(const pf::Ref<pf::gfx::Color>& color);
float alphaValue(const pf::Ref<pf::gfx::Color>& color);
// Red, green, blue and alpha from 0 to 1 (all 0 for a null colour).
std::array<double, 4> rgbaValue(const pf::Ref<pf::gfx::Color>& color);
uint32_t hexRGBValue(const pf::Ref<pf::gfx::Color>& color);
uint32_t hexRGBAValue(const pf::Ref<pf::gfx::Color>& color);

}  // namespace UIColor_HexValue
