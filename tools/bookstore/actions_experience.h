// The account's reading experience as the bookstore keeps it
// (actions_experience.cpp), and what tests and the demo set of it.
#pragma once

#include <cstdint>

#include "tools/bookstore/bookstore.h"

namespace bookstore {

// The demo's reader (the account the application's tour logs in with): the
// one account with a seeded history. Every other account starts without
// one.
inline constexpr const char* kSeededHistoryReader = "tour-reader";

// Replaces the account's own entries (a JSON array of {"recordTime" (ms),
// "type", "remarks"}); an empty array leaves only what the account's
// purchases and synced marks add. Until set or first asked, the demo reader
// has the seeded history and every other account none.
void setExperienceEntries(Bookstore& store, int64_t accountId, const json& entries);
// Adds entries to the account's own (the demo reader's seeded history
// first, when none were kept yet).
void addExperienceEntries(Bookstore& store, int64_t accountId, const json& entries);

}  // namespace bookstore
