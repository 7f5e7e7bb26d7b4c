/*
 * Exercises the picture viewer on a screen of 320 by 568 points: opening, zooming, turning,
 * closing, sharing and saving. The fixture supplies a root host, a read book and striped pictures
 * with made-up click results; a test opens the viewer over the host, steps time with advance, then
 * reads frames, panel opacity or snapshot pixels. The viewer is one shared object, so state would
 * carry over from one opening to the next: tests that open it again close it first. Two tests run
 * on the Pango base, because they look at rendered pixels and caption text.
 */
#include "reader/pictures/qv_pictures_view_controller.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/screens/qv_neighbour_services.h"
#include "model/model_classes.h"
#include "platform/gfx/color.h"
#include "platform/system/device.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/layer.h"
#include "platform/ui/render.h"
#include "platform/ui/saved_photos_album.h"
#include "reader/pictures/sample_picture_tap.h"
#include "ui/qv_picture_checks.h"

namespace {

using pf::InterfaceOrientation;
using pf::Rect;
using pf::Ref;
using pf::Size;
using pf::makeRect;

// Stands where the page controller will: a full-screen root whose view the
// viewer opens over, and which records whether it may turn.
template <class Base>
class ViewerFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    registerModelClasses();
    registerPicturesClasses();
    host_ = pf::make<pf::ui::ViewController>();
    this->window()->setRootViewController(host_);
    book_ = pf::make<QVReadBook>();
    book_->setBookId("10086");
    book_->setName("论语");
    book_->setDesc("孔子弟子及再传弟子记录孔子言行的书");
  }

  // A tap result on a picture of `size` points shown at `bounds` on the page.
  static Ref<QVClickResult> click(Size size, const Rect& bounds, uint32_t type = QVClickResult::kPicture,
                                  const std::string& text = "") {
    // Builds a result with exactly one picture. The bounds are the rectangle on the page and need
    // not match the picture's proportions, since the shown size is worked out from the image
    // alone.
    auto result = pf::make<QVClickResult>();
    result->setType(type);
    result->setText(text);
    result->setBounds(bounds);
    result->setImages({stripes(size)});
    return result;
  }

  // These two values must stay equal to the bytes stripes() writes, because the snapshot tests
  // count pixels near them.
  static constexpr uint32_t kDarkStripe = 0x3a7bd5;
  static constexpr uint32_t kLightStripe = 0xa0d0f0;

  // A picture of `size` points at scale 2: diagonal stripes in two blues,
  // so that its place and zoom show in a snapshot.
  static Ref<pf::gfx::Image> stripes(Size size) {
    // Points become pixels at scale 2, so a 200 x 140 picture is drawn as 400 x 280 pixels and
    // still reports its size in points.
    const int w = int(size.width * 2), h = int(size.height * 2);
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Integer division groups x + y into bands of 24: sums 0 to 23 are dark, 24 to 47 light,
        // 48 to 71 dark again. Along a row a stripe is therefore 24 pixels, or 12 points, wide.
        const bool dark = ((x + y) / 24) % 2 == 0;
        uint8_t* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
        // The buffer is in blue, green, red order, the reverse of the hex constants: d5, 7b, 3a in
        // memory is the colour 0x3a7bd5.
        p[0] = dark ? 0xd5 : 0xf0;  // blue
        p[1] = dark ? 0x7b : 0xd0;  // green
        p[2] = dark ? 0x3a : 0xa0;  // red
        p[3] = 0xff;
      }
    }
    return pf::gfx::Image::imageWithBGRXData(pf::Data(std::move(pixels)), w, h, 2);
  }

  // Opens as the page controller does and lets the opening end.
  Ref<QVPicturesViewController> open(const Ref<QVClickResult>& result) {
    auto viewer = QVPicturesViewController::openFromController_clickResult_readBook(
        host_, result, book_, [this](bool on) { autorotate_ = on; });
    // One second covers the 0.4 s growth, the 0.1 s panel delay and the 0.4 s panel fade, 0.9 s
    // together, so callers get a viewer at rest.
    this->advance(1);
    return viewer;
  }

  // A single tap on the viewer, and the wait for the double tap to fail and
  // the closing to end.
  void tapToClose() {
    this->tap(pf::Point{40, 40});
    this->advance(1);
  }

  Ref<pf::ui::ViewController> host_;
  Ref<QVReadBook> book_;
  // Holds the last value the viewer passed to setAutorotate. It starts false, so a later true can
  // only come from the end of an opening.
  bool autorotate_ = false;
};

using PicturesViewerTest = ViewerFixture<pf::testing::UiTest>;
using PicturesViewerPictureTest = ViewerFixture<pf::testing::UiPangoTest>;

// Follows one opening and closing step by step with a real picture, found by a tap in the sample
// book, instead of a drawn one.
TEST_F(PicturesViewerPictureTest, TheSampleBooksPictureGrowsOutOfItsRectangleAndShrinksBack) {
  if (!pictures_sample::installPageStyle()) GTEST_SKIP() << "no Chinese face installed";
  const auto tap = pictures_sample::findPictureTap(QV_SOURCE_DIR "/resources/books/lunyu.epub");
  ASSERT_TRUE(tap) << "no picture in the sample book";
  const auto result = tap->kernel->clickOnPage_atPoint(tap->page, tap->point);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->images().size(), 1u);
  const Size imageSize = result->images()[0]->size();
  const Rect onPage = result->bounds();
  ASSERT_GT(onPage.width(), 0);

  // The viewer is opened directly here because open() advances a whole second, and the first and
  // middle frames of the growth would be gone.
  auto viewer = QVPicturesViewController::openFromController_clickResult_readBook(
      host_, result, book_, [this](bool on) { autorotate_ = on; });
  ASSERT_NE(viewer, nullptr);
  auto v = viewer->view();
  // The first frame shows the picture's rectangle; the model is at the end.
  EXPECT_EQ(v->layer()->presentationLayer()->frame(), onPage);
  EXPECT_EQ(v->frame(), host_->view()->bounds());
  EXPECT_EQ(v->superview(), host_->view().get());
  EXPECT_EQ(viewer->backgroundMask()->superview(), host_->view().get());
  // Halfway, at 0.2 s, the width only has to lie strictly between the rectangle on the page and
  // the full 320. That proves an animation is running without tying the test to its timing curve.
  advance(QVPicturesViewController::kOpenDuration / 2);
  const Rect half = v->layer()->presentationLayer()->frame();
  EXPECT_GT(half.width(), onPage.width());
  EXPECT_LT(half.width(), 320);
  // The extra 0.01 s takes the clock past the end of the growth so that the presentation has
  // happened, yet stays well inside the 0.1 s panel delay. A larger step could miss the moment
  // when the panel is still fully opaque.
  advance(QVPicturesViewController::kOpenDuration / 2 + 0.01);
  // Grown: presented from the host, which may now turn.
  EXPECT_EQ(viewer->presentingViewController(), host_.get());
  EXPECT_TRUE(autorotate_);
  EXPECT_EQ(topController(), viewer);
  // The panel shows at once, then settles at 0.75 after a short delay.
  EXPECT_EQ(viewer->panel()->layer()->presentationLayer()->opacity(), 1);
  advance(1);
  EXPECT_DOUBLE_EQ(viewer->panel()->layer()->presentationLayer()->opacity(),
                   QVPicturesViewController::kPanelAlpha);
  EXPECT_EQ(viewer->descriptionTextView()->text().utf8(), result->text());

  // A small picture shows at 1.3 times its size, centred.
  auto picture = viewer->scrollView()->currentView();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->image(), result->images()[0]);
  // This holds only while the sample picture is small enough that 1.3 times its size still fits
  // the screen; a larger one would be fitted instead.
  EXPECT_NEAR(picture->bounds().width(), imageSize.width * 1.3, 1e-6);
  EXPECT_NEAR(picture->frame().minX(), (320 - imageSize.width * 1.3) / 2, 1e-6);
  EXPECT_FALSE(saveSnapshot(*window(), "sample picture").empty());
  {
    auto image = pf::ui::snapshot(*window());
    ASSERT_NE(image, nullptr);
    const Rect shown = qv_picture::frameIn(*picture, *window());
    EXPECT_GT(qv_picture::contrastIn(image, shown), qv_picture::kMinContrast) << "the book's picture shows";
  }

  tapToClose();
  EXPECT_EQ(v->superview(), nullptr);
  EXPECT_EQ(viewer->backgroundMask()->superview(), nullptr);
  EXPECT_EQ(viewer->presentingViewController(), nullptr);
  EXPECT_FALSE(autorotate_);
  // Closing must drop the pictures as well as the views, or the shared viewer would keep them
  // until the next opening.
  EXPECT_FALSE(viewer->images().has_value());
  EXPECT_TRUE(viewer->scrollView()->imageViews().empty());
}

TEST_F(PicturesViewerPictureTest, AZoomedPictureWithItsCaption) {
  auto viewer = open(click(Size{200, 140}, makeRect(40, 200, 120, 84), QVClickResult::kBodyPicture,
                           "杏坛：孔子讲学之处，坛边环植杏树。"));
  auto picture = viewer->scrollView()->currentView();
  ASSERT_NE(picture, nullptr);
  // The 200 x 140 picture is shown at 260 x 182, so a zoom of 1.5 makes it 390 x 273, wider than
  // the 320 points of the screen.
  viewer->scrollView()->setZoomScale(1.5);
  advance(1);
  // 260 x 182 shown 1.5 times: wider than the screen, still centred down it.
  EXPECT_NEAR(picture->frame().height(), 273, 1e-6);
  EXPECT_NEAR(picture->frame().minY(), (568 - 273) / 2.0, 1e-6);
  EXPECT_FALSE(saveSnapshot(*window(), "zoomed").empty());
  // Zoomed past the screen's width: the stripes reach both edges, and the
  // dark mask lies above the picture.
  {
    auto image = pf::ui::snapshot(*window());
    ASSERT_NE(image, nullptr);
    const double top = (568 - 273) / 2.0;
    // Two strips 8 points wide, starting at 0 and 312, touch the left and right edges of the
    // screen.
    for (double x : {0.0, 312.0}) {
      EXPECT_GT(qv_picture::pixelsNear(image, makeRect(x, top + 10, 8, 100), kDarkStripe, 12), 100u) << x;
    }
    // The picture's top is at 147.5, so this area runs from y = 60 down to 127.5 and leaves 20
    // points clear above the picture.
    const Rect above = makeRect(0, 60, 320, top - 80);
    EXPECT_EQ(qv_picture::pixelsNear(image, above, kDarkStripe, 12), 0u);
    EXPECT_EQ(qv_picture::pixelsNear(image, above, kLightStripe, 12), 0u);
    // pixelAt takes pixels, so the point (160, 127.5) is multiplied by the snapshot's scale first.
    EXPECT_LT(qv_picture::luma(image->pixelAt(int(160 * image->scale()), int((top - 20) * image->scale()))), 60);
  }
  viewer->scrollView()->setZoomScale(1);
  advance(1);
  EXPECT_NEAR(picture->frame().minX(), (320 - 260) / 2.0, 1e-6);
  EXPECT_FALSE(saveSnapshot(*window(), "caption").empty());
  // At 1.3 times: both blues inside the picture's place, none beside it, and
  // the caption's text shows.
  {
    auto image = pf::ui::snapshot(*window());
    ASSERT_NE(image, nullptr);
    const Rect shown = qv_picture::frameIn(*picture, *window());
    const Rect upper = makeRect(shown.minX(), shown.minY(), shown.width(), shown.height() / 2);
    // The area is converted to pixels, hence the scale squared, to compare with pixel counts. The
    // stripes are equally wide, so each blue should cover about half; asking for a quarter leaves
    // room for blended stripe edges.
    const double area = upper.width() * upper.height() * image->scale() * image->scale();
    EXPECT_GT(double(qv_picture::pixelsNear(image, upper, kDarkStripe, 12)), area / 4);
    EXPECT_GT(double(qv_picture::pixelsNear(image, upper, kLightStripe, 12)), area / 4);
    // The picture starts at x = 30, so this strip covers 0 to 28; the 2 points left out keep a
    // softened edge from counting as a stripe.
    EXPECT_EQ(qv_picture::pixelsNear(image, makeRect(0, shown.minY(), shown.minX() - 2, shown.height() / 2),
                                     kDarkStripe, 12),
              0u);
    const Rect caption = qv_picture::frameIn(*viewer->descriptionTextView(), *window());
    EXPECT_GT(qv_picture::contrastIn(image, caption), qv_picture::kMinContrast) << "the caption shows";
  }
  EXPECT_EQ(viewer->descriptionTextView()->text().utf8(), "杏坛：孔子讲学之处，坛边环植杏树。");
}

TEST_F(PicturesViewerTest, PicturesAreShownAtOnePointThreeTimesOrFitted) {
  struct Case {
    const char* name;
    Size image;
    Size shown;
  };
  // A picture is shown at 1.3 times its size if that fits 320 x 568, else it is scaled to fit. 240
  // x 400 gives 312 x 520 and stays; 600 x 300 would be 780 wide, so it becomes 320 x 160. 100 x
  // 500 would be 130 x 650, where the height alone is too much, so it is scaled by 568 / 500 =
  // 1.136 to 113.6 x 568.
  const Case cases[] = {
      {"small", {100, 50}, {130, 65}},
      {"just fits", {240, 400}, {312, 520}},
      {"wide", {600, 300}, {320, 160}},
      {"tall", {200, 800}, {142, 568}},
      {"too high once enlarged", {100, 500}, {113.6, 568}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto viewer = open(click(c.image, makeRect(10, 10, 50, 50)));
    auto picture = viewer->scrollView()->currentView();
    ASSERT_NE(picture, nullptr);
    EXPECT_NEAR(picture->bounds().width(), c.shown.width, 1e-6);
    EXPECT_NEAR(picture->bounds().height(), c.shown.height, 1e-6);
    // Centred in the zoom view.
    EXPECT_NEAR(picture->frame().minX(), (320 - c.shown.width) / 2, 1e-6);
    EXPECT_NEAR(picture->frame().minY(), (568 - c.shown.height) / 2, 1e-6);
    // Each case closes the shared viewer so that the next one starts from a fresh opening.
    tapToClose();
  }
}

TEST_F(PicturesViewerTest, DoubleTapsZoomInAndBackAndNeverClose) {
  auto viewer = open(click(Size{200, 120}, makeRect(60, 100, 200, 120)));
  auto zoom = viewer->scrollView();
  // The expected scale is the maximum of 2.0, not the 2.5 of kDoubleTapZoomStep, which lies beyond
  // it.
  doubleTap(pf::Point{160, 284});
  advance(1);
  EXPECT_DOUBLE_EQ(zoom->zoomScale(), 2.0);
  EXPECT_EQ(viewer->panel()->alpha(), 0);
  // The zoom is now at its maximum, and from there a double tap goes back to 1 instead of further
  // in.
  doubleTap(pf::Point{160, 284});
  advance(1);
  EXPECT_DOUBLE_EQ(zoom->zoomScale(), 1.0);
  EXPECT_DOUBLE_EQ(viewer->panel()->alpha(), QVPicturesViewController::kPanelAlpha);
  // Still being presented shows that neither double tap was also taken as the single tap that
  // closes the viewer.
  EXPECT_EQ(viewer->presentingViewController(), host_.get());
  ASSERT_TRUE(viewer->images().has_value());
  EXPECT_EQ(viewer->images()->size(), 1u);

  // A tap while a tip shows is not taken; once it has gone the tap closes.
  viewer->showTips("稍候");
  tap(pf::Point{40, 40});
  advance(0.5);
  EXPECT_EQ(viewer->presentingViewController(), host_.get());
  // Three seconds outlast the tip, after which the same tap is accepted again.
  advance(3);
  tapToClose();
  EXPECT_EQ(viewer->presentingViewController(), nullptr);
}

TEST_F(PicturesViewerTest, ThePanelFadesWithZoomAndReturnsAfterATurn) {
  auto viewer = open(click(Size{600, 300}, makeRect(10, 100, 300, 150)));
  auto zoom = viewer->scrollView();
  auto picture = zoom->currentView();
  ASSERT_NE(picture, nullptr);

  // Any wait after a change of zoom has to cover the panel's 0.4 s fade; the 0.5 s used here does.
  zoom->setZoomScale(1.5);
  advance(0.5);
  EXPECT_EQ(viewer->panel()->alpha(), 0);
  zoom->setZoomScale(1);
  advance(0.5);
  EXPECT_DOUBLE_EQ(viewer->panel()->alpha(), QVPicturesViewController::kPanelAlpha);

  // Turned at 1: the picture is fitted to the landscape screen.
  pf::Device::setOrientation(pf::DeviceOrientation::LandscapeRight);
  // Device and interface landscape names are mirrored: a device turned to its LandscapeRight shows
  // an interface in LandscapeLeft. Both are set, since the viewer follows the device's orientation
  // as well as the interface's rotation; the 4 below is the device value.
  ASSERT_TRUE(turnPresented(viewer, InterfaceOrientation::LandscapeLeft));
  EXPECT_EQ(viewer->lastDeviceOrientation(), 4);
  EXPECT_EQ(viewer->panel()->alpha(), 1);
  EXPECT_EQ(viewer->panel()->frame(), makeRect(0, 320 - 80, 568, 80));
  // On the 568 x 320 screen the 600 x 300 picture is limited by its width: 568 wide and 568 / 2 =
  // 284 high.
  EXPECT_NEAR(picture->bounds().width(), 568, 1e-6);
  EXPECT_NEAR(picture->bounds().height(), 284, 1e-6);
  // Layout is forced so that the frame read next is the centred one: (320 - 284) / 2 = 18.
  viewer->view()->layoutIfNeeded();
  EXPECT_NEAR(picture->frame().minY(), 18, 1e-6);

  // Turned while zoomed above 1: the zoom and the size stay.
  zoom->setZoomScale(1.5);
  advance(0.5);
  // At zoom 1 a turn back to portrait would refit the picture to 320 x 160. Keeping the bounds
  // from before the turn lets the test show that a zoomed picture is left alone.
  const Rect zoomed = picture->bounds();
  pf::Device::setOrientation(pf::DeviceOrientation::Portrait);
  ASSERT_TRUE(turnPresented(viewer, InterfaceOrientation::Portrait));
  EXPECT_DOUBLE_EQ(zoom->zoomScale(), 1.5);
  EXPECT_EQ(picture->bounds(), zoomed);
  // The zoom had faded the panel out, and the turn brings it back fully opaque even though the
  // picture is still zoomed.
  EXPECT_EQ(viewer->panel()->alpha(), 1);
  EXPECT_EQ(viewer->panel()->frame(), makeRect(0, 568 - 80, 320, 80));
}

TEST_F(PicturesViewerTest, ASecondOpeningShowsOnlyItsOwnPicture) {
  auto first = click(Size{100, 100}, makeRect(10, 10, 100, 100));
  auto second = click(Size{80, 40}, makeRect(20, 300, 80, 40), QVClickResult::kBodyPicture, "第二幅");
  auto viewer = open(first);
  tapToClose();
  EXPECT_EQ(open(second), viewer);  // one viewer for the whole run
  ASSERT_EQ(viewer->scrollView()->imageViews().size(), 1u);
  EXPECT_EQ(viewer->scrollView()->currentView()->image(), second->images()[0]);
  size_t pictures = 0;
  // Counts the real subviews, not the imageViews list, so a view left behind by the first opening
  // is found even if the list has forgotten it. The scroll indicators are skipped because they can
  // be image views with images of their own.
  for (const auto& sub : viewer->scrollView()->subviews()) {
    pictures += pf::cast<pf::ui::ImageView>(sub) && pf::cast<pf::ui::ImageView>(sub)->image() &&
                sub != viewer->scrollView()->horizontalScrollIndicator() &&
                sub != viewer->scrollView()->verticalScrollIndicator();
  }
  EXPECT_EQ(pictures, 1u);
  EXPECT_EQ(viewer->descriptionTextView()->text().utf8(), "第二幅");
}

TEST_F(PicturesViewerTest, SharingSendsTheBookAndThePictureAsAReadPicture) {
  auto result = click(Size{100, 60}, makeRect(10, 10, 100, 60));
  auto viewer = open(result);
  auto share = std::make_shared<QVStandInShareService>();
  qvSetShareService(share);
  viewer->shareButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  ASSERT_EQ(share->calls.size(), 1u);
  const auto& args = share->calls[0].arguments;
  ASSERT_EQ(args.size(), 3u);
  const pf::Dictionary* sent = args[0].dictionary();
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->get("bookName").stringValue().utf8(), "论语");
  EXPECT_EQ(sent->get("productId").stringValue().utf8(), "10086");
  EXPECT_EQ(sent->get("bookDesc").stringValue().utf8(), book_->desc().utf8());
  // The content is the picture's caption, which click() leaves empty unless a text is given.
  EXPECT_EQ(sent->get("content").stringValue().utf8(), "");
  EXPECT_EQ(sent->get("shareImage").object(), result->images()[0]);
  EXPECT_EQ(args[1].object(), viewer);
  EXPECT_EQ(args[2].intValue(), QVPicturesViewController::kShareSourcePicture);

  // Without a picture the rest still goes, without "shareImage".
  tapToClose();
  // This result has bounds to grow from but no picture, caption or type, which takes the share
  // through its path without an image.
  auto empty = pf::make<QVClickResult>();
  empty->setBounds(makeRect(10, 10, 50, 50));
  open(empty);
  viewer->shareButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  ASSERT_EQ(share->calls.size(), 2u);
  EXPECT_TRUE(share->calls[1].arguments[0].dictionary()->get("shareImage").isNil());
}

TEST_F(PicturesViewerTest, SavingTellsWhatTheAlbumAnswered) {
  struct Case {
    const char* name;
    bool refuses;
    bool withPicture;
    const char* tip;
    size_t saved;
  };
  // A refusing album and a missing picture must end in the same failure tip, and neither may add a
  // file. The last column is the number of files a case adds.
  const Case cases[] = {
      {"accepted", false, true, QVPicturesViewController::kSavedTip, 1},
      {"refused", true, true, QVPicturesViewController::kSaveFailedTip, 0},
      {"no picture", false, false, QVPicturesViewController::kSaveFailedTip, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The setting belongs to the whole album, not to one viewer, so each case sets it anew. The
    // last case sets it to false, which leaves the album accepting writes for tests that run
    // later.
    pf::ui::SavedPhotosAlbum::setRefusesWrites(c.refuses);
    // Saved files add up across the cases, so only the difference from this count is checked.
    const size_t before = pf::ui::SavedPhotosAlbum::savedFiles().size();
    auto result = click(Size{100, 60}, makeRect(10, 10, 100, 60));
    if (!c.withPicture) result->setImages({});
    auto viewer = open(result);
    viewer->downloadButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
    settle();
    EXPECT_TRUE(viewer->isShowingTip());
    EXPECT_EQ(viewer->hud()->caption().utf8(), c.tip);
    EXPECT_EQ(pf::ui::SavedPhotosAlbum::savedFiles().size(), before + c.saved);
    // The closing tap is refused while the tip shows; without this wait the viewer would still be
    // open when the next case starts.
    advance(3);
    tapToClose();
  }
}

}  // namespace
