/*
 * Keeps a string and its list of attribute runs in step: the runs are in order, touch each other
 * and cover the text. Appending adds text together with a run that starts at the old length.
 * Setting attributes rebuilds the list and cuts the runs that cross the edges of the range.
 * Neighbouring runs with equal attributes are not merged, so the list can grow with each change.
 */
#include "platform/gfx/attributed_string.h"

#include <algorithm>

namespace pf::gfx {

// Fields are carried over one by one, so a field added to the class must be added here too, or
// copies silently fall back to its default.
Ref<ParagraphStyle> ParagraphStyle::copy() const {
  auto style = make<ParagraphStyle>();
  style->alignment = alignment;
  style->lineBreakMode = lineBreakMode;
  style->lineSpacing = lineSpacing;
  style->minimumLineHeight = minimumLineHeight;
  style->maximumLineHeight = maximumLineHeight;
  return style;
}

Ref<AttributedString> AttributedString::attributedStringWithString_attributes(
    const String& text, const TextAttributes& attributes) {
  auto string = make<AttributedString>();
  string->appendString_attributes(text, attributes);
  return string;
}

Ref<AttributedString> AttributedString::copy() const {
  auto string = make<AttributedString>();
  string->text_ = text_;
  string->runs_ = runs_;
  return string;
}

const TextAttributes& AttributedString::attributesAtIndex(size_t index,
                                                          TextRange* effective) const {
  // Static because the result is a reference, which must still be valid after the call returns.
  static const TextAttributes kDefaults;
  if (runs_.empty()) {
    if (effective) *effective = {};
    return kDefaults;
  }
  // Runs are in order and touch each other: the first that ends after
  // `index` holds it (the last one for an index at or past the end).
  auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                             [](size_t i, const Run& run) { return i < run.range.end(); });
  const Run* found = it != runs_.end() ? &*it : &runs_.back();
  if (effective) *effective = found->range;
  return found->attributes;
}

void AttributedString::setAttributes_range(const TextAttributes& attributes, TextRange range) {
  const size_t start = std::min(range.location, text_.length());
  // The length is cut to the text's before the addition, so a huge length meaning "to the end"
  // cannot wrap round: location 3 with the largest size_t on 10 units gives 10.
  const size_t end = std::min(range.location + std::min(range.length, text_.length()), text_.length());
  if (end <= start) return;
  std::vector<Run> runs;
  for (const Run& run : runs_) {
    if (run.range.end() <= start || run.range.location >= end) {
      runs.push_back(run);
      continue;
    }
    if (run.range.location < start)
      runs.push_back({{run.range.location, start - run.range.location}, run.attributes});
    // Of the runs that overlap the range, only the one holding `start` passes this test, so the
    // new run is added once. With runs 0-4 and 4-10, setting 2-6 gives 0-2, 2-6 and 6-10.
    if (run.range.location <= start) runs.push_back({{start, end - start}, attributes});
    if (run.range.end() > end) runs.push_back({{end, run.range.end() - end}, run.attributes});
  }
  runs_ = std::move(runs);
}

void AttributedString::appendString_attributes(const String& text,
                                               const TextAttributes& attributes) {
  if (text.isEmpty()) return;
  const size_t at = text_.length();
  // A first string is taken as it is, not joined to an empty one.
  text_ = at == 0 ? text : text_ + text;
  runs_.push_back({{at, text_.length() - at}, attributes});
}

void AttributedString::appendAttributedString(const Ref<AttributedString>& other) {
  if (other == nullptr) return;
  const size_t at = text_.length();
  text_ = text_ + other->text_;
  for (Run run : other->runs_) {
    run.range.location += at;
    runs_.push_back(run);
  }
}

}  // namespace pf::gfx
