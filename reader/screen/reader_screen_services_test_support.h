// The fixture of the tests of the reflowable screen's settings, progress,
// reading time, sync, buying and sharing: the screen presented over a root
// controller, the local sync manager and the purchase and share stand-ins
// installed fresh, the click table made, a logged-in account, Wi-Fi, and
// books whose kernel is scripted (pages per chapter set by the test).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/qv_global.h"
#include "app/frame/frame_classes.h"
#include "app/screens/qv_neighbour_services.h"
#include "app/screens/qv_sync_manager.h"
#include "app/services/qv_stand_in.h"
#include "platform/core/class_registry.h"
#include "platform/core/json.h"
#include "platform/system/reachability.h"
#include "reader/controller/reader_test_books.h"
#include "reader/screen/reader_screen_test_support.h"

namespace reader_screen_test {

class ServicesScreenTest : public ReaderScreenTest {
 protected:
  static constexpr const char* kUser = "reader-1";

  void SetUp() override {
    ReaderScreenTest::SetUp();
    registerFrameClasses();
    QVDatabaseManager::defaultManager()->createQVClickTable();
    // The first-use tips would cover the screen.
    QVGlobal::setHasOpenNewReader(true);
    QVGlobal::setIsAlreadyShowCategoryTip(true);
    QVGlobal::setIsAlreadyShowSettingTip(true);
    QVGlobal::setIsAlreadyShowBrightnessTip(true);
    QVGlobal::setIsAlreadyShowDownloadFontTip(true);
    QVGlobal::setIsLogin(true);
    QVGlobal::setToken(std::string("token-1"));
    QVGlobal::setUserName(std::string(kUser));
    QVGlobal::setUserId(std::string("u-1"));
    pf::Reachability::setStatusForTesting(wifi(), wifi());
    sync_ = std::make_shared<QVLocalSyncManager>();
    QVSyncManager::setSharedManager(sync_);
    purchase_ = std::make_shared<QVStandInPurchaseService>();
    qvSetPurchaseService(purchase_);
    share_ = std::make_shared<QVStandInShareService>();
    qvSetShareService(share_);
    QVStandIn::clearCalls();
  }

  void TearDown() override {
    if (screen_ && !screen_->isClosed()) screen_->close();
    screen_ = nullptr;
    EXPECT_TRUE(settleAll());
    reader_test::ScriptedTxtKernel::restore();
    QVSyncManager::setSharedManager(nullptr);
    qvSetPurchaseService(std::make_shared<QVStandInPurchaseService>());
    qvSetShareService(std::make_shared<QVStandInShareService>());
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    ReaderScreenTest::TearDown();
  }

  static pf::Reachability::Status wifi() { return pf::Reachability::Status::ReachableViaWiFi; }
  static pf::Reachability::Status mobile() { return pf::Reachability::Status::ReachableViaWWAN; }

  // A store book of the account (kind `type`) whose kernel has `pages`
  // pages per chapter; its import type is the one the store's path writes
  // unless another kind of book is asked for.
  pf::Ref<QVReadBook> scriptedBook(const std::string& bookId, int32_t type,
                                   std::vector<uint32_t> pages, int32_t importType = QVEBook::kImportTypeBuilt) {
    reader_test::ScriptedTxtKernel::install(std::move(pages));
    const std::string path = writeHomeFile("books/" + bookId + ".txt", "x");
    auto shelf = shelfBook(bookId, importType, importType == QVEBook::kImportTypeTxt ? 1 : 0);
    shelf->setType(type);
    shelf->setUser(kUser);
    shelf->setName("论语");
    shelf->setDesc("孔子及其弟子的言行");
    auto read = QVReadBook::readBookWithEBook(shelf);
    read->setFilePath(path);
    return read;
  }

  pf::Ref<reader_test::ScriptedTxtKernel> kernel() const {
    return std::dynamic_pointer_cast<reader_test::ScriptedTxtKernel>(
        screen_->contentViewController()->kernel());
  }
  // Goes to the page (0-based, whole book) and lets it settle.
  void gotoPage(uint32_t index) {
    screen_->contentViewController()->gotoPageNumber(index);
    EXPECT_TRUE(settleAll());
  }

  // The stored click records, decoded, oldest first.
  static std::vector<pf::Dictionary> clicks() {
    std::vector<pf::Dictionary> out;
    for (const auto& click : QVNavigation::getAllClickRecords()) {
      auto value = pf::jsonParse(click->QVClickContent().utf8());
      if (value && value->dictionary()) out.push_back(*value->dictionary());
    }
    return out;
  }
  static std::vector<pf::Dictionary> clicks(const std::string& action) {
    std::vector<pf::Dictionary> out;
    for (const auto& c : clicks()) {
      if (c.get("action").stringValue().utf8() == action) out.push_back(c);
    }
    return out;
  }
  // The book's row as stored.
  static pf::Ref<QVEBook> storedBook(const std::string& bookId) {
    return std::dynamic_pointer_cast<QVEBook>(
        QVDatabaseManager::defaultManager()->getModelWithModelClass_productId(*pf::classNamed("QVEBook"),
                                                                             bookId));
  }
  static int countOf(const std::vector<std::string>& names, const std::string& name) {
    int n = 0;
    for (const auto& x : names) n += x == name;
    return n;
  }

  std::shared_ptr<QVLocalSyncManager> sync_;
  std::shared_ptr<QVStandInPurchaseService> purchase_;
  std::shared_ptr<QVStandInShareService> share_;
};

}  // namespace reader_screen_test
