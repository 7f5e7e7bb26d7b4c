/*
 * Scripts replies to the "alsoBuy" request and checks what the strip of books shows and what its
 * host hears. A loading test scripts its reply first, because load() puts the list in the window
 * and waits until its request has ended. Frames and page counts are then compared with numbers
 * worked out from a 280-point strip. The recorder belongs to the fixture and outlives the lists of
 * a test, so loops reset its update count before every load.
 */
#include "store/qv_also_buy_view_controller.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/gfx/color.h"
#include "platform/testing/ui_test.h"
#include "store/also_buy_test_support.h"

namespace {

using pf::Ref;
using pf::testing::FailKind;

class Recorder : public pf::Object, public QVAlsoBuyViewDelegate {
 public:
  void alsoBuyDataUpdated() override { ++updates; }
  void aBookClicked(const pf::Value& productId) override { clicked.push_back(productId); }
  int updates = 0;
  std::vector<pf::Value> clicked;
};

class AlsoBuyTest : public also_buy_test::ServiceFixture<pf::testing::UiTest> {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    registerStoreClasses();
    recorder_ = pf::make<Recorder>();
  }

  // A list for product 123 placed in the window as a host places it; waits
  // for its request to end.
  Ref<QVAlsoBuyViewController> load() {
    auto list = pf::make<QVAlsoBuyViewController>();
    list->setProductId(123);
    list->setIAlsoBuyDelegate(recorder_);
    // The product id and the delegate are set before this first use of the view, since loading the
    // view is what sends the request.
    list->view()->setFrame(pf::makeRect(15, 252, 290, 224));
    window()->addSubview(list->view());
    // The list drops its request on success and on failure alike. EXPECT is used because gtest's
    // ASSERT macros cannot return from a function that has a result.
    EXPECT_TRUE(runUntil([&] { return !list->otherBookRequest(); })) << failureContext();
    settle();
    return list;
  }

  // The list holds its delegate weakly, so this reference keeps the recorder alive.
  Ref<Recorder> recorder_;
};

TEST_F(AlsoBuyTest, AnEmptyListStillTellsTheHost) {
  replyJSON("alsoBuy", also_buy_test::reply(0));
  auto list = load();
  // An accepted reply with no books is still one display update, whereas the refused replies
  // further down give none.
  EXPECT_EQ(recorder_->updates, 1);
  EXPECT_TRUE(list->otherBooksArray().empty());
  EXPECT_TRUE(list->coverButtons().empty());
}

TEST_F(AlsoBuyTest, BooksLieThreeToAPage) {
  struct Case {
    int books;
    int pages;
    bool controlHidden;
  };
  // Twelve books fill four pages, seven leave one book alone on a third, and three fit on a single
  // page, which hides the control.
  for (const Case& c : {Case{12, 4, false}, Case{7, 3, false}, Case{3, 1, true}}) {
    SCOPED_TRACE(c.books);
    replyJSON("alsoBuy", also_buy_test::reply(c.books));
    recorder_->updates = 0;
    auto list = load();
    ASSERT_EQ(list->otherBooksArray().size(), size_t(c.books));
    EXPECT_EQ(recorder_->updates, 1);
    const double w = list->scrollView()->bounds().width();
    EXPECT_EQ(w, 280);
    EXPECT_EQ(list->scrollView()->contentSize().width, w * c.pages);
    EXPECT_EQ(list->pageControl()->numberOfPages(), c.pages);
    EXPECT_EQ(list->pageControl()->currentPage(), 0);
    EXPECT_EQ(list->pageControl()->isHidden(), c.controlHidden);
    ASSERT_EQ(list->coverButtons().size(), size_t(c.books));
    // The last book: its page and column.
    const int u = c.books - 1;
    // 189 is three covers of 63, so columns lie (280 - 189) / 3 + 63 = 93.33 apart. With seven
    // books u is 6, page 2 and column 0, so x is 20 + 560 = 580.
    const double x = 20 + (u / 3) * w + (u % 3) * ((w - 189) / 3 + 63);
    const pf::Rect f = list->coverButtons()[u]->frame();
    EXPECT_NEAR(f.minX(), x, 1e-9);
    EXPECT_NEAR(f.minY(), 45, 1e-9);
    EXPECT_NEAR(f.width(), 63, 1e-9);
    EXPECT_NEAR(f.height(), 90, 1e-9);
    EXPECT_EQ(list->coverButtons()[u]->tag(), u);
    // Takes this list out of the window before the next case adds its own.
    list->view()->removeFromSuperview();
  }
  // On a 280-point strip the columns start 20, 113.33 and 206.67 in.
  EXPECT_NEAR(QVAlsoBuyViewController::coverLeftForIndex_stripWidth(1, 280), 113.33, 0.01);
  // Book 5 is the third column of the second page, hence one strip width plus 206.67.
  EXPECT_NEAR(QVAlsoBuyViewController::coverLeftForIndex_stripWidth(5, 280), 280 + 206.67, 0.01);
}

TEST_F(AlsoBuyTest, RepliesWithoutAListLeaveTheStripEmptyAndSayNothing) {
  const std::string kBooks = R"({"ebookList":[{"productId":1,"bookName":"甲"}]})";
  struct Case {
    const char* name;
    std::function<void()> script;
  };
  const std::vector<Case> cases = {
      {"refused", [this] {
         // The refusal carries a well-placed book, so only the status can keep the strip empty.
         replyJSONText("alsoBuy", R"({"status":{"code":3,"message":"no"},"data":{"data":{"ebookList":[{"productId":1}]}}})");
       }},
      {"refused by a code in text", [this] {
         replyJSONText("alsoBuy", R"({"status":{"code":"7"},"data":{"data":{"ebookList":[{"productId":1}]}}})");
       }},
      {"books directly under data", [this, &kBooks] {
         // The status is good here, but the list lies one level too high: it is read from "data"
         // inside "data".
         replyJSONText("alsoBuy", R"({"status":{"code":0},"data":)" + kBooks + "}");
       }},
      {"not an object", [this] { replyJSONText("alsoBuy", "[1,2,3]"); }},
      {"server error", [this] { failWith("alsoBuy", FailKind::ServerError); }},
      {"connection dropped", [this] { failWith("alsoBuy", FailKind::ConnectionDropped); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script();
    recorder_->updates = 0;
    auto list = load();
    EXPECT_TRUE(list->otherBooksArray().empty());
    EXPECT_TRUE(list->coverButtons().empty());
    EXPECT_EQ(recorder_->updates, 0);
    list->view()->removeFromSuperview();
  }
}

TEST_F(AlsoBuyTest, TitlesAndAuthorsSitUnderTheirCovers) {
  pf::Array books;
  books.add(pf::Dictionary{{"productId", 1}, {"bookName", "仁"}, {"author", "孔子"}});
  books.add(pf::Dictionary{{"productId", 2}, {"bookName", "学而时习之不亦说乎有朋自远方来"}, {"author", "孔子"}});
  books.add("not a book");  // untrusted elements that are no records are skipped
  // There is no status at all in this reply, and its books are still accepted.
  replyJSON("alsoBuy", pf::Dictionary{{"data", pf::Dictionary{{"data", pf::Dictionary{{"ebookList", books}}}}}});
  auto list = load();
  ASSERT_EQ(list->otherBooksArray().size(), 2u);
  // The controller does not expose these labels, so they are found by their text among the strip's
  // subviews.
  auto labelWith = [&](const std::string& text) -> Ref<pf::ui::Label> {
    for (const auto& v : list->scrollView()->subviews()) {
      auto label = pf::cast<pf::ui::Label>(v);
      if (label && label->text().utf8() == text) return label;
    }
    return nullptr;
  };
  auto shortTitle = labelWith("仁");
  auto longTitle = labelWith("学而时习之不亦说乎有朋自远方来");
  ASSERT_TRUE(shortTitle && longTitle);
  EXPECT_EQ(shortTitle->frame().height(), 17);
  EXPECT_EQ(longTitle->frame().height(), 35);
  EXPECT_EQ(longTitle->numberOfLines(), 2);
  std::vector<double> authorTops;
  for (const auto& v : list->scrollView()->subviews()) {
    auto label = pf::cast<pf::ui::Label>(v);
    if (label && label->text().utf8() == "孔子") authorTops.push_back(label->frame().minY());
  }
  // An author starts 5 points under the title, whose top is 140: 162 after a one-line title of 17,
  // 180 after a two-line one of 35. The comparison also relies on subviews following the order of
  // the books.
  EXPECT_EQ(authorTops, (std::vector<double>{140 + 17 + 5, 140 + 35 + 5}));
}

TEST_F(AlsoBuyTest, CoversComeInTheirLargerSize) {
  struct Case {
    const char* from;
    const char* to;
  };
  // In the second address the earlier "cover_c_" is a folder and must survive, as only the last
  // one is replaced. An address without the mark stays as it is.
  for (const Case& c : {Case{"http://h/cover_c_1.jpg", "http://h/cover_d_1.jpg"},
                        Case{"http://h/cover_c_/x/cover_c_2.jpg", "http://h/cover_c_/x/cover_d_2.jpg"},
                        Case{"http://h/plain.jpg", "http://h/plain.jpg"}}) {
    EXPECT_EQ(QVAlsoBuyViewController::coverURLForImageURL(c.from), c.to);
  }
}

}  // namespace
