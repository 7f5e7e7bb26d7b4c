// The id a post that creates something (a review, a reply, a piece of
// feedback) is sent with as "clientRequestId". The client keeps it for as
// long as the same post may be tried again, so the server, which answers a
// repeated id with its first answer, takes the post once however often a
// lost answer made the client send it.
#pragma once

#include <string>

inline constexpr const char* kQVClientRequestIdParameter = "clientRequestId";

// 128 random bits in hex. Any thread.
std::string QVNewClientRequestId();
