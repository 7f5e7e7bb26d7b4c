// QVMarksReplyReader: a marks download's reply read from the file it was
// written into, a piece at a time, so that an account's whole history of
// marks (100,000 make a reply of some 20 MB, which decoded whole took more
// than 300 MB) comes down with a bounded amount of memory.
//
// The reply is the usual envelope: {"status": {"code": ..}, "data":
// {"productId", "versionTime", "serverTime", "markInfo": [..], "noteInfo":
// [..]}}, its
// members in any order. Nothing of it is merged before all of it has been
// read once (scan): whether it is a JSON object at all, its status code,
// the book it is for and its version time may stand after the marks, and a
// reply cut short or refused must write nothing. readMarks then hands its
// marks over in batches, in the order they stand.
//
// What is refused as no reply: anything but one JSON object, nesting
// deeper than kMaxDepth, a single token (a text, a number, a run of white
// space) longer than kMaxTokenBytes, and the envelope's or the data's
// members given twice (two lists of marks where one was meant). A list
// that is not an array counts as empty, and an item that is no object, or
// longer than kMaxItemBytes, yields no mark, as in QVSyncMarks::marksOfReply;
// so does an item whose text holds half a surrogate pair ("\ud800"), which
// a JSON parser would refuse the whole reply for.
//
// Any thread; each call reads the file on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/qv_book_mark.h"
#include "platform/core/value.h"

class QVMarksReplyReader {
 public:
  static constexpr size_t kMaxDepth = 64;
  static constexpr size_t kMaxTokenBytes = size_t{1} << 20;
  // An item holds two texts of up to QVSyncMarks::kMaxTextLength units,
  // each up to six bytes escaped.
  static constexpr size_t kMaxItemBytes = size_t{4} << 20;
  // What is read from the disk at a time.
  static constexpr size_t kBufferBytes = size_t{64} << 10;

  struct Summary {
    int64_t statusCode = 0;         // the envelope's "status"."code"; 0 when absent
    bool hasData = false;           // "data" is an object
    pf::Value productId;            // data's "productId" as given (nil when absent)
    pf::Value versionTime;          // data's "versionTime" as given (nil when absent)
    pf::Value serverTime;           // data's "serverTime" as given (nil when absent)
    size_t items = 0;               // items of both lists
    // The chapters the items name, read as their marks read them (from 0
    // to QVSyncMarks::kMaxChapterIndex), each once, ascending.
    std::vector<int> chapterIndexes;
  };

  // How a readMarks went.
  struct Reading {
    bool complete = false;  // the whole file was read (a failed batch does not count)
    size_t marks = 0;       // marks handed over
    size_t refused = 0;     // items that yielded no mark
    size_t batches = 0;
    uint64_t bytes = 0;     // of the reply read
    // The most the reader held at once: its buffer and the reply's bytes of
    // the marks decoded and not yet handed over.
    size_t peakHeldBytes = 0;
  };

  using Batch = std::function<bool(std::vector<pf::Ref<QVBookMark>>& marks)>;

  // Reads the reply at `path` through once without making its marks;
  // nullopt when it is no usable reply (see above) or cannot be read.
  static std::optional<Summary> scan(const std::string& path);

  // Reads the marks of the reply at `path` for `bookId` and hands them to
  // `batch`, at most `batchSize` at a time (the vector is the reader's:
  // what the callee leaves in it is dropped). A batch returning false stops
  // the reading (complete stays false).
  static Reading readMarks(const std::string& path, const std::string& bookId, double now,
                           size_t batchSize, const Batch& batch);
};
