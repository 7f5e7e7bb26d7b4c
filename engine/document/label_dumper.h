// Text dumps of a reader's label tree, element list and links, for tools and
// tests that compare a whole tree at once.
//
// One line per label, indented two spaces per level:
//   p class="note" [0..1] key="p .note p.note" font=30 margin=0,15,0,15
//     text [0..1] "Hi"
// Element labels show their attributes, element range, selector key string
// and, once styled, the computed font size and margins in pixels (left, top,
// right, bottom; percentages of `reference`), or "style=none". Links add their
// kind, target and fragment, pictures their source and alt text; text labels
// show their characters. Numbers are printed with at most two decimals and
// no trailing zeros, so dumps are stable across runs and machines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ALabel;
class BaseElement;
class BaseLabel;
class ElementList;

struct LabelDumpOptions {
  double reference = 0.0;   // width that percentages of margins are taken of
  int32_t maxTextUnits = 60;  // text label characters shown before "..."
};

// Appends the dump of `root`'s tree (nothing for a null root). The walk is
// iterative, so any depth is fine.
void dumpLabelTree(const BaseLabel* root, const ElementList& elements,
                   const LabelDumpOptions& options, std::string& out);

// Appends "elements: N (text T, pictures P, empty E)" and one line per picture.
void dumpElementSummary(const ElementList& elements, std::string& out);

// Appends "links: N" and one line per link label.
void dumpLinks(const std::vector<ALabel*>& links, std::string& out);

// The characters of elements first..last as UTF-8; a picture reads as "[img]",
// an empty slot as nothing. Indexes outside the list are skipped.
std::string elementText(const ElementList& elements, int32_t first, int32_t last);

// A number with at most two decimals, trailing zeros dropped ("30", "1.5").
std::string dumpNumber(double value);
