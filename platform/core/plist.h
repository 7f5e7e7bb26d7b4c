// Property lists in and out of pf::Value.
//
// Reads XML and binary ("bplist00") property lists and writes XML. A
// dictionary becomes a Dictionary (in the file's key order), an array an
// Array, a string a String, an integer an integer Value, a real a double, a
// boolean a bool, a date a Date and data Data. Property lists have no nil, so
// a nil result always means failure.
//
// Input is untrusted: files larger than kMaxPlistBytes, nesting deeper than
// kMaxPlistDepth, binary lists whose shared objects would unfold into more
// than kMaxPlistObjects values, cycles, strings that are not UTF-8, strings
// and keys holding a NUL character (which the writer refuses too) and any
// structure the parser refuses all fail with an Error of domain "pf.plist".
//
// Limits of the format as we keep it: integers are 64-bit signed (a file's
// unsigned value above INT64_MAX reads wrapped), dates are whole seconds in
// XML and must fall within about 1933..2069.
//
// The functions are safe to call from any thread.
#pragma once

#include <cstddef>
#include <string>

#include "platform/core/data.h"
#include "platform/core/error.h"
#include "platform/core/value.h"

namespace pf::plist {

constexpr size_t kMaxPlistBytes = size_t{16} << 20;
constexpr int kMaxPlistDepth = 512;
constexpr size_t kMaxPlistObjects = size_t{1} << 20;

enum ErrorCode {
  kPlistMalformed = 1,         // not a property list, or damaged
  kPlistTooLarge = 2,          // more bytes or (unfolded) objects than the bounds
  kPlistTooDeep = 3,           // nested deeper than kMaxPlistDepth, or a cycle
  kPlistUnsupportedValue = 4,  // writing: nil, objects, non-finite reals, dates out of range
  kPlistFileError = 5,         // the file cannot be read or written
};

// The value of an XML or binary property list; nil (with `error` filled when
// given) when it cannot be read.
Value read(const Data& data, Error* error = nullptr);
// read() of a file's bytes; a missing, unreadable or too large file is
// kPlistFileError.
Value readFile(const std::string& path, Error* error = nullptr);

// The XML property list of `value`; empty Data (with kPlistUnsupportedValue)
// when the value, or anything inside it, has no property-list form, or it
// nests deeper than kMaxPlistDepth.
Data write(const Value& value, Error* error = nullptr);
// Writes write(value) to `path` atomically and durably: a reader sees the old
// file or the whole new one. False (with the error) when nothing was written.
bool writeToFile(const Value& value, const std::string& path, Error* error = nullptr);

}  // namespace pf::plist
