// QVBSUserDefaults: the bookshelf's own settings: when the cloud shelf was
// last fetched and which newcomer guides were shown. Every change is written
// to disk at once. Main thread only.
#pragma once

#include <vector>

#include "foundation/qv_settings_table.h"
#include "platform/core/value.h"

class QVBSUserDefaults {
 public:
  enum class Setting { lastGetCloudBookDate, bookShelfNewcomerGuide, stealBookNewcomerGuide };
  static const QVSettingKey& row(Setting setting);
  static const std::vector<QVSettingKey>& settingRows();

  // "" until the cloud shelf hands over a date (in whatever form it keeps).
  static pf::Value lastGetCloudBookDate();
  static void setLastGetCloudBookDate(const pf::Value& date);

  // YES once the shelf's newcomer guide was shown.
  static bool isShowBookShelfNewcomerGuide();
  static void setHasShowBookShelfNewcomerGuide();
  static void setHasNotShowBookShelfNewcomerGuide();
  // The same for the take-a-book guide of the people-nearby shelf.
  static bool isShowStealBookNewcomerGuide();
  static void setHasShowStealBookNewcomerGuide();
  static void setHasNotShowStealBookNewcomerGuide();
  // Both guides back to not shown.
  static void resetAllBookShelfNewcomerGuide();
};
