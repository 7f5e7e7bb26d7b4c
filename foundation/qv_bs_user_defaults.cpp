/*
 * Describes each bookshelf setting by a row in one table and serves reads and writes by passing
 * the matching row to the qv_settings functions. A Setting's value is its row's index, so the
 * enumeration and the table have to change together.
 */
#include "foundation/qv_bs_user_defaults.h"

// The table is built by the first call and kept, so the references that row hands out stay valid.
const std::vector<QVSettingKey>& QVBSUserDefaults::settingRows() {
  // In the order of Setting.
  static const std::vector<QVSettingKey> rows = {
      {"bsLastGetCloudBookDateKey", QVSettingKind::Object, pf::Value(""), true},
      {"showBookShelfNewComerGuideKey", QVSettingKind::Bool, pf::Value(false), true},
      {"showStealBookNewcomerGuideKey", QVSettingKind::Bool, pf::Value(false), true},
  };
  return rows;
}

const QVSettingKey& QVBSUserDefaults::row(Setting setting) {
  // The index is used unchecked, so each Setting needs its row: bookShelfNewcomerGuide has the
  // value 1 and picks the second one.
  return settingRows()[static_cast<size_t>(setting)];
}

pf::Value QVBSUserDefaults::lastGetCloudBookDate() {
  return qv_settings::readObject(row(Setting::lastGetCloudBookDate));
}
void QVBSUserDefaults::setLastGetCloudBookDate(const pf::Value& date) {
  qv_settings::store(row(Setting::lastGetCloudBookDate), date);
}

bool QVBSUserDefaults::isShowBookShelfNewcomerGuide() {
  return qv_settings::readBool(row(Setting::bookShelfNewcomerGuide));
}
void QVBSUserDefaults::setHasShowBookShelfNewcomerGuide() {
  qv_settings::store(row(Setting::bookShelfNewcomerGuide), pf::Value(true));
}
void QVBSUserDefaults::setHasNotShowBookShelfNewcomerGuide() {
  qv_settings::store(row(Setting::bookShelfNewcomerGuide), pf::Value(false));
}

bool QVBSUserDefaults::isShowStealBookNewcomerGuide() {
  return qv_settings::readBool(row(Setting::stealBookNewcomerGuide));
}
void QVBSUserDefaults::setHasShowStealBookNewcomerGuide() {
  qv_settings::store(row(Setting::stealBookNewcomerGuide), pf::Value(true));
}
void QVBSUserDefaults::setHasNotShowStealBookNewcomerGuide() {
  qv_settings::store(row(Setting::stealBookNewcomerGuide), pf::Value(false));
}

void QVBSUserDefaults::resetAllBookShelfNewcomerGuide() {
  // Each guide is stored by a call of its own, so a guide added to the table needs a line here
  // too.
  setHasNotShowBookShelfNewcomerGuide();
  setHasNotShowStealBookNewcomerGuide();
}
