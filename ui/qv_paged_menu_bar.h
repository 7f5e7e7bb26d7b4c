// QVPagedMenuBar: a panel that slides up from the bottom of the key window
// over a dimmed background, showing a grid of QVPagedMenuBarItem squares (a
// picture with its title under it), six to a page, under the title "分享到".
// Tapping an item sends the item's action to its target; tapping the dimmed
// area dismisses the bar. Main thread only.
//
//   auto bar = QVPagedMenuBar::menuBar();
//   bar->setItems({QVPagedMenuBarItem::itemWithTitle_target_image_action(
//       "微博", screen, picture, pf::ui::Action(&Screen::shareToWeibo))});
//   bar->show();
#pragma once

#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/indicators.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

class QVPagedMenuBar;

class QVPagedMenuBarDelegate {
 public:
  virtual ~QVPagedMenuBarDelegate() = default;
  virtual void menuBarWillDismiss(QVPagedMenuBar& bar) {}
};

// One square of the bar: a clear control that sends the item's action to its
// target (held weakly) when a touch lifts inside it.
class QVPagedMenuBarItem : public pf::Object {
 public:
  std::string className() const override { return "QVPagedMenuBarItem"; }
  bool initWithTitle_target_image_action(const pf::String& title, const pf::Ref<pf::Object>& target,
                                         const pf::Ref<pf::gfx::Image>& image,
                                         const pf::ui::Action& action);
  static pf::Ref<QVPagedMenuBarItem> itemWithTitle_target_image_action(
      const pf::String& title, const pf::Ref<pf::Object>& target,
      const pf::Ref<pf::gfx::Image>& image, const pf::ui::Action& action) {
    return pf::make<QVPagedMenuBarItem>(&QVPagedMenuBarItem::initWithTitle_target_image_action,
                                        title, target, image, action);
  }

  // The side of a square: a third of the screen's width less 40 points.
  static double squareSide();

  const pf::String& title() const { return title_; }
  const pf::Ref<pf::gfx::Image>& image() const { return image_; }
  pf::Ref<pf::Object> target() const { return target_.lock(); }
  const pf::ui::Action& action() const { return action_; }
  double sizeValue() const { return sizeValue_; }
  const pf::Ref<pf::ui::Control>& containView() const { return containView_; }
  const pf::Ref<pf::ui::ImageView>& imageView() const { return imageView_; }
  const pf::Ref<pf::ui::Label>& titleLabel() const { return titleLabel_; }
  // An extra button for the square; the item never makes one itself.
  const pf::Ref<pf::ui::View>& ibutton() const { return ibutton_; }
  void setIbutton(const pf::Ref<pf::ui::View>& button) { ibutton_ = button; }

 private:
  void touchEnded();

  pf::String title_;
  pf::Ref<pf::gfx::Image> image_;
  pf::Weak<pf::Object> target_;
  pf::ui::Action action_;
  double sizeValue_ = 0;
  pf::Ref<pf::ui::Control> containView_;
  pf::Ref<pf::ui::ImageView> imageView_;
  pf::Ref<pf::ui::Label> titleLabel_;
  pf::Ref<pf::ui::View> ibutton_;
};

class QVPagedMenuBar : public pf::ui::View, public pf::ui::ScrollViewDelegate {
 public:
  static constexpr int kItemsPerPage = 6;
  static constexpr double kSlideDuration = 0.3;
  static constexpr double kPageControlHeight = 20;
  static constexpr double kTitleHeight = 40;

  std::string className() const override { return "QVPagedMenuBar"; }
  // The application frame's width and half its height, no items.
  bool init() override;
  bool initWithFrame(const pf::Rect& frame) override;
  bool initWithFrame_items(const pf::Rect& frame,
                           const std::vector<pf::Ref<QVPagedMenuBarItem>>& items);
  static pf::Ref<QVPagedMenuBar> menuBar() { return pf::make<QVPagedMenuBar>(&QVPagedMenuBar::init); }

  const std::vector<pf::Ref<QVPagedMenuBarItem>>& items() const { return items_; }
  void setItems(const std::vector<pf::Ref<QVPagedMenuBarItem>>& items);
  const pf::Ref<QVPagedMenuBarItem>& selectedItem() const { return selectedItem_; }
  void setSelectedItem(const pf::Ref<QVPagedMenuBarItem>& item) { selectedItem_ = item; }
  pf::Weak<QVPagedMenuBarDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVPagedMenuBarDelegate>& delegate) { delegate_ = delegate; }
  const pf::Ref<pf::gfx::Color>& tintColor() const { return tintColor_; }
  void setTintColor(const pf::Ref<pf::gfx::Color>& color);

  int numberOfPages() const { return pages_; }
  const pf::Ref<pf::ui::PageControl>& pageControl() const { return pageControl_; }
  const pf::Ref<pf::ui::ScrollView>& scrollView() const { return scrollView_; }
  const pf::Ref<pf::ui::Label>& titleLabel() const { return titleLabel_; }
  // The dimmed background while the bar is shown (null otherwise), and the
  // clear area on it whose tap dismisses the bar.
  const pf::Ref<pf::ui::View>& dimView() const { return dimView_; }
  const pf::Ref<pf::ui::Control>& tapArea() const { return tapArea_; }

  // Slides the bar in at the bottom of the key window; nothing when it is
  // already there.
  void show();
  void dismiss();

  void scrollViewDidScroll(pf::ui::ScrollView& scrollView) override;

 private:
  void initCommonUI();
  void resetSubViewsLayout();
  void updatePageDots();
  void pageChanged();

  std::vector<pf::Ref<QVPagedMenuBarItem>> items_;
  pf::Ref<QVPagedMenuBarItem> selectedItem_;
  pf::Weak<QVPagedMenuBarDelegate> delegate_;
  pf::Ref<pf::gfx::Color> tintColor_;
  int pages_ = 0;
  pf::Size fullSize_;
  pf::Size halfSize_;
  pf::Ref<pf::ui::ImageView> backgroundImageView_;
  pf::Ref<pf::ui::Label> titleLabel_;
  pf::Ref<pf::ui::PageControl> pageControl_;
  pf::Ref<pf::ui::ScrollView> scrollView_;
  std::vector<pf::Ref<pf::ui::View>> pageViews_;
  pf::Ref<pf::ui::View> dimView_;
  pf::Ref<pf::ui::View> dimInnerView_;
  pf::Ref<pf::ui::Control> tapArea_;
  bool dismissing_ = false;
};
