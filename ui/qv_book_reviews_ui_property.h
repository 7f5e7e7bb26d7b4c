// QVBookReviewsUIProperty: the reviews community's shared look. The shell
// reads two of its colours for the navigation-bar buttons: the title of the
// text back button and the disabled title of the submit button.
// Made on first use; safe from any thread (it never changes).
#pragma once

#include <string>

#include "platform/core/object.h"
#include "platform/gfx/color.h"

class QVBookReviewsUIProperty : public pf::Object {
 public:
  static constexpr const char* kSharedName = "QVBookReviewsUIProperty.shared";
  static constexpr uint32_t kDefaultColorHex = 0x3eaf9a;
  static constexpr uint32_t kDisableColorHex = 0x949494;

  static pf::Ref<QVBookReviewsUIProperty> shareProperty();
  std::string className() const override { return "QVBookReviewsUIProperty"; }
  bool init() override;

  // The community's accent: links, the text back button.
  const pf::Ref<pf::gfx::Color>& iQVDefaultColor() const { return iQVDefaultColor_; }
  // Titles of buttons that cannot be used yet.
  const pf::Ref<pf::gfx::Color>& iQVDisableColor() const { return iQVDisableColor_; }

 private:
  pf::Ref<pf::gfx::Color> iQVDefaultColor_;
  pf::Ref<pf::gfx::Color> iQVDisableColor_;
};
