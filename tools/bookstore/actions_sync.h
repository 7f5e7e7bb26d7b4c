// The sync of reading position, bookmarks and notes, as the bookstore keeps
// it per account and book (actions_sync.cpp), and the switches tests turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/bookstore/bookstore.h"

namespace bookstore {

// Seconds the sync's clock runs ahead of the real one (0: none), as a
// server with a wrong clock would stamp its versions.
void setSyncClockAhead(Bookstore& store, double seconds);
// The next reply of the sync action `action` has its data changed by
// `edit` after the action did its work (a server answering in a shape the
// client must refuse).
void editNextSyncReply(Bookstore& store, const std::string& action, std::function<void(json& data)> edit);
// Mark uploads applied so far; waitForSyncUploads blocks until there are
// `count` or `seconds` pass (false then).
size_t syncUploadsApplied(Bookstore& store);
bool waitForSyncUploads(Bookstore& store, size_t count, double seconds);
// Gives the account `count` notes in the book, one change of a version as
// another device's upload would (chapters of 100 notes); the new version.
// The account's synced state of the book, as one JSON object: "version"
// (the book's version now) and "marks", by place, each with "bookmark",
// "form" (the mark as last stored, its "modifyTime" the version of that
// change), "stamp" (that version) and "added" (the version that first
// stored it; absent in states kept before it was recorded).
json syncedState(Bookstore& store, int64_t accountId, int64_t productId);
int64_t seedSyncNotes(Bookstore& store, int64_t accountId, int64_t productId, int count);
// The account's synced notes and underlines now, over all its books.
size_t syncedNoteCount(Bookstore& store, int64_t accountId);
// The ids of the accounts that have synced state of any book.
std::vector<int64_t> accountsWithSyncedState(Bookstore& store);

}  // namespace bookstore
