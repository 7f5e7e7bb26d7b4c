// The user defaults with the version configuration as their fallback.
//
// The version configuration may carry starting values for settings (the PDF
// reader's "LastZoomingScale" is one): a key the user defaults have never
// held reads the list's value instead, until a value of the user's own is
// stored. Main thread only.
#pragma once

#include <string_view>

#include "platform/core/value.h"
#include "platform/system/user_defaults.h"

namespace NSUserDefaults_QVReader {

// The version configuration's dictionary, read by the first call and kept
// for the process (a shared instance of pf::Singleton); empty when the file could not be read. A copy: changing it
// changes nothing that later calls answer.
pf::Dictionary verDict();

// A copy of the user defaults' value for `key`; when they hold none, a copy
// of the version configuration's; nil when neither has one.
pf::Value valueForKeyOrDefault(const pf::Ref<pf::UserDefaults>& defaults, std::string_view key);

// Stores the value (nil removes the key) and writes the defaults to disk at
// once; false when the value has no property-list form or the write failed.
bool setValueSynchronized_forKey(const pf::Ref<pf::UserDefaults>& defaults, const pf::Value& value,
                                 std::string_view key);

}  // namespace NSUserDefaults_QVReader
