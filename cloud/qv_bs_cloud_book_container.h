// QVBSCloudBookContainer: the one holder of the cloud shelf's bought and
// borrowed lists. What the shelf needs of it so far: the container itself,
// marking a cloud book not downloaded, and the two list refreshes, which
// record the call (QVStandIn, service "cloud") and send nothing until the
// lists are built. Main thread.
#pragma once

#include <functional>
#include <string>

#include "platform/core/object.h"

class QVBSCloudBookContainer : public pf::Object {
 public:
  using CompletionBlock = std::function<void()>;
  using FailedBlock = std::function<void()>;

  std::string className() const override { return "QVBSCloudBookContainer"; }
  // Made on the first call and kept.
  static pf::Ref<QVBSCloudBookContainer> sharedCloudBookContainer();

  // `fromType`: 0 the shelf asked, else the personal tab. Either block may
  // be nil.
  void updateBuyBookListWithCompletionBlock_failedBlock_fromType(CompletionBlock completion,
                                                                 FailedBlock failed, int fromType);
  void updateBorrowBookListWithCompletionBlock_failedBlock_fromType(CompletionBlock completion,
                                                                    FailedBlock failed, int fromType);
  // Every cloud row of the product (bought and borrowed) becomes not
  // downloaded (state 0).
  void modifyCloudBookToUndownloadStateWithProductID(const std::string& productId);
};
