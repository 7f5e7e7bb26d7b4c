// QVNavigation: the application's router (opening screens by purpose, the
// shelf's state of a book, favourites) and the store of the usage log's
// records. Everything here runs on the main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/qv_notification.h"
#include "platform/core/object.h"
#include "platform/core/value.h"

class QVNavigation : public pf::Object {
 public:
  std::string className() const override { return "QVNavigation"; }

  // -- Usage-log records, kept in the click table until an upload the
  // server acknowledged removes them.

  // Stores the dictionary as one JSON object text; nothing for nil, an
  // encoding failure or an empty text.
  static void saveQVClickDataDic(const std::optional<pf::Dictionary>& dic);
  // Stores an already encoded record. Only a text that parses as a JSON
  // object is kept: the upload joins the stored texts into one array, so a
  // single bad text would make every later upload invalid and the log would
  // never empty. Others are logged and dropped.
  static void insertClickWithClickContent(const std::optional<std::string>& content);
  // A copy of every stored record, in database order; empty on failure.
  static std::vector<pf::Ref<QVClick>> getAllClickRecords();
  static void removeSingleClick(const pf::Ref<QVClick>& click);
  static void removeAllClick();
};
