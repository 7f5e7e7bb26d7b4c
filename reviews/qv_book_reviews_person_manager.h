// The data of a member's three review lists (published, replied, praised)
// and their grouping into a timeline.
//
// QVBookReviewsPersonManager keeps the merged pages of its list in
// iBufferData ("bookReviews" -> records, newest first) and, after every
// stored reply (cache read, refresh, load more), groups the whole list anew
// against the time of that moment:
//
//   elapsed E (seconds, a future stamp counts 0)   key
//   below one day                                  ceil(E/3600) (1 at least)
//   one day or more                                ceil(E/86400)*24
//
// A group is a run of consecutive records of one key, labelled with its first
// record's time as QVHoursAgoString words it everywhere; a key that comes back later starts a new group. iData maps each
// group's position ("0", "1", ...) to its records, iSections holds the
// groups in order. Both are built aside and then swapped in, so a table
// reading the previous ones never sees them half made.
//
// Each kind of list has its cache file "QVBookReviewsPerson_<kind>_User_<id>",
// the id being the member's, or the logged-in user's for the own lists, or
// "iCurrrent" without either; an id that is not a plain decimal number is
// not cached. The file rules are those of QVBookReviewsDataManager.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/value.h"
#include "reviews/qv_book_reviews_data_manager.h"
#include "service/qv_object.h"

class QVBookReviewsPersonGroup : public QVObject {
 public:
  std::string className() const override { return "QVBookReviewsPersonGroup"; }
  static void registerClass();

  pf::Value section_;          // text: the group's position in iSections
  pf::Value timestamp_;        // number: the first record's timeStamp
  pf::Value sectionKey_;       // number: hours, or whole days times 24
  pf::Value showDescription_;  // text: the label beside the circle
};

class QVBookReviewsPersonManager : public QVBookReviewsPageDataManager {
 public:
  static constexpr const char* kListKey = "bookReviews";
  static constexpr const char* kCurrentUser = "iCurrrent";
  static constexpr int64_t kDaySeconds = 86400;
  static constexpr int64_t kHourSeconds = 3600;

  std::string className() const override { return "QVBookReviewsPersonManager"; }
  bool init() override;

  // The user id to name the file by (iUserId, else the logged-in user's),
  // then the cache file of the kind, read at once.
  void loadDefaultData() override;
  pf::Dictionary previousData() const override;
  // Keeps the merged pages and groups them.
  void setAllData(const pf::Dictionary& data) override;
  void cleanup() override;

  // "QVBookReviewsPerson_<kind>_User_<id or iCurrrent>"; nullopt for an id
  // that is no plain decimal number.
  static std::optional<std::string> bufferFileNameWithKind_userId(const std::string& kind, const pf::Value& userId);
  // The group key of a record `elapsed` seconds old.
  static int64_t sectionKeyWithElapsed(uint64_t elapsed);

  const pf::Value& iUserId() const { return iUserId_; }
  void setIUserId(const pf::Value& userId) { iUserId_ = userId; }
  // The groups (QVBookReviewsPersonGroup), in list order; nil before any.
  const pf::Value& iSections() const { return iSections_; }
  const pf::Dictionary& iBufferData() const { return iBufferData_; }
  // The groups' count.
  size_t sectionCount() const;

 protected:
  // The cache kind ("PersonSended", ...); "" for the base, which is not cached.
  virtual std::string bufferKind() const { return ""; }

 private:
  void inner_ArrangeMetaData(const pf::Value& records);

  pf::Value iUserId_;  // number
  pf::Value iSections_;
  pf::Dictionary iBufferData_;
};

class QVBookReviewsPersonSendedManager : public QVBookReviewsPersonManager {
 public:
  std::string className() const override { return "QVBookReviewsPersonSendedManager"; }

 protected:
  std::string bufferKind() const override { return "PersonSended"; }
};

class QVBookReviewsPersonReplyManager : public QVBookReviewsPersonManager {
 public:
  std::string className() const override { return "QVBookReviewsPersonReplyManager"; }

 protected:
  std::string bufferKind() const override { return "PersonReply"; }
};

class QVBookReviewsPersonPraiseManager : public QVBookReviewsPersonManager {
 public:
  std::string className() const override { return "QVBookReviewsPersonPraiseManager"; }

 protected:
  std::string bufferKind() const override { return "PersonPraise"; }
};

void registerBookReviewsPersonManagerClasses();
