// QVBookCategoryModel: one entry of a store book's catalogue, its title and
// summary as the "getCatalog" reply gives them, with the heights the
// catalogue's rows measure them at. Main thread only (text measuring).
#pragma once

#include <string>

#include "service/qv_object.h"

class QVBookCategoryModel : public QVObject {
 public:
  // Row metrics shared with the catalogue's cell.
  static constexpr double kSideMargin = 15;
  static constexpr double kHeightLimit = 1500;
  static constexpr double kNameFontSize = 14;
  static constexpr double kNameLineSpacing = 7;
  static constexpr double kContentFontSize = 12;
  static constexpr double kContentLineSpacing = 6;
  // Top margin, gap between the two texts and bottom margin together.
  static constexpr double kRowPadding = 45;

  std::string className() const override { return "QVBookCategoryModel"; }
  static void registerClass();

  // The texts' heights in the application font, measured across the screen
  // less both margins; 0 for an empty text.
  double heightOfName() const;
  double heightOfContent() const;
  // The row: both heights and the padding.
  double rowHeight() const { return heightOfName() + heightOfContent() + kRowPadding; }
  // The width both texts are set in.
  static double textWidth();

  pf::Value name_;     // text
  pf::Value content_;  // text
};
