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
  if (row.atOnce)
    defaults->synchronize();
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
