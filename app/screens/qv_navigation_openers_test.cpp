/*
 * Checks that the router's calls make the right screen with the right values, ask the right reader
 * or service, and answer nil where they should. The fixture creates the click table and registers
 * small screens under the class names the router looks up, so values set by key path can be read
 * back from plain fields. Some classes are left unregistered at first, and tests register them
 * half way to see both the nil answer with its log line and the made screen. Usage records are
 * read back from the database, and calls to services from recording objects.
 */
#include <gtest/gtest.h>

#include "foundation/qv_book_reviews_controller_navigation.h"
#include "app/screens/qv_base_view_controller.h"
#include "app/screens/qv_navigation.h"
#include "app/screens/qv_neighbour_services.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/core/class_registry.h"
#include "platform/core/json.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar_controller.h"

namespace {

// Stand-ins for screens of later subsystems, registered under their names
// with the properties the router sets.
class ListScreen : public pf::ui::ViewController {
 public:
  // This name and the one given to ClassBuilder in SetUp must equal the string the router asks
  // for, or the lookup finds no class.
  std::string className() const override { return "QVStoreBookListViewController"; }
  int32_t bookListStyle = 0;
  // Starts as true so that the column list, which expects false, proves the router set it.
  bool noSearchBtn = true;
  pf::String columnCode;
};

class PersonScreen : public pf::ui::ViewController {
 public:
  std::string className() const override { return "QVBookReviewsPersonContainerViewController"; }
  int32_t iFrom = 0;
  // A start value no caller passes, which tells an id that was never set from one set to empty.
  pf::String iUserId = "unset";
};

class ComposerScreen : public pf::ui::ViewController {
 public:
  std::string className() const override { return "QVBookReviewsSendViewController"; }
  pf::String iProductId;
  int32_t iFrom = 0;
};

// Left out of SetUp: the composer test needs the class unregistered for its first half.
class AppNavigation : public pf::ui::NavigationController {
 public:
  std::string className() const override { return "QVNavigationViewController"; }
};

class CloudScreen : public pf::ui::ViewController {
 public:
  std::string className() const override { return "QVBSCloudViewController"; }
  int32_t bookType = 3;  // the screen's own default
  // No case passes -1, so a 4 read back must have come from the router.
  int32_t fromType = -1;
};

class ReviewDetailScreen : public pf::ui::ViewController {
 public:
  std::string className() const override { return "QVBookReviewsDetailViewController"; }
  int32_t iFrom = 0;
  int64_t iReviewId = 0;
  pf::String iReplyId;
};

// Registered only inside the test of announcements, after the nil answers have been checked;
// FavouritesScreen and NearbyScreen below are handled alike.
class AnnounceScreen : public pf::ui::ViewController {
 public:
  std::string className() const override { return "QVPushAnnounceController"; }
  pf::String annouceBlockCode, annouceTitle, annouceTime;
};

class FavouritesScreen : public pf::ui::ViewController {
 public:
  std::string className() const override { return "QVCollectionBookViewController"; }
  int32_t iType = -1;
};

class NearbyScreen : public pf::ui::ViewController {
 public:
  std::string className() const override { return "QVShareBookController"; }
};

// Records what the router asked of the reading subsystem.
class RecordingOpener : public QVReaderOpener {
 public:
  // Only this form is overridden. The router calls the `_from` form, whose base version drops
  // `from` and lands here, so `asked` holds ids alone and the default forwarding is tested too.
  pf::Ref<pf::ui::ViewController> openReaderWithReadBook_showBlock_hideBlock(
      const pf::Ref<QVEBook>& book, const Block&, const Block&) override {
    asked.push_back(book->bookId().utf8());
    return pf::make<pf::ui::ViewController>();
  }
  std::vector<std::string> asked;
};

class NavigationOpenersTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerModelClasses();
    registerScreensClasses();
    // Opening a reader stores a usage record, so the click table must exist before any test opens
    // a book.
    QVDatabaseManager::defaultManager()->createQVClickTable();
    // The field names are the key paths the router sets. `title` is not listed, though the list
    // test reads it back: it comes from the base ViewController.
    pf::ClassBuilder<ListScreen, pf::ui::ViewController>("QVStoreBookListViewController")
        .field("bookListStyle", &ListScreen::bookListStyle)
        .field("noSearchBtn", &ListScreen::noSearchBtn)
        .field("columnCode", &ListScreen::columnCode)
        .commit();
    pf::ClassBuilder<PersonScreen, pf::ui::ViewController>(
        "QVBookReviewsPersonContainerViewController")
        .field("iFrom", &PersonScreen::iFrom)
        .field("iUserId", &PersonScreen::iUserId)
        .commit();
    pf::ClassBuilder<ComposerScreen, pf::ui::ViewController>("QVBookReviewsSendViewController")
        .field("iProductId", &ComposerScreen::iProductId)
        .field("iFrom", &ComposerScreen::iFrom)
        .commit();
    pf::ClassBuilder<CloudScreen, pf::ui::ViewController>("QVBSCloudViewController")
        .field("bookType", &CloudScreen::bookType)
        .field("fromType", &CloudScreen::fromType)
        .commit();
    pf::ClassBuilder<ReviewDetailScreen, pf::ui::ViewController>(
        "QVBookReviewsDetailViewController")
        .field("iFrom", &ReviewDetailScreen::iFrom)
        .field("iReviewId", &ReviewDetailScreen::iReviewId)
        .field("iReplyId", &ReviewDetailScreen::iReplyId)
        .commit();
  }

  // The book is only built, not stored: the reader openers use its id, type and import type and
  // nothing from the shelf's table.
  static pf::Ref<QVEBook> book(const std::string& id, int32_t type, int32_t importType) {
    auto b = QVEBook::buildEbook();
    b->setBookId(id);
    b->setType(type);
    b->setImportType(importType);
    return b;
  }

  // The records come in database order, so the last row is the one just written. With no row, or a
  // text that is not an object, it gives an empty dictionary, and the caller's comparisons fail
  // instead of a null being read.
  static pf::Dictionary lastRecord() {
    auto rows = QVNavigation::getAllClickRecords();
    if (rows.empty()) return {};
    auto parsed = pf::jsonParse(rows.back()->QVClickContent().c_str());
    return parsed && parsed->dictionary() ? *parsed->dictionary() : pf::Dictionary{};
  }
};

TEST_F(NavigationOpenersTest, ReaderOpeningIsRecordedAndGoesToTheRightReader) {
  auto reflowable = std::make_shared<RecordingOpener>();
  auto pdf = std::make_shared<RecordingOpener>();
  QVNavigation::setReaderOpener(QVNavigation::ReaderKind::Reflowable, reflowable);
  QVNavigation::setReaderOpener(QVNavigation::ReaderKind::PDF, pdf);

  struct Case {
    const char* id;
    int32_t type;
    int32_t importType;
    int from;
    const char* ebookType;
    const char* referType;
  };
  // The cases cover the order of the choices: "imported-pdf" has type 1 yet must be logged as
  // "pdf", since the import type is looked at first, and `from` 5 has no word of its own and falls
  // back to "shelf".
  const Case cases[] = {
      {"imported-pdf", 1, 2, 0, "pdf", "shelf"},
      {"imported-txt", 0, 1, 1, "txt", "comment"},
      {"bought-epub", 1, 0, 2, "complete", "itemPage"},
      {"borrowed", 2, 0, 0, "complete", "shelf"},
      {"free", 0, 0, 5, "tryRead", "shelf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The show and hide blocks may be empty here because RecordingOpener never calls them.
    auto screen = QVNavigation::openReaderWithReadBook_showBlock_hideBlock_from(
        book(c.id, c.type, c.importType), nullptr, nullptr, c.from);
    EXPECT_TRUE(screen);
    auto record = lastRecord();
    EXPECT_EQ(record.get("action").description(), "openToRead");
    EXPECT_EQ(record.get("ebookType").description(), c.ebookType);
    EXPECT_EQ(record.get("referType").description(), c.referType);
    EXPECT_EQ(record.get("productId").description(), c.id);
    // Whole seconds as text: a point would mean a fraction had got in.
    EXPECT_EQ(record.get("operateTime").description().find('.'), std::string::npos);
  }
  EXPECT_EQ(pdf->asked, std::vector<std::string>{"imported-pdf"});
  // Four of the five, the imported text included: only import type 2 goes to the PDF reader.
  EXPECT_EQ(reflowable->asked.size(), 4u);
}

TEST_F(NavigationOpenersTest, WithoutARegisteredReaderTheOpenerAnswersNil) {
  // This needs an opener table without the openers of the test above; one kept from there would
  // answer with a screen.
  EXPECT_EQ(QVNavigation::openReaderWithReadBook_showBlock_hideBlock(book("b", 0, 0), nullptr,
                                                                      nullptr),
            nullptr);
  EXPECT_TRUE(logsContain("no reader registered"));
  EXPECT_EQ(QVNavigation::getAllClickRecords().size(), 1u);  // the attempt still counts
}

TEST_F(NavigationOpenersTest, ListPageByTitle) {
  struct Case {
    const char* title;
    int32_t bookListStyle;
    bool noSearchBtn;
    const char* columnCode;
  };
  const Case cases[] = {
      {"今日免费", 9, true, ""},
      {"限时借阅", 10, true, ""},
      {"书城推荐", 8, true, ""},
      // Any other title is a column of the code given.
      {"新书上架", 5, false, "col-7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // The same column code goes in with every title; the fixed titles must leave it out, so their
    // screens show an empty columnCode.
    auto screen = std::dynamic_pointer_cast<ListScreen>(QVNavigation::openListPage_title_referType(
        pf::String("col-7"), pf::String(c.title), pf::Value()));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->bookListStyle, c.bookListStyle);
    EXPECT_EQ(screen->noSearchBtn, c.noSearchBtn);
    EXPECT_EQ(screen->columnCode, pf::String(c.columnCode));
    EXPECT_EQ(screen->title(), pf::String(c.title));
  }
}

TEST_F(NavigationOpenersTest, CloudScreenKeepsItsDefaultForOtherTypes) {
  // Type 7 expects 3, the value CloudScreen starts with, which shows that bookType was not set at
  // all.
  const std::pair<unsigned, int32_t> cases[] = {{0, 0}, {1, 1}, {7, 3}};
  for (const auto& [type, expected] : cases) {
    SCOPED_TRACE(type);
    auto screen =
        std::dynamic_pointer_cast<CloudScreen>(QVNavigation::cloudControllerWithType_From(type, 4));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->bookType, expected);
    EXPECT_EQ(screen->fromType, 4);
    EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
  }
}

TEST_F(NavigationOpenersTest, ReviewScreensAreNilWhenOpenOrUnknown) {
  auto detail = std::dynamic_pointer_cast<ReviewDetailScreen>(
      QVNavigation::openBookReviewsDetailWithReviewId_replyId_from(77, pf::Value(pf::String("r9")),
                                                                   3));
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->iReviewId, 77);
  EXPECT_EQ(detail->iFrom, 3);
  EXPECT_EQ(detail->iReplyId, pf::String("r9"));

  // The router does not mark a review as open when it makes the screen; pageDidOpen does, so 77 is
  // refused from here on while 78 still opens.
  QVBookReviewsControllerNavigation::defaultNavigation()->pageDidOpen(
      QVBookReviewsControllerNavigation::Page::ReviewDetail, pf::Value(77));
  EXPECT_EQ(QVNavigation::openBookReviewsDetailWithReviewId_from(77, 3), nullptr);
  EXPECT_TRUE(QVNavigation::openBookReviewsDetailWithReviewId_from(78, 3));

  EXPECT_EQ(QVNavigation::openBookReviewsWithType_from(3, 1), nullptr);
  // Not registered yet: nil with a log line rather than a crash.
  EXPECT_EQ(QVNavigation::openBookReviewsWithType_from(1, 1), nullptr);
  EXPECT_TRUE(logsContain("no screen of class QVBookReviewsCelebrityViewController"));
}

TEST_F(NavigationOpenersTest, PersonPagesAndMoreReviewsFollowTheOpenChain) {
  auto own = std::dynamic_pointer_cast<PersonScreen>(QVNavigation::openBookReviewsPersonFrom(6));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->iFrom, 6);
  EXPECT_EQ(own->iUserId, pf::String("unset"));  // no user id: the user's own page

  auto nav = QVBookReviewsControllerNavigation::defaultNavigation();
  // The page is reported with the same id the router asks about; only that user is refused, and
  // "u2" still opens.
  nav->pageDidOpen(QVBookReviewsControllerNavigation::Page::Person, pf::Value(pf::String("u1")));
  EXPECT_EQ(QVNavigation::openBookReviewsPersonFrom_userId(6, std::string("u1")), nullptr);
  auto other = std::dynamic_pointer_cast<PersonScreen>(
      QVNavigation::openBookReviewsPersonFrom_userId(6, std::string("u2")));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->iUserId, pf::String("u2"));

  nav->pageDidOpen(QVBookReviewsControllerNavigation::Page::MoreReviews,
                   pf::Value(pf::String("p1")));
  EXPECT_EQ(QVNavigation::openAllBookReviews_from("p1", 2), nullptr);
  EXPECT_FALSE(logsContain("QVBookReviewsMoreViewController"));  // refused before any lookup
}

TEST_F(NavigationOpenersTest, AnnouncementNearbyFavouritesAndGuessYouLike) {
  // Before their subsystems register them there is nothing to open.
  EXPECT_EQ(QVNavigation::openAnnouncePage_title_time(pf::String("b1"), pf::String("公告"), pf::String("t")),
            nullptr);
  // Type and origin take no part in the choice: 1 and 2 here, 9 and 4 further down, both lead to
  // QVShareBookController.
  EXPECT_EQ(QVNavigation::nearbyControllerWithType_From(1, 2), nullptr);
  EXPECT_EQ(QVNavigation::openCollectionViewControllerFromType(3), nullptr);
  EXPECT_TRUE(logsContain("no screen of class QVPushAnnounceController"));
  EXPECT_TRUE(logsContain("no screen of class QVShareBookController"));
  EXPECT_TRUE(logsContain("no screen of class QVCollectionBookViewController"));

  // From here the same calls are made again with the classes in place; the router looks the class
  // up on each call, so they now give screens.
  pf::ClassBuilder<AnnounceScreen, pf::ui::ViewController>("QVPushAnnounceController")
      .field("annouceBlockCode", &AnnounceScreen::annouceBlockCode)
      .field("annouceTitle", &AnnounceScreen::annouceTitle)
      .field("annouceTime", &AnnounceScreen::annouceTime)
      .commit();
  pf::ClassBuilder<FavouritesScreen, pf::ui::ViewController>("QVCollectionBookViewController")
      .field("iType", &FavouritesScreen::iType)
      .commit();
  pf::ClassBuilder<NearbyScreen, pf::ui::ViewController>("QVShareBookController").commit();

  auto announce = std::dynamic_pointer_cast<AnnounceScreen>(QVNavigation::openAnnouncePage_title_time(
      pf::String("block-7"), pf::String("系统公告"), pf::String("2026-12-01")));
  ASSERT_TRUE(announce);
  EXPECT_EQ(announce->annouceBlockCode, pf::String("block-7"));
  EXPECT_EQ(announce->annouceTitle, pf::String("系统公告"));
  EXPECT_EQ(announce->annouceTime, pf::String("2026-12-01"));

  auto favourites =
      std::dynamic_pointer_cast<FavouritesScreen>(QVNavigation::openCollectionViewControllerFromType(3));
  ASSERT_TRUE(favourites);
  EXPECT_EQ(favourites->iType, 3);
  EXPECT_TRUE(std::dynamic_pointer_cast<NearbyScreen>(QVNavigation::nearbyControllerWithType_From(9, 4)));

  auto guess = std::dynamic_pointer_cast<ListScreen>(QVNavigation::openGuessYouLike(pf::Value()));
  ASSERT_TRUE(guess);
  EXPECT_EQ(guess->bookListStyle, 8);
  EXPECT_TRUE(guess->noSearchBtn);
  EXPECT_EQ(guess->columnCode, pf::String());
}

TEST_F(NavigationOpenersTest, MicroblogAndMessagingEnginesRecordWhatTheyWereAsked) {
  // The casts reach the recording classes behind the interfaces; if another engine were in place,
  // the ASSERT below would stop the test before a null is used.
  auto tencent = std::dynamic_pointer_cast<QVStandInAuthTcEngineManager>(QVAuthTcEngineManager::defaultInstance());
  auto weixin = std::dynamic_pointer_cast<QVStandInWeiXinShareEngineManager>(
      QVWeiXinShareEngineManager::sharedQVWeiXinShareEngineManager());
  auto sina = std::dynamic_pointer_cast<QVStandInSinaWeiBoManager>(QVSinaWeiBoManager::defaultSinaWeiBoManager());
  ASSERT_TRUE(tencent && weixin && sina);
  EXPECT_EQ(QVAuthTcEngineManager::defaultInstance(), tencent) << "one shared holder";

  // Nothing handles a URL until the sharing subsystem is there.
  EXPECT_FALSE(tencent->iTcEngine()->handleOpenURL("wb100000001://auth?code=1"));
  EXPECT_FALSE(weixin->handleOpenURL("wx0a1b2c3d4e5f6071://pay"));
  ASSERT_EQ(tencent->engine->calls.size(), 1u);
  EXPECT_EQ(tencent->engine->calls[0].arguments[0].description(), "wb100000001://auth?code=1");
  ASSERT_EQ(weixin->calls.size(), 1u);

  EXPECT_FALSE(sina->isLoggedIn());
  // Set by hand, as nothing here logs in; it must show through the shared instance, which proves
  // both names lead to one object.
  sina->loggedIn = true;
  auto delegate = pf::make<pf::Object>();
  QVSinaWeiBoManager::defaultSinaWeiBoManager()->setDelegate(delegate);
  EXPECT_TRUE(QVSinaWeiBoManager::defaultSinaWeiBoManager()->isLoggedIn());
  QVSinaWeiBoManager::defaultSinaWeiBoManager()->logOut();
  QVSinaWeiBoManager::defaultSinaWeiBoManager()->setDelegate(nullptr);
  EXPECT_FALSE(sina->isLoggedIn());
  // setDelegate, logOut, setDelegate: asking isLoggedIn leaves no entry.
  ASSERT_EQ(sina->calls.size(), 3u);
  EXPECT_EQ(sina->calls[0].arguments[0].object(), delegate);
  EXPECT_EQ(sina->calls[1].name, "logOut");
  EXPECT_TRUE(sina->calls[2].arguments[0].isNil());

  // The sharing subsystem's own engines replace the stand-ins.
  class Engine : public QVTcEngine {
   public:
    bool handleOpenURL(const std::string&) override { return true; }
  };
  class Holder : public QVAuthTcEngineManager {
   public:
    std::shared_ptr<QVTcEngine> iTcEngine() override { return std::make_shared<Engine>(); }
  };
  QVAuthTcEngineManager::setDefaultInstance(std::make_shared<Holder>());
  EXPECT_TRUE(QVAuthTcEngineManager::defaultInstance()->iTcEngine()->handleOpenURL("wb100000001://x"));
  // Still 1: the second URL went to the new holder, and the old one was not asked.
  EXPECT_EQ(tencent->engine->calls.size(), 1u);
}

TEST_F(NavigationOpenersTest, ShareAndPurchaseGoToTheRegisteredServices) {
  auto delegate = pf::make<pf::Object>();
  QVNavigation::openShareThirdPlatViewWithDic_delegate_from(pf::Dictionary{{"title", "书"}},
                                                            delegate, 9);
  QVNavigation::IapBuyBookWithProductId_withDelegate_From("p5", delegate, 2);
  // No delegate is given here; the call must still arrive and makes the second purchase entry.
  QVNavigation::getAppStoreBookList(nullptr);

  auto share = std::dynamic_pointer_cast<QVStandInShareService>(qvShareService());
  auto purchase = std::dynamic_pointer_cast<QVStandInPurchaseService>(qvPurchaseService());
  ASSERT_TRUE(share && purchase);
  ASSERT_EQ(share->calls.size(), 1u);
  EXPECT_EQ(share->calls[0].arguments[0].dictionary()->get("title").description(), "书");
  // The arguments are kept in call order, so index 2 is `from`, read as text.
  EXPECT_EQ(share->calls[0].arguments[2].description(), "9");
  ASSERT_EQ(purchase->calls.size(), 2u);
  EXPECT_EQ(purchase->calls[0].name, "buyBookWithBookID_IAPPayDelegate_From");
  EXPECT_EQ(purchase->calls[0].arguments[0].description(), "p5");
  EXPECT_EQ(purchase->calls[0].arguments[1].object(), delegate);
  EXPECT_EQ(purchase->calls[1].name, "getAppStoreBooksWithIAPPayDelegate");

  // A subsystem's own service replaces the stand-in.
  auto own = std::make_shared<QVStandInPurchaseService>();
  // From here the router must use the new service, as it fetches it on each call: "p6" is counted
  // by `own` and the old count stays at 2.
  qvSetPurchaseService(own);
  QVNavigation::IapBuyBookWithProductId_withDelegate_From("p6", nullptr, 0);
  EXPECT_EQ(own->calls.size(), 1u);
  EXPECT_EQ(purchase->calls.size(), 2u);
}

TEST_F(NavigationOpenersTest, ReviewComposerComesInsideTheAppsNavigationController) {
  // Until the frame registers its navigation controller there is nothing to present.
  EXPECT_EQ(QVNavigation::openSendBookReviewsWithProductId_from("p3", 4), nullptr);
  // The composer's own class is registered in SetUp, so this line shows it was the wrapping
  // controller that could not be made.
  EXPECT_TRUE(logsContain("no screen of class QVNavigationViewController"));

  pf::ClassBuilder<AppNavigation, pf::ui::NavigationController>("QVNavigationViewController")
      .commit();
  auto nav = std::dynamic_pointer_cast<AppNavigation>(
      QVNavigation::openSendBookReviewsWithProductId_from("p3", 4));
  ASSERT_TRUE(nav);
  ASSERT_EQ(nav->viewControllers().size(), 1u);
  // The composer must be the controller's only child, with the values set before it was wrapped.
  auto composer = std::dynamic_pointer_cast<ComposerScreen>(nav->viewControllers()[0]);
  ASSERT_TRUE(composer);
  EXPECT_EQ(composer->iProductId, pf::String("p3"));
  EXPECT_EQ(composer->iFrom, 4);
}

TEST_F(NavigationOpenersTest, SafeKeyPathSettingIgnoresWhatCannotBeSet) {
  auto list = std::make_shared<ListScreen>();
  QVNavigation::inner_Safe_value_forKeyPath(list, 7, "bookListStyle");
  EXPECT_EQ(list->bookListStyle, 7);
  size_t lines = logs().size();
  // Three ways to be refused: an unknown key, an empty path and no object.
  QVNavigation::inner_Safe_value_forKeyPath(list, 9, "noSuchKey");
  QVNavigation::inner_Safe_value_forKeyPath(list, 9, "");
  QVNavigation::inner_Safe_value_forKeyPath(nullptr, 9, "bookListStyle");
  EXPECT_EQ(list->bookListStyle, 7);
  EXPECT_EQ(logs().size(), lines);
}

TEST_F(NavigationOpenersTest, TabSwitchesSelectTheirTab) {
  auto tabs = pf::make<pf::ui::TabBarController>();
  // Two tabs, since the router selects 0 and 1.
  tabs->setViewControllers({pf::make<QVViewController>(), pf::make<QVViewController>()});
  // A plain tab bar controller, not the application's own class, so this takes the second branch
  // of selectTab.
  window()->setRootViewController(tabs);
  advance(1);
  QVNavigation::gotoBookCity();
  EXPECT_EQ(tabs->selectedIndex(), 1u);
  QVNavigation::gotoBookshelf();
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  // An alert's window is key while its buttons answer; they often lead to a tab.
  pf::ui::AlertView::alert(pf::String("购买成功"), pf::String(""), {}, pf::String("取消"))->show();
  // Makes sure the alert has really taken the key window; otherwise the check below would pass
  // without the search through all windows.
  ASSERT_NE(pf::ui::keyWindow(), window());
  QVNavigation::gotoBookCity();
  EXPECT_EQ(tabs->selectedIndex(), 1u);
}

}  // namespace
