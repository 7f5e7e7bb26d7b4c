// Pictures of the placeholders and labels with real text, for a person to
// look at under snapshots/ in the build folder.
#include <gtest/gtest.h>

#include "foundation/qv_font.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"
#include "ui/qv_information_view.h"
#include "ui/qv_label.h"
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
  void save(pf::ui::View& view, const std::string& name) {
    view.layoutIfNeeded();
    EXPECT_FALSE(saveSnapshot(view, name).empty()) << name;
  }
};

TEST_F(QVViewsPictureTest, InformationKinds) {
  for (unsigned type : {1u, 3u, 4u, 8u, 11u}) {
    auto s = stage();
    auto v = QVInformationView::viewWithFrame(s->bounds());
    s->addSubview(v);
    if (type == 8) v->setButtonTitle(pf::String("去书城看看"));
    v->setInformationType(type);
    save(*s, "information_" + std::to_string(type));
    s->removeFromSuperview();
  }
}

TEST_F(QVViewsPictureTest, LoadingFailedKinds) {
  for (int type = 0; type <= 3; ++type) {
    auto s = stage();
    auto v = QVLoadingFailedView::viewWithFrame(s->bounds());
    s->addSubview(v);
    v->setErrorType(type);
    save(*s, "loading_failed_" + std::to_string(type));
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
  save(*s, "labels");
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
