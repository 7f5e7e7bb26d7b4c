// Pictures of the placeholders and labels with real text, for a person to
// look at under snapshots/ in the build folder, each checked for what it
// shows.
#include <gtest/gtest.h>

#include <functional>

#include "foundation/qv_font.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "ui/qv_information_view.h"
#include "ui/qv_label.h"
#include "ui/qv_picture_checks.h"
#include "ui/qv_range_events_label.h"
#include "ui/qv_tip_views.h"

namespace {

using pf::makeRect;

class QVViewsPictureTest : public pf::testing::UiPangoTest {
 protected:
  // A white stage the size of a screen's content, in the key window.
  pf::Ref<pf::ui::View> stage() {
    auto v = pf::ui::View::viewWithFrame(makeRect(0, 0, 320, 460));
    v->setBackgroundColor(pf::gfx::Color::whiteColor());
    window()->addSubview(v);
    return v;
  }
  // Saves the picture for a person and answers it: every control and text
  // in it must show, and something besides them (the placeholder's picture).
  pf::Ref<pf::gfx::Image> save(pf::ui::View& view, const std::string& name) {
    view.layoutIfNeeded();
    EXPECT_FALSE(saveSnapshot(view, name).empty()) << name;
    auto image = pf::ui::snapshot(view);
    EXPECT_NE(image, nullptr);
    if (image) { EXPECT_TRUE(qv_picture::everyControlAndTextShows(image, view)) << name; }
    return image;
  }
  // Ink (anything not white) outside every label and control: the
  // placeholder's picture.
  static size_t inkBesideTheTexts(const pf::Ref<pf::gfx::Image>& image, pf::ui::View& root) {
    std::vector<pf::Rect> texts;
    std::function<void(const pf::ui::View&)> walk = [&](const pf::ui::View& v) {
      if (v.isHidden()) return;
      if (dynamic_cast<const pf::ui::Label*>(&v) || dynamic_cast<const pf::ui::Control*>(&v)) {
        texts.push_back(qv_picture::frameIn(v, root));
        return;
      }
      for (const auto& sub : v.subviews()) walk(*sub);
    };
    walk(root);
    size_t ink = 0;
    qv_picture::forPixels(image, root.bounds(), [&](int x, int y, uint32_t p) {
      const pf::Point at{x / image->scale(), y / image->scale()};
      for (const auto& r : texts) {
        if (at.x >= r.minX() && at.x < r.maxX() && at.y >= r.minY() && at.y < r.maxY()) return;
      }
      ink += qv_picture::luma(p) < 230;
    });
    return ink;
  }
};

TEST_F(QVViewsPictureTest, InformationKinds) {
  for (unsigned type : {1u, 3u, 4u, 8u, 11u}) {
    auto s = stage();
    auto v = QVInformationView::viewWithFrame(s->bounds());
    s->addSubview(v);
    if (type == 8) v->setButtonTitle(pf::String("去书城看看"));
    v->setInformationType(type);
    auto image = save(*s, "information_" + std::to_string(type));
    EXPECT_GT(inkBesideTheTexts(image, *s), 400u) << "the picture of type " << type;
    s->removeFromSuperview();
  }
}

TEST_F(QVViewsPictureTest, LoadingFailedKinds) {
  for (int type = 0; type <= 3; ++type) {
    auto s = stage();
    auto v = QVLoadingFailedView::viewWithFrame(s->bounds());
    s->addSubview(v);
    v->setErrorType(type);
    auto image = save(*s, "loading_failed_" + std::to_string(type));
    EXPECT_GT(inkBesideTheTexts(image, *s), 400u) << "the picture of kind " << type;
    s->removeFromSuperview();
  }
}

TEST_F(QVViewsPictureTest, GlobalTips) {
  for (int type : {0, 2, 4}) {
    auto s = stage();
    auto v = QVGlobalTipView::viewWithFrame(s->bounds());
    s->addSubview(v);
    v->setTipType(type);
    v->fixViewLayout();
    save(*s, "global_tip_" + std::to_string(type));
    s->removeFromSuperview();
  }
}

TEST_F(QVViewsPictureTest, LabelsWithSpacingAndTheCrossingLine) {
  auto s = stage();
  auto spaced = QVLabel::labelWithFrame(makeRect(20, 20, 280, 120));
  spaced->setFont(QVFont::systemFontOfSize(15));
  spaced->setNumberOfLines(0);
  spaced->setILineSpacing(8);
  spaced->setText("行距为八点的标签：一段较长的文字分成几行，行与行之间留出空隙，读起来更舒展。");
  s->addSubview(spaced);
  auto price = QVLabel::labelWithFrame(makeRect(20, 160, 200, 30));
  price->setFont(QVFont::systemFontOfSize(14));
  price->setTextColor(pf::gfx::Color::colorWithHex(0x969696));
  price->setText("原价：12.00元");
  price->setLineColor(pf::gfx::Color::colorWithHex(0x969696));
  price->setLabelLine(true);
  s->addSubview(price);
  auto image = save(*s, "labels");
  // Three lines or more, spaced wider than the font alone sets them (about
  // eight points between the glyphs of two lines) by the extra eight.
  const auto bands = qv_picture::inkBands(image, qv_picture::frameIn(*spaced, *s), 0xffffff);
  ASSERT_GE(bands.size(), 3u);
  for (size_t i = 1; i < bands.size(); ++i) EXPECT_GE(bands[i].first - bands[i - 1].second, 12) << "gap " << i;
  // The crossing line: one row of grey across most of the price's text.
  const pf::Rect f = qv_picture::frameIn(*price, *s);
  const double textWidth = price->sizeThatFits(pf::Size{f.width(), f.height()}).width;
  size_t longest = 0;
  for (int y = static_cast<int>(f.minY() * 2); y < static_cast<int>(f.maxY() * 2); ++y) {
    size_t run = 0;
    for (int x = static_cast<int>(f.minX() * 2); x < static_cast<int>(f.maxX() * 2); ++x) {
      run = qv_picture::luma(image->pixelAt(x, y)) < 200 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  EXPECT_GT(static_cast<double>(longest), 0.8 * textWidth * 2) << "the line through 原价";
}

TEST_F(QVViewsPictureTest, RangeLabelWithAHighlightedWord) {
  auto s = stage();
  s->setBackgroundColor(pf::gfx::Color::colorWithHex(0x404040));
  auto label = QVRangeEventsLabel::labelWithFrame(makeRect(20, 20, 280, 30));
  label->setFont(QVFont::systemFontOfSize(15));
  label->setText("作者：张三,李四");
  label->setEventWordsArray(std::vector<pf::String>{"张三", "李四"});
  s->addSubview(label);
  pf::ui::snapshot(*label);  // draws once, so the label knows its lines
  ASSERT_FALSE(label->lineRects().empty());
  const auto line = label->lineRects().front();
  // Somewhere on 李四, the second word: from the right end of the line.
  pf::testing::Finger finger(*window(), {20 + line.maxX() - 18, 20 + line.minY() + line.height() / 2});
  EXPECT_EQ(label->touchedRange(), (pf::gfx::TextRange{8, 2}));
  save(*s, "range_label_highlight");
  finger.lift();
}

}  // namespace
