// QVSpine: one part of a book file, by path and byte range. A spare record:
// nothing builds one yet.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/object.h"
#include "platform/core/pf_string.h"

class QVSpine : public pf::Object {
 public:
  std::string className() const override { return "QVSpine"; }
  bool init() override;

  static pf::Ref<QVSpine> spineWithFilePath(const pf::String& filePath);
  static pf::Ref<QVSpine> spineWithFilePath_startByte_endByte(const pf::String& filePath,
                                                              int32_t startByte, int32_t endByte);

  // Equal to a spine of the same class or a subclass with the same path and
  // the same two bytes; never equal to anything else.
  bool isEqual(const pf::Object* other) const;

  const pf::String& filePath() const { return filePath_; }
  void setFilePath(pf::String filePath) { filePath_ = std::move(filePath); }
  int32_t startByte() const { return startByte_; }
  void setStartByte(int32_t startByte) { startByte_ = startByte; }
  int32_t endByte() const { return endByte_; }
  void setEndByte(int32_t endByte) { endByte_ = endByte; }

 private:
  pf::String filePath_;
  int32_t startByte_ = -1;
  int32_t endByte_ = -1;
};
