// pf::store::ProductsRequest: asks the store which of some products it sells.
//
// Main thread: start() returns at once; the delegate (held weakly) hears the
// answer later, on the main thread: the response and then the finish, or a
// failure alone. A started request keeps itself alive until it has answered,
// so the caller need not hold it; after cancel() it says nothing more.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/object.h"
#include "platform/store/product.h"
#include "platform/store/store_backend.h"

namespace pf::store {

class ProductsRequest;

class ProductsResponse : public Object {
 public:
  std::string className() const override { return "ProductsResponse"; }
  // In the order of the request's identifiers.
  const std::vector<Ref<Product>>& products() const { return products_; }
  const std::vector<std::string>& invalidProductIdentifiers() const { return invalid_; }

  static Ref<ProductsResponse> fromLookup(const ProductLookup& lookup);

 private:
  std::vector<Ref<Product>> products_;
  std::vector<std::string> invalid_;
};

class ProductsRequestDelegate : public Object {
 public:
  virtual void productsRequest_didReceiveResponse(ProductsRequest& request,
                                                  const Ref<ProductsResponse>& response) = 0;
  virtual void request_didFailWithError(ProductsRequest& request, const Error& error) {}
  virtual void requestDidFinish(ProductsRequest& request) {}
};

class ProductsRequest : public Object {
 public:
  // Asks the default backend (StoreBackend::defaultBackend()).
  bool initWithProductIdentifiers(const std::set<std::string>& identifiers);
  bool initWithProductIdentifiers_backend(const std::set<std::string>& identifiers,
                                          const Ref<StoreBackend>& backend);
  std::string className() const override { return "ProductsRequest"; }

  Weak<ProductsRequestDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<ProductsRequestDelegate>& delegate) { delegate_ = delegate; }
  const std::set<std::string>& productIdentifiers() const { return identifiers_; }

  // Main thread. A second start is ignored.
  void start();
  void cancel() { cancelled_ = true; }

 private:
  std::set<std::string> identifiers_;
  Ref<StoreBackend> backend_;
  Weak<ProductsRequestDelegate> delegate_;
  bool started_ = false;    // main thread
  bool cancelled_ = false;  // main thread
};

}  // namespace pf::store
