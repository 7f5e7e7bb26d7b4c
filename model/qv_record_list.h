// Rows of the mapping layer as records of one class.
#pragma once

#include <optional>
#include <vector>

#include "model/qv_db_helper.h"
#include "platform/core/object.h"

// The records of `records` that are a T, in order; nullopt stays nullopt (a
// failed query is not an empty one).
template <class T>
std::optional<std::vector<pf::Ref<T>>> qvRecordsOf(std::optional<QVDBHelper::Records> records) {
  if (!records) return std::nullopt;
  std::vector<pf::Ref<T>> out;
  out.reserve(records->size());
  for (auto& r : *records) {
    if (auto t = pf::cast<T>(r)) out.push_back(std::move(t));
  }
  return out;
}
