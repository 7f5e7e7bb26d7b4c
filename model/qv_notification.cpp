#include "model/qv_notification.h"

#include "platform/core/class_registry.h"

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
