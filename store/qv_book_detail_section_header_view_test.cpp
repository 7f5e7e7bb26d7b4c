// The book detail's header: both buttons decided from the rights, the login
// and real shelf and cloud rows; the borrow time; the labels; the actions
// and the pause of the buy button; the background while the table scrolls.
#include "store/qv_book_detail_section_header_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/core/plist.h"
#include "platform/testing/ui_test.h"
#include "service/qv_download_manager.h"
#include "store/book_detail_test_support.h"
#include "store/store_classes.h"
#include "ui/qv_picture_checks.h"

namespace {

using Header = QVBookDetailSectionHeaderView;

// Milliseconds, like every time figure handed to the header: 24 * 3600 * 1000.
constexpr double kDay = 86400000;
// The server's "now" for the tests, in milliseconds. Borrowings are dated relative to it, so the
// days left never depend on the clock of the machine running the tests. It is a whole number a
// double holds exactly, so the cast to int64_t in model() gives "1700000000000" with nothing lost.
constexpr double kNow = 1.7e12;

// What the shelf and the cloud shelf hold of the book.
enum class Shelf {
  // Neither a shelf record nor a cloud record is written, so shelfType stays without a value.
  None,
  Sample,           // type 0, downloaded
  NearbySample,     // type 3, downloaded
  Whole,            // type 1, downloaded
  Borrowed,         // type 2, downloaded
  WholeLoading,     // type 1, running
  SampleLoading,    // type 0, started
  NearbyLoading,    // type 3, running
  BorrowedLoading,  // type 2, paused
  CloudBought,
  CloudBorrowed,
};

// The two flags of the reply taken together, as model() sets them: Bought is isBuy alone,
// Borrowable is isBorrow alone, Borrowed is both and None is neither. isBuy by itself therefore
// does not mean that the book was bought.
enum class Rights { None, Bought, Borrowed, Borrowable };

// Notes the name of each request in the order it arrives. It is a pf::Object as well as a delegate
// because the header keeps its delegate through a pf::Weak. All nine requests are overridden, so a
// wrongly wired button shows up under the name it really sent instead of vanishing in an empty
// default body.
class Recorder : public pf::Object, public QVBookOperationDelegate {
 public:
  void getFreeBook() override { sent.push_back("getFreeBook"); }
  void getBorrowBook() override { sent.push_back("getBorrowBook"); }
  void downloadBorrowBook() override { sent.push_back("downloadBorrowBook"); }
  void openBook() override { sent.push_back("openBook"); }
  void buyFullBook() override { sent.push_back("buyFullBook"); }
  void getFullBook() override { sent.push_back("getFullBook"); }
  void buyFreeBook() override { sent.push_back("buyFreeBook"); }
  void writeBookReview() override { sent.push_back("writeBookReview"); }
  void outDateWarning() override { sent.push_back("outDateWarning"); }
  // Hands over what was noted and leaves the list empty, so the next check sees only requests made
  // after this one.
  std::vector<std::string> take() { return std::exchange(sent, {}); }
  std::vector<std::string> sent;
};

class BookDetailHeaderTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The model classes are registered before a test builds its first model from a dictionary, and
    // the shelf tables exist before put() writes a row into them.
    registerModelClasses();
    registerStoreClasses();
    QVDatabaseManager::defaultManager()->createAllBookShelfTables();
    // The pattern flag is shared by the whole process, not kept per header. Left on by an earlier
    // test, it would keep this test's header from taking the pattern.
    Header::resetPatternedBackground();
    // Placed at the window's origin, so a point in the header's coordinates is also a point in the
    // window's, which is what lets tests tap at a button's centre.
    header_ = Header::headerWithFrame(pf::makeRect(0, 0, 320, Header::kHeight));
    window()->addSubview(header_);
    recorder_ = pf::make<Recorder>();
    // The header does not keep the recorder alive; the recorder_ member does, for as long as the
    // test runs.
    header_->setIDelegate(recorder_);
  }
  void TearDown() override {
    // Cleared here too, since a test that stops at a failed ASSERT while the header floats would
    // otherwise leave the flag on.
    Header::resetPatternedBackground();
    UiTest::TearDown();
  }

  // Flag and token change together, so no test runs with a login that lacks a token or a token
  // left over after logging out.
  void login(bool on) {
    QVGlobal::setIsLogin(on);
    QVGlobal::setToken(on ? std::optional<std::string>("t0k3n") : std::nullopt);
  }

  // Writes the one record that stands for the situation. The figures passed to putOnShelf are the
  // record's type and then its download state: 1 started, 2 running, 3 paused, 4 downloaded. The
  // row stays for the rest of the test, so a test that goes through several situations needs a new
  // product id for each.
  void put(const std::string& productId, Shelf shelf) {
    switch (shelf) {
      case Shelf::None: break;
      case Shelf::Sample: book_detail_test::putOnShelf(productId, 0, 4); break;
      case Shelf::NearbySample: book_detail_test::putOnShelf(productId, 3, 4); break;
      case Shelf::Whole: book_detail_test::putOnShelf(productId, 1, 4); break;
      case Shelf::Borrowed: book_detail_test::putOnShelf(productId, 2, 4); break;
      case Shelf::WholeLoading: book_detail_test::putOnShelf(productId, 1, 2); break;
      case Shelf::SampleLoading: book_detail_test::putOnShelf(productId, 0, 1); break;
      case Shelf::NearbyLoading: book_detail_test::putOnShelf(productId, 3, 2); break;
      case Shelf::BorrowedLoading: book_detail_test::putOnShelf(productId, 2, 3); break;
      case Shelf::CloudBought: book_detail_test::putInCloud(productId, false); break;
      case Shelf::CloudBorrowed: book_detail_test::putInCloud(productId, true); break;
    }
  }

  // A "getBookInfo" data object: a book of 6.00 (paper 10.00), with the
  // rights given, borrowed a day ago for fourteen days or offered for them.
  static pf::Ref<QVStoreBookInfoModel> model(const std::string& productId, Rights rights, bool free,
                                             bool withSize, double createDate = kNow - kDay,
                                             double paperPrice = 1000) {
    // Prices are in hundredths: "600" is shown as ￥6.00, and 600 against a paper price of 1000
    // gives the discount of 6.0. The e-book's price is text while the paper price is a number.
    pf::Dictionary ebook{{"productId", pf::String(productId)},
                         {"bookName", "论语"},
                         {"freeBook", free ? 1 : 0},
                         {"iosPrice", "600"},
                         {"paperBookPrice", paperPrice}};
    // Without a whole file the key is left out altogether rather than set to 0.
    if (withSize) ebook.set("fullFileSize", 4096);
    const bool isBuy = rights == Rights::Bought || rights == Rights::Borrowed;
    const bool isBorrow = rights == Rights::Borrowed || rights == Rights::Borrowable;
    // Only a borrowing that is running carries a createDate; for the other rights it is 0 whatever
    // the caller passed. With the defaults, a day of the fourteen has gone and 13 are left, while
    // an offer names the full 14.
    return QVObject::withDictionary<QVStoreBookInfoModel>(pf::Dictionary{
        {"isBuy", isBuy ? 1 : 0},
        {"isBorrow", isBorrow ? 1 : 0},
        {"systemDate", pf::String(std::to_string(static_cast<int64_t>(kNow)))},
        {"createDate", rights == Rights::Borrowed ? createDate : 0},
        {"borrowDuration", 14 * kDay},
        {"ebook", ebook}});
  }

  static std::string title(const pf::Ref<pf::ui::Button>& button) { return button->currentTitle().utf8(); }
  // The one message each button sends, or "" for none.
  std::string sentBy(const pf::Ref<pf::ui::Button>& button) {
    // Drops anything noted earlier, so the answer holds this button's requests alone.
    recorder_->take();
    // The event is sent to the button itself instead of tapping a point on the screen, so a hidden
    // button can be asked as well.
    button->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
    const auto sent = recorder_->take();
    // More than one request means that an action of a former state is still attached next to the
    // new one. It gets a word of its own, so it matches no expected name.
    return sent.empty() ? "" : sent.size() == 1 ? sent[0] : "several";
  }

  pf::Ref<Header> header_;
  pf::Ref<Recorder> recorder_;
};

// One header for every row, so each row also shows that the former state's
// actions and looks are gone.
TEST_F(BookDetailHeaderTest, ButtonsFollowRightsLoginAndShelf) {
  // The two int columns are a TryoutState and a FullreadState. An empty "sends" means the button
  // must stay silent, whether it is hidden, disabled or, as with "下载中...", merely has nothing to
  // ask for.
  struct Case {
    const char* name;
    Rights rights;
    bool free;
    bool login;
    Shelf shelf;
    bool withSize;
    int right;
    const char* rightTitle;
    const char* rightSends;
    int left;
    const char* leftTitle;
    const char* leftSends;
  };
  // Pairs of rows that differ in one fact show what that fact decides. A bought book in the cloud
  // shelf offers its download when logged in, but the same cloud record counts for nothing when
  // logged out. A whole book already on the shelf can be read even though the store gives no file
  // size.
  const Case cases[] = {
      // The six situations a reader meets most.
      {"free, logged out, not on the shelf", Rights::None, true, false, Shelf::None, true, 7, "免费试读", "", 1,
       "免费获取", "buyFreeBook"},
      {"bought and downloaded", Rights::Bought, false, true, Shelf::Whole, true, 5, "写书评", "writeBookReview", 4,
       "阅读", "openBook"},
      {"borrowed and on the shelf", Rights::Borrowed, false, true, Shelf::Borrowed, true, 3, "阅读（还剩13天）",
       "openBook", 0, "￥6.00", "buyFullBook"},
      {"borrowable, logged in", Rights::Borrowable, false, true, Shelf::None, true, 1, "免费借阅（14天）",
       "getBorrowBook", 0, "￥6.00", "buyFullBook"},
      {"bought, downloading", Rights::Bought, false, true, Shelf::WholeLoading, true, 5, "写书评", "writeBookReview",
       3, "下载中...", ""},
      {"nothing, logged out", Rights::None, false, false, Shelf::None, true, 0, "免费试读", "getFreeBook", 0, "￥6.00",
       "buyFullBook"},
      // No whole file on the store: the left button is shown but cannot be used.
      {"bought, no whole file", Rights::Bought, false, true, Shelf::None, false, 5, "写书评", "writeBookReview", 7,
       "全本下载", ""},
      {"nothing, no whole file", Rights::None, false, false, Shelf::None, false, 0, "免费试读", "getFreeBook", 5,
       "￥6.00", ""},
      {"free, no whole file", Rights::None, true, true, Shelf::None, false, 7, "免费试读", "", 6, "免费获取", ""},
      // A sample on the shelf.
      {"sample, logged out, borrowable", Rights::Borrowable, false, false, Shelf::Sample, true, 1, "免费借阅（14天）",
       "getBorrowBook", 0, "￥6.00", "buyFullBook"},
      {"sample, logged out", Rights::None, false, false, Shelf::NearbySample, true, 2, "试读", "openBook", 0,
       "￥6.00", "buyFullBook"},
      {"sample, logged in, borrowed", Rights::Borrowed, false, true, Shelf::Sample, true, 4, "借阅本下载",
       "downloadBorrowBook", 0, "￥6.00", "buyFullBook"},
      {"sample, logged in, free", Rights::None, true, true, Shelf::Sample, true, 7, "免费试读", "", 1, "免费获取",
       "buyFreeBook"},
      // The whole book on the shelf.
      {"whole book, logged out", Rights::None, false, false, Shelf::Whole, false, 5, "写书评", "writeBookReview", 4,
       "阅读", "openBook"},
      {"whole book, logged in, free", Rights::None, true, true, Shelf::Whole, true, 7, "免费试读", "", 4, "阅读",
       "openBook"},
      // Downloads running, by the record's type.
      {"sample downloading, logged in", Rights::None, false, true, Shelf::SampleLoading, true, 6, "下载中...", "", 0,
       "￥6.00", "buyFullBook"},
      {"sample downloading, borrowable", Rights::Borrowable, false, true, Shelf::NearbyLoading, true, 1,
       "免费借阅（14天）", "getBorrowBook", 0, "￥6.00", "buyFullBook"},
      {"sample downloading, logged out", Rights::None, false, false, Shelf::NearbyLoading, false, 6, "下载中...", "",
       5, "￥6.00", ""},
      {"bought, sample downloading", Rights::Bought, false, true, Shelf::SampleLoading, true, 5, "写书评",
       "writeBookReview", 2, "全本下载", "getFullBook"},
      {"bought, sample downloading, no whole file", Rights::Bought, false, true, Shelf::SampleLoading, false, 5,
       "写书评", "writeBookReview", 5, "￥6.00", ""},
      {"bought, downloading, no whole file", Rights::Bought, false, true, Shelf::WholeLoading, false, 5, "写书评",
       "writeBookReview", 3, "下载中...", ""},
      {"whole book downloading, free", Rights::None, true, false, Shelf::WholeLoading, true, 7, "免费试读", "", 1,
       "免费获取", "buyFreeBook"},
      {"borrowed downloading, logged out", Rights::None, false, false, Shelf::BorrowedLoading, true, 4, "借阅本下载",
       "downloadBorrowBook", 0, "￥6.00", "buyFullBook"},
      {"borrowed downloading, logged in", Rights::Borrowed, false, true, Shelf::BorrowedLoading, true, 6, "下载中...",
       "", 0, "￥6.00", "buyFullBook"},
      // Only in the cloud shelf.
      {"cloud, bought", Rights::Bought, false, true, Shelf::CloudBought, true, 5, "写书评", "writeBookReview", 2,
       "全本下载", "getFullBook"},
      {"cloud, borrowed", Rights::Borrowed, false, true, Shelf::CloudBorrowed, true, 4, "借阅本下载",
       "downloadBorrowBook", 0, "￥6.00", "buyFullBook"},
      {"cloud, bought, logged out", Rights::None, false, false, Shelf::CloudBought, true, 0, "免费试读", "getFreeBook",
       0, "￥6.00", "buyFullBook"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new id for each row ("p1", "p2", …), because the shelf and cloud rows of earlier cases are
    // still in the database and would decide this one too.
    const std::string productId = std::string("p").append(std::to_string(++index));
    login(c.login);
    // A fatal failure inside put() ends only put(). This wrapper ends the test as well, so the
    // buttons are not judged against a shelf that was never filled.
    ASSERT_NO_FATAL_FAILURE(put(productId, c.shelf));
    // Comes after the login and the shelf are set: the header reads both during the update and
    // does not look again until the next one.
    header_->updateInfoWith(model(productId, c.rights, c.free, c.withSize));

    const auto& right = header_->rightBtn();
    const auto& left = header_->leftBuyBtn();
    EXPECT_EQ(header_->tryoutBtnState(), c.right);
    // Checked for the hidden button too. In "sample, logged in, free" the row before left "借阅本下载",
    // so finding "免费试读" shows that the title is written anew even when nobody sees it.
    EXPECT_EQ(title(right), c.rightTitle);
    EXPECT_EQ(right->isHidden(), c.right == Header::kTryoutHidden);
    // Only the hidden state disables the right button. While a sample is downloading it stays
    // enabled but has no request to send.
    EXPECT_EQ(right->isEnabled(), c.right != Header::kTryoutHidden);
    EXPECT_EQ(sentBy(right), c.rightSends);

    EXPECT_EQ(header_->fullreadBtnState(), c.left);
    EXPECT_EQ(title(left), c.leftTitle);
    EXPECT_FALSE(left->isHidden());
    // Leans on the order of FullreadState: 0 to 4 can be used and everything from kFullBuyDisabled
    // (5) on cannot. A state added to the enum has to go on the proper side of that line.
    EXPECT_EQ(left->isEnabled(), c.left < Header::kFullBuyDisabled);
    EXPECT_EQ(sentBy(left), c.leftSends);
    // Alone on the band the left button is wide and green, with pictures.
    const bool alone = c.right == Header::kTryoutHidden;
    // The wide frame is the band's 320 less a margin of 15 on each side, which makes 290. The
    // narrow one is kButtonWidth.
    EXPECT_EQ(left->frame(), alone ? pf::makeRect(15, 30, 290, 35) : pf::makeRect(15, 30, 140, 35));
    EXPECT_EQ(left->backgroundColor()->description(),
              pf::gfx::Color::colorWithHex(alone ? Header::kGreen : Header::kRed)->description());
    const auto normal = left->backgroundImageForState(pf::ui::ControlStateNormal);
    const auto pressed = left->backgroundImageForState(pf::ui::ControlStateHighlighted);
    if (alone) {
      EXPECT_TRUE(qv_picture::samePicture(normal, QVUtility::imageNamed("IPHONE_BIG_BTN")));
      EXPECT_TRUE(qv_picture::samePicture(pressed, QVUtility::imageNamed("IPHONE_BIG_PRESSBTN")));
    } else {
      // A row that follows a wide button must lose both pictures, or they would cover the red of
      // the narrow one.
      EXPECT_EQ(normal, nullptr);
      EXPECT_EQ(pressed, nullptr);
    }
    advance(1);  // past the buy button's pause
  }
}

// A borrowed book on the shelf keeps the state kTryoutReadBorrowed after its time is up; only the
// title and the action change. The first case ends 500 ms after the server's time, which already
// counts as run out because no whole second is left; the second ended a day before it.
TEST_F(BookDetailHeaderTest, RunOutBorrowingWarnsInsteadOfOpening) {
  login(true);
  const struct {
    const char* name;
    double createDate;
  } cases[] = {{"under a second left", kNow - 14 * kDay + 500}, {"past the end", kNow - 15 * kDay}};
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string productId = "late" + std::to_string(++index);
    ASSERT_NO_FATAL_FAILURE(put(productId, Shelf::Borrowed));
    header_->updateInfoWith(model(productId, Rights::Borrowed, false, true, c.createDate));
    EXPECT_EQ(header_->getBorrowTime(), pf::String(Header::kOutdate));
    EXPECT_EQ(header_->tryoutBtnState(), Header::kTryoutReadBorrowed);
    EXPECT_EQ(title(header_->rightBtn()), "阅读");
    EXPECT_EQ(sentBy(header_->rightBtn()), "outDateWarning");
  }
  // The running borrowing's title is a point smaller and bold.
  ASSERT_NO_FATAL_FAILURE(put("running", Shelf::Borrowed));
  header_->updateInfoWith(model("running", Rights::Borrowed, false, true));
  EXPECT_EQ(header_->rightBtn()->titleLabel()->font()->pointSize(), 15);
  // The same button served the running borrowing a moment ago, so this shows that its smaller font
  // does not stay behind in the next state.
  header_->updateInfoWith(model("none", Rights::None, false, true));
  EXPECT_EQ(header_->rightBtn()->titleLabel()->font()->pointSize(), 16);
}

// A borrowing on offer names the period it would give, even when the reply
// carries the dates of an earlier borrowing that has run out.
TEST_F(BookDetailHeaderTest, AnOfferedBorrowingNamesItsPeriodWhateverTheReplysDates) {
  login(true);
  // Built by hand, since model() gives an offer a createDate of 0. Here the earlier borrowing
  // ended six days ago (20 less 14), so working from its dates would yield kOutdate instead of the
  // period.
  auto offer = QVObject::withDictionary<QVStoreBookInfoModel>(pf::Dictionary{
      {"isBuy", 0},
      {"isBorrow", 1},
      {"systemDate", pf::String(std::to_string(static_cast<int64_t>(kNow)))},
      {"createDate", kNow - 20 * kDay},
      {"borrowDuration", 14 * kDay},
      {"ebook", pf::Dictionary{{"productId", "odd"}, {"bookName", "论语"}, {"iosPrice", "600"}}}});
  header_->updateInfoWith(offer);
  EXPECT_EQ(header_->tryoutBtnState(), Header::kTryoutBorrow);
  EXPECT_EQ(title(header_->rightBtn()), "免费借阅（14天）");
  EXPECT_EQ(sentBy(header_->rightBtn()), "getBorrowBook");
}

// A receipt kept on this device (bought in-app, maybe not yet confirmed):
// logged in or not, the book is downloaded by it and never priced again.
TEST_F(BookDetailHeaderTest, AReceiptOnTheDeviceOffersTheDownloadInsteadOfThePrice) {
  // The receipts are a dictionary keyed by product id. The reply itself grants no rights in this
  // test, so the entry for "paid" alone turns the price into a download, and "unpaid", which has
  // no entry, keeps its price.
  ASSERT_TRUE(pf::plist::writeToFile(pf::Value(pf::Dictionary{{"paid", "receipt-text"}}),
                                     QVDownloadManager::receiptsFilePath()));
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "logged in" : "logged out");
    login(on);
    header_->updateInfoWith(model("paid", Rights::None, false, true));
    EXPECT_EQ(header_->fullreadBtnState(), Header::kFullDownload);
    EXPECT_EQ(title(header_->leftBuyBtn()), "全本下载");
    EXPECT_EQ(sentBy(header_->leftBuyBtn()), "getFullBook");
    // Another book is still for sale.
    header_->updateInfoWith(model("unpaid", Rights::None, false, true));
    EXPECT_EQ(title(header_->leftBuyBtn()), "￥6.00");
    advance(1);
  }
}

// The unit is the largest one that fits into the time left, and the figure is then rounded to the
// nearest whole. 35 hours are 1.46 days and give "1天", 36 hours are 1.5 and give "2天". 3590
// seconds are short of an hour, so they are counted in minutes: 59.8, shown as "60分" and not as
// "1小时". A createDate of 0 marks an offer, whose whole period is named.
TEST_F(BookDetailHeaderTest, BorrowTimeText) {
  const double hour = 3600000;
  const struct {
    const char* name;
    double systemDate, createDate, duration;
    const char* expected;
  } cases[] = {
      {"a fourteen-day offer", kNow, 0, 14 * kDay, "14天"},
      {"an offer of a day and a half", kNow, 0, 1.5 * kDay, "2天"},
      {"thirty days a second after borrowing", kNow, kNow - 1000, 30 * kDay, "30天"},
      {"a day and 11 hours left", kNow, kNow, 35 * hour, "1天"},
      {"ninety minutes left", kNow, kNow - kDay, kDay + 1.5 * hour, "2小时"},
      {"a day and a quarter left", kNow, kNow, 30 * hour, "1天"},
      {"a day and a half left", kNow, kNow, 36 * hour, "2天"},
      {"just under an hour left", kNow, kNow, 3590000, "60分"},
      {"thirty seconds left", kNow, kNow - 1000, 31000, "30秒"},
      {"half a second left", kNow, kNow, 500, "outdate"},
      {"ends now", kNow, kNow - kDay, kDay, "outdate"},
      {"past the end", kNow, kNow - 2 * kDay, kDay, "outdate"},
      {"no server time", 0, 1000, 60000, "1分"},
      // Figures far outside any borrowing stay within reach of a number.
      {"an absurd offer", kNow, 0, 1e30, "2147483647天"},
      {"an absurd end", kNow, kNow, 1e30, "2147483647天"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Header::borrowTimeText(c.systemDate, c.createDate, c.duration), pf::String(c.expected));
  }
  // From the model: the server's time is decimal text, an absent one 0.
  auto offer = QVObject::withDictionary<QVStoreBookInfoModel>(
      pf::Dictionary{{"systemDate", "1700000000000"}, {"createDate", 1699999970000.0}, {"borrowDuration", 60000}});
  // This model has no e-book, so the buttons stay as they were, yet the header keeps it and can
  // tell its time: borrowed 30 seconds before the server's time for 60 seconds, which leaves 30.
  header_->updateInfoWith(offer);
  EXPECT_EQ(header_->getBorrowTime(), pf::String("30秒"));
  EXPECT_EQ(Header::headerWithFrame(pf::Rect{})->getBorrowTime(), pf::String());
}

TEST_F(BookDetailHeaderTest, PriceLabels) {
  const struct {
    const char* name;
    bool free;
    double paperPrice;
    // Whether the discount label shows. The paper price makes room for it: it starts at x 66
    // beside a discount and at the margin, 15, without one.
    bool discount;
    const char* discountText;
    double paperX;
    bool paperShown;
  } cases[] = {
      {"discounted", false, 1000, true, "6.0 折", 66, true},
      {"free", true, 1000, false, "", 15, true},
      // No paper book to compare with: no discount rather than an endless
      // one, and no paper price of 0.00.
      {"no paper price", false, 0, false, "", 15, false},
      {"free without a paper price", true, 0, false, "", 15, false},
  };
  login(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The createDate of 0 is there only to reach the paper price behind it in the argument list.
    header_->updateInfoWith(model("price", Rights::None, c.free, true, 0, c.paperPrice));
    EXPECT_EQ(header_->discountLabel()->isHidden(), !c.discount);
    if (c.discount) { EXPECT_EQ(header_->discountLabel()->text(), pf::String(c.discountText)); }
    EXPECT_EQ(header_->paperBookPriceLabel()->frame().origin, (pf::Point{c.paperX, 10}));
    EXPECT_EQ(header_->paperBookPriceLabel()->isHidden(), !c.paperShown);
    if (c.paperShown) { EXPECT_EQ(header_->paperBookPriceLabel()->text(), pf::String("纸书：￥10.00")); }
    EXPECT_TRUE(header_->priceLabel()->isHidden());
  }
  // The original price is filled in although its label stays hidden, even after the last case, a
  // free book.
  EXPECT_EQ(header_->priceLabel()->text(), pf::String("原价：￥6.00"));
  // A priced book that is not free is sold whatever its price.
  auto zero = model("zero", Rights::None, false, true);
  // Changed in the finished model because model() always gives a price of 600. The freeBook flag
  // is still 0, and it is that flag, not the price, that makes a book free.
  zero->ebook()->iosPrice_ = pf::Value(pf::String("0"));
  header_->updateInfoWith(zero);
  EXPECT_EQ(header_->fullreadBtnState(), Header::kFullBuy);
  EXPECT_EQ(title(header_->leftBuyBtn()), "￥0.00");
  // Before any model the left button has no price.
  EXPECT_EQ(title(Header::headerWithFrame(pf::Rect{})->leftBuyBtn()), Header::kNoPriceTitle);
}

TEST_F(BookDetailHeaderTest, ActionsReachOnlyADelegateThatIsThere) {
  login(false);
  header_->updateInfoWith(model("gone", Rights::None, false, true));
  // A delegate that carries out only some actions hears only those.
  struct Partial : pf::Object, QVBookOperationDelegate {
    // The right button offers the free sample here, so its request lands in the empty default body
    // and leaves no trace; only the purchase is counted.
    void buyFullBook() override { ++buys; }
    int buys = 0;
  };
  auto partial = pf::make<Partial>();
  header_->setIDelegate(partial);
  header_->rightBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  header_->leftBuyBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  EXPECT_EQ(partial->buys, 1);
  // Gone: nothing is sent, and nothing breaks.
  pf::Weak<Partial> weak = partial;
  partial.reset();
  // Proves that neither the header nor its buttons' actions hold on to the delegate. If one did,
  // the taps below would still reach it and the test would show nothing.
  ASSERT_TRUE(weak.expired());
  // Lets the pause from the first purchase run out, so that silence below comes from the missing
  // delegate and not from a button ignoring touches.
  advance(1);
  header_->leftBuyBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  header_->rightBtn()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  // The recorder was replaced as delegate above, so it must have heard none of the four events.
  EXPECT_TRUE(recorder_->sent.empty());
}

TEST_F(BookDetailHeaderTest, SecondBuyTapWithinHalfASecondIsIgnored) {
  login(false);
  header_->updateInfoWith(model("twice", Rights::None, false, true));
  const pf::Point buy = header_->leftBuyBtn()->center();
  // Real taps at a point, since the pause works on touches. The first starts the half second and
  // the second falls into it.
  tap(buy);
  tap(buy);
  EXPECT_EQ(recorder_->take(), std::vector<std::string>{"buyFullBook"});
  advance(0.4);
  tap(buy);
  EXPECT_TRUE(recorder_->take().empty());
  // 0.6 seconds after the first tap. The ignored tap at 0.4 must not have begun a new pause, or
  // this one would be lost until 0.9.
  advance(0.2);
  tap(buy);
  EXPECT_EQ(recorder_->take(), std::vector<std::string>{"buyFullBook"});
  // The free book's button pauses the same way.
  advance(1);
  header_->updateInfoWith(model("free", Rights::None, true, true));
  // The centre is read again because the free book hides the right button and widens the left one,
  // moving its centre from x 85 to 160.
  tap(header_->leftBuyBtn()->center());
  tap(header_->leftBuyBtn()->center());
  EXPECT_EQ(recorder_->take(), std::vector<std::string>{"buyFreeBook"});
}

TEST_F(BookDetailHeaderTest, PatternWhileFloatingIsSharedByAllHeaders) {
  // A header may have no background colour at all, so that is checked before its pattern.
  auto isPattern = [](const pf::Ref<Header>& h) { return h->backgroundColor() && h->backgroundColor()->patternImage(); };
  // Each setFrame makes the header compare its new y with the resting place. Arriving there from y
  // 0 must leave the background plain.
  header_->setFrame(pf::makeRect(0, Header::kRestingY, 320, Header::kHeight));
  EXPECT_FALSE(isPattern(header_));
  header_->setFrame(pf::makeRect(0, 230, 320, Header::kHeight));
  // Fatal, because the size check below reads the pattern picture and would fail on a null one.
  ASSERT_TRUE(isPattern(header_));
  EXPECT_TRUE(Header::patternedBackgroundOn());
  // The picture is as large as the band, so it fills the header once without repeating.
  EXPECT_EQ(header_->backgroundColor()->patternImage()->size(), (pf::Size{320, Header::kHeight}));
  // Another header finds the flag on and keeps its clear background.
  auto other = Header::headerWithFrame(pf::makeRect(0, Header::kRestingY, 320, Header::kHeight));
  // Off its resting place, so only the flag held by the first header keeps it plain.
  other->setFrame(pf::makeRect(0, 300, 320, Header::kHeight));
  EXPECT_FALSE(isPattern(other));
  // Only back at its resting place does the pattern go.
  header_->setFrame(pf::makeRect(0, 170, 320, Header::kHeight));
  EXPECT_TRUE(isPattern(header_));
  header_->setFrame(pf::makeRect(0, Header::kRestingY, 320, Header::kHeight));
  EXPECT_FALSE(isPattern(header_));
  EXPECT_FALSE(Header::patternedBackgroundOn());
}

}  // namespace
