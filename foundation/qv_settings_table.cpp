#include "foundation/qv_settings_table.h"

#include "platform/system/user_defaults.h"

namespace qv_settings {

pf::Value storedOrFresh(const QVSettingKey& row) {
  pf::Value stored = pf::UserDefaults::standardUserDefaults()->objectForKey(row.key);
  return stored.isNil() ? row.fresh : stored;
}

void store(const QVSettingKey& row, const pf::Value& value) {
  const pf::Ref<pf::UserDefaults> defaults = pf::UserDefaults::standardUserDefaults();
  defaults->setObject(value, row.key);
  // Written right away, but not by the caller: the sort mode, say, is set
  // from a tap, and the file's sync would hold that frame.
  if (row.atOnce)
    defaults->synchronizeInBackground();
}

bool readBool(const QVSettingKey& row) { return storedOrFresh(row).boolValue(); }
int64_t readInteger(const QVSettingKey& row) { return storedOrFresh(row).integerValue(); }
float readFloat(const QVSettingKey& row) { return storedOrFresh(row).floatValue(); }

std::optional<std::string> readText(const QVSettingKey& row) {
  const pf::Value value = storedOrFresh(row);
  if (value.string() || value.isNumber())
    return value.stringValue().utf8();
  return std::nullopt;
}

}  // namespace qv_settings
