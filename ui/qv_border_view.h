// QVBorderView and QVBorderButton: a view and a button drawn as a rounded
// rectangle filled with an inner colour and outlined in a border colour.
//
// The outline is stroked on the rounded path while drawing is clipped to
// it, so only its inner half shows: the visible border is half
// `borderWidth`. Without a border colour no outline is drawn. Main thread
// only.
#pragma once

#include <string>

#include "platform/gfx/color.h"
#include "platform/gfx/context.h"
#include "platform/ui/button.h"
#include "platform/ui/view.h"

// The four properties and the drawing both classes share.
struct QVBorderLook {
  double cornerRadius = 4;
  double borderWidth = 2;
  pf::Ref<pf::gfx::Color> borderColor;
  pf::Ref<pf::gfx::Color> innerColor;

  // The defaults of a plain initWithFrame: black border, clear inside.
  static QVBorderLook standard();
  // Only the shape: no colours until the owner sets them.
  static QVBorderLook shape(double cornerRadius, double borderWidth);
  void draw(const pf::ui::View& view, pf::gfx::Context& context) const;
};

// The properties and drawRect of both, over a view or a button.
template <class Base>
class QVBordered : public Base {
 public:
  double cornerRadius() const { return look_.cornerRadius; }
  void setCornerRadius(double radius) { look_.cornerRadius = radius; this->setNeedsDisplay(); }
  double borderWidth() const { return look_.borderWidth; }
  void setBorderWidth(double width) { look_.borderWidth = width; this->setNeedsDisplay(); }
  const pf::Ref<pf::gfx::Color>& borderColor() const { return look_.borderColor; }
  void setBorderColor(const pf::Ref<pf::gfx::Color>& color) {
    look_.borderColor = color;
    this->setNeedsDisplay();
  }
  const pf::Ref<pf::gfx::Color>& innerColor() const { return look_.innerColor; }
  void setInnerColor(const pf::Ref<pf::gfx::Color>& color) {
    look_.innerColor = color;
    this->setNeedsDisplay();
  }

  void drawRect(const pf::Rect&) override {
    if (auto context = pf::gfx::getCurrentContext()) look_.draw(*this, *context);
  }

 protected:
  // The second step of the initialisers.
  bool initWithLook(const pf::Rect& frame, const QVBorderLook& look) {
    if (!Base::initWithFrame(frame)) return false;
    look_ = look;
    return true;
  }

 private:
  QVBorderLook look_;
};

class QVBorderView : public QVBordered<pf::ui::View> {
 public:
  std::string className() const override { return "QVBorderView"; }
  bool initWithFrame(const pf::Rect& frame) override {
    return initWithLook(frame, QVBorderLook::standard());
  }
  bool initWithFrame_cornerRadius_borderWidth(const pf::Rect& frame, double cornerRadius,
                                              double borderWidth) {
    return initWithLook(frame, QVBorderLook::shape(cornerRadius, borderWidth));
  }
  static pf::Ref<QVBorderView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBorderView>(&QVBorderView::initWithFrame, frame);
  }
};

class QVBorderButton : public QVBordered<pf::ui::Button> {
 public:
  std::string className() const override { return "QVBorderButton"; }
  bool initWithFrame(const pf::Rect& frame) override {
    return initWithLook(frame, QVBorderLook::standard());
  }
  bool initWithFrame_cornerRadius_borderWidth(const pf::Rect& frame, double cornerRadius,
                                              double borderWidth) {
    return initWithLook(frame, QVBorderLook::shape(cornerRadius, borderWidth));
  }
  static pf::Ref<QVBorderButton> buttonWithFrame(const pf::Rect& frame) {
    return pf::make<QVBorderButton>(&QVBorderButton::initWithFrame, frame);
  }
};
