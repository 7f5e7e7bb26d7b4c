// QVExperience: one entry of the account's reading-experience history (the
// "阅历" timeline), as the server lists it ("recordTime", "type",
// "remarks"), or a row the timeline makes itself: a year row, the closing
// entry under the oldest record (type 10) and the no-data entry (type 11).
//
// The entry derives its year, date and time texts in local time and builds
// its one-paragraph description anew on every content() call: plain pieces
// in the application font at 12 points with no colour of their own (the
// timeline's label gives them its text colour), highlighted ones in
// kHighlightColor.
//
// Replies are untrusted: "remarks" that is no dictionary counts as missing,
// a "type", "recordTime", "status", "startTime" or "endTime" that is no
// number (nor decimal text) counts as 0, a text value that is no text as
// empty. Cut texts never end inside a surrogate pair: the pair is left out
// whole. Never stored; main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/object.h"
#include "platform/core/pf_string.h"
#include "platform/core/value.h"
#include "platform/gfx/attributed_string.h"

class QVExperience : public pf::Object {
 public:
  static constexpr const char* kHighlightColor = "#2eb6aa";
  static constexpr const char* kClosingText = "阅读，从Quorvina读书开始";
  enum : uint32_t {
    kTypeStart = 1,
    kTypeFinish = 2,
    kTypeShareBook = 3,
    kTypeSharePassage = 4,
    kTypeUnderline = 5,
    kTypeNote = 6,
    kTypeReview = 7,
    kTypePurchase = 8,
    kTypeClosing = 10,
    kTypeNoData = 11,
  };
  static constexpr int64_t kDeletedStatus = 3;

  std::string className() const override { return "QVExperience"; }
  bool initWithInfo(const pf::Dictionary& entry);
  static pf::Ref<QVExperience> experienceWithInfo(const pf::Dictionary& entry) {
    return pf::make<QVExperience>(&QVExperience::initWithInfo, entry);
  }
  static pf::Ref<QVExperience> experience() { return pf::make<QVExperience>(); }

  // "recordTime" as received (a number or a decimal text); nil for the
  // timeline's own rows.
  const pf::Value& iRecordTime() const { return iRecordTime_; }
  void setIRecordTime(const pf::Value& time) { iRecordTime_ = time; }
  // Its whole-number value; 0 when it is none.
  int64_t recordTimeValue() const;
  const std::optional<pf::String>& iYeay() const { return iYeay_; }
  void setIYeay(const std::optional<pf::String>& year) { iYeay_ = year; }
  const std::optional<pf::String>& iDate() const { return iDate_; }
  void setIDate(const std::optional<pf::String>& date) { iDate_ = date; }
  const std::optional<pf::String>& iTime() const { return iTime_; }
  void setITime(const std::optional<pf::String>& time) { iTime_ = time; }
  uint32_t iType() const { return iType_; }
  void setIType(uint32_t type) { iType_ = type; }
  bool iSingleYeay() const { return iSingleYeay_; }
  void setISingleYeay(bool on) { iSingleYeay_ = on; }
  // "remarks"; nil when missing or no dictionary.
  const std::optional<pf::Dictionary>& iContentDic() const { return iContentDic_; }

  // A duration in milliseconds in words: "%d年%d天%d小时%d分" down to
  // "%d分" (a year is 365 days; seconds dropped; negative gives "0分").
  static pf::String dateString(int64_t milliseconds);
  // `text` of more than `count` UTF-16 units as its first `count` units
  // (one fewer when the last would be the first half of a pair) and "...".
  static pf::String cut(const pf::String& text, size_t count);

  // The description; an empty text for a type from 1 to 8 without
  // "remarks", nil for a type with no description.
  pf::Ref<pf::gfx::AttributedString> content() const;

 private:
  pf::Value iRecordTime_;
  std::optional<pf::String> iYeay_;
  std::optional<pf::String> iDate_;
  std::optional<pf::String> iTime_;
  uint32_t iType_ = 0;
  std::optional<pf::Dictionary> iContentDic_;
  bool iSingleYeay_ = false;
};
