// How light a colour looks and how far two colours stand apart, for the
// screens that pick an ink by what it is drawn over and for the picture
// tests that check it: the relative luminance of sRGB (0 black to 1 white)
// and the contrast ratio of two luminances (1 to 21).
#pragma once

#include <cstdint>

#include "platform/gfx/color.h"

// The relative luminance of the channels `red`, `green` and `blue`, each
// from 0 to 1. The channels are turned linear at sRGB's own knee (0.04045);
// the older 0.03928 of some texts falls between two byte values and gives
// the same for every colour made of bytes.
double QVRelativeLuminance(double red, double green, double blue);
// Of the colour's channels; its alpha is not looked at.
double QVRelativeLuminance(const pf::gfx::Color& color);
// Of a pixel 0xAARRGGBB as pictures hold it; its alpha is not looked at.
double QVRelativeLuminanceOfPixel(uint32_t argb);

// The contrast ratio of two relative luminances, in either order.
double QVContrastRatio(double luminance, double otherLuminance);
