// Errors that carry only a text for the reader, in the general error domain.
#pragma once

#include <string>

#include "platform/core/error.h"

inline constexpr const char* kQVGeneralErrorDomain = "pf.general";

namespace NSError_QV {
// An error of the general domain with the code and the description as its
// message ("" when there is none).
pf::Error errorWithCode_description(int code, const std::string& description);
// The same with code 0.
pf::Error errorWithDescription(const std::string& description);
}  // namespace NSError_QV
