/*
 * Implements the mark record: its form for the server and back, its saving and deleting, and its
 * registration for storage. Single saves and deletes go through QVMarkWriter, while searches and
 * conditional updates use the database helper directly; all of them first call
 * followLoggedInAccount, so that on the main thread BookMarks stands for the logged-in account.
 * Sync rests on comparing modifyTime with cloudModifyTime, which the local change and delete
 * methods keep consistent. QVReadNote adds only a cached path for its rectangles.
 */
#include "model/qv_book_mark.h"

#include <algorithm>
#include <cstdlib>

#include "model/qv_book_mark_database_manager.h"
#include "model/qv_mark_writer.h"
#include "model/qv_database_manager.h"
#include "platform/core/class_registry.h"
#include "platform/core/format.h"

namespace {

// The empty text for a comment never written, also when an older client
// stored the description of a missing one.
pf::String cloudNoteText(const pf::String& noteText) {
  if (noteText.isEmpty() || noteText == pf::String("(null)")) return pf::String();
  return noteText;
}

// The cloud reader calls this only after textOrAbsent has accepted the value, so there it gets a
// text or nil, and nil becomes the empty text.
pf::String textOf(const pf::Value& value) {
  if (const pf::String* text = value.string()) return *text;
  return value.isNil() ? pf::String() : value.stringValue();
}

}  // namespace

std::string QVBookMark::description() const {
  return pf::format("QVBookMark: %@, %@, %@ [%d - %d], %@, status :%d", bookId_, chapterName_,
                    noteText_, elementStartIndex_, elementEndIndex_,
                    pf::Value(pf::Date(addTime_)), statusForSync_);
}

// Copies field by field, so a property added to the class must be added here too or copies lose
// it. The result is a plain QVBookMark even when called on a QVReadNote, without the rectangles.
pf::Ref<QVBookMark> QVBookMark::copy() const {
  auto c = pf::make<QVBookMark>();
  c->setBookId(bookId_);
  c->setChapterIndex(chapterIndex_);
  c->setChapterName(chapterName_);
  c->setElementStartIndex(elementStartIndex_);
  c->setElementEndIndex(elementEndIndex_);
  c->setText(text_);
  c->setNoteText(noteText_);
  c->setNoteColorIndex(noteColorIndex_);
  c->setType(type_);
  c->setAddTime(addTime_);
  c->setModifyTime(modifyTime_);
  c->setStatusForSync(statusForSync_);
  c->setCloudModifyTime(cloudModifyTime_);
  c->setPageNum(pageNum_);
  return c;
}

pf::Ref<QVBookMark> QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex(
    const std::string& bookId, int32_t chapterIndex, int32_t elementStartIndex) {
  auto mark = pf::make<QVBookMark>();
  mark->setType(kTypeReadingPosition);
  mark->setBookId(bookId);
  mark->setChapterIndex(chapterIndex);
  mark->setElementStartIndex(elementStartIndex);
  // The end index is part of the row key, so -1 keeps a position at element 40 apart from an
  // underline over 40 to 60.
  mark->setElementEndIndex(-1);
  return mark;
}

pf::Dictionary QVBookMark::toCloudDictionary() const {
  pf::Dictionary d;
  d.set("productId", pf::Value(bookId_));
  d.set("chaptersIndex", pf::Value(chapterIndex_));
  d.set("status", pf::Value(statusForSync_));
  d.set("clientOperateTime", pf::Value(modifyTime_));
  // The server's version time goes back only for marks it already knows.
  if (statusForSync_ > kSyncAdded) d.set("modifyTime", pf::Value(modifyTime_));
  // The type itself is not sent. bookMarkWithCloudDictionary works it out again: a markInfo key
  // means a bookmark, a non-empty noteInfo a note, anything else an underline.
  if (type_ == kTypeBookmark) {
    d.set("characterIndex", pf::Value(elementStartIndex_));
    d.set("markInfo", pf::Value(text_));
  } else {
    d.set("characterStartIndex", pf::Value(elementStartIndex_));
    d.set("characterEndIndex", pf::Value(elementEndIndex_));
    d.set("callOutInfo", pf::Value(text_));
    d.set("noteInfo", pf::Value(cloudNoteText(noteText_)));
  }
  return d;
}

pf::Ref<QVBookMark> QVBookMark::bookMarkWithCloudDictionary(const pf::Dictionary& dictionary) {
  if (dictionary.isEmpty()) return nullptr;
  // A place or a text of another kind is no mark: stored, it would stand
  // at the start of the book, or a comment would be lost as an underline.
  // A number, or a text that is one (as some servers send them).
  const auto number = [&](const char* key) {
    const pf::Value v = dictionary.get(key);
    if (v.isNumber()) return true;
    const pf::String* text = v.string();
    if (text == nullptr) return false;
    const std::string digits = text->utf8();
    char* end = nullptr;
    std::strtod(digits.c_str(), &end);
    // The whole text must be used up: "12" passes, while "12a" stops at the a. An empty text would
    // also end at its own end, hence the separate test.
    return !digits.empty() && end == digits.c_str() + digits.size();
  };
  const auto textOrAbsent = [&](const char* key) {
    const pf::Value v = dictionary.get(key);
    return v.isNil() || v.string() != nullptr;
  };
  if (!number("chaptersIndex")) return nullptr;
  auto mark = pf::make<QVBookMark>();
  mark->setChapterIndex(dictionary.get("chaptersIndex").intValue());
  mark->setStatusForSync(dictionary.get("status").intValue());
  const double operateTime = dictionary.get("clientOperateTime").doubleValue();
  mark->setModifyTime(operateTime);
  mark->setAddTime(operateTime);
  // Kept apart from the operate time so that isUnsent can compare them: an operate time of 100
  // with a server time of 200 counts as acknowledged.
  mark->setCloudModifyTime(dictionary.get("modifyTime").doubleValue());
  // The key alone decides, even if its text is empty. A bookmark has no end in this form, so
  // elementEndIndex is left as the new record has it.
  if (dictionary.contains("markInfo")) {
    if (!number("characterIndex") || !textOrAbsent("markInfo")) return nullptr;
    mark->setType(kTypeBookmark);
    mark->setText(textOf(dictionary.get("markInfo")));
    mark->setElementStartIndex(dictionary.get("characterIndex").intValue());
    return mark;
  }
  if (!number("characterStartIndex") || !number("characterEndIndex") || !textOrAbsent("callOutInfo") ||
      !textOrAbsent("noteInfo")) {
    return nullptr;
  }
  mark->setElementStartIndex(dictionary.get("characterStartIndex").intValue());
  mark->setElementEndIndex(dictionary.get("characterEndIndex").intValue());
  mark->setText(textOf(dictionary.get("callOutInfo")));
  const pf::Value note = dictionary.get("noteInfo");
  // A missing or empty comment is accepted and makes the mark an underline.
  if (note.string() != nullptr && !note.string()->isEmpty()) {
    mark->setType(kTypeNote);
    mark->setNoteText(*note.string());
  } else {
    mark->setType(kTypeUnderline);
    mark->setNoteText(pf::String());
  }
  return mark;
}

bool QVBookMark::saveToDatabase() const {
  QVBookMarkDatabaseManager::followLoggedInAccount();
  return QVMarkWriter::write({QVMarkWriter::Change::save(*this)});
}

// Removes the row outright and leaves nothing for the sync to pass on; markAsDelete is the one
// that chooses between this and a deleted row.
bool QVBookMark::deleteFromDatabase() const {
  QVBookMarkDatabaseManager::followLoggedInAccount();
  return QVMarkWriter::write({QVMarkWriter::Change::remove(*this)});
}

// Runs on the helper instead of QVMarkWriter, so the result is that of the update itself.
bool QVBookMark::updateToDB_where(const QVBookMark& mark, const std::string& where,
                                  const QVSqlArgs& args) {
  QVBookMarkDatabaseManager::followLoggedInAccount();
  auto helper = QVDatabaseManager::getUsingDBHelper();
  return where.empty() ? helper->update(mark) : helper->update(mark, where, args);
}

pf::Ref<QVBookMark> QVBookMark::searchSingleWithWhere_orderBy(const std::string& where,
                                                             const std::string& orderBy,
                                                             const QVSqlArgs& args) {
  const pf::ClassInfo* cls = pf::classFor<QVBookMark>();
  // Null here means the registry has no QVBookMark class; the caller cannot tell this from a
  // failed search or no match.
  if (cls == nullptr) return nullptr;
  QVBookMarkDatabaseManager::followLoggedInAccount();
  auto found = QVDatabaseManager::getUsingDBHelper()->search(*cls, where, args, orderBy, 1);
  if (!found || found->empty()) return nullptr;
  return std::dynamic_pointer_cast<QVBookMark>(found->front());
}

void QVBookMark::noteLocalChange(int32_t status) {
  setStatusForSync(status);
  // With a device clock at 1000 and a cloud time of 1400 the modify time becomes 1400, which
  // isUnsent still counts as a change. Only the record is altered; the caller has to save it.
  setModifyTime(std::max(pf::Date::now().timeIntervalSince1970(), cloudModifyTime_));
}

bool QVBookMark::markAsDelete() {
  // Tests for exactly 0, not for 0 or below: kCloudTimeSent is -1, and such a mark may be on the
  // server, so its row has to stay as a deleted one.
  if (cloudModifyTime_ == 0) return deleteFromDatabase();
  noteLocalChange(kSyncDeleted);
  return saveToDatabase();
}

// These property names are also the column names that the queries spell out as text, so renaming
// one here means changing those queries too. pageNum is left out, which keeps it from being
// stored.
void QVBookMark::registerClass() {
  pf::ClassBuilder<QVBookMark>("QVBookMark")
      .property("bookId", &QVBookMark::bookId, &QVBookMark::setBookId)
      .property("chapterIndex", &QVBookMark::chapterIndex, &QVBookMark::setChapterIndex)
      .property("chapterName", &QVBookMark::chapterName, &QVBookMark::setChapterName)
      .property("elementStartIndex", &QVBookMark::elementStartIndex,
                &QVBookMark::setElementStartIndex)
      .property("elementEndIndex", &QVBookMark::elementEndIndex, &QVBookMark::setElementEndIndex)
      .property("text", &QVBookMark::text, &QVBookMark::setText)
      .property("noteText", &QVBookMark::noteText, &QVBookMark::setNoteText)
      .property("noteColorIndex", &QVBookMark::noteColorIndex, &QVBookMark::setNoteColorIndex)
      .property("type", &QVBookMark::type, &QVBookMark::setType)
      .property("addTime", &QVBookMark::addTime, &QVBookMark::setAddTime)
      .property("modifyTime", &QVBookMark::modifyTime, &QVBookMark::setModifyTime)
      .property("statusForSync", &QVBookMark::statusForSync, &QVBookMark::setStatusForSync)
      .property("cloudModifyTime", &QVBookMark::cloudModifyTime, &QVBookMark::setCloudModifyTime)
      .commit();
}

pf::Ref<pf::gfx::BezierPath> QVReadNote::rectPath() {
  // Passing null to setRectPath makes the next call build the path again from the current rects.
  // Without any rects the path is empty, and it is kept just the same.
  if (!rectPath_) {
    rectPath_ = pf::gfx::BezierPath::bezierPath();
    for (const auto& rect : rects_) {
      rectPath_->appendPath(pf::gfx::BezierPath::bezierPathWithRect(rect));
    }
  }
  return rectPath_;
}

// Names QVBookMark as the base and adds no properties, so the rectangles and the path stay unknown
// to the registry.
void QVReadNote::registerClass() { pf::ClassBuilder<QVReadNote, QVBookMark>("QVReadNote").commit(); }
