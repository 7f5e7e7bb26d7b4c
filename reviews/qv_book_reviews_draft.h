// QVBookReviewsDraft: what the user typed into a review form or a reply
// panel, kept on disk under the home until it is sent and the server has
// confirmed it, or until the user chooses to throw it away. A kill, a back
// button, a tap beside the panel or a failed send never costs the text.
//
// One draft a book ("review-<productId>": title, content, star) and one a
// review ("reply-<reviewId>": text), each a property list in
// Library/ReviewDrafts. Changes are written a moment after the last one
// (kWriteDelaySeconds), atomically, so a burst of typing costs one write and
// a reader of the file never sees half a draft. The files are written and
// removed on a serial queue of their own, in the order asked for; flush()
// writes at once and returns once the file is on disk, and so does the
// application's going to the background; opening a draft waits for the
// writes asked for before.
//
// Each draft carries the id its post is sent with ("clientRequestId"). The
// id stays the same for every try of the same draft, so a post whose answer
// was lost and is sent again is taken only once by the bookstore; a draft
// begun after a confirmed send gets a new id. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/notification_center.h"

class QVBookReviewsDraft : public pf::Object {
 public:
  static constexpr double kWriteDelaySeconds = 0.5;
  static constexpr const char* kFolderName = "ReviewDrafts";

  std::string className() const override { return "QVBookReviewsDraft"; }
  ~QVBookReviewsDraft() override;

  static std::string reviewKey(const pf::String& productId);
  static std::string replyKey(const pf::Value& reviewId);
  // The draft stored under `key`, or a new empty one with a fresh id (a
  // damaged file reads as none: the user's next keystroke replaces it).
  static pf::Ref<QVBookReviewsDraft> draftWithKey(const std::string& key);
  // The file of a key: Library/ReviewDrafts/<key>.plist ("" without a home).
  static std::string pathForKey(const std::string& key);

  const std::string& key() const { return key_; }
  // Whether a file held this draft when it was opened.
  bool wasStored() const { return wasStored_; }
  const std::string& requestId() const { return requestId_; }

  // The values typed ("title", "content", "star", "text"); nil when unset.
  pf::Value valueForKey(std::string_view name) const;
  // A changed value is written kWriteDelaySeconds later; unchanged values
  // schedule nothing.
  void setValue(std::string_view name, const pf::Value& value);
  // True when no text of it holds more than white space.
  bool isBlank() const;

  // Writes what is pending now (a blank draft removes the file instead).
  void flush();
  // The send was confirmed, or the user threw the text away: the file goes,
  // nothing pending is written, and the values are cleared; the next text
  // typed starts a new draft with a new id.
  void discard();

 private:
  void scheduleWrite();
  void applicationDidEnterBackground(const pf::Notification& notification);
  void write();

  std::string key_;
  std::string requestId_;
  pf::Dictionary values_;
  bool wasStored_ = false;
  std::optional<pf::MainLoop::TaskId> pendingWrite_;
};
