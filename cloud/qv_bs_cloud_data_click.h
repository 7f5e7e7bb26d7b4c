// QVBSCloudDataClick: the usage-log records of the cloud screens, stored
// through QVNavigation::saveQVClickDataDic. The two App Store records carry
// only their action; the search's carry "operateTime", the current time in
// seconds since 1970 with six decimals. The page openings and the buy
// buttons of the borrowed list are counted by no record. Main thread.
#pragma once

class QVBSCloudDataClick {
 public:
  static void appStoreButtonClick();
  static void appStorePageSyncButtonClick();
  static void searchPageHasSeached();
  static void searchPageHasClickUndownloadTopThreeBooks();

  // Record nothing.
  static void cloudPuchasePageOpenFrom(int fromType);
  static void cloudBorrowPageOpenFrom(int fromType);
  static void cloudBorrowListBuyButtonClick();
  static void cloudBorrowPageExpiredBookBuyButtonClick();
  static void searchPageOpenedFrom(int fromType);
};
