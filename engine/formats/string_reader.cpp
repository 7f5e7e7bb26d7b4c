/*
 * Turns a text in memory into one styled body holding one text run, appends an element per unit,
 * then sets both labels' end indices before laying out.
 */
#include "engine/formats/string_reader.h"

#include "engine/document/css_style.h"
#include "engine/document/element_labels.h"
#include "engine/document/elements.h"
#include "engine/document/page_style.h"

CStringReader::~CStringReader() = default;

int32_t CStringReader::readText(const DynamicArray<unsigned short>& text) {
  auto* body = new BodyLabel(0);
  labelStack_.push_back(body);
  const int32_t length = text.length < 0 ? 0 : text.length;
  auto* run = new TextLabel(0, length - 1);

  auto* style = new CssStyle();
  style->setFontSize(CssLength{CSS_UNIT_EM, 0.8});
  style->setTextIndent(CssLength{CSS_UNIT_EM, 0.0});
  style->applyPageStyle(*sharedPageStyle());
  // The style map owns the style from here on; the body only points to it.
  storeOwnStyle(body->className(), style);
  body->setStyle(style);

  run->setParent(body);
  run->setChildIndex(0);
  body->addChild(run);

  for (int32_t i = 0; i < length; ++i) {
    if (appendCharacter(text.data[i], body) == nullptr) {
      break;
    }
  }
  // The run and the body end where the elements do (the element cap may
  // have cut a huge text short).
  const int32_t last = static_cast<int32_t>(elements_.size()) - 1;
  // Three units give the range 0 to 2; empty text gives -1, an end before the start.
  run->setEndIndex(last);
  body->setEndIndex(last);
  layout(false);
  return -1;
}
