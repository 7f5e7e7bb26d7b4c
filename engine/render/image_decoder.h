// Decoding of encoded pictures (PNG, JPEG, GIF) from memory into bitmaps.
//
// Every input is untrusted: sizes are checked against fixed budgets before
// any pixel memory is taken, so a header that claims a huge picture is
// refused at once, and a damaged or truncated stream ends in a refusal (or,
// for JPEG, in the rows that could be decoded) rather than a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/render/output_bitmap.h"

enum class QVImageFormat { kUnknown, kPng, kJpeg, kGif };

// Longest side a picture may declare.
constexpr int kMaxImageDimension = 32768;
// Pixels a picture may hold at its declared size (what decoding walks).
constexpr int64_t kMaxImageSourcePixels = int64_t{32} * 1024 * 1024;
// Pixels a decoded bitmap may hold.
constexpr int64_t kMaxDecodedPixels = int64_t{32} * 1024 * 1024;

QVImageFormat sniffImageFormat(const uint8_t* bytes, size_t length);

// Reads only the header. False (both sizes left alone) when the format is
// unknown, the header is damaged or the declared size is over the budgets.
bool readImageHeader(const uint8_t* bytes, size_t length, int* width, int* height);

// Decodes the first picture of the stream. Sample factors below 1 count as
// 1; a factor k keeps every k-th column or row, so the result is
// max(1, width / sampleX) by max(1, height / sampleY). Null on failure.
std::unique_ptr<QVBitmap> decodeImage(const uint8_t* bytes, size_t length, int sampleX, int sampleY);
