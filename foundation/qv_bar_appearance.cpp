/*
 * Creates the navigation bars' shared appearance on first request and hands out the same instance
 * afterwards.
 */
#include "foundation/qv_bar_appearance.h"

#include "platform/core/singleton.h"

pf::Ref<QVBarAppearance> QVBarAppearance::navigationBarAppearance() {
  return pf::Singleton::shared<QVBarAppearance>(kNavigationBarSharedName,
                                                [] { return pf::make<QVBarAppearance>(); });
}
