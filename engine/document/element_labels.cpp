/*
 * Turns a label kind number into a new heap object of the matching class, and holds the
 * destructors of the plain label classes. The factory picks the class, whose constructor hands its
 * own kind constant to BaseLabel, so a label's kind and its C++ type agree.
 */
#include "engine/document/element_labels.h"

#include "engine/document/a_label.h"

// Being the only virtual each class declares, an out-of-line destructor lets compilers with the
// key-function rule emit the vtable once, here.
BodyLabel::~BodyLabel() = default;
H1Label::~H1Label() = default;
H2Label::~H2Label() = default;
H3Label::~H3Label() = default;
H4Label::~H4Label() = default;
H5Label::~H5Label() = default;
H6Label::~H6Label() = default;
ULLabel::~ULLabel() = default;
OLLabel::~OLLabel() = default;
LILabel::~LILabel() = default;
PLabel::~PLabel() = default;
DivLabel::~DivLabel() = default;
SpanLabel::~SpanLabel() = default;
TableLabel::~TableLabel() = default;
ThLabel::~ThLabel() = default;
TrLabel::~TrLabel() = default;
TdLabel::~TdLabel() = default;
TextLabel::~TextLabel() = default;

// No reference is kept here to the new label; since the destructors are virtual, it can be deleted
// through the BaseLabel pointer.
BaseLabel* createElementLabel(int32_t kind, int32_t startIndex, const char* className,
                              const char* elementId, const char* styleAttribute) {
  const char* c = className;
  const char* i = elementId;
  const char* s = styleAttribute;
  switch (kind) {
    case LabelKindBody: return new BodyLabel(startIndex, c, i, s);
    case LabelKindH1: return new H1Label(startIndex, c, i, s);
    case LabelKindH2: return new H2Label(startIndex, c, i, s);
    case LabelKindH3: return new H3Label(startIndex, c, i, s);
    case LabelKindH4: return new H4Label(startIndex, c, i, s);
    case LabelKindH5: return new H5Label(startIndex, c, i, s);
    case LabelKindH6: return new H6Label(startIndex, c, i, s);
    case LabelKindUL: return new ULLabel(startIndex, c, i, s);
    case LabelKindOL: return new OLLabel(startIndex, c, i, s);
    case LabelKindLI: return new LILabel(startIndex, c, i, s);
    case LabelKindP: return new PLabel(startIndex, c, i, s);
    case LabelKindDiv: return new DivLabel(startIndex, c, i, s);
    case LabelKindA: return new ALabel(startIndex, c, i, s);
    case LabelKindSpan: return new SpanLabel(startIndex, c, i, s);
    case LabelKindTable: return new TableLabel(startIndex, c, i, s);
    case LabelKindTh: return new ThLabel(startIndex, c, i, s);
    case LabelKindTr: return new TrLabel(startIndex, c, i, s);
    case LabelKindTd: return new TdLabel(startIndex, c, i, s);
    // Text and picture kinds end here too, as they have no case, so callers must test for null
    // before using the result.
    default: return nullptr;
  }
}
