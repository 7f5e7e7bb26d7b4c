// What the shelf screen's tests share: a shelf database filled in code, the
// screen at the root of a navigation controller in the window, and a reader
// opener that records the books opened in place of the reading screens.
#pragma once

#include <string>
#include <vector>

#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/qv_bs_view_controller.h"
#include "foundation/qv_bs_user_defaults.h"
#include "foundation/qv_version_manager.h"
#include "model/ebook_test_support.h"
#include "model/qv_database_manager.h"
#include "model/qv_ebook_group.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_http_client.h"

namespace shelf_test {

// Stands in for the reading screens: a bare screen per book, recorded.
class RecordingReader : public QVReaderOpener {
 public:
  pf::Ref<pf::ui::ViewController> openReaderWithReadBook_showBlock_hideBlock(const pf::Ref<QVEBook>& book,
                                                                            const Block&, const Block&) override {
    opened.push_back(book->name().utf8());
    return pf::make<pf::ui::ViewController>();
  }
  std::vector<std::string> opened;
};

// Points the version configuration's service address at `url` (set in
// place, so the main bundle stays the repository's resources) and makes the
// shared client anew: the client that goes there.
inline pf::Ref<QVHTTPClient> useServiceAt(const std::string& url) {
  pf::Dictionary config{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_URL, pf::String(url)}};
  QVVersionManager::defaultVersionManager()->setIVerDic(pf::Value(config));
  QVHTTPClient::cleanUp();
  return QVHTTPClient::defaultClient();
}

struct Row {
  std::string name;
  int groupId = -1;
  int categoryId = -1;
  double operationTime = 0;
  int type = 0;  // free
  int downloadState = QVEBook::kDownloadDone;
  float downloadProgress = 1;
  int imported = 0;
  int importType = QVEBook::kImportTypeBuilt;
  std::string importPath;
  double borrowCreateTime = 0;
  double borrowDuration = 0;
};

class ShelfScreenTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerBookshelfClasses();
    db_ = QVDatabaseManager::defaultManager();
    db_->createAllBookShelfTables();
    db_->createAllBookShelfTriggers();
    reader_ = std::make_shared<RecordingReader>();
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, reader_);
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::PDF, reader_);
    // The newcomer guides, which would lie over the shelf at its first
    // load, were seen; the guides' own tests clear this.
    QVBSUserDefaults::setHasShowBookShelfNewcomerGuide();
  }
  void TearDown() override {
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, nullptr);
    QVNavigation::setReaderOpener(QVNavigation::ReaderKind::PDF, nullptr);
    UiTest::TearDown();
  }

  // A store book as its download left it, then given what `row` says.
  int addBook(const Row& row) {
    auto book = ebook_test::downloadedStoreBook(row.name, row.type);
    book->setName(row.name);
    book->setGroupId(row.groupId);
    book->setCategoryId(row.categoryId);
    book->setOperationTime(row.operationTime);
    book->setType(row.type);
    book->setDownloadState(row.downloadState);
    book->setDownloadProgress(row.downloadProgress);
    book->setImported(row.imported);
    book->setImportType(row.importType);
    book->setImportPath(row.importPath);
    book->setBorrowCreateTime(row.borrowCreateTime);
    book->setBorrowDuration(row.borrowDuration);
    int64_t id = 0;
    EXPECT_TRUE(db_->insertModelWithWithObject(book, &id)) << row.name;
    return static_cast<int>(id);
  }
  int addGroup(const std::string& name, double lastOperaTime) {
    auto group = pf::make<QVEBookGroup>();
    group->setName(name);
    group->setCTime(lastOperaTime);
    group->setLastOperaTime(lastOperaTime);
    int64_t id = 0;
    EXPECT_TRUE(db_->insertModelWithWithObject(group, &id)) << name;
    return static_cast<int>(id);
  }
  int addCategory(const std::string& name, double time) {
    auto category = pf::make<QVEBookCategory>();
    category->setCategoryName(name);
    category->setCategoryCTime(time);
    int64_t id = 0;
    EXPECT_TRUE(db_->insertModelWithWithObject(category, &id)) << name;
    return static_cast<int>(id);
  }
  pf::Ref<QVEBook> stored(int id) {
    return pf::cast<QVEBook>(
        db_->getModelWithModelClass_modelId(*pf::classFor<QVEBook>(), pf::Value(std::to_string(id))));
  }

  // The screen the controller manager makes by name, at the root of a
  // navigation controller in the window, shown and settled.
  pf::Ref<QVBSViewController> showShelf() {
    shelf_ = pf::cast<QVBSViewController>(
        QVControllerManager::shareManager()->controllerWithClassName("QVBSViewController"));
    EXPECT_NE(shelf_, nullptr);
    if (!shelf_) return nullptr;
    navigation_ = pf::ui::NavigationController::withRoot(shelf_);
    window()->setRootViewController(navigation_);
    settle();
    return shelf_;
  }

  // One line per item: a book's name, or a group's "name[book, book]".
  static std::vector<std::string> describe(const QVBSViewController::Items& items) {
    std::vector<std::string> lines;
    for (const auto& item : items) {
      if (!item->isGrouped()) {
        lines.push_back(item->eBook() ? item->eBook()->name().utf8() : "?");
        continue;
      }
      std::string line = item->groupName().value_or(pf::String("?")).utf8() + "[";
      for (size_t i = 0; i < item->booksArray().size(); ++i) {
        line += (i ? ", " : "") + item->booksArray()[i]->name().utf8();
      }
      lines.push_back(line + "]");
    }
    return lines;
  }
  // Taps the item of the group named `name` (the shelf shown first when it
  // is not); the opened group, its opening not waited for.
  pf::Ref<QVBSExpandGroupController> openGroupNamed(const std::string& name) {
    if (!shelf_) showShelf();
    shelf_->refreshBookShelf();
    const auto& items = shelf_->booksArray();
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i]->groupName().value_or(pf::String("")).utf8() != name) continue;
      shelf_->tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(static_cast<int64_t>(i), 0));
      return shelf_->expandGroupController();
    }
    ADD_FAILURE() << "no group " << name;
    return nullptr;
  }
  // The group picker presented in a navigation controller, or null.
  pf::Ref<QVBSGroupCollectionController> presentedPicker() const {
    pf::Ref<QVBSGroupCollectionController> picker;
    for (const auto& controller : presentedChain()) {
      if (auto nav = pf::cast<pf::ui::NavigationController>(controller); nav && !nav->viewControllers().empty()) {
        picker = pf::cast<QVBSGroupCollectionController>(nav->viewControllers().front());
      }
    }
    return picker;
  }
  std::string tip() const {
    return shelf_ && shelf_->hud() && shelf_->hud()->superview() ? shelf_->hud()->caption().utf8() : "";
  }

  pf::Ref<QVDatabaseManager> db_;
  std::shared_ptr<RecordingReader> reader_;
  pf::Ref<QVBSViewController> shelf_;
  pf::Ref<pf::ui::NavigationController> navigation_;
};

}  // namespace shelf_test
