// Searching the reviews community, and the words suggested while typing:
//   searchRelation    key (as typed), pageSize (1 to 50, 10 without one):
//                     the titles, authors and publishers of the catalogue
//                     that hold the key, at data.searchwords as "name" with "count", the
//                     books each word finds; the most found first. The
//                     store's search asks the same, so the count is of books.
//                     An empty key suggests nothing.
//   bookReviewSearch  key, sortType (taken and not used): the reviews whose
//                     title, book name or book author holds the key, newest
//                     first, at most kMaxResults of them in one list
//                     data.bookReviews, each with its book's "isEbook"
// Keys are matched as they are, byte for byte, without trimming: the client
// trims what it searches and sends a suggestion's text as typed.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tools/bookstore/action_support.h"
#include "tools/bookstore/reviews_community.h"

namespace bookstore {
namespace {

constexpr int64_t kDefaultWords = 10;
constexpr int64_t kMaxWords = 50;
constexpr size_t kMaxResults = 20;
constexpr size_t kMaxKeyBytes = 256;

bool holds(const std::string& text, const std::string& key) {
  return !key.empty() && text.find(key) != std::string::npos;
}

// The suggested words for `key`, the most found first, then by the word.
// The texts of a book a search looks at.
std::vector<std::string> searchedTexts(const Book& book) {
  return {book.bookName, book.author, book.record.value("publisher", std::string())};
}

json searchWords(const Catalog& catalog, const std::string& key, size_t limit) {
  std::map<std::string, int64_t> counts;
  for (const Book& book : catalog.books()) {
    for (const std::string& word : searchedTexts(book)) {
      if (holds(word, key)) counts.emplace(word, 0);
    }
  }
  for (auto& [word, count] : counts) {
    for (const Book& book : catalog.books()) {
      const auto texts = searchedTexts(book);
      const std::string& w = word;
      if (std::any_of(texts.begin(), texts.end(), [&w](const std::string& t) { return holds(t, w); })) ++count;
    }
  }
  std::vector<std::pair<std::string, int64_t>> words(counts.begin(), counts.end());
  std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  json list = json::array();
  for (size_t i = 0; i < words.size() && i < limit; ++i) {
    list.push_back({{"name", words[i].first}, {"count", words[i].second}});
  }
  return list;
}

}  // namespace

void registerReviewSearchActions(Bookstore& store, const std::shared_ptr<ReviewsCommunity>& community) {
  store.addAction("searchRelation", [](Bookstore& store, const Call& call) {
    const auto key = call.param("key");
    if (!key || key->size() > kMaxKeyBytes) return badParameter("key");
    int64_t pageSize = kDefaultWords;
    if (call.param("pageSize")) {
      const auto size = integerParam(call, "pageSize", 1, kMaxWords);
      if (!size) return badParameter("pageSize");
      pageSize = *size;
    }
    return ok({{"searchwords", searchWords(store.catalog(), *key, size_t(pageSize))}});
  });

  store.addAction("bookReviewSearch", [community](Bookstore& store, const Call& call) {
    const auto key = call.param("key");
    if (!key || key->empty() || key->size() > kMaxKeyBytes) return badParameter("key");
    ReviewFilter filter;
    filter.keyword = *key;
    std::vector<json> reviews = community->reviewsOf(store, call, filter);
    if (reviews.size() > kMaxResults) reviews.resize(kMaxResults);
    json list = json::array();
    for (json& review : reviews) {
      review["isEbook"] = review.value("ebook", "98");
      list.push_back(std::move(review));
    }
    return ok({{"bookReviews", list}});
  });
}

}  // namespace bookstore
