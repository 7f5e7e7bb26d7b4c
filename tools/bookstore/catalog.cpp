/*
 * Maps product ids to the paths and addresses of a book's files, and turns the catalogue's JSON
 * into lookup tables. load() fills what the queries read: the books in file order, an index from
 * product id to position, and one from store identifier to product id. Before a successful load,
 * book() answers null and productForIapIdentifier() nullopt, while the static path helpers need no
 * load. Two cover namings meet here, and coverOfClientName() leads from the client's name to that
 * of the drawn file.
 */
#include "tools/bookstore/catalog.h"

#include <fstream>
#include <sstream>

namespace bookstore {

std::string Catalog::catalogFile(const std::string& seedRoot) { return seedRoot + "/catalog/catalog.json"; }

std::string Catalog::wholePath(const std::string& seedRoot, int64_t productId) {
  return seedRoot + "/catalog/books/" + std::to_string(productId) + ".epub";
}

std::string Catalog::samplePath(const std::string& seedRoot, int64_t productId) {
  return seedRoot + "/catalog/books/" + std::to_string(productId) + "-sample.epub";
}

std::string Catalog::filesRoot(const std::string& seedRoot) { return seedRoot + "/files"; }

std::string Catalog::coverPath(int64_t productId, char sizeLetter) {
  return std::string("/files/covers/cover_") + sizeLetter + "_" + std::to_string(productId) + ".png";
}

std::string Catalog::clientCoverPath(int64_t productId, char sizeLetter) {
  return "/files/covers/" + std::to_string(productId) + "_cover_" + sizeLetter + ".png";
}

std::optional<std::string> Catalog::coverOfClientName(const std::string& relative) {
  static const std::string kFolder = "covers/", kMarker = "_cover_", kPng = ".png";
  if (relative.rfind(kFolder, 0) != 0) return std::nullopt;
  const size_t marker = relative.find(kMarker, kFolder.size());
  // The exact length leaves room for one letter between marker and extension:
  // "covers/10001_cover_c.png" has its marker at 12, and 12 + 7 + 1 + 4 = 24 is its whole size.
  if (marker == std::string::npos || relative.size() != marker + kMarker.size() + 1 + kPng.size() ||
      relative.compare(relative.size() - kPng.size(), kPng.size(), kPng) != 0) {
    return std::nullopt;
  }
  const std::string id = relative.substr(kFolder.size(), marker - kFolder.size());
  // Eighteen digits always fit in an int64_t, so the stoll below cannot throw; the digit check
  // also refuses signs and spaces.
  if (id.empty() || id.size() > 18 || id.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  char letter = relative[marker + kMarker.size()];
  bool drawn = false;
  for (const auto& size : coverSizes()) drawn |= size.letter == letter;
  if (!drawn) {
    if (letter != 'h') return std::nullopt;
    letter = 'g';
  }
  // The result is relative to the files' root like the input, so the prefix coverPath() adds is
  // cut off again: "covers/cover_c_10001.png".
  return coverPath(std::stoll(id), letter).substr(std::string("/files/").size());
}

const std::vector<Catalog::CoverSize>& Catalog::coverSizes() {
  // b the large cover of the detail page, c the list cover, d to g the
  // smaller strips; a the smallest thumbnail.
  static const std::vector<CoverSize> sizes{{'a', 60, 80},   {'b', 300, 400}, {'c', 150, 200}, {'d', 126, 180},
                                            {'e', 112, 160}, {'f', 90, 120},  {'g', 84, 120}};
  return sizes;
}

bool Catalog::load(const std::string& seedRoot, std::string* error) {
  seedRoot_ = seedRoot;
  std::ifstream in(catalogFile(seedRoot), std::ios::binary);
  if (!in) {
    if (error) *error = "no catalogue at " + catalogFile(seedRoot);
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  document_ = json::parse(text.str(), nullptr, false);
  // Text that does not parse gives a discarded value instead of an exception, and that is no
  // object, so it is refused here too.
  if (!document_.is_object() || !document_.contains("books") || !document_["books"].is_array()) {
    if (error) *error = "the catalogue " + catalogFile(seedRoot) + " is not a catalogue";
    return false;
  }
  books_.clear();
  byId_.clear();
  byIapIdentifier_.clear();
  for (const auto& entry : document_["books"]) {
    if (!entry.is_object() || !entry.contains("productId") || !entry["productId"].is_number_integer()) continue;
    Book book;
    book.productId = entry["productId"].get<int64_t>();
    book.bookName = entry.value("bookName", "");
    book.author = entry.value("author", "");
    book.categoryId = entry.value("categoryId", int64_t(0));
    book.free = entry.value("freeBook", 0) == 1;
    book.borrowable = entry.value("isBorrow", 0) == 1;
    for (const auto& id : entry.value("iapProductIds", json::array())) {
      if (id.is_string()) book.iapProductIds.push_back(id.get<std::string>());
    }
    for (const auto& chapter : entry.value("chapters", json::array())) {
      if (chapter.is_object()) book.chapters.push_back({chapter.value("title", ""), chapter.value("text", "")});
    }
    book.record = entry;
    if (byId_.count(book.productId)) continue;
    // The index is the position the book takes in the push_back below. Of entries sharing a
    // product id the first one stays, since later ones are skipped above.
    byId_[book.productId] = books_.size();
    // This reads the book and so must come before the move. An identifier listed under two books
    // ends up with the later one.
    for (const auto& id : book.iapProductIds) byIapIdentifier_[id] = book.productId;
    books_.push_back(std::move(book));
  }
  return true;
}

const Book* Catalog::book(int64_t productId) const {
  const auto it = byId_.find(productId);
  // The pointer goes into books_ and holds only until the next load() clears the vector.
  return it == byId_.end() ? nullptr : &books_[it->second];
}

std::optional<int64_t> Catalog::productForIapIdentifier(const std::string& identifier) const {
  const auto it = byIapIdentifier_.find(identifier);
  if (it == byIapIdentifier_.end()) return std::nullopt;
  return it->second;
}

json Catalog::bookForReply(const Book& book, const std::string& baseURL) const {
  json reply = book.record;
  reply.erase("chapters");
  reply.erase("iapProductIds");
  reply["imgUrl"] = baseURL + coverPath(book.productId, 'c');
  return reply;
}

}  // namespace bookstore
