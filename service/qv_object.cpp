/*
 * Moves data between reply dictionaries, archives and records by walking the properties registered
 * for a class, so a record class needs no conversion code of its own. QVObjectProperties picks the
 * properties to walk, and QVObjectPropertyType gives the type text by which fillValue and
 * exportValue choose a conversion. Filling starts from the defaults of initializeObject and
 * overwrites those for which the reply has a fitting value. Nested records recurse through
 * initWithDictionary, toDictionary and copy. The walks that write skip read-only properties, while
 * exporting and archiving still read them.
 */
#include "service/qv_object.h"

#include <set>
#include <utility>

#include "foundation/qv_functions.h"
#include "platform/core/key_value.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"

namespace {

constexpr const char* kLog = "service";

// Accepts null so that the result of a failed class lookup can be passed straight in.
bool isRecordClass(const pf::ClassInfo* cls) {
  return cls != nullptr && cls->isSubclassOf("QVObject");
}

// A substring match, so a declared text such as "NSArray<Item>" would still count as "NSArray".
bool containsType(const std::string& declared, std::string_view type) {
  return declared.find(type) != std::string::npos;
}

bool isTextOrNumber(const pf::Value& value) {
  return value.kind() == pf::Value::Kind::String || value.isNumber();
}

// A copy that shares nothing mutable with the original.
pf::Value deepCopy(const pf::Value& value) {
  if (const pf::Array* array = value.array()) {
    pf::Array copied;
    for (const pf::Value& item : *array) copied.add(deepCopy(item));
    return copied;
  }
  if (const pf::Dictionary* dictionary = value.dictionary()) {
    pf::Dictionary copied;
    for (const auto& [key, item] : *dictionary) copied.set(key, deepCopy(item));
    return copied;
  }
  // copy() calls deepCopy for the record's own properties, so the two together follow nesting to
  // its full depth. Texts, numbers and nil fall through and are returned as they are.
  if (auto record = value.object<QVObject>()) return pf::Value(record->copy());
  return value;
}

// The value a reply entry gives a property, or nullopt when it does not fit.
std::optional<pf::Value> fillValue(const QVObject& record, const pf::PropertyInfo& property,
                                   const pf::Value& value) {
  const std::string type = QVObjectPropertyType(property);
  if (value.dictionary() != nullptr) {
    // Two conditions must hold: the class named for this key is a registered record class, and the
    // declared type contains its name. A property declared "NSArray" with TestAuthor items
    // therefore refuses a lone dictionary.
    const pf::ClassInfo* cls = QVObjectClassNamed(record.classWithObjectKey(property.name()));
    if (cls == nullptr || !containsType(type, cls->name())) return std::nullopt;
    auto nested = pf::cast<QVObject>(cls->create());
    if (!nested || !nested->initWithDictionary(value)) return std::nullopt;
    return pf::Value(nested);
  }
  if (const pf::Array* items = value.array()) {
    if (!containsType(type, "NSArray")) return std::nullopt;
    pf::Array list;
    const std::string element = record.classWithObjectKey(property.name());
    const pf::ClassInfo* cls = QVObjectClassNamed(element);
    // Without a usable element class the items have no known form. The property then receives an
    // empty list, which differs from a skipped entry that leaves it nil.
    if (cls == nullptr && element != "NSString" && element != "NSNumber") return pf::Value(list);
    for (const pf::Value& item : *items) {
      if (item.dictionary() != nullptr) {
        if (cls == nullptr) continue;
        auto nested = pf::cast<QVObject>(cls->create());
        if (nested && nested->initWithDictionary(item)) list.add(nested);
      } else if (isTextOrNumber(item)) {
        // Kept unconverted whatever the element class is: ["a", 2] under "NSString" keeps 2 as a
        // number.
        list.add(item);
      }
    }
    return pf::Value(list);
  }
  if (!isTextOrNumber(value)) return std::nullopt;  // JSON null, data, ...
  // A text is parsed here, so "12.5" becomes the number 12.5. The declared type decides, not the
  // type in the reply.
  if (containsType(type, "NSNumber")) {
    if (value.isNumber()) return value;
    return pf::Value(value.doubleValue());
  }
  if (containsType(type, "NSString")) return pf::Value(QVTrimmedString(value.stringValue().utf8()));
  return value;
}

// The exported form of a property value; nullopt leaves the property out.
std::optional<pf::Value> exportValue(const pf::Value& value, const std::string& type) {
  // A nil text or number still exports, as "" or 0, so its key is present for the receiver. A nil
  // list or nested record has no such default and its key is left out.
  if (value.isNil()) {
    if (containsType(type, "NSNumber")) return pf::Value(0);
    if (containsType(type, "NSString")) return pf::Value("");
    return std::nullopt;
  }
  if (auto record = value.object<QVObject>()) return pf::Value(record->toDictionary());
  if (const pf::Array* items = value.array()) {
    // Items that are neither records, texts nor numbers are dropped, so the exported list can be
    // shorter than the stored one.
    pf::Array list;
    for (const pf::Value& item : *items) {
      if (auto record = item.object<QVObject>()) {
        list.add(record->toDictionary());
      } else if (isTextOrNumber(item)) {
        list.add(item);
      }
    }
    return pf::Value(list);
  }
  if (isTextOrNumber(value)) return value;
  return std::nullopt;
}

}  // namespace

std::vector<const pf::PropertyInfo*> QVObjectProperties(const pf::ClassInfo* cls) {
  std::vector<const pf::PropertyInfo*> properties;
  if (!isRecordClass(cls)) return properties;
  std::set<std::string> seen;
  for (const pf::PropertyInfo* property : cls->allProperties()) {
    // insert().second is false for a name already seen, and the nearest declaration comes first.
    // For QVDBBook the number "price" is kept and the inherited text "price" is passed over.
    if (!property->isObject() || !seen.insert(property->name()).second) continue;
    properties.push_back(property);
  }
  return properties;
}

std::string QVObjectPropertyType(const pf::PropertyInfo& property) {
  return property.typeName().empty() ? std::string("NSString") : property.typeName();
}

// Element names such as "NSString" come back null, which is how fillValue tells lists of records
// from lists of plain values.
const pf::ClassInfo* QVObjectClassNamed(std::string_view name) {
  if (name.empty()) return nullptr;
  const pf::ClassInfo* cls = pf::classNamed(name);
  return isRecordClass(cls) ? cls : nullptr;
}

// ---- QVObject ----

QVObject::~QVObject() { pf::logDebug(kLog, "%@--<<<<dealloc>>>>", className()); }

bool QVObject::init() {
  QVObjectHelper::shareObjectHelper()->initializeObject(*this);
  return true;
}

bool QVObject::initWithDictionary(const pf::Value& dictionary) {
  if (!init()) return false;
  const pf::Dictionary* entries = dictionary.dictionary();
  // The defaults are already in place, so input that is no dictionary still gives a usable record
  // and counts as success.
  if (entries == nullptr) return true;
  const pf::ClassInfo* cls = pf::classOf(*this);
  if (cls == nullptr) return true;
  for (const auto& [key, value] : *entries) {
    // The reply key is mapped first, so a class can rename it: in QVBook the key "id" reaches
    // productDbId. Keys that match no writable object property are ignored.
    const pf::PropertyInfo* property = cls->property(propertyNameFromDictionaryKey(key));
    if (property == nullptr || !property->isObject() || property->isReadOnly()) continue;
    if (std::optional<pf::Value> filled = fillValue(*this, *property, value)) {
      property->set(*this, *filled);  // a value of another declared type is skipped
    }
  }
  return true;
}

pf::Dictionary QVObject::toDictionary() const {
  pf::Dictionary result;
  for (const pf::PropertyInfo* property : QVObjectProperties(pf::classOf(*this))) {
    if (auto exported = exportValue(property->get(*this), QVObjectPropertyType(*property))) {
      // This mapping has to mirror propertyNameFromDictionaryKey; otherwise a record filled from
      // its own export would lose the renamed property.
      result.set(dictionaryKeyFromPropertyName(property->name()), *exported);
    }
  }
  return result;
}

std::optional<std::string> QVObject::primaryKeyMD5String() const {
  const std::vector<std::string> keys = objectPrimaryKeys();
  if (keys.empty()) return std::nullopt;
  std::string joined;
  for (const std::string& key : keys) {
    // The brackets keep value boundaries: keys 1 and 23 give "[1][23]", while 12 and 3 give
    // "[12][3]" and not the same "123". The order of objectPrimaryKeys is part of the digest too.
    joined += pf::format("[%@]", valueForKeyPath(key));
  }
  return QVMD5HexString(joined);
}

void QVObject::encodeWithCoder(pf::KeyedArchiver& coder) const {
  for (const pf::PropertyInfo* property : QVObjectProperties(pf::classOf(*this))) {
    // Archives use the property name, not the exported key, so renaming a property changes the key
    // that initWithCoder looks up.
    coder.encodeObject(property->get(*this), property->name());
  }
}

bool QVObject::initWithCoder(pf::KeyedUnarchiver& coder) {
  for (const pf::PropertyInfo* property : QVObjectProperties(pf::classOf(*this))) {
    if (property->isReadOnly()) continue;
    // The decoded value is set unconditionally, so a property archived as nil stays nil.
    property->set(*this, coder.decodeObject(property->name()));
  }
  return true;
}

pf::Ref<QVObject> QVObject::copy() const {
  const pf::ClassInfo* cls = pf::classOf(*this);
  auto copied = cls != nullptr ? pf::cast<QVObject>(cls->create()) : nullptr;
  // Null when the class is not registered or its instance is no QVObject, so callers must check
  // the result.
  if (!copied) return nullptr;
  for (const pf::PropertyInfo* property : QVObjectProperties(cls)) {
    if (property->isReadOnly()) continue;
    property->set(*copied, deepCopy(property->get(*this)));
  }
  return copied;
}

pf::Value QVObject::valueForKeyPath(std::string_view path) const {
  pf::Error error;
  // self() is const in this method while pf::Value takes a mutable reference, hence the cast.
  pf::Value value = pf::valueForKeyPath(
      pf::Value(std::const_pointer_cast<QVObject>(self<QVObject>())), path, &error);
  // A nil result cannot signal failure by itself, since a property may hold nil; the error's
  // domain tells the two apart.
  if (!error.domain.empty()) {
    pf::logInfo(kLog, "exception:%@", error.message);
    return {};
  }
  return value;
}

bool QVObject::setValueForKeyPath(const pf::Value& value, std::string_view path) {
  pf::Error error;
  if (pf::setValueForKeyPath(pf::Value(self<QVObject>()), value, path, &error)) return true;
  pf::logInfo(kLog, "exception:%@", error.message);
  return false;
}

// ---- QVObjectHelper ----

pf::Ref<QVObjectHelper> QVObjectHelper::shareObjectHelper() {
  return pf::Singleton::shared<QVObjectHelper>("QVObjectHelper",
                                               [] { return pf::make<QVObjectHelper>(); });
}

std::vector<std::string> QVObjectHelper::objectPropertyNamesWithClass(
    const pf::ClassInfo* cls) const {
  std::vector<std::string> names;
  for (const pf::PropertyInfo* property : QVObjectProperties(cls)) names.push_back(property->name());
  return names;
}

pf::Dictionary QVObjectHelper::objectPropertyNamesAndTypesWithClass(
    const pf::ClassInfo* cls) const {
  pf::Dictionary types;
  if (!isRecordClass(cls)) return types;
  for (const pf::PropertyInfo* property : cls->allProperties()) {
    // Nothing filters repeated names here, and set() overwrites. An ancestor comes later in the
    // walk, so "price" of QVDBBook is listed as "NSString" although filling treats it as a number.
    if (property->isObject()) types.set(property->name(), QVObjectPropertyType(*property));
  }
  return types;
}

std::optional<std::string> QVObjectHelper::objectPropertyTypeWithClass_withPropertyName(
    const pf::ClassInfo* cls, std::string_view name) const {
  // Unlike the walks over QVObjectProperties, this asks the class directly, so scalar properties
  // and classes that are no records are answered as well.
  const pf::PropertyInfo* property = cls != nullptr ? cls->property(name) : nullptr;
  if (property == nullptr) return std::nullopt;
  return property->typeAttributes();
}

void QVObjectHelper::initializeObject(QVObject& object) const {
  for (const pf::PropertyInfo* property : QVObjectProperties(pf::classOf(object))) {
    if (property->isReadOnly()) continue;
    const std::string type = QVObjectPropertyType(*property);
    // Other declared types are left untouched, so lists and nested records start out nil.
    if (containsType(type, "NSString")) {
      property->set(object, pf::Value(""));
    } else if (containsType(type, "NSNumber")) {
      property->set(object, pf::Value(0));
    }
  }
}

pf::Array QVObjectHelper::convertWithDataClass_fromDictionaryList(const pf::ClassInfo* cls,
                                                                  const pf::Value& list) const {
  pf::Array records;
  const pf::Array* items = list.array();
  if (!isRecordClass(cls) || items == nullptr) return records;
  for (const pf::Value& item : *items) {
    // initWithDictionary accepts input of another kind and returns a record of defaults, so such
    // items have to be filtered out beforehand.
    if (item.dictionary() == nullptr) continue;
    auto record = pf::cast<QVObject>(cls->create());
    if (record && record->initWithDictionary(item)) records.add(record);
  }
  return records;
}

pf::Array QVObjectHelper::convertFromList(const pf::Value& list) const {
  pf::Array dictionaries;
  if (const pf::Array* items = list.array()) {
    for (const pf::Value& item : *items) {
      if (auto record = item.object<QVObject>()) dictionaries.add(record->toDictionary());
    }
  }
  return dictionaries;
}

std::vector<std::string> QVObjectHelper::dictionaryKeysWithClass(const pf::ClassInfo* cls) const {
  return dictionaryKeysWithClass_withPropertyNames(cls, objectPropertyNamesWithClass(cls));
}

std::vector<std::string> QVObjectHelper::dictionaryKeysWithClass_withPropertyNames(
    const pf::ClassInfo* cls, const std::vector<std::string>& names) const {
  std::vector<std::string> keys;
  // The key mapping is a virtual member function, so an instance is needed to reach the override
  // of this class.
  auto prototype = isRecordClass(cls) ? pf::cast<QVObject>(cls->create()) : nullptr;
  if (!prototype) return keys;
  for (const std::string& name : names) keys.push_back(prototype->dictionaryKeyFromPropertyName(name));
  return keys;
}

void QVObjectHelper::replaceValueFromSource_toDestination(
    const pf::Ref<QVObject>& source, const pf::Ref<QVObject>& destination) const {
  if (!source || !destination || source == destination) return;
  const pf::ClassInfo* destinationClass = pf::classOf(*destination);
  if (destinationClass == nullptr) return;
  for (const pf::PropertyInfo* property : QVObjectProperties(pf::classOf(*source))) {
    const pf::PropertyInfo* target = destinationClass->property(property->name());
    // Equal attribute text means the value can be assigned without conversion. A text "price" in
    // QVBook does not reach the number "price" of QVDBBook.
    if (target == nullptr || target->isReadOnly() ||
        target->typeAttributes() != property->typeAttributes()) {
      continue;
    }
    // The value is handed over without deepCopy, unlike in copy(), so a nested record is then
    // shared by source and destination.
    target->set(*destination, property->get(*source));
  }
}
