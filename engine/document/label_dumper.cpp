/*
 * Writes labels, elements and links as plain text, appended to a string the caller owns.
 * dumpLabelTree walks the tree and gives each label a line through appendLabelLine, which fetches
 * a text label's characters with elementText and adds key and style for the other kinds. Document
 * strings pass through quoted, so a line break inside one cannot split a record. Nothing is kept
 * between calls.
 */
#include "engine/document/label_dumper.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/base/text_utils.h"
#include "engine/document/a_label.h"
#include "engine/document/base_label.h"
#include "engine/document/css_style.h"
#include "engine/document/element_list.h"
#include "engine/document/elements.h"
#include "engine/document/image_label.h"

namespace {

// Quotes a UTF-8 string; quotes, backslashes and control bytes are escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped as
  // control bytes; they are copied unchanged.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      // A tab becomes \x09: four characters and the terminator, well within the eight bytes.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

void appendStyle(const BaseLabel& label, const LabelDumpOptions& options, std::string& out) {
  const CssStyle* style = label.style();
  if (style == nullptr) {
    out += " style=none";
    return;
  }
  out += " font=" + dumpNumber(style->fontSizePixels());
  out += " margin=";
  for (int side = 0; side < 4; ++side) {
    if (side > 0) out += ',';
    out += dumpNumber(style->marginPixels(side, options.reference));
  }
}

// Attributes are written only when not empty. A text label returns early, with its text in place
// of key and style.
void appendLabelLine(const BaseLabel& label, const ElementList& elements,
                     const LabelDumpOptions& options, int depth, std::string& out) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += labelKindName(label.kind());
  if (!label.className().empty()) out += " class=" + quoted(label.className());
  if (!label.elementId().empty()) out += " id=" + quoted(label.elementId());
  if (!label.styleAttribute().empty()) out += " style-attr=" + quoted(label.styleAttribute());
  out += " [" + std::to_string(label.startIndex()) + ".." + std::to_string(label.endIndex()) + "]";
  if (label.kind() == LabelKindText) {
    int32_t last = label.endIndex();
    bool cut = false;
    // Both indexes are inclusive, hence the + 1 and - 1: with start 10, end 29 and a limit of 5,
    // the 20 units exceed 5 and last becomes 14. A limit of zero or less cuts nothing.
    if (options.maxTextUnits > 0 && last - label.startIndex() + 1 > options.maxTextUnits) {
      last = label.startIndex() + options.maxTextUnits - 1;
      cut = true;
    }
    out += ' ' + quoted(elementText(elements, label.startIndex(), last));
    if (cut) out += "...";
    out += '\n';
    return;
  }
  out += " key=" + quoted(labelKeyString(label));
  appendStyle(label, options, out);
  if (label.kind() == LabelKindA) {
    // The cast is unchecked: a label that reports LabelKindA must really be an ALabel, and
    // likewise for images below.
    const auto& link = static_cast<const ALabel&>(label);
    if (!link.name().empty()) out += " name=" + quoted(link.name());
    out += " link=" + std::to_string(link.linkKind());
    if (!link.target().empty()) out += " target=" + quoted(link.target());
    if (!link.fragment().empty()) out += " fragment=" + quoted(link.fragment());
  } else if (label.kind() == LabelKindImage) {
    const auto& image = static_cast<const ImageLabel&>(label);
    out += " src=" + quoted(image.source());
    if (!image.altText().empty()) out += " alt=" + quoted(image.altText());
  }
  out += '\n';
}

}  // namespace

// Rounds to two decimals and drops what carries no information: 12.50 gives 12.5 and 3.00 gives 3.
// Infinities print as nan too.
std::string dumpNumber(double value) {
  if (!std::isfinite(value)) {
    return "nan";
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string out = text;
  while (!out.empty() && out.back() == '0') out.pop_back();
  // The point ends the zero stripping above, so 100.00 keeps the zeros of its whole part and
  // becomes 100.
  if (!out.empty() && out.back() == '.') out.pop_back();
  // A small negative such as -0.001 formats as -0.00 and is stripped to -0.
  if (out == "-0") out = "0";
  return out;
}

// Both ends are inclusive and clamped to the list; an empty list, or a first beyond last, gives an
// empty string.
std::string elementText(const ElementList& elements, int32_t first, int32_t last) {
  std::string out;
  if (first < 0) first = 0;
  const int32_t count = static_cast<int32_t>(elements.size());
  if (last >= count) last = count - 1;
  for (int32_t i = first; i <= last; ++i) {
    const BaseElement* element = elements[static_cast<size_t>(i)];
    if (element == nullptr) continue;
    if (element->kind() == ElementKindImage) {
      out += "[img]";
      continue;
    }
    if (element->kind() != ElementKindText) continue;
    uint32_t unit = static_cast<const TextElement*>(element)->character();
    // The test i < last keeps the look-ahead inside the clamped range. A high surrogate with no
    // low one after it falls through and is appended alone.
    if (unit >= 0xD800 && unit <= 0xDBFF && i < last) {
      const BaseElement* next = elements[static_cast<size_t>(i) + 1];
      if (next != nullptr && next->kind() == ElementKindText) {
        const uint32_t low = static_cast<const TextElement*>(next)->character();
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // For example 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
          appendCodePointAsUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          // Steps over the low half; the loop's own increment steps over the high one.
          ++i;
          continue;
        }
      }
    }
    appendCodePointAsUtf8(out, unit);
  }
  return out;
}

void dumpLabelTree(const BaseLabel* root, const ElementList& elements,
                   const LabelDumpOptions& options, std::string& out) {
  if (root == nullptr) {
    return;
  }
  // Pending labels with their depths. The explicit stack keeps a deeply nested tree from using up
  // the call stack.
  std::vector<std::pair<const BaseLabel*, int>> stack;
  stack.emplace_back(root, 0);
  while (!stack.empty()) {
    // Copied out, because pop_back destroys the entry and the pushes below may move the storage.
    const auto [label, depth] = stack.back();
    stack.pop_back();
    appendLabelLine(*label, elements, options, depth, out);
    const auto& children = label->children();
    // Pushed last to first, since the newest entry is popped first: children A, B, C come off in
    // that order, and A's whole subtree is written before B.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (*it != nullptr) stack.emplace_back(*it, depth + 1);
    }
  }
}

void dumpElementSummary(const ElementList& elements, std::string& out) {
  size_t text = 0, pictures = 0, empty = 0;
  for (const BaseElement* element : elements) {
    if (element == nullptr) {
      ++empty;
    } else if (element->kind() == ElementKindImage) {
      ++pictures;
    } else {
      ++text;
    }
  }
  out += "elements: " + std::to_string(elements.size()) + " (text " + std::to_string(text) +
         ", pictures " + std::to_string(pictures) + ", empty " + std::to_string(empty) + ")\n";
  // A second pass, so that the totals stand ahead of the picture lines. The index printed is the
  // one label ranges use.
  for (size_t i = 0; i < elements.size(); ++i) {
    const BaseElement* element = elements[i];
    if (element == nullptr || element->kind() != ElementKindImage) continue;
    const auto* image = static_cast<const ImageElement*>(element);
    out += "picture [" + std::to_string(i) + "] " + std::to_string(image->naturalWidth()) + "x" +
           std::to_string(image->naturalHeight()) + " src=" + quoted(image->src()) + "\n";
  }
}

void dumpLinks(const std::vector<ALabel*>& links, std::string& out) {
  // Counts null entries as well, so the number can exceed the link lines that follow.
  out += "links: " + std::to_string(links.size()) + "\n";
  for (const ALabel* link : links) {
    if (link == nullptr) continue;
    out += "link [" + std::to_string(link->startIndex()) + ".." +
           std::to_string(link->endIndex()) + "]";
    if (!link->name().empty()) out += " name=" + quoted(link->name());
    out += " kind=" + std::to_string(link->linkKind());
    if (!link->target().empty()) out += " target=" + quoted(link->target());
    if (!link->fragment().empty()) out += " fragment=" + quoted(link->fragment());
    out += "\n";
  }
}
