/*
 * Presses the reader's buttons for buying, sharing, reviews and the reading trace, and checks what
 * comes out: the arguments handed to the recording purchase_ and share_ objects, the alerts, the
 * presented screens and the stored book. A test opens a scripted book, calls a click handler, and
 * then reads the recorded calls, settling pending work first where the result needs it. A purchase
 * stays pending until finishPurchase names its outcome, so the loading state can be examined in
 * between. The buying and sharing loops clear the recorded calls at the start of each round,
 * because they expect exactly one.
 */
#include <gtest/gtest.h>

#include "foundation/qv_book_reviews_controller_navigation.h"
#include "foundation/qv_utility.h"
#include "foundation/qv_version_manager.h"
#include "app/frame/qv_navigation_view_controller.h"
#include "app/services/qv_stand_in.h"
#include "reader/screen/reader_screen_services_test_support.h"
#include "service/qv_http_client.h"
#include "ui/qv_simple_gif_view.h"

namespace {

using pf::Ref;

// The reviews list stands in for the reviews subsystem's screen.
class ReviewsScreen : public pf::ui::ViewController {
 public:
  // Must equal the name SetUp registers. The fields below are registered by name too, and the
  // reviews test reads the book id and the code back from them.
  std::string className() const override { return "QVBookReviewsMoreViewController"; }
  pf::String iProductId;
  int32_t iFrom = 0;
};

class ReaderServicesTest : public reader_screen_test::ServicesScreenTest {
 protected:
  void SetUp() override {
    ServicesScreenTest::SetUp();
    pf::ClassBuilder<ReviewsScreen, pf::ui::ViewController>("QVBookReviewsMoreViewController")
        .field("iProductId", &ReviewsScreen::iProductId)
        .field("iFrom", &ReviewsScreen::iFrom)
        .commit();
    // Points the service address at the fixture's own server, where the download test looks for
    // its request.
    QVVersionManager::defaultVersionManager()->setIVerDic(pf::Value(
        pf::Dictionary{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_URL, serverURL("/service")}}));
    QVHTTPClient::cleanUp();
  }
  // The trace test's provider holds a reference to a local of the test body, which is gone by now,
  // so the provider is removed before the base class takes the screen down.
  void TearDown() override {
    setTraceScreenProvider(nullptr);
    ServicesScreenTest::TearDown();
  }
  // The loading picture is put on the window, not in the reader's view, so the search starts at
  // the key window and goes by the view's type.
  bool loadingOnWindow() const {
    return bool(pf::testing::findView(pf::ui::keyWindow(), [](const pf::ui::View& v) {
      return dynamic_cast<const QVSimpleGIFView*>(&v) != nullptr;
    }));
  }
  // Taps the alert button with this title, then lets a second pass so that what the answer sets
  // off can finish. A failed assertion leaves this helper, not the calling test.
  void answer(const char* button) {
    ASSERT_TRUE(tapAlertButton(pf::String(button)));
    advance(1);
    ASSERT_TRUE(settleAll());
  }
  // Takes the first argument of calls named "event". The timed beginEvent and endEvent calls are
  // passed over, so opening the reader does not disturb a comparison with exactly {"payment"}.
  std::vector<std::string> analyticsEvents() const {
    std::vector<std::string> out;
    for (const auto& call : QVStandIn::calls()) {
      if (call.service == "analytics" && call.name == "event") {
        out.push_back(call.arguments.at(0).stringValue().utf8());
      }
    }
    return out;
  }
};

// Runs each case twice, from the bar's button and from the ending page, since both ways must hand
// over the same code.
TEST_F(ReaderServicesTest, BuyingHandsTheCodeOfTheBooksKind) {
  struct Case {
    int32_t type;
    int code;  // -1: not bought from the reader
    // How the purchase ends, and what the reader says then: paid money not
    // confirmed yet is never told as a failed trade.
    QVPurchaseOutcome outcome;
    const char* title;
    const char* message;
    const char* button;
  };
  // Failed and cancelled trades share one alert, which carries its text in the title and leaves
  // the message empty; the other outcomes below have a fixed title and their own message.
  const char* const failed = "交易失败，请稍后重试";
  // Type 2 gives code 5, type 3 gives 6 and type 0 gives 7. Type 1 is not sold by the reader, so
  // the click returns before the event and the purchase, and that row's outcome and texts are not
  // used.
  const Case cases[] = {
      {2, 5, QVPurchaseOutcome::kConfirming, "提示", purchaseOutcomeMessage(QVPurchaseOutcome::kConfirming), "关闭"},
      {3, 6, QVPurchaseOutcome::kAwaitingApproval, "提示",
       purchaseOutcomeMessage(QVPurchaseOutcome::kAwaitingApproval), "关闭"},
      {0, 7, QVPurchaseOutcome::kAlreadyPaid, "提示", purchaseOutcomeMessage(QVPurchaseOutcome::kAlreadyPaid), "关闭"},
      {0, 7, QVPurchaseOutcome::kRefused, "提示", purchaseOutcomeMessage(QVPurchaseOutcome::kRefused), "关闭"},
      {0, 7, QVPurchaseOutcome::kNotOffered, "提示", purchaseOutcomeMessage(QVPurchaseOutcome::kNotOffered), "关闭"},
      {0, 7, QVPurchaseOutcome::kFailed, failed, "", "确定"},
      {2, 5, QVPurchaseOutcome::kCancelled, failed, "", "确定"},
      {1, -1, QVPurchaseOutcome::kFailed, "", "", ""}};
  for (const auto& c : cases) {
    for (bool fromEndingPage : {false, true}) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << (fromEndingPage ? " ending page" : " bar"));
      purchase_->calls.clear();
      QVStandIn::clearCalls();
      open(scriptedBook(std::string("k").append(std::to_string(c.type)), c.type, {3}));
      if (fromEndingPage) {
        screen_->contentViewController()->buyBook();
      } else {
        screen_->payBtnClicked(nullptr);
      }
      if (c.code < 0) {
        EXPECT_TRUE(purchase_->calls.empty());
        EXPECT_TRUE(analyticsEvents().empty());
      } else {
        ASSERT_EQ(purchase_->calls.size(), 1u);
        const auto& args = purchase_->calls[0].arguments;
        EXPECT_EQ(args.at(0).stringValue(), pf::String(std::string("k").append(std::to_string(c.type))));
        // The screen passes itself as the delegate, which is how the outcome finds its way back to
        // it.
        EXPECT_EQ(args.at(1).object(), pf::Ref<pf::Object>(screen_));
        EXPECT_EQ(args.at(2).intValue(), c.code);
        EXPECT_EQ(analyticsEvents(), std::vector<std::string>{"payment"});
        // Checked before the purchase ends: the click hides the bars and shows the loading
        // picture, and purchaseEnded takes the picture away before it shows an alert.
        EXPECT_TRUE(loadingOnWindow());
        EXPECT_TRUE(screen_->toolBarHidden());
        purchase_->finishPurchase(c.outcome);
        ASSERT_TRUE(settleAll());
        EXPECT_FALSE(loadingOnWindow());
        const auto shown = alerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, pf::String(c.title));
        EXPECT_EQ(shown[0].message, pf::String(c.message));
        answer(c.button);
      }
      EXPECT_FALSE(screen_->isClosed());  // the sample stays open
      closeScreen();
    }
  }
}

// Follows the paid path: the success alert's second button changes the book to type 1 with
// appStore 1, asks for the download and closes the reader.
TEST_F(ReaderServicesTest, DownloadAfterBuyingLeavesABoughtBookDownloadingAndCloses) {
  auto b = scriptedBook("bought1", 0, {3});
  open(b);
  screen_->payBtnClicked(nullptr);
  purchase_->finishPurchase(true);
  ASSERT_TRUE(settleAll());
  ASSERT_FALSE(alerts().empty());
  EXPECT_EQ(alerts()[0].title, pf::String("购买成功"));
  EXPECT_EQ(alerts()[0].message, pf::String("是否现在下载到书架"));
  EXPECT_EQ(alerts()[0].buttons, (std::vector<pf::String>{"取消", "下载"}));
  answer("下载");

  EXPECT_TRUE(screen_->isClosed());
  EXPECT_EQ(hidden_, 1);
  // Read after closing, because the answer changes the book in memory and closing writes the
  // record.
  auto row = storedBook("bought1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->type(), 1);
  EXPECT_EQ(row->appStore(), 1);
  // Bought through the store: the file is asked for with the receipt action.
  const auto asked = requestsWithAction("iapBookFile");
  ASSERT_EQ(asked.size(), 1u);
}

// The cancel button returns before the book is touched, so the stored type stays 0 and no download
// is asked for.
TEST_F(ReaderServicesTest, CancellingAfterBuyingKeepsReading) {
  open(scriptedBook("bought2", 0, {3}));
  screen_->buyBook();
  purchase_->finishPurchase(true);
  ASSERT_TRUE(settleAll());
  answer("取消");
  EXPECT_FALSE(screen_->isClosed());
  EXPECT_EQ(storedBook("bought2")->type(), 0);
  EXPECT_TRUE(requests().empty());
}

TEST_F(ReaderServicesTest, SharingTheBook) {
  struct Case {
    const char* what;
    const char* cover;
    const char* desc;
    // Whether a shareImage is expected. An empty cover falls back to the shelf picture, while a
    // web cover is taken from the memory cache alone and is missing here.
    bool image;
  };
  const Case cases[] = {{"no cover", "", "孔子及其弟子的言行", true},
                        {"a web cover never fetched", "http://127.0.0.1:1/c.png", "", false}};
  // A shelf picture for books without a cover, 3 x 2 pixels.
  bundlePlist("ImagesName.plist", pf::Value(pf::Dictionary{{"IPHONE_BOOKSHELF_DEFAULT", "shelf.png"}}));
  // The odd size of 3 x 2 lets the checks below recognise this very picture.
  bundleFile("Quorvina.bundle/Images/shelf.png",
             *pf::gfx::Image::imageWithColor_size(pf::gfx::Color::colorWithHex(0x336699), pf::Size{3, 2})
                  ->pngData());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    share_->calls.clear();
    auto b = scriptedBook("sh", 1, {3});
    b->setCover(c.cover);
    b->setDesc(c.desc);
    open(b);
    screen_->shareBtnClicked(nullptr);
    ASSERT_EQ(share_->calls.size(), 1u);
    const auto& args = share_->calls[0].arguments;
    const pf::Dictionary* dic = args.at(0).dictionary();
    ASSERT_TRUE(dic);
    EXPECT_EQ(dic->get("bookName").stringValue(), pf::String("论语"));
    EXPECT_EQ(dic->get("productId").stringValue(), pf::String("sh"));
    EXPECT_EQ(dic->get("content").stringValue(), pf::String(""));
    // Unlike the other fields, content is set even when empty; the nil check tells an empty string
    // from a missing key.
    EXPECT_FALSE(dic->get("content").isNil());
    // The first character of an empty C string is 0, so bookDesc must be absent exactly when the
    // description is empty.
    EXPECT_EQ(dic->get("bookDesc").isNil(), *c.desc == 0);
    auto image = dic->get("shareImage").object<pf::gfx::Image>();
    EXPECT_EQ(bool(image), c.image);
    if (c.image) {
      EXPECT_EQ(image->size().width, 3);
      EXPECT_EQ(image->size().height, 2);
    }
    EXPECT_EQ(args.at(1).object(), pf::Ref<pf::Object>(screen_));
    EXPECT_EQ(args.at(2).intValue(), 2);
    closeScreen();
  }
}

// Kinds the reader sells (0, 2, 3) open the reviews with 21, a bought book (1) with 17.
TEST_F(ReaderServicesTest, ReviewsOpenWithTheCodeOfTheKindOrNotAtAll) {
  for (auto [type, code] : {std::pair{0, 21}, {2, 21}, {3, 21}, {1, 17}}) {
    SCOPED_TRACE(type);
    open(scriptedBook("rv", type, {3}));
    screen_->commentBtnClicked(nullptr);
    advance(1);  // the presentation is animated
    ASSERT_TRUE(settleAll());
    // The list is not presented bare but as the top of a navigation controller, hence the two
    // casts.
    auto navigation = std::dynamic_pointer_cast<QVNavigationViewController>(screen_->presentedViewController());
    ASSERT_TRUE(navigation);
    auto list = std::dynamic_pointer_cast<ReviewsScreen>(navigation->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->iFrom, code);
    EXPECT_EQ(list->iProductId, pf::String("rv"));
    // Dismissed before the reader closes, so that the next round finds its own presentation.
    screen_->dismissViewControllerAnimated_completion(false, nullptr);
    advance(1);
    closeScreen();
  }
  // The list of that book is open behind already: nothing is presented.
  QVBookReviewsControllerNavigation::defaultNavigation()->pageDidOpen(
      QVBookReviewsControllerNavigation::Page::MoreReviews, pf::Value(pf::String("rv")));
  open(scriptedBook("rv", 1, {3}));
  screen_->commentBtnClicked(nullptr);
  ASSERT_TRUE(settleAll());
  EXPECT_FALSE(screen_->presentedViewController());
}

// The provider must get the very book object the content controller reads, not an equal copy. The
// click record is written after the provider has been asked, whether or not a trace was presented.
TEST_F(ReaderServicesTest, TheTraceOpensForTheReadBookAndIsRecorded) {
  pf::Ref<QVReadBook> asked;
  auto trace = pf::make<pf::ui::ViewController>(&pf::ui::ViewController::init);
  setTraceScreenProvider([&asked, trace](const pf::Ref<QVReadBook>& book) {
    asked = book;
    return trace;
  });
  open(scriptedBook("tr", 1, {3}));
  screen_->footPrintBtnClicked(nullptr);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(asked, screen_->contentViewController()->readBook());
  EXPECT_EQ(screen_->presentedViewController(), trace);
  const auto records = clicks("footmarkInReading");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].get("referType").stringValue(), pf::String("menu"));
  EXPECT_FALSE(records[0].get("operateTime").stringValue().isEmpty());
}

}  // namespace
