// QVAppStoreBook: a cloud book as the App Store purchases screen lists it,
// with whether the purchase is already bound to an account. Made from the
// store's list for that screen only and never written to a table (nothing
// registers a table for it).
#pragma once

#include "model/qv_cloud_book.h"

class QVAppStoreBook : public QVBSCloudBook {
 public:
  std::string className() const override { return "QVAppStoreBook"; }
  static void registerClass();

  // The server's "isIapSynced".
  QV_RECORD_PROPERTY(bool, isSync, setIsSync);
};
