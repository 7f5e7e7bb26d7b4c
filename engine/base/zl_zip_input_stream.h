// ZLZipInputStream: one entry of a ZIP archive, stored or deflated.
//
// open() looks the entry up in the archive's cached directory and checks it
// before any byte is delivered: the local header's signature, the data lying
// inside the archive, a supported method, no encryption, a size below 2 GiB
// and no more expansion than deflate can produce. Reading never delivers more
// than the declared size. Seeking backwards reopens the entry and decompresses
// it again from its start.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/qv_shared_ptr.h"
#include "engine/base/zl_input_stream.h"

class ZLZDecompressor;

class ZLZipInputStream : public ZLInputStream {
 public:
  // Wraps the archive's stream in a decorator; opens nothing.
  ZLZipInputStream(qv_shared_ptr<ZLInputStream> archiveStream, const std::string& archivePath,
                   const std::string& entryName);
  ~ZLZipInputStream() override;

  bool open() override;
  int read(char* buffer, int maxSize) override;
  void close() override;
  void seek(int offset, bool absolute) override;
  int offset() const override;
  // The entry's uncompressed size once opened.
  int size() const override;

 private:
  bool readAt(int64_t position, unsigned char* header);

  qv_shared_ptr<ZLInputStream> base_;
  std::string archivePath_;
  std::string entryName_;
  bool isOpen_ = false;
  bool isDeflated_ = false;
  bool reportedEnd_ = false;
  int64_t uncompressedSize_ = 0;
  int64_t availableSize_ = 0;  // stored entries: bytes left
  int64_t offset_ = 0;         // bytes delivered since open
  qv_shared_ptr<ZLZDecompressor> decompressor_;
};
