/*
 * Sets up a tap result's picture storage and renders its fields as text.
 */
#include "kernel/qv_click_result.h"

#include "platform/core/format.h"

bool QVClickResult::init() {
  // Reserves capacity only; the list stays empty.
  images_.reserve(kImagesCapacity);
  return true;
}

std::string QVClickResult::description() const {
  return pf::format("%@ type :%d, atype :%d, imgSrc :%@, href :%@, tagId :%@, text :%@",
                    className(), static_cast<int>(type_), static_cast<int>(AType_), imgSrc_, href_,
                    tagId_, text_);
}
