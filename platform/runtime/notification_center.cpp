/*
 * Keeps one list of registrations in the order they were added and delivers each post from a
 * private copy of the matching ones. Both kinds of registration share the Entry type: weak
 * observers fill observer, observerIdentity and call, token observers fill block. mutex_ guards
 * the list but is not held while an observer runs, so an observer can post, add or remove from
 * within its call. Explicit removal therefore does two things: it takes the entry off the list for
 * later posts, and clears active for posts already working from a copy.
 */
#include "platform/runtime/notification_center.h"

#include "platform/core/singleton.h"

#include <algorithm>
#include <atomic>

namespace pf {

struct NotificationCenter::Entry {
  uint64_t id = 0;
  std::string name;
  const void* sender = nullptr;  // compared, never followed
  // Weak observers.
  Weak<Object> observer;
  // Null for token observers. The clean-up in postNotification() needs this to tell them from weak
  // observers that have died, since their unset observer counts as expired too.
  const void* observerIdentity = nullptr;
  std::function<void(Object&, const Notification&)> call;
  // Token observers.
  Handler block;
  // Atomic because removal writes it under mutex_ while a running post reads it without the lock.
  std::atomic<bool> active{true};
};

NotificationToken::~NotificationToken() { remove(); }

void NotificationToken::remove() {
  // Does nothing for a token made without a block, for one already removed, or when the center
  // went first.
  if (auto center = center_.lock()) center->removeToken(id_);
  center_.reset();
}

Ref<NotificationCenter> NotificationCenter::defaultCenter() {
  return Singleton::shared<NotificationCenter>("NotificationCenter.default",
                                               [] { return make<NotificationCenter>(); });
}

void NotificationCenter::addWeakObserver(const Ref<Object>& observer, const std::string& name,
                                         const Object* sender,
                                         std::function<void(Object&, const Notification&)> call) {
  auto entry = std::make_shared<Entry>();
  entry->name = name;
  entry->sender = sender;
  entry->observer = observer;
  entry->observerIdentity = observer.get();
  entry->call = std::move(call);
  std::lock_guard<std::mutex> lock(mutex_);
  entry->id = nextId_++;
  entries_.push_back(std::move(entry));
}

Ref<NotificationToken> NotificationCenter::addObserverForName(const std::string& name,
                                                              const Object* sender,
                                                              Handler block) {
  auto token = make<NotificationToken>();
  // Such a token has no center and id 0, which no entry gets because nextId_ starts at 1.
  if (!block) return token;
  auto entry = std::make_shared<Entry>();
  entry->name = name;
  entry->sender = sender;
  entry->block = std::move(block);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entry->id = nextId_++;
    entries_.push_back(entry);
  }
  token->center_ = self<NotificationCenter>();
  token->id_ = entry->id;
  return token;
}

void NotificationCenter::removeToken(uint64_t id) {
  // Destroying a block may release a token it captured, whose destructor calls removeToken()
  // again; with mutex_ still held that would deadlock.
  std::vector<std::shared_ptr<Entry>> removed;  // destroyed after the lock
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    if ((*it)->id == id) {
      (*it)->active = false;
      removed.push_back(*it);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void NotificationCenter::removeObserver(const Object* observer) {
  std::vector<std::shared_ptr<Entry>> removed;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Without the null test, removeObserver(nullptr) would match every token observer.
    if ((*it)->observerIdentity == observer && observer != nullptr) {
      (*it)->active = false;
      removed.push_back(*it);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void NotificationCenter::removeObserver(const Object* observer, const std::string& name) {
  std::vector<std::shared_ptr<Entry>> removed;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Names are compared exactly here: an empty name removes only registrations made with an empty
    // name.
    if ((*it)->observerIdentity == observer && observer != nullptr && (*it)->name == name) {
      (*it)->active = false;
      removed.push_back(*it);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void NotificationCenter::postNotification(const Notification& notification) {
  std::vector<std::shared_ptr<Entry>> matching;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Forget observers that are gone.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const std::shared_ptr<Entry>& e) {
                                    return e->observerIdentity != nullptr && e->observer.expired();
                                  }),
                   entries_.end());
    for (const auto& e : entries_) {
      if (!e->name.empty() && e->name != notification.name) continue;
      if (e->sender != nullptr && e->sender != notification.object.get()) continue;
      // Sharing the entry keeps it alive if it is removed during the post. Entries added from here
      // on are not in this copy and first hear the next post.
      matching.push_back(e);
    }
  }
  for (const auto& e : matching) {
    if (!e->active) continue;  // removed by an earlier observer of this post
    // For a weak observer, lock() holds a strong reference until its method returns, so it cannot
    // be destroyed in mid-call.
    if (e->block) {
      e->block(notification);
    } else if (auto observer = e->observer.lock()) {
      e->call(*observer, notification);
    }
  }
}

void NotificationCenter::postNotificationName(const std::string& name, const Ref<Object>& object,
                                              const Dictionary& userInfo) {
  postNotification(Notification{name, object, userInfo});
}

}  // namespace pf
