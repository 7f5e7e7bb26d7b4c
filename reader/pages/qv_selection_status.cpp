/*
 * Keeps one process-wide query, created on first use so that registering works even during static
 * initialisation.
 */
#include "reader/pages/qv_selection_status.h"

#include <utility>

namespace {

std::function<int()>& query() {
  static std::function<int()> q;
  return q;
}

}  // namespace

int QVSelectionStatus::status() {
  const auto& q = query();
  return q ? q() : 0;
}

void QVSelectionStatus::registerStatusQuery(std::function<int()> q) { query() = std::move(q); }
