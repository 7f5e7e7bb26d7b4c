/*
 * Builds one table row out of subviews and keeps them arranged. Optional parts such as the
 * accessory, editing control, delete button and separator are held as references, and whether one
 * is null is itself the state: setters create or drop the part and mark layout as needed, then
 * layoutSubviews gives the parts that exist their frames. Selection and highlight go another way,
 * through updateBackgrounds, which swaps background views at once. The style has to be stored
 * before initWithFrame runs, because the labels are made there to suit it.
 */
#include "platform/ui/table_view_cell.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/bezier_path.h"
#include "platform/gfx/context.h"

namespace pf::ui {

namespace {

using gfx::Color;

const Ref<Color>& tint() {
  static const Ref<Color> c = Color::colorWithHex(0x007AFF);
  return c;
}

// The drawn pictures of the accessories and of the editing control.
class CellGlyph : public View {
 public:
  enum class Kind { Chevron, Check, Info, InfoAndChevron, Minus, Plus };
  std::string className() const override { return "CellGlyph"; }
  // The size set here is what drawRect's fixed coordinates count on, and layoutSubviews keeps it
  // when it places an accessory.
  static Ref<CellGlyph> glyph(Kind kind) {
    Size s;
    switch (kind) {
      case Kind::Chevron: s = {8, 13}; break;
      case Kind::Check: s = {14, 11}; break;
      case Kind::Info: s = {22, 22}; break;
      // Circle 22, gap 15 and chevron 8 make 45 points; drawRect starts the chevron at 22 + 15 =
      // 37 to match.
      case Kind::InfoAndChevron: s = {22 + 15 + 8, 22}; break;
      case Kind::Minus:
      case Kind::Plus: s = {22, 22}; break;
    }
    auto g = make<CellGlyph>(&CellGlyph::initWithFrame, Rect{{0, 0}, s});
    g->kind_ = kind;
    g->setBackgroundColor(Color::clearColor());
    return g;
  }
  Kind kind() const { return kind_; }

  void drawRect(const Rect&) override {
    auto ctx = gfx::getCurrentContext();
    if (!ctx) return;
    const Rect b = bounds();
    auto chevron = [&](double x) {
      auto p = gfx::BezierPath::bezierPath();
      p->moveToPoint(Point{x + 1, 1});
      p->addLineToPoint(Point{x + 7, b.height() / 2});
      p->addLineToPoint(Point{x + 1, b.height() - 1});
      ctx->setStrokeColor(Color::colorWithHex(0xC7C7CC));
      ctx->setLineWidth(2);
      ctx->strokePath(*p);
    };
    auto info = [&] {
      auto ring = gfx::BezierPath::bezierPathWithOvalInRect(makeRect(1, 1, 20, 20));
      ctx->setStrokeColor(tint());
      ctx->setLineWidth(1);
      ctx->strokePath(*ring);
      ctx->setFillColor(tint());
      ctx->fillRect(makeRect(10, 9, 2, 8));
      ctx->fillEllipseInRect(makeRect(9.75, 5, 2.5, 2.5));
    };
    switch (kind_) {
      case Kind::Chevron: chevron(0); break;
      case Kind::Check: {
        auto p = gfx::BezierPath::bezierPath();
        p->moveToPoint(Point{1, 6});
        p->addLineToPoint(Point{5, 10});
        p->addLineToPoint(Point{13, 1});
        ctx->setStrokeColor(tint());
        ctx->setLineWidth(2);
        ctx->strokePath(*p);
        break;
      }
      case Kind::Info: info(); break;
      case Kind::InfoAndChevron:
        info();
        chevron(22 + 15);
        break;
      case Kind::Minus:
      case Kind::Plus:
        ctx->setFillColor(Color::colorWithHex(kind_ == Kind::Minus ? 0xFF3B30 : 0x4CD964));
        ctx->fillEllipseInRect(makeRect(0, 0, 22, 22));
        ctx->setFillColor(Color::whiteColor());
        ctx->fillRect(makeRect(5, 10, 12, 2));
        if (kind_ == Kind::Plus) ctx->fillRect(makeRect(10, 5, 2, 12));
        break;
    }
  }

 private:
  Kind kind_ = Kind::Chevron;
};

}  // namespace

bool TableViewCell::initWithFrame(const Rect& frame) {
  // A frame without height keeps its origin but becomes 320 by 44, so the content view starts with
  // a real size.
  if (!View::initWithFrame(frame.size.height > 0 ? frame : Rect{frame.origin, {320, 44}})) return false;
  setBackgroundColor(Color::whiteColor());
  contentView_ = View::viewWithFrame(bounds());
  addSubview(contentView_);
  makeLabels();
  return true;
}

bool TableViewCell::initWithStyle_reuseIdentifier(TableViewCellStyle style, const std::string& identifier) {
  // Both fields are set before initWithFrame, since makeLabels reads style_ to choose fonts and to
  // decide whether a detail label exists.
  style_ = style;
  reuseIdentifier_ = identifier;
  return initWithFrame(makeRect(0, 0, 320, 44));
}

// Labels and picture start with empty frames and get real ones in layoutSubviews. The picture view
// is made for every style, so layout can ask it for an image without a null check.
void TableViewCell::makeLabels() {
  imageView_ = make<ImageView>(&ImageView::initWithFrame, Rect{});
  contentView_->addSubview(imageView_);
  textLabel_ = Label::labelWithFrame(Rect{});
  textLabel_->setFont(gfx::Font::systemFontOfSize(style_ == TableViewCellStyle::Value2 ? 12 : 17));
  contentView_->addSubview(textLabel_);
  if (style_ == TableViewCellStyle::Default) return;
  detailTextLabel_ = Label::labelWithFrame(Rect{});
  switch (style_) {
    case TableViewCellStyle::Value1:
      detailTextLabel_->setFont(gfx::Font::systemFontOfSize(17));
      detailTextLabel_->setTextColor(Color::colorWithHex(0x8E8E93));
      detailTextLabel_->setTextAlignment(gfx::TextAlignment::Right);
      break;
    case TableViewCellStyle::Value2:
      textLabel_->setTextColor(tint());
      textLabel_->setTextAlignment(gfx::TextAlignment::Right);
      detailTextLabel_->setFont(gfx::Font::systemFontOfSize(12));
      break;
    default:
      detailTextLabel_->setFont(gfx::Font::systemFontOfSize(12));
      break;
  }
  contentView_->addSubview(detailTextLabel_);
}

// Clears selection, highlight and the delete button, and restores the alpha, which an animated
// delete leaves at 0. Text, picture and accessory stay as they were, so whoever fills the cell
// must set them again.
void TableViewCell::prepareForReuse() {
  setSelected_animated(false, false);
  setHighlighted_animated(false, false);
  hideDeleteConfirmation();
  setAlpha(1);
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
  if (type == accessoryType_) return;
  accessoryType_ = type;
  if (drawnAccessory_) drawnAccessory_->removeFromSuperview();
  drawnAccessory_.reset();
  using K = CellGlyph::Kind;
  switch (type) {
    case TableViewCellAccessoryType::None: break;
    case TableViewCellAccessoryType::DisclosureIndicator: drawnAccessory_ = CellGlyph::glyph(K::Chevron); break;
    case TableViewCellAccessoryType::DetailDisclosureButton:
      drawnAccessory_ = CellGlyph::glyph(K::InfoAndChevron);
      break;
    case TableViewCellAccessoryType::Checkmark: drawnAccessory_ = CellGlyph::glyph(K::Check); break;
    case TableViewCellAccessoryType::DetailButton: drawnAccessory_ = CellGlyph::glyph(K::Info); break;
  }
  if (drawnAccessory_ && !accessoryView_) addSubview(drawnAccessory_);
  setNeedsLayout();
}

// The drawn glyph leaves the view tree but not drawnAccessory_, so passing null later brings it
// back without a call to setAccessoryType.
void TableViewCell::setAccessoryView(const Ref<View>& view) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = view;
  if (accessoryView_) {
    if (drawnAccessory_) drawnAccessory_->removeFromSuperview();
    addSubview(accessoryView_);
  } else if (drawnAccessory_) {
    addSubview(drawnAccessory_);
  }
  setNeedsLayout();
}

Ref<View> TableViewCell::shownAccessoryView() const { return accessoryView_ ? accessoryView_ : drawnAccessory_; }

void TableViewCell::setBackgroundView(const Ref<View>& view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = view;
  updateBackgrounds();
}

void TableViewCell::setSelectedBackgroundView(const Ref<View>& view) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = view;
  updateBackgrounds();
}

void TableViewCell::setSelected_animated(bool selected, bool) {
  if (selected == selected_) return;
  selected_ = selected;
  updateBackgrounds();
}

void TableViewCell::setHighlighted_animated(bool highlighted, bool) {
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  updateBackgrounds();
}

// Brings the background views in line with the present state, whatever changed. A custom selected
// view is preferred; the grey default is made the first time a lit row needs it and kept for
// later.
void TableViewCell::updateBackgrounds() {
  if (backgroundView_ && backgroundView_->superview() != this) insertSubview_atIndex(backgroundView_, 0);
  const bool lit = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
  Ref<View> selectedView = selectedBackgroundView_;
  if (!selectedView && lit) {
    if (!defaultSelectedBackground_) {
      defaultSelectedBackground_ = View::viewWithFrame(bounds());
      defaultSelectedBackground_->setBackgroundColor(Color::colorWithHex(0xD9D9D9));
    }
    selectedView = defaultSelectedBackground_;
  }
  // Covers two cases: a custom view has taken over, or the row is no longer lit, when selectedView
  // is null and so differs from the default.
  if (defaultSelectedBackground_ && defaultSelectedBackground_ != selectedView) {
    defaultSelectedBackground_->removeFromSuperview();
  }
  if (selectedBackgroundView_ && !lit) selectedBackgroundView_->removeFromSuperview();
  if (selectedView && lit) {
    // Directly below the content view, the highlight covers the plain background but not the
    // labels. Its frame is set now rather than at the next layout, so a view just handed in fits
    // at once.
    insertSubview_belowSubview(selectedView, contentView_);
    selectedView->setFrame(bounds());
  }
}

void TableViewCell::setEditing_animated(bool editing, bool animated) {
  if (editing == editing_) return;
  editing_ = editing;
  if (!editing) hideDeleteConfirmation();
  // Passing the same style again is what creates or removes the control, because setEditingStyle
  // reads the editing_ value stored above.
  setEditingStyle(editingStyle_);
  if (animated) {
    // Laying out inside the block puts the frame changes within the animation; setNeedsLayout
    // would leave them to a later pass outside it.
    View::animateWithDuration_animations(0.3, [this] { layoutSubviews(); });
  } else {
    setNeedsLayout();
  }
}

// Style and editing state may arrive in either order: the style is remembered while not editing,
// and the control exists only when both ask for it.
void TableViewCell::setEditingStyle(TableViewCellEditingStyle style) {
  editingStyle_ = style;
  const bool wanted = editing_ && style != TableViewCellEditingStyle::None;
  const auto kind = style == TableViewCellEditingStyle::Insert ? CellGlyph::Kind::Plus : CellGlyph::Kind::Minus;
  auto current = std::dynamic_pointer_cast<CellGlyph>(editingControl_);
  // A control of the right kind is kept; going from Insert to Delete, Plus differs from Minus and
  // the glyph is replaced.
  if (editingControl_ && (!wanted || !current || current->kind() != kind)) {
    editingControl_->removeFromSuperview();
    editingControl_.reset();
  }
  if (wanted && !editingControl_) {
    editingControl_ = CellGlyph::glyph(kind);
    addSubview(editingControl_);
  }
  setNeedsLayout();
}

void TableViewCell::showDeleteConfirmation(const String& title) {
  if (!deleteButton_) {
    deleteButton_ = View::viewWithFrame(Rect{});
    deleteButton_->setBackgroundColor(Color::colorWithHex(0xFF3B30));
    auto label = Label::labelWithFrame(Rect{});
    label->setTextColor(Color::whiteColor());
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    deleteButton_->addSubview(label);
    addSubview(deleteButton_);
  }
  if (auto label = std::dynamic_pointer_cast<Label>(deleteButton_->subviews().front())) label->setText(title);
  setNeedsLayout();
  // Forces the pass now, so the button already has its frame when the caller goes on.
  layoutIfNeeded();
}

void TableViewCell::hideDeleteConfirmation() {
  if (!deleteButton_) return;
  deleteButton_->removeFromSuperview();
  deleteButton_.reset();
  setNeedsLayout();
}

void TableViewCell::setSeparator(TableViewCellSeparatorStyle style, const Ref<gfx::Color>& color,
                                 double leftInset) {
  separatorInset_ = leftInset;
  if (style == TableViewCellSeparatorStyle::None) {
    if (separator_) separator_->removeFromSuperview();
    separator_.reset();
    return;
  }
  if (!separator_) separator_ = View::viewWithFrame(Rect{});
  separator_->setBackgroundColor(color);
  if (separator_->superview() != this) addSubview(separator_);
  setNeedsLayout();
}

// The row is used up from the outside: control on the left, then button and accessory on the
// right, and the content view gets what remains. In a 320 point row with a chevron, the glyph
// starts at 320 - 15 - 8 = 297, and the content ends 10 points before it, 287 wide.
void TableViewCell::layoutSubviews() {
  const Rect b = bounds();
  const double w = b.width(), h = b.height();
  if (backgroundView_) backgroundView_->setFrame(b);
  if (defaultSelectedBackground_) defaultSelectedBackground_->setFrame(b);
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);

  double left = 0;
  if (editingControl_) {
    editingControl_->setFrame(makeRect(8, std::round((h - 22) / 2), 22, 22));
    left = kEditingControlWidth;
  }
  double right = w;
  if (deleteButton_) {
    deleteButton_->setFrame(makeRect(w - kDeleteButtonWidth, 0, kDeleteButtonWidth, h));
    right = w - kDeleteButtonWidth;
  }
  // The accessory hides while editing, as the phone's does by default.
  if (auto acc = shownAccessoryView()) {
    // Set on each pass, so the accessory returns when editing ends. A hidden one doesn't move
    // right, and the content takes its space.
    acc->setHidden(editing_ || deleteButton_ != nullptr);
    if (!acc->isHidden()) {
      const Size s = acc->frame().size;
      acc->setFrame(makeRect(right - kMargin - s.width, std::round((h - s.height) / 2), s.width, s.height));
      right = acc->frame().minX() - (kMargin - 5);
    }
  }
  contentView_->setFrame(makeRect(left, 0, std::max(0.0, right - left), h));

  const double cw = contentView_->bounds().width();
  double x = kMargin;
  if (imageView_->image()) {
    const Size s = imageView_->image()->size();
    // Tall pictures shrink to the row and keep their proportions: 60 by 88 in a 44 point row
    // becomes 30 by 44. Small ones aren't enlarged, and a zero height skips the division.
    const double ih = std::min(s.height, h);
    imageView_->setFrame(makeRect(kMargin, std::round((h - ih) / 2), s.width * (s.height > 0 ? ih / s.height : 1), ih));
    x = imageView_->frame().maxX() + kMargin;
  } else {
    imageView_->setFrame(Rect{});
  }
  const double textWidth = std::max(0.0, cw - x - kMargin);
  switch (style_) {
    case TableViewCellStyle::Default: textLabel_->setFrame(makeRect(x, 0, textWidth, h)); break;
    case TableViewCellStyle::Subtitle: {
      constexpr double kTextH = 21, kDetailH = 15;
      // In a 44 point row the 36 points of text start at 4: text from 4 to 25, detail from 25 to
      // 40.
      const double top = std::round((h - kTextH - kDetailH) / 2);
      textLabel_->setFrame(makeRect(x, top, textWidth, kTextH));
      detailTextLabel_->setFrame(makeRect(x, top + kTextH, textWidth, kDetailH));
      break;
    }
    case TableViewCellStyle::Value1: {
      const double half = std::floor(textWidth / 2);
      textLabel_->setFrame(makeRect(x, 0, half, h));
      detailTextLabel_->setFrame(makeRect(x + half, 0, textWidth - half, h));
      break;
    }
    case TableViewCellStyle::Value2: {
      // This is the right edge of the text column, not its width: from x = 15 the text gets 76
      // points. The detail follows after 6 points, at 97, and runs to the margin.
      constexpr double kColumn = 91;
      textLabel_->setFrame(makeRect(x, 0, kColumn - x, h));
      detailTextLabel_->setFrame(makeRect(kColumn + 6, 0, std::max(0.0, cw - kColumn - 6 - kMargin), h));
      break;
    }
  }
  if (separator_) {
    const double line = 0.5;
    // Measured against the whole cell, so editing or an accessory doesn't shorten the line. It
    // goes to the front last, above any background or accessory added since.
    separator_->setFrame(makeRect(separatorInset_, h - line, std::max(0.0, w - separatorInset_), line));
    bringSubviewToFront(separator_);
  }
}

}  // namespace pf::ui
