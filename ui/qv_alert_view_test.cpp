/*
 * Drives the alerts the way a user would: a test shows an alert, advances past the fade, taps a
 * button by index, then checks what the block, completion or delegate received. The fixture finds
 * alerts through the prompt queue and the alert window, so the checks concern what is on screen,
 * not only the object a test holds. Button 0 is the cancel button and the other titles follow in
 * order. Titles placed after a nullopt must not turn up among the buttons.
 */
#include "ui/qv_alert_view.h"

#include <gtest/gtest.h>

#include "platform/testing/ui_test.h"

namespace {

using pf::Ref;
using pf::String;
using pf::ui::AlertView;
using pf::ui::ModalPrompt;
using Titles = std::vector<String>;

class QVAlertViewTest : public pf::testing::UiTest {
 protected:
  // The alert on screen, or null.
  Ref<AlertView> shownAlert() const {
    // The queue can also hold prompts that are not visible, so the first visible one is taken and
    // not simply the front.
    for (const auto& p : ModalPrompt::queue()) {
      if (p->isVisible()) return pf::cast<AlertView>(p);
    }
    return nullptr;
  }
  // Taps button `index` of the alert on screen and lets it fade out.
  void tapButton(int64_t index) {
    // A failed ASSERT leaves only this helper; the calling test goes on, without the fade having
    // run.
    ASSERT_TRUE(tapAlertButton(index));
    advance(ModalPrompt::kFadeDuration + 0.01);
  }
  // Taps the centre of v. The box sits inside the alert while tap takes a point of the window, so
  // the bounds are converted first: a converted box from x 20 with width 40 is tapped at x 40.
  void tapIn(const pf::ui::View& v) {
    auto w = ModalPrompt::alertWindow();
    ASSERT_NE(w, nullptr);
    const auto r = v.convertRect_toView(v.bounds(), w.get());
    pf::testing::tap(*w, {r.minX() + r.width() / 2, r.minY() + r.height() / 2});
  }
  void showAndSettle(const Ref<AlertView>& alert) {
    alert->show();
    advance(ModalPrompt::kFadeDuration + 0.01);
  }
};

TEST_F(QVAlertViewTest, TheBlockRunsOnceForTheFirstAnswer) {
  auto alert = QVAlertView::alertWithTitle_message_cancelButtonTitle_otherButtonTitles(
      "借阅已到期", "是否续借？", String("取消"), {String("续借")});
  std::vector<int64_t> answers;
  // The block lives inside the alert, so it captures alert by reference; a captured copy would
  // make the alert hold itself until the block is dropped.
  alert->setAlertClickBlock([&](QVAlertView& a, int64_t index) {
    EXPECT_EQ(&a, alert.get());
    answers.push_back(index);
  });
  EXPECT_EQ(alert->buttonTitles(), (Titles{"取消", "续借"}));
  showAndSettle(alert);
  tapButton(1);
  EXPECT_EQ(answers, std::vector<int64_t>{1});
  EXPECT_EQ(alert->alertShowBlock(), nullptr);
  // A second answer reaches the alert but runs nothing.
  alert->alertView_clickedButtonAtIndex(*alert, 0);
  EXPECT_EQ(answers, std::vector<int64_t>{1});
}

TEST_F(QVAlertViewTest, AHelperLivesWhileItsAlertShowsAndTheCompletionRunsOnce) {
  std::vector<int64_t> answers;
  QVAlertViewHelper::showWithCompletion_title_message_cancelButtonTitle_otherButtonTitles(
      [&](AlertView&, int64_t index) { answers.push_back(index); }, "提示", "确定删除这本书吗？",
      String("取消"), {String("删除"), std::nullopt, String("never read")});
  ASSERT_EQ(QVAlertViewHelper::liveInstances().size(), 1u);
  // Held weakly, so the test can see the helper die; a Ref here would itself keep it alive.
  pf::Weak<QVAlertViewHelper> helper = QVAlertViewHelper::liveInstances().front();
  advance(1);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_TRUE(alerts()[0].shown);
  EXPECT_EQ(alerts()[0].title, String("提示"));
  EXPECT_EQ(alerts()[0].message, String("确定删除这本书吗？"));
  EXPECT_EQ(alerts()[0].buttons, (Titles{"取消", "删除"}));
  auto alert = shownAlert();
  EXPECT_FALSE(helper.expired());  // only the class-wide list holds it

  tapButton(1);
  EXPECT_EQ(answers, std::vector<int64_t>{1});
  EXPECT_TRUE(QVAlertViewHelper::liveInstances().empty());
  // The list is empty right after the tap, but expiry is checked only once the test's own
  // reference to the alert is gone and more time has passed.
  alert.reset();
  advance(1);
  EXPECT_TRUE(helper.expired());
}

TEST_F(QVAlertViewTest, HelperFormsAndTheirButtons) {
  // A missing first other title: the cancel button alone.
  QVAlertViewHelper::showWithCompletion_message_cancelButtonTitle_otherButtonTitles(
      nullptr, "输入不能为空", String("知道了"), {std::nullopt, String("ignored")});
  advance(1);
  auto alert = shownAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(alert->title().isEmpty());
  EXPECT_EQ(alert->buttonTitles(), (Titles{"知道了"}));
  tapButton(0);  // no completion: answered all the same
  EXPECT_TRUE(QVAlertViewHelper::liveInstances().empty());

  QVAlertViewHelper::showMessage("输入不能为空");
  advance(1);
  alert = shownAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(alert->title().isEmpty());
  EXPECT_EQ(alert->message(), String("输入不能为空"));
  EXPECT_EQ(alert->buttonTitles(), (Titles{"确认"}));
  EXPECT_EQ(alert->delegate().lock(), nullptr);
  EXPECT_TRUE(QVAlertViewHelper::liveInstances().empty());
  // Clears the screen for the next alert: shownAlert returns the first visible one and would find
  // this alert again.
  tapButton(0);

  QVAlertViewHelper::showMessage_withTitle("网络连接失败", "提示");
  advance(1);
  alert = shownAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), String("提示"));
  EXPECT_EQ(alert->buttonTitles(), (Titles{"关闭"}));
}

// Records button taps with the alert's tag, so alerts that share one listener can be told apart,
// and the state of the box at each tick. A null box counts as unticked.
class Listener : public QVCheckboxAlertDelegate {
 public:
  std::string className() const override { return "Listener"; }
  void alertView_clickedButtonAtIndex(AlertView& alert, int64_t index) override {
    clicks.push_back({alert.tag(), index});
  }
  void checkboxClick(pf::ui::CheckBox* box) override { ticks.push_back(box != nullptr && box->isChecked()); }
  std::vector<std::pair<int64_t, int64_t>> clicks;  // tag, button
  std::vector<bool> ticks;
};

TEST_F(QVAlertViewTest, TheExtensionShowsAtOnceWithItsButtonsTagAndDelegate) {
  auto listener = pf::make<Listener>();
  struct Case {
    const char* name;
    std::function<Ref<AlertView>()> show;
    Titles buttons;
    int64_t tag;
    bool delegated;
  };
  using namespace UIAlertView_Extension;
  // Rows hold functions, not alerts, so an alert is made and shown only when the loop reaches its
  // row, after the one before was answered.
  const Case cases[] = {
      {"title and message", [] { return showWithTitle_message("提示", "已下载"); }, {"确定"}, 0, false},
      {"delegate", [&] { return showWithTitle_message_delegate("提示", "已下载", listener); }, {"确定"}, 0, true},
      {"tag", [&] { return showWithTitle_message_delegate_tag("提示", "已下载", listener, 7); }, {"确定"}, 7, true},
      {"all", [&] {
         return showWithTitle_message_delegate_tag_cancelButtonTitle_otherButtonTitles(
             "提示", "字号", listener, 9, String("返回"),
             {String("小"), String("中"), String("大"), std::nullopt, String("never read")});
       },
       {"返回", "小", "中", "大"}, 9, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    listener->clicks.clear();
    auto alert = c.show();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible() || alert->isWaiting());
    advance(1);
    EXPECT_EQ(shownAlert(), alert);
    EXPECT_EQ(alert->buttonTitles(), c.buttons);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->tag(), c.tag);
    // The last button is tapped to check the numbering at the far end: four titles give index 3, a
    // lone "确定" gives 0.
    const int64_t last = static_cast<int64_t>(c.buttons.size()) - 1;
    tapButton(last);
    if (c.delegated) {
      EXPECT_EQ(listener->clicks, (std::vector<std::pair<int64_t, int64_t>>{{c.tag, last}}));
    } else {
      EXPECT_TRUE(listener->clicks.empty());
    }
    EXPECT_EQ(shownAlert(), nullptr);
  }
}

TEST_F(QVAlertViewTest, CheckboxAlertsTellOfEachTickAndOfTheButtons) {
  auto listener = pf::make<Listener>();
  auto alert = UIAlertView_Checkbox::
      alertViewContainCheckboxWithTitle_message_delegate_cancelButtonTitle_positiveButtonTitle_checkboxTitle(
          "删除书籍", "确定删除选中的书籍吗？", listener, String("取消"), String("删除"), "同时删除本地文件");
  advance(1);
  EXPECT_EQ(shownAlert(), nullptr);  // made, not shown
  auto box = UIAlertView_Checkbox::checkboxOfAlert(*alert);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title(), String("同时删除本地文件"));
  EXPECT_EQ(alert->buttonTitles(), (Titles{"取消", "删除"}));
  showAndSettle(alert);
  // The box starts unticked, so three taps give ticked, unticked, ticked, and it stays ticked for
  // the check after the alert has closed.
  tapIn(*box);
  tapIn(*box);
  tapIn(*box);
  EXPECT_EQ(listener->ticks, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(listener->clicks.empty());
  tapButton(1);
  // The tag is 0, as none was set; button 1 is the positive one, after the cancel button at 0.
  EXPECT_EQ(listener->clicks, (std::vector<std::pair<int64_t, int64_t>>{{0, 1}}));
  EXPECT_TRUE(box->isChecked());  // the caller reads it as it likes

  std::vector<int64_t> answers;
  auto blockAlert = UIAlertView_Checkbox::
      alertViewContainCheckboxUseBlock_title_message_cancelButtonTitle_positiveButtonTitle_checkboxTitle(
          [&](QVAlertView&, int64_t index) { answers.push_back(index); }, "清除缓存", "确定清除吗？",
          String("取消"), String("清除"), "不再提示");
  ASSERT_NE(UIAlertView_Checkbox::checkboxOfAlert(*blockAlert), nullptr);
  showAndSettle(blockAlert);
  tapButton(0);
  EXPECT_EQ(answers, std::vector<int64_t>{0});
}

}  // namespace
