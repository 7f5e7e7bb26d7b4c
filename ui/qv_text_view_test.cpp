/*
 * Checks the paste limit with its notification, the constant offer of the paste action, and the
 * line spacing. The paste cases send the action straight to a focused view in the test window,
 * with text on the pasteboard, and compare both the resulting text and the posted length. The
 * spacing case measures real laid-out lines instead of trusting the delegate's answer alone.
 */
#include "ui/qv_text_view.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/runtime/notification_center.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/text_editing.h"

namespace {

using pf::makeRect;

class QVTextViewTest : public pf::testing::UiTest {};

TEST_F(QVTextViewTest, PasteGoesThroughOnlyBelowTheLimit) {
  struct Case {
    const char* name;
    long limit;
    const char* before;
    const char* after;
    std::optional<int64_t> posted;
  };
  // The length before the paste decides: 2 >= 0 and 2 >= 2 refuse, and nothing is posted. With
  // limit 3, 2 is below it, so all of "xyz" goes in and 5 is posted, though 5 exceeds the limit.
  const Case cases[] = {
      {"no limit set refuses", 0, "ab", "ab", std::nullopt},
      {"text exactly at the limit", 2, "ab", "ab", std::nullopt},
      {"shorter text, grown past the limit", 3, "ab", "abxyz", 5},
  };
  for (const auto& c : cases) {
    auto view = QVTextView::textViewWithFrame(makeRect(0, 0, 200, 100));
    window()->addSubview(view);
    view->setMaxWordsNum(c.limit);
    view->setText(c.before);
    ASSERT_TRUE(view->becomeFirstResponder()) << c.name;
    // The caret goes to the end with nothing selected, so the paste appends; a selection would be
    // replaced and change the expected text.
    view->setSelectedRange({view->text().length(), 0});
    pasteboard()->setString("xyz");
    std::optional<int64_t> posted;
    auto token = pf::NotificationCenter::defaultCenter()->addObserverForName(
        kBeyondNotification, nullptr, [&](const pf::Notification& n) {
          posted = n.userInfo.get(kBeyondNotificationLengthKey).integerValue();
        });
    // Offered in the refused cases as well: the limit acts when the action is performed, not when
    // it is offered.
    EXPECT_TRUE(view->canPerformAction_withSender(pf::ui::Action(pf::ui::kPasteAction), nullptr));
    view->performAction_withSender(pf::ui::Action(pf::ui::kPasteAction), nullptr);
    EXPECT_EQ(view->text(), pf::String(c.after)) << c.name;
    EXPECT_EQ(posted, c.posted) << c.name;
    view->removeFromSuperview();
  }
}

TEST_F(QVTextViewTest, PasteIsOfferedWithAnEmptyPasteboard) {
  auto view = QVTextView::textViewWithFrame(makeRect(0, 0, 200, 100));
  pasteboard()->setStrings({});
  EXPECT_TRUE(view->canPerformAction_withSender(pf::ui::Action(pf::ui::kPasteAction), nullptr));
  EXPECT_TRUE(view->canBecomeFirstResponder());
}

TEST_F(QVTextViewTest, LinesTakeTheSetLineHeight) {
  // At 60 points wide the text below has to wrap, which gives spacing() the second line it reads.
  auto view = QVTextView::textViewWithFrame(makeRect(0, 0, 60, 300));
  view->setFont(pf::gfx::Font::systemFontOfSize(10));
  view->setText("one two three four five");
  const auto spacing = [&] {
    view->layoutIfNeeded();
    const auto& lines = view->textLayout()->lines();
    return lines.at(1).origin.y - lines.at(0).origin.y;
  };
  // The extra space is what the line height adds to the font's own.
  const auto extra = view->lineSpacingAfterGlyphAtIndex_withProposedLineFragmentRect(*view, 0, {});
  ASSERT_TRUE(extra.has_value());
  EXPECT_DOUBLE_EQ(*extra, 21 - view->font()->lineHeight());
  const double at21 = spacing();
  view->setLineHeight(30);
  // The font's own line height is in both measurements and cancels out, leaving 30 - 21 = 9.
  EXPECT_DOUBLE_EQ(spacing() - at21, 9);
}

}  // namespace
