// QVTextView: a multi-line text input with a settable line height and a
// length limit checked when the user pastes (the feedback form). After a
// paste it posts kBeyondNotification with the new length, so the owner can
// deal with a text grown past the limit. Main thread only.
#pragma once

#include "platform/ui/text_view.h"

// Posted on the default centre after a paste; userInfo["length"] holds the
// text's length (UTF-16 units) after it.
inline constexpr const char* kBeyondNotification = "kBeyondNotification";
inline constexpr const char* kBeyondNotificationLengthKey = "length";

class QVTextView : public pf::ui::TextView, public pf::ui::TextViewLayoutDelegate {
 public:
  std::string className() const override { return "QVTextView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVTextView> textViewWithFrame(const pf::Rect& frame) {
    return pf::make<QVTextView>(&QVTextView::initWithFrame, frame);
  }

  double lineHeight() const { return lineHeight_; }
  void setLineHeight(double height);
  // 0 (the default) refuses every paste.
  long maxWordsNum() const { return maxWordsNum_; }
  void setMaxWordsNum(long limit) { maxWordsNum_ = limit; }

  // Every line takes `lineHeight` whatever its font's own height.
  std::optional<double> lineSpacingAfterGlyphAtIndex_withProposedLineFragmentRect(
      pf::ui::TextView& view, size_t glyphIndex, const pf::Rect& proposedRect) override;

  bool canBecomeFirstResponder() const override { return true; }
  bool canPerformAction_withSender(const pf::ui::Action& action,
                                   pf::Object* sender) const override;
  bool performAction_withSender(const pf::ui::Action& action, pf::Object* sender) override;

 private:
  double lineHeight_ = 21;
  long maxWordsNum_ = 0;
};
