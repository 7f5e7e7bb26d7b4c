// pf::ui::BatchUpdate: a set of row (item) and section changes made
// together, as tables and collection views take them.
//
// Deletes and reloads name rows and sections as they were before the batch,
// inserts as they are after it; a reloaded section counts as deleted and
// inserted at the same index. check() compares the batch with the counts
// before and after and names the first disagreement; newPath() tells where a
// row that was there before ends up. Main thread only.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/index_path.h"

namespace pf::ui {

struct BatchUpdate {
  std::vector<IndexPath> insertRows, deleteRows, reloadRows;
  std::vector<int64_t> insertSections, deleteSections, reloadSections;

  bool empty() const {
    return insertRows.empty() && deleteRows.empty() && reloadRows.empty() && insertSections.empty() &&
           deleteSections.empty() && reloadSections.empty();
  }
  // The first way the batch disagrees with the counts of rows per section
  // before and after it; nullopt when it fits.
  std::optional<std::string> check(const std::vector<int64_t>& before, const std::vector<int64_t>& after) const;
  // Where the row at `old` lands; nullopt when it is deleted (or in a
  // deleted or reloaded section).
  std::optional<IndexPath> newPath(const IndexPath& old) const;
  // Whether the row at `old` is reloaded (so it shows a new cell).
  bool reloads(const IndexPath& old) const;

 private:
  std::set<int64_t> deletedSections() const;
  std::set<int64_t> insertedSections() const;
};

}  // namespace pf::ui
