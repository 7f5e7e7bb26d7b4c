/*
 * Drives the real ending pages, made by QVMakeEndingPage, against a scripted store server and
 * checks what a reader would see and touch. The fixture presents a host controller over a
 * navigation stack, and that host serves as both parent and delegate of a page. show() puts a page
 * in the host's view, forces the first layout that creates the also-bought list, and waits for the
 * list's request to end. Replies must therefore be scripted before show() is called. Later tests
 * put the pages into a real page container, and compare snapshots by colour and contrast.
 */
#include "reader/pictures/qv_ending_page_view.h"

#include <gtest/gtest.h>

#include "model/model_classes.h"
#include "platform/core/class_registry.h"
#include "platform/gfx/color.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "reader/pages/qv_content_scroll_view.h"
#include "reader/pictures/qv_pictures_view_controller.h"
#include "store/also_buy_test_support.h"
#include "ui/qv_picture_checks.h"

namespace {

using pf::Ref;
using pf::makeRect;
using pf::testing::FailKind;

// The store's detail screen until the store has one, with the properties
// the router sets.
class DetailScreen : public pf::ui::ViewController {
 public:
  // Has to be the same name that SetUp registers, since the detail screen is looked for by class
  // name and not by C++ type.
  std::string className() const override { return "QVBookDetailViewController"; }
  int32_t enterFromVCType = 0;
  pf::String productId;
};

// Where the page controller stands: the parent of the ending pages and
// their delegate, presented over the application's navigation stack as the
// reading screen is.
class Host : public pf::ui::ViewController, public QVEndingPageViewDelegate {
 public:
  void buyBook() override { calls.push_back("buyBook"); }
  void writeComment() override { calls.push_back("writeComment"); }
  void lookupTrace() override { calls.push_back("lookupTrace"); }
  void returnBack() override { calls.push_back("returnBack"); }
  // Counts the also-bought lists among the host's children: the cast gives null for a child of
  // another kind, so the comparison adds 0 for it and 1 for a list. Tests use it to see that a
  // list has joined or left the page controller.
  size_t lists() const {
    size_t n = 0;
    for (const auto& child : childViewControllers()) n += pf::cast<QVAlsoBuyViewController>(child) != nullptr;
    return n;
  }
  // Names of the delegate calls in the order they came, so a test can check order as well as
  // presence.
  std::vector<std::string> calls;
};

class EndingPageTest : public also_buy_test::ServiceFixture<pf::testing::UiPangoTest> {
 protected:
  // The base fixture comes first, then the class registrations, because the pages and the detail
  // screen rely on registered classes. Only then is the screen stack built.
  void SetUp() override {
    ServiceFixture::SetUp();
    registerModelClasses();
    registerPicturesClasses();
    registerStoreClasses();
    pf::ClassBuilder<DetailScreen, pf::ui::ViewController>("QVBookDetailViewController")
        .field("enterFromVCType", &DetailScreen::enterFromVCType)
        .field("productId", &DetailScreen::productId)
        .commit();
    nav_ = pf::ui::NavigationController::withRoot(pf::make<pf::ui::ViewController>());
    window()->setRootViewController(nav_);
    host_ = pf::make<Host>();
    // Presented without animation, and then given a second, so that no transition is still running
    // when a test starts.
    nav_->presentViewController_animated_completion(host_, false, nullptr);
    advance(1);
    outline_ = pf::make<QVOutline>();
    // Pages count from 0, so the last entry's last page is 16 and the ending page is expected to
    // carry number 17.
    outline_->setPageCount(17);
  }

  Ref<QVReadBook> book(int32_t type, const std::string& id = "10086") {
    auto b = pf::make<QVReadBook>();
    b->setBookId(pf::String(id));
    b->setType(type);
    return b;
  }

  // The ending page of the book in the host's view, laid out, its list's
  // request answered.
  Ref<QVEndingPageBase> show(const Ref<QVReadBook>& b) {
    // The host is passed twice, once as the parent that takes the list as a child and once as the
    // delegate behind the buttons.
    auto page = QVMakeEndingPage(host_->view()->bounds(), b, host_, outline_, host_);
    host_->view()->addSubview(page);
    // Forces the first layout now; the list does not exist before it, and the check below would
    // find nothing to wait for.
    page->layoutIfNeeded();
    if (page->alsoBuy()) {
      // The request is cleared when it ends, with books, without them or with an error, so this
      // one condition serves the failing cases too.
      EXPECT_TRUE(runUntil([&] { return !page->alsoBuy()->otherBookRequest(); })) << failureContext();
    }
    settle();
    return page;
  }

  Ref<pf::ui::NavigationController> nav_;
  Ref<Host> host_;
  Ref<QVOutline> outline_;
};

TEST_F(EndingPageTest, ASampleEndsWithTheSamplePageAndAFullBookWithTheEndOfBook) {
  // An empty list keeps the covers out of this test, which is only about the kind of page and its
  // wiring.
  replyJSON("alsoBuy", also_buy_test::reply(0));
  for (int32_t type : {0, 1, 2, 3}) {
    SCOPED_TRACE(type);
    auto page = show(book(type));
    const bool sample = type == 0 || type == 3;
    EXPECT_EQ(pf::cast<QVTrialEndingPageView>(page) != nullptr, sample);
    EXPECT_EQ(pf::cast<QVEndingPageView>(page) != nullptr, !sample);
    EXPECT_EQ(page->titleLabel()->text().utf8(), sample ? "试读结束" : "阅读结束");
    EXPECT_EQ(page->frame(), host_->view()->bounds());
    EXPECT_EQ(page->parentViewController().lock(), host_);
    // Host has two base classes, so its delegate part lies at another address than the object
    // itself; the cast makes both sides point to the same part.
    EXPECT_EQ(page->delegate().lock().get(), static_cast<QVEndingPageViewDelegate*>(host_.get()));
    // One past the last page of the book's last entry.
    ASSERT_NE(page->page(), nullptr);
    EXPECT_EQ(page->page()->outline(), outline_);
    EXPECT_EQ(page->page()->pageNumber(), 17);
    page->removeFromSuperview();
  }
}

TEST_F(EndingPageTest, ButtonsReachTheDelegateAndTheCloseBlock) {
  replyJSON("alsoBuy", also_buy_test::reply(0));
  auto end = pf::cast<QVEndingPageView>(show(book(1)));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->writeButton()->titleForState(pf::ui::ControlStateNormal).utf8(), "写心得");
  // The event is sent to the button directly, so the test does not depend on where the button lies
  // or on what covers it.
  end->writeButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  end->lookupButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  EXPECT_EQ(host_->calls, (std::vector<std::string>{"writeComment", "lookupTrace"}));

  auto trial = pf::cast<QVTrialEndingPageView>(show(book(0)));
  ASSERT_NE(trial, nullptr);
  int closed = 0;
  trial->buyButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  trial->returnButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);  // no block yet
  trial->setCloseBlock([&closed] { ++closed; });
  trial->returnButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  // The return button was pressed twice after the buy button, yet buyBook is still the last call:
  // returning goes through the close block and not through the delegate. The block ran once, as
  // the first press came before it was set.
  EXPECT_EQ(host_->calls.back(), "buyBook");
  EXPECT_EQ(closed, 1);

  // Without a delegate the buttons do nothing.
  host_->calls.clear();
  trial->setDelegate({});
  end->setDelegate({});
  trial->buyButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  end->writeButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  EXPECT_TRUE(host_->calls.empty());
}

TEST_F(EndingPageTest, TheListShowsOnlyOnceItHoldsABook) {
  struct Case {
    const char* name;
    std::function<void()> script;
    double alpha;
    size_t books;
  };
  // Each case scripts the reply, then names the expected panel alpha and number of books. The
  // refused reply does carry a book, but its status code is 2, so the book must not be taken and
  // the panel stays hidden.
  const std::vector<Case> cases = {
      {"12 books", [this] { replyJSON("alsoBuy", also_buy_test::reply(12)); }, 1, 12},
      {"7 books", [this] { replyJSON("alsoBuy", also_buy_test::reply(7)); }, 1, 7},
      {"3 books", [this] { replyJSON("alsoBuy", also_buy_test::reply(3)); }, 1, 3},
      {"no book", [this] { replyJSON("alsoBuy", also_buy_test::reply(0)); }, 0, 0},
      {"refused", [this] { replyJSONText("alsoBuy", R"({"status":{"code":2},"data":{"data":{"ebookList":[{"productId":1}]}}})"); }, 0, 0},
      {"failed", [this] { failWith("alsoBuy", FailKind::ServerError); }, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The script runs before show(), as the page sends its request at the first layout.
    c.script();
    auto page = show(book(1));
    ASSERT_NE(page->alsoBuy(), nullptr);
    EXPECT_EQ(page->alsoBuyPanel()->alpha(), c.alpha);
    EXPECT_EQ(page->alsoBuy()->otherBooksArray().size(), c.books);
    // The list's view sits in the panel and fills it, while its controller belongs to the host;
    // both links are needed, and removing the page has to undo the second.
    EXPECT_EQ(page->alsoBuy()->view()->superview(), page->alsoBuyPanel().get());
    EXPECT_EQ(page->alsoBuy()->view()->frame(), page->alsoBuyPanel()->bounds());
    EXPECT_EQ(page->alsoBuy()->parentViewController(), host_.get());
    page->removeFromSuperview();
    EXPECT_EQ(host_->lists(), 0u) << "the list leaves with its page";
  }
}

TEST_F(EndingPageTest, OneListAndOneRequestHoweverOftenThePageIsLaidOut) {
  replyJSON("alsoBuy", also_buy_test::reply(3));
  auto page = show(book(2, "20301"));
  const auto list = page->alsoBuy();
  // Three more layouts of a page that already has its list must neither replace the list nor send
  // another request.
  for (int i = 0; i < 3; ++i) {
    page->setNeedsLayout();
    page->layoutIfNeeded();
  }
  settle();
  EXPECT_EQ(page->alsoBuy(), list);
  EXPECT_EQ(host_->lists(), 1u);
  const auto sent = requestsWithAction("alsoBuy");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].formValue("productId").value_or(""), "");  // a GET: in the query
  bool idSent = false;
  // The query is searched pair by pair, since the position of productId among the other parameters
  // does not matter here.
  for (const auto& [k, v] : sent[0].query) idSent |= k == "productId" && v == "20301";
  EXPECT_TRUE(idSent);

  // A book id that is no number asks about product 0.
  EXPECT_EQ(QVEndingPageBase::productIdForBookId("lunyu.epub"), 0);
  // Reading stops at the first character that is no digit, so "123abc" gives 123.
  EXPECT_EQ(QVEndingPageBase::productIdForBookId("123abc"), 123);
}

TEST_F(EndingPageTest, ATappedBookOpensItsDetailOnlyOnceTheReadingScreenHasClosed) {
  replyJSON("alsoBuy", also_buy_test::reply(7));
  auto page = show(book(0));
  ASSERT_EQ(page->alsoBuy()->coverButtons().size(), 7u);
  // Index 5 is the sixth cover, whose product id is 9005 as checked below.
  page->alsoBuy()->coverButtons()[5]->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  // The reading screen is still sliding away; nothing is pushed yet.
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
  // Just past the length of the transition, so the closing has finished and whatever was waiting
  // for it has run.
  advance(pf::ui::kTransitionDuration + 0.05);
  EXPECT_EQ(nav_->presentedViewController(), nullptr);
  // The root and the detail screen: the detail is pushed on the stack that lay below the reading
  // screen.
  ASSERT_EQ(nav_->viewControllers().size(), 2u);
  auto detail = pf::cast<DetailScreen>(nav_->viewControllers().back());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->productId.utf8(), "9005");
  EXPECT_EQ(detail->enterFromVCType, QVEndingPageBase::kDetailEntryPoint);
}

// A page container whose data source puts an ending page after three pages
// of text (tagged 0 to 2), as the page controller does at the end of a
// sample: a new page each time one is asked for.
class EndOfSample : public pf::Object, public QVContentScrollViewDatasource {
 public:
  // Tag of the last page of text; the ending page comes after it.
  static constexpr int64_t kLastText = 2;
  Ref<pf::ui::View> contentScrollView_pageViewBeforePage(QVContentScrollView& view,
                                                         const Ref<pf::ui::View>& page) override {
    // The ending page is recognised by its type before any tag is looked at, as it carries no tag
    // of its own here. Going back from it leads to text page 2.
    if (pf::cast<QVEndingPageBase>(page)) return textPage(view, kLastText);
    return page->tag() > 0 ? textPage(view, page->tag() - 1) : nullptr;
  }
  Ref<pf::ui::View> contentScrollView_pageViewAfterPage(QVContentScrollView& view,
                                                        const Ref<pf::ui::View>& page) override {
    if (pf::cast<QVEndingPageBase>(page)) return nullptr;
    if (page->tag() < kLastText) return textPage(view, page->tag() + 1);
    // Counts the ending pages made, to prove that the test really went through new ones and did
    // not reuse a single page.
    ++made;
    return QVMakeEndingPage(view.bounds(), book, host, outline, host);
  }
  std::optional<bool> contentScrollViewHasPrevPage(QVContentScrollView& view) override {
    // Without a current page there is nothing before it; otherwise only text page 0 has no page
    // before it.
    auto cur = view.curContentPageView();
    return cur && (pf::cast<QVEndingPageBase>(cur) || cur->tag() > 0);
  }
  std::optional<bool> contentScrollViewHasNextPage(QVContentScrollView& view) override {
    return pf::cast<QVEndingPageBase>(view.curContentPageView()) == nullptr;
  }
  static Ref<pf::ui::View> textPage(QVContentScrollView& view, int64_t tag) {
    auto page = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame, view.bounds());
    page->setTag(tag);
    return page;
  }
  // The book, the host and the outline must be set before the container asks for the page after
  // the last text, as they are passed straight to QVMakeEndingPage.
  Ref<QVReadBook> book;
  Ref<Host> host;
  Ref<QVOutline> outline;
  int made = 0;
};

TEST_F(EndingPageTest, TurningBackAndForthAtTheEndKeepsAtMostOneList) {
  replyJSON("alsoBuy", also_buy_test::reply(4));
  auto source = pf::make<EndOfSample>();
  source->book = book(0);
  source->host = host_;
  source->outline = outline_;
  auto container = QVContentScrollView::viewWithFrame(host_->view()->bounds());
  container->setDataSource(source);
  host_->view()->addSubview(container);
  // Starts on text page 1, so two steps forward go to page 2 and then to the ending page.
  container->setCurContentPageView(EndOfSample::textPage(*container, 1));
  advance(1);
  // From the next-to-last page of text to the ending page and back, so the
  // ending page leaves the container every time.
  for (int i = 0; i < 10; ++i) {
    for (int step = 0; step < 2; ++step) {
      container->scrollToNextPage(false);
      advance(1);
    }
    ASSERT_NE(pf::cast<QVEndingPageBase>(container->curContentPageView()), nullptr) << "turn " << i;
    EXPECT_EQ(host_->lists(), 1u) << "turn " << i;
    // Two steps back, not one: after a single step the container could still hold the ending page
    // as a neighbour.
    for (int step = 0; step < 2; ++step) {
      container->scrollToPrevPage(false);
      advance(1);
    }
    // At most one and not exactly none, because the check does not depend on when the container
    // lets go of a neighbouring page.
    EXPECT_LE(host_->lists(), 1u) << "turn back " << i;
  }
  settle();
  // At least one new ending page for each of the ten turns; the container may ask for more than it
  // shows.
  EXPECT_GE(source->made, 10);
  EXPECT_LE(host_->lists(), 1u);
}

TEST_F(EndingPageTest, PicturesOfBothPagesWithAndWithoutBooks) {
  const std::string covers = serverURL("");
  const unsigned colours[] = {0x8e3b2f, 0x2f6e8e, 0x4f8e2f, 0x8e7a2f};
  for (int i = 0; i < 4; ++i) {
    // 63 by 90 points at scale 2 make a picture 126 pixels wide, the width by which the loaded
    // cover is recognised below. Each cover has its own colour, so it can be found in the
    // snapshot.
    auto cover = pf::gfx::Image::imageWithColor_size(pf::gfx::Color::colorWithHex(colours[i]),
                                                     pf::Size{63, 90}, 2);
    pf::net::testing::Reply png;
    png.contentType = "image/png";
    png.body = *cover->pngData();
    server().reply("GET", "/img/cover_d_" + std::to_string(i) + ".png", png);
  }
  for (int books : {0, 4}) {
    for (int32_t type : {1, 0}) {
      replyJSON("alsoBuy", also_buy_test::reply(books, covers));
      auto page = show(book(type));
      page->setBackgroundColor(pf::gfx::Color::whiteColor());
      if (books) {
        ASSERT_TRUE(runUntil([&] {
          // A button may show some other image until its cover has arrived, so the pixel width is
          // checked as well as the presence of an image.
          auto shown = page->alsoBuy()->coverButtons()[0]->image();
          return shown && shown->pixelWidth() == 126;
        })) << failureContext();
      }
      advance(1);
      const std::string name = std::string(type == 0 ? "sample" : "book") +
                               (books ? " with books" : " without books");
      EXPECT_FALSE(saveSnapshot(*page, name).empty());
      EXPECT_EQ(page->alsoBuyPanel()->alpha(), books ? 1 : 0) << name;
      // What a reader sees: the title, the tips and every button, and the
      // first page of covers (three) in their own colours once the list
      // holds books; the fourth waits on the next page.
      auto image = pf::ui::snapshot(*page);
      ASSERT_NE(image, nullptr) << name;
      EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, *page)) << name;
      const pf::Rect panel = qv_picture::frameIn(*page->alsoBuyPanel(), *page);
      for (int i = 0; i < 4; ++i) {
        const size_t seen = qv_picture::pixelsNear(image, panel, colours[i], 8);
        if (books && i < 3) {
          // More than 40 by 60, that is 2400 pixels, of the cover's colour must be seen, so a
          // stray patch or a thin edge does not pass.
          EXPECT_GT(seen, 40u * 60u) << name << ": cover " << i;
        } else {
          EXPECT_EQ(seen, 0u) << name << ": cover " << i;
        }
      }
      page->removeFromSuperview();
    }
  }
}

// The pages' texts read on each of the reader's page backgrounds, the night
// one included: light grey fades to about 2:1 on the light ones.
TEST_F(EndingPageTest, TextsReadOnEveryPageBackground) {
  replyJSON("alsoBuy", also_buy_test::reply(0, serverURL("")));
  for (uint32_t background : {0xFFFFFFu, 0xF6F1E1u, 0xE3EDCDu, 0x1A1A1Au}) {
    for (int32_t type : {1, 0}) {
      // The colour is set on the host and the snapshot is taken of the host, because the page gets
      // no background here and its texts are read against what lies behind it.
      host_->view()->setBackgroundColor(pf::gfx::Color::colorWithHex(background));
      auto page = show(book(type));
      advance(1);
      const auto image = pf::ui::snapshot(*host_->view());
      ASSERT_NE(image, nullptr);
      size_t texts = 0;
      for (const auto& sub : page->subviews()) {
        auto label = std::dynamic_pointer_cast<pf::ui::Label>(sub);
        // Only labels directly on the page count, and an empty one has no text to measure.
        if (!label || label->text().isEmpty()) continue;
        ++texts;
        // 4.5 to 1 is the usual lowest contrast for text of normal size.
        EXPECT_GE(qv_picture::textContrastRatio(image, qv_picture::frameIn(*label, *host_->view())), 4.5)
            << std::hex << background << " type " << type << ": " << label->text().utf8();
      }
      // Guards against passing with nothing measured: a sample page has its heading and two tips,
      // a full book at least its heading.
      EXPECT_GE(texts, type == 0 ? 3u : 1u);
      page->removeFromSuperview();
    }
  }
}

}  // namespace
