/*
 * Reports clicks on the cloud screens by passing small dictionaries to
 * QVNavigation::saveQVClickDataDic. The App Store sync clicks carry just an action name, while the
 * two search page events go through saveTimedAction and also carry a time.
 */
#include "cloud/qv_bs_cloud_data_click.h"

#include "app/screens/qv_navigation.h"
#include "platform/core/format.h"

namespace {

void saveAction(const char* action) { QVNavigation::saveQVClickDataDic(pf::Dictionary{{"action", pf::String(action)}}); }

// The time is sent as a string of seconds since 1970; "%f" keeps six decimals, as in "12.500000"
// for 12.5.
void saveTimedAction(const char* action) {
  QVNavigation::saveQVClickDataDic(
      pf::Dictionary{{"action", pf::String(action)},
                     {"operateTime", pf::String(pf::format("%f", pf::Date::now().timeIntervalSince1970()))}});
}

}  // namespace

void QVBSCloudDataClick::appStoreButtonClick() { saveAction("synAppStoreBuyBook"); }
void QVBSCloudDataClick::appStorePageSyncButtonClick() { saveAction("synAppStoreBuyBookButton"); }
void QVBSCloudDataClick::searchPageHasSeached() { saveTimedAction("hitSearchButton"); }
void QVBSCloudDataClick::searchPageHasClickUndownloadTopThreeBooks() { saveTimedAction("hitPresetKeyWord"); }

void QVBSCloudDataClick::cloudPuchasePageOpenFrom(int) {}
void QVBSCloudDataClick::cloudBorrowPageOpenFrom(int) {}
void QVBSCloudDataClick::cloudBorrowListBuyButtonClick() {}
void QVBSCloudDataClick::cloudBorrowPageExpiredBookBuyButtonClick() {}
void QVBSCloudDataClick::searchPageOpenedFrom(int) {}
