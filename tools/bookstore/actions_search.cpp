// The store search's page data, under the web-page folder:
//   store/hotwords   {"words": [text]}: the words the hot-words page shows,
//                    at most kMaxWords: the catalogue's authors and titles in
//                    turn, each once, in catalogue order.
// The words suggested while typing are "searchRelation" (actions_reviews_
// search.cpp), which the store's search and the review search share.
#include <set>
#include <string>

#include "tools/bookstore/action_support.h"

namespace bookstore {
namespace {

constexpr size_t kMaxWords = 10;

Reply hotWords(Bookstore& store, const Call&) {
  json words = json::array();
  std::set<std::string> seen;
  auto add = [&](const std::string& word) {
    if (!word.empty() && words.size() < kMaxWords && seen.insert(word).second) words.push_back(word);
  };
  for (const Book& book : store.catalog().books()) {
    add(book.author);
    add(book.bookName);
  }
  Reply reply;
  reply.body = json{{"words", words}}.dump();
  return reply;
}

}  // namespace

void registerSearchActions(Bookstore& store) {
  store.addPage("GET", std::string(Bookstore::kH5Path) + "/store/hotwords", hotWords);
}

}  // namespace bookstore
