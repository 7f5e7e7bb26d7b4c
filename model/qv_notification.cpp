/*
 * Turns entries of a message list reply into records and registers the record classes' properties.
 * The base initializer fills the shared fields, converting mistyped values instead of failing; the
 * personal one runs it first, then adds its own text. The parameter text is kept raw and parsed
 * anew on each parameters() call, so its bad pairs are logged again each time.
 */
#include "model/qv_notification.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "foundation/qv_reply_numbers.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry.h"
#include "platform/core/logger.h"

namespace {

// A text as it came; a number as its decimal text; otherwise empty.
pf::String textOf(const pf::Value& value) {
  if (const pf::String* text = value.string()) return *text;
  return value.isNumber() ? value.stringValue() : pf::String();
}

// Splits at every `separator`, empty parts included.
std::vector<std::string> split(const std::string& text, char separator) {
  // "a~1,,b" split at "," gives "a~1", "" and "b"; a text without the separator comes back as the
  // only part, so the result is never empty.
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

void QVNotification::registerClass() {
  using N = QVNotification;
  pf::ClassBuilder<N>("QVNotification")
      .property("_id", &N::_id, &N::set_id)
      .property("iTitle", &N::iTitle, &N::setITitle)
      .property("iTime", &N::iTime, &N::setITime)
      .property("iDate", &N::iDate, &N::setIDate)
      .property("iNotificationId", &N::iNotificationId, &N::setINotificationId)
      .property("iType", &N::iType, &N::setIType)
      .property("iStatus", &N::iStatus, &N::setIStatus)
      .commit();
}

bool QVNotification::initWithNotificatioInfo(const pf::Dictionary& info) {
  setITitle(textOf(info.get("title")));
  // A time out of range reads as none (0), which sorts the message with the oldest.
  setITime(QVReplyNumbers::seconds(info.get("createdTime")).value_or(0));
  // Reads the time set just above, so the order matters; a time taken as 0 gives the day of the
  // epoch.
  setIDate(QVUtility::dateFromTimestamp(double(iTime())));
  // The longest 64-bit value, -9223372036854775808, takes 20 characters and the ending null, so 32
  // are enough.
  char id[32];
  std::snprintf(id, sizeof id, "%" PRId64, info.get("id").integerValue());
  setINotificationId(pf::String(id));
  setIType(info.get("type").unsignedIntValue());
  // Any value but 0 is read; kept as 1, so no large value wraps to 0.
  setIStatus(info.get("status").integerValue() != 0 ? 1 : 0);
  iParameter_ = textOf(info.get("parameter"));
  return true;
}

pf::Dictionary QVNotification::parameters() const {
  pf::Dictionary parsed;
  const std::string text = iParameter_.utf8();
  // Splitting an empty text would give one empty part, which the loop would log as a bad pair.
  if (text.empty()) return parsed;
  for (const auto& pair : split(text, ',')) {
    const auto parts = split(pair, '~');
    // "a" splits into one part and "a~b~c" into three: both are skipped, and the pairs after them
    // still count. "a~" gives two parts and stores an empty text.
    if (parts.size() != 2) {
      pf::logWarning("QVNotification", "parameter 格式错误");
      continue;
    }
    parsed.set(parts[0], pf::String(parts[1]));
  }
  return parsed;
}

bool QVPersonNotification::initWithNotificatioInfo(const pf::Dictionary& info) {
  if (!QVNotification::initWithNotificatioInfo(info)) return false;
  setIDetailInfo(textOf(info.get("info")));
  return true;
}

void QVPersonNotification::registerClass() {
  pf::ClassBuilder<QVPersonNotification, QVNotification>("QVPersonNotification")
      .property("iDetailInfo", &QVPersonNotification::iDetailInfo, &QVPersonNotification::setIDetailInfo)
      .commit();
}

pf::Ref<QVClick> QVClick::initClickWithContent(const std::string& content) {
  auto click = pf::make<QVClick>();
  click->setIsUpload(0);
  click->setQVClickContent(content);
  return click;
}

void QVClick::registerClass() {
  pf::ClassBuilder<QVClick>("QVClick")
      .property("_id", &QVClick::_id, &QVClick::set_id)
      .property("QVClickContent", &QVClick::QVClickContent, &QVClick::setQVClickContent,
                {.copy = true})
      .property("isUpload", &QVClick::isUpload, &QVClick::setIsUpload)
      .commit();
}
