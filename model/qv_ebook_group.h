// Shelf groups (rows of BOOKGROUP) and shelf categories (rows of
// ShelfCategoryTable): plain property records mapped to their tables.
#pragma once

#include <cstdint>
#include <string>

#include "model/qv_record_property.h"
#include "platform/core/object.h"
#include "platform/core/pf_string.h"

// A group the user made. The triggers on BOOKS remove it when its last book
// leaves it.
class QVEBookGroup : public pf::Object {
 public:
  std::string className() const override { return "QVEBookGroup"; }
  static void registerClass();

  QV_RECORD_PROPERTY(int32_t, _id, set_id);
  QV_RECORD_PROPERTY(pf::String, name, setName);
  QV_RECORD_PROPERTY(double, CTime, setCTime);
  QV_RECORD_PROPERTY(double, lastOperaTime, setLastOperaTime);
  QV_RECORD_PROPERTY(pf::String, attrOne, setAttrOne);
  QV_RECORD_PROPERTY(pf::String, attrTwo, setAttrTwo);
  QV_RECORD_PROPERTY(pf::String, attrThr, setAttrThr);
};

// A category name taken from the store or the preset list; never deleted.
class QVEBookCategory : public pf::Object {
 public:
  std::string className() const override { return "QVEBookCategory"; }
  static void registerClass();

  QV_RECORD_PROPERTY(int32_t, _id, set_id);
  QV_RECORD_PROPERTY(pf::String, CategoryName, setCategoryName);
  QV_RECORD_PROPERTY(double, CategoryCTime, setCategoryCTime);
  QV_RECORD_PROPERTY(pf::String, CategoryAttrOne, setCategoryAttrOne);
  QV_RECORD_PROPERTY(pf::String, CategoryAttrTwo, setCategoryAttrTwo);
  QV_RECORD_PROPERTY(pf::String, CategoryAttrThr, setCategoryAttrThr);
};
