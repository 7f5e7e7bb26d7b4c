// QVObject: the base of the server records, and QVObjectHelper, the
// property introspection they share.
//
// A record is driven entirely by the object-typed properties its class and
// its ancestors register with the class registry (own first, then the
// ancestors' up to QVObject). Every record field is a pf::Value registered
// with its declared type: "NSString", "NSNumber", "NSArray", the name of a
// record class, or "" for an untyped value (treated as a text). Scalar
// properties are never filled, archived, copied or exported here.
//
// A record fills itself from a reply dictionary, exports itself back, archives
// and copies itself property by property, and names its primary keys. Reply
// data is untrusted: what does not fit a property is skipped, never an error.
//
// Subclasses register with QVObjectClassBuilder (which also makes the class
// decodable from archives) from registerServicePathClasses() or their own
// module's registration:
//
//   QVObjectClassBuilder<QVBook>("QVBook")
//       .text("cover", &QVBook::cover_)
//       .number("productId", &QVBook::productId_)
//       .commit();
//
// Records are plain data: made and read on one thread at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/class_registry.h"
#include "platform/core/keyed_archiver.h"
#include "platform/core/object.h"
#include "platform/core/value.h"

class QVObject : public pf::Object, public pf::Coding {
 public:
  ~QVObject() override;
  std::string className() const override { return "QVObject"; }

  // Texts become "", numbers 0 (see QVObjectHelper::initializeObject).
  bool init() override;
  // init(), then the properties filled from `dictionary` when it is one.
  bool initWithDictionary(const pf::Value& dictionary);
  // A new record of class T filled from `dictionary`.
  template <class T>
  static pf::Ref<T> withDictionary(const pf::Value& dictionary) {
    return pf::make<T>(&QVObject::initWithDictionary, dictionary);
  }

  pf::Dictionary toDictionary() const;

  // The class name of a nested record, or of the items of a list property:
  // a record class, "NSString" or "NSNumber"; "" when none.
  virtual std::string classWithObjectKey(std::string_view propertyName) const { return {}; }
  // Reply key -> property, and property -> exported key (both the identity here).
  virtual std::string propertyNameFromDictionaryKey(std::string_view key) const {
    return std::string(key);
  }
  virtual std::string dictionaryKeyFromPropertyName(std::string_view name) const {
    return std::string(name);
  }
  // Property names forming the primary key; none here.
  virtual std::vector<std::string> objectPrimaryKeys() const { return {}; }
  // "[v1][v2]..." of the primary key values as 32 lower-case hex MD5 digits;
  // nullopt when the class names no primary keys.
  std::optional<std::string> primaryKeyMD5String() const;

  // Archiving: every property under its own name. Restoring starts from a
  // plain object, without the init() defaults.
  void encodeWithCoder(pf::KeyedArchiver& coder) const override;
  bool initWithCoder(pf::KeyedUnarchiver& coder);

  // A new record of the same class made with init(), every property set to a
  // copy of this one's value (lists, dictionaries and nested records copied).
  pf::Ref<QVObject> copy() const;

  // Key-value coding that never fails loudly: a key path the record does not
  // have is logged as "exception:..." and gives nil (or sets nothing).
  pf::Value valueForKeyPath(std::string_view path) const;
  bool setValueForKeyPath(const pf::Value& value, std::string_view path);
};

class QVObjectHelper : public pf::Object {
 public:
  // The process-wide helper, made once (safe from any thread).
  static pf::Ref<QVObjectHelper> shareObjectHelper();
  std::string className() const override { return "QVObjectHelper"; }

  // Names of the object-typed properties of a QVObject class, its own first,
  // then its ancestors' (a redeclared name once); empty for other classes.
  std::vector<std::string> objectPropertyNamesWithClass(const pf::ClassInfo* cls) const;
  // Name -> declared type ("NSString" for untyped); an ancestor's entry
  // replaces the subclass's for the same name.
  pf::Dictionary objectPropertyNamesAndTypesWithClass(const pf::ClassInfo* cls) const;
  // The full type attribute text of the property the class answers for the name.
  std::optional<std::string> objectPropertyTypeWithClass_withPropertyName(
      const pf::ClassInfo* cls, std::string_view name) const;
  void initializeObject(QVObject& object) const;
  // One record per dictionary item, in order (other items skipped); empty
  // when the class is not a record class or the list is missing.
  pf::Array convertWithDataClass_fromDictionaryList(const pf::ClassInfo* cls,
                                                    const pf::Value& list) const;
  // toDictionary of every record in the list; other items skipped.
  pf::Array convertFromList(const pf::Value& list) const;
  std::vector<std::string> dictionaryKeysWithClass(const pf::ClassInfo* cls) const;
  std::vector<std::string> dictionaryKeysWithClass_withPropertyNames(
      const pf::ClassInfo* cls, const std::vector<std::string>& names) const;
  // The destination takes the source's value for every property whose type
  // attribute is the same in both classes.
  void replaceValueFromSource_toDestination(const pf::Ref<QVObject>& source,
                                            const pf::Ref<QVObject>& destination) const;
};

// The object-typed properties of a record class, nearest declaration first
// and each name once; empty when `cls` is not a QVObject class.
std::vector<const pf::PropertyInfo*> QVObjectProperties(const pf::ClassInfo* cls);
// The declared type a record property is treated as ("NSString" for untyped).
std::string QVObjectPropertyType(const pf::PropertyInfo& property);
// The registered QVObject class of that name; null for any other name.
const pf::ClassInfo* QVObjectClassNamed(std::string_view name);

// Registers a record class with the class registry and the keyed unarchiver.
template <class T, class Base = QVObject>
class QVObjectClassBuilder {
 public:
  explicit QVObjectClassBuilder(std::string name) : builder_(std::move(name)) {}
  QVObjectClassBuilder& text(std::string name, pf::Value T::*member) {
    return typed(std::move(name), member, "NSString");
  }
  QVObjectClassBuilder& number(std::string name, pf::Value T::*member) {
    return typed(std::move(name), member, "NSNumber");
  }
  QVObjectClassBuilder& list(std::string name, pf::Value T::*member) {
    return typed(std::move(name), member, "NSArray");
  }
  // A nested record of class `type` (or any declared type text).
  QVObjectClassBuilder& typed(std::string name, pf::Value T::*member, std::string type) {
    builder_.field(std::move(name), member, {.type = std::move(type)});
    return *this;
  }
  // Any other registered field (a scalar is left alone by the record machinery).
  template <class F>
  QVObjectClassBuilder& field(std::string name, F T::*member) {
    builder_.field(std::move(name), member);
    return *this;
  }
  const pf::ClassInfo* commit() {
    const pf::ClassInfo* info = builder_.commit();
    pf::registerCodingClass<T>();
    return info;
  }

 private:
  pf::ClassBuilder<T, Base> builder_;
};
