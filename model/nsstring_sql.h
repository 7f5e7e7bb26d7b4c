// Building SQL conditions from a format and its values.
//
// The queries of the model bind their values; this formatter stays for code
// that assembles a condition as text. It knows only the conversions a
// condition needs and doubles every single quote of a "%@" text, so a text
// put between single quotes stays one SQL literal:
//   %@          a text, ' doubled (a non-text value gives its description)
//   %d %D %i    a 32-bit signed integer        %u %U   a 32-bit unsigned one
//   %x %X       a 32-bit integer in lower-case hexadecimal
//   %f %lf      a double with six decimals
//   %ld %lld    a 64-bit signed integer        %lu %llu  a 64-bit unsigned one
// Any other character after a "%" is written as it is and takes no value.
// A "%" right after a "%" is such a character, and the character after it is
// read as a conversion again, so "%%d" writes "%" and then a number. A value
// missing for a conversion writes nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"

namespace NSString_Sql {

std::string sqlStringWithFormatArguments(std::string_view format,
                                         const std::vector<pf::Value>& arguments);

template <class... A>
std::string sqlStringWithFormat(std::string_view format, const A&... arguments) {
  return sqlStringWithFormatArguments(format, std::vector<pf::Value>{pf::Value(arguments)...});
}

}  // namespace NSString_Sql
