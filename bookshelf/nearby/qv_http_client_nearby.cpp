/*
 * Builds the parameters for four POST requests, sends them through the client it is given and
 * turns the replies into readers, shelf items and a book record. The search, the shelf and the
 * book go through postKept, which files the request under a key; the clearing of the position
 * posts directly. Parsing sits in functions that take only the reply's values, so it can run
 * without a request. A missing or wrongly typed container reads as empty, so an odd reply gives
 * fewer items. An error suppresses the search's list, while the shelf and the book hand over what
 * was read beside the error.
 */
#include "bookshelf/nearby/qv_http_client_nearby.h"

#include "foundation/qv_global.h"
#include "model/qv_database_manager.h"
#include "model/qv_ebook.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"

namespace QVHTTPClient_Nearby {
namespace {

constexpr const char* kLog = "QVHTTPClient";

// With no token stored this gives empty text, so uToken is still paired with a value in the
// parameter list.
pf::String tokenText() { return pf::String(QVGlobal::getToken().value_or("")); }

// The member `key` of a dictionary as a dictionary or an array (a handle on
// the reply's own container); an empty one for anything else.
pf::Dictionary dictionaryOf(const pf::Value& value) {
  const pf::Dictionary* dictionary = value.dictionary();
  return dictionary ? *dictionary : pf::Dictionary();
}

// Both steps go through dictionaryOf, so a reply that is nil or plain text, or lacks the key,
// gives an empty dictionary and callers can go on with get unchecked.
pf::Dictionary field(const pf::Value& value, std::string_view key) {
  return dictionaryOf(dictionaryOf(value).get(key));
}

// nullopt means the key is missing or holds something other than an array; an empty array comes
// back as an array, and callers that care test isEmpty themselves.
std::optional<pf::Array> arrayField(const pf::Dictionary& fields, std::string_view key) {
  const pf::Value value = fields.get(key);
  const pf::Array* array = value.array();
  return array ? std::optional<pf::Array>(*array) : std::nullopt;
}

// A text of the reply; nil and anything that is no value of its own read "".
pf::String textOf(const pf::Dictionary& fields, std::string_view key) {
  const pf::Value value = fields.get(key);
  // Numbers pass on to stringValue; only nil and containers are cut off here.
  if (value.isNil() || value.array() || value.dictionary()) return pf::String();
  return value.stringValue();
}

// The client's error, with the server's own words when it refused.
ErrorDictionary errorOf(const pf::Value& reply, const pf::Value& clientError) {
  // The client's error alone decides whether there is one: a status code in the reply adds to it
  // but never creates it.
  const pf::Dictionary* given = clientError.dictionary();
  if (given == nullptr) return std::nullopt;
  // Dictionaries are handles on shared containers, so the message is set on a copy and the
  // client's own error stays as it was.
  pf::Dictionary error = given->mutableCopy();
  const pf::Dictionary status = field(reply, "status");
  // The message is replaced only for a non-zero code with a text message; {"code":3} without one
  // leaves the client's error unchanged.
  if (status.get("code").integerValue() != 0 && status.get("message").string() != nullptr) {
    error.set("message", status.get("message"));
  }
  return error;
}

// Posts `params` and keeps the request under `key`, so its screen can cancel
// it; the reply (logged when `logged`) goes to `completed` as it came.
pf::Ref<pf::net::Request> postKept(QVHTTPClient& client, const pf::Dictionary& params, const char* key, bool logged,
                                   QVHTTPClient::CompletedBlock completed, FailedBlock failed) {
  const std::string action = params.get("action").stringValue().utf8();
  auto request = client.POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [action, logged, completed = std::move(completed)](pf::net::Request& r, const pf::Value& result,
                                                          const pf::Value& error) {
        // Only the action and the reply are written, not `params`, which can hold uToken.
        if (logged) pf::logInfo(kLog, "%@: %@", action, result);
        // Called without a test for an empty function: each caller in this namespace passes its
        // own lambda, which checks the screen's handler.
        completed(r, result, error);
      },
      std::move(failed));
  client.setRequest_forKey(request, key);
  return request;
}

pf::Ref<QVEBook> otherReadersBook(const pf::Dictionary& fields) {
  auto book = pf::make<QVEBook>();
  book->setCover(textOf(fields, "coverPic"));
  book->setName(textOf(fields, "title"));
  book->setBookId(pf::format("%ld", static_cast<long>(fields.get("productId").integerValue())));
  return book;
}

}  // namespace

// Filed under no key, so the returned request is the caller's handle on it.
pf::Ref<pf::net::Request> clearLocationWithCompletion_failed(QVHTTPClient& client,
                                                             QVHTTPClient::CompletedBlock completion,
                                                             FailedBlock failed) {
  pf::Dictionary params;
  QVHTTPClient::buildParameters(&params, {"action", "nearbyClearLocation", "uToken", tokenText()});
  return client.POST_userInfo_params_completed_failed("", pf::Value(), params, std::move(completion),
                                                     std::move(failed));
}

// `error` is written on every call and must point at something. A set error comes with nullopt;
// without one there is always a list, empty when the reply names no readers.
std::optional<NearbyList> parseNearbyInfo(const pf::Value& reply, const pf::Value& clientError,
                                          ErrorDictionary* error) {
  *error = errorOf(reply, clientError);
  if (*error) return std::nullopt;
  NearbyList list;
  if (const auto readers = arrayField(field(reply, "data"), "nearbyList")) {
    for (const auto& reader : *readers) {
      const pf::Dictionary* fields = reader.dictionary();
      if (fields == nullptr) continue;
      // Only the array's length counts, not its entries: "books":"x" and [] both drop the reader,
      // while [{},{}] keeps it.
      const auto books = arrayField(*fields, "books");
      // A reader with nothing to take from is of no use to the list.
      if (!books || books->isEmpty()) continue;
      list.push_back(QVNearbyInfo::infoWithReply(*fields));
    }
  }
  return list;
}

// Longitude comes before latitude here, and both are doubles, so swapped arguments would compile
// unnoticed. "%f" sends six decimals: 39.9 goes out as "39.900000".
pf::Ref<pf::net::Request> getNearbyInfoAndUploadLocationWithCompletion_failed_longitude_latitude_start_limit(
    QVHTTPClient& client, NearbyCompletion completion, FailedBlock failed, double longitude, double latitude, int start,
    int limit) {
  pf::Dictionary params;
  QVHTTPClient::buildParameters(&params, {"action", "nearbySearch", "lat", pf::String(pf::format("%f", latitude)),
                                          "uToken", tokenText(), "lng", pf::String(pf::format("%f", longitude)),
                                          "start", pf::String(pf::format("%d", start)), "limit",
                                          pf::String(pf::format("%d", limit))});
  return postKept(
      client, params, kNearbySearchKey, false,
      [completion = std::move(completion)](pf::net::Request& r, const pf::Value& result, const pf::Value& error) {
        ErrorDictionary failure;
        const std::optional<NearbyList> list = parseNearbyInfo(result, error, &failure);
        if (completion) completion(r, list, failure);
      },
      std::move(failed));
}

// Items keep the reply's order, and loose books land where their category stands; two
// "qv_no_group" entries therefore put books in two places.
Shelf parseOtherBooksInfo(const pf::Value& reply) {
  Shelf shelf;
  const auto categories = arrayField(field(reply, "data"), "bookList");
  if (!categories) return shelf;
  for (const auto& category : *categories) {
    const pf::Dictionary* fields = category.dictionary();
    if (fields == nullptr) continue;
    QVBSBook::Books books;
    // A category without a books array leaves `books` empty and still becomes a group below.
    if (const auto list = arrayField(*fields, "books")) {
      for (const auto& entry : *list) {
        if (const pf::Dictionary* book = entry.dictionary()) books.push_back(otherReadersBook(*book));
      }
    }
    const pf::String name = textOf(*fields, "categoryName");
    if (name == pf::String(kNoGroupName)) {
      for (const auto& book : books) shelf.push_back(QVBSBook::bsBookWithEBook(book));
      continue;
    }
    // Moving the books is fine here because the ungrouped case, which reads them, has already gone
    // on to the next category.
    auto group = QVBSBook::bsBookWithEBookArray(std::move(books));
    group->setGroupName(name);
    shelf.push_back(group);
  }
  return shelf;
}

pf::Ref<pf::net::Request> getOtherBookshelfBooksWithUserId_completion_failed(QVHTTPClient& client,
                                                                           const std::string& userId,
                                                                           ShelfCompletion completion,
                                                                           FailedBlock failed) {
  pf::Dictionary params;
  QVHTTPClient::buildParameters(&params, {"action", "downloadBookList", "uId", pf::String(userId)});
  return postKept(
      client, params, kDownloadBookListKey, true,
      [completion = std::move(completion)](pf::net::Request& r, const pf::Value& result, const pf::Value& error) {
        // An empty shelf can mean a refusal or a reader without books, so the handler has to look
        // at the error to tell them apart.
        if (completion) completion(r, parseOtherBooksInfo(result), errorOf(result, error));
      },
      std::move(failed));
}

// Has a side effect on the database through the category lookup, so calling it is more than
// reading. The id is the one asked for; none is taken from the reply.
pf::Dictionary parseOtherBookInfo(const std::string& productId, const pf::Value& reply) {
  pf::Dictionary info;
  const pf::Value ebook = field(reply, "data").get("ebook");
  const pf::Dictionary* fields = ebook.dictionary();
  // A reply without the book gives none: a nameless record taken on its
  // word would only fail to download.
  if (fields == nullptr) return info;
  auto book = pf::make<QVEBook>();
  book->setBookId(productId);
  // Downloaded onto the shelf as it is, so of the kind buildEbook gives
  // every store record.
  book->setImportType(QVEBook::kImportTypeBuilt);
  book->setAuthor(textOf(*fields, "author"));
  book->setName(textOf(*fields, "bookName"));
  // Gives the id of an existing category or makes one: "经典" yields the same id on a second call,
  // and an empty name yields -1 and makes nothing.
  book->setCategoryId(QVDatabaseManager::defaultManager()->getCategoryIdIfOrNotExistByName(
      textOf(*fields, "categoryType").utf8()));
  book->setCover(textOf(*fields, "imgUrl"));
  book->setDesc(textOf(*fields, "desc"));
  info.set(kInfoEBookKey, book);
  // Copied only when present, so a missing share stays distinct from a given one. It keeps its
  // kind: 20 stays a number, "35" stays text.
  if (fields->contains(kInfoProbationKey)) info.set(kInfoProbationKey, fields->get(kInfoProbationKey));
  return info;
}

pf::Ref<pf::net::Request> getOtherBookInfoWithProductId_completion_failed(QVHTTPClient& client,
                                                                        const std::string& productId,
                                                                        BookInfoCompletion completion,
                                                                        FailedBlock failed) {
  pf::Dictionary params;
  QVHTTPClient::buildParameters(&params,
                                {"action", "getBookInfo", "productId", pf::String(productId), "textFieldType", "txt"});
  // The handler outlives this call, so it captures its own copy of productId, which came in as a
  // reference.
  return postKept(
      client, params, kDownloadBookListKey, true,
      [productId, completion = std::move(completion)](pf::net::Request& r, const pf::Value& result,
                                                      const pf::Value& error) {
        // Read whether or not anyone waits: reading makes the book's category.
        const pf::Dictionary info = parseOtherBookInfo(productId, result);
        if (completion) completion(r, info, errorOf(result, error));
      },
      std::move(failed));
}

}  // namespace QVHTTPClient_Nearby
