// Box painting of the page renderer: CSS backgrounds (a colour, or a
// picture with its size, repeat and position rules) and borders (four sides
// with widths, colours, dotted, dashed or solid strokes and rounded corners)
// of the root style and of every block rectangle of a page.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/document/css_style.h"
#include "engine/render/book_render.h"

namespace {

constexpr double kRadiusTolerance = 0.0001;
// Where a quarter of a rounded corner's curve has its middle (1 - 1/sqrt 2),
// and the control point that keeps each half of the corner round.
constexpr double kCornerMiddle = 0.293;
constexpr double kCornerControl = 0.586;

bool nearZero(double v) { return v > -kRadiusTolerance && v < kRadiusTolerance; }

// Two corners on one side may not ask for more than the side's length: each
// radius gives up the larger overflow of its two sides. What is left never
// goes below zero (a negative radius would bend the curve outwards across
// the neighbouring side) nor beyond the box (a long corner beside a square
// one still overflows after the first rule).
void fitRadii(double r[4], double width, double height) {
  width = std::max(0.0, width);
  height = std::max(0.0, height);
  const double overTop = std::max(0.0, (r[0] + r[1] - width) / 2.0);
  const double overRight = std::max(0.0, (r[1] + r[2] - height) / 2.0);
  const double overBottom = std::max(0.0, (r[2] + r[3] - width) / 2.0);
  const double overLeft = std::max(0.0, (r[3] + r[0] - height) / 2.0);
  const double shrink[4] = {std::max(overTop, overLeft), std::max(overTop, overRight),
                            std::max(overRight, overBottom), std::max(overBottom, overLeft)};
  const double longest = std::min(width, height);
  for (int i = 0; i < 4; ++i) r[i] = std::clamp(r[i] - shrink[i], 0.0, longest);
}

}  // namespace

int CBookRender::drawStyleBox(const __QV_BOX& box, const CssStyle* style, int what) {
  if (style == nullptr || output_ == nullptr) return -1;
  IQVOutputPath* path = roundedBoxPath(box, style);
  if ((what & 2) != 0) {
    if (style->backgroundKind() == 1) {
      uint32_t color = 0;
      style->backgroundRGBA(&color, pageBackgroundColor(), invert(), 0);
      fillBox(color, box, path);
    } else if (style->backgroundKind() == 2) {
      drawBackgroundImage(style, box, path);
    }
  }
  delete path;
  if ((what & 1) != 0 && style->hasBorderStyle()) drawBorders(style, box);
  return 0;
}

void CBookRender::fillBox(QVColor color, const __QV_BOX& box, const IQVOutputPath* path) {
  IQVOutputBrush* brush = output_->brush();
  const QVColor previous = brush->color();
  brush->setColor(color);
  if (path != nullptr) {
    output_->fillPath(path);
  } else if (IQVOutputPath* outline = output_->createPath(nullptr); outline != nullptr) {
    outline->moveTo(box.left, box.top);
    outline->lineTo(box.right, box.top);
    outline->lineTo(box.right, box.bottom);
    outline->lineTo(box.left, box.bottom);
    outline->closeFigure();
    output_->fillPath(outline);
    delete outline;
  }
  brush->setColor(previous);
}

IQVOutputPath* CBookRender::roundedBoxPath(const __QV_BOX& box, const CssStyle* style) {
  if (!style->hasBorderRadius()) return nullptr;
  double r[4];
  style->borderRadii(r);
  // A negative radius (a hostile or mistyped sheet) is a square corner.
  // Radii that fit are drawn as declared; corners longer than the box would
  // make the outline cross itself and paint outside the block.
  for (double& radius : r) {
    if (nearZero(radius) || !(radius > 0.0)) radius = 0.0;
  }
  fitRadii(r, std::fabs(box.width()), std::fabs(box.height()));
  for (double& radius : r) {
    if (nearZero(radius)) radius = 0.0;
  }
  IQVOutputPath* path = output_->createPath(nullptr);
  if (path == nullptr) return nullptr;
  const double left = box.left;
  const double top = box.top;
  const double right = box.right;
  const double bottom = box.bottom;
  if (r[0] > 0.0) {
    path->moveTo(left, top + r[0]);
    path->quadTo({left, top}, {left + r[0], top});
  } else {
    path->moveTo(left, top);
  }
  path->lineTo(right - r[1], top);
  if (r[1] > 0.0) {
    path->quadTo({right, top}, {right, top + r[1]});
  } else {
    path->lineTo(right, top);
  }
  path->lineTo(right, bottom - r[2]);
  if (r[2] > 0.0) {
    path->quadTo({right, bottom}, {right - r[2], bottom});
  } else {
    path->lineTo(right, bottom);
  }
  path->lineTo(left + r[3], bottom);
  if (r[3] > 0.0) {
    path->quadTo({left, bottom}, {left, bottom - r[3]});
  } else {
    path->lineTo(left, bottom);
  }
  path->closeFigure();
  return path;
}

int CBookRender::drawBackgroundImage(const CssStyle* style, const __QV_BOX& box, const IQVOutputPath* path) {
  std::vector<uint8_t> bytes;
  if (!readPictureFile(style->backgroundImage(), &bytes)) return -1;
  IQVOutputImage* image =
      output_->createImage(bytes.data(), static_cast<int>(bytes.size() - 1), 0, 0, surfaceFormat_);
  bytes.clear();
  if (image == nullptr) return -1;
  const double w = image->width();
  const double h = image->height();
  if (!(w >= 1.0) || !(h >= 1.0)) {
    output_->releaseImage(image);
    return -1;
  }

  IQVOutputRegion* saved = output_->saveClip();
  if (path != nullptr) {
    output_->clipPath(path, 1);
  } else {
    output_->clipRect(box.left, box.top, box.right, box.bottom, 1);
  }
  const double sx = std::fabs(box.width()) / w;
  const double sy = std::fabs(box.height()) / h;
  __QV_MATRIX identity;
  if (style->backgroundSize() == 2 || style->backgroundSize() == 1) {
    // contain (2) fits the whole picture in, cover (1) fills the whole box.
    const double scale = style->backgroundSize() == 2 ? std::min(sx, sy) : std::max(sx, sy);
    __QV_BOX rect{box.left, box.top, box.left + w * scale, box.top + h * scale};
    positionBackground(&rect, box, style, false);
    output_->drawImageInRect(image, &rect, 1.0f, nullptr);
  } else {
    switch (style->backgroundRepeat()) {
      case 4: {  // no-repeat
        __QV_BOX rect{box.left, box.top, box.left + w, box.top + h};
        positionBackground(&rect, box, style, true);
        output_->drawImageInRect(image, &rect, 1.0f, nullptr);
        break;
      }
      case 2: {  // repeat-y: one column down the box
        __QV_BOX area{box.left, box.top, box.left + w, box.bottom};
        positionBackground(&area, box, style, false);
        const __QV_POS origin{area.left, area.top};
        output_->tileImage(image, w, h, &origin, &area, 2, &identity);
        break;
      }
      case 1: {  // repeat-x: one row across the box
        __QV_BOX area{box.left, box.top, box.right, box.top + h};
        positionBackground(&area, box, style, false);
        const __QV_POS origin{area.left, area.top};
        output_->tileImage(image, w, h, &origin, &area, 1, &identity);
        break;
      }
      default: {  // repeat, or nothing declared: the whole box
        const __QV_POS origin{box.left, box.top};
        output_->tileImage(image, w, h, &origin, &box, 3, &identity);
        break;
      }
    }
  }
  output_->releaseImage(image);
  if (saved != nullptr) output_->restoreClip(saved);
  return 0;
}

void CBookRender::positionBackground(__QV_BOX* rect, const __QV_BOX& box, const CssStyle* style,
                                     bool resolveLengths) const {
  const double w = rect->width();
  const double h = rect->height();
  const double boxWidth = std::fabs(box.width());
  const double boxHeight = std::fabs(box.height());
  switch (style->backgroundPositionKind()) {
    case 1:  // keywords
      if (style->backgroundPositionVertical() == 5) {  // bottom
        rect->bottom = box.bottom;
        rect->top = box.bottom - h;
      } else if (style->backgroundPositionVertical() == 1) {  // center
        rect->top += (boxHeight - h) / 2.0;
        rect->bottom = rect->top + h;
      }
      if (style->backgroundPositionHorizontal() == 3) {  // right
        rect->right = box.right;
        rect->left = box.right - w;
      } else if (style->backgroundPositionHorizontal() == 1) {  // center
        rect->left += (boxWidth - w) / 2.0;
        rect->right = rect->left + w;
      }
      break;
    case 2:  // lengths
      if (resolveLengths) {
        rect->top += style->lengthPixels(style->backgroundPositionY(), boxHeight);
        rect->bottom = rect->top + h;
        rect->left += style->lengthPixels(style->backgroundPositionX(), boxWidth);
        rect->right = rect->left + w;
      }
      break;
    default:
      break;
  }
}

void CBookRender::drawBorders(const CssStyle* style, const __QV_BOX& box) {
  CssBorder borders[4];
  style->copyBorders(borders);
  double r[4];
  style->borderRadii(r);
  for (double& radius : r) {
    if (!(radius > 0.0)) radius = 0.0;
  }

  // Strokes are centred on their line, so the line runs half a border width
  // inside the box on every side that has a border.
  auto half = [&](int side) { return borders[side].style != 0 ? style->borderWidthPixels(side, 0.0) / 2.0 : 0.0; };
  __QV_BOX inner = box;
  inner.top += half(CSS_SIDE_TOP);
  inner.right -= half(CSS_SIDE_RIGHT);
  inner.bottom -= half(CSS_SIDE_BOTTOM);
  inner.left += half(CSS_SIDE_LEFT);

  fitRadii(r, inner.width(), inner.height());

  const double k = kCornerMiddle;
  const double k2 = kCornerControl;
  const __QV_BOX& I = inner;
  const int order[4] = {CSS_SIDE_TOP, CSS_SIDE_RIGHT, CSS_SIDE_BOTTOM, CSS_SIDE_LEFT};
  for (int side : order) {
    const CssBorder& border = borders[side];
    if (border.style == 0 || nearZero(border.width.value)) continue;
    IQVOutputPath* path = output_->createPath(nullptr);
    if (path == nullptr) continue;
    switch (side) {
      case CSS_SIDE_TOP:
        if (r[0] == 0.0) {
          path->moveTo(box.left, I.top);
        } else {
          path->moveTo(I.left + k * r[0], I.top + k * r[0]);
          path->quadTo({I.left + k2 * r[0], I.top}, {I.left + r[0], I.top});
        }
        if (r[1] == 0.0) {
          path->lineTo(box.right, I.top);
        } else {
          path->lineTo(I.right - r[1], I.top);
          path->quadTo({I.right - k2 * r[1], I.top}, {I.right - k * r[1], I.top + k * r[1]});
        }
        break;
      case CSS_SIDE_RIGHT:
        if (r[1] == 0.0) {
          path->moveTo(I.right, box.top);
        } else {
          path->moveTo(I.right - k * r[1], I.top + k * r[1]);
          path->quadTo({I.right, I.top + k2 * r[1]}, {I.right, I.top + r[1]});
        }
        if (r[2] == 0.0) {
          path->lineTo(I.right, box.bottom);
        } else {
          path->lineTo(I.right, I.bottom - r[2]);
          path->quadTo({I.right, I.bottom - k2 * r[2]}, {I.right - k * r[2], I.bottom - k * r[2]});
        }
        break;
      case CSS_SIDE_BOTTOM:
        if (r[2] == 0.0) {
          path->moveTo(box.right, I.bottom);
        } else {
          path->moveTo(I.right - k * r[2], I.bottom - k * r[2]);
          path->quadTo({I.right - k2 * r[2], I.bottom}, {I.right - r[2], I.bottom});
        }
        if (r[3] == 0.0) {
          path->lineTo(box.left, I.bottom);
        } else {
          path->lineTo(I.left + r[3], I.bottom);
          path->quadTo({I.left + k2 * r[3], I.bottom}, {I.left + k * r[3], I.bottom - k * r[3]});
        }
        break;
      default:  // left
        if (r[3] == 0.0) {
          path->moveTo(I.left, box.bottom);
        } else {
          path->moveTo(I.left + k * r[3], I.bottom - k * r[3]);
          path->quadTo({I.left, I.bottom - k2 * r[3]}, {I.left, I.bottom - r[3]});
        }
        if (r[0] == 0.0) {
          path->lineTo(I.left, box.top);
        } else {
          path->lineTo(I.left, I.top + r[0]);
          path->quadTo({I.left, I.top + k2 * r[0]}, {I.left + k * r[0], I.top + k * r[0]});
        }
        break;
    }
    setupBorderPen(side, output_->pen(), style);
    output_->strokePath(path);
    delete path;
  }
}

void CBookRender::setupBorderPen(int side, IQVOutputPen* pen, const CssStyle* style) const {
  // borderWidthPixels turns the unset width marker into one pixel.
  const double w = style->borderWidthPixels(side, 0.0);
  pen->setWidth(w);
  uint32_t color = 0;
  style->borderColor(&color, side, pageTextColor(), invert());
  pen->setColor(color);
  const int borderStyle = style->border(side).style;
  if (borderStyle == 2 || borderStyle == 1) {
    const double on = borderStyle == 2 ? 3.0 * w : w;
    const double pattern[2] = {on, on};
    pen->setStyle(3);
    pen->setDash(pattern, 2, 0.0);
  } else {
    pen->setStyle(1);
  }
}
