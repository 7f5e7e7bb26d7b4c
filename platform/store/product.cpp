/*
 * Turns a product into text; description() takes its price from priceText(), so a change to the
 * price format shows in both.
 */
#include "platform/store/product.h"

#include "platform/core/format.h"

namespace pf::store {

std::string Product::priceText() const {
  const std::string amount = pf::format("%.2f", info_.price);
  if (info_.currencyCode == "CNY") return "¥" + amount;
  if (info_.currencyCode == "USD") return "$" + amount;
  return info_.currencyCode + " " + amount;
}

std::string Product::description() const {
  return pf::format("<Product %@ \"%@\" %@>", info_.identifier, info_.title, priceText());
}

}  // namespace pf::store
