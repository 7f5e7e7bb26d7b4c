/*
 * Keeps settings in memory and writes them to a property list below the current home folder.
 * Methods that use stored values first make sure the right home's file is loaded, and values are
 * deep-copied on the way in and out. A change marks the store dirty and schedules a delayed flush,
 * which the main loop passes to a serial write queue; entering the background and termination
 * write directly. mutex_ guards the values, while writeMutex_ is taken before it and lets one
 * synchronize() run at a time.
 */
#include "platform/system/user_defaults.h"

#include <cmath>

#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/plist.h"
#include "platform/core/singleton.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/application.h"
#include "platform/system/bundle.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"

namespace pf {
namespace {

constexpr const char* kSharedName = "UserDefaults.standard";

// The writes asked for without waiting, in order, off the caller's thread.
const Ref<DispatchQueue>& writeQueue() {
  // Never freed, so writes can still use the queue while statics are destroyed at exit.
  static const auto* queue = new Ref<DispatchQueue>(DispatchQueue::createSerial("UserDefaults.writes"));
  return *queue;
}

// With home "/h" and identifier "a.b" this is /h/Library/Preferences/a.b.plist; without a home it
// is empty, which writeValues() refuses.
std::string preferencesFile(const std::string& home) {
  if (home.empty()) return "";
  return path::appendingComponent(
      home, "Library/Preferences/" + Bundle::mainBundle()->bundleIdentifier() + ".plist");
}

// Containers are shared by reference; what is stored must not change when
// the caller later changes its own container, nor the other way round.
Value deepCopy(const Value& value) {
  if (const Array* array = value.array()) {
    Array copy;
    for (const Value& item : *array) copy.add(deepCopy(item));
    return copy;
  }
  if (const Dictionary* dictionary = value.dictionary()) {
    Dictionary copy;
    for (const auto& [key, item] : *dictionary) copy.set(key, deepCopy(item));
    return copy;
  }
  return value;
}

// Whether the value can be kept in a property list.
bool storable(const Value& value, int depth = 0) {
  // The outermost value has depth 0. The limit would also end the walk through a container that
  // held itself.
  if (depth > plist::kMaxPlistDepth) return false;
  switch (value.kind()) {
    case Value::Kind::Nil:
    case Value::Kind::Object:
      return false;
    case Value::Kind::Double:
      return std::isfinite(value.doubleValue());
    case Value::Kind::Array:
      for (const Value& item : *value.array()) {
        if (!storable(item, depth + 1)) return false;
      }
      return true;
    case Value::Kind::Dictionary:
      for (const auto& [key, item] : *value.dictionary()) {
        if (!storable(item, depth + 1)) return false;
      }
      return true;
    default:
      return true;
  }
}

bool writeValues(const Dictionary& values, const std::string& file) {
  if (file.empty() || !FileManager::createDirectory(path::deletingLastComponent(file), true)) {
    return false;
  }
  Error error;
  if (plist::writeToFile(values, file, &error)) return true;
  logWarning("pf.defaults", "cannot write %@: %@", file, error.message);
  return false;
}

// Travels with the scheduled flush; its release (after the flush ran, or
// when the main loop dropped it) lets the next change schedule another.
struct FlushGuard {
  Weak<UserDefaults> owner;
  std::function<void(UserDefaults&)> ended;
  ~FlushGuard() {
    if (auto defaults = owner.lock()) ended(*defaults);
  }
};

}  // namespace

Ref<UserDefaults> UserDefaults::standardUserDefaults() {
  // A maker that loses a race is dropped, and its tokens with it.
  return Singleton::shared<UserDefaults>(
      kSharedName,
      [] {
        auto defaults = make<UserDefaults>();
        defaults->startObserving();
        return defaults;
      },
      [](UserDefaults& old) { old.synchronize(); });
}

void UserDefaults::resetStandardUserDefaults() { Singleton::reset(kSharedName); }

UserDefaults::~UserDefaults() {
  if (backgroundToken_) backgroundToken_->remove();
  if (terminateToken_) terminateToken_->remove();
}

void UserDefaults::startObserving() {
  auto center = NotificationCenter::defaultCenter();
  // The observers hold a weak reference; a strong one would keep the object alive through the
  // center, and the destructor that removes the tokens would not run.
  Weak<UserDefaults> weak = weakSelf<UserDefaults>();
  auto flush = [weak](const Notification&) {
    if (auto defaults = weak.lock()) defaults->synchronize();
  };
  backgroundToken_ =
      center->addObserverForName(Application::kDidEnterBackgroundNotification, nullptr, flush);
  terminateToken_ =
      center->addObserverForName(Application::kWillTerminateNotification, nullptr, flush);
}

// The caller holds mutex_. Loads on first use and again whenever Sandbox::home() has changed, so
// the home may be switched without a reset.
void UserDefaults::ensureCurrentHomeLocked() const {
  const std::string home = Sandbox::home();
  if (loaded_ && home == home_) return;
  if (loaded_ && dirty_) writeValues(values_, preferencesFile(home_));  // the old home's changes
  home_ = home;
  loaded_ = true;
  dirty_ = false;
  values_ = Dictionary();
  const std::string file = preferencesFile(home);
  if (file.empty() || !FileManager::fileExists(file)) return;
  Error error;
  const Value stored = plist::readFile(file, &error);
  if (const Dictionary* values = stored.dictionary()) {
    values_ = values->copy();
    return;
  }
  // The damaged file is kept aside rather than overwritten by the next
  // write, and the settings start from their defaults.
  const std::optional<std::string> aside = FileManager::moveAsideDamagedItem(file);
  logWarning("pf.defaults", "%@ is damaged (%@); %@", file,
             stored.isNil() ? error.message : std::string("not a dictionary"),
             aside ? "kept as " + *aside : std::string("it is replaced by the next write"));
}

// The caller holds mutex_. Changes made while a flush is pending share it: three quick sets raise
// generation_ by three but schedule one flush.
void UserDefaults::changedLocked() {
  dirty_ = true;
  ++generation_;
  if (flushScheduled_) return;
  flushScheduled_ = true;
  auto guard = std::make_shared<FlushGuard>();
  guard->owner = weakSelf<UserDefaults>();
  guard->ended = [](UserDefaults& defaults) { defaults.flushEnded(); };
  MainLoop::main().schedule(kFlushDelay, [guard] {
    if (auto defaults = guard->owner.lock()) defaults->synchronizeInBackground();
  });
}

void UserDefaults::flushEnded() {
  std::lock_guard<std::mutex> lock(mutex_);
  flushScheduled_ = false;
}

Value UserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  ensureCurrentHomeLocked();
  if (values_.contains(key)) return deepCopy(values_.get(key));
  return deepCopy(registered_.get(key));
}

bool UserDefaults::setObject(const Value& value, const std::string& key) {
  if (value.isNil()) {
    removeObjectForKey(key);
    return true;
  }
  // Must come before deepCopy(), which recurses with no depth limit of its own.
  if (!storable(value)) {
    logWarning("pf.defaults", "%@ cannot be kept in the user defaults", key);
    return false;
  }
  Value copy = deepCopy(value);
  std::lock_guard<std::mutex> lock(mutex_);
  ensureCurrentHomeLocked();
  values_.set(key, std::move(copy));
  changedLocked();
  return true;
}

void UserDefaults::removeObjectForKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  ensureCurrentHomeLocked();
  // Removing a missing key does not mark the store dirty and schedules no write. After a removal,
  // a registered default for the key shows through again.
  if (values_.remove(key)) changedLocked();
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  const Value value = objectForKey(key);
  if (const String* text = value.string()) return text->utf8();
  if (value.isNumber()) return value.stringValue().utf8();
  return std::nullopt;
}

// Registered values live only in memory: this neither marks the store dirty nor depends on the
// home. A later registration of the same key wins.
void UserDefaults::registerDefaults(const Dictionary& defaults) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [key, value] : defaults) registered_.set(key, deepCopy(value));
}

Dictionary UserDefaults::dictionaryRepresentation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  ensureCurrentHomeLocked();
  // Stored values go over the registered ones: {a: 1, b: 2} registered and {b: 3} stored give {a:
  // 1, b: 3}.
  Dictionary all = deepCopy(registered_).dictionary()->copy();
  for (const auto& [key, value] : values_) all.set(key, deepCopy(value));
  return all;
}

void UserDefaults::synchronizeInBackground() {
  // Kept alive until written: a reset meanwhile has written its changes
  // already, and this write then finds nothing pending.
  writeQueue()->async([me = self<UserDefaults>()] { me->synchronize(); });
}

// The queue is serial, so an empty block runs only after the writes queued before it.
void UserDefaults::waitForBackgroundWrites() { writeQueue()->sync([] {}); }

std::string UserDefaults::filePath() const { return preferencesFile(Sandbox::home()); }

bool UserDefaults::synchronize() {
  // Held for the whole call, so an older snapshot cannot overwrite a newer one from another
  // synchronize().
  std::lock_guard<std::mutex> writing(writeMutex_);
  Dictionary snapshot;
  std::string home;
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureCurrentHomeLocked();
    if (!dirty_) return true;
    // A copy lets the slow file write run without mutex_, so getters and setters go on meanwhile.
    snapshot = deepCopy(values_).dictionary()->copy();
    home = home_;
    generation = generation_;
  }
  const bool written = writeValues(snapshot, preferencesFile(home));
  // A failed write leaves dirty_ set, so a later call tries again.
  if (written) {
    std::lock_guard<std::mutex> lock(mutex_);
    // If the snapshot was taken at generation 7 and a set during the write made it 8, dirty_ stays
    // true for a later write. After a change of home the flag belongs to the other home's values.
    if (generation_ == generation && home_ == home) dirty_ = false;
  }
  return written;
}

}  // namespace pf
