// The engine's geometric records, in page pixels with y growing downwards.
#pragma once

struct __QV_BOX {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;

  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

struct __QV_POS {
  double x = 0.0;
  double y = 0.0;
};

// Maps (x, y) to (a*x + c*y + tx, b*x + d*y + ty).
struct __QV_MATRIX {
  float a = 1.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 1.0f;
  float tx = 0.0f;
  float ty = 0.0f;
};
