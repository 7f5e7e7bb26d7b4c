// Two small server records: a store category and the update mark of one data
// set. Neither is made by a screen yet; they stay in step with the store's
// replies so the object store can keep them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/qv_object.h"

class QVReadBookCategory : public QVObject {
 public:
  std::string className() const override { return "QVReadBookCategory"; }
  // The reply key "id" fills categoryId and is exported again under "id".
  std::string propertyNameFromDictionaryKey(std::string_view key) const override;
  std::string dictionaryKeyFromPropertyName(std::string_view name) const override;
  std::vector<std::string> objectPrimaryKeys() const override { return {"categoryName"}; }
  static void registerClass();

  pf::Value categoryName_;  // text
  pf::Value bookCount_;     // number
  pf::Value categoryId_;    // number
};

class QVDataUpdateObject : public QVObject {
 public:
  std::string className() const override { return "QVDataUpdateObject"; }
  std::vector<std::string> objectPrimaryKeys() const override { return {"dataFlag"}; }
  static void registerClass();

  pf::Value dataFlag_;         // texts, all four
  pf::Value localTimestamp_;
  pf::Value serverTimestamp_;
  pf::Value totalCount_;
};
