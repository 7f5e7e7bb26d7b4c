// ZLInputStream: the stream interface every byte the engine reads goes through.
//
// A stream is created unopened (ZLFile::openInputStream), opened by its user,
// read, and closed by its user or its destructor. Streams are shared through
// qv_shared_ptr<ZLInputStream>; one stream is used by one thread at a time.
//
// Positions and sizes are ints at this interface. Streams are refused at
// open() when they could not be described that way (a file of 2 GiB or more,
// an archive entry of 2 GiB or more); inside, positions are kept 64-bit so
// that nothing wraps on the way.
//
// Failures are values: open() returns false, read() returns a short count or
// 0. Nothing throws. Archive and file streams log why they failed.
#pragma once

#include <cstdint>

class ZLInputStream {
 public:
  ZLInputStream() = default;
  virtual ~ZLInputStream();
  ZLInputStream(const ZLInputStream&) = delete;
  ZLInputStream& operator=(const ZLInputStream&) = delete;

  // Prepares reading from the start; opening an open stream rewinds it.
  // True on success.
  virtual bool open() = 0;

  // Reads up to maxSize bytes into buffer and returns the count (0 at the end,
  // on failure, for maxSize <= 0, or when the stream is not open). With a null
  // buffer, skips up to maxSize bytes and returns how many were skipped; a skip
  // never goes past the end.
  virtual int read(char* buffer, int maxSize) = 0;

  virtual void close() = 0;

  // Moves to offset from the start (absolute) or from the current position.
  // The target is clamped to [0, size()] where the size is known.
  virtual void seek(int offset, bool absolute) = 0;

  // Current position from the start.
  virtual int offset() const = 0;

  // Size of the opened stream in bytes (0 while closed). A gzip stream does
  // not know its size and reports 0.
  virtual int size() const = 0;

 protected:
  // seek() for streams that only go forward (the decompressing ones): going
  // back reopens the stream, then bytes are skipped by reading up to
  // `target`, which the caller has clamped.
  void seekByReading(int64_t target);
};

// Largest size a stream can describe through the int interface.
inline constexpr int64_t kZLMaxStreamSize = 0x7FFFFFFF;
