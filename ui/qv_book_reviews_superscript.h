// QVBookReviewsSuperscript: the badge on a tab button. In number style it
// shows the value ("99+" from 100 on) in a red capsule; in any other style a
// 9 x 9 point red dot. A value of 0 hides it. The badge places itself with
// its left-top corner at `iLeftTop` in the button. Main thread only.
#pragma once

#include <string>

#include "platform/core/pf_string.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class QVBookReviewsSuperscript : public pf::ui::View {
 public:
  static constexpr unsigned kStyleNumber = 2;
  static constexpr double kDotSide = 9;
  static constexpr double kNumberHeight = 16;

  std::string className() const override { return "QVBookReviewsSuperscript"; }
  // Number style, hidden until a value is set.
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookReviewsSuperscript> superscript() {
    return pf::make<QVBookReviewsSuperscript>(&QVBookReviewsSuperscript::initWithFrame, pf::Rect{});
  }

  unsigned superscriptStyle() const { return superscriptStyle_; }
  void setSuperscriptStyle(unsigned style);
  pf::Point iLeftTop() const { return iLeftTop_; }
  void setILeftTop(pf::Point point);
  unsigned iSuperscriptValue() const { return iSuperscriptValue_; }
  void setISuperscriptValue(unsigned value);

  // What the badge shows in number style ("" in dot style).
  pf::String text() const { return label_->text(); }
  const pf::Ref<pf::ui::Label>& label() const { return label_; }

 private:
  void refresh();

  unsigned superscriptStyle_ = kStyleNumber;
  pf::Point iLeftTop_;
  unsigned iSuperscriptValue_ = 0;
  pf::Ref<pf::ui::Label> label_;
};
