// The store search's history: "searchHistory.arr" in the Documents folder, a
// property-list array of the words searched, newest first, each once (exact
// text, case and spaces included), at most kMaxWords.
//
// Writes go to one serial queue, in the order they were asked for, each with
// its own copy of the list; a load runs on that queue too, so it sees every
// write asked for before it. The list functions are pure. Any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/core/pf_string.h"

namespace qv_search_history {

inline constexpr const char* kFileName = "searchHistory.arr";
inline constexpr size_t kMaxWords = 10;

std::string filePath();

// `word` moved (or put) to the front; the oldest dropped past kMaxWords. A
// nil or empty word leaves the list as it is.
std::vector<pf::String> added(std::vector<pf::String> words, const pf::String& word);

// Queues the writing of `words`, atomically; returns at once.
void write(std::vector<pf::String> words);
// The file's words once the writes queued before have run: the texts of the
// array, the first kMaxWords; empty for a missing or unreadable file or one
// that holds no array.
std::vector<pf::String> load();

}  // namespace qv_search_history
