// QVBarAppearance: how the application dresses its bars.
//
// A bar draws its title with the title's text attributes, a line under it
// (its shadow image) and a background picture. The screens set these up
// through QVSetBarTitleAttributes, QVSetNavigationBarTitleColor and
// QVSetNavigationBarBackground (qv_functions.h), either on the one shared
// appearance every navigation bar starts from or on a bar's own. A bar reads
// the values when it draws; this object only keeps them. Main thread only.
#pragma once

#include <string>

#include "platform/core/object.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"

// The title's look. A null member leaves that part to the bar's default.
struct QVBarTitleTextAttributes {
  pf::Ref<pf::gfx::Font> font;
  pf::Ref<pf::gfx::Color> textColor;
  pf::Ref<pf::gfx::Color> textShadowColor;
};

class QVBarAppearance : public pf::Object {
 public:
  // Its name among the shared instances (pf::Singleton).
  static constexpr const char* kNavigationBarSharedName = "QVBarAppearance.navigationBar";

  // The appearance every navigation bar of the application starts from.
  static pf::Ref<QVBarAppearance> navigationBarAppearance();

  std::string className() const override { return "QVBarAppearance"; }

  const QVBarTitleTextAttributes& titleTextAttributes() const { return titleTextAttributes_; }
  // Replaces all of them: a member left null goes back to the default.
  void setTitleTextAttributes(const QVBarTitleTextAttributes& attributes) {
    titleTextAttributes_ = attributes;
  }
  // The line under the bar: null draws the bar's usual hairline, an empty
  // image (no pixels) draws none.
  const pf::Ref<pf::gfx::Image>& shadowImage() const { return shadowImage_; }
  void setShadowImage(const pf::Ref<pf::gfx::Image>& image) { shadowImage_ = image; }
  // The background for the default bar metrics (a phone held upright); null
  // for the bar's plain colour.
  const pf::Ref<pf::gfx::Image>& backgroundImage() const { return backgroundImage_; }
  void setBackgroundImage(const pf::Ref<pf::gfx::Image>& image) { backgroundImage_ = image; }
  // The colour of the bar's buttons; null for the bar's default.
  const pf::Ref<pf::gfx::Color>& tintColor() const { return tintColor_; }
  void setTintColor(const pf::Ref<pf::gfx::Color>& color) { tintColor_ = color; }

 private:
  QVBarTitleTextAttributes titleTextAttributes_;
  pf::Ref<pf::gfx::Image> shadowImage_;
  pf::Ref<pf::gfx::Image> backgroundImage_;
  pf::Ref<pf::gfx::Color> tintColor_;
};
