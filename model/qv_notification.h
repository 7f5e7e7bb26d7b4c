// Stored message records: QVNotification, a public message whose read state
// lives in the table Notifications, and QVClick, one click record of the
// usage log waiting in QVClickTable until it is uploaded.
//
// The message center and the usage log build these; the statements over
// their tables are QVDatabaseManager's. Plain property records registered in
// declaration order, which is the column order of their tables.
#pragma once

#include <cstdint>
#include <string>

#include "model/qv_record_property.h"
#include "platform/core/object.h"
#include "platform/core/pf_string.h"

class QVNotification : public pf::Object {
 public:
  std::string className() const override { return "QVNotification"; }
  static void registerClass();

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
