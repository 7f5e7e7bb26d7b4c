#include "engine/document/elements.h"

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

void BaseElement::operator delete(BaseElement* element, std::destroying_delete_t) {
  if (element->kind_ == ElementKindImage) {
    auto* picture = static_cast<ImageElement*>(element);
    picture->~ImageElement();
    ::operator delete(picture);
  } else {
    auto* character = static_cast<TextElement*>(element);
    character->~TextElement();
    ElementSlab::release(character);
  }
}
