/*
 * Describes two records to the object store: which key fills which field, and whether it holds
 * text or a number. The two name functions must stay inverse, or an exported category could not be
 * read back.
 */
#include "service/qv_server_records.h"

std::string QVReadBookCategory::propertyNameFromDictionaryKey(std::string_view key) const {
  // "id" becomes "categoryId", while "bookCount" passes through unchanged.
  return key == "id" ? std::string("categoryId") : std::string(key);
}

std::string QVReadBookCategory::dictionaryKeyFromPropertyName(std::string_view name) const {
  return name == "categoryId" ? std::string("id") : std::string(name);
}

void QVReadBookCategory::registerClass() {
  QVObjectClassBuilder<QVReadBookCategory>("QVReadBookCategory")
      .text("categoryName", &QVReadBookCategory::categoryName_)
      .number("bookCount", &QVReadBookCategory::bookCount_)
      .number("categoryId", &QVReadBookCategory::categoryId_)
      .commit();
}

void QVDataUpdateObject::registerClass() {
  QVObjectClassBuilder<QVDataUpdateObject>("QVDataUpdateObject")
      .text("dataFlag", &QVDataUpdateObject::dataFlag_)
      .text("localTimestamp", &QVDataUpdateObject::localTimestamp_)
      .text("serverTimestamp", &QVDataUpdateObject::serverTimestamp_)
      .text("totalCount", &QVDataUpdateObject::totalCount_)
      .commit();
}
