#include "share/qv_share_view.h"

#include <gtest/gtest.h>

#include "app/frame/qv_controller_manager.h"
#include "platform/core/class_registry.h"
#include "share/qv_send_weibo_view_controller.h"
#include "share/share_test_support.h"

namespace {

using share_test::kHost;

// A screen that shares.
class SharingScreen : public pf::ui::ViewController {
 public:
  std::string className() const override { return "SharingScreen"; }
};

// Puts a plain screen at the window's root to act as the share's delegate, and gives it one cover
// picture that all items use.
class ShareViewTest : public share_test::ShareTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, as the lines below already use the window.
    ShareTest::SetUp();
    screen_ = pf::make<SharingScreen>();
    window()->setRootViewController(screen_);
    cover_ = share_test::noisyCover(60, 80);
  }

  // Fills all six keys a share reads. Only the content varies by argument; tests that need another
  // name overwrite "bookName" afterwards.
  pf::Dictionary item(pf::String content = "一段文字") const {
    return pf::Dictionary{{"content", content},     {"shareImage", pf::Value(pf::Ref<pf::Object>(cover_))},
                          {"productId", "P100"},    {"bookName", "论语"},
                          {"bookDesc", "好书"},     {"bookNote", "有感"}};
  }

  // Opens the sheet through the router, as every sharing screen does.
  pf::Ref<QVShareView> open(const pf::Dictionary& dic, int source) {
    auto share = pf::cast<QVShareView>(QVNavigation::openShareThirdPlatViewWithDic_delegate_from(dic, screen_, source));
    // Lets the slide-in end, so that the buttons stand at their final frames before a tap is aimed
    // at them.
    advance(QVActivitySheet::kSlideDuration);
    return share;
  }

  // A real tap on the sheet's button of `mode`.
  // With `letGo`, the sheet's slide away and whatever falls due meanwhile.
  void choose(const pf::Ref<QVShareView>& share, int mode, bool letGo = true) {
    auto sheet = share->sheet();
    // A failed ASSERT leaves this helper but not the calling test, which then goes on and fails at
    // its own checks.
    ASSERT_TRUE(sheet);
    // A button's frame is relative to the panel, so the panel's origin is added to half the
    // button's size to reach its centre in the window.
    const pf::Rect panel = sheet->backGroundView()->frame();
    // The mode serves as the button index, which holds as long as the sheet's order matches the
    // mode values.
    const pf::Rect f = sheet->shareButtons()[mode]->frame();
    tap({panel.minX() + f.minX() + f.width() / 2, panel.minY() + f.minY() + f.height() / 2});
    // Stopping here leaves the clock still, so a login begun by the tap has not been answered yet
    // and the caller can check the state before it.
    if (!letGo) return;
    advance(QVActivitySheet::kSlideDuration);
    EXPECT_FALSE(sheet->superview()) << "the sheet goes after a choice";
  }

  // Null when nothing is presented and also when the presented screen is of another class, so one
  // check covers both.
  pf::Ref<QVSendWeiboViewController> composePage() const {
    return pf::cast<QVSendWeiboViewController>(screen_->presentedViewController());
  }

  // One of two strong references to the screen, the other being the window's root; a test that
  // wants the screen gone has to drop both.
  pf::Ref<SharingScreen> screen_;
  pf::Ref<pf::gfx::Image> cover_;
};

// Expected pictures.
enum class Pic { None, PNG, JPEG };

// One client call as it should be recorded. An empty string demands that the field reads empty, so
// an unwanted title or link fails the test as well.
struct Expected {
  const char* service;  // "weixin" or "qq"
  const char* call;
  const char* kind;
  std::string text;
  std::string title;
  std::string description;
  std::string link;
  Pic preview;  // the thumbnail (WeChat) or preview (QQ)
  Pic picture;
};

// Eight sources with three rows each make 24 rows. The WeChat rows run for modes 2 and 3, which
// gives 32 shares in all.
TEST_F(ShareViewTest, WhatEachTargetReceivesForEverySource) {
  // L is the book's page with the product id of item(), D the download page that stands in where
  // no book is linked.
  const std::string L = std::string(kHost) + "/webReader/min/index.html?pid=P100";
  const std::string D = std::string(kHost) + "/block_mobileClient_download.htm";
  // Begins with the closing quotation mark; the opening one is in front of the passage, also
  // inside the note text.
  const std::string tail = "\" --引自《论语》看书请猛击->" + L;
  const std::string passage = "\"一段文字" + tail;
  const std::string note = "读书有感：有感。\"一段文字" + tail;
  // For source 6 the content fills the place of the share of readers beaten, hence the odd
  // sentence with the default text.
  const std::string experience = "我正在使用Quorvina读书，已击败了一段文字的读者，赶快来跟我比一比吧！" + D;
  // The book recommendation that sources 2, 3 and 7 send, and that source 5 sends after its
  // picture.
  const Expected wxLink{"weixin", "sendReq", "link", "", "推荐好书：《论语》", "好书", L, Pic::JPEG, Pic::None};
  const Expected qqNews{"qq", "sendReq", "news", "", "《论语》", "好书", L, Pic::PNG, Pic::None};
  const Expected qzBook{"qq", "sendReqToQZone", "news", "", "《论语》", "好书", L, Pic::PNG, Pic::None};
  struct Row {
    int source;
    int mode;  // 2 stands for both WeChat modes
    std::vector<Expected> sends;
  } rows[] = {
      {0, 2, {{"weixin", "sendReq", "text", passage, "", "", "", Pic::None, Pic::None}}},
      {0, 4, {{"qq", "sendReq", "text", passage, "", "", "", Pic::None, Pic::None}}},
      {0, 5, {{"qq", "sendReqToQZone", "news", "", "论语", passage, L, Pic::JPEG, Pic::None}}},
      {1, 2, {{"weixin", "sendReq", "text", note, "", "", "", Pic::None, Pic::None}}},
      {1, 4, {{"qq", "sendReq", "text", note, "", "", "", Pic::None, Pic::None}}},
      {1, 5, {{"qq", "sendReqToQZone", "news", "", "论语", note, L, Pic::JPEG, Pic::None}}},
      {2, 2, {wxLink}},
      {2, 4, {qqNews}},
      {2, 5, {qzBook}},
      {3, 2, {wxLink}},
      {3, 4, {qqNews}},
      {3, 5, {qzBook}},
      {4, 2, {{"weixin", "sendReq", "text", "一段文字", "", "", "", Pic::None, Pic::None}}},
      {4, 4, {{"qq", "sendReq", "text", "一段文字", "", "", "", Pic::None, Pic::None}}},
      {4, 5, {{"qq", "sendReqToQZone", "news", "", "Quorvina读书", "一段文字", D, Pic::PNG, Pic::None}}},
      {5, 2, {{"weixin", "sendReq", "picture", "", "", "好书", "", Pic::None, Pic::PNG}, wxLink}},
      {5, 4, {{"qq", "sendReq", "image", "", "推荐好书：《论语》", "好书", "", Pic::PNG, Pic::PNG}, qqNews}},
      {5, 5, {{"qq", "sendReqToQZone", "news", "", "推荐好书：《论语》", "好书", L, Pic::PNG, Pic::None}}},
      {6, 2, {{"weixin", "sendReq", "picture", "#Quorvina读书阅历#", "#Quorvina读书阅历#", experience, "", Pic::JPEG,
               Pic::JPEG}}},
      {6, 4, {{"qq", "sendReq", "image", "", "#Quorvina读书阅历#", experience, "", Pic::JPEG, Pic::JPEG}}},
      {6, 5, {{"qq", "sendReqToQZone", "news", "",
               "#Quorvina读书阅历#我正在使用Quorvina读书，已击败了一段文字的读者，赶快来跟我比一比吧！", "好书", D, Pic::PNG,
               Pic::None}}},
      {7, 2, {wxLink}},
      {7, 4, {qqNews}},
      {7, 5, {qzBook}},
  };
  // Pictures are compared byte by byte, so the expected data comes from the same cover and the
  // same encoders.
  const pf::Data png = *cover_->pngData();
  const pf::Data jpeg = *cover_->jpegData(1.0);
  // Above the limit the thumbnail would no longer equal the full-quality JPEG, and every row
  // expecting JPEG would fail for a reason unrelated to the share.
  ASSERT_LT(jpeg.length(), 30u * 1024) << "a cover within the thumbnail limit keeps full quality";
  auto picture = [&](Pic pic) -> pf::Value {
    if (pic == Pic::PNG) return png;
    if (pic == Pic::JPEG) return jpeg;
    return pf::Value();
  };
  for (const auto& row : rows) {
    // Row mode 2 expands to 2 and 3, since both WeChat targets get the same message and differ in
    // the scene.
    for (int mode : row.mode == 2 ? std::vector<int>{2, 3} : std::vector<int>{row.mode}) {
      SCOPED_TRACE("source " + std::to_string(row.source) + " mode " + std::to_string(mode));
      QVStandIn::clearCalls();
      // Held until the end of the pass, so the result delivered by settle() below still finds its
      // receiver.
      auto share = open(item(), row.source);
      choose(share, mode);
      std::vector<pf::Dictionary> sent;
      std::vector<std::string> calls;
      for (const auto& call : QVStandIn::calls()) {
        // Other recorded calls are passed over; the two names kept are the ones that send
        // something.
        if (call.name != "sendReq" && call.name != "sendReqToQZone") continue;
        calls.push_back(call.service + "." + call.name);
        sent.push_back(*call.arguments.firstObject().dictionary());
      }
      // Must stop the test on a mismatch, because the loop below indexes the expected sends by the
      // position of the actual ones.
      ASSERT_EQ(sent.size(), row.sends.size());
      for (size_t i = 0; i < sent.size(); ++i) {
        const Expected& e = row.sends[i];
        const pf::Dictionary& got = sent[i];
        EXPECT_EQ(calls[i], std::string(e.service) + "." + e.call);
        EXPECT_EQ(got.get("kind").stringValue(), e.kind);
        EXPECT_EQ(got.get("text").stringValue(), e.text);
        EXPECT_EQ(got.get("title").stringValue(), e.title);
        EXPECT_EQ(got.get("description").stringValue(), e.description);
        EXPECT_EQ(got.get("link").stringValue(), e.link);
        const bool weixin = std::string(e.service) == "weixin";
        // The small picture is recorded as "thumb" by WeChat and as "preview" by QQ. A row without
        // one expects a nil value.
        EXPECT_EQ(got.get(weixin ? "thumb" : "preview"), picture(e.preview));
        EXPECT_EQ(got.get("picture"), picture(e.picture));
        if (weixin) {
          // Mode 2 gives scene 0 and mode 3 gives scene 1, for texts and other kinds alike.
          EXPECT_EQ(got.get("scene").intValue(), std::string(e.kind) == "text" ? (mode == 2 ? 0 : 1) : mode - 2);
        }
      }
      settle();
      // Alerts left by this share are closed one at a time, so that none covers the next row's
      // sheet and takes its tap.
      while (!alerts().empty()) {
        tapAlertButton(0);
        advance(1);
      }
    }
  }
}

// Checks each length limit on both sides of its edge. Names and passages are runs of one letter,
// so a wrong cut shows up as a wrong count.
TEST_F(ShareViewTest, CutsAtTheEdges) {
  auto qzone = [&](const pf::Dictionary& dic, int source) {
    QVStandIn::clearCalls();
    // The temporary share lives until this full statement ends, which is long enough because the
    // send happens within the tap.
    choose(open(dic, source), kQVShareModeQZone);
    return records("qq", "sendReqToQZone").at(0);
  };
  auto text = [&](const pf::Dictionary& dic, int source, int mode) {
    QVStandIn::clearCalls();
    choose(open(dic, source), mode);
    // Reads the WeChat client for mode 2 and the QQ client for any other mode, so it fits modes
    // whose message carries a text.
    return (mode == 2 ? records("weixin", "sendReq") : records("qq", "sendReq")).at(0).get("text").stringValue();
  };
  const std::string a800(800, 'a');
  const std::string L = std::string(kHost) + "/webReader/min/index.html?pid=P100";
  // A passage of 801: 800 to WeChat, 120 and "..." to QZone; 120 goes whole.
  const auto p801 = item(std::string(801, 'a'));
  // The limit applies to the passage alone: 800 letters stay, and the quotation marks, the book's
  // name and the link are added around them.
  EXPECT_EQ(text(p801, 0, 2).utf8(), "\"" + a800 + "\" --引自《论语》看书请猛击->" + L);
  // QQ's manager cuts any text to 750 on top.
  EXPECT_EQ(text(p801, 0, 4).utf8(), "\"" + std::string(749, 'a'));
  // The three dots come on top of the limit, so 801 letters become 120 plus "...", and the link
  // still follows.
  EXPECT_EQ(qzone(p801, 0).get("description").stringValue().utf8(),
            "\"" + std::string(120, 'a') + "...\" --引自《论语》看书请猛击->" + L);
  EXPECT_EQ(qzone(item(std::string(120, 'a')), 0).get("description").stringValue().utf8(),
            "\"" + std::string(120, 'a') + "\" --引自《论语》看书请猛击->" + L);
  // Names of 14 and 15 in QZone's tail, of 57 and 58 in its title.
  auto named = [&](size_t n) {
    // A one-letter passage keeps its own limit out of play while the name grows.
    auto dic = item("x");
    dic.set("bookName", std::string(n, 'n'));
    return dic;
  };
  EXPECT_NE(qzone(named(14), 0).get("description").stringValue().utf8().find("《" + std::string(14, 'n') + "》"),
            std::string::npos);
  // One letter over the edge: 15 becomes 14 plus "...", with the book title marks still closed
  // around it.
  EXPECT_NE(qzone(named(15), 0).get("description").stringValue().utf8().find("《" + std::string(14, 'n') + "...》"),
            std::string::npos);
  EXPECT_EQ(qzone(named(57), 1).get("title").stringValue().utf8(), std::string(57, 'n'));
  // The title has its own, longer limit, so 58 letters become 57 plus "...".
  EXPECT_EQ(qzone(named(58), 1).get("title").stringValue().utf8(), std::string(57, 'n') + "...");
  // 751 to QQ is 750; a news title of 61 is 60 in QQ and whole in QZone.
  EXPECT_EQ(text(item(std::string(751, 'r')), 4, 4).utf8(), std::string(750, 'r'));
  // This send does not go through the helpers above, so the calls are cleared by hand for at(0) to
  // be the right one.
  QVStandIn::clearCalls();
  choose(open(named(59), 2), kQVShareModeQQ);
  // 59 letters and two title marks make 61; cutting to 60 takes the closing mark and adds no dots.
  EXPECT_EQ(records("qq", "sendReq").at(0).get("title").stringValue().utf8(), "《" + std::string(59, 'n'));
  EXPECT_EQ(qzone(named(59), 2).get("title").stringValue().utf8(), "《" + std::string(59, 'n') + "》");
  // An emoji where a cut falls goes whole or not at all.
  const pf::String emoji = "\xF0\x9F\x98\x80";
  // The emoji counts as two units, so the passage is 799 + 2 = 801 long and the cut at 800 falls
  // inside it. The whole emoji goes, leaving 799.
  const auto withEmoji = item(pf::String(std::string(799, 'a')) + emoji);
  EXPECT_EQ(text(withEmoji, 0, 2).utf8(), "\"" + std::string(799, 'a') + "\" --引自《论语》看书请猛击->" + L);
  // Here 119 + 2 + 1 = 122, and the cut at 120 again falls inside the emoji, so 119 letters and
  // the dots remain.
  EXPECT_EQ(qzone(item(pf::String(std::string(119, 'a')) + emoji + "b"), 0).get("description").stringValue().utf8(),
            "\"" + std::string(119, 'a') + "...\" --引自《论语》看书请猛击->" + L);
}

TEST_F(ShareViewTest, SinaLoggedInOpensTheComposePageAtOnceLoggedOutAfterTheLogin) {
  answer("sinaWeibo", pf::Dictionary{{"loggedIn", true}});
  auto share = open(item(), kQVShareSourceBook);
  choose(share, kQVShareModeSina);
  auto page = composePage();
  // Already there without settle(), because a logged-in user needs no reply before the page is
  // presented.
  ASSERT_TRUE(page);
  EXPECT_EQ(page->shareMode(), 0);
  EXPECT_EQ(page->shareSource(), 2);
  EXPECT_EQ(page->shareDic().get("bookName").stringValue(), "论语");
  advance(1);
  // The first page has to be gone, or the checks after the second tap would find it and pass
  // without a login.
  screen_->dismissViewControllerAnimated_completion(false, nullptr);
  advance(1);
  ASSERT_FALSE(composePage());

  answer("sinaWeibo", pf::Dictionary{{"loggedIn", false}});
  QVStandIn::clearCalls();
  share = open(item(), kQVShareSourceLine);
  // Without the slide, since advancing the clock could already bring the login's answer and hide
  // the state checked next.
  choose(share, kQVShareModeSina, false);
  EXPECT_FALSE(composePage()) << "not before the login";
  EXPECT_EQ(records("sinaWeibo", "logIn").size(), 1u);
  settle();
  page = composePage();
  ASSERT_TRUE(page);
  // Source 0 tells this page from the first one, which had source 2.
  EXPECT_EQ(page->shareSource(), 0);
  advance(1);  // the presentation ends
}

// Both outcomes must end in their own tip and without a compose page, so a refused login does not
// carry on with the share.
TEST_F(ShareViewTest, SinaLoginFailureAndExpiryTip) {
  struct Case {
    const char* outcome;
    const char* tip;
  } cases[] = {{"failure", "新浪微博登录失败！"}, {"expired", "新浪微博授权过期，请重新登录！"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    answer("sinaWeibo", pf::Dictionary{{"login", c.outcome}});
    auto share = open(item(), kQVShareSourceBook);
    choose(share, kQVShareModeSina);
    settle();
    EXPECT_FALSE(composePage());
    // Compares the full list, so a second tip or one left from the previous case fails too.
    EXPECT_EQ(tips(), std::vector<std::string>{c.tip});
    // Closes the tip, so the next case's tap reaches its sheet.
    tapAlertButton(pf::String("确定"));
    advance(1);
  }
  // Checked once after the loop; the message comes from the "failure" case.
  EXPECT_TRUE(logsContain("didFailToLogInWithError: login refused"));
}

TEST_F(ShareViewTest, TencentAuthorisedOpensAtOnceOtherwiseAfterTheLoginWithTheScreenAsRoot) {
  answer("tencentWeibo", pf::Dictionary{{"authorized", true}});
  // A temporary share is enough here, as an authorised user gets the page during the tap.
  choose(open(item(), kQVShareSourceComment), kQVShareModeTencent);
  ASSERT_TRUE(composePage());
  EXPECT_EQ(composePage()->shareMode(), 1);
  EXPECT_EQ(composePage()->shareSource(), 3);
  advance(1);
  screen_->dismissViewControllerAnimated_completion(false, nullptr);
  advance(1);
  ASSERT_FALSE(composePage());

  answer("tencentWeibo", pf::Dictionary{{"authorized", false}, {"login", "cancel"}});
  QVStandIn::clearCalls();
  choose(open(item(), kQVShareSourceComment), kQVShareModeTencent);
  settle();
  EXPECT_FALSE(composePage()) << "a cancelled login opens nothing";
  const auto logins = QVStandIn::calls();
  ASSERT_FALSE(logins.empty());
  EXPECT_EQ(logins.back().name, "logInWithDelegate_andRootController");
  // The first recorded argument is the root controller, which shows that the share's delegate was
  // locked and cast to the sharing screen.
  EXPECT_EQ(logins.back().arguments.firstObject().object(), pf::Ref<pf::Object>(screen_));

  answer("tencentWeibo", pf::Dictionary{{"authorized", false}, {"login", "success"}});
  // The sharing screen keeps the controller while a result may come.
  auto share = open(item(), kQVShareSourceComment);
  // Stops before the slide, so the next line can show that nothing opens ahead of the login's
  // answer.
  choose(share, kQVShareModeTencent, false);
  EXPECT_FALSE(composePage());
  settle();
  EXPECT_TRUE(composePage());
  advance(1);
}

TEST_F(ShareViewTest, AScreenGoneBeforeTheLoginEndsOpensNothing) {
  auto share = open(item(), kQVShareSourceBook);
  // The tap starts the login and leaves it unanswered, so the screen can be taken away in between.
  choose(share, kQVShareModeSina, false);
  window()->setRootViewController(nullptr);
  pf::Weak<SharingScreen> gone = screen_;
  // Together with the cleared root above this drops the last strong references.
  screen_.reset();
  // Proves that neither the share nor its sheet keeps the screen alive; otherwise the rest would
  // test the ordinary path.
  ASSERT_TRUE(gone.expired());
  settle();
  EXPECT_TRUE(logsContain("no screen to compose the microblog over"));
  // The share itself outlives the screen and still holds the chosen mode, 0 for Sina Weibo.
  EXPECT_EQ(share->iShareMode(), 0);
}

TEST_F(ShareViewTest, ClickRecordsOfTheResults) {
  // WeChat: a success stores one record; a cancel none.
  answer("weixin", pf::Dictionary{{"errCode", 0}});
  // Held in a variable because the WeChat result arrives in settle(), after the statement with the
  // tap has ended.
  auto share = open(item(), kQVShareSourceNote);
  choose(share, kQVShareModeWeiXinFriends);
  settle();
  answer("weixin", pf::Dictionary{{"errCode", -2}});
  choose(open(item(), kQVShareSourceNote), kQVShareModeWeiXin);
  settle();
  // QQ and QZone: one record a result, with its status.
  answer("qq", pf::Dictionary{{"result", 0}, {"qzoneResult", 3}});
  // No settle() is needed for the QQ pair: their results arrive during choose(), while the
  // temporary share is still alive.
  choose(open(item(), kQVShareSourceBook), kQVShareModeQQ);
  choose(open(item(), kQVShareSourceRecommend), kQVShareModeQZone);
  const auto stored = clickRecords();
  // One record each from the WeChat success, the QQ share and the QZone share.
  ASSERT_EQ(stored.size(), 3u);
  // Compares the keys with their order, and by the same list shows that a WeChat record has no
  // "shareStatus".
  EXPECT_EQ(stored[0].keys(), (std::vector<std::string>{"action", "productId", "title", "lineationContent",
                                                         "noteContent", "contentType", "type", "operateTime"}));
  EXPECT_EQ(stored[0].get("action").stringValue(), "shareWeibo");
  EXPECT_EQ(stored[0].get("productId").stringValue(), "P100");
  EXPECT_EQ(stored[0].get("title").stringValue(), "论语");
  EXPECT_EQ(stored[0].get("lineationContent").stringValue(), "一段文字");
  EXPECT_EQ(stored[0].get("noteContent").stringValue(), "有感");
  EXPECT_EQ(stored[0].get("contentType").stringValue(), "note");
  EXPECT_EQ(stored[0].get("type").stringValue(), "weixinfriends");
  // Whole seconds since 1970, as text, of the moment the result came.
  const std::string time = stored[0].get("operateTime").stringValue().utf8();
  // The test clock bounds the time: not before its start and not after the present moment.
  EXPECT_GE(std::stol(time), static_cast<long>(kStartTime));
  EXPECT_LE(std::stol(time), static_cast<long>(now().timeIntervalSince1970()));
  // std::stol accepts leading blanks or a sign and ignores what follows the digits, so the text is
  // checked for digits alone.
  EXPECT_EQ(time.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(stored[1].get("contentType").stringValue(), "book");
  EXPECT_EQ(stored[1].get("type").stringValue(), "qq");
  EXPECT_EQ(stored[1].get("shareStatus").stringValue(), "success");
  // A book share leaves the passage out of its record, although the item had one.
  EXPECT_TRUE(stored[1].get("lineationContent").isNil());
  // The stored word is spelled this way, and the check holds the record to it.
  EXPECT_EQ(stored[2].get("contentType").stringValue(), "recommand");
  EXPECT_EQ(stored[2].get("type").stringValue(), "qzone");
  // The scripted QZone code 3 is not 0, which makes it a failure.
  EXPECT_EQ(stored[2].get("shareStatus").stringValue(), "failure");
}

TEST_F(ShareViewTest, TheControllerTakesTheDictionaryAndMissingTextsReadEmpty) {
  auto share = open(pf::Dictionary{{"bookName", "论语"}}, kQVShareSourceBook);
  EXPECT_EQ(share->iBookName(), "论语");
  EXPECT_EQ(share->iShareContent(), "");
  EXPECT_EQ(share->iProductId(), "");
  EXPECT_FALSE(share->iShareImage());
  EXPECT_EQ(share->iShareSource(), 2);
  // The delegate is weak, so it is locked for the comparison; the fixture's reference keeps it
  // alive.
  EXPECT_EQ(share->iDelegate().lock(), pf::Ref<pf::Object>(screen_));
  auto sheet = share->sheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->titleLabel()->text(), "分享到");
  EXPECT_EQ(sheet->cancelButton()->titleForState(pf::ui::ControlStateNormal), "取消");
  // A missing id leaves the link's value empty.
  choose(share, kQVShareModeQQ);
  EXPECT_EQ(records("qq", "sendReq").at(0).get("link").stringValue().utf8(),
            std::string(kHost) + "/webReader/min/index.html?pid=");
  // The cancel button sends nothing.
  QVStandIn::clearCalls();
  share = open(item(), kQVShareSourceBook);
  // The point works out at (160, 528). It is written out rather than read from the button's frame
  // as in choose(), so a change of the sheet's layout must be followed here.
  tap({160, 568 - 295 + 235 + 20});
  advance(QVActivitySheet::kSlideDuration);
  // The share's weak reference has expired, so nothing holds the sheet once it has slid away.
  EXPECT_FALSE(share->sheet());
  EXPECT_TRUE(sends().empty());
}

}  // namespace
