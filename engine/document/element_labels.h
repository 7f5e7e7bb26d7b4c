// The plain label classes: one per XHTML element kind the engine knows, and
// the text label for a run of character data. They add nothing to BaseLabel
// but their kind; the hyperlink and picture labels have headers of their own.
#pragma once

#include "engine/document/base_label.h"

// Element labels are made from the start element index and the class, id and
// style attributes, in that order (null reads as empty).
#define QV_ELEMENT_LABEL(Name, Kind)                                                         \
  class Name : public BaseLabel {                                                            \
   public:                                                                                   \
    Name(int32_t startIndex, const char* className, const char* elementId,                   \
         const char* styleAttribute)                                                         \
        : BaseLabel(Kind, startIndex, className, elementId, styleAttribute) {}               \
    ~Name() override;                                                                        \
  }

// The root of an XHTML body, of a TXT chapter or of a text held in memory.
class BodyLabel : public BaseLabel {
 public:
  explicit BodyLabel(int32_t startIndex)
      : BaseLabel(LabelKindBody, startIndex, nullptr, nullptr, nullptr) {}
  BodyLabel(int32_t startIndex, const char* className, const char* elementId,
            const char* styleAttribute)
      : BaseLabel(LabelKindBody, startIndex, className, elementId, styleAttribute) {}
  ~BodyLabel() override;
};

QV_ELEMENT_LABEL(H1Label, LabelKindH1);
QV_ELEMENT_LABEL(H2Label, LabelKindH2);
QV_ELEMENT_LABEL(H3Label, LabelKindH3);
QV_ELEMENT_LABEL(H4Label, LabelKindH4);
QV_ELEMENT_LABEL(H5Label, LabelKindH5);
QV_ELEMENT_LABEL(H6Label, LabelKindH6);
QV_ELEMENT_LABEL(ULLabel, LabelKindUL);
QV_ELEMENT_LABEL(OLLabel, LabelKindOL);
QV_ELEMENT_LABEL(LILabel, LabelKindLI);
QV_ELEMENT_LABEL(PLabel, LabelKindP);
QV_ELEMENT_LABEL(DivLabel, LabelKindDiv);
QV_ELEMENT_LABEL(SpanLabel, LabelKindSpan);
QV_ELEMENT_LABEL(TableLabel, LabelKindTable);
QV_ELEMENT_LABEL(ThLabel, LabelKindTh);
QV_ELEMENT_LABEL(TrLabel, LabelKindTr);
QV_ELEMENT_LABEL(TdLabel, LabelKindTd);

#undef QV_ELEMENT_LABEL

// A run of character data: made closed over first..last, no attributes, no
// style of its own (layout uses its parent's).
class TextLabel : public BaseLabel {
 public:
  TextLabel(int32_t startIndex, int32_t endIndex)
      : BaseLabel(LabelKindText, startIndex, nullptr, nullptr, nullptr) {
    endIndex_ = endIndex;
  }
  ~TextLabel() override;
};

// A new open label of an element kind (0-13, 15-18; not 14, pictures have
// their own path), or null for any other kind.
BaseLabel* createElementLabel(int32_t kind, int32_t startIndex, const char* className,
                              const char* elementId, const char* styleAttribute);
