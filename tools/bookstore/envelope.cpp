/*
 * Each builder starts from a default Reply and overwrites only the fields its kind of answer
 * needs, so a page, redirect or file keeps code -1.
 */
#include "tools/bookstore/envelope.h"

namespace bookstore {

Reply envelope(int code, std::string_view message, const json& data, int httpStatus) {
  json reply{{"status", {{"code", code}, {"message", std::string(message)}}}};
  // Null data leaves the "data" key out altogether, so error() sends only "status", while ok()
  // without an argument sends an empty object.
  if (!data.is_null()) reply["data"] = data;
  Reply out;
  out.status = httpStatus;
  // Replacement instead of an exception for text that is not UTF-8.
  out.body = reply.dump(-1, ' ', false, json::error_handler_t::replace);
  out.code = code;
  return out;
}

Reply htmlPage(std::string body, int status) {
  Reply out;
  out.status = status;
  out.contentType = "text/html; charset=utf-8";
  out.body = std::move(body);
  return out;
}

Reply redirect(const std::string& location) {
  Reply out;
  out.status = 302;
  out.contentType = "text/html; charset=utf-8";
  out.headers.emplace_back("Location", location);
  out.body = "<html><body>…</body></html>";
  return out;
}

Reply fileReply(const std::string& path, std::string contentType) {
  Reply out;
  out.contentType = std::move(contentType);
  out.filePath = path;
  return out;
}

}  // namespace bookstore
