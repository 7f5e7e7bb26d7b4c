// The click records the reflowable screen writes for the usage log: the
// action and the time of the click in whole seconds since 1970.
#pragma once

#include "app/screens/qv_navigation.h"
#include "platform/core/format.h"
#include "platform/core/value.h"

namespace reader_screen {

inline void saveClickAction(const char* action) {
  const auto seconds = static_cast<long>(pf::Date::now().timeIntervalSince1970());
  QVNavigation::saveQVClickDataDic(pf::Dictionary{
      {"action", pf::String(action)}, {"operateTime", pf::String(pf::format("%ld", seconds))}});
}

}  // namespace reader_screen
