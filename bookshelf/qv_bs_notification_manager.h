// QVBSNotificationManager: how the shelf's notifications are posted (the
// default centre, on the calling thread), and their names.
#pragma once

#include <string>

#include "platform/core/object.h"

// Object: a group item (QVBSBook) an opened group has just moved books into.
inline constexpr const char* kMoveGroupedSeccessNotification = "kMoveGroupedSeccessNotification";
// Object: the QVEBook whose row was deleted.
inline constexpr const char* kDeleteEbookToshelfNotification = "kDeleteEbookToshelfNotification";

class QVBSNotificationManager {
 public:
  static void postNotificationWithName_object(const std::string& name, const pf::Ref<pf::Object>& object);
};
