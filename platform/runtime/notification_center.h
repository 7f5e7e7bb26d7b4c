// pf::NotificationCenter: broadcasts named events to whoever listens.
//
// Posting is synchronous: every matching observer runs on the posting thread
// before post returns, in the order observers were added. Observers may add
// or remove observers while a post runs; one removed during a post is not
// called after its removal.
//
// Two ways to listen:
// - addObserver(observer, &Class::method, name, sender): the observer is held
//   weakly; once it is gone it is skipped and forgotten. Remove it with
//   removeObserver(observer).
// - addObserverForName(name, sender, block) returns a token; the block is
//   called until the token is removed or released.
// An empty name matches every name; a null sender matches every sender.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/value.h"

namespace pf {

struct Notification {
  std::string name;
  Ref<Object> object;  // the sender, may be null
  Dictionary userInfo;
};

class NotificationCenter;

class NotificationToken : public Object {
 public:
  ~NotificationToken() override;
  std::string className() const override { return "NotificationToken"; }
  // Stops the block; the token's release does the same.
  void remove();

 private:
  friend class NotificationCenter;
  Weak<NotificationCenter> center_;
  uint64_t id_ = 0;
};

class NotificationCenter : public Object {
 public:
  using Handler = std::function<void(const Notification&)>;

  static Ref<NotificationCenter> defaultCenter();
  std::string className() const override { return "NotificationCenter"; }

  template <class T>
  void addObserver(const Ref<T>& observer, void (T::*method)(const Notification&),
                   const std::string& name, const Object* sender = nullptr) {
    if (!observer || method == nullptr) return;
    addWeakObserver(observer, name, sender, [method](Object& target, const Notification& n) {
      (static_cast<T&>(target).*method)(n);
    });
  }
  [[nodiscard]] Ref<NotificationToken> addObserverForName(const std::string& name,
                                                          const Object* sender, Handler block);
  // Every registration of `observer`, or those for `name` only.
  void removeObserver(const Object* observer);
  void removeObserver(const Object* observer, const std::string& name);

  void postNotification(const Notification& notification);
  void postNotificationName(const std::string& name, const Ref<Object>& object = nullptr,
                            const Dictionary& userInfo = Dictionary());

 private:
  friend class NotificationToken;
  struct Entry;
  void addWeakObserver(const Ref<Object>& observer, const std::string& name,
                       const Object* sender,
                       std::function<void(Object&, const Notification&)> call);
  void removeToken(uint64_t id);

  std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;  // guarded by mutex_
  uint64_t nextId_ = 1;                          // guarded by mutex_
};

}  // namespace pf
