// The sliding page container: which pages stand where after each push,
// what moves and casts a shadow meanwhile, and pushes that come while a
// slide still runs.
#include "reviews/qv_book_reviews_controller_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/testing/ui_test.h"
#include "platform/ui/layer.h"

namespace {

using pf::ui::View;
using pf::ui::ViewController;

constexpr double kWidth = 320;
constexpr double kHeight = 400;

class ControllerManagerTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    container_ = View::viewWithFrame(pf::makeRect(0, 64, kWidth, kHeight));
    container_->setClipsToBounds(true);
    window()->addSubview(container_);
    for (int i = 1; i <= 3; ++i) pages_[i] = pf::make<ViewController>();
    manager_ = pf::make<QVBookReviewsControllerManager>(&QVBookReviewsControllerManager::initWithContainer,
                                                        container_);
    ASSERT_TRUE(manager_);
  }

  void push(uint32_t index) { manager_->pushController_withIndex(pages_[index], index); }
  std::string path() const {
    std::string text;
    for (uint32_t index : manager_->controllerPath()) {
      text.append(text.empty() ? "" : " ").append(std::to_string(index));
    }
    return text;
  }
  // "index:x" of each page whose view is in the container, bottom first;
  // `shown` reads what is on screen now rather than where it is going.
  std::string places(bool shown = false) const {
    std::string text;
    for (const auto& view : container_->subviews()) {
      for (int i = 1; i <= 3; ++i) {
        if (!pages_[i]->isViewLoaded() || pages_[i]->view() != view) continue;
        const pf::Rect frame = shown ? view->layer()->presentationLayer()->frame() : view->frame();
        EXPECT_EQ(frame.size, (pf::Size{kWidth, kHeight})) << i;
        EXPECT_EQ(frame.origin.y, 0) << i;
        text.append(text.empty() ? "" : " ").append(std::to_string(i)).append(":").append(
            std::to_string(std::lround(frame.origin.x)));
      }
    }
    return text;
  }
  // The pages casting a shadow.
  std::string shaded() const {
    std::string text;
    for (int i = 1; i <= 3; ++i) {
      if (!pages_[i]->isViewLoaded()) continue;
      const auto& layer = *pages_[i]->view()->layer();
      if (layer.shadowOpacity() == 0) continue;
      EXPECT_EQ(layer.shadowOpacity(), QVBookReviewsControllerManager::kShadowOpacity);
      EXPECT_EQ(layer.shadowOffset(), QVBookReviewsControllerManager::kShadowOffset);
      EXPECT_EQ(layer.shadowColor(), manager_->shadowColor());
      text.append(text.empty() ? "" : " ").append(std::to_string(i));
    }
    return text;
  }
  // Where the sliding pages stand half way.
  std::string halfWay() {
    advance(QVBookReviewsControllerManager::kSlideSeconds / 2);
    return places(true);
  }
  void finishSlide() { advance(QVBookReviewsControllerManager::kSlideSeconds + 0.05); }

  pf::Ref<View> container_;
  pf::Ref<ViewController> pages_[4];
  pf::Ref<QVBookReviewsControllerManager> manager_;
};

TEST_F(ControllerManagerTest, PagesSlideInAndOutByTheirNumbers) {
  EXPECT_FALSE(container_->clipsToBounds()) << "a page sliding in shows beside the container";
  struct Step {
    uint32_t push;
    const char* path;
    const char* halfWay;  // on screen half way through the slide ("" when none)
    const char* shaded;   // meanwhile
    const char* after;    // where every page stands once it is over
  };
  const Step steps[] = {
      // The first page is shown at once.
      {1, "1", "", "", "1:0"},
      // 3 over 1 slides in from the right.
      {3, "1 3", "1:0 3:160", "3", "1:0 3:0"},
      // 2 goes under 3, which slides out.
      {2, "1 2", "1:0 2:0 3:160", "3", "1:0 2:0 3:320"},
      {3, "1 2 3", "1:0 2:0 3:160", "3", "1:0 2:0 3:0"},
      // Back to 1: both slide out together, and stay off the right edge.
      {1, "1", "1:0 2:160 3:160", "2 3", "1:0 2:320 3:320"},
      // The page in front again: nothing moves.
      {1, "1", "", "", "1:0 2:320 3:320"},
      {2, "1 2", "1:0 3:320 2:160", "2", "1:0 3:320 2:0"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("push " + std::to_string(step.push) + " to " + step.path);
    push(step.push);
    EXPECT_EQ(path(), step.path) << "at once, before the slide ends";
    EXPECT_EQ(manager_->controllers().at(step.push), pages_[step.push]);
    EXPECT_EQ(manager_->isSliding(), *step.halfWay != '\0');
    if (manager_->isSliding()) {
      EXPECT_EQ(shaded(), step.shaded);
      EXPECT_EQ(halfWay(), step.halfWay);
    }
    finishSlide();
    EXPECT_FALSE(manager_->isSliding());
    EXPECT_EQ(places(), step.after);
    EXPECT_EQ(places(true), step.after);
    EXPECT_EQ(shaded(), "");
  }
}

TEST_F(ControllerManagerTest, APushDuringASlideEndsItWhereItWasGoing) {
  push(1);
  push(3);
  advance(0.1);
  // 2 comes while 3 still slides in: 3 turns round from where it should
  // have arrived, and goes out.
  push(2);
  EXPECT_EQ(path(), "1 2");
  EXPECT_EQ(places(true), "1:0 2:0 3:0") << "the slide in ended at once";
  EXPECT_EQ(shaded(), "3");
  finishSlide();
  EXPECT_EQ(places(true), "1:0 2:0 3:320");
  EXPECT_EQ(shaded(), "");

  // 3 slides in over 2; half way through, 1 asks to come back.
  push(3);
  advance(0.1);
  push(1);
  EXPECT_EQ(path(), "1");
  EXPECT_EQ(shaded(), "2 3");
  finishSlide();
  EXPECT_EQ(places(true), "1:0 2:320 3:320");
  EXPECT_EQ(shaded(), "");

  // An earlier slide's end does not cut short the one that replaced it.
  push(2);
  advance(0.2);
  push(3);
  EXPECT_EQ(places(true), "1:0 2:0 3:320");
  EXPECT_EQ(shaded(), "3");
  advance(0.15);  // past the end of 2's slide, half way through 3's
  EXPECT_TRUE(manager_->isSliding());
  EXPECT_EQ(shaded(), "3");
  EXPECT_EQ(places(true), "1:0 2:0 3:160");
  finishSlide();
  EXPECT_EQ(places(true), "1:0 2:0 3:0");
  EXPECT_EQ(shaded(), "");
}

TEST_F(ControllerManagerTest, APageBelowAllStackedOnesGoesUnderThemInOrder) {
  // Started from 2: 1 is put in its place at the bottom, never above 2.
  push(2);
  push(3);
  finishSlide();
  push(1);
  EXPECT_EQ(path(), "1");
  finishSlide();
  EXPECT_EQ(places(), "1:0 2:320 3:320");
  push(2);
  finishSlide();
  EXPECT_EQ(path(), "1 2");
  EXPECT_EQ(places(true), "1:0 3:320 2:0");

  // A page is given once per number; a nil one is refused.
  manager_->pushController_withIndex(nullptr, 3);
  EXPECT_EQ(path(), "1 2");
  EXPECT_EQ(manager_->controllers().at(3), pages_[3]);
}

}  // namespace
