// The usage log's record store of QVNavigation.
#include "model/qv_database_manager.h"
#include "platform/core/format.h"
#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/app_leaving_watch.h"
#include "app/screens/qv_navigation.h"

namespace {

constexpr const char* kLog = "QVNavigation";

// Stores one text that is known to be a JSON object.
void storeClickContent(const std::string& content) {
  auto manager = QVDatabaseManager::defaultManager();
  if (!manager->insertQVClickWithQVClickModel(QVClick::initClickWithContent(content))) {
    pf::logWarning(kLog, "click record not stored");
  }
}

// The records stored off the main thread, in the order they were handed
// over: a screen shown while the shelf's bulk write holds the database
// would otherwise wait for the whole transaction to store one line.
pf::Ref<pf::DispatchQueue> clickQueue() {
  static const auto* queue = new pf::Ref<pf::DispatchQueue>(pf::DispatchQueue::createSerial("QVNavigation.clicks"));
  return *queue;
}

// Going to the background or ending, the app waits for the records still
// on their way: a process killed afterwards has them all on disk.
void flushWhenTheAppLeaves() {
  static auto* watch = new pf::AppLeavingWatch([] { QVNavigation::waitForClickRecords(); });
  watch->watchDefaultCenter();
}

std::optional<std::string> encodeClick(const std::optional<pf::Dictionary>& dic) {
  if (!dic) return std::nullopt;
  pf::Error error;
  std::optional<std::string> text = pf::jsonString(pf::Value(*dic), {}, &error);
  if (!text) {
    pf::logWarning(kLog, "click record not encoded: %@", error.message);
    return std::nullopt;
  }
  if (text->empty()) return std::nullopt;
  return text;
}

}  // namespace

void QVNavigation::saveQVClickDataDic(const std::optional<pf::Dictionary>& dic) {
  if (auto text = encodeClick(dic)) storeClickContent(*text);
}

void QVNavigation::saveQVClickDataDicInBackground(const std::optional<pf::Dictionary>& dic) {
  auto text = encodeClick(dic);
  if (!text) return;
  if (pf::DispatchQueue::main()->isCurrent()) flushWhenTheAppLeaves();
  clickQueue()->async([content = std::move(*text)] { storeClickContent(content); });
}

void QVNavigation::saveQVClickDataMadeInBackground(std::function<std::optional<pf::Dictionary>()> make) {
  if (!make) return;
  if (pf::DispatchQueue::main()->isCurrent()) flushWhenTheAppLeaves();
  clickQueue()->async([make = std::move(make)] {
    if (auto text = encodeClick(make())) storeClickContent(*text);
  });
}

void QVNavigation::waitForClickRecords() { clickQueue()->sync([] {}); }

void QVNavigation::saveClickAction(const char* action) {
  const auto seconds = static_cast<long>(pf::Date::now().timeIntervalSince1970());
  saveQVClickDataDic(pf::Dictionary{{"action", pf::String(action)},
                                    {"operateTime", pf::String(pf::format("%ld", seconds))}});
}

void QVNavigation::insertClickWithClickContent(const std::optional<std::string>& content) {
  if (!content || content->empty()) return;
  std::optional<pf::Value> parsed = pf::jsonParse(*content);
  if (!parsed || parsed->kind() != pf::Value::Kind::Dictionary) {
    pf::logWarning(kLog, "click record dropped: not a JSON object (%d bytes)",
                   static_cast<int>(content->size()));
    return;
  }
  storeClickContent(*content);
}

std::vector<pf::Ref<QVClick>> QVNavigation::getAllClickRecords() {
  // Every record handed over before is among them.
  waitForClickRecords();
  auto all = QVDatabaseManager::defaultManager()->getAllQVClick();
  if (!all) return {};
  return *all;
}

void QVNavigation::removeSingleClick(const pf::Ref<QVClick>& click) {
  if (!click) return;
  QVDatabaseManager::defaultManager()->deleteQVClickModelWithObject(click);
}

void QVNavigation::removeAllClick() {
  for (const auto& click : getAllClickRecords()) removeSingleClick(click);
}
