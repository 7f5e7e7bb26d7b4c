/*
 * Turns one entry of a reading history into display texts: its date parts and a sentence with
 * highlighted pieces. initWithInfo has to run first; it splits the time stamp and stores the type
 * and the remarks. content() then builds a new sentence from those on each call, choosing the
 * wording by type and shortening long quotations with cut().
 */
#include "personal/qv_experience.h"

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_reply_numbers.h"
#include "foundation/qv_utility.h"
#include "personal/qv_personal_records.h"

using pf::gfx::AttributedString;
using pf::gfx::TextAttributes;
using qv_personal::integerOf;
using qv_personal::textOf;

namespace {

// One 365-day year in two units: 365 x 86400 = 31536000 seconds, times 1000 for milliseconds. Leap
// days are not counted, and the two must stay in step for dateString.
constexpr int64_t kYearMs = 31536000000;
constexpr int64_t kYearSeconds = 31536000;

// A remark's text: "" when missing, no text or "null".
pf::String remark(const pf::Dictionary& remarks, std::string_view key) {
  const std::string text = textOf(remarks.get(key));
  return text == "null" ? pf::String() : pf::String(text);
}

// How long the book took, in milliseconds: 0 unless both times are times and
// the end comes after the start.
int64_t readingTime(const pf::Dictionary& remarks) {
  const auto start = QVReplyNumbers::milliseconds(remarks.get("startTime"));
  const auto end = QVReplyNumbers::milliseconds(remarks.get("endTime"));
  return start && end && *end > *start ? *end - *start : 0;
}

// The comparison is exact, and it only selects the wording of the two sharing sentences.
bool isPublicChannel(const pf::String& channel) { return channel == "微信朋友圈" || channel == "QQ空间"; }

// Collects one sentence: p appends plain text and h highlighted text, both in the same font. Each
// returns the builder, so pieces chain in reading order.
class Builder {
 public:
  Builder() : text_(AttributedString::attributedStringWithString_attributes("")) {
    plain_.font = QVFont::systemFontOfSize(12);
    highlight_.font = plain_.font;
    highlight_.foregroundColor = QVColorFromHexString(std::string(QVExperience::kHighlightColor));
  }
  Builder& p(const pf::String& piece) {
    text_->appendString_attributes(piece, plain_);
    return *this;
  }
  Builder& h(const pf::String& piece) {
    text_->appendString_attributes(piece, highlight_);
    return *this;
  }
  pf::Ref<AttributedString> done() { return text_; }

 private:
  TextAttributes plain_;
  TextAttributes highlight_;
  pf::Ref<AttributedString> text_;
};

}  // namespace

bool QVExperience::initWithInfo(const pf::Dictionary& entry) {
  iRecordTime_ = entry.get("recordTime");
  iSingleYeay_ = false;
  const double seconds = double(integerOf(iRecordTime_)) / 1000.0;
  const std::string stamp = QVUtility::timeFromTimestamp(seconds);  // "yyyy-MM-dd,HH:mm:ss"
  // Cuts by fixed position: "2017-07-14,10:40:00" gives "2017", "07-14" and "10:40". A stamp too
  // short for a part yields an empty text, where substr could throw.
  auto part = [&](size_t from, size_t count) { return pf::String(stamp.size() >= from + count ? stamp.substr(from, count) : ""); };
  iYeay_ = part(0, 4);
  iDate_ = part(5, 5);
  iTime_ = part(11, 5);
  const int64_t type = integerOf(entry.get("type"));
  // Out-of-range types become 0 instead of wrapping; a cast of -1 would give 4294967295.
  iType_ = type >= 0 && type <= int64_t(UINT32_MAX) ? uint32_t(type) : 0;
  const pf::Value remarks = entry.get("remarks");
  // Without a dictionary the field stays unset, which content() tells apart from an empty one.
  if (const pf::Dictionary* fields = remarks.dictionary()) iContentDic_ = *fields;
  return true;
}

int64_t QVExperience::recordTimeValue() const { return integerOf(iRecordTime_); }

// Starts at the largest unit that isn't zero and keeps the zeros below it; seconds are dropped.
// 90061000 ms gives "1天1小时1分", and 86400000 ms gives "1天0小时0分".
pf::String QVExperience::dateString(int64_t d) {
  const int64_t years = d / kYearMs;
  const int64_t rest = (d / 1000) % kYearSeconds;
  const int64_t days = rest / 86400;
  const int64_t hours = (rest % 86400) / 3600;
  const int64_t minutes = (rest % 3600) / 60;
  auto n = [](int64_t v) { return std::to_string(v); };
  if (years > 0) return n(years) + "年" + n(days) + "天" + n(hours) + "小时" + n(minutes) + "分";
  if (days > 0) return n(days) + "天" + n(hours) + "小时" + n(minutes) + "分";
  if (hours > 0) return n(hours) + "小时" + n(minutes) + "分";
  if (minutes > 0) return n(minutes) + "分";
  return "0分";
}

// Counts UTF-16 units, and the dots come on top: with a count of 20, a text of 20 stays whole and
// one of 21 becomes 20 units plus "...".
pf::String QVExperience::cut(const pf::String& text, size_t count) {
  if (text.length() < count + 1) return text;
  size_t keep = count;
  if (keep > 0) {
    const char16_t last = text.characterAtIndex(keep - 1);
    // A high surrogate in last place would lose its other half, so the cut moves one unit back.
    if (last >= 0xD800 && last <= 0xDBFF) --keep;
  }
  return text.substringToIndex(keep) + "...";
}

pf::Ref<AttributedString> QVExperience::content() const {
  if (iType_ == kTypeClosing || iType_ == kTypeNoData) return Builder().p(kClosingText).done();
  // Null means a type with no sentence. A known type without remarks gets an empty text instead,
  // so callers can meet both.
  if (iType_ < kTypeStart || iType_ > kTypePurchase) return nullptr;
  if (!iContentDic_) return Builder().done();
  const pf::Dictionary& r = *iContentDic_;
  const pf::String title = !r.get("bookName").isNil() ? "《" + cut(remark(r, "bookName"), 20) + "》" : pf::String();
  const pf::String channel = remark(r, "channel");
  const pf::String passage = remark(r, "lineationContent");
  // Deletion changes only the wording of underlines and notes; the quoted passage is still shown.
  const bool deleted = integerOf(r.get("status")) == kDeletedStatus;
  Builder b;
  switch (iType_) {
    case kTypeStart:
      return b.p("我开始阅读").h(title).done();
    case kTypeFinish:
      return b.p("我用")
          .h(dateString(readingTime(r)))
          .p("读完了")
          .h(title)
          .done();
    case kTypeShareBook:
      return b.p("我把").h(title).p(isPublicChannel(channel) ? "分享到我的" : "分享给我的").h(channel).done();
    case kTypeSharePassage:
      return b.p("我")
          .h("分享")
          .p(isPublicChannel(channel) ? "了一段精彩内容到" : "了一段精彩内容给")
          .h(channel)
          .p("：" + cut(passage, 60))
          .done();
    case kTypeUnderline:
      if (deleted) b.p("我删除了在").h(title).p("中的一条");
      else b.p("我对").h(title).p("做了一条");
      return b.h("标记").p("：" + cut(passage, 50)).done();
    case kTypeNote:
      b.p(deleted ? "我删除了在" : "我对").h(title).p("书中内容：").h("#").p(cut(passage, 30)).h("#");
      return b.p(deleted ? "处所做的一条" : "作了一条").h("笔记").p("：" + cut(remark(r, "noteContent"), 40)).done();
    case kTypeReview:
      return b.p("我对").h(title).p("发表了一条").h("评论").p("：" + cut(remark(r, "comment"), 60)).done();
    case kTypePurchase:
      return b.p("读书是我的爱好,我买了本").h(title).done();
    default:
      return nullptr;
  }
}
