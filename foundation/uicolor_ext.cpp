/*
 * Makes colours from packed numbers, separate components, text, pictures and random draws. Text
 * passes through a chain: colorWithARGBNSString checks the characters, colorWithARGBCString
 * gathers the digits into a number, and colorWithARGB splits that number into components.
 * randomColor draws in hue, saturation and brightness and converts with hsbToRgb.
 */
#include "foundation/uicolor_ext.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/core/pf_string.h"
#include "platform/gfx/image.h"

namespace UIColor_Ext {
namespace {

// Hue, saturation and brightness from 0 to 1 to red, green and blue.
void hsbToRgb(double h, double s, double v, double* r, double* g, double* b) {
  // fmod brings hue 1 back to sector 0, the same red as hue 0. Hue 0.5 gives sector 3 with f = 0,
  // so q equals v and the result is (p, v, v), a cyan.
  const double sector = std::fmod(h * 6, 6);
  const int i = static_cast<int>(sector);
  const double f = sector - i;
  // Within a sector p is the lowest level, q falls from v to p and t rises from p to v.
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0:
      *r = v, *g = t, *b = p;
      break;
    case 1:
      *r = q, *g = v, *b = p;
      break;
    case 2:
      *r = p, *g = v, *b = t;
      break;
    case 3:
      *r = p, *g = q, *b = v;
      break;
    case 4:
      *r = t, *g = p, *b = v;
      break;
    default:
      *r = v, *g = p, *b = q;
      break;
  }
}

}  // namespace

pf::Ref<pf::gfx::Color> colorWithARGB(int64_t argb) {
  // The unsigned cast drops the bits above 32, which is why the alpha shift below needs no mask.
  const uint32_t v = static_cast<uint32_t>(argb);
  return pf::gfx::Color::colorWithRed_green_blue_alpha(
      ((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, (v >> 24) / 255.0);
}

pf::Ref<pf::gfx::Color> colorWithAlpha_Red_green_blue(unsigned alpha, unsigned red, unsigned green,
                                                      unsigned blue) {
  return pf::gfx::Color::colorWithRed_green_blue_alpha(red / 255.0, green / 255.0, blue / 255.0,
                                                       alpha / 255.0);
}

pf::Ref<pf::gfx::Color> colorWithARGBCString(const char* text) {
  if (text == nullptr)
    return nullptr;
  const char* p = text;
  // The prefix is skipped only if a digit follows it; a bare "0x" is read as the digit 0 and stops
  // at the x. The tests run left to right, so none reads beyond the terminator.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && pf::hexDigitValue(p[2]) >= 0)
    p += 2;
  // Only the low 32 bits are used, so earlier digits may fall off the top.
  uint64_t value = 0;
  for (int d; (d = pf::hexDigitValue(*p)) >= 0; ++p)
    value = (value << 4) | static_cast<uint64_t>(d);
  return colorWithARGB(static_cast<int64_t>(value & 0xFFFFFFFFu));
}

pf::Ref<pf::gfx::Color> colorWithARGBNSString(const std::string& text) {
  // An embedded zero byte is refused too, because c_str() would end the text there and the rest
  // would be silently ignored.
  if (std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0 || c == 0; }))
    return nullptr;
  return colorWithARGBCString(text.c_str());
}

pf::Ref<pf::gfx::Color> colorWithImageName(const std::string& name) {
  return pf::gfx::Color::colorWithPatternImage(pf::gfx::Image::imageNamed(name));
}

pf::Ref<pf::gfx::Color> randomColor() {
  // One engine per thread, seeded on first use, so calls on different threads share no state.
  static thread_local std::mt19937 engine{std::random_device{}()};
  // The largest component is 254 / 255, just below 1.
  std::uniform_int_distribution<int> component(0, 254);
  double r = 0, g = 0, b = 0;
  hsbToRgb(component(engine) / 255.0, component(engine) / 255.0, component(engine) / 255.0, &r, &g,
           &b);
  return pf::gfx::Color::colorWithRed_green_blue_alpha(r, g, b, 1);
}

}  // namespace UIColor_Ext
