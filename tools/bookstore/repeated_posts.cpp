/*
 * Looks up a kept answer by account, action and id, and otherwise runs the action and stores its
 * reply in the database if the code is kOk.
 */
#include "tools/bookstore/repeated_posts.h"

#include "tools/bookstore/action_support.h"

namespace bookstore {

Reply RepeatedPosts::once(const std::string& actionName, Bookstore& store, const Call& call,
                          const Handler& action) {
  const auto id = call.param(kParam);
  if (!id) return action(store, call);
  if (id->empty() || id->size() > kMaxIdBytes) return badParameter(kParam);
  const int64_t accountId = call.account ? call.account->id : 0;
  // The lock is held while the action runs, so an action must not call once() on the same object:
  // std::mutex is not recursive.
  std::lock_guard lock(mutex_);
  if (const auto kept = store.database().keptAnswer(accountId, actionName, *id)) {
    Reply reply;
    reply.status = kept->status;
    reply.contentType = kept->contentType;
    reply.body = kept->body;
    reply.code = kept->code;
    return reply;
  }
  Reply reply = action(store, call);
  if (reply.code != kOk) return reply;
  store.database().keepAnswer(accountId, actionName, *id,
                              StoreDatabase::KeptAnswer{reply.status, reply.contentType, reply.body, reply.code},
                              kMaxKept);
  return reply;
}

}  // namespace bookstore
