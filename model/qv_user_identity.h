// The logged-in user as the shelf records stamp it; empty texts while nobody
// is logged in.
#pragma once

#include "platform/core/pf_string.h"

pf::String qvModelUserName();
pf::String qvModelUserId();
