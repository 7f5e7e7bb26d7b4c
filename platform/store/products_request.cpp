/*
 * Looks products up on the backend's work queue and posts the result to the main loop, where the
 * delegate is told. The worker uses only the backend and its own copy of the identifiers; the
 * flags and the delegate are left to the main thread, so they need no lock.
 */
#include "platform/store/products_request.h"

#include "platform/core/logger.h"
#include "platform/runtime/main_loop.h"

namespace pf::store {

Ref<ProductsResponse> ProductsResponse::fromLookup(const ProductLookup& lookup) {
  auto response = pf::make<ProductsResponse>();
  for (const ProductInfo& info : lookup.products) {
    // initWithInfo() returns false for an empty identifier, and such an entry is left out of the
    // response.
    if (auto product = pf::make<Product>(&Product::initWithInfo, info)) {
      response->products_.push_back(std::move(product));
    }
  }
  response->invalid_ = lookup.invalidIdentifiers;
  return response;
}

bool ProductsRequest::initWithProductIdentifiers(const std::set<std::string>& identifiers) {
  return initWithProductIdentifiers_backend(identifiers, StoreBackend::defaultBackend());
}

bool ProductsRequest::initWithProductIdentifiers_backend(const std::set<std::string>& identifiers,
                                                         const Ref<StoreBackend>& backend) {
  identifiers_ = identifiers;
  backend_ = backend;
  return backend_ != nullptr;
}

void ProductsRequest::start() {
  if (started_) {
    logWarning("pf.store", "a products request was started twice; the second start is ignored");
    return;
  }
  started_ = true;
  // Both closures hold this reference, which keeps the request alive until the answer is
  // delivered.
  const Ref<ProductsRequest> self = this->self<ProductsRequest>();
  // Copying from a set gives the backend sorted identifiers without duplicates.
  const std::vector<std::string> identifiers(identifiers_.begin(), identifiers_.end());
  StoreBackend::workQueue()->async([self, identifiers] {
    Error error;
    std::optional<ProductLookup> lookup = self->backend_->lookUpProducts(identifiers, &error);
    MainLoop::main().post([self, lookup = std::move(lookup), error] {
      // cancel() doesn't interrupt a running lookup; its result is dropped here.
      if (self->cancelled_) return;
      const Ref<ProductsRequestDelegate> delegate = self->delegate_.lock();
      if (!delegate) return;
      if (!lookup) {
        delegate->request_didFailWithError(*self, error);
        return;
      }
      delegate->productsRequest_didReceiveResponse(*self, ProductsResponse::fromLookup(*lookup));
      // The response's handler may have cancelled the request.
      if (!self->cancelled_) delegate->requestDidFinish(*self);
    });
  });
}

}  // namespace pf::store
