// The rounded outline the community's drawn views share: the badge's
// capsule, the cards and the avatar circle (a square rounded by half its
// side). Main thread or any, it only builds a path.
#pragma once

#include "platform/core/geometry.h"
#include "platform/gfx/bezier_path.h"

// Starts at the middle of the left side of `r`, rounds each corner (top
// left first, clockwise on the screen) with an arc of `radius` through it,
// comes back to the start and closes.
pf::Ref<pf::gfx::BezierPath> QVBookReviewsRoundedRectPath(const pf::Rect& r, double radius);
