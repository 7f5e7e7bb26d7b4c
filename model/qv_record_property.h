// A stored record property: field `name_`, getter `name()`, setter
// `setName(v)`. Records declare dozens of these, and spelling each out by
// hand only multiplies the chances of a getter reading the wrong field.
#pragma once

#include <utility>

#define QV_RECORD_PROPERTY(Type, name, Setter)          \
 public:                                                \
  const Type& name() const { return name##_; }          \
  void Setter(Type value) { name##_ = std::move(value); } \
                                                        \
 private:                                               \
  Type name##_ {}
