// What the bookstore answers: the service's envelope
//   {"status": {"code": N, "message": "..."}, "data": {...}}
// for every action and every error, pages and redirections for the web
// login, and files streamed from disk (with "Range: bytes=N-" honoured).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/bookstore/text_util.h"

namespace bookstore {

using json = nlohmann::json;

// The envelope's codes. 0 is success; the client keeps 0, 1, -1, 4 and 5 for
// its own transport outcomes, so the service's own codes stay clear of them.
enum Code : int {
  kOk = 0,
  // The version check's own codes.
  kNoSuchDevice = 50,
  kNoSuchChannel = 51,
  kNoVersion = 52,
  kUnknownAction = 1001,  // no action, or one the bookstore does not know
  kBadParameter = 1002,   // missing, malformed or out of range
  kNotLoggedIn = 1003,    // no token, or one that names no session
  kNoRight = 1004,        // the account may not have this book
  kNoSuchBook = 1005,
  kReceiptRefused = 1006, // not a receipt of this store's key
  kTooLarge = 1007,       // a body above the bookstore's bound
  kNotFound = 1008,       // no such page, file or block
  kBadRequest = 1009,     // a body that does not parse
  kInternal = 1010,
  kFaultCode = 1011,      // the default of an injected "code" fault
  kForbidden = 1012,      // the control paths from another host
  kWrongPassword = 2001,
  kNameTaken = 2002,
  kDeviceLimit = 2003,
};

struct Reply {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string body;
  // When set, the body is this file, read while it is sent.
  std::string filePath;
  Pairs headers;
  // The envelope's code, for the request log; -1 when the reply is no envelope.
  int code = -1;
};

Reply envelope(int code, std::string_view message, const json& data = nullptr, int httpStatus = 200);
inline Reply ok(const json& data = json::object()) { return envelope(kOk, "", data); }
inline Reply error(int code, std::string_view message, int httpStatus = 200) {
  return envelope(code, message, nullptr, httpStatus);
}
Reply htmlPage(std::string body, int status = 200);
Reply redirect(const std::string& location);
Reply fileReply(const std::string& path, std::string contentType);

}  // namespace bookstore
