// QVReaderShareProtocol: what a reading screen offers the views over its pages
// that share a passage: the share panel for a share dictionary ("content",
// "bookName", "productId", "bookDesc", "shareImage", and "bookNote" for a
// note).
#pragma once

#include "platform/core/value.h"

class QVReaderShareProtocol {
 public:
  // Share sources passed here.
  enum Source : int {
    kSourceUnderline = 0,  // a marked passage without a note
    kSourceNote = 1,       // a passage with the reader's note ("bookNote")
  };

  virtual ~QVReaderShareProtocol() = default;
  virtual void shareWithContent_source(const pf::Dictionary& content, int source) = 0;
};
