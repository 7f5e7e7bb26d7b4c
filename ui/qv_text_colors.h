// The inks of the screens' quieter texts, in one place.
//
// The design gave dates, counts, authors, captions and the empty and failure
// messages light greys (#969696 down to #dcdcdc) that read at 1.4:1 to 3:1
// over white: too faint for a 12-point date. These shades keep the design's
// grey hue and reach 4.5:1 over every light background the screens draw text
// on, from white to the cells' #ebebeb, so a label reads the same wherever a
// cell places it. A screen that needs a quiet text takes one of these
// instead of picking its own grey.
#pragma once

#include <cstdint>

#include "platform/core/object.h"
#include "platform/gfx/color.h"

// Dates, counts, authors, captions, placeholders and the empty and failure
// messages of lists: 5.7:1 over white, 4.8:1 over #ebebeb.
inline constexpr uint32_t kQVSecondaryTextHex = 0x666666;
inline constexpr const char* kQVSecondaryTextHexString = "#666666";
// Quiet text over the dark panels (#333333 and darker): 5.4:1 over #333333.
inline constexpr uint32_t kQVSecondaryTextOnDarkHex = 0xaaaaaa;

inline pf::Ref<pf::gfx::Color> QVSecondaryTextColor() {
  return pf::gfx::Color::colorWithHex(kQVSecondaryTextHex);
}

// The brand's teal (#2eb6aa) as the ink of text (links, names, dates, the
// chosen segment) over white and the light greys: 2.5:1 as it is, this
// darker shade of it 5.4:1 over white and 4.5:1 over #ebebeb. Fills under
// white titles keep the brand's own teal.
inline constexpr uint32_t kQVTealTextHex = 0x1e766e;
// The red of prices, counts and warnings (#ff5a55) as the ink of text over
// white: 3:1 as it is, this shade of it 5.2:1, enough for 10-point lines
// whose thin strokes never reach their full colour.
inline constexpr uint32_t kQVPriceRedHex = 0xc23f3b;
// Pure red under the white numbers of badges and the titles of red buttons
// reads at 4:1; a shade darker reads at 4.6:1 and still looks pure red.
inline constexpr uint32_t kQVBadgeRedHex = 0xeb0000;
