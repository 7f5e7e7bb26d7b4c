#include "engine/document/elements.h"

#include "engine/base/text_utils.h"

ImageElement::ImageElement(int32_t naturalWidth, int32_t naturalHeight, const char* src,
                           const char* altText)
    : BaseElement(true),
      naturalWidth_(naturalWidth),
      naturalHeight_(naturalHeight),
      src_(src != nullptr ? src : "") {
  if (altText != nullptr && *altText != '\0') {
    appendUtf8AsUtf16(altText, altText_);
  }
}
