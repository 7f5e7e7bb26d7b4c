/*
 * Registers the book class under QVBSCloudBook, exposing only isSync as its own property.
 */
#include "cloud/qv_app_store_book.h"

#include "platform/core/class_registry.h"

void QVAppStoreBook::registerClass() {
  pf::ClassBuilder<QVAppStoreBook, QVBSCloudBook>("QVAppStoreBook")
      .property("isSync", &QVAppStoreBook::isSync, &QVAppStoreBook::setIsSync)
      .commit();
}
