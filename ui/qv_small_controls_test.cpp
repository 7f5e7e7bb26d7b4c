// The small controls: segments, check box, bar buttons, bordered views, the
// tab badge, the community's colours and the label factory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/layer.h"
#include "platform/ui/render.h"
#include "ui/qv_book_reviews_superscript.h"
#include "ui/qv_book_reviews_ui_property.h"
#include "ui/qv_border_view.h"
#include "ui/qv_check_box.h"
#include "ui/qv_navigation_bar_button.h"
#include "ui/qv_segment_view.h"
#include "ui/uilabel_extension.h"

namespace {

using pf::makeRect;
using pf::gfx::Color;
using pf::ui::ControlStateDisabled;
using pf::ui::ControlStateHighlighted;
using pf::ui::ControlStateNormal;

// Two colours are the same when their components are.
bool same(const pf::Ref<Color>& a, const pf::Ref<Color>& b) {
  // Two nulls count as the same and a null never equals a colour; past this line both can be
  // dereferenced.
  if (!a || !b) return !a && !b;
  return a->description() == b->description();
}

// The same picture: same size and the same pixels.
bool samePicture(const pf::Ref<pf::gfx::Image>& a, const pf::Ref<pf::gfx::Image>& b) {
  if (!a || !b) return !a && !b;
  // The sizes are compared first because the loops run over a's size and read b at the same
  // places.
  if (a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight()) return false;
  for (int y = 0; y < a->pixelHeight(); ++y) {
    for (int x = 0; x < a->pixelWidth(); ++x) {
      if (a->pixelAt(x, y) != b->pixelAt(x, y)) return false;
    }
  }
  return true;
}

// Keeps the reported indexes in order, so a test can check how many taps got through as well as
// which segments they hit.
class SegmentListener : public QVSegmentViewDelegate {
 public:
  void segmentView_didClickSegmentIndex(QVSegmentView&, long index) override { indexes.push_back(index); }
  std::vector<long> indexes;
};

class QVSmallControlsTest : public pf::testing::UiTest {
 protected:
  void tapCentre(const pf::ui::View& view) {
    // The frame is in the superview's coordinates and has to be converted before tapping. Segment
    // 2 of a row at (10, 100) with segments of 100 x 30 goes from (200, 0) to (210, 100), so the
    // tap lands at (260, 115). The view must have a superview.
    const pf::Rect f = view.superview()->convertRect_toView(view.frame(), nullptr);
    tap(pf::Point{f.minX() + f.width() / 2, f.minY() + f.height() / 2});
  }
};

// -- Segments.

TEST_F(QVSmallControlsTest, SegmentsShareTheWidthAndTakeTheirColours) {
  auto plain = QVSegmentView::segmentViewWithFrame(makeRect(10, 20, 300, 30), 3);
  ASSERT_EQ(plain->subviews().size(), 3u);
  for (long i = 0; i < 3; ++i) {
    auto b = plain->segmentButton(i);
    ASSERT_TRUE(b) << i;
    // Button frames are in the row's own coordinates, so the row's origin of (10, 20) plays no
    // part: 300 / 3 puts them at x 0, 100 and 200.
    EXPECT_EQ(b->frame(), makeRect(100.0 * i, 0, 100, 30)) << i;
    EXPECT_EQ(b->tag(), 10 + i);
    EXPECT_TRUE(same(b->backgroundColor(), Color::whiteColor()));
    EXPECT_TRUE(same(b->titleColorForState(ControlStateNormal), Color::colorWithHex(0x0000ff)));
  }
  EXPECT_TRUE(plain->clipsToBounds());
  EXPECT_TRUE(same(plain->selectedColor(), Color::blackColor()));
  EXPECT_TRUE(same(plain->selectedTitleColor(), Color::colorWithHex(0xff0000)));
  // The border depends on the colour passed in, not on the one stored: selectedColor() is black
  // here and there is still no border.
  EXPECT_EQ(plain->layer()->borderWidth(), 0);
  // With three segments 3 is the first index past the end, and -1 the first before the start.
  EXPECT_FALSE(plain->segmentButton(3));
  EXPECT_FALSE(plain->segmentButton(-1));

  const auto green = Color::colorWithHex(0x2eb6aa);
  auto bordered = QVSegmentView::segmentViewWithFrame(makeRect(0, 0, 200, 30), 2, Color::whiteColor(),
                                                      green, Color::blackColor(), Color::whiteColor());
  EXPECT_EQ(bordered->layer()->borderWidth(), 0.8);
  EXPECT_EQ(bordered->layer()->cornerRadius(), 4);
  EXPECT_TRUE(same(bordered->layer()->borderColor(), green));

  // The plain initialiser never calls initButtonView and leaves the count at 0.
  auto empty = pf::make<QVSegmentView>(&QVSegmentView::initWithFrame, makeRect(0, 0, 100, 30));
  EXPECT_TRUE(empty->subviews().empty());
}

TEST_F(QVSmallControlsTest, TapsMoveTheSelectedLookButNotTheSelectedIndex) {
  const auto green = Color::colorWithHex(0x2eb6aa);
  auto v = QVSegmentView::segmentViewWithFrame(makeRect(10, 100, 300, 30), 3, Color::whiteColor(),
                                               green, Color::blackColor(), Color::whiteColor());
  // The view holds its delegate weakly, so this local is what keeps the listener alive while the
  // taps are made.
  auto listener = std::make_shared<SegmentListener>();
  v->setDelegate(listener);
  window()->addSubview(v);
  // Looks at all three things the selected look sets. The title colour is read from the normal
  // state, which is where the look writes it even though the button is disabled.
  auto isSelected = [&](long i) {
    auto b = v->segmentButton(i);
    return !b->isEnabled() && same(b->backgroundColor(), green) &&
           same(b->titleColorForState(ControlStateNormal), Color::whiteColor());
  };
  auto isNormal = [&](long i) {
    auto b = v->segmentButton(i);
    return b->isEnabled() && same(b->backgroundColor(), Color::whiteColor()) &&
           same(b->titleColorForState(ControlStateNormal), Color::blackColor());
  };

  v->setSelectedIndex(1);
  EXPECT_TRUE(isSelected(1));
  // Painting by index does not fill selectedButton_, so the next tap has to find segment 1 through
  // selectedIndex_.
  EXPECT_FALSE(v->selectedButton());
  tapCentre(*v->segmentButton(2));
  EXPECT_EQ(listener->indexes, (std::vector<long>{2}));
  EXPECT_TRUE(isNormal(1));
  EXPECT_TRUE(isSelected(2));
  EXPECT_EQ(v->selectedButton(), v->segmentButton(2));
  EXPECT_EQ(v->selectedIndex(), 1) << "taps leave the owner's index";

  tapCentre(*v->segmentButton(2));  // disabled while selected
  EXPECT_EQ(listener->indexes.size(), 1u);
  // The remembered button is now segment 2, so that is the one cleared; the stored index, still 1,
  // is no longer consulted.
  tapCentre(*v->segmentButton(0));
  EXPECT_EQ(listener->indexes, (std::vector<long>{2, 0}));
  EXPECT_TRUE(isNormal(2));
  EXPECT_TRUE(isSelected(0));

  // Setting the index only paints: two settings leave two selected looks.
  auto twice = QVSegmentView::segmentViewWithFrame(makeRect(0, 0, 300, 30), 3, nullptr, green);
  twice->setSelectedIndex(0);
  twice->setSelectedIndex(2);
  // The first segment stays disabled, because setSelectedIndex never calls applyNormalLook.
  EXPECT_FALSE(twice->segmentButton(0)->isEnabled());
  EXPECT_FALSE(twice->segmentButton(2)->isEnabled());
  twice->setSelectedIndex(7);  // no such segment: only stored
  EXPECT_EQ(twice->selectedIndex(), 7);
}

TEST_F(QVSmallControlsTest, TitlesAndFontGoToEverySegment) {
  auto v = QVSegmentView::segmentViewWithFrame(makeRect(0, 0, 300, 30), 3);
  v->setTitleArray({pf::String("已购"), pf::String("借阅"), pf::String("赠送")});
  EXPECT_EQ(v->segmentButton(2)->titleForState(ControlStateNormal), pf::String("赠送"));
  // Fewer titles than segments: the rest are left untitled, nothing is read
  // past the titles given.
  v->setTitleArray({pf::String("全部")});
  // The three titles set before make this a real check: segments 1 and 2 have to lose theirs, not
  // merely start without one.
  EXPECT_EQ(v->segmentButton(0)->titleForState(ControlStateNormal), pf::String("全部"));
  EXPECT_TRUE(v->segmentButton(1)->titleForState(ControlStateNormal).isEmpty());
  EXPECT_TRUE(v->segmentButton(2)->titleForState(ControlStateNormal).isEmpty());
  v->setTitleFont(QVFont::systemFontOfSize(13));
  for (long i = 0; i < 3; ++i) EXPECT_EQ(v->segmentButton(i)->titleLabel()->font()->pointSize(), 13);
}

// -- Check box.

TEST_F(QVSmallControlsTest, CheckBoxPartsAndLook) {
  auto box = QVCheckBox::checkBoxWithFrame(makeRect(20, 200, 200, 39));
  EXPECT_FALSE(box->isChecked());
  // The icon is centred in the height, (39 - 19) / 2 = 10. The label below starts at x 29 and
  // takes the rest of the width, 200 - 29 = 171.
  EXPECT_EQ(box->iconView()->frame(), makeRect(0, 10, 19, 19));
  // Flexible margins above and below keep the icon centred when the box changes height.
  EXPECT_EQ(box->iconView()->autoresizingMask(), unsigned(pf::ui::ViewAutoresizingFlexibleTopMargin |
                                                          pf::ui::ViewAutoresizingFlexibleBottomMargin));
  EXPECT_EQ(box->textLabel()->frame(), makeRect(29, 0, 171, 39));
  EXPECT_EQ(box->textLabel()->font()->pointSize(), 14);
  const auto light = Color::colorWithRed_green_blue_alpha(150 / 255.0, 150 / 255.0, 150 / 255.0, 1);
  const auto dark = Color::colorWithRed_green_blue_alpha(100 / 255.0, 100 / 255.0, 100 / 255.0, 1);
  EXPECT_TRUE(same(box->uncheckedTextColor(), light));
  EXPECT_TRUE(same(box->checkedTextColor(), dark)) << "system 7 and later";
  // Needed before the comparisons, since samePicture calls two nulls the same and would pass if
  // neither picture had loaded.
  ASSERT_TRUE(box->checkedImage());
  EXPECT_TRUE(samePicture(box->checkedImage(), QVUtility::getImage("CHECKBOX_CHECKED_IOS7")));
  EXPECT_TRUE(samePicture(box->uncheckedImage(), QVUtility::getImage("CHECKBOX_UNCHECKED_IOS7")));
  // Without this, two keys that led to one picture would satisfy both checks above.
  EXPECT_FALSE(samePicture(box->checkedImage(), box->uncheckedImage()));

  box->setText(pf::String("同步到云书架"));
  EXPECT_EQ(box->textLabel()->text(), pf::String("同步到云书架"));
  window()->addSubview(box);
  box->layoutIfNeeded();
  // Compares the image objects themselves, not their pixels: the icon shows the very image the box
  // holds.
  EXPECT_EQ(box->iconView()->image(), box->uncheckedImage());

  // A tap turns it over; the look follows at the next layout pass.
  tap({40, 219});
  // The tap falls at (20, 19) inside the box, just past the icon's right edge at 19, so it need
  // not hit the icon itself.
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(box->needsLayout());
  EXPECT_EQ(box->iconView()->image(), box->uncheckedImage());
  box->layoutIfNeeded();
  EXPECT_EQ(box->iconView()->image(), box->checkedImage());
  EXPECT_TRUE(same(box->textLabel()->textColor(), dark));
  tap({40, 219});
  box->layoutIfNeeded();
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(box->iconView()->image(), box->uncheckedImage());
  EXPECT_TRUE(same(box->textLabel()->textColor(), light));

  // The layout pass above is what makes the next check meaningful: with no layout pending, a set
  // flag could only come from this call.
  box->setChecked(false);  // no change: no layout asked for
  EXPECT_FALSE(box->needsLayout());
}

// -- Bar buttons.

TEST_F(QVSmallControlsTest, BarButtonStyles) {
  const auto property = QVBookReviewsUIProperty::shareProperty();
  // A null field means that the style is expected to have no such picture or title.
  struct Case {
    unsigned style;
    const char* picture;      // key of the normal picture
    const char* highlighted;  // key of the highlighted picture
    const char* title;
  };
  // Styles 0 and 12 lie just outside the known range 1 to 11 and must leave the button without
  // picture or title.
  const Case cases[] = {
      {1, "QV_NAVI_BACK", nullptr, nullptr},
      {2, nullptr, nullptr, "返回"},
      {3, nullptr, nullptr, "提交"},
      {4, "QV_NAVI_WRITE_BOOKREVIEWS", nullptr, nullptr},
      {5, "QV_NAVI_SEARCH_GREEN", nullptr, nullptr},
      {6, "QV_NAVI_BACK_WHITE", nullptr, nullptr},
      {7, "QV_NAVI_SEARCH_WHITE", nullptr, nullptr},
      {8, "IPHONE_MESSAGE_WHITE", nullptr, nullptr},
      {9, "IPHONE_SETINT_WHITE", nullptr, nullptr},
      {10, "IPHONE_SHARE_WHITE", nullptr, nullptr},
      {11, "IPHONE_STORE_SEARCH_NEW", "IPHONE_STORE_SEARCH_GREEN", nullptr},
      {0, nullptr, nullptr, nullptr},
      {12, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto b = QVNavigationBarButton::buttonWithFrame(makeRect(0, 0, 44, 44), c.style);
    EXPECT_EQ(b->style(), c.style);
    EXPECT_EQ(b->navigationBarButtonWidth(), 44);
    EXPECT_EQ(b->imageSize(), (pf::Size{20, 20}));
    EXPECT_FALSE(b->backgroundImageForState(ControlStateNormal)) << c.style;
    if (c.picture) {
      // Stops here when the picture is missing, since a null on both sides would count as a match
      // below.
      ASSERT_TRUE(b->imageForState(ControlStateNormal)) << c.style;
      EXPECT_TRUE(samePicture(b->imageForState(ControlStateNormal), QVUtility::imageNamed(c.picture)))
          << c.style;
    } else {
      EXPECT_FALSE(b->imageForState(ControlStateNormal)) << c.style;
    }
    if (c.highlighted) {
      EXPECT_TRUE(samePicture(b->imageForState(ControlStateHighlighted), QVUtility::imageNamed(c.highlighted)));
      // Also has to differ from the normal picture, so a highlighted state that merely showed the
      // normal one would fail.
      EXPECT_FALSE(samePicture(b->imageForState(ControlStateHighlighted), b->imageForState(ControlStateNormal)));
    }
    // A style without a title is compared with the empty string.
    EXPECT_EQ(b->titleForState(ControlStateNormal), pf::String(c.title ? c.title : "")) << c.style;
  }
  auto backText = QVNavigationBarButton::buttonWithFrame(makeRect(0, 0, 44, 44), 2);
  EXPECT_TRUE(same(backText->titleColorForState(ControlStateNormal), Color::colorWithHex(0x2e8273)));
  auto submit = QVNavigationBarButton::buttonWithFrame(makeRect(0, 0, 44, 44), 3);
  EXPECT_TRUE(same(submit->titleColorForState(ControlStateNormal), Color::whiteColor()));
  // Style 3 is the only one here checked for a disabled title colour, which comes from the shared
  // colours rather than from a fixed value.
  EXPECT_TRUE(same(submit->titleColorForState(ControlStateDisabled), property->iQVDisableColor()));
  EXPECT_EQ(submit->titleLabel()->font()->pointSize(), 16);

  // Plain creation is the back button; the same style again changes nothing.
  auto back = pf::make<QVNavigationBarButton>(&QVNavigationBarButton::initWithFrame, makeRect(0, 0, 44, 44));
  EXPECT_EQ(back->style(), 1u);
  ASSERT_TRUE(back->imageForState(ControlStateNormal));
  // Taking the picture away by hand makes a repeated style visible: if setStyle(1) did its work
  // again, the picture would come back.
  back->setImage_forState(nullptr, ControlStateNormal);
  back->setStyle(1);
  EXPECT_FALSE(back->imageForState(ControlStateNormal));
  // A style that differs from the current one is applied, and the picture returns.
  back->setStyle(6);
  EXPECT_TRUE(samePicture(back->imageForState(ControlStateNormal), QVUtility::imageNamed("QV_NAVI_BACK_WHITE")));
}

TEST_F(QVSmallControlsTest, TheCommunitysColoursAreShared) {
  auto property = QVBookReviewsUIProperty::shareProperty();
  // Compares the objects, not their colours: both calls must hand out the same one.
  EXPECT_EQ(property, QVBookReviewsUIProperty::shareProperty());
  EXPECT_TRUE(same(property->iQVDefaultColor(), Color::colorWithHex(0x2e8273)));
  EXPECT_TRUE(same(property->iQVDisableColor(), Color::colorWithHex(0x949494)));
}

// -- Bordered views.

TEST_F(QVSmallControlsTest, BorderedViewsShowHalfTheirBorder) {
  auto plain = QVBorderView::viewWithFrame(makeRect(0, 0, 40, 40));
  EXPECT_EQ(plain->cornerRadius(), 4);
  EXPECT_EQ(plain->borderWidth(), 2);
  EXPECT_TRUE(same(plain->borderColor(), Color::blackColor()));
  EXPECT_TRUE(same(plain->innerColor(), Color::clearColor()));
  auto button = QVBorderButton::buttonWithFrame(makeRect(0, 0, 40, 40));
  EXPECT_EQ(button->cornerRadius(), 4);
  EXPECT_TRUE(same(button->borderColor(), Color::blackColor()));

  auto stage = pf::ui::View::viewWithFrame(makeRect(0, 0, 100, 60));
  stage->setBackgroundColor(Color::whiteColor());
  window()->addSubview(stage);
  // A radius of 0 keeps the edges straight, and the wide border of 8 leaves several pixels to
  // probe on either side of its visible edge.
  auto view = pf::make<QVBorderView>(&QVBorderView::initWithFrame_cornerRadius_borderWidth,
                                     makeRect(0, 0, 40, 40), 0.0, 8.0);
  auto shaped = pf::make<QVBorderButton>(&QVBorderButton::initWithFrame_cornerRadius_borderWidth,
                                         makeRect(50, 0, 40, 40), 0.0, 8.0);
  // Created with a radius and a width, the views have no colours, unlike the black and clear
  // defaults above.
  EXPECT_FALSE(view->borderColor());
  EXPECT_FALSE(shaped->innerColor());
  EXPECT_EQ(shaped->borderWidth(), 8);
  stage->addSubview(view);
  stage->addSubview(shaped);
  auto picture = pf::ui::snapshot(*stage);
  ASSERT_TRUE(picture);
  // Pixels hold alpha, red, green and blue from the top byte down, so opaque red is 0xFFFF0000 and
  // opaque blue 0xFF0000FF.
  const uint32_t white = 0xFFFFFFFF;
  // Pixel (2, 40) is the point (1, 20), at the left edge halfway down, where a border would show.
  // The stage's white comes through instead.
  EXPECT_EQ(picture->pixelAt(2, 40), white) << "no border without a border colour";

  const auto red = Color::colorWithHex(0xff0000);
  const auto blue = Color::colorWithHex(0x0000ff);
  view->setBorderColor(red);
  view->setInnerColor(blue);
  shaped->setBorderColor(red);
  shaped->setInnerColor(blue);
  // The earlier picture was taken before the colours were set, so a new one is needed.
  picture = pf::ui::snapshot(*stage);
  // Scale 2: an 8-point border shows 4 points, 8 pixels.
  for (int left : {0, 100}) {
    // A left of 0 probes the view and 100 the button, whose x of 50 points is pixel 100.
    EXPECT_EQ(picture->pixelAt(left + 2, 40), 0xFFFF0000u) << left;
    EXPECT_EQ(picture->pixelAt(left + 6, 40), 0xFFFF0000u) << left;
    // The visible border covers pixels 0 to 7, so 2 and 6 are red and 10 is already inside. A
    // border drawn at its full 8 points would reach pixel 15 and turn this one red.
    EXPECT_EQ(picture->pixelAt(left + 10, 40), 0xFF0000FFu) << left << ": the inner half only";
    EXPECT_EQ(picture->pixelAt(left + 40, 40), 0xFF0000FFu) << left;
  }
}

// -- Badge.

TEST_F(QVSmallControlsTest, BadgeSizesItselfFromItsCount) {
  // Fixed metrics: a digit or a plus sign of the 10-point font is 5 points wide.
  auto badge = QVBookReviewsSuperscript::superscript();
  EXPECT_EQ(badge->superscriptStyle(), 2u);
  EXPECT_EQ(badge->clientSize(), (pf::Size{20, 20}));
  EXPECT_EQ(badge->font()->pointSize(), 10);
  EXPECT_TRUE(same(badge->iBGColor(), Color::colorWithRed_green_blue_alpha(253 / 255.0, 89 / 255.0, 93 / 255.0, 1)));
  EXPECT_TRUE(same(badge->iWordColor(), Color::whiteColor()));
  // A new badge stays hidden until it is given a count other than 0.
  EXPECT_TRUE(badge->isHidden());
  badge->setILeftTop({40, 3});
  struct Case {
    unsigned value;
    bool hidden;
    const char* text;
    double width;
  };
  // The widths fit the text plus 8 points, never less than the base width of 20: "99" needs 10 + 8
  // = 18 and stays at 20, "99+" needs 15 + 8 = 23. A count of 0 hides the badge but still sets its
  // text and frame.
  const Case cases[] = {{7, false, "7", 20},    {99, false, "99", 20}, {100, false, "99+", 23},
                        {4000, false, "99+", 23}, {0, true, "0", 20},   {5, false, "5", 20}};
  for (const auto& c : cases) {
    // One badge runs through the cases in order, so it must shrink from 23 back to 20 and reappear
    // for 5 after being hidden for 0.
    badge->setISuperscriptValue(c.value);
    EXPECT_EQ(badge->isHidden(), c.hidden) << c.value;
    EXPECT_EQ(badge->stringValue(), pf::String(c.text)) << c.value;
    EXPECT_EQ(badge->frame(), makeRect(40, 3, c.width, 20)) << c.value;
  }
  // A wider base leaves room for three characters.
  badge->setClientSize({30, 20});
  badge->setISuperscriptValue(150);
  // "99+" needs 23 points, which fits in the base of 30, so the badge does not grow.
  EXPECT_EQ(badge->frame(), makeRect(40, 3, 30, 20));

  // The left-top point moves the badge at once; colours wait for a count.
  badge->setILeftTop({10, 1});
  EXPECT_EQ(badge->frame(), makeRect(10, 1, 30, 20));
  badge->setClientSize({20, 20});
  // A new base size waits for the next count; until then the frame keeps its width of 30.
  EXPECT_EQ(badge->frame(), makeRect(10, 1, 30, 20));

  // The dot: 9 x 9, whatever the count; a number afterwards is 20 high again.
  badge->setSuperscriptStyle(1);
  badge->setISuperscriptValue(1);
  EXPECT_EQ(badge->frame(), makeRect(10, 1, 9, 9));
  // The dot replaces the base size too, not just the frame, so the 20 x 20 set earlier is gone.
  EXPECT_EQ(badge->clientSize(), (pf::Size{9, 9}));
  badge->setISuperscriptValue(0);
  EXPECT_TRUE(badge->isHidden());
  badge->setISuperscriptValue(1);
  // The style is changed while the base size is still 9 x 9, so the number has to bring back its
  // own 20 x 20.
  badge->setSuperscriptStyle(QVBookReviewsSuperscript::kStyleNumber);
  badge->setISuperscriptValue(12);
  EXPECT_EQ(badge->stringValue(), pf::String("12"));
  EXPECT_EQ(badge->frame(), makeRect(10, 1, 20, 20));
  badge->setISuperscriptValue(100);
  // Growing for a third character works again after the dot, from the restored base of 20.
  EXPECT_EQ(badge->frame(), makeRect(10, 1, 23, 20));
}

TEST_F(QVSmallControlsTest, ClearLabelInTheApplicationFont) {
  auto label = UILabel_Extension::labelClearBackgroundColorFontSize(13);
  // The label is made without a size, so whoever uses it has to set the frame.
  EXPECT_EQ(label->frame(), pf::Rect{});
  // The name is compared with what QVFont gives rather than with a fixed one, so the test holds
  // whichever face the application uses.
  EXPECT_EQ(label->font()->fontName(), QVFont::systemFontOfSize(13)->fontName());
  EXPECT_EQ(label->font()->pointSize(), 13);
  EXPECT_TRUE(same(label->backgroundColor(), Color::clearColor()));
}

}  // namespace
