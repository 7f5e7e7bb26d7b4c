/*
 * Maps a reply's two texts onto the model and measures each at its own font size and line spacing.
 */
#include "store/qv_book_category_model.h"

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "platform/system/screen.h"

void QVBookCategoryModel::registerClass() {
  QVObjectClassBuilder<QVBookCategoryModel>("QVBookCategoryModel")
      .text("name", &QVBookCategoryModel::name_)
      .text("content", &QVBookCategoryModel::content_)
      .commit();
}

// The screen is asked on each call: 320 points across leave 290.
double QVBookCategoryModel::textWidth() {
  return pf::Screen::mainScreen()->bounds().width() - 2 * kSideMargin;
}

// Nothing is cached, so rowHeight() measures both texts each time it is called.
double QVBookCategoryModel::heightOfName() const {
  return QVTextSizeWithLineSpacing(name_.stringValue(), QVFont::systemFontOfSize(kNameFontSize), textWidth(),
                                   kHeightLimit, kNameLineSpacing)
      .height;
}

double QVBookCategoryModel::heightOfContent() const {
  return QVTextSizeWithLineSpacing(content_.stringValue(), QVFont::systemFontOfSize(kContentFontSize),
                                   textWidth(), kHeightLimit, kContentLineSpacing)
      .height;
}
