/*
 * Builds records of a file path with a byte range, and compares them by value; a record made from
 * a path alone carries -1 in both bytes.
 */
#include "model/qv_spine.h"

bool QVSpine::init() {
  startByte_ = -1;
  endByte_ = -1;
  return true;
}

pf::Ref<QVSpine> QVSpine::spineWithFilePath(const pf::String& filePath) {
  return spineWithFilePath_startByte_endByte(filePath, -1, -1);
}

pf::Ref<QVSpine> QVSpine::spineWithFilePath_startByte_endByte(const pf::String& filePath,
                                                              int32_t startByte, int32_t endByte) {
  auto spine = pf::make<QVSpine>();
  spine->setFilePath(filePath);
  spine->setStartByte(startByte);
  spine->setEndByte(endByte);
  return spine;
}

// The cast gives null for a null `other` too, so that compares unequal instead of crashing.
bool QVSpine::isEqual(const pf::Object* other) const {
  const auto* spine = dynamic_cast<const QVSpine*>(other);
  if (spine == nullptr) return false;
  return spine->filePath_ == filePath_ && spine->startByte_ == startByte_ &&
         spine->endByte_ == endByte_;
}
