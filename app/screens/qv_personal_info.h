// QVPersonalInfo: the account's own figures ("getPersonalInfo": favourite
// ids, counts, the experience figure), asked for by everyone who needs them
// through one request at a time.
//
// A login sets several owners asking at once (the favourites set, the
// personal tab hearing the login, the tab appearing again as the login page
// goes); an ask made while a request for the same session is on its way
// joins it instead of sending another, and every joiner hears its reply.
// An ask under another session (a logout and a new login between) sends a
// request of its own.
//
// Main thread only; the shared state is the process's one instance.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/value.h"

class QVPersonalInfo {
 public:
  // The reply's envelope; nil when the request failed.
  using Completion = std::function<void(const pf::Value& reply)>;

  static void fetch(Completion completion);
  // Whether a request is on its way (tests).
  static bool isFetching();
};
