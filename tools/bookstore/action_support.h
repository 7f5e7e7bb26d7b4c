// What the action files share: refusals in the envelope's words and the
// reading of parameters, every one of them untrusted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/bookstore/bookstore.h"

namespace bookstore {

// Texts longer than this are refused wherever a short name is expected.
inline constexpr size_t kMaxNameBytes = 64;

inline Reply notLoggedIn() { return error(kNotLoggedIn, "请先登录"); }
inline Reply badParameter(const std::string& name) { return error(kBadParameter, "参数不正确：" + name); }

// The whole value of `name` as an integer within [min, max]; nullopt when it
// is missing, not a number or out of range.
inline std::optional<int64_t> integerParam(const Call& call, const std::string& name, int64_t min, int64_t max) {
  const auto value = parseInteger(call.paramOr(name));
  if (!value || *value < min || *value > max) return std::nullopt;
  return value;
}

// A short text without control characters; nullopt when missing, empty or
// too long.
inline std::optional<std::string> nameParam(const Call& call, const std::string& name,
                                            size_t maxBytes = kMaxNameBytes) {
  const auto value = call.param(name);
  if (!value || value->empty() || value->size() > maxBytes) return std::nullopt;
  for (unsigned char c : *value) {
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  }
  return value;
}

// A product id of the catalogue.
inline const Book* bookParam(Bookstore& store, const Call& call, const std::string& name = "productId") {
  const auto id = integerParam(call, name, 1, INT64_MAX);
  return id ? store.catalog().book(*id) : nullptr;
}

// The address of the account's picture: its own, else the one every account
// starts with.
inline std::string avatarOf(Bookstore& store, const Account& account) {
  return account.headportrait.empty() ? store.url("/files/avatars/default.png") : account.headportrait;
}

}  // namespace bookstore
