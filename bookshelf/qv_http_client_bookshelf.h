// The shelf strip's requests of the bookstore client: the books recommended
// to the reader, the books free today and the books lent for a short time,
// four of each, for the three panels above the shelf.
//
// Each request is a POST of the shared client with its common parameters
// and token. A reply the client reports as an error (a refusal, a page that
// is not JSON, an HTTP status above 400) calls neither handler: the panel
// keeps what it shows. A reply that came through is read into books, an
// empty list when it holds none; a transport failure (a time-out too) calls
// the failure handler with the client's {code}. Main thread.
#pragma once

#include <functional>
#include <vector>

#include "model/qv_ebook.h"
#include "platform/core/value.h"
#include "service/qv_http_client.h"

namespace QVHTTPClient_BookShelf {

using Books = std::vector<pf::Ref<QVEBook>>;
using CompletionHandler = std::function<void(const Books& books)>;
using FailedHandler = std::function<void(const pf::Dictionary& error)>;

// The column codes of the three lists.
inline constexpr const char* kRecommendColumn = "iphone40_teVeryCheap";
inline constexpr const char* kFreeColumn = "iphone40_teFreeRob";
inline constexpr const char* kBorrowColumn = "iPhone_borrowRead";
// How many books each panel asks for, and keeps of a reply.
inline constexpr const char* kPageSize = "4";
inline constexpr size_t kBooksKept = 4;

// "guessulike" with method "ulikeebook".
void getRecommendBooksForBookShelfWithCompletionHandler_failedHandler(QVHTTPClient& client,
                                                                     CompletionHandler completion,
                                                                     FailedHandler failed);
// "bookList" of the free-today column.
void getFreeBooksForBookShelfWithCompletionHandler_failedHandler(QVHTTPClient& client, CompletionHandler completion,
                                                                 FailedHandler failed);
// "bookList" of the short-lending column.
void getBorrowBooksForBookShelfWithCompletionHandler_failedHandler(QVHTTPClient& client,
                                                                   CompletionHandler completion,
                                                                   FailedHandler failed);

// data.ebookList of a reply, its first kBooksKept entries in order (a
// server that sends more than it was asked for costs no memory beyond what
// the panel shows); empty when the reply holds no such list.
Books parseEBookFromNetwork(const pf::Value& reply);
// A strip book (never stored): author, name and cover from "author",
// "bookName" and "imgUrl", each only when the entry holds a plain value
// there (a number is taken as its text).
pf::Ref<QVEBook> dictionaryToEBook(const pf::Dictionary& entry);

}  // namespace QVHTTPClient_BookShelf
