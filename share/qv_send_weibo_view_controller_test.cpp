#include "share/qv_send_weibo_view_controller.h"

#include <gtest/gtest.h>

#include "app/frame/qv_controller_manager.h"
#include "platform/ui/navigation_controller.h"
#include "share/qv_send_weibo_post.h"
#include "share/share_test_support.h"

namespace {

using share_test::kHost;

// Stands under the page, so that a dismissal shows in its presentedViewController.
class SharingScreen : public pf::ui::ViewController {
 public:
  std::string className() const override { return "SharingScreen"; }
};

class SendWeiboTest : public share_test::ShareTest {
 protected:
  void SetUp() override {
    ShareTest::SetUp();
    screen_ = pf::make<SharingScreen>();
    window()->setRootViewController(screen_);
    cover_ = share_test::noisyCover(56, 80);
  }

  // Carries a note and a description for every source, so a test can show that they appear just
  // where they belong. Without a cover the "shareImage" key is left out altogether.
  pf::Dictionary item(const pf::String& content, const pf::String& name = "论语", bool withCover = true) const {
    pf::Dictionary dic{{"content", content}, {"productId", "P100"}, {"bookName", name},
                       {"bookDesc", "好书"},  {"bookNote", "有感而发"}};
    if (withCover) dic.set("shareImage", pf::Value(cover_));
    return dic;
  }

  // The page as the share controller opens it: made by class name and
  // presented over the sharing screen.
  pf::Ref<QVSendWeiboViewController> present(int source, int mode, const pf::Dictionary& dic) {
    auto page = pf::cast<QVSendWeiboViewController>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
        "QVSendWeiboViewController", pf::Dictionary{{"shareMode", mode}, {"shareSource", source}, {"shareDic", dic}}));
    // EXPECT rather than ASSERT, which GoogleTest allows in void functions only; the null return
    // leaves it to the caller to stop.
    EXPECT_TRUE(page);
    if (!page) return nullptr;
    screen_->presentViewController_animated_completion(page, false, nullptr);
    advance(1);
    return page;
  }

  void tapOn(const pf::Ref<pf::ui::View>& view) {
    // A tap is given in the window's coordinates, so the centre of the view is converted from its
    // own.
    const pf::Rect b = view->bounds();
    tap(view->convertPoint_toView(pf::Point{b.width() / 2, b.height() / 2}, window().get()));
  }

  // Types into the remark field as a finger and the keyboard would; a tap
  // on the page's background ends the editing.
  void typeRemark(const pf::Ref<QVSendWeiboViewController>& page, const pf::String& remark, bool endEditing = true) {
    // The tap starts the editing, which clears the placeholder; a note that is already there
    // stays, and the new text follows it.
    tapOn(page->iContentTextView());
    typeText(remark);
    // Lands on the bare background: the remark field ends at 188.5, the passage at 308.5 and the
    // book box at 320.5.
    if (endEditing) tap(pf::Point{160, 500});
  }

  void send(const pf::Ref<QVSendWeiboViewController>& page) {
    tapOn(page->sendButton());
    settle();
  }

  // The text the microblog received, and whether a picture went with it
  // (Sina Weibo) or which call carried it (Tencent Weibo).
  struct Sent {
    std::string text;
    bool picture = false;
    std::string api;
  };
  // Gives the first call on record, Sina Weibo's before Tencent Weibo's, since each loop returns
  // in its first round. To see a later post, the calls must be cleared first.
  static std::optional<Sent> sent() {
    for (const auto& r : records("sinaWeibo", "sendWeiBoWithText_image")) {
      return Sent{r.get("text").stringValue().utf8(), !r.get("picture").isNil(), ""};
    }
    for (const auto& r : records("tencentWeibo", "requestWithParams_apiName_httpMethod_delegate")) {
      return Sent{r.get("content").stringValue().utf8(), !r.get("picture").isNil(), r.get("api").stringValue().utf8()};
    }
    return std::nullopt;
  }

  void dismissTips() {
    while (!alerts().empty()) {
      tapAlertButton(0);
      advance(1);
    }
  }

  bool presented(const pf::Ref<QVSendWeiboViewController>& page) const {
    return screen_->presentedViewController() == page;
  }

  pf::Ref<SharingScreen> screen_;
  pf::Ref<pf::gfx::Image> cover_;
};

// Checks the whole text for each row, with the cuts tried at their limits: 40 and 41 for a remark,
// 60 and 61 for a passage, 14 and 15 for a book name. The expected texts spell the limits out as
// numbers, so a changed constant fails here.
TEST_F(SendWeiboTest, ComposesThePostFromTheRemarkAndTheItem) {
  const std::string L = std::string(kHost) + "/webReader/min/index.html?pid=P100";
  const std::string D = std::string(kHost) + "/block_mobileClient_download.htm";
  const std::string tail = "\" --引自《论语》看书请猛击->" + L + " @Quorvina数字馆";
  // Four UTF-8 bytes but two UTF-16 units. After 39 letters it would fill units 40 and 41, so a
  // cut at 40 falls inside it and the whole emoji goes, which leaves 39 letters. The passage works
  // the same way: 29 and 2 make 31, over its limit of 30.
  const std::string emoji = "\xF0\x9F\x98\x80";
  struct Row {
    const char* what;
    int source;
    int mode;
    std::optional<std::string> remark;  // typed; nullopt leaves the field as it came
    std::string content;
    std::string name;
    bool cover;
    std::string text;
    bool picture;
    const char* api;  // Tencent Weibo's call
  } rows[] = {
      {"a note sent as it stands in the field", 1, 0, std::nullopt, "一段文字", "论语", true,
       "读书有感：有感而发。\"一段文字" + tail, true, ""},
      {"a remark of 40 goes whole", 0, 0, std::string(40, 'r'), "一段文字", "论语", true,
       "读书有感：" + std::string(40, 'r') + "。\"一段文字" + tail, true, ""},
      {"a remark of 41 is cut", 0, 1, std::string(41, 'r'), "一段文字", "论语", true,
       "读书有感：" + std::string(40, 'r') + "...。\"一段文字" + tail, true, "t/add_pic"},
      {"a cut never splits an emoji", 0, 0, std::string(39, 'r') + emoji, std::string(29, 'p') + emoji, "论语", true,
       "读书有感：" + std::string(39, 'r') + "...。\"" + std::string(29, 'p') + "..." + tail, true, ""},
      {"a passage of 61 without a remark", 0, 0, std::nullopt, std::string(61, 'p'), "论语", true,
       "\"" + std::string(60, 'p') + "..." + tail, true, ""},
      {"a passage of 60 goes whole", 0, 1, std::nullopt, std::string(60, 'p'), "论语", true,
       "\"" + std::string(60, 'p') + tail, true, "t/add_pic"},
      {"a book name of 14", 2, 0, "好看", "", std::string(14, 'n'), true,
       "推荐好书：《" + std::string(14, 'n') + "》好看,看书请猛击->" + L + " @Quorvina数字馆", true, ""},
      {"a book name of 15", 3, 1, std::nullopt, "", std::string(15, 'n'), true,
       "推荐好书：《" + std::string(14, 'n') + "...》,看书请猛击->" + L + " @Quorvina数字馆", true, "t/add_pic"},
      {"a recommendation", 4, 0, std::string(51, 'r'), "我的推荐码：QV123", "", true,
       "我的推荐码：QV123," + std::string(50, 'r') + "...", true, ""},
      {"the reading experience", 6, 1, "来比", "80%", "", true,
       "#Quorvina读书阅历#我正在使用Quorvina读书，已击败了80%的读者，赶快来跟我比一比吧！" + D + ",来比", true,
       "t/add_pic"},
      {"no cover: Sina Weibo gets no picture", 2, 0, std::nullopt, "", "论语", false,
       "推荐好书：《论语》,看书请猛击->" + L + " @Quorvina数字馆", false, ""},
      {"no cover: Tencent Weibo gets t/add", 2, 1, std::nullopt, "", "论语", false,
       "推荐好书：《论语》,看书请猛击->" + L + " @Quorvina数字馆", false, "t/add"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Without this sent() would give the first row's post again.
    QVStandIn::clearCalls();
    auto page = present(row.source, row.mode, item(row.content, row.name, row.cover));
    ASSERT_TRUE(page);
    // A row without a remark leaves the field alone, so a note is sent as the remark and a
    // placeholder as none.
    if (row.remark) typeRemark(page, pf::String(*row.remark));
    send(page);
    const auto got = sent();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->text, row.text);
    EXPECT_EQ(got->picture, row.picture);
    EXPECT_EQ(got->api, row.api);
    dismissTips();
    screen_->dismissViewControllerAnimated_completion(false, nullptr);
    advance(1);
  }
}

TEST_F(SendWeiboTest, ARemarkEmptiedByTheUserShowsThePlaceholderAndPostsWithoutOne) {
  auto page = present(kQVShareSourceLine, kQVShareModeSina, item("一段文字"));
  ASSERT_TRUE(page);
  auto field = page->iContentTextView();
  EXPECT_EQ(field->text(), pf::String(kQVSendWeiboPlaceholder));
  tapOn(field);
  EXPECT_EQ(field->text(), pf::String()) << "the placeholder goes when editing starts";
  typeText("abc");
  for (int i = 0; i < 3; ++i) keyboard()->deleteBackward();
  tap(pf::Point{160, 500});
  EXPECT_EQ(field->text(), pf::String(kQVSendWeiboPlaceholder));
  send(page);
  ASSERT_TRUE(sent());
  // rfind with position 0 matches at the start alone, so this says that the text begins with the
  // quoted passage and not with "读书有感：", the opening for a remark.
  EXPECT_EQ(sent()->text.rfind("\"一段文字\" --引自《论语》", 0), 0u) << sent()->text;

  // Emptied and sent while still editing: no remark either.
  dismissTips();
  screen_->dismissViewControllerAnimated_completion(false, nullptr);
  advance(1);
  QVStandIn::clearCalls();
  page = present(kQVShareSourceLine, kQVShareModeSina, item("一段文字"));
  // The field keeps the focus, so after the deletion it is empty and without its placeholder when
  // send is tapped.
  typeRemark(page, "x", false);
  keyboard()->deleteBackward();
  send(page);
  ASSERT_TRUE(sent());
  EXPECT_EQ(sent()->text.rfind("\"一段文字\"", 0), 0u) << sent()->text;
  dismissTips();
  advance(1);
  EXPECT_FALSE(presented(page));
}

// Follows a post to its end for each kind of answer. Three things must agree in a row: the tip,
// the click record and whether the page closes. A request that fails outright is the one case
// without a record.
TEST_F(SendWeiboTest, ResultsAgainstTheStandIns) {
  struct Row {
    const char* what;
    int mode;
    // Empty for a microblog that accepts the post. The key "t/add_pic" is the call that carries a
    // picture, which item() supplies by default.
    pf::Dictionary answers;  // of the microblog's stand-in
    const char* tip;         // nullptr: none
    const char* status;      // the click record's "shareStatus"; nullptr: no record
    bool closes;
  } rows[] = {
      {"Sina Weibo posted", 0, {}, "分享新浪微博成功！", "success", true},
      {"Sina Weibo refused", 0, {{"postError", "rate limited"}}, "分享新浪微博失败！", "failure", false},
      {"Tencent Weibo posted", 1, {}, "分享腾讯微博成功！", "success", true},
      {"Tencent Weibo duplicate", 1, {{"t/add_pic", R"({"ret":4,"msg":"prevent duplicate publication"})"}},
       "分享过于频繁，请稍后再试", "failure", false},
      {"Tencent Weibo refused", 1, {{"t/add_pic", R"({"ret":3,"msg":"error"})"}}, "分享腾讯微博失败！", "failure", false},
      {"Tencent Weibo answering no JSON", 1, {{"t/add_pic", "<html>502 Bad Gateway</html>"}}, "分享腾讯微博失败！",
       "failure", false},
      {"Tencent Weibo answering no code", 1, {{"t/add_pic", R"({"msg":"ok"})"}}, "分享腾讯微博失败！", "failure",
       false},
      {"Tencent Weibo unreachable", 1, {{"requestFails", true}}, "分享腾讯微博失败！", nullptr, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    answer(row.mode == 0 ? "sinaWeibo" : "tencentWeibo", row.answers);
    // The records are cleared so that the one counted below belongs to this row.
    QVNavigation::removeAllClick();
    auto page = present(kQVShareSourceNote, row.mode, item("一段文字"));
    ASSERT_TRUE(page);
    typeRemark(page, "我写的理由");
    const pf::String typed = page->iContentTextView()->text();
    EXPECT_EQ(typed, pf::String("有感而发我写的理由")) << "typed after the note the field came with";
    // Called directly because send() also settles, and the state between the post and its answer
    // is what the next lines check.
    page->sendWeibo();  // what the send button does
    EXPECT_FALSE(page->sendButton()->isEnabled()) << "one post at a time";
    EXPECT_TRUE(page->GIFView()) << "the loading picture while the post goes";
    settle();
    advance(1);
    EXPECT_FALSE(page->GIFView());
    EXPECT_EQ(tips(), std::vector<std::string>{row.tip});
    const auto records = clickRecords();
    if (row.status) {
      ASSERT_EQ(records.size(), 1u);
      const pf::Dictionary& r = records[0];
      EXPECT_EQ(r.get("action").stringValue(), "shareWeibo");
      EXPECT_EQ(r.get("shareStatus").stringValue(), row.status);
      EXPECT_EQ(r.get("type").stringValue(), row.mode == 0 ? "sina" : "qqWeibo");
      EXPECT_EQ(r.get("contentType").stringValue(), "note");
      EXPECT_EQ(r.get("productId").stringValue(), "P100");
      EXPECT_EQ(r.get("title").stringValue(), "论语");
      EXPECT_EQ(r.get("lineationContent").stringValue(), "一段文字");
      EXPECT_EQ(r.get("noteContent").stringValue(), "有感而发");
      EXPECT_FALSE(r.get("operateTime").stringValue().isEmpty());
    } else {
      EXPECT_TRUE(records.empty());
    }
    EXPECT_EQ(presented(page), !row.closes);
    if (!row.closes) {
      EXPECT_TRUE(page->sendButton()->isEnabled()) << "the user may send again";
      EXPECT_EQ(page->iContentTextView()->text(), typed) << "what the user typed stays";
    }
    dismissTips();
    // A success has closed the page already; a failure leaves it up for the test to close.
    if (presented(page)) screen_->dismissViewControllerAnimated_completion(false, nullptr);
    advance(1);
    QVStandIn::clearCalls();
  }
}

TEST_F(SendWeiboTest, AFailedPostCanBeSentAgainWithTheSameRemark) {
  answer("sinaWeibo", pf::Dictionary{{"postError", "busy"}});
  auto page = present(kQVShareSourceBook, kQVShareModeSina, item(""));
  typeRemark(page, "值得一读");
  send(page);
  dismissTips();
  // An empty dictionary takes the error back, so the second post goes through.
  answer("sinaWeibo", pf::Dictionary{});
  send(page);
  const auto posts = records("sinaWeibo", "sendWeiBoWithText_image");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].get("text"), posts[1].get("text"));
  EXPECT_NE(posts[1].get("text").stringValue().utf8().find("值得一读"), std::string::npos);
  dismissTips();
  advance(1);
  EXPECT_FALSE(presented(page));
}

// Closes the page along both ways of goBackHistory: popped after a success, then dismissed by the
// back button.
TEST_F(SendWeiboTest, PushedItIsPoppedPresentedItIsDismissed) {
  auto navigation = pf::ui::NavigationController::withRoot(pf::make<SharingScreen>());
  window()->setRootViewController(navigation);
  auto page = pf::cast<QVSendWeiboViewController>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
      "QVSendWeiboViewController",
      pf::Dictionary{{"shareMode", 0}, {"shareSource", 2}, {"shareDic", item("")}}));
  ASSERT_TRUE(page);
  // The sharing screen is at the bottom of the stack, so the page is not the first controller and
  // counts as pushed.
  navigation->pushViewController_animated(page, false);
  advance(1);
  page->sendWeibo();
  settle();
  dismissTips();
  advance(1);
  EXPECT_EQ(navigation->viewControllers().size(), 1u) << "a success pops the pushed page";

  window()->setRootViewController(screen_);
  advance(1);
  page = present(kQVShareSourceBook, kQVShareModeTencent, item(""));
  tapOn(page->backButton());
  advance(1);
  EXPECT_FALSE(presented(page));
  EXPECT_TRUE(records("tencentWeibo", "requestWithParams_apiName_httpMethod_delegate").empty());
}

TEST_F(SendWeiboTest, ShowsThePassageOrTheBookBySource) {
  for (int source = 0; source <= 7; ++source) {
    SCOPED_TRACE(source);
    auto dic = item("一段文字");
    // Put in for all eight sources, so that the book box has to fall back to the default
    // description.
    dic.set("bookDesc", "null");
    auto page = present(source, 0, dic);
    ASSERT_TRUE(page);
    const bool book = source == 2 || source == 3 || source == 5 || source == 6;
    EXPECT_EQ(bool(page->bookBox()), book);
    EXPECT_EQ(bool(page->sharedTextView()), !book);
    if (book) {
      EXPECT_TRUE(findLabel("论语"));
      EXPECT_TRUE(findLabel(QVSendWeiboViewController::kDefaultBookDesc)) << "\"null\" is no description";
    } else {
      EXPECT_EQ(page->sharedTextView()->text(), pf::String("一段文字"));
      EXPECT_FALSE(page->sharedTextView()->isEditable());
    }
    // The dictionary has a note for each source, yet only source 1 may fill the field with it.
    EXPECT_EQ(page->iContentTextView()->text(), pf::String(source == 1 ? "有感而发" : kQVSendWeiboPlaceholder));
    screen_->dismissViewControllerAnimated_completion(false, nullptr);
    advance(1);
  }
}

}  // namespace
