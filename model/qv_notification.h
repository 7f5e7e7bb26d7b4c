// Stored message records: QVNotification, a public message whose read state
// lives in the table Notifications, QVPersonNotification, a message of the
// logged-in account whose read state is the server's, and QVClick, one click
// record of the usage log waiting in QVClickTable until it is uploaded.
//
// The message center and the usage log build these; the statements over
// their tables are QVDatabaseManager's. Plain property records registered in
// declaration order, which is the column order of their tables.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/value.h"

#include "model/qv_record_property.h"
#include "platform/core/object.h"
#include "platform/core/pf_string.h"

class QVNotification : public pf::Object {
 public:
  std::string className() const override { return "QVNotification"; }
  static void registerClass();

  // Fills the record from one entry of a list reply: "title", "createdTime"
  // (whole seconds; its local day goes to iDate), "id" (a number or a
  // decimal text, kept as decimal text; "0" when missing or not a number),
  // "type", "status" (any value but 0 is read, kept as 1) and "parameter".
  // A missing or mistyped value leaves the field empty or 0.
  virtual bool initWithNotificatioInfo(const pf::Dictionary& info);
  static pf::Ref<QVNotification> notificationWithInfo(const pf::Dictionary& info) {
    return pf::make<QVNotification>(&QVNotification::initWithNotificatioInfo, info);
  }

  // The parameter text "key~value,key~value" as a new dictionary of texts;
  // a pair without exactly one "~" is left out (and logged), a later key
  // replaces an earlier one. Empty for a record read back from the table.
  pf::Dictionary parameters() const;
  // The same message: equal ids.
  bool isEqual(const QVNotification& other) const { return iNotificationId() == other.iNotificationId(); }

  static std::string getTableName() { return "Notifications"; }
  static std::string getPrimaryKey() { return "_id"; }

  // Row key; 0 until stored, so a message from a reply is always inserted.
  QV_RECORD_PROPERTY(int32_t, _id, set_id);
  QV_RECORD_PROPERTY(pf::String, iTitle, setITitle);
  // Creation time as the server sends it.
  QV_RECORD_PROPERTY(int64_t, iTime, setITime);
  QV_RECORD_PROPERTY(pf::String, iDate, setIDate);
  // The server's message id.
  QV_RECORD_PROPERTY(pf::String, iNotificationId, setINotificationId);
  QV_RECORD_PROPERTY(uint32_t, iType, setIType);
  // 0 unread, 1 read.
  QV_RECORD_PROPERTY(char, iStatus, setIStatus);

 private:
  // Not a column: only a record made from a reply has one.
  pf::String iParameter_;
};

// A message of the logged-in account. Never stored: its read state is the
// server's.
class QVPersonNotification : public QVNotification {
 public:
  std::string className() const override { return "QVPersonNotification"; }
  static void registerClass();

  // The base record and "info".
  bool initWithNotificatioInfo(const pf::Dictionary& info) override;
  static pf::Ref<QVPersonNotification> notificationWithInfo(const pf::Dictionary& info) {
    return pf::make<QVPersonNotification>(&QVPersonNotification::initWithNotificatioInfo, info);
  }

  QV_RECORD_PROPERTY(pf::String, iDetailInfo, setIDetailInfo);
};

class QVClick : public pf::Object {
 public:
  std::string className() const override { return "QVClick"; }

  // A new record holding `content`, not uploaded.
  static pf::Ref<QVClick> initClickWithContent(const std::string& content);

  static void registerClass();

  QV_RECORD_PROPERTY(int32_t, _id, set_id);
  // One click record, encoded by the usage log.
  QV_RECORD_PROPERTY(pf::String, QVClickContent, setQVClickContent);
  QV_RECORD_PROPERTY(int32_t, isUpload, setIsUpload);
};
