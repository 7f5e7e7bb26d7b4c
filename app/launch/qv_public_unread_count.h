// The public step of the unread-message cycle, which the launch and the
// personal tab both run: ask the server how many public messages came since
// the version time stored by the last answer, then store the new version
// time (the server's seconds as milliseconds) and add the count to the
// stored public count. What either caller shows from the counters (the tab
// dot, the messages badge) is its own. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/core/value.h"

class QVPublicUnreadCount {
 public:
  static constexpr const char* kAction = "getPublicUnReadMessageCount";

  // Told the count the answer added, or nullopt when nothing was stored (a
  // code other than 0, a reply that is not a dictionary, no answer at all).
  using Done = std::function<void(std::optional<int64_t> added)>;
  // `current`, when given, is asked when the answer arrives: false drops the
  // answer unread (nothing stored, `done` not called), for a caller whose
  // request was sent under a login that has since ended.
  static void request(Done done, std::function<bool()> current = nullptr);

  // Stores what a reply of code 0 carries; the count added. A version time
  // that milliseconds cannot hold leaves the stored one as it was.
  static int64_t store(const pf::Value& data);
};
