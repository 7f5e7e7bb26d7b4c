/*
 * Turns a member's flat list of reviews into timeline groups and names the cache file each list is
 * kept in. setAllData keeps the merged pages and regroups all of them, so iData holds the grouped
 * form while previousData still returns the flat one. Groups and their records are tied together
 * by position text, which both must share. The three subclasses differ only in their cache kind.
 */
#include "reviews/qv_book_reviews_person_manager.h"

#include <cmath>

#include "app/screens/qv_navigation.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_reply_numbers.h"
#include "platform/core/class_registry.h"
#include "reviews/qv_book_reviews_records.h"

namespace {

// Accepts 1 to 19 characters, all of them digits 0 to 9. Signs, spaces, separators and letters
// fail, so an id adds nothing but digits to a file name.
bool isDecimalText(const std::string& text) {
  if (text.empty() || text.size() > 19) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whole units of `unit` seconds needed to cover `seconds`.
uint64_t unitsCovering(uint64_t seconds, uint64_t unit) { return (seconds + unit - 1) / unit; }

}  // namespace

void QVBookReviewsPersonGroup::registerClass() {
  using G = QVBookReviewsPersonGroup;
  QVObjectClassBuilder<G>("QVBookReviewsPersonGroup")
      .text("section", &G::section_)
      .number("timestamp", &G::timestamp_)
      .number("sectionKey", &G::sectionKey_)
      .text("showDescription", &G::showDescription_)
      .commit();
}

bool QVBookReviewsPersonManager::init() {
  if (!QVBookReviewsPageDataManager::init()) return false;
  // Names the record class for the list key; inner_ArrangeMetaData skips items of any other class.
  setIEntityNameAndKey({{kListKey, "QVBookReviewsPerson"}});
  return true;
}

std::optional<std::string> QVBookReviewsPersonManager::bufferFileNameWithKind_userId(const std::string& kind,
                                                                                  const pf::Value& userId) {
  // The odd spelling of this fallback is part of the file name on disk; changing it would leave
  // existing files unread. Kind "PersonSended" with id 123 gives
  // "QVBookReviewsPerson_PersonSended_User_123".
  std::string id = kCurrentUser;
  if (!userId.isNil()) {
    id = QVStringOrEmpty(userId);
    if (!isDecimalText(id)) return std::nullopt;
  }
  return "QVBookReviewsPerson_" + kind + "_User_" + id;
}

void QVBookReviewsPersonManager::loadDefaultData() {
  const std::string kind = bufferKind();
  // The base class has an empty kind and stops here, before any user id is looked up.
  if (kind.empty()) return;
  pf::Value nameId = iUserId_;
  if (nameId.isNil() && QVNavigation::isLogin()) {
    const std::optional<std::string> stored = QVGlobal::getUserId();
    if (stored && !stored->empty()) {
      if (isDecimalText(*stored)) {
        // The id found is kept in iUserId_, so a later call uses it without asking for the
        // logged-in user again.
        iUserId_ = pf::Value(static_cast<int64_t>(std::stoll(*stored)));
        nameId = iUserId_;
      } else {
        // Never part of a file name, and never shared with another user's
        // file under "iCurrrent": not cached.
        setBufferFileName(std::nullopt);
        return;
      }
    }
  }
  // nameId is still nil here only when nobody is logged in or the stored id is missing or empty.
  setBufferFileName(bufferFileNameWithKind_userId(kind, nameId));
}

// Returns the flat pages and not iData, whose keys are group positions instead of the list key.
pf::Dictionary QVBookReviewsPersonManager::previousData() const { return iBufferData_; }

void QVBookReviewsPersonManager::setAllData(const pf::Dictionary& data) {
  iBufferData_ = data;
  inner_ArrangeMetaData(data.get(kListKey));
}

void QVBookReviewsPersonManager::cleanup() {
  QVBookReviewsPageDataManager::cleanup();
  iBufferData_ = pf::Dictionary();
  // Nil sections make sectionCount return 0. The user id is left as it is.
  iSections_ = pf::Value();
}

size_t QVBookReviewsPersonManager::sectionCount() const {
  const pf::Array* groups = iSections_.array();
  return groups ? groups->count() : 0;
}

int64_t QVBookReviewsPersonManager::sectionKeyWithElapsed(uint64_t elapsed) {
  // Hours and days round up. 3600 seconds give 1 and 3601 give 2; 86399 and 86400 both give 24, so
  // the two scales meet without a break, and 86401 gives 48.
  if (elapsed >= static_cast<uint64_t>(kDaySeconds)) return static_cast<int64_t>(unitsCovering(elapsed, kDaySeconds)) * 24;
  return elapsed == 0 ? 1 : static_cast<int64_t>(unitsCovering(elapsed, kHourSeconds));
}

void QVBookReviewsPersonManager::inner_ArrangeMetaData(const pf::Value& records) {
  // Built aside and swapped in whole: the table may be reading the old ones.
  pf::Array groups;
  pf::Dictionary sections;
  // Taken once, so every record in a pass is measured against the same moment.
  const double now = pf::Date::now().timeIntervalSince1970();
  pf::Ref<QVBookReviewsPersonGroup> current;
  pf::Array currentRecords;
  auto closeGroup = [&] {
    if (current) sections.set(QVStringOrEmpty(current->section_), currentRecords);
  };
  if (const pf::Array* list = records.array()) {
    for (const pf::Value& item : *list) {
      auto person = item.object<QVBookReviewsPerson>();
      if (!person) continue;
      // A time out of range reads as none, as a missing one does.
      const double stampMs = double(QVReplyNumbers::milliseconds(person->timeStamp_).value_or(0));
      const double age = now - stampMs / 1000;
      // A negative age has to become 0 before the cast, since converting a negative double to an
      // unsigned integer is undefined.
      const uint64_t elapsed = age > 0 ? static_cast<uint64_t>(age) : 0;
      const int64_t key = sectionKeyWithElapsed(elapsed);
      // Only the open group is compared, so the keys 1, 1, 2, 1 make three groups, not two.
      if (!current || current->sectionKey_.isNil() || current->sectionKey_.integerValue() != key) {
        // The finished group's records must be stored before current and currentRecords are
        // replaced.
        closeGroup();
        current = pf::make<QVBookReviewsPersonGroup>();
        current->sectionKey_ = pf::Value(key);
        current->timestamp_ = person->timeStamp_.isNil() ? pf::Value(int64_t{0}) : person->timeStamp_;
        // Worded as every other screen words a moment, so one review reads
        // the same here as on its detail.
        current->showDescription_ = pf::Value(pf::String(QVHoursAgoString(pf::Date(stampMs / 1000))));
        // The count is read before the group is added, which makes the first position "0".
        current->section_ = pf::Value(pf::String(std::to_string(groups.count())));
        groups.add(pf::Value(current));
        currentRecords = pf::Array();
      }
      currentRecords.add(item);
    }
  }
  // The loop stores a group only when the next one starts, so the last one is stored here. With no
  // records this does nothing, and both results are empty, replacing the old ones.
  closeGroup();
  iSections_ = pf::Value(groups);
  setIData(pf::Value(sections));
}

void registerBookReviewsPersonManagerClasses() {
  QVBookReviewsPersonGroup::registerClass();
  using M = QVBookReviewsPersonManager;
  // The shared manager is registered before the three lists that name it as their parent.
  pf::ClassBuilder<M, QVBookReviewsPageDataManager>("QVBookReviewsPersonManager")
      .property("iUserId", &M::iUserId, &M::setIUserId, {.type = "NSNumber"})
      .commit();
  pf::ClassBuilder<QVBookReviewsPersonSendedManager, M>("QVBookReviewsPersonSendedManager").commit();
  pf::ClassBuilder<QVBookReviewsPersonReplyManager, M>("QVBookReviewsPersonReplyManager").commit();
  pf::ClassBuilder<QVBookReviewsPersonPraiseManager, M>("QVBookReviewsPersonPraiseManager").commit();
}
