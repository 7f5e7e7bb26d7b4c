/*
 * Builds the request descriptions and form fields that a service sends. A form item is made by
 * handing one of its init methods to pf::make, and the init chosen decides whether it is a value
 * or a file field. A request description starts from the common parameters of QVDAOHelper, takes
 * the caller's on top, and uses the helper's base address when none is given. The removal
 * functions change an existing description in place.
 */
#include "service/qv_service_param.h"

#include "service/qv_dao_helper.h"

// ---- QVParamFormItem ----

namespace {
// Moves the value out when there is one. A nullopt keeps the field as it is, while an empty string
// counts as given and overwrites it.
template <class T>
void assignIfGiven(T& field, std::optional<T>& value) {
  if (value) field = std::move(*value);
}
}  // namespace

bool QVParamFormItem::initWithName_withValue(std::optional<std::string> name,
                                             std::optional<std::string> value) {
  // The style is set whether or not any value is given, so an item made without values still has a
  // definite kind.
  itemStyle_ = kValueField;
  assignIfGiven(fieldName_, name);
  assignIfGiven(fieldValue_, value);
  return true;
}

bool QVParamFormItem::initWithName_withFileName_withContentType_withData(
    std::optional<std::string> name, std::optional<std::string> fileName,
    std::optional<std::string> contentType, std::optional<pf::Data> data) {
  itemStyle_ = kFileField;
  assignIfGiven(fieldName_, name);
  assignIfGiven(fieldFileName_, fileName);
  assignIfGiven(fieldContentType_, contentType);
  assignIfGiven(fieldData_, data);
  return true;
}

pf::Ref<QVParamFormItem> QVParamFormItem::itemWithName_withValue(std::optional<std::string> name,
                                                                 std::optional<std::string> value) {
  return pf::make<QVParamFormItem>(&QVParamFormItem::initWithName_withValue, std::move(name),
                                   std::move(value));
}

pf::Ref<QVParamFormItem> QVParamFormItem::itemWithName_withFileName_withContentType_withData(
    std::optional<std::string> name, std::optional<std::string> fileName,
    std::optional<std::string> contentType, std::optional<pf::Data> data) {
  return pf::make<QVParamFormItem>(
      &QVParamFormItem::initWithName_withFileName_withContentType_withData, std::move(name),
      std::move(fileName), std::move(contentType), std::move(data));
}

pf::Ref<QVParamFormItem> QVParamFormItem::copy() const {
  // Copies member by member without running an init method, so a new member must be added here too
  // or copies will lose it.
  auto item = pf::make<QVParamFormItem>();
  item->itemStyle_ = itemStyle_;
  item->fieldName_ = fieldName_;
  item->fieldValue_ = fieldValue_;
  item->fieldFileName_ = fieldFileName_;
  item->fieldContentType_ = fieldContentType_;
  item->fieldData_ = fieldData_;  // the bytes never change; sharing them is a copy
  return item;
}

// ---- QVServiceParam ----

bool QVServiceParam::init() {
  method_ = kMethodPost;
  postType_ = kPostURLEncoded;
  return true;
}

pf::Ref<QVServiceParam> QVServiceParam::serviceParamWithBaseURLString_withParameter(
    const std::string& baseURLString, const pf::Dictionary& parameter) {
  auto param = pf::make<QVServiceParam>();
  pf::Dictionary merged = QVDAOHelper::baseParameter();
  // The caller's entries go in last and so win: with a common a=1 and a given a=2, the request
  // carries a=2.
  for (const auto& [key, value] : parameter) merged.set(key, value);
  param->setParameter(merged);
  param->setBaseURLString(baseURLString);
  return param;
}

pf::Ref<QVServiceParam> QVServiceParam::serviceParamWithParameter(const pf::Dictionary& parameter) {
  // The base address is read now and stored in the description, so a later change of it does not
  // reach descriptions already built.
  return serviceParamWithBaseURLString_withParameter(baseHostURLString(), parameter);
}

void QVServiceParam::removeParamKey_parameter(const std::string& name,
                                              const pf::Ref<QVServiceParam>& param) {
  if (!param) return;
  // parameter() gives only a const reference, so the key is removed from a copy, which then
  // replaces the whole dictionary. A name that is absent leaves the contents as they were.
  pf::Dictionary without = param->parameter().copy();
  without.remove(name);
  param->setParameter(without);
}

void QVServiceParam::removeTokenWithParameter(const pf::Ref<QVServiceParam>& param) {
  // The key's name is asked of QVDAOHelper, so it is not spelled out a second time here.
  removeParamKey_parameter(QVDAOHelper::tokenKey(), param);
}

std::string QVServiceParam::baseHostURLString() { return QVDAOHelper::getBaseURLString(); }
