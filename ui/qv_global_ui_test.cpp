/*
 * Exercises the QVGlobalUI helpers on real controls and compares the results by property or by
 * pixel. Arguments are given in some calls and left out in others, to cover both the setting and
 * the skipping of each part. Pixels are read as alpha, red, green, blue from the top byte down, so
 * opaque blue is 0xFF0000FF. The tab bar test first puts its own picture into the resource bundle,
 * while the others use one expected to be there.
 */
#include "ui/qv_global_ui.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/qv_bar_appearance.h"
#include "foundation/qv_font.h"
#include "foundation/qv_global.h"
#include "platform/ui/render.h"
#include "platform/testing/ui_test.h"

namespace {

using pf::makeRect;
using pf::gfx::Color;
using pf::ui::ControlStateHighlighted;
using pf::ui::ControlStateNormal;

// A picture of the application's images, by file name.
constexpr const char* kPicture = "QV_NAVI_BACK.png";

// The pixel positions and the scale expected in PicturesOfViews hold for a screen scale of 2.
class QVGlobalUITest : public pf::testing::UiTest {};

TEST_F(QVGlobalUITest, ButtonsLabelsImageAndTextViews) {
  const auto picture = QVGlobalUI::pictureNamed(kPicture);
  ASSERT_TRUE(picture);
  EXPECT_FALSE(QVGlobalUI::pictureNamed("no-such-picture.png"));
  const auto red = Color::colorWithHex(0xff0000);

  auto both = QVGlobalUI::CreateButtonWithTitle_BackgroundImageName_TitleColor_Frame(
      pf::String("购买"), std::string(kPicture), red, makeRect(1, 2, 80, 30));
  EXPECT_EQ(both->buttonType(), pf::ui::ButtonType::Custom);
  EXPECT_EQ(both->frame(), makeRect(1, 2, 80, 30));
  EXPECT_TRUE(both->isExclusiveTouch());
  EXPECT_EQ(both->titleForState(ControlStateHighlighted), pf::String("购买"));
  EXPECT_EQ(both->titleColorForState(ControlStateHighlighted), red);
  ASSERT_TRUE(both->backgroundImageForState(ControlStateHighlighted));
  // Widths are compared rather than objects, so the test does not depend on the cache returning
  // the same image twice.
  EXPECT_EQ(both->backgroundImageForState(ControlStateNormal)->pixelWidth(), picture->pixelWidth());

  // Title and colour are left out here, so this call covers the skipped branches of dressButton as
  // well as the picture for one state.
  auto normalOnly = QVGlobalUI::CreateButtonWithTitle_ButtonType_BackgroundImageName_TitleColor_Frame(
      std::nullopt, pf::ui::ButtonType::System, std::string(kPicture), nullptr, makeRect(0, 0, 10, 10));
  EXPECT_EQ(normalOnly->buttonType(), pf::ui::ButtonType::System);
  EXPECT_TRUE(normalOnly->isExclusiveTouch());
  EXPECT_TRUE(normalOnly->backgroundImageForState(ControlStateNormal));
  EXPECT_FALSE(normalOnly->backgroundImageForState(ControlStateHighlighted));
  // A title that was never set reads as an empty string.
  EXPECT_TRUE(normalOnly->titleForState(ControlStateNormal).isEmpty());

  auto imageView = QVGlobalUI::CreateImageViewFrame_Image(makeRect(5, 5, 20, 20), std::string(kPicture));
  EXPECT_EQ(imageView->frame(), makeRect(5, 5, 20, 20));
  ASSERT_TRUE(imageView->image());
  EXPECT_FALSE(QVGlobalUI::CreateImageViewFrame_Image(makeRect(0, 0, 1, 1), std::nullopt)->image());

  auto label = QVGlobalUI::CreateUILabelFrame_Font_BackgroundColor_textColor(
      makeRect(0, 0, 100, 20), QVFont::systemFontOfSize(15), nullptr, red);
  EXPECT_EQ(label->font()->pointSize(), 15);
  EXPECT_EQ(label->textColor(), red);

  struct Delegate : pf::ui::TextViewDelegate {};
  // The text view is handed a weak reference, so the test must own the delegate; otherwise lock()
  // below would return null.
  auto delegate = std::make_shared<Delegate>();
  auto text = QVGlobalUI::CreateUITextViewFrame_Font_BackgroundColor_textColor_delegate(
      makeRect(0, 0, 100, 60), QVFont::systemFontOfSize(14), Color::whiteColor(), red, delegate);
  EXPECT_EQ(text->frame(), makeRect(0, 0, 100, 60));
  EXPECT_EQ(text->delegate().lock(), delegate);
  // Compared by description because two calls of whiteColor() need not return the same object,
  // whereas red is one object used throughout.
  EXPECT_EQ(text->backgroundColor()->description(), Color::whiteColor()->description());
  EXPECT_EQ(text->textColor(), red);
}

TEST_F(QVGlobalUITest, BarDressAndBackgroundPicture) {
  const auto tint = Color::colorWithHex(0x2eb6aa);
  QVGlobalUI::UpdateUINavigationBarBackimage_Color(std::string(kPicture), tint);
  // The same shared object is inspected again after the second call, which shows that absent
  // arguments leave it alone.
  auto appearance = QVBarAppearance::navigationBarAppearance();
  ASSERT_TRUE(appearance->backgroundImage());
  EXPECT_EQ(appearance->tintColor(), tint);
  QVGlobalUI::UpdateUINavigationBarBackimage_Color(std::nullopt, nullptr);
  EXPECT_TRUE(appearance->backgroundImage()) << "nothing given, nothing changed";
  EXPECT_EQ(appearance->tintColor(), tint);

  auto screen = pf::ui::View::viewWithFrame(makeRect(0, 0, 100, 100));
  // Gives the background something to go behind; on an empty view the front() check would pass at
  // any index.
  screen->addSubview(pf::ui::View::viewWithFrame(makeRect(0, 0, 10, 10)));
  auto background = QVGlobalUI::setBackgroundImage_Frame_Image(screen, makeRect(0, 0, 100, 100),
                                                                std::string(kPicture));
  ASSERT_TRUE(background);
  EXPECT_EQ(screen->subviews().front(), background) << "behind the others";
  EXPECT_FALSE(QVGlobalUI::setBackgroundImage_Frame_Image(screen, makeRect(0, 0, 1, 1), std::nullopt));
  EXPECT_FALSE(QVGlobalUI::setBackgroundImage_Frame_Image(nullptr, makeRect(0, 0, 1, 1), std::string(kPicture)));
  // One child plus one background: the two refused calls above inserted nothing.
  EXPECT_EQ(screen->subviews().size(), 2u);
}

TEST_F(QVGlobalUITest, TabBarBackground) {
  // At scale 2 this is 32 by 98 pixels, much narrower than the bar, so that stretching can be
  // seen.
  auto red = pf::gfx::Image::imageWithColor_size(Color::colorWithHex(0xff0000), pf::Size{16, 49}, 2);
  // Must be in the bundle's Images folder before the name is looked up below.
  bundleFile(std::string(QVGlobal::kResourceBundleName) + "/Images/bar.png", red->pngData().value());
  auto tabs = pf::make<pf::ui::TabBarController>();
  tabs->setViewControllers({pf::make<pf::ui::ViewController>(), pf::make<pf::ui::ViewController>()});
  QVGlobalUI::UpdateUITabBarController_Backimage_Color(tabs, std::nullopt, nullptr);
  EXPECT_FALSE(tabs->tabBar()->backgroundImage());
  QVGlobalUI::UpdateUITabBarController_Backimage_Color(tabs, std::string("bar.png"), nullptr);
  ASSERT_TRUE(tabs->tabBar()->backgroundImage());
  // Made opaque so that the exact red can be compared.
  tabs->tabBar()->setTranslucent(false);
  auto picture = pf::ui::snapshot(*tabs->tabBar());
  // Column 300 lies far beyond the picture's own 32 pixels, so red there means it was stretched.
  EXPECT_EQ(picture->pixelAt(300, 60), 0xFFFF0000u) << "stretched across the bar";

  // A controller whose view lost its bar is left alone.
  auto bare = pf::make<pf::ui::TabBarController>();
  // The new view has no subviews, which takes the early return on the subview count.
  bare->setView(pf::ui::View::viewWithFrame(makeRect(0, 0, 320, 568)));
  QVGlobalUI::UpdateUITabBarController_Backimage_Color(bare, std::string("bar.png"), nullptr);
  EXPECT_FALSE(bare->tabBar()->backgroundImage());
  // Has no result to compare; the call just has to return with a null controller.
  QVGlobalUI::UpdateUITabBarController_Backimage_Color(nullptr, std::string("bar.png"), nullptr);
}

TEST_F(QVGlobalUITest, PicturesOfViews) {
  // The origin is away from zero on purpose: a capture that let the frame's position leak in would
  // shift the colours checked below.
  auto v = pf::ui::View::viewWithFrame(makeRect(30, 40, 50, 20));
  v->setBackgroundColor(Color::colorWithHex(0x0000ff));
  auto corner = pf::ui::View::viewWithFrame(makeRect(40, 0, 10, 10));
  corner->setBackgroundColor(Color::colorWithHex(0xff0000));
  v->addSubview(corner);

  auto shot = QVGlobalUI::screenShotFromView(*v);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->scale(), 2);
  EXPECT_EQ(shot->size(), (pf::Size{50, 20}));
  EXPECT_FALSE(shot->hasAlpha()) << "an opaque background gives an opaque picture";
  // At scale 2 pixel (10, 10) is point (5, 5), in the blue; pixel (90, 10) is point (45, 5),
  // inside the red corner that spans x 40 to 50.
  EXPECT_EQ(shot->pixelAt(10, 10), 0xFF0000FFu);
  EXPECT_EQ(shot->pixelAt(90, 10), 0xFFFF0000u);

  // The cut starts at x 35, so the red corner begins at column 5 of it and ends at row 10. Hence
  // (2, 2) is blue, (10, 2) red and (10, 15) blue again.
  auto cut = QVGlobalUI::captureView_frame(*v, makeRect(35, 0, 15, 20));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->scale(), 1);
  EXPECT_EQ(cut->size(), (pf::Size{15, 20}));
  EXPECT_EQ(cut->pixelAt(2, 2), 0xFF0000FFu);
  EXPECT_EQ(cut->pixelAt(10, 2), 0xFFFF0000u);
  EXPECT_EQ(cut->pixelAt(10, 15), 0xFF0000FFu);
}

TEST_F(QVGlobalUITest, DrawingTextAndPicturesIntoAContext) {
  auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale(pf::Size{120, 60}, false, 1);
  ASSERT_TRUE(context);
  QVGlobalUI::drawTextAtPointX_PointY_Context_Text_FontSize_FontColor(
      10, 40, *context, pf::String("书"), 20, Color::colorWithHex(0xff0000));
  // A 4 by 4 square drawn into 20 by 30 at (80, 10) covers x 80 to 100 and y 10 to 40, so (90, 25)
  // is inside and (90, 45) is below it.
  auto square = pf::gfx::Image::imageWithColor_size(Color::colorWithHex(0x00ff00), pf::Size{4, 4});
  QVGlobalUI::drawImageWithStartX_StartY_Context_RealWidth_RealHeight_ImageData(
      80, 10, context, 20, 30, square->pngData().value());
  // Aimed at the whole context, so anything drawn from the bad data would upset the checks that
  // follow.
  QVGlobalUI::drawImageWithStartX_StartY_Context_RealWidth_RealHeight_ImageData(
      0, 0, context, 120, 60, pf::Data::fromString("no picture"));
  auto picture = context->image();

  // The glyph stands on its baseline: ink above y 40, none well below it.
  int inkAbove = 0, inkBelow = 0;
  for (int y = 0; y < 60; ++y) {
    // Stopping at x 40 keeps the green square, which starts at 80, out of the ink count.
    for (int x = 0; x < 40; ++x) {
      // The top byte is alpha; pixels under half coverage are soft edges and do not count as ink.
      if ((picture->pixelAt(x, y) >> 24) < 0x80) continue;
      if (y < 40) ++inkAbove;
      // Rows 40 to 46 are left uncounted, since strokes of such a glyph may reach slightly under
      // the baseline.
      if (y > 46) ++inkBelow;
    }
  }
  EXPECT_GT(inkAbove, 20);
  EXPECT_EQ(inkBelow, 0);
  EXPECT_EQ(picture->pixelAt(90, 25), 0xFF00FF00u);
  EXPECT_EQ(picture->pixelAt(90, 45) >> 24, 0u) << "the picture fills only its rectangle";
  EXPECT_EQ(pf::gfx::getCurrentContext(), nullptr) << "the context was made current only to draw";

  EXPECT_EQ(QVGlobalUI::drawingFontOfSize(18)->fontName(), QVFont::systemFontOfSize(18)->fontName())
      << "the application font stands in while the drawing face is not installed";
}

}  // namespace
