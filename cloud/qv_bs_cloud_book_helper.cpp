/*
 * Turns the server's book dictionaries into cloud books and App Store books, turns cloud books
 * into shelf records, and works out borrowing labels, search results and text heights. Both list
 * conversions fill a book through commonConfigurationForCloudBook_ebookDataDic first and then use
 * the filled id to find its shelf copy; the cloud list also uses the filled category name to find
 * or insert a category row, so converting can write to the database. The shelf labels read the
 * clock, while the store label takes the server's time as an argument. The height cache is the one
 * piece of state kept here between calls, and its mutex guards both the heights and the measurer.
 */
#include "cloud/qv_bs_cloud_book_helper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "app/screens/qv_borrow_time_left.h"
#include "foundation/qv_font.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/core/class_registry.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/gfx/text_layout.h"

namespace {

constexpr const char* kLog = "QVBSCloudBookHelper";
constexpr double kMinute = 60;
constexpr double kHour = 3600;
constexpr double kDay = 24 * kHour;
// Strict limit between the last two shelf labels: 601 seconds left still reads "1小时内过期", 600 reads
// "即将过期".
constexpr double kSoon = 600;
// Ends a title the server gives for an e-book edition; five characters.
constexpr const char* kEbookTitleMarker = "(电子书)";

double nowSeconds() { return pf::Date::now().timeIntervalSince1970(); }

// A damaged figure stops at the largest number the labels can show.
int shownNumber(double value) {
  // INT_MAX is exact as a double, so the clamped value fits the cast; casting a larger double to
  // int would be undefined. NaN passes through std::clamp unchanged, so callers must rule it out
  // first, as the store label does with isfinite.
  constexpr double kMaxShown = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(std::floor(value), 0.0, kMaxShown));
}

// The "%@" text of a value: "(null)" for a missing one.
pf::String textOf(const pf::Value& value) { return pf::String(value.description()); }

// Tests the text form, not the value, so a missing value (read as "(null)") and a server string
// "null" end up as the same empty text.
pf::String cleanedText(const pf::Value& value) {
  pf::String text = textOf(value);
  return QVBSCloudBookHelper::checkIsNullString(text.utf8()) ? pf::String() : text;
}

// Cuts one trailing marker and then tests for a null word, so "论语(电子书)" gives "论语", and both
// "(电子书)" and "null" give an empty title.
pf::String titleOf(const pf::Value& value) {
  std::string title = textOf(value).utf8();
  const std::string marker = kEbookTitleMarker;
  // The length test has to come first: for a shorter title the unsigned subtraction would wrap and
  // compare would throw. Sizes are bytes, not characters, which is fine here because both sides
  // are UTF-8.
  if (title.size() >= marker.size() && title.compare(title.size() - marker.size(), marker.size(), marker) == 0) {
    title.erase(title.size() - marker.size());
  }
  return QVBSCloudBookHelper::checkIsNullString(title) ? pf::String() : pf::String(title);
}

// Milliseconds given by the server as whole seconds, the remainder dropped.
int64_t secondsOfMilliseconds(const pf::Value& value) { return value.integerValue() / 1000; }

// Both callers read null as "no shelf copy". The model classes are registered before the class is
// looked up, and without a class the database is not asked at all.
pf::Ref<QVEBook> shelfCopyOf(const std::string& productId) {
  registerModelClasses();
  const pf::ClassInfo* cls = pf::classFor<QVEBook>();
  if (cls == nullptr) return nullptr;
  return pf::cast<QVEBook>(QVDatabaseManager::defaultManager()->getModelWithModelClass_productId(*cls, productId));
}

// The cloud state a new row shows for its product's shelf copy.
int32_t downloadStateForShelfCopy(const std::string& productId, int bookType) {
  auto shelf = shelfCopyOf(productId);
  if (!shelf) return QVBSCloudBook::kCloudNotDownloaded;
  // A bought list counts a bought copy (type 1); a borrowed list also counts a borrowed one (type
  // 2). Any other list type counts nothing, so even a finished copy gives kCloudNotDownloaded.
  // That is why the App Store list asks checkIsDownloadBookWithProductID_bookType instead.
  const bool counts = bookType == QVBSCloudBookHelper::kBookTypeBought
                          ? shelf->type() == 1
                          : bookType == QVBSCloudBookHelper::kBookTypeBorrowed && (shelf->type() == 1 || shelf->type() == 2);
  if (!counts) return QVBSCloudBook::kCloudNotDownloaded;
  // Once a copy counts, a record that has not begun or has just been requested shows as
  // downloading, the same as a running one. A state outside the listed ones falls back to not
  // downloaded.
  switch (shelf->downloadState()) {
    case QVEBook::kDownloadDone: return QVBSCloudBook::kCloudDownloaded;
    case QVEBook::kDownloadPaused: return QVBSCloudBook::kCloudPaused;
    case QVEBook::kDownloadNotDownloaded:
    case QVEBook::kDownloadRequested:
    case QVEBook::kDownloadRunning: return QVBSCloudBook::kCloudDownloading;
    default: return QVBSCloudBook::kCloudNotDownloaded;
  }
}

// The id of the cloud category row named `name`, made when there is none.
// The look-up and the insert are one step under the database's lock and
// the name is bound, so two books of a new name (or a name with a quote)
// share one row. 0 when no row could be made.
int32_t cloudCategoryIdForName(const pf::String& name) {
  registerModelClasses();
  const pf::ClassInfo* cls = pf::classFor<QVBSCloudBookCategory>();
  if (cls == nullptr) return 0;
  auto helper = QVDatabaseManager::getUsingDBHelper();
  return helper->withLock([&]() -> int32_t {
    auto found = helper->search(*cls, "categoryName = ?", {pf::Value(name)}, "_id", 1);
    if (found && !found->empty()) {
      if (auto category = pf::cast<QVBSCloudBookCategory>(found->front())) return category->_id();
    }
    // Reached when the search gave no usable row. The new row is stamped with the current time and
    // starts hidden.
    auto category = pf::make<QVBSCloudBookCategory>();
    category->setCategoryName(name);
    category->setCategoryCreateDate(nowSeconds());
    category->setIsHidden(1);
    auto rowId = helper->insert(*category);
    // A failed insert is logged and answered with 0. The conversion goes on, so the book is still
    // listed, with category id 0.
    if (!rowId || *rowId <= 0) {
      pf::logWarning(kLog, "no cloud category row for %@", name);
      return 0;
    }
    return static_cast<int32_t>(*rowId);
  });
}

// One lock covers both fields, so setSingleLineHeightMeasurer can replace the measurer and empty
// the heights in a single hold.
struct HeightCache {
  std::mutex lock;
  std::map<std::string, float> heights;      // by the size as "%f"; guarded by lock
  QVBSCloudBookHelper::HeightMeasurer measurer;  // guarded by lock
};

HeightCache& heightCache() {
  // A function-local static is built on first use, and the language makes that safe when several
  // threads arrive together.
  static HeightCache cache;
  return cache;
}

// Lays out a short Chinese sample and takes the height it used. Gives 0 when there is no font or
// no layout.
float measureSingleLineHeight(float fontSize) {
  auto font = QVFont::systemFontOfSize(fontSize);
  if (!font) return 0;
  auto layout = pf::gfx::TextLayout::layoutWithString_font_size_maximumLines(
      pf::String("测试"), font, pf::Size{100, 0}, 0);
  return layout ? static_cast<float>(layout->usedSize().height) : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversion

void QVBSCloudBookHelper::commonConfigurationForCloudBook_ebookDataDic(const pf::Ref<QVBSCloudBook>& book,
                                                                       const pf::Value& entry) {
  const pf::Dictionary* dic = entry.dictionary();
  if (!book || dic == nullptr) return;
  book->setBookAuthor(cleanedText(dic->get("author")));
  book->setBookName(titleOf(dic->get("bookName")));
  // Cover, id, publish date and publisher go through textOf, so a missing one is stored as the
  // literal text "(null)" and readers of these fields must expect it. A numeric id such as 10001
  // becomes "10001".
  book->setBookCover(textOf(dic->get("imgUrl")));
  book->setIsFree(dic->get("freeBook").boolValue());
  // The value is held in a local so the dictionary pointer taken from it stays valid. When it is
  // not a dictionary, an empty pf::Value stands in, whose text "(null)" is cleaned to an empty
  // name.
  const pf::Value category = dic->get("mainCategory");
  book->setCategoryName(cleanedText(category.dictionary() ? category.dictionary()->get("name") : pf::Value()));
  book->setPaperPrice(dic->get("paperBookPrice").floatValue());
  book->setEbookPrice(dic->get("price").floatValue());
  book->setBookID(textOf(dic->get("productId")));
  book->setPublishDate(textOf(dic->get("publishDate")));
  book->setPublisher(textOf(dic->get("publisher")));
  book->setRelationType(dic->get("relationType").intValue());
  book->setCreateTime(secondsOfMilliseconds(dic->get("createdTime")));
  book->setFreeFileSize(dic->get("freeFileSize").intValue());
  book->setFullFileSize(dic->get("fullFileSize").intValue());
  book->setBookISBN(cleanedText(dic->get("isbn")));
  book->setEditorRecommend(cleanedText(dic->get("editorRecommend")));
  book->setIsBorrow(dic->get("isBorrow").intValue());
  // Start and duration lose their remainders separately, so the end can fall up to two seconds
  // early: 1700000001500 and 2592000999 ms end at 1702592002.499 s, but are stored as 1700000001
  // and 2592000, ending at 1702592001.
  book->setBorrowCreateDate(secondsOfMilliseconds(dic->get("createDate")));
  book->setBorrowDuration(secondsOfMilliseconds(dic->get("borrowDuration")));
  // Reset whatever the dates say, since expiry depends on the moment of asking;
  // isBorrowExpiredWithCreateDate_borrowDuration answers that from the two times stored above.
  book->setIsBorrowExpired(false);
  book->setBookDescription(cleanedText(dic->get("desc")));
  // The cast lets one function serve both lists: a plain cloud book skips this block, an App Store
  // book also takes its sync flag.
  if (auto appStoreBook = pf::cast<QVAppStoreBook>(book)) {
    appStoreBook->setIsSync(dic->get("isIapSynced").boolValue());
  }
}

std::vector<pf::Ref<QVBSCloudBook>> QVBSCloudBookHelper::cloudBooksFromEbookList_bookType(const pf::Value& list,
                                                                                         int bookType) {
  std::vector<pf::Ref<QVBSCloudBook>> books;
  const pf::Array* entries = list.array();
  if (entries == nullptr) return books;
  for (const pf::Value& entry : *entries) {
    // Skipping makes the result shorter than the list, so positions in the two need not match.
    if (!entry.dictionary()) continue;
    auto book = pf::make<QVBSCloudBook>();
    commonConfigurationForCloudBook_ebookDataDic(book, entry);
    // Needs the name and id set by the call above. It runs for each book, so the first book of a
    // new category inserts the row and later ones find it.
    book->setCategoryID(cloudCategoryIdForName(book->categoryName()));
    book->setDownloadState(downloadStateForShelfCopy(book->bookID().utf8(), bookType));
    books.push_back(book);
  }
  return books;
}

std::vector<pf::Ref<QVAppStoreBook>> QVBSCloudBookHelper::appStoreBooksFromEbookList(const pf::Value& list) {
  std::vector<pf::Ref<QVAppStoreBook>> books;
  const pf::Array* entries = list.array();
  if (entries == nullptr) return books;
  for (const pf::Value& entry : *entries) {
    if (!entry.dictionary()) continue;
    auto book = pf::make<QVAppStoreBook>();
    commonConfigurationForCloudBook_ebookDataDic(book, entry);
    // Ignores how far the shelf copy has got: a paused bought copy shows kCloudDownloaded here but
    // kCloudPaused in the bought list.
    book->setDownloadState(checkIsDownloadBookWithProductID_bookType(book->bookID().utf8(), kBookTypeAppStore)
                               ? QVBSCloudBook::kCloudDownloaded
                               : QVBSCloudBook::kCloudNotDownloaded);
    books.push_back(book);
  }
  return books;
}

pf::Ref<QVEBook> QVBSCloudBookHelper::convertToReadBookWithCloudBook_isAppStoreBook(
    const pf::Ref<QVBSCloudBook>& cloudBook, bool isAppStoreBook) {
  if (!cloudBook) return nullptr;
  // Built as every new store record is: the store's kind, no import mode,
  // new, in no group (a row of group 0 would belong to a group that is not
  // there), stamped now and of the logged-in user.
  auto book = QVEBook::buildEbook();
  // Every relation other than kRelationBorrowed is treated as a purchase below, giving type 1 and
  // no borrowing period.
  const bool borrowed = cloudBook->relationType() == QVBSCloudBook::kRelationBorrowed;
  book->setBookId(cloudBook->bookID());
  book->setName(cloudBook->bookName());
  book->setCover(cloudBook->bookCover());
  book->setAuthor(cloudBook->bookAuthor());
  book->setPress(cloudBook->publisher());
  book->setPTime(cloudBook->publishDate());
  book->setDesc(cloudBook->bookDescription());
  book->setType(borrowed ? 2 : 1);
  book->setDownloadState(QVEBook::kDownloadRequested);
  book->setAppStore(isAppStoreBook ? 1 : 0);
  // An App Store purchase belongs to the device, not to an account.
  if (isAppStoreBook) {
    book->setUser(pf::String());
    book->setUserId(pf::String());
  }
  // Looks up the shelf's category by name; the cloud category id of the book is not used. The call
  // may add a category row even though the record returned here is not stored.
  book->setCategoryId(QVDatabaseManager::defaultManager()->getCategoryIdIfOrNotExistByName(cloudBook->categoryName().utf8()));
  // A purchase keeps the borrowing fields buildEbook gave it, even if the cloud book carries
  // dates.
  if (borrowed) {
    book->setBorrowCreateTime(static_cast<double>(cloudBook->borrowCreateDate()));
    book->setBorrowDuration(static_cast<double>(cloudBook->borrowDuration()));
  }
  return book;
}

// ---------------------------------------------------------------------------
// Borrowing periods

bool QVBSCloudBookHelper::isBorrowExpiredWithCreateDate_borrowDuration(double createDate,
                                                                      double borrowDuration) {
  // The end itself counts as expired. There is no lower limit on the start, unlike in the label
  // below, so a start of 99999 with thirty days is expired while its label is empty. A NaN makes
  // the comparison false.
  return nowSeconds() >= createDate + borrowDuration;
}

std::string QVBSCloudBookHelper::expiredTimeStringWithBorrowCreateTime_borrowDuration(
    double createTime, double borrowDuration) {
  // NaN fails this test too, so a damaged row shows no time rather than a
  // made-up one.
  if (!(createTime >= kMinimumBorrowCreateTime)) return "";
  // A start in the future (a clock set back) counts the whole period.
  const double now = std::max(nowSeconds(), createTime);
  // With now raised to the start, a two-hour loan that starts three hours ahead has two hours
  // left, not five.
  const double remaining = createTime + borrowDuration - now;
  // Written as a negation so a NaN remainder lands here too, instead of passing on to the day and
  // hour counts.
  if (!(remaining > 0)) return "已过期";
  // Days and hours counted as the book detail counts them, so a borrowing
  // reads the same number on both.
  if (remaining > kDay) return "剩余" + std::to_string(QVBorrowTimeLeft::days(remaining)) + "天到期";
  // The limits are strict and tested from the longest down: exactly 86400 seconds is not above a
  // day and reads as 24 hours, and exactly 3600 falls to the next label.
  if (remaining > kHour) return "剩余" + std::to_string(QVBorrowTimeLeft::hours(remaining)) + "小时到期";
  if (remaining > kSoon) return "1小时内过期";
  return "即将过期";
}

std::string QVBSCloudBookHelper::bookStoreExpiredTimeStringWithBorrowCreateTime_borrowDuration_currentServerTime(
    double createTimeMs, double borrowDurationMs, double currentServerTimeMs) {
  // Rejects infinities as well as NaN, so the arithmetic and shownNumber below work on finite
  // figures.
  if (!std::isfinite(createTimeMs) || !std::isfinite(borrowDurationMs) || !std::isfinite(currentServerTimeMs)) {
    return "";
  }
  const double end = createTimeMs / 1000 + borrowDurationMs / 1000;
  const double now = currentServerTimeMs / 1000;
  if (now >= end) return "已过期";
  const double remaining = end - now;
  // Units are rounded down, unlike the shelf label's. With 181800 seconds left (50.5 hours), days
  // are 2, the rest is 181800 - 172800 = 9000 seconds, and 2.5 hours shows as 2.
  if (remaining > kDay) {
    const int days = shownNumber(remaining / kDay);
    const int hours = shownNumber((remaining - std::floor(remaining / kDay) * kDay) / kHour);
    if (hours == 0) return pf::format("还剩%d天", days);
    return pf::format("还剩%d天%d小时", days, hours);
  }
  // A full hour or minute belongs to the larger unit here, while exactly one day still reads as 24
  // hours because the test above is strict. Less than one second left shows 0 seconds.
  if (remaining >= kHour) return pf::format("还剩%d小时", shownNumber(remaining / kHour));
  if (remaining >= kMinute) return pf::format("还剩%d分钟", shownNumber(remaining / kMinute));
  return pf::format("还剩%d秒", shownNumber(remaining));
}

// ---------------------------------------------------------------------------
// Search

void QVBSCloudBookHelper::configurateSearchResultDataWithBookShelfArray_cloudBooksArray_searchKeyword(
    std::vector<pf::Ref<QVEBook>>* shelfBooks, std::vector<pf::Ref<QVBSCloudBook>>* cloudBooks,
    const std::string& keyword) {
  auto db = QVDatabaseManager::defaultManager();
  std::vector<pf::Ref<QVEBook>> shelf = db->bookShelfEbooksArrayWithSearchKeyword(keyword);
  std::vector<pf::Ref<QVBSCloudBook>> bought = db->cloudBuyBooksArrayWithSearchKeyword(keyword);
  std::vector<pf::Ref<QVBSCloudBook>> borrowed = db->cloudBorrowBooksArrayWithSearchKeyword(keyword);

  std::vector<pf::Ref<QVBSCloudBook>> cloud;
  if (borrowed.empty()) {
    cloud = std::move(bought);
  } else if (bought.empty()) {
    cloud = std::move(borrowed);
  } else {
    std::unordered_map<std::string, bool> boughtIds;
    // The ids must be collected before the next line moves the bought list away.
    for (const auto& book : bought) boughtIds[book->bookID().utf8()] = true;
    cloud = std::move(bought);
    for (const auto& book : borrowed) {
      if (!boughtIds.count(book->bookID().utf8())) cloud.push_back(book);
    }
  }
  if (!shelf.empty() && !cloud.empty()) {
    // A later entry of an id stands for it, as the one entry removed per
    // shelf book.
    std::unordered_map<std::string, QVBSCloudBook*> byId;
    // Raw pointers are enough because the loop below compares them and does not dereference them.
    // Building the map once spares a search of the cloud list for each shelf book.
    for (const auto& book : cloud) byId[book->bookID().utf8()] = book.get();
    for (const auto& book : shelf) {
      auto found = byId.find(book->bookId().utf8());
      if (found == byId.end()) continue;
      QVBSCloudBook* entry = found->second;
      // remove_if keeps the order of what stays, so bought books still come before borrowed ones.
      cloud.erase(std::remove_if(cloud.begin(), cloud.end(), [entry](const auto& b) { return b.get() == entry; }),
                  cloud.end());
    }
  }
  // Either output may be null and is then skipped; otherwise its old contents are replaced, not
  // added to.
  if (shelfBooks) *shelfBooks = std::move(shelf);
  if (cloudBooks) *cloudBooks = std::move(cloud);
}

// ---------------------------------------------------------------------------
// Small tests

float QVBSCloudBookHelper::heightForSingleLineTextWithFontSize(float fontSize) {
  HeightCache& cache = heightCache();
  // The text key has six decimals: 14 becomes "14.000000", and sizes that differ only beyond that
  // share one entry.
  const std::string key = pf::format("%f", static_cast<double>(fontSize));
  HeightMeasurer measurer;
  {
    std::lock_guard guard(cache.lock);
    auto found = cache.heights.find(key);
    if (found != cache.heights.end()) return found->second;
    // Copied under the lock so the call below uses a stable function even if another thread
    // replaces the measurer meanwhile.
    measurer = cache.measurer;
  }
  // Measured outside the lock: text layout may take its time, and two
  // threads missing at once only measure the same size twice.
  const float height = measurer ? measurer(fontSize) : measureSingleLineHeight(fontSize);
  std::lock_guard guard(cache.lock);
  // If another thread stored this size first, emplace keeps that entry, and both callers return
  // the stored height.
  return cache.heights.emplace(key, height).first->second;
}

void QVBSCloudBookHelper::setSingleLineHeightMeasurer(HeightMeasurer measurer) {
  HeightCache& cache = heightCache();
  std::lock_guard guard(cache.lock);
  cache.measurer = std::move(measurer);
  // Heights from the previous measurer must go, or sizes already cached would keep their old
  // values.
  cache.heights.clear();
}

bool QVBSCloudBookHelper::checkIsDownloadBookWithProductID_bookType(const std::string& productId, int bookType) {
  auto shelf = shelfCopyOf(productId);
  if (!shelf) return false;
  // A bought copy satisfies a borrowed list too, but a borrowed copy does not satisfy a bought
  // one.
  if (bookType == kBookTypeBorrowed) return shelf->type() == 1 || shelf->type() == 2;
  return shelf->type() == 1;
}

bool QVBSCloudBookHelper::checkIsNullString(const std::string& text) {
  // The match is exact and case-sensitive, so "NULL" and " null" count as real text.
  return text.empty() || text == "(null)" || text == "null";
}
