/*
 * Draws the card pieces behind a table's rows and keeps a row's normal and touched backgrounds in
 * step. The cell holds two background views, and its piece, top-line and bottom-distance setters
 * write to both, so the two states differ in block colour alone. Each view setter stores its value
 * and asks for a redraw; drawRect then reads the stored values together and gets its paths from
 * pieceForType, which depends on its arguments alone. The cell's setters use both views without a
 * check, so initWithFrame must have succeeded before they are called.
 */
#include "store/qv_store_book_detail_cell.h"

#include <algorithm>

#include "platform/gfx/context.h"
#include "platform/system/screen.h"
#include "platform/ui/table_view.h"

using pf::gfx::BezierPath;
using pf::gfx::Color;
using pf::Point;

// -- QVBookDetailCellBgView

bool QVBookDetailCellBgView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  // Shows wherever the piece does not reach: the side margins, outside the rounded corners and the
  // gap under a closed card.
  setBackgroundColor(Color::colorWithHex(kPageGrey));
  blockColor_ = Color::whiteColor();
  setUserInteractionEnabled(false);
  return true;
}

void QVBookDetailCellBgView::setICornerRadius(double radius) {
  iCornerRadius_ = radius;
  setNeedsDisplay();
}

void QVBookDetailCellBgView::setBlockColor(const pf::Ref<Color>& color) {
  blockColor_ = color;
  setNeedsDisplay();
}

void QVBookDetailCellBgView::setBgType(unsigned type) {
  bgType_ = type;
  setNeedsDisplay();
}

void QVBookDetailCellBgView::setShowTopLine(bool show) {
  showTopLine_ = show;
  setNeedsDisplay();
}

void QVBookDetailCellBgView::setBottomDistance(double distance) {
  bottomDistance_ = distance;
  setNeedsDisplay();
}

// Works out the four edges first, then builds fill and outline from them. A whole card in a 320 by
// 100 view with a bottom distance of 20 runs from 15.5 to 304.5 across and from 0.5 to 79.5 down.
QVBookDetailCellBgView::Piece QVBookDetailCellBgView::pieceForType(unsigned type, pf::Size size, double radius,
                                                                   double bottomDistance) {
  Piece piece{BezierPath::bezierPath(), BezierPath::bezierPath()};
  if (type >= kNoPiece) return piece;
  // Half a point in, so the 1-point outline falls on whole pixels.
  const double left = kInset + 0.5;
  // Clamped so the width never turns negative: a view narrower than 31 points gives a piece of
  // zero width.
  const double right = std::max(left, size.width - kInset - 0.5);
  const double top = 0.5;
  const bool closesCard = type == kWholeCard || type == kBottomPiece || type == kBottomWithTop;
  // A piece that closes the card stops bottomDistance short of the row's end; the others run to
  // the full height to meet the next row.
  const double bottom = std::max(top, closesCard ? size.height - bottomDistance - 0.5 : size.height);
  const pf::Rect area = pf::makeRect(left, top, right - left, bottom - top);
  // Bound to the empty path made above. The cases that assign a new piece.outline must not draw
  // through this reference, as it does not follow the assignment.
  auto& outline = *piece.outline;

  switch (type) {
    case kWholeCard:
      piece.fill = BezierPath::bezierPathWithRoundedRect_cornerRadius(area, radius);
      piece.outline = piece.fill->copy();
      break;
    case kTopPiece:
      piece.fill = BezierPath::bezierPathWithRoundedRect_byRoundingCorners_cornerRadii(
          pf::makeRect(left, top, right - left, size.height - top), pf::gfx::RectCornerTopLeft | pf::gfx::RectCornerTopRight,
          pf::Size{radius, radius});
      // Up the left side, round both corners and down the right. The path stays unclosed, or a
      // grey line would cut the card where the next row begins.
      outline.moveToPoint(Point{left, size.height});
      outline.addArcThroughCorner_towards_radius(Point{left, top}, Point{right, top}, radius);
      outline.addArcThroughCorner_towards_radius(Point{right, top}, Point{right, size.height}, radius);
      outline.addLineToPoint(Point{right, size.height});
      break;
    case kBottomPiece:
      // Starts at 0 and not at 0.5, so no gap shows against the row above.
      piece.fill = BezierPath::bezierPathWithRoundedRect_byRoundingCorners_cornerRadii(
          pf::makeRect(left, 0, right - left, bottom), pf::gfx::RectCornerBottomLeft | pf::gfx::RectCornerBottomRight,
          pf::Size{radius, radius});
      outline.moveToPoint(Point{left, 0});
      outline.addArcThroughCorner_towards_radius(Point{left, bottom}, Point{right, bottom}, radius);
      outline.addArcThroughCorner_towards_radius(Point{right, bottom}, Point{right, 0}, radius);
      outline.addLineToPoint(Point{right, 0});
      break;
    case kBottomWithTop:
      piece.fill = BezierPath::bezierPathWithRoundedRect_byRoundingCorners_cornerRadii(
          area, pf::gfx::RectCornerBottomLeft | pf::gfx::RectCornerBottomRight, pf::Size{radius, radius});
      piece.outline = piece.fill->copy();
      break;
    case kMiddlePiece:
      piece.fill = BezierPath::bezierPathWithRect(pf::makeRect(left, 0, right - left, size.height));
      outline.moveToPoint(Point{left, 0});
      outline.addLineToPoint(Point{left, size.height});
      // A second moveToPoint starts a new subpath; a line from the left side would cross the row.
      outline.moveToPoint(Point{right, 0});
      outline.addLineToPoint(Point{right, size.height});
      break;
  }
  return piece;
}

void QVBookDetailCellBgView::drawRect(const pf::Rect&) {
  auto context = pf::gfx::getCurrentContext();
  if (!context) return;
  const Piece piece = pieceForType(bgType_, bounds().size, iCornerRadius_, bottomDistance_);
  auto grey = Color::colorWithHex(kLineGrey);
  context->saveGState();
  // An empty piece skips the card but not the top line, which a row with kNoPiece can still show.
  if (!piece.fill->isEmpty()) {
    context->setFillColor(blockColor_ ? blockColor_ : Color::whiteColor());
    // Filled before the stroke, otherwise the fill would cover the inner half of the outline.
    context->fillPath(*piece.fill);
    context->setStrokeColor(grey);
    context->setLineWidth(1);
    context->strokePath(*piece.outline);
  }
  if (showTopLine_) {
    context->setFillColor(grey);
    // In a 320-point view the line runs from 30 to 290; below 60 points the width is held at 0.
    context->fillRect(pf::makeRect(kTopLineInset, 0, std::max(0.0, bounds().width() - 2 * kTopLineInset), 1));
  }
  context->restoreGState();
}

// -- QVStoreBookDetailCell

bool QVStoreBookDetailCell::initWithFrame(const pf::Rect& frame) {
  if (!pf::ui::TableViewCell::initWithFrame(frame)) return false;
  setBackgroundColor(Color::clearColor());
  contentView()->setBackgroundColor(Color::clearColor());
  bgView_ = QVBookDetailCellBgView::viewWithFrame(bounds());
  setBackgroundView(bgView_);
  selectedBgView_ = QVBookDetailCellBgView::viewWithFrame(bounds());
  // The same grey as the outline, so a touched card shows as one even area.
  selectedBgView_->setBlockColor(Color::colorWithHex(QVBookDetailCellBgView::kLineGrey));
  setSelectedBackgroundView(selectedBgView_);
  setSelectionStyle(pf::ui::TableViewCellSelectionStyle::Gray);
  return true;
}

void QVStoreBookDetailCell::setBgType(unsigned type) {
  bgView_->setBgType(type);
  selectedBgView_->setBgType(type);
}

void QVStoreBookDetailCell::setShowTopLine(bool show) {
  bgView_->setShowTopLine(show);
  selectedBgView_->setShowTopLine(show);
}

void QVStoreBookDetailCell::setBottomDistance(double distance) {
  bgView_->setBottomDistance(distance);
  selectedBgView_->setBottomDistance(distance);
}

void QVStoreBookDetailCell::reloadTableView() {
  // Climbs through whatever views lie between the row and its table and stops at the nearest
  // table, so an outer table around it is not reloaded.
  for (pf::ui::View* view = superview(); view != nullptr; view = view->superview()) {
    if (auto* table = dynamic_cast<pf::ui::TableView*>(view)) {
      table->reloadData();
      return;
    }
  }
}

void QVStoreBookDetailCell::layoutSubviews() {
  pf::ui::TableViewCell::layoutSubviews();
  // The pieces are drawn for the row's size, which the table sets late.
  bgView_->setNeedsDisplay();
  selectedBgView_->setNeedsDisplay();
}

double QVStoreBookDetailCell::rowWidth() { return pf::Screen::mainScreen()->bounds().width(); }
