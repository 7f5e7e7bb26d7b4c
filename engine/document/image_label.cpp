/*
 * Tests source and alt text for null before copying, since a std::string must not be built from
 * null; BaseLabel gets the rest as passed.
 */
#include "engine/document/image_label.h"

ImageLabel::ImageLabel(int32_t startIndex, const char* source, const char* altText,
                       const char* className, const char* elementId, const char* styleAttribute)
    : BaseLabel(LabelKindImage, startIndex, className, elementId, styleAttribute),
      source_(source == nullptr ? "" : source),
      altText_(altText == nullptr ? "" : altText) {}

ImageLabel::~ImageLabel() = default;
