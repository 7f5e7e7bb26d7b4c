// RepeatedPosts: a post that creates something (a review, a reply, a piece
// of feedback) may reach the bookstore twice when the client never heard
// the first answer (a dropped connection, a time-out, a kill) and sends the
// same post again. The client names each post with "clientRequestId", the
// same id on every try; the first successful answer to an id is kept, per
// account and action, and a repeat gets that answer back without the action
// running again. Posts without the parameter run every time, as before.
//
// A refusal is not kept: it created nothing, and the same post may succeed
// once the reason is gone (a login made, the text shortened). The answers
// are kept in the store's database, so a post sent again after the
// bookstore restarted is still the same post.
//
// Tries of one id are answered one after the other (one lock over the
// look-up and the action), so two tries that cross never both run.
// Guarded by its own lock; any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "tools/bookstore/bookstore.h"

namespace bookstore {

class RepeatedPosts {
 public:
  static constexpr const char* kParam = "clientRequestId";
  static constexpr size_t kMaxIdBytes = 64;
  // Kept answers beyond this go oldest first: a client retries within
  // minutes, not after thousands of other posts.
  static constexpr size_t kMaxKept = 10000;

  // Runs `action` for `call` unless a successful answer to the same id, by
  // the same account (0: none) and action, is kept: then that answer.
  Reply once(const std::string& actionName, Bookstore& store, const Call& call, const Handler& action);

 private:
  std::mutex mutex_;
};

}  // namespace bookstore
