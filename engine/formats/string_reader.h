// CStringReader: lays out a UTF-16 text held in memory, as one body with one
// text run, set at 0.8 times the base font size without first-line indent.
#pragma once

#include "engine/formats/reader.h"

class CStringReader : public BaseReader {
 public:
  explicit CStringReader(const std::string& cssPath) : BaseReader(cssPath) {}
  ~CStringReader() override;

  // Builds the body, its text label and one element per unit, lays out and
  // returns -1; it has no failure result.
  int32_t readText(const DynamicArray<unsigned short>& text) override;
};
