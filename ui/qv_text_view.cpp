/*
 * Hooks into the base text view in two places: the view is its own layout delegate, to space the
 * lines, and it intercepts the paste action while passing other actions on. A paste is checked
 * against the length before it, not the result, so one permitted paste can carry the text past the
 * limit.
 */
#include "ui/qv_text_view.h"

#include "platform/runtime/notification_center.h"
#include "platform/ui/text_editing.h"

bool QVTextView::initWithFrame(const pf::Rect& frame) {
  if (!TextView::initWithFrame(frame)) return false;
  setLayoutDelegate(weakSelf<QVTextView>());
  return true;
}

void QVTextView::setLineHeight(double height) {
  if (height == lineHeight_) return;
  lineHeight_ = height;
  // The layout asks us again when it is set out anew.
  setLayoutDelegate(weakSelf<QVTextView>());
  setNeedsDisplay();
}

std::optional<double> QVTextView::lineSpacingAfterGlyphAtIndex_withProposedLineFragmentRect(
    pf::ui::TextView&, size_t, const pf::Rect&) {
  // If the font's line is 12 points high, the default 21 adds 9 after each line; without a font
  // the full 21 is added.
  const double fontLine = font() ? font()->lineHeight() : 0;
  return lineHeight_ - fontLine;
}

bool QVTextView::canPerformAction_withSender(const pf::ui::Action& action,
                                             pf::Object* sender) const {
  if (!action.hasMethod() && action.name() == pf::ui::kPasteAction) return true;
  return TextView::canPerformAction_withSender(action, sender);
}

bool QVTextView::performAction_withSender(const pf::ui::Action& action, pf::Object* sender) {
  if (action.hasMethod() || action.name() != pf::ui::kPasteAction) {
    return TextView::performAction_withSender(action, sender);
  }
  // A negative limit, compared as unsigned, is as good as no limit.
  if (text().length() >= static_cast<unsigned long>(maxWordsNum_)) return true;
  // Keeps the view alive until the post is done, as an observer or the paste itself may drop the
  // last outside reference.
  const pf::Ref<pf::Object> keep = self();
  TextView::performAction_withSender(action, sender);
  pf::Dictionary info;
  info.set(kBeyondNotificationLengthKey, pf::Value(static_cast<int64_t>(text().length())));
  pf::NotificationCenter::defaultCenter()->postNotificationName(kBeyondNotification, keep, info);
  return true;
}
