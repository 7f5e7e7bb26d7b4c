#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gfx/gfx_internal.h"

namespace pf::gfx::detail {
namespace {

// One box pass of half-width r along a line of n samples `step` bytes apart.
// `scratch` holds the line's original values while it is overwritten;
// `average` maps a window's sum to its rounded mean (a division per sample
// was most of the cost of a shadow).
void boxLine(unsigned char* line, int n, int step, int r, std::vector<int>& scratch,
             const std::vector<unsigned char>& average) {
  scratch.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) scratch[i] = line[static_cast<size_t>(i) * step];
  int sum = 0;
  for (int i = 0; i <= std::min(r, n - 1); ++i) sum += scratch[i];
  for (int i = 0; i < n; ++i) {
    line[static_cast<size_t>(i) * step] = average[static_cast<size_t>(sum)];
    const int enter = i + r + 1;
    const int leave = i - r;
    if (enter < n) sum += scratch[enter];
    if (leave >= 0) sum -= scratch[leave];
  }
}

}  // namespace

void blurPixels(unsigned char* pixels, int width, int height, int stride, int bytesPerPixel,
                double sigma) {
  if (pixels == nullptr || width < 1 || height < 1 || !(sigma >= 0.2)) return;
  // Three boxes of width w give a variance of 3 (w^2 - 1) / 12.
  const int r = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
  std::vector<int> scratch;
  const int window = 2 * r + 1;
  std::vector<unsigned char> average(static_cast<size_t>(255 * window + 1));
  for (size_t sum = 0; sum < average.size(); ++sum) {
    average[sum] = static_cast<unsigned char>((static_cast<int>(sum) + window / 2) / window);
  }
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < height; ++y) {
      unsigned char* row = pixels + static_cast<size_t>(y) * stride;
      for (int c = 0; c < bytesPerPixel; ++c) boxLine(row + c, width, bytesPerPixel, r, scratch, average);
    }
    for (int x = 0; x < width; ++x) {
      unsigned char* column = pixels + static_cast<size_t>(x) * bytesPerPixel;
      for (int c = 0; c < bytesPerPixel; ++c) boxLine(column + c, height, stride, r, scratch, average);
    }
  }
}

}  // namespace pf::gfx::detail
