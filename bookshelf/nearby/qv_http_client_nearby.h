// The nearby readers' requests of the bookstore client: the search of readers
// around a position (which also tells the server where this reader is), the
// clearing of that position, another reader's shelf and one book's
// information for taking it.
//
// Every request is a POST of the shared client with its common parameters
// and token; the handlers run on the main thread. The search is registered
// under kNearbySearchKey, the shelf and the book under kDownloadBookListKey
// (one key for both), so a screen cancels what it started; a cancelled
// request reaches its failure handler with code 0.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bookshelf/nearby/qv_nearby_info.h"
#include "bookshelf/qv_bs_book.h"
#include "platform/core/value.h"
#include "platform/net/request.h"
#include "service/qv_http_client.h"

namespace QVHTTPClient_Nearby {

inline constexpr const char* kNearbySearchKey = "nearbySearch";
inline constexpr const char* kDownloadBookListKey = "downloadBookList";
// The category name of another reader's books that are in no group.
inline constexpr const char* kNoGroupName = "qv_no_group";
// Keys of the book information.
inline constexpr const char* kInfoEBookKey = "ebook";
inline constexpr const char* kInfoProbationKey = "probationProportion";

using NearbyList = std::vector<pf::Ref<QVNearbyInfo>>;
using Shelf = std::vector<pf::Ref<QVBSBook>>;
using ErrorDictionary = std::optional<pf::Dictionary>;
using FailedBlock = QVHTTPClient::FailedBlock;
// The list (nullopt on an error) and the error: the client's, with the
// server's message under "message" when the server refused.
using NearbyCompletion =
    std::function<void(pf::net::Request& request, const std::optional<NearbyList>& list, const ErrorDictionary& error)>;
using ShelfCompletion =
    std::function<void(pf::net::Request& request, const Shelf& shelf, const ErrorDictionary& error)>;
// The information: "ebook" (a QVEBook) when the reply held the book, and
// "probationProportion" as the reply gave it, when it did.
using BookInfoCompletion =
    std::function<void(pf::net::Request& request, const pf::Dictionary& info, const ErrorDictionary& error)>;

// "nearbyClearLocation" with uToken; the client's arguments as they come.
pf::Ref<pf::net::Request> clearLocationWithCompletion_failed(QVHTTPClient& client, QVHTTPClient::CompletedBlock completion,
                                                             FailedBlock failed);
// "nearbySearch" with lat and lng ("%f"), uToken, start and limit. Readers
// without books are left out.
pf::Ref<pf::net::Request> getNearbyInfoAndUploadLocationWithCompletion_failed_longitude_latitude_start_limit(
    QVHTTPClient& client, NearbyCompletion completion, FailedBlock failed, double longitude, double latitude, int start,
    int limit);
// "downloadBookList" with uId: the reader's shelf as items, read from the
// reply whatever error came with it.
pf::Ref<pf::net::Request> getOtherBookshelfBooksWithUserId_completion_failed(QVHTTPClient& client,
                                                                           const std::string& userId,
                                                                           ShelfCompletion completion,
                                                                           FailedBlock failed);
// "getBookInfo" with productId and textFieldType "txt". Reading the reply
// makes the shelf category the book names, when it has none of that name.
pf::Ref<pf::net::Request> getOtherBookInfoWithProductId_completion_failed(QVHTTPClient& client,
                                                                        const std::string& productId,
                                                                        BookInfoCompletion completion,
                                                                        FailedBlock failed);

// data.bookList of a shelf reply: the books of "qv_no_group" as single
// items, every other category as one group item (an empty one too).
Shelf parseOtherBooksInfo(const pf::Value& reply);
// The nearby readers of a search reply and its error (see NearbyCompletion).
std::optional<NearbyList> parseNearbyInfo(const pf::Value& reply, const pf::Value& clientError,
                                          ErrorDictionary* error);
// The book information of a reply (see BookInfoCompletion).
pf::Dictionary parseOtherBookInfo(const std::string& productId, const pf::Value& reply);

}  // namespace QVHTTPClient_Nearby
