#include "bookshelf/qv_bs_borrowed_book_return.h"

#include "bookshelf/qv_bs_book_deletion.h"
#include "platform/core/logger.h"
#include "service/qv_http_client.h"

namespace {
constexpr const char* kLog = "QVBSBorrowedBookReturn";
}  // namespace

bool QVBSReturnBorrowedBook(const pf::Ref<QVEBook>& book) {
  if (!book) return false;
  const bool deleted = QVBSDeleteBookFromShelf(book);
  pf::Dictionary params;
  QVHTTPClient::buildParameters(&params, {"action", "returnBorrowBook", "productId", book->bookId()});
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [](pf::net::Request&, const pf::Value& reply, const pf::Value& error) {
        // The client hands a JSON object with a nil error only when the
        // envelope's code is 0.
        if (!reply.dictionary()) {
          pf::logInfo(kLog, "数据出错");
        } else if (error.isNil()) {
          pf::logInfo(kLog, "还书成功");
        } else {
          pf::logInfo(kLog, "服务器还书失败");
        }
      },
      [](pf::net::Request&, const pf::Dictionary&) { pf::logInfo(kLog, "还书请求失败"); });
  return deleted;
}
