// The read state of the public messages the device has filed.
#pragma once

#include <string>
#include <unordered_map>

// Every filed message's id and whether it was read on the device, in one
// query: a reply of a thousand messages looks each one up here instead of
// asking the database twice for each. Empty when nothing is filed (or the
// table cannot be read).
std::unordered_map<std::string, bool> QVNotificationReadStates();
