/*
 * Copies a picture's source path, converts its alternative text to UTF-16, and holds the abort
 * path that setLabel takes when an address does not fit the element's word.
 */
#include "engine/document/elements.h"

#include <cstdio>
#include <cstdlib>

#include "engine/base/text_utils.h"

ImageElement::ImageElement(int32_t naturalWidth, int32_t naturalHeight, const char* src,
                           const char* altText)
    : BaseElement(ElementKindImage),
      naturalWidth_(naturalWidth),
      naturalHeight_(naturalHeight),
      src_(src != nullptr ? src : "") {
  // Null or empty text leaves altText_ as it was default-constructed.
  if (altText != nullptr && *altText != '\0') {
    appendUtf8AsUtf16(altText, altText_);
  }
}

void BaseElement::stopOnUnfitLabel(const BaseLabel* label) {
  std::fprintf(stderr, "element: label address %p does not fit in 48 bits at pointer alignment\n",
               static_cast<const void*>(label));
  std::abort();
}
