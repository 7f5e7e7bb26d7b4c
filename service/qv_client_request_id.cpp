/*
 * Joins four 32-bit random draws, each zero-padded to eight hex digits, into a 32-character id.
 */
#include "service/qv_client_request_id.h"

#include <cstdio>
#include <random>

std::string QVNewClientRequestId() {
  std::random_device random;
  std::string id;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    id += part;
  }
  return id;
}
