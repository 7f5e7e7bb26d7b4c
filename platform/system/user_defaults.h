// pf::UserDefaults: the application's small persistent settings.
//
// Values keep their kind (a boolean stays a boolean, an integer an integer,
// a float a real, text a string; also data, dates, arrays and dictionaries)
// in an XML property list at <home>/Library/Preferences/<bundle id>.plist.
// A change is written by synchronize() at once, by synchronizeInBackground()
// on the defaults' writing queue, else by a flush kFlushDelay seconds later
// (asked by the main loop, written on that queue), and at once when the
// application enters the background or terminates. Writes are atomic, so a crash leaves
// the old file or the new one; a damaged file is logged and replaced by the
// next write. When the sandbox home changes (tests give each case a new one)
// pending changes go to the old file and the new home's file is read.
//
// Registered defaults answer for keys never written and are not stored.
// Safe from any thread: one lock guards the values; the file is written
// under a second lock taken before it, so writes never overtake each other.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/notification_center.h"

namespace pf {

class UserDefaults : public Object {
 public:
  static constexpr double kFlushDelay = 2.0;

  static Ref<UserDefaults> standardUserDefaults();
  // Tests: writes what is pending and forgets the shared instance.
  static void resetStandardUserDefaults();

  ~UserDefaults() override;
  std::string className() const override { return "UserDefaults"; }

  // The stored value, else the registered default, else nil. Containers are
  // copies: changing one changes nothing stored.
  Value objectForKey(const std::string& key) const;
  // nil removes the key. False (nothing changes) for a value without a
  // property-list form (an object, a nil inside a container, NaN).
  bool setObject(const Value& value, const std::string& key);
  void removeObjectForKey(const std::string& key);

  // Converted as Value converts (a missing key gives NO, 0, 0.0).
  bool boolForKey(const std::string& key) const { return objectForKey(key).boolValue(); }
  int64_t integerForKey(const std::string& key) const { return objectForKey(key).integerValue(); }
  double doubleForKey(const std::string& key) const { return objectForKey(key).doubleValue(); }
  float floatForKey(const std::string& key) const { return objectForKey(key).floatValue(); }
  // Text values, and numbers as their text; nullopt for anything else.
  std::optional<std::string> stringForKey(const std::string& key) const;

  void setBool(bool value, const std::string& key) { setObject(Value(value), key); }
  void setInteger(int64_t value, const std::string& key) { setObject(Value(value), key); }
  void setDouble(double value, const std::string& key) { setObject(Value(value), key); }
  void setFloat(float value, const std::string& key) { setObject(Value(value), key); }

  void registerDefaults(const Dictionary& defaults);
  // Every stored and registered value (stored ones win).
  Dictionary dictionaryRepresentation() const;

  // Writes pending changes now; false when the file could not be written
  // (the changes stay pending for the next try).
  bool synchronize();
  // Writes the pending changes on the defaults' own serial queue and
  // returns at once: a file synced to disk can take tens of milliseconds,
  // which the main thread spends drawing instead. The write takes the values
  // as they are when it runs, in turn with synchronize()'s.
  void synchronizeInBackground();
  // Returns once every write asked for by synchronizeInBackground() (or a
  // flush) before the call is done.
  static void waitForBackgroundWrites();
  // The file of the current home; "" without a home.
  std::string filePath() const;

 private:
  void startObserving();
  // With mutex_ held.
  void ensureCurrentHomeLocked() const;
  void changedLocked();
  void flushEnded();

  mutable std::mutex writeMutex_;  // taken before mutex_
  mutable std::mutex mutex_;
  mutable std::string home_;             // guarded by mutex_; the home `values_` belong to
  mutable bool loaded_ = false;          // guarded by mutex_
  mutable Dictionary values_;            // guarded by mutex_
  mutable bool dirty_ = false;           // guarded by mutex_
  mutable uint64_t generation_ = 0;      // guarded by mutex_; grows with every change
  Dictionary registered_;                // guarded by mutex_
  bool flushScheduled_ = false;          // guarded by mutex_
  Ref<NotificationToken> backgroundToken_;
  Ref<NotificationToken> terminateToken_;
};

}  // namespace pf
