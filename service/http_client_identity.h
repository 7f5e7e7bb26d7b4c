// What the request client needs to know about the device and the user,
// gathered in one place so the client does not care where it comes from.
#pragma once

#include <string>

namespace qv_service_detail {

// The user's login token; "" when there is none. Read afresh on each call.
std::string currentToken();
// The device's hardware address as twelve upper-case hex digits; "" when
// the device has none.
std::string macAddress();
// The device serial number; "" when none can be had.
std::string deviceSerialNo();
// The installation's permanent id; "" when none can be had.
std::string permanentId();

}  // namespace qv_service_detail
