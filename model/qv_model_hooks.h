// What the model asks of the subsystems built above it.
//
// The model sits below the cloud shelf and the personal center, so it never
// calls them directly: each call goes through a hook that the application
// sets at start-up. Until then (and in tools and tests) the defaults do the
// part of the work the model's own callers rely on.
//
// Hooks are read and set under one lock, so the sync queue may fire a hook
// while the main thread installs another one.
#pragma once

#include <functional>
#include <string>

namespace QVModelHooks {

using ProductIdHook = std::function<void(const std::string& productId)>;

// Asks the sync manager to forget the version time of a book's marks, so the
// next download of marks fetches them all. Called after every mark of the
// book was deleted. Default: removes "Sync:" + product id from the sync
// state of every account (QVSyncState), where the sync manager keeps that
// time, and from the user defaults, where earlier releases kept it.
void resetSyncVersionTimeForBook(const std::string& productId);
// Null puts the default back.
void setResetSyncVersionTimeForBook(ProductIdHook hook);

// The name under which the sync manager keeps a book's version time.
std::string syncVersionTimeKey(const std::string& productId);

}  // namespace QVModelHooks
