// Products the store sells, as the catalogue describes them.
#pragma once

#include <string>

#include "platform/core/object.h"

namespace pf::store {

// One entry of a catalogue: a plain value, safe to copy between threads.
struct ProductInfo {
  std::string identifier;
  std::string title;
  std::string description;
  double price = 0;
  std::string currencyCode = "CNY";  // ISO 4217
};

// A product offered by the store. Immutable once made, so it may be shared
// with any thread.
class Product : public Object {
 public:
  bool initWithInfo(const ProductInfo& info) {
    info_ = info;
    return !info.identifier.empty();
  }
  std::string className() const override { return "Product"; }
  std::string description() const override;

  const std::string& productIdentifier() const { return info_.identifier; }
  const std::string& localizedTitle() const { return info_.title; }
  const std::string& localizedDescription() const { return info_.description; }
  double price() const { return info_.price; }
  const std::string& currencyCode() const { return info_.currencyCode; }
  // The price as a person reads it, with two decimals: "¥6.00", "$0.99",
  // or the currency code first for others ("EUR 2.50").
  std::string priceText() const;
  const ProductInfo& info() const { return info_; }

 private:
  ProductInfo info_;
};

}  // namespace pf::store
