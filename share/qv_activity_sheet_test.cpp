/*
 * Shows real sheets in a 320 x 568 window, moves the clock past the slide, then measures frames,
 * reads pixels or taps. The fixture's show does the first steps and hands the sheet a weak
 * reference to a Recorder, which turns delegate calls into texts. Comparing its whole list checks
 * which calls came, in what order and how many. Frames of buttons and labels are relative to the
 * panel, so taps go through middle to reach window points.
 */
#include "share/qv_activity_sheet.h"

#include <gtest/gtest.h>

#include "platform/gfx/color.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"

namespace {

using pf::makeRect;

// The index is part of the text, so a call for the wrong button fails the comparison just as a
// missing or repeated call does.
class Recorder : public QVActivitySheetDelegate {
 public:
  void didClickOnImageIndex(int64_t index) override { events.push_back("image " + std::to_string(index)); }
  void didClickOnCancelButton() override { events.push_back("cancel"); }
  std::vector<std::string> events;
};

const std::vector<pf::String> kCaptions = {"新浪微博", "腾讯微博", "微信好友", "微信朋友圈", "QQ好友", "QQ空间"};
const std::vector<std::string> kImages = {"IPHONE_SHARE_SINA",    "IPHONE_SHARE_TENCENT", "IPHONE_SHARE_WEIXIN",
                                          "IPHONE_SHARE_FRIENDS", "IPHONE_SHARE_QQ",      "IPHONE_SHARE_QQSPACE"};

class ActivitySheetTest : public pf::testing::UiTest {
 protected:
  pf::Ref<QVActivitySheet> show(std::optional<pf::String> title, std::optional<pf::String> cancel,
                                std::optional<std::vector<pf::String>> captions,
                                std::optional<std::vector<std::string>> images) {
    auto sheet = QVActivitySheet::sheetWithTitle_delegate_cancelButtonTitle_ShareButtonTitles_withShareButtonImagesName(
        title, pf::Weak<QVActivitySheetDelegate>(recorder_), cancel, captions, images);
    sheet->showInView(nullptr);
    // After the full slide the panel is at rest, so frames and tap points are final.
    advance(QVActivitySheet::kSlideDuration);
    return sheet;
  }
  pf::Ref<QVActivitySheet> shareSheet() { return show(pf::String("分享到"), pf::String("取消"), kCaptions, kImages); }
  // The middle of a view of the panel, in window points.
  static pf::Point middle(const QVActivitySheet& sheet, const pf::ui::View& view) {
    // The panel's origin is added because the view's frame is relative to it. With a 295 high
    // panel its top is at 273, so the first button's middle is (42.5 + 25, 273 + 65 + 25) = (67.5,
    // 363).
    const pf::Rect panel = sheet.backGroundView()->frame();
    const pf::Rect f = view.frame();
    return {panel.minX() + f.minX() + f.width() / 2, panel.minY() + f.minY() + f.height() / 2};
  }
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(ActivitySheetTest, TheShareControllersSheetLaysOutTwoRowsOfThreeOverACancelButton) {
  auto sheet = shareSheet();
  ASSERT_EQ(sheet->superview(), window().get());
  EXPECT_EQ(sheet->frame(), makeRect(0, 0, 320, 568));
  ASSERT_EQ(sheet->shareButtons().size(), 6u);
  const double xs[] = {42.5, 135, 227.5};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // The title block takes 65 and a row 85, which puts the second row at 150.
    const double y = i < 3 ? 65 : 150;
    EXPECT_EQ(sheet->shareButtons()[i]->frame(), makeRect(xs[i % 3], y, 50, 50));
    EXPECT_EQ(sheet->shareButtons()[i]->tag(), static_cast<int64_t>(i));
    EXPECT_EQ(sheet->shareLabels()[i]->frame(), makeRect(xs[i % 3], y + 50, 50, 20));
    EXPECT_EQ(sheet->shareLabels()[i]->text(), kCaptions[i]);
  }
  EXPECT_EQ(sheet->titleLabel()->frame(), makeRect(30, 15, 260, 35));
  // Two rows under the title end at 65 + 170 = 235; the button's 40 and the 20 below it make the
  // 295 checked next.
  EXPECT_EQ(sheet->cancelButton()->frame(), makeRect(40, 235, 240, 40));
  EXPECT_EQ(sheet->cancelButton()->tag(), 6);
  EXPECT_DOUBLE_EQ(sheet->QVActivitySheetHeight(), 295);
  EXPECT_EQ(sheet->backGroundView()->frame(), makeRect(0, 568 - 295, 320, 295));
  EXPECT_TRUE(sheet->shareButtons()[0]->backgroundImageForState(pf::ui::ControlStateNormal));
}

// The screen under the panel does not show through it: over dark text and
// over a white page its margin is the same grey.
TEST_F(ActivitySheetTest, NothingUnderThePanelShowsThrough) {
  window()->setBackgroundColor(pf::gfx::Color::whiteColor());
  auto ink = pf::ui::View::viewWithFrame(makeRect(0, 500, 320, 30));
  ink->setBackgroundColor(pf::gfx::Color::blackColor());
  window()->addSubview(ink);
  auto sheet = shareSheet();
  const auto image = pf::ui::snapshot(*window());
  ASSERT_NE(image, nullptr);
  const double scale = image->scale();
  // Points are scaled to pixels, and the mask drops the alpha byte so that only the colour is
  // compared.
  auto at = [&](double x, double y) { return image->pixelAt(int(x * scale), int(y * scale)) & 0xFFFFFF; };
  // At x = 10 no view of the panel is hit, since they start at 30 or further right. The dark band
  // covers y 500 to 530, so 515 is over it and 480 is not. 0x1A is the 26 of the panel's colour.
  EXPECT_EQ(at(10, 515), 0x1A1A1Au) << "over the dark text";
  EXPECT_EQ(at(10, 480), 0x1A1A1Au) << "over the white page";
}

TEST_F(ActivitySheetTest, PanelHeightFollowsTheParts) {
  // Each height is the sum of the parts present. Seven pictures need three rows: 65 + 3 * 85 = 320
  // for the top of the cancel button, plus 60 makes 380. The seventh starts row 3, at y 65 + 170 =
  // 235 in the first column.
  struct Case {
    const char* name;
    bool title;
    bool cancel;
    size_t images;
    double height;
    pf::Rect cancelFrame;
    pf::Rect lastButton;
  } cases[] = {
      {"seven buttons make a third row", true, true, 7, 380, makeRect(40, 320, 240, 40), makeRect(42.5, 235, 50, 50)},
      {"cancel alone", false, true, 0, 80, makeRect(40, 20, 240, 40), {}},
      {"buttons without a title", false, true, 3, 85 + 35 + 60, makeRect(40, 120, 240, 40), makeRect(227.5, 35, 50, 50)},
      {"no cancel", true, false, 3, 65 + 85, {}, makeRect(227.5, 65, 50, 50)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With no images both lists are present but empty, which must lay out like missing ones.
    std::vector<std::string> images(c.images, "IPHONE_SHARE_QQ");
    std::vector<pf::String> captions(c.images, "QQ");
    auto sheet = show(c.title ? std::optional<pf::String>("分享到") : std::nullopt,
                      c.cancel ? std::optional<pf::String>("取消") : std::nullopt, captions, images);
    EXPECT_DOUBLE_EQ(sheet->QVActivitySheetHeight(), c.height);
    EXPECT_EQ(sheet->backGroundView()->frame(), makeRect(0, 568 - c.height, 320, c.height));
    if (c.cancel) { EXPECT_EQ(sheet->cancelButton()->frame(), c.cancelFrame); }
    if (c.images > 0) { EXPECT_EQ(sheet->shareButtons().back()->frame(), c.lastButton); }
    // Takes the sheet off the window so that the next case starts without it.
    sheet->removeFromSuperview();
  }
}

TEST_F(ActivitySheetTest, AButtonTellsItsIndexOnceAndTheSheetGoes) {
  auto sheet = shareSheet();
  // Worked out once, before the sheet moves, so both taps land on the same window point.
  const pf::Point qq = middle(*sheet, *sheet->shareButtons()[4]);
  tap(qq);
  tap(qq);  // while it slides away
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"image 4"}));
  advance(QVActivitySheet::kSlideDuration);
  EXPECT_EQ(sheet->superview(), nullptr);
}

TEST_F(ActivitySheetTest, CancelDimmedAreaAndPanelTaps) {
  {
    auto sheet = shareSheet();
    tap(middle(*sheet, *sheet->cancelButton()));
    advance(QVActivitySheet::kSlideDuration);
    EXPECT_EQ(sheet->superview(), nullptr);
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"cancel"}));
  }
  // Forgets the cancel of the first sheet, so the empty list expected below speaks for the second
  // sheet alone.
  recorder_->events.clear();
  {
    auto sheet = shareSheet();
    // Between the first two buttons of the panel: nothing.
    tap({120, 568 - 295 + 90});
    // x = 120 lies between the first button's end at 92.5 and the second's start at 135, and 90 is
    // inside the row's 65 to 115. Waiting a full slide gives a close started by mistake the time
    // to remove the sheet and fail the check.
    advance(QVActivitySheet::kSlideDuration);
    EXPECT_EQ(sheet->superview(), window().get());
    // Above the panel, on the dimmed layer: closed, no word.
    tap({160, 100});
    advance(QVActivitySheet::kSlideDuration);
    EXPECT_EQ(sheet->superview(), nullptr);
    EXPECT_TRUE(recorder_->events.empty());
  }
}

// Six pictures carry tags 0 to 5 and leave the counter at 6, so the last one also satisfies index
// + 1 == count. Only the cancel flag keeps it from being reported as cancel.
TEST_F(ActivitySheetTest, WithoutACancelButtonTheLastPictureButtonIsATargetLikeTheOthers) {
  auto sheet = show(pf::String("分享到"), std::nullopt, kCaptions, kImages);
  tap(middle(*sheet, *sheet->shareButtons()[5]));
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"image 5"}));
}

TEST_F(ActivitySheetTest, AButtonWithoutADelegateOnlyClosesTheSheet) {
  auto sheet = shareSheet();
  // The fixture holds the only lasting strong reference, so the delegate, alive when the sheet was
  // made, is gone at the tap.
  recorder_.reset();
  tap(middle(*sheet, *sheet->shareButtons()[0]));
  advance(QVActivitySheet::kSlideDuration);
  EXPECT_EQ(sheet->superview(), nullptr);
}

// Needs no window, hence no fixture. The pixel reads alpha, red, green, blue: FF, then 46 = 2E,
// 182 = B6 and 170 = AA.
TEST(ImageCustom, ImageWithColorIsOnePointOfTheColour) {
  auto image = UIImage_custom::imageWithColor(pf::gfx::Color::colorWithRed_green_blue_alpha(46 / 255.0, 182 / 255.0,
                                                                                           170 / 255.0, 1));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (pf::Size{1, 1}));
  EXPECT_EQ(image->pixelAt(0, 0), 0xFF2EB6AAu);
}

}  // namespace
