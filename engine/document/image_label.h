// ImageLabel: the label of an `img` element; covers the picture's element.
#pragma once

#include <string>

#include "engine/document/base_label.h"

class ImageLabel : public BaseLabel {
 public:
  // A null source or alt text stores an empty string.
  ImageLabel(int32_t startIndex, const char* source, const char* altText, const char* className,
             const char* elementId, const char* styleAttribute);
  ~ImageLabel() override;

  // The picture's path as the reader resolved it.
  const std::string& source() const { return source_; }
  // The `alt` attribute, UTF-8.
  const std::string& altText() const { return altText_; }

 private:
  std::string source_;
  std::string altText_;
};
