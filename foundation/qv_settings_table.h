// The machinery behind the settings hubs (QVGlobal, QVBSUserDefaults): each
// setting is one row of a table naming its user-defaults key, its kind, what
// it answers before it was ever written, and whether a change goes to disk at
// once. The accessors read and write through the row, so a key is spelled in
// one place only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/value.h"

enum class QVSettingKind { Bool, Integer, Float, Text, Object };

struct QVSettingKey {
  const char* key;
  QVSettingKind kind;
  pf::Value fresh;  // the answer for a key never written
  bool atOnce;      // a change is written to disk right after it is stored
};

// The C++ type a setting of each kind is read and written as: NSInteger is
// 64 bits, text may be nil.
template <QVSettingKind K> struct QVSettingType;
template <> struct QVSettingType<QVSettingKind::Bool> { using type = bool; };
template <> struct QVSettingType<QVSettingKind::Integer> { using type = int64_t; };
template <> struct QVSettingType<QVSettingKind::Float> { using type = float; };
template <> struct QVSettingType<QVSettingKind::Text> { using type = std::optional<std::string>; };
template <> struct QVSettingType<QVSettingKind::Object> { using type = pf::Value; };

namespace qv_settings {

// The stored value of the row's key, or the row's fresh answer when the key
// was never written (or was removed).
pf::Value storedOrFresh(const QVSettingKey& row);
// Stores the value (nil removes the key) and writes at once when the row says so.
void store(const QVSettingKey& row, const pf::Value& value);

bool readBool(const QVSettingKey& row);
int64_t readInteger(const QVSettingKey& row);
float readFloat(const QVSettingKey& row);
// Text values, and numbers as their text; nullopt for nil and other kinds.
std::optional<std::string> readText(const QVSettingKey& row);
inline pf::Value readObject(const QVSettingKey& row) { return storedOrFresh(row); }

template <QVSettingKind K>
typename QVSettingType<K>::type read(const QVSettingKey& row) {
  if constexpr (K == QVSettingKind::Bool)
    return readBool(row);
  else if constexpr (K == QVSettingKind::Integer)
    return readInteger(row);
  else if constexpr (K == QVSettingKind::Float)
    return readFloat(row);
  else if constexpr (K == QVSettingKind::Text)
    return readText(row);
  else
    return readObject(row);
}

template <QVSettingKind K>
void write(const QVSettingKey& row, const typename QVSettingType<K>::type& value) {
  if constexpr (K == QVSettingKind::Text)
    store(row, value ? pf::Value(*value) : pf::Value());
  else
    store(row, pf::Value(value));
}

}  // namespace qv_settings
