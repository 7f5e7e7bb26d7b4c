// The "chaos" fault: a reply whose every number and every text is swapped for
// a hostile value, so the client's readers of each field meet the values a
// broken or malicious server could send. Numbers take their turn through
// kChaosNumbers (-1, 0, 2^31, 2^53, 2^63, -1e300, 1e300, a string, null),
// texts through kChaosTexts (empty, 100,000 characters, an escaped lone
// surrogate, markup, file: and javascript: addresses; the lone surrogate in
// about one reply in four, since a strict reader refuses such a reply whole). Where each reply
// starts in the tables comes from the seed, the action and how many replies
// of that action went before, so a run is reproducible from its seed.
// The envelope's "status" stays as it was: a client that never sees a
// successful reply never reads its fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bookstore {

// The body with its "data" made hostile; any body that is not a JSON object
// comes back as it was. `turn` counts the replies of this action so far.
std::string chaosBody(std::string_view body, uint64_t seed, std::string_view action, uint64_t turn);

}  // namespace bookstore
