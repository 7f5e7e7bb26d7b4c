// What the store's screens read the same way in its replies: a refusal in
// the envelope, the cover of another size, and book names without their
// shop mark.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/value.h"

namespace store_reply {

// A status code other than 0 refuses the request; a missing status or code
// does not.
inline bool refused(const pf::Dictionary& reply) {
  const pf::Value status = reply.get("status");
  if (status.dictionary() == nullptr) return false;
  const pf::Value code = status.dictionary()->get("code");
  if (code.isNil()) return false;
  if (code.isNumber()) return code.doubleValue() != 0;
  return code.stringValue().utf8() != "0";
}

// `imgUrl` with its last "cover_c_" (the list size) replaced by `size`;
// unchanged without one.
inline std::string replacingLastCoverSize(const std::string& imgUrl, std::string_view size) {
  static constexpr std::string_view kListSize = "cover_c_";
  const size_t at = imgUrl.rfind(kListSize);
  if (at == std::string::npos) return imgUrl;
  std::string out = imgUrl;
  out.replace(at, kListSize.size(), size);
  return out;
}

// `name` with every "(电子书)" taken out: the shop's names carry the mark,
// the screens that show them leave it out.
inline std::string withoutEbookMark(std::string name) {
  static constexpr std::string_view kMark = "(电子书)";
  for (size_t at = name.find(kMark); at != std::string::npos; at = name.find(kMark, at)) name.erase(at, kMark.size());
  return name;
}

}  // namespace store_reply
