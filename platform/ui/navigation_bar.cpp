/*
 * Keeps the views of a navigation bar in step with the item on top of its stack. Setters on an
 * item store the value and, where it alters what shows, reach the bar through the weak bar_
 * pointer and itemChanged(). That runs rebuild(), which takes the shown views out, adds those of
 * the top item and asks for layout; layoutSubviews() then gives them frames. The two walk the same
 * item lists in the same order, so a view skipped in one must be skipped in the other.
 */
#include "platform/ui/navigation_bar.h"

#include <algorithm>

#include "platform/gfx/font.h"

namespace pf::ui {

namespace {

// The most the background may rise above the bar, however far down the bar sits.
constexpr double kStatusBarRoom = 20;

Ref<gfx::Color> defaultTint() { return gfx::Color::colorWithHex(0x007AFF); }

// Width a made button takes: its content, at least a finger's width.
double buttonWidth(Button& button) {
  // Content narrower than 44 is widened: a title measuring 30 gives 44, one measuring 70 stays 70.
  return std::max(button.sizeThatFits(Size{200, NavigationBar::kHeight}).width, 44.0);
}

}  // namespace

// ---------------------------------------------------------------------------
// BarButtonItem

bool BarButtonItem::initWithTitle_style_target_action(const String& title,
                                                      BarButtonItemStyle style,
                                                      const Ref<Object>& target,
                                                      const Action& action) {
  title_ = title;
  style_ = style;
  target_ = target;
  action_ = action;
  return true;
}

bool BarButtonItem::initWithImage_style_target_action(const Ref<gfx::Image>& image,
                                                      BarButtonItemStyle style,
                                                      const Ref<Object>& target,
                                                      const Action& action) {
  // The title stays empty here, so the made button carries the image with an empty title.
  image_ = image;
  style_ = style;
  target_ = target;
  action_ = action;
  return true;
}

bool BarButtonItem::initWithCustomView(const Ref<View>& view) {
  // The item has no target or action in this form; barView() hands the view over as it is and taps
  // are the view's own matter.
  customView_ = view;
  return true;
}

bool BarButtonItem::initWithBarButtonSystemItem_target_action(BarButtonSystemItem item,
                                                              const Ref<Object>& target,
                                                              const Action& action) {
  system_ = item;
  target_ = target;
  action_ = action;
  // The kind becomes an ordinary title and style here, so barView() needs no case of its own for
  // Done or Add. Done and Save get the Done style; the others keep Plain.
  switch (item) {
    case BarButtonSystemItem::Done: title_ = "Done"; style_ = BarButtonItemStyle::Done; break;
    case BarButtonSystemItem::Cancel: title_ = "Cancel"; break;
    case BarButtonSystemItem::Edit: title_ = "Edit"; break;
    case BarButtonSystemItem::Save: title_ = "Save"; style_ = BarButtonItemStyle::Done; break;
    case BarButtonSystemItem::Add: title_ = "+"; break;
    // Spaces get no title; system_ alone marks them, and barView() returns null for them.
    case BarButtonSystemItem::FlexibleSpace:
    case BarButtonSystemItem::FixedSpace: break;
  }
  return true;
}

Ref<BarButtonItem> BarButtonItem::itemWithTitle(const String& title, const Ref<Object>& target,
                                                const Action& action) {
  return make<BarButtonItem>(&BarButtonItem::initWithTitle_style_target_action, title,
                             BarButtonItemStyle::Plain, target, action);
}

Ref<BarButtonItem> BarButtonItem::itemWithCustomView(const Ref<View>& view) {
  return make<BarButtonItem>(&BarButtonItem::initWithCustomView, view);
}

Ref<BarButtonItem> BarButtonItem::fixedSpace(double width) {
  auto item = make<BarButtonItem>(&BarButtonItem::initWithBarButtonSystemItem_target_action,
                                  BarButtonSystemItem::FixedSpace, nullptr, Action());
  // The item has no bar yet, so the change notice inside setWidth() goes nowhere.
  item->setWidth(width);
  return item;
}

bool BarButtonItem::isSpace() const {
  return system_ && (*system_ == BarButtonSystemItem::FixedSpace ||
                     *system_ == BarButtonSystemItem::FlexibleSpace);
}

void BarButtonItem::setTitle(const String& title) {
  title_ = title;
  // The button is made once and kept, so a new title has to be pushed into it; a button not made
  // yet reads title_ when barView() makes it.
  if (button_) button_->setTitle_forState(title, ControlStateNormal);
  changed();
}

void BarButtonItem::setCustomView(const Ref<View>& view) {
  // The bar remembers the views it shows in its own lists, so the rebuild can take the old view
  // out although the item has already let go of it.
  customView_ = view;
  changed();
}

void BarButtonItem::setWidth(double width) {
  width_ = width;
  changed();
}

void BarButtonItem::setEnabled(bool enabled) {
  enabled_ = enabled;
  // No rebuild is needed, as the same views stay in place. A custom view that is not a Control is
  // left as it is, and just the flag changes.
  if (button_) button_->setEnabled(enabled);
  if (auto control = cast<Control>(customView_)) control->setEnabled(enabled);
}

void BarButtonItem::changed() {
  // An item that no bar has shown, or whose bar is gone, has nothing to tell.
  if (auto bar = bar_.lock()) bar->itemChanged();
}

Ref<View> BarButtonItem::barView() {
  // A custom view wins over everything else the item holds, so the order of these checks matters.
  if (customView_) return customView_;
  if (isSpace()) return nullptr;
  if (!button_) {
    button_ = Button::buttonWithType(ButtonType::System);
    button_->setTitle_forState(title_, ControlStateNormal);
    if (image_) button_->setImage_forState(image_, ControlStateNormal);
    const double size = style_ == BarButtonItemStyle::Done ? 17 : 16;
    button_->titleLabel()->setFont(style_ == BarButtonItemStyle::Done
                                       ? gfx::Font::boldSystemFontOfSize(size)
                                       : gfx::Font::systemFontOfSize(size));
    button_->setEnabled(enabled_);
    // The button calls the item rather than the target itself, so target and action are read at
    // the tap and may be changed after the button is made.
    button_->addTarget_action_forControlEvents(self(), Action(&BarButtonItem::sendAction),
                                               ControlEventTouchUpInside);
  }
  return button_;
}

void BarButtonItem::sendAction() {
  if (!enabled_ || action_.isNull()) return;
  // The action may replace the bar's items and drop the last reference to this one; the local
  // reference keeps it alive until the call returns.
  Ref<Object> keep = self();
  ui::sendAction(action_, target_.lock(), this);
}

// ---------------------------------------------------------------------------
// NavigationItem

bool NavigationItem::initWithTitle(const String& title) {
  title_ = title;
  return true;
}

void NavigationItem::changed() {
  // An item below the top tells the bar too, since the back button takes its title from the item
  // just below.
  if (auto bar = bar_.lock()) bar->itemChanged();
}

void NavigationItem::setTitle(const String& title) {
  title_ = title;
  changed();
}

void NavigationItem::setTitleView(const Ref<View>& view) {
  // An item without a bar gets no rebuild, so the old title view is taken out here. Setting the
  // same view again leaves it in place.
  if (titleView_ && titleView_ != view && titleView_->superview() != nullptr) {
    titleView_->removeFromSuperview();
  }
  titleView_ = view;
  changed();
}

void NavigationItem::setLeftBarButtonItems(const std::vector<Ref<BarButtonItem>>& items) {
  left_ = items;
  changed();
}

void NavigationItem::setLeftBarButtonItem(const Ref<BarButtonItem>& item) {
  // A null item empties the side instead of putting a null into the list, which rebuild() would
  // dereference.
  setLeftBarButtonItems(item ? std::vector<Ref<BarButtonItem>>{item} : std::vector<Ref<BarButtonItem>>{});
}

void NavigationItem::setRightBarButtonItems(const std::vector<Ref<BarButtonItem>>& items) {
  right_ = items;
  changed();
}

void NavigationItem::setRightBarButtonItem(const Ref<BarButtonItem>& item) {
  setRightBarButtonItems(item ? std::vector<Ref<BarButtonItem>>{item} : std::vector<Ref<BarButtonItem>>{});
}

void NavigationItem::setHidesBackButton(bool hides) {
  hidesBackButton_ = hides;
  changed();
}

// ---------------------------------------------------------------------------
// NavigationBar

bool NavigationBar::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  tintColor_ = defaultTint();
  background_ = make<ImageView>(&ImageView::initWithFrame, Rect{});
  shadow_ = make<ImageView>(&ImageView::initWithFrame, Rect{});
  shadow_->setBackgroundColor(gfx::Color::colorWithWhite_alpha(0, 0.3));
  titleLabel_ = Label::labelWithFrame(Rect{});
  titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
  titleLabel_->setFont(gfx::Font::boldSystemFontOfSize(17));
  backButton_ = Button::buttonWithType(ButtonType::System);
  backButton_->titleLabel()->setFont(gfx::Font::systemFontOfSize(16));
  // Wired once, because rebuild() takes this same button out and puts it back rather than making
  // another.
  backButton_->addTarget_action_forControlEvents(self(), Action(&NavigationBar::backTapped),
                                                 ControlEventTouchUpInside);
  // The background goes in first so that it lies beneath everything added later.
  addSubview(background_);
  addSubview(shadow_);
  addSubview(titleLabel_);
  // Runs through setBarTintColor(), which gives the background its first colour and alpha, so
  // background_ must exist by now.
  setTranslucent(true);
  return true;
}

Ref<NavigationItem> NavigationBar::backItem() const {
  // With items A, B and C this gives B, at index 1; a stack of one or none has nothing to go back
  // to.
  return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void NavigationBar::setItems_animated(const std::vector<Ref<NavigationItem>>& items, bool) {
  // The old items let go before the new ones attach. In the other order, an item found in both
  // lists would end up without its bar.
  for (auto& item : items_) item->bar_.reset();
  items_ = items;
  for (auto& item : items_) item->bar_ = self<NavigationBar>();
  rebuild();
}

void NavigationBar::itemChanged() { rebuild(); }

void NavigationBar::setTranslucent(bool translucent) {
  translucent_ = translucent;
  // Setting the current colour again works out the alpha from the new flag and tells the look
  // observer.
  setBarTintColor(barTintColor_);
}

void NavigationBar::setBarTintColor(const Ref<gfx::Color>& color) {
  barTintColor_ = color;
  // The translucent bar lets a little of what lies under it through.
  background_->setBackgroundColor(color ? color : gfx::Color::colorWithHex(0xF7F7F7));
  // A background image makes the bar fully opaque even when it is marked translucent.
  background_->setAlpha(translucent_ && !backgroundImage_ ? 0.92 : 1);
  // Told last, because the observer may read the bar's new look back.
  if (lookObserver_) lookObserver_();
}

void NavigationBar::setTintColor(const Ref<gfx::Color>& color) {
  // Null brings the default back, so the tint is not null once the bar is set up. The rebuild
  // hands the new colour to the buttons.
  tintColor_ = color ? color : defaultTint();
  rebuild();
  if (lookObserver_) lookObserver_();
}

Ref<gfx::Image> NavigationBar::backgroundImageForBarMetrics(BarMetrics metrics) const {
  return metrics == BarMetrics::Default ? backgroundImage_ : nullptr;
}

void NavigationBar::setBackgroundImage_forBarMetrics(const Ref<gfx::Image>& image,
                                                     BarMetrics metrics) {
  // One image is stored, for the default metrics; a setting for other metrics is dropped, and
  // asking for it gives null.
  if (metrics != BarMetrics::Default) return;
  backgroundImage_ = image;
  background_->setImage(image);
  // Whether there is an image decides the alpha, so it is worked out again here.
  setBarTintColor(barTintColor_);
}

void NavigationBar::setShadowImage(const Ref<gfx::Image>& image) {
  shadowImage_ = image;
  shadow_->setImage(image);
  // With an image the hairline colour is cleared, or it would show through the transparent parts
  // of the picture.
  shadow_->setBackgroundColor(image ? gfx::Color::clearColor()
                                    : gfx::Color::colorWithWhite_alpha(0, 0.3));
  setNeedsLayout();
}

void NavigationBar::setTitleTextAttributes(const gfx::TextAttributes& attributes) {
  titleAttributes_ = attributes;
  rebuild();
}

std::vector<Ref<View>> NavigationBar::leftViews() const { return shownLeft_; }
std::vector<Ref<View>> NavigationBar::rightViews() const { return shownRight_; }

void NavigationBar::backTapped() {
  if (backAction_) backAction_();
}

void NavigationBar::rebuild() {
  // Everything shown before goes first, the back button included, as it sits in shownLeft_ too.
  // This lets rebuild() run any number of times without doubling a view.
  for (auto& v : shownLeft_) v->removeFromSuperview();
  for (auto& v : shownRight_) v->removeFromSuperview();
  shownLeft_.clear();
  shownRight_.clear();
  if (shownTitleView_) shownTitleView_->removeFromSuperview();
  shownTitleView_ = nullptr;
  // Hidden until a title is known to show, so that an empty stack or a title view leaves no old
  // text behind.
  titleLabel_->setHidden(true);
  const auto top = topItem();
  if (top) {
    if (top->titleView()) {
      shownTitleView_ = top->titleView();
      addSubview(shownTitleView_);
    } else {
      titleLabel_->setHidden(false);
      titleLabel_->setText(top->title());
      titleLabel_->setFont(titleAttributes_.font ? titleAttributes_.font
                                                 : gfx::Font::boldSystemFontOfSize(17));
      titleLabel_->setTextColor(titleAttributes_.foregroundColor ? titleAttributes_.foregroundColor
                                                                 : gfx::Color::blackColor());
    }
    const auto back = backItem();
    if (top->leftBarButtonItems().empty() && back && !top->hidesBackButton()) {
      String text = back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
      // Up to 8 characters are kept: "Settings" stays, while "Favourites", with 10, turns into
      // "Back", as does an empty title.
      if (text.isEmpty() || text.length() > 8) text = "Back";
      backButton_->setTitle_forState(String("\u2039 ") + text, ControlStateNormal);
      backButton_->setTintColor(tintColor_);
      addSubview(backButton_);
      shownLeft_.push_back(backButton_);
    }
    auto show = [&](const std::vector<Ref<BarButtonItem>>& items, std::vector<Ref<View>>& shown) {
      for (const auto& item : items) {
        // Set for spaces as well, before they are skipped, so that a later change of their width
        // reaches the bar.
        item->bar_ = self<NavigationBar>();
        auto v = item->barView();
        if (!v) continue;
        // Made buttons follow the bar's tint; a button the app supplied as a custom view keeps its
        // own.
        if (auto button = cast<Button>(v); button && !item->customView()) button->setTintColor(tintColor_);
        addSubview(v);
        shown.push_back(v);
      }
    };
    show(top->leftBarButtonItems(), shownLeft_);
    show(top->rightBarButtonItems(), shownRight_);
  }
  setNeedsLayout();
}

void NavigationBar::layoutSubviews() {
  const Rect b = bounds();
  // The background reaches up under the status bar when the bar sits below it.
  const double above = std::min(frame().minY(), kStatusBarRoom);
  // A bar at y 20 gets a background from -20 that is 64 high; at y 0 it just covers the bar's own
  // 44.
  background_->setFrame(makeRect(0, -above, b.width(), b.height() + above));
  const double shadowHeight =
      shadowImage_ ? shadowImage_->size().height : 0.5;
  shadow_->setFrame(makeRect(0, b.height(), b.width(), shadowHeight));
  shadow_->setHidden(shadowImage_ && (shadowImage_->pixelWidth() == 0 || shadowImage_->pixelHeight() == 0));

  const auto top = topItem();
  double leftEdge = kEdgeMargin;
  double rightEdge = b.width() - kEdgeMargin;
  auto place = [&](View& v, bool left) {
    Rect f = v.frame();
    double w = f.width();
    // The back button is measured at each layout because its title follows the item below. Another
    // button is measured only while it has no width, so one that came with a frame keeps it.
    if (auto button = dynamic_cast<Button*>(&v); button && (&v == backButton_.get() || f.width() == 0)) {
      w = buttonWidth(*button);
      f.size.height = kHeight;
    }
    f.size.width = w;
    f.origin.y = (b.height() - f.height()) / 2;
    if (left) {
      f.origin.x = leftEdge;
      // From the margin of 16, a view 44 wide moves the edge to 68, where the next one starts.
      leftEdge += w + kItemSpacing;
    } else {
      f.origin.x = rightEdge - w;
      rightEdge -= w + kItemSpacing;
    }
    v.setFrame(f);
  };
  size_t shownIndex = 0;
  // The back button stands in the shown views but in no item's list, so it is placed apart and the
  // index starts after it.
  if (!shownLeft_.empty() && shownLeft_.front() == backButton_) {
    place(*backButton_, true);
    shownIndex = 1;
  }
  if (top) {
    for (const auto& item : top->leftBarButtonItems()) {
      if (item->isFixedSpace()) {
        // A fixed space moves the edge by its width alone, without kItemSpacing: -8 at the start
        // brings the first view from 16 to 8.
        leftEdge += item->width();
        continue;
      }
      // Spaces have no shown view, so they must not advance the index, or each later item would
      // get its neighbour's view.
      if (item->isSpace() || shownIndex >= shownLeft_.size()) continue;
      place(*shownLeft_[shownIndex++], true);
    }
    shownIndex = 0;
    for (const auto& item : top->rightBarButtonItems()) {
      if (item->isFixedSpace()) {
        rightEdge -= item->width();
        continue;
      }
      if (item->isSpace() || shownIndex >= shownRight_.size()) continue;
      place(*shownRight_[shownIndex++], false);
    }
  }
  // The title stays centred on the bar as long as it clears the items.
  const double room = std::max(0.0, std::min(b.width() / 2 - leftEdge, rightEdge - b.width() / 2));
  if (shownTitleView_) {
    Rect f = shownTitleView_->frame();
    f.origin.x = (b.width() - f.width()) / 2;
    f.origin.y = (b.height() - f.height()) / 2;
    shownTitleView_->setFrame(f);
  } else {
    // The title may take twice the room on its tighter side. On a bar 320 wide with a back button
    // of 70, the left edge ends at 94, which leaves 66 to the middle and 132 for the title. Items
    // reaching past the middle leave it 0.
    const double w = std::min(titleLabel_->sizeThatFits(Size{b.width(), kHeight}).width, 2 * room);
    titleLabel_->setFrame(makeRect((b.width() - w) / 2, 0, w, b.height()));
  }
}

}  // namespace pf::ui
