/*
 * Forms an object's default text from its virtual class name and its address.
 */
#include "platform/core/object.h"

#include <cstdio>

namespace pf {

std::string Object::description() const {
  char text[64];
  std::snprintf(text, sizeof text, ": %p>", static_cast<const void*>(this));
  return "<" + className() + text;
}

}  // namespace pf
