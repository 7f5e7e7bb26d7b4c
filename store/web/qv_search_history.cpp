/*
 * Keeps search words, newest first, as a plist array in the documents directory. Writes and loads
 * share one serial queue: write returns at once, while load waits its turn and so sees the writes
 * queued before it. added touches no file; its caller passes the result to write.
 */
#include "store/web/qv_search_history.h"

#include <algorithm>

#include "foundation/qv_functions.h"
#include "platform/core/logger.h"
#include "platform/core/plist.h"
#include "platform/core/value.h"
#include "platform/runtime/dispatch_queue.h"

namespace qv_search_history {
namespace {

constexpr const char* kLog = "QVSearchHistory";

const pf::Ref<pf::DispatchQueue>& queue() {
  // Lives as long as the process: a write may still be queued at exit.
  static const auto* q = new pf::Ref<pf::DispatchQueue>(pf::DispatchQueue::createSerial("search history"));
  return *q;
}

}  // namespace

std::string filePath() { return QVDocumentsPath(kFileName); }

std::vector<pf::String> added(std::vector<pf::String> words, const pf::String& word) {
  if (word.isEmpty()) return words;
  // Equal words go before the insert, so typing b over a, b, c gives b, a, c. Past kMaxWords the
  // oldest drop off.
  words.erase(std::remove(words.begin(), words.end(), word), words.end());
  words.insert(words.begin(), word);
  if (words.size() > kMaxWords) words.resize(kMaxWords);
  return words;
}

void write(std::vector<pf::String> words) {
  std::string path = filePath();
  queue()->async([words = std::move(words), path = std::move(path)] {
    pf::Array array;
    for (const pf::String& w : words) array.add(pf::Value(w));
    pf::Error error;
    if (!pf::plist::writeToFile(pf::Value(std::move(array)), path, &error)) {
      pf::logWarning(kLog, "the history was not written: %@", error.message);
    }
  });
}

std::vector<pf::String> load() {
  const std::string path = filePath();
  std::vector<pf::String> words;
  queue()->sync([&] {
    const pf::Value value = pf::plist::readFile(path);
    const pf::Array* array = value.array();
    // A file that holds no array gives an empty list; items that are not strings are skipped and
    // do not count towards kMaxWords.
    if (array == nullptr) return;
    for (const pf::Value& item : *array) {
      if (words.size() >= kMaxWords) break;
      if (const pf::String* text = item.string()) words.push_back(*text);
    }
  });
  return words;
}

}  // namespace qv_search_history
