// The store's book records as the store's list replies give them. Every field
// is a text or a number; QVDBBook adds the fields of the detailed book reply
// (its `price` is a number where QVBook's is a text).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/qv_object.h"

class QVBook : public QVObject {
 public:
  std::string className() const override { return "QVBook"; }
  // The reply key "id" fills productDbId and is exported again under "id".
  std::string propertyNameFromDictionaryKey(std::string_view key) const override;
  std::string dictionaryKeyFromPropertyName(std::string_view name) const override;
  std::vector<std::string> objectPrimaryKeys() const override { return {"productId"}; }

  static void registerClass();

  // Fields, in the order the class registry lists them.
  pf::Value productDbId_;
  pf::Value productId_;
  pf::Value cover_;
  pf::Value bookName_;
  pf::Value honor_;
  pf::Value commentCount_;
  pf::Value author_;
  pf::Value publishDate_;
  pf::Value publisher_;
  pf::Value desc_;
  pf::Value isbn_;
  pf::Value paperBookPrice_;
  pf::Value iosPrice_;
  pf::Value allReadingState_;
  pf::Value testReadingState_;
  pf::Value buyingState_;
  pf::Value fullEpubSize_;
  pf::Value freeEpubSize_;
  pf::Value freeBook_;
  pf::Value categoryName_;
  pf::Value categoryId_;
  pf::Value editorRecommend_;
  pf::Value price_;
  pf::Value saleQutity_;
  pf::Value riseNum_;
  pf::Value commentQutity_;
  pf::Value imgUrl_;
  pf::Value isBorrow_;
};

class QVDBBook : public QVBook {
 public:
  std::string className() const override { return "QVDBBook"; }
  static void registerClass();

  pf::Value categories_;
  pf::Value category_;
  pf::Value categoryType_;
  pf::Value createdTime_;
  pf::Value fileType_;
  pf::Value firstPromoModel_;
  pf::Value freeFileSize_;
  pf::Value fullFileSize_;
  pf::Value isFullbook_;
  pf::Value isReadBook_;
  pf::Value language_;
  pf::Value mainCategory_;
  pf::Value paperProductId_;
  pf::Value dbPrice_;
  pf::Value promoPicUrl_;
  pf::Value salePrice_;
  pf::Value translator_;
  pf::Value uid_;
  pf::Value vendorId_;
  pf::Value appropriateForAge_;
};
