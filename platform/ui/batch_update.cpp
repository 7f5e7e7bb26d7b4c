/*
 * Does the index arithmetic for a batch of row and section changes. The lists are first turned
 * into sets, which sorts them and folds duplicates, and shift() then carries an old index across
 * the deletes and inserts, for sections and rows alike. check() tests ranges and totals against
 * the counts, while newPath() tests no range itself, so a batch should pass check() before its
 * paths are used.
 */
#include "platform/ui/batch_update.h"

#include <algorithm>
#include <iterator>

namespace pf::ui {

namespace {

// Where an old index lands once `deleted` (old indices) are gone and
// `inserted` (new indices) are in; nullopt when it was deleted.
std::optional<int64_t> shift(int64_t old, const std::set<int64_t>& deleted, const std::set<int64_t>& inserted) {
  if (deleted.count(old) != 0) return std::nullopt;
  // Dropping the deleted indices below `old` gives its place before the inserts. Example: old 3,
  // deleted {1}, inserted {0, 2} gives k = 2, then 3 after insert 0, then 4 after insert 2.
  int64_t k = old - static_cast<int64_t>(std::distance(deleted.begin(), deleted.lower_bound(old)));
  // The set is walked in ascending order, so k already counts the lower inserts when the next new
  // index is compared with it.
  for (int64_t i : inserted) {
    if (i <= k) ++k;
  }
  return k;
}

bool outside(const IndexPath& ip, const std::vector<int64_t>& counts) {
  return ip.section < 0 || ip.section >= static_cast<int64_t>(counts.size()) || ip.row < 0 ||
         ip.row >= counts[static_cast<size_t>(ip.section)];
}

}  // namespace

std::set<int64_t> BatchUpdate::deletedSections() const {
  std::set<int64_t> out(deleteSections.begin(), deleteSections.end());
  out.insert(reloadSections.begin(), reloadSections.end());
  return out;
}

std::set<int64_t> BatchUpdate::insertedSections() const {
  std::set<int64_t> out(insertSections.begin(), insertSections.end());
  out.insert(reloadSections.begin(), reloadSections.end());
  return out;
}

std::optional<std::string> BatchUpdate::check(const std::vector<int64_t>& before,
                                               const std::vector<int64_t>& after) const {
  const int64_t oldN = static_cast<int64_t>(before.size()), newN = static_cast<int64_t>(after.size());
  const auto delSec = deletedSections(), insSec = insertedSections();
  for (int64_t s : delSec) {
    if (s < 0 || s >= oldN) return "deletes section " + std::to_string(s) + " of " + std::to_string(oldN);
  }
  for (int64_t s : insSec) {
    if (s < 0 || s >= newN) return "inserts section " + std::to_string(s) + " of " + std::to_string(newN);
  }
  // A reloaded section is in both sets and cancels out here.
  if (oldN - static_cast<int64_t>(delSec.size()) + static_cast<int64_t>(insSec.size()) != newN) {
    return "section count " + std::to_string(newN) + " after " + std::to_string(oldN) + " with " +
           std::to_string(delSec.size()) + " deleted and " + std::to_string(insSec.size()) + " inserted";
  }
  const std::set<IndexPath> deleted(deleteRows.begin(), deleteRows.end());
  const std::set<IndexPath> inserted(insertRows.begin(), insertRows.end());
  for (const auto& ip : deleted) {
    if (outside(ip, before)) return "deletes row " + describe(ip) + ", which did not exist";
  }
  for (const auto& ip : reloadRows) {
    if (outside(ip, before)) return "reloads row " + describe(ip) + ", which did not exist";
  }
  for (const auto& ip : inserted) {
    if (outside(ip, after)) return "inserts row " + describe(ip) + ", which does not exist after the update";
  }
  for (int64_t s = 0; s < oldN; ++s) {
    const auto ns = shift(s, delSec, insSec);
    // A section that was removed has no rows to compare, and the bound guards the index into
    // `after`.
    if (!ns || *ns >= newN) continue;
    int64_t expected = before[static_cast<size_t>(s)];
    // Deletes are matched by the old section index, inserts by the new one. Example: 3 rows
    // before, one deleted and two inserted give 4.
    for (const auto& ip : deleted) expected -= ip.section == s ? 1 : 0;
    for (const auto& ip : inserted) expected += ip.section == *ns ? 1 : 0;
    const int64_t got = after[static_cast<size_t>(*ns)];
    if (got != expected) {
      return "section " + std::to_string(*ns) + " has " + std::to_string(got) + " rows, the update leaves " +
             std::to_string(expected);
    }
  }
  return std::nullopt;
}

// The section is resolved first because inserted rows are named in the new section's numbering.
// Reloaded rows still get a path; callers ask reloads() to tell them apart.
std::optional<IndexPath> BatchUpdate::newPath(const IndexPath& old) const {
  const auto section = shift(old.section, deletedSections(), insertedSections());
  if (!section) return std::nullopt;
  std::set<int64_t> delRows, insRows;
  for (const auto& ip : deleteRows) {
    if (ip.section == old.section) delRows.insert(ip.row);
  }
  for (const auto& ip : insertRows) {
    if (ip.section == *section) insRows.insert(ip.row);
  }
  const auto row = shift(old.row, delRows, insRows);
  if (!row) return std::nullopt;
  return IndexPath{*section, *row};
}

bool BatchUpdate::reloads(const IndexPath& old) const {
  return std::find(reloadRows.begin(), reloadRows.end(), old) != reloadRows.end();
}

}  // namespace pf::ui
