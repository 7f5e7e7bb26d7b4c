/*
 * Builds errors of one fixed domain; the form without a code passes 0 to the other.
 */
#include "foundation/nserror_qv.h"

namespace NSError_QV {

pf::Error errorWithCode_description(int code, const std::string& description) {
  return pf::Error{kQVGeneralErrorDomain, code, description};
}

pf::Error errorWithDescription(const std::string& description) {
  return errorWithCode_description(0, description);
}

}  // namespace NSError_QV
