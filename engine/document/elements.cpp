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
  if (altText != nullptr && *altText != '\0') {
    appendUtf8AsUtf16(altText, altText_);
  }
}

void BaseElement::setLabel(BaseLabel* label) {
  const auto address = reinterpret_cast<uintptr_t>(label);
  if ((address & ~kLabelBits) != 0) {
    // Not a label's address as the word keeps it: stop here rather than
    // hand out another label later.
    std::fprintf(stderr, "element: label address %p does not fit in 48 bits at pointer alignment\n",
                 static_cast<void*>(label));
    std::abort();
  }
  word_ = (word_ & ~kLabelBits) | address;
}

void BaseElement::operator delete(BaseElement* element, std::destroying_delete_t) {
  if (element->kind() == ElementKindImage) {
    auto* picture = static_cast<ImageElement*>(element);
    picture->~ImageElement();
    ::operator delete(picture);
  } else {
    auto* character = static_cast<TextElement*>(element);
    character->~TextElement();
    ElementSlab::release(character);
  }
}
