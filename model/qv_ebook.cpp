/*
 * Builds shelf book records, copies them into the form a reader works on, and registers both
 * classes' properties by name. The copy is driven by that registration: initWithEBook walks the
 * source's registered properties and sets the same names on the new record, so registerClass has
 * to run first. Two facts about a book live in the user defaults and not in the record: the
 * finished flag, and the time of the last progress change, which QVReadBook also caches in a
 * member.
 */
#include "model/qv_ebook.h"

#include <cstdio>

#include "foundation/qv_global.h"
#include "platform/core/class_registry.h"
#include "platform/core/format.h"
#include "platform/core/value.h"
#include "platform/system/user_defaults.h"

std::string QVEBook::description() const {
  return pf::format("[ _id = %d name = %@ bookId = %@ cover = %@]", _id_, name_, bookId_, cover_);
}

pf::Ref<QVEBook> QVEBook::buildEbook() {
  auto book = pf::make<QVEBook>();
  // The clock is read once, so downloadTime and operationTime start out exactly equal.
  const double now = pf::Date::now().timeIntervalSince1970();
  book->setIsNew(1);
  book->setAppStore(0);
  book->setDownloadProgress(0);
  // Fields not set here keep the record's defaults; downloadState stays 0, which is
  // kDownloadNotDownloaded, and bookId stays empty until the caller fills it.
  book->setGroupId(-1);
  book->setImported(0);
  book->setImportType(kImportTypeBuilt);
  book->setImportMode(-1);
  book->setBorrowExpired(0);
  // For a QVReadBook copied from this record, this stamp becomes part of the key of its progress
  // time, so changing it later leads to a different entry in the defaults.
  book->setDownloadTime(now);
  book->setOperationTime(now);
  book->setUser(QVGlobal::getUserName().value_or(std::string()));
  book->setUserId(QVGlobal::getUserId().value_or(std::string()));
  return book;
}

// The key is the bare bookId, without downloadTime, so records with the same bookId share one flag
// whenever they were downloaded.
bool QVEBook::readingFinished() const {
  if (bookId_.isEmpty()) return false;
  return pf::UserDefaults::standardUserDefaults()->boolForKey(bookId_.utf8());
}

// A property left out of this list still works through its accessors, but initWithEBook does not
// see it and a reader's copy keeps the default value. The text properties carry the copy option,
// the numeric ones do not.
void QVEBook::registerClass() {
  pf::ClassBuilder<QVEBook>("QVEBook")
      .property("_id", &QVEBook::_id, &QVEBook::set_id)
      .property("bookId", &QVEBook::bookId, &QVEBook::setBookId, {.copy = true})
      .property("name", &QVEBook::name, &QVEBook::setName, {.copy = true})
      .property("cover", &QVEBook::cover, &QVEBook::setCover, {.copy = true})
      .property("author", &QVEBook::author, &QVEBook::setAuthor, {.copy = true})
      .property("press", &QVEBook::press, &QVEBook::setPress, {.copy = true})
      .property("pTime", &QVEBook::pTime, &QVEBook::setPTime, {.copy = true})
      .property("rating", &QVEBook::rating, &QVEBook::setRating)
      .property("type", &QVEBook::type, &QVEBook::setType)
      .property("downloadTime", &QVEBook::downloadTime, &QVEBook::setDownloadTime)
      .property("downloadState", &QVEBook::downloadState, &QVEBook::setDownloadState)
      .property("firstReadTime", &QVEBook::firstReadTime, &QVEBook::setFirstReadTime)
      .property("readProgress", &QVEBook::readProgress, &QVEBook::setReadProgress)
      .property("isNew", &QVEBook::isNew, &QVEBook::setIsNew)
      .property("appStore", &QVEBook::appStore, &QVEBook::setAppStore)
      .property("lastReadTime", &QVEBook::lastReadTime, &QVEBook::setLastReadTime)
      .property("downloadProgress", &QVEBook::downloadProgress, &QVEBook::setDownloadProgress)
      .property("operationTime", &QVEBook::operationTime, &QVEBook::setOperationTime)
      .property("user", &QVEBook::user, &QVEBook::setUser, {.copy = true})
      .property("userId", &QVEBook::userId, &QVEBook::setUserId, {.copy = true})
      .property("categoryId", &QVEBook::categoryId, &QVEBook::setCategoryId)
      .property("groupId", &QVEBook::groupId, &QVEBook::setGroupId)
      .property("readInterval", &QVEBook::readInterval, &QVEBook::setReadInterval)
      .property("imported", &QVEBook::imported, &QVEBook::setImported)
      .property("importType", &QVEBook::importType, &QVEBook::setImportType)
      .property("importMode", &QVEBook::importMode, &QVEBook::setImportMode)
      .property("importPath", &QVEBook::importPath, &QVEBook::setImportPath, {.copy = true})
      .property("borrowCreateTime", &QVEBook::borrowCreateTime, &QVEBook::setBorrowCreateTime)
      .property("borrowDuration", &QVEBook::borrowDuration, &QVEBook::setBorrowDuration)
      .property("borrowExpired", &QVEBook::borrowExpired, &QVEBook::setBorrowExpired)
      .property("desc", &QVEBook::desc, &QVEBook::setDesc, {.copy = true})
      .property("readFinishedTime", &QVEBook::readFinishedTime, &QVEBook::setReadFinishedTime)
      .property("hasPlayedFinishAnimation", &QVEBook::hasPlayedFinishAnimation,
                &QVEBook::setHasPlayedFinishAnimation)
      .property("bookA", &QVEBook::bookA, &QVEBook::setBookA, {.copy = true})
      .property("bookB", &QVEBook::bookB, &QVEBook::setBookB, {.copy = true})
      .property("bookC", &QVEBook::bookC, &QVEBook::setBookC, {.copy = true})
      .property("bookD", &QVEBook::bookD, &QVEBook::setBookD, {.copy = true})
      .property("bookE", &QVEBook::bookE, &QVEBook::setBookE, {.copy = true})
      .property("bookF", &QVEBook::bookF, &QVEBook::setBookF, {.copy = true})
      .property("bookG", &QVEBook::bookG, &QVEBook::setBookG, {.copy = true})
      .property("bookH", &QVEBook::bookH, &QVEBook::setBookH, {.copy = true})
      .property("bookI", &QVEBook::bookI, &QVEBook::setBookI, {.copy = true})
      .property("bookJ", &QVEBook::bookJ, &QVEBook::setBookJ, {.copy = true})
      .property("cert", &QVEBook::cert, &QVEBook::setCert, {.copy = true})
      .commit();
}

// The record is made and filled in one step through initWithEBook; the result is a separate
// object, so later changes to the shelf record do not reach it.
pf::Ref<QVReadBook> QVReadBook::readBookWithEBook(const pf::Ref<QVEBook>& book) {
  return pf::make<QVReadBook>(&QVReadBook::initWithEBook, book);
}

bool QVReadBook::initWithEBook(const pf::Ref<QVEBook>& book) {
  if (!init()) return false;
  // No source book is not a failure: the caller gets a blank record instead of null.
  if (!book) return true;
  const pf::ClassInfo* source = pf::classOf(*book);
  const pf::ClassInfo* target = pf::classOf(*this);
  // An unregistered class has no property list to walk, so the record stays blank and still counts
  // as initialised.
  if (source == nullptr || target == nullptr) return true;
  for (const auto& property : source->properties()) {
    // The lookup goes by name on the target's class and also finds the properties inherited from
    // QVEBook. A name the target lacks, or can only read, is skipped.
    const pf::PropertyInfo* mine = target->property(property.name());
    if (mine != nullptr && !mine->isReadOnly()) mine->set(*this, property.get(*book));
  }
  return true;
}

// Built afresh from the current bookId and downloadTime, so both must be set before the progress
// time is read or written. With p7 and 1394415000.25 the key is "p7-1394415000.250000"; other
// decimals in the format would miss the entries already stored.
std::string QVReadBook::readProgressOpTimeKey() const {
  char time[64];
  std::snprintf(time, sizeof time, "%f", downloadTime());
  return bookId().utf8() + "-" + time;
}

double QVReadBook::readProgressOpTime() {
  // Zero stands for not loaded yet. A stored time is read once and then served from the member,
  // while a book with no entry is looked up again on each call.
  if (readProgressOpTime_ == 0) {
    // Whole seconds in earlier releases, milliseconds kept now: the cloud's
    // position is compared with it, and of two moves within a second the
    // later has to win.
    readProgressOpTime_ = pf::UserDefaults::standardUserDefaults()->doubleForKey(readProgressOpTimeKey());
  }
  return readProgressOpTime_;
}

void QVReadBook::setReadProgressOpTime(double time) {
  // A time equal to the cached one is not written again. Otherwise the member and the defaults
  // change together, so this record and ones made later from the same book agree.
  if (time == readProgressOpTime_) return;
  readProgressOpTime_ = time;
  pf::UserDefaults::standardUserDefaults()->setDouble(time, readProgressOpTimeKey());
}

// Naming QVEBook as the base is what lets a lookup on this class reach the shelf properties; just
// the three reader fields are listed here.
void QVReadBook::registerClass() {
  pf::ClassBuilder<QVReadBook, QVEBook>("QVReadBook")
      .property("currentPageNo", &QVReadBook::currentPageNo, &QVReadBook::setCurrentPageNo)
      .property("currentChapterNo", &QVReadBook::currentChapterNo,
                &QVReadBook::setCurrentChapterNo)
      .property("filePath", &QVReadBook::filePath, &QVReadBook::setFilePath)
      .commit();
}
