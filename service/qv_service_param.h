// QVServiceParam: one request of the service path (address, parameters,
// method, body format), and QVParamFormItem, one field of a form body.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/data.h"
#include "platform/core/object.h"
#include "platform/core/value.h"

class QVParamFormItem : public pf::Object {
 public:
  enum Style : int32_t { kValueField = 0, kFileField = 1 };

  std::string className() const override { return "QVParamFormItem"; }
  // A value field; a missing value leaves the field as it was.
  bool initWithName_withValue(std::optional<std::string> name, std::optional<std::string> value);
  // A file field.
  bool initWithName_withFileName_withContentType_withData(std::optional<std::string> name,
                                                          std::optional<std::string> fileName,
                                                          std::optional<std::string> contentType,
                                                          std::optional<pf::Data> data);
  static pf::Ref<QVParamFormItem> itemWithName_withValue(std::optional<std::string> name,
                                                         std::optional<std::string> value);
  static pf::Ref<QVParamFormItem> itemWithName_withFileName_withContentType_withData(
      std::optional<std::string> name, std::optional<std::string> fileName,
      std::optional<std::string> contentType, std::optional<pf::Data> data);
  pf::Ref<QVParamFormItem> copy() const;

  int32_t itemStyle() const { return itemStyle_; }
  const std::string& fieldName() const { return fieldName_; }
  const std::string& fieldValue() const { return fieldValue_; }
  const std::string& fieldFileName() const { return fieldFileName_; }
  const std::string& fieldContentType() const { return fieldContentType_; }
  const pf::Data& fieldData() const { return fieldData_; }

 private:
  int32_t itemStyle_ = kValueField;
  std::string fieldName_;
  std::string fieldValue_;
  std::string fieldFileName_;
  std::string fieldContentType_;
  pf::Data fieldData_;
};

class QVServiceParam : public pf::Object {
 public:
  static constexpr uint32_t kMethodPost = 1;
  static constexpr int32_t kPostURLEncoded = 0;
  static constexpr int32_t kPostMultipart = 1;

  std::string className() const override { return "QVServiceParam"; }
  // A POST with a URL-encoded body.
  bool init() override;

  // The common parameters overlaid with `parameter` (a given value replaces
  // a common one of the same name).
  static pf::Ref<QVServiceParam> serviceParamWithBaseURLString_withParameter(
      const std::string& baseURLString, const pf::Dictionary& parameter);
  // The same for the service's base address.
  static pf::Ref<QVServiceParam> serviceParamWithParameter(const pf::Dictionary& parameter);
  // Replaces the description's parameters by a copy without `name`.
  static void removeParamKey_parameter(const std::string& name,
                                       const pf::Ref<QVServiceParam>& param);
  static void removeTokenWithParameter(const pf::Ref<QVServiceParam>& param);
  static std::string baseHostURLString();

  // 1 sends a POST, anything else a GET.
  uint32_t method() const { return method_; }
  void setMethod(uint32_t method) { method_ = method; }
  // Name -> text, number or QVParamFormItem.
  const pf::Dictionary& parameter() const { return parameter_; }
  void setParameter(pf::Dictionary parameter) { parameter_ = std::move(parameter); }
  const std::string& baseURLString() const { return baseURLString_; }
  void setBaseURLString(std::string url) { baseURLString_ = std::move(url); }
  // 0 URL-encoded, 1 multipart (a file field makes it multipart anyway).
  int32_t postType() const { return postType_; }
  void setPostType(int32_t type) { postType_ = type; }

 private:
  uint32_t method_ = kMethodPost;
  pf::Dictionary parameter_;
  std::string baseURLString_;
  int32_t postType_ = kPostURLEncoded;
};
