/*
 * Reads the user's name and id from the standard user defaults, giving an empty text when no
 * string is stored.
 */
#include "model/qv_user_identity.h"

#include "platform/system/user_defaults.h"

namespace {

pf::String storedText(const char* key) {
  const pf::Value v = pf::UserDefaults::standardUserDefaults()->objectForKey(key);
  return v.string() != nullptr ? *v.string() : pf::String();
}

}  // namespace

pf::String qvModelUserName() { return storedText("userName"); }
pf::String qvModelUserId() { return storedText("userId"); }
