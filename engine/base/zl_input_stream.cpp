#include "engine/base/zl_input_stream.h"

#include "engine/base/zl_output_stream.h"

ZLInputStream::~ZLInputStream() = default;

ZLOutputStream::~ZLOutputStream() = default;
