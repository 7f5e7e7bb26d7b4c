// QVShopCartData: the local shopping cart as one archivable record, a map
// from a store book's product id to the book's stored information. The cart
// file keeps one of these under "CDData" (see QVUtility).
#pragma once

#include <string>
#include <vector>

#include "platform/core/keyed_archiver.h"
#include "platform/core/object.h"
#include "platform/core/value.h"

class QVShopCartData : public pf::Object, public pf::Coding {
 public:
  std::string className() const override { return "QVShopCartData"; }

  // A record holding a mutable copy of `dictionary`.
  bool initPropertiesWithDictionary(const pf::Dictionary& dictionary);
  // A record of the values under the keys (the shorter list decides).
  bool initPropertiesWithValues_forKeys(const std::vector<pf::Value>& values,
                                        const std::vector<std::string>& keys);

  // The dictionary is shared: changes through it change the record.
  const pf::Dictionary& properties() const { return properties_; }
  void setProperties(const pf::Dictionary& properties) { properties_ = properties; }

  // The properties go under "CDProperties"; an archive whose entry is no
  // dictionary reads as an empty cart.
  void encodeWithCoder(pf::KeyedArchiver& coder) const override;
  bool initWithCoder(pf::KeyedUnarchiver& coder);

  // Makes the record decodable; called before a cart file is read.
  static void registerCodingClass();

 private:
  pf::Dictionary properties_;
};

namespace NSString_BuildCover {
// The cover address of a store book from its product id: the number n the
// text starts with (32 bits, saturated) picks image host n mod 10 and the
// folders n mod 99 and n mod 37 (all taken as non-negative), then
// "<productId>_cover_c_epub.jpg", the id percent-encoded.
std::string buildCoverImageWithProductId(const std::string& productId);
}  // namespace NSString_BuildCover
