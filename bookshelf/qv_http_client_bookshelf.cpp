/*
 * Asks the bookstore for the strip's three lists and turns the replies into books. The public
 * requests differ only in their parameters: the free and lending lists go through getColumn(), the
 * recommended one builds its own, and all three end in post(). There a reply is either logged as
 * refused or read by parseEBookFromNetwork(), which makes one book per entry with
 * dictionaryToEBook().
 */
#include "bookshelf/qv_http_client_bookshelf.h"

#include "platform/core/logger.h"

namespace QVHTTPClient_BookShelf {
namespace {

constexpr const char* kLog = "QVHTTPClient";

// The handlers are moved into the callbacks and the action is copied, since the reply may come
// after this function has returned.
void post(QVHTTPClient& client, const pf::Dictionary& params, CompletionHandler completion, FailedHandler failed) {
  const std::string action = params.get("action").stringValue().utf8();
  client.POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [action, completion = std::move(completion)](pf::net::Request&, const pf::Value& result,
                                                   const pf::Value& error) {
        // A reply can arrive and still be a refusal. It ends here with a log line, so a caller
        // must not wait for one of its handlers to be sure of an end.
        if (error.dictionary() != nullptr) {
          pf::logInfo(kLog, "%@ refused: %@", action, error);
          return;
        }
        // Either handler may be left empty; calling an empty std::function would throw.
        if (completion) completion(parseEBookFromNetwork(result));
      },
      [failed = std::move(failed)](pf::net::Request&, const pf::Dictionary& error) {
        if (failed) failed(error);
      });
}

void getColumn(QVHTTPClient& client, const char* column, CompletionHandler completion, FailedHandler failed) {
  pf::Dictionary params;
  // The list alternates names and values, so an entry added or dropped alone would shift each pair
  // after it.
  QVHTTPClient::buildParameters(&params, {"action", "bookList", "columnCode", column, "pageNum", "1", "pageSize",
                                          kPageSize, "textFieldType", "txt", "ebookReturnFields", "imgUrl"});
  post(client, params, std::move(completion), std::move(failed));
}

// A value of its own as text; nil, lists and dictionaries give nothing.
std::optional<pf::String> plainText(const pf::Dictionary& entry, std::string_view key) {
  const pf::Value value = entry.get(key);
  // Lists and dictionaries are turned away before stringValue(), so that no text made from a
  // container ends up as a title or cover address.
  if (value.isNil() || value.array() != nullptr || value.dictionary() != nullptr) return std::nullopt;
  return value.stringValue();
}

}  // namespace

void getRecommendBooksForBookShelfWithCompletionHandler_failedHandler(QVHTTPClient& client,
                                                                     CompletionHandler completion,
                                                                     FailedHandler failed) {
  pf::Dictionary params;
  QVHTTPClient::buildParameters(
      &params, {"action", "guessulike", "columnCode", kRecommendColumn, "pageNum", "1", "pageSize", kPageSize,
                "textFieldType", "txt", "ebookReturnFields", "imgUrl,editorRecommend,freeBook", "method",
                "ulikeebook"});
  post(client, params, std::move(completion), std::move(failed));
}

void getFreeBooksForBookShelfWithCompletionHandler_failedHandler(QVHTTPClient& client, CompletionHandler completion,
                                                                 FailedHandler failed) {
  getColumn(client, kFreeColumn, std::move(completion), std::move(failed));
}

void getBorrowBooksForBookShelfWithCompletionHandler_failedHandler(QVHTTPClient& client,
                                                                   CompletionHandler completion,
                                                                   FailedHandler failed) {
  getColumn(client, kBorrowColumn, std::move(completion), std::move(failed));
}

Books parseEBookFromNetwork(const pf::Value& reply) {
  Books books;
  const pf::Dictionary* fields = reply.dictionary();
  const pf::Value data = fields ? fields->get("data") : pf::Value();
  // Kept in a named local because entries points into it and is used until the loop ends. A level
  // that is no dictionary gives a nil value, which leads to the empty result below.
  const pf::Value list = data.dictionary() ? data.dictionary()->get("ebookList") : pf::Value();
  const pf::Array* entries = list.array();
  if (entries == nullptr) return books;
  for (const pf::Value& entry : *entries) {
    // Checked before adding, so a reply of six entries gives the first four.
    if (books.size() == kBooksKept) break;
    // An entry that is no dictionary still takes its place, as a book
    // with nothing filled in: the panel shows its placeholder there.
    const pf::Dictionary* dictionary = entry.dictionary();
    books.push_back(dictionaryToEBook(dictionary ? *dictionary : pf::Dictionary()));
  }
  return books;
}

// A field without a plain value is not set at all, so the book keeps what a new QVEBook has there.
// A bookName of 1984 sent as a number becomes the name "1984".
pf::Ref<QVEBook> dictionaryToEBook(const pf::Dictionary& entry) {
  auto book = pf::make<QVEBook>();
  if (auto author = plainText(entry, "author")) book->setAuthor(*author);
  if (auto name = plainText(entry, "bookName")) book->setName(*name);
  if (auto cover = plainText(entry, "imgUrl")) book->setCover(*cover);
  return book;
}

}  // namespace QVHTTPClient_BookShelf
