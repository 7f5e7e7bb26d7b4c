// Catalog: the books the bookstore sells, lends and gives away, read from
// <seed>/catalog/catalog.json (written by the seed on first start).
//
// The file holds "books" (each a record in the fields the replies send:
// productId, bookName, author, publisher, price and iosPrice in fen,
// freeBook, isBorrow, categoryId, ...; plus "iapProductIds", the store's
// product identifiers of the book, and "chapters", each a title and a text
// file beside the catalogue), "categories", "columns", "rankings",
// "reviews" (readers'), "starReviews" (well-known readers', each with its
// score; the reviews community takes them into its one table), "blocks"
// (announcement texts by code) and "publicMessages".
// Each book's whole EPUB and sample lie in <seed>/catalog/books/; covers,
// TXT and PDF copies in <seed>/files/, served under /files/.
//
// Read once at start and never changed, so any thread may read it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bookstore {

using json = nlohmann::json;

struct Chapter {
  std::string title;
  std::string textFile;  // relative to the catalogue's folder
};

struct Book {
  int64_t productId = 0;
  std::string bookName;
  std::string author;
  int64_t categoryId = 0;
  bool free = false;
  bool borrowable = false;
  std::vector<std::string> iapProductIds;
  std::vector<Chapter> chapters;
  json record;  // the catalogue's entry as it is
};

class Catalog {
 public:
  // The seed's layout below its root.
  static std::string catalogFile(const std::string& seedRoot);
  static std::string wholePath(const std::string& seedRoot, int64_t productId);
  static std::string samplePath(const std::string& seedRoot, int64_t productId);
  static std::string filesRoot(const std::string& seedRoot);
  // "/files/covers/cover_<letter>_<id>.png": the address of a cover of one
  // size letter, below the server's root.
  static std::string coverPath(int64_t productId, char sizeLetter);
  // The size letters covers are drawn in, with their pixel sizes.
  struct CoverSize {
    char letter;
    int width;
    int height;
  };
  static const std::vector<CoverSize>& coverSizes();
  // A cover named as the client asks for one of a size ("covers/<id>_cover_
  // <letter>.png", below the files' root): the drawn file of that letter,
  // or of the nearest drawn size of the same shape for a letter not drawn
  // ('h', 70 x 100, is shown from 'g'). Nullopt for any other name.
  static std::optional<std::string> coverOfClientName(const std::string& relative);
  // "/files/covers/<id>_cover_<letter>.png": the address of a cover in the
  // client's naming, below the server's root.
  static std::string clientCoverPath(int64_t productId, char sizeLetter);

  // Reads the catalogue of the seed at `seedRoot`; false with `error`.
  bool load(const std::string& seedRoot, std::string* error);

  const std::string& seedRoot() const { return seedRoot_; }
  const json& document() const { return document_; }
  const std::vector<Book>& books() const { return books_; }
  const Book* book(int64_t productId) const;
  // The book sold under a store product identifier.
  std::optional<int64_t> productForIapIdentifier(const std::string& identifier) const;

  // A book as replies send it: its record without the catalogue's own
  // fields, and "imgUrl", the list-size cover below `baseURL`.
  json bookForReply(const Book& book, const std::string& baseURL) const;

 private:
  std::string seedRoot_;
  json document_;
  std::vector<Book> books_;
  std::map<int64_t, size_t> byId_;
  std::map<std::string, int64_t> byIapIdentifier_;
};

}  // namespace bookstore
