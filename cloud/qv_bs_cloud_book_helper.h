// QVBSCloudBookHelper: the rules every cloud-shelf screen shares, as class
// methods without state (but for the cache of text heights): how a book of
// the server's lists becomes a cloud book or an App Store book, which
// download state a new cloud book shows, how a cloud book becomes a shelf
// record for its download, the borrowing period's expiry and labels, how a
// search merges shelf and cloud, and a few small tests.
//
// Times are seconds since 1970 unless a method says milliseconds; "now" is
// pf::Date::now(). Conversions read the shelf database; call them on the
// main thread. The expiry rules and the text height are safe anywhere.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cloud/qv_app_store_book.h"
#include "model/qv_cloud_book.h"
#include "model/qv_ebook.h"
#include "platform/core/value.h"

class QVBSCloudBookHelper {
 public:
  // Starts below this are no borrowing time at all (unset or damaged rows).
  static constexpr double kMinimumBorrowCreateTime = 100000;
  // List types (the screens call them book types).
  static constexpr int kBookTypeBought = 0;
  static constexpr int kBookTypeBorrowed = 1;
  // The type asked for the App Store purchases: only a bought shelf copy counts.
  static constexpr int kBookTypeAppStore = 10;

  // -- Conversion of the server's book dictionaries.

  // The cloud books of a list reply's "ebookList" for list type 0 (bought)
  // or 1 (borrowed). Each entry that is a dictionary gives one book, in
  // order; a list that is not an array gives none, and entries that are not
  // dictionaries are left out rather than stored as empty books. Each
  // book's category row is found or made (one row per name), and its
  // download state follows the shelf copy of its product.
  static std::vector<pf::Ref<QVBSCloudBook>> cloudBooksFromEbookList_bookType(const pf::Value& list,
                                                                             int bookType);
  // The same for the App Store purchases screen: no category row is made,
  // the download state is 3 when a bought shelf copy exists (in any state),
  // else 0, and "isIapSynced" is kept.
  static std::vector<pf::Ref<QVAppStoreBook>> appStoreBooksFromEbookList(const pf::Value& list);
  // Copies the dictionary's keys into the book: texts through "%@" (a
  // missing key is "(null)"), with "author", "bookName", "mainCategory"'s
  // "name", "isbn", "editorRecommend" and "desc" emptied when they are a null
  // word; a trailing "(电子书)" cut from the title; the three times given in
  // milliseconds kept as whole seconds. Nothing for a null book or an entry
  // that is not a dictionary.
  static void commonConfigurationForCloudBook_ebookDataDic(const pf::Ref<QVBSCloudBook>& book,
                                                           const pf::Value& entry);
  // A new shelf record for the book's download (not stored), made by
  // QVEBook::buildEbook: type 2 for a borrowed book, else 1, in download
  // state 1, of the logged-in user (of nobody for an App Store book), in the
  // shelf category of its name (made when missing). Null for a null book.
  static pf::Ref<QVEBook> convertToReadBookWithCloudBook_isAppStoreBook(const pf::Ref<QVBSCloudBook>& book,
                                                                       bool isAppStoreBook);

  // -- Borrowing periods.

  // YES when now is at or past start + duration.
  static bool isBorrowExpiredWithCreateDate_borrowDuration(double createDate, double borrowDuration);

  // The remaining time as the shelf shows it: "" for a start below
  // kMinimumBorrowCreateTime; otherwise, with now raised to the start when it
  // is earlier and R = start + duration - now: "已过期" when R is not above 0,
  // "剩余%d天到期" with R's days above a day, "剩余%d小时到期" with R's hours
  // above an hour (both counted by QVBorrowTimeLeft, as the book detail
  // counts them), "1小时内过期" for R above 600 up to 3600, else "即将过期".
  static std::string expiredTimeStringWithBorrowCreateTime_borrowDuration(double createTime,
                                                                          double borrowDuration);
  // The store's form, all three in milliseconds, against the server's time:
  // "已过期", "还剩%d天%d小时" (or "还剩%d天" on a whole day) above a day,
  // "还剩%d小时" from an hour, "还剩%d分钟" from a minute, else "还剩%d秒".
  // "" when a value is not a finite number.
  static std::string bookStoreExpiredTimeStringWithBorrowCreateTime_borrowDuration_currentServerTime(
      double createTimeMs, double borrowDurationMs, double currentServerTimeMs);

  // -- Search over shelf and cloud.

  // Fills `shelfBooks` with the shelf books whose name or author holds the
  // keyword and `cloudBooks` with the cloud books whose title or author
  // holds it (bought first, newest first), each product once: a book both
  // bought and borrowed shows as its bought entry, and a book on the shelf
  // only as a shelf result.
  static void configurateSearchResultDataWithBookShelfArray_cloudBooksArray_searchKeyword(
      std::vector<pf::Ref<QVEBook>>* shelfBooks, std::vector<pf::Ref<QVBSCloudBook>>* cloudBooks,
      const std::string& keyword);

  // -- Small tests.

  // The height of one line of text in the application's font at `fontSize`
  // (points), measured once per size for the process.
  static float heightForSingleLineTextWithFontSize(float fontSize);
  // Whether the shelf holds a copy of the product, whatever its download
  // state: for list type 1 a bought or a borrowed copy, for any other type
  // a bought one.
  static bool checkIsDownloadBookWithProductID_bookType(const std::string& productId, int bookType);
  // YES for "", "(null)" and "null".
  static bool checkIsNullString(const std::string& text);

  // For tests: what measures a height on a miss of the cache (null: the
  // application font); setting it empties the cache.
  using HeightMeasurer = std::function<float(float fontSize)>;
  static void setSingleLineHeightMeasurer(HeightMeasurer measurer);
};
