#include "tools/bookstore/repeated_posts.h"

#include "tools/bookstore/action_support.h"

namespace bookstore {

Reply RepeatedPosts::once(const std::string& actionName, Bookstore& store, const Call& call,
                          const Handler& action) {
  const auto id = call.param(kParam);
  if (!id) return action(store, call);
  if (id->empty() || id->size() > kMaxIdBytes) return badParameter(kParam);
  Key key{call.account ? call.account->id : 0, actionName, *id};
  std::lock_guard lock(mutex_);
  if (const auto found = kept_.find(key); found != kept_.end()) return found->second;
  Reply reply = action(store, call);
  if (reply.code != kOk) return reply;
  if (kept_.size() >= kMaxKept && !order_.empty()) {
    kept_.erase(order_.begin()->second);
    order_.erase(order_.begin());
  }
  kept_.emplace(key, reply);
  order_.emplace(next_++, std::move(key));
  return reply;
}

}  // namespace bookstore
