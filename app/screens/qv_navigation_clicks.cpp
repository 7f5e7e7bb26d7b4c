// The usage log's record store of QVNavigation.
#include "model/qv_database_manager.h"
#include "platform/core/format.h"
#include "platform/core/json.h"
#include "platform/core/logger.h"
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

}  // namespace

void QVNavigation::saveQVClickDataDic(const std::optional<pf::Dictionary>& dic) {
  if (!dic) return;
  pf::Error error;
  std::optional<std::string> text = pf::jsonString(pf::Value(*dic), {}, &error);
  if (!text) {
    pf::logWarning(kLog, "click record not encoded: %@", error.message);
    return;
  }
  if (text->empty()) return;
  storeClickContent(*text);
}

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
