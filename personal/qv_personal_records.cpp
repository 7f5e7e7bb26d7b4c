/*
 * Turns the dictionaries of a list reply into book and note records. dictionaryAt and
 * dictionariesOf unpack a reply, and the init methods read one entry's fields through textOf,
 * integerOf and productIdText. Those readers return a fallback instead of an error, so the init
 * methods have no failure path and return true even for an empty entry. The time helpers turn
 * stored seconds into row text, and no function keeps state between calls.
 */
#include "personal/qv_personal_records.h"

#include <cmath>
#include <limits>
#include <utility>

#include "foundation/qv_utility.h"
#include "platform/system/screen.h"

namespace qv_personal {

namespace {
constexpr std::string_view kEbookMarker = "(电子书)";

bool allDigits(const std::string& text) {
  // The empty check matters because the loop alone would accept an empty text; 19 is the digit
  // count of the largest int64_t.
  if (text.empty() || text.size() > 19) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}
}  // namespace

std::string cutEbookMarker(const std::string& title) {
  const size_t at = title.find(kEbookMarker);
  return at == std::string::npos ? title : title.substr(0, at);
}

std::string coverAddress(const std::string& imgUrl) {
  const size_t at = imgUrl.rfind("cover_c_");
  if (at == std::string::npos) return imgUrl;
  std::string address = imgUrl;
  // The 8 is the length of "cover_c_" and must change with that text.
  address.replace(at, 8, "cover_e_");
  return address;
}

std::string productIdText(const pf::Value& value) {
  if (const pf::String* text = value.string()) {
    // The text is returned as received, so "007" keeps its zeros and differs from the number 7,
    // which gives "7".
    return allDigits(text->utf8()) ? text->utf8() : std::string();
  }
  if (value.kind() == pf::Value::Kind::Integer) {
    const int64_t id = value.integerValue();
    return id >= 0 ? std::to_string(id) : std::string();
  }
  if (value.kind() == pf::Value::Kind::Double) {
    const double id = value.doubleValue();
    // NaN fails the first test, and the bound stays below 2^63 so the cast is defined. 12.0 gives
    // "12", 12.5 gives "".
    if (id >= 0 && id < 9.2e18 && std::floor(id) == id) return std::to_string(int64_t(id));
  }
  return {};
}

int64_t integerOf(const pf::Value& value) {
  if (const pf::String* text = value.string()) {
    const std::string& digits = text->utf8();
    const bool negative = !digits.empty() && digits[0] == '-';
    const std::string body = negative ? digits.substr(1) : digits;
    // A lone "-" leaves an empty body and ends here as 0, as does "1.5".
    if (!allDigits(body)) return 0;
    const int64_t magnitude = std::stoll(body);
    return negative ? -magnitude : magnitude;
  }
  if (value.kind() == pf::Value::Kind::Integer) return value.integerValue();
  if (value.kind() == pf::Value::Kind::Double) {
    const double number = value.doubleValue();
    // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (std::isfinite(number) && std::fabs(number) < 9.2e18) return int64_t(number);
  }
  return 0;
}

std::string textOf(const pf::Value& value) {
  const pf::String* text = value.string();
  return text ? text->utf8() : std::string();
}

std::vector<pf::Dictionary> dictionariesOf(const pf::Value& list) {
  std::vector<pf::Dictionary> entries;
  const pf::Array* array = list.array();
  if (!array) return entries;
  for (const pf::Value& entry : array->values()) {
    // Skipped entries leave no gap, so the result can be shorter than the array and its indexes
    // can differ.
    if (const pf::Dictionary* dictionary = entry.dictionary()) entries.push_back(*dictionary);
  }
  return entries;
}

pf::Dictionary dictionaryAt(const pf::Dictionary& reply, std::string_view key) {
  const pf::Value value = reply.get(key);
  const pf::Dictionary* dictionary = value.dictionary();
  return dictionary ? *dictionary : pf::Dictionary();
}

// Despite the name, true means further apart than a day; exactly 86400 seconds gives false.
bool isOneDayFromTime(double from, double to) { return std::fabs(from - to) > 86400; }

namespace {
// QVUtility's "yyyy-MM-dd,HH:mm:ss" split at its comma.
std::pair<std::string, std::string> dayAndClock(int64_t time) {
  const std::string text = QVUtility::timeFromTimestamp(double(time));
  const size_t comma = text.find(',');
  // Without a comma both halves carry the whole text, so callers still have something to show.
  if (comma == std::string::npos) return {text, text};
  return {text.substr(0, comma), text.substr(comma + 1)};
}
}  // namespace

std::string latestNoteTimeText(int64_t time, double now) {
  const auto [day, clock] = dayAndClock(time);
  // With time 0 and now 86400.9, the floor gives 86400, which is not over a day, so the clock is
  // shown.
  return isOneDayFromTime(std::floor(now), double(time)) ? day : clock;
}

std::string noteDateText(int64_t time) { return dayAndClock(time).first; }

bool isFourInchScreen() {
  auto screen = pf::Screen::mainScreen();
  // Bounds times scale gives pixels: 320 x 568 at scale 2 matches, while the same screen reported
  // as 568 x 320 does not.
  return screen && screen->bounds().width() * screen->scale() == 640 &&
         screen->bounds().height() * screen->scale() == 1136;
}

}  // namespace qv_personal

using namespace qv_personal;

bool QVCollectionBook::initWithDicData(const pf::Dictionary& entry) {
  iBookName = cutEbookMarker(textOf(entry.get("product_name")));
  iBookId = productIdText(entry.get("product_id"));
  iCoverUrl = textOf(entry.get("cover"));
  iImgUrl = textOf(entry.get("imgUrl"));
  iAuthorName = textOf(entry.get("author"));
  iRecommandPhrase = textOf(entry.get("editor_recommend"));
  isCancel = false;
  return true;
}

bool QVPersonNoteBook::initWithInfo(const pf::Dictionary& entry) {
  iTitle = cutEbookMarker(textOf(entry.get("bookTitle")));
  iAuthor = textOf(entry.get("bookAuthor"));
  iTime = integerOf(entry.get("modifyTime"));
  iImagUrl = textOf(entry.get("imgUrl"));
  // A missing count becomes "0", not empty text.
  iNoteCount = std::to_string(integerOf(entry.get("count")));
  iBookId = productIdText(entry.get("productId"));
  return true;
}

bool QVPersonNoteInfo::initWithNoteInfo(const pf::Dictionary& entry) {
  iBookContent = textOf(entry.get("callOutInfo"));
  iNoteContent = textOf(entry.get("noteInfo"));
  iModifeTime = integerOf(entry.get("modifyTime"));
  return true;
}
