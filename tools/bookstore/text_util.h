// Small text helpers of the bookstore: percent-encoding, HTML escaping,
// Base64, strict numbers, GBK, random tokens and whole files. Plain
// functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bookstore {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Every byte but A-Z a-z 0-9 - _ . ~ as %XX.
std::string percentEncode(std::string_view text);
// %XX decoded (and "+" as a space when `plusIsSpace`); nullopt for a broken
// escape.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);
// "a=1&b=x+y" as pairs in order; a piece that does not decode is kept raw.
Pairs parseForm(std::string_view text);

// & < > " ' as entities: the text of an HTML or XML page or attribute.
std::string htmlEscape(std::string_view text);

std::string base64Encode(std::string_view bytes);
// Standard Base64 (padding optional); nullopt for anything else.
std::optional<std::string> base64Decode(std::string_view text);

// The whole text as a decimal integer (an optional leading minus); nothing
// else, no spaces, no overflow.
std::optional<int64_t> parseInteger(std::string_view text);

// UTF-8 to GBK through iconv; characters GBK lacks become "?".
std::string utf8ToGBK(std::string_view utf8);

// `bytes` random bytes as lower-case hexadecimal.
std::string randomHex(size_t bytes);

// Seconds since 1970, real clock.
double nowSeconds();

// The whole file's bytes; nullopt when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

// Names whose values never reach a log: tokens, passwords, session ids and
// receipts, whatever their case.
bool isSecretName(std::string_view name);

}  // namespace bookstore
