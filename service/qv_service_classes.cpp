/*
 * Registers the service path's records, data manager and service in one block that
 * RegistrationOnce runs a single time, with base and field classes placed ahead of the classes
 * that need them.
 */
#include "service/qv_service_classes.h"

#include "platform/core/class_registry.h"
#include "platform/core/class_registry_marks.h"
#include "service/qv_book.h"
#include "service/qv_data_manager.h"
#include "service/qv_object.h"
#include "service/qv_server_records.h"
#include "service/qv_service.h"
#include "service/qv_service_param.h"

void registerServicePathClasses() {
  static pf::RegistrationOnce once;
  once([] {
    // The record root comes first, with pf::Object named as its parent.
    QVObjectClassBuilder<QVObject, pf::Object>("QVObject").commit();
    // Before the books: QVDBBook declares a field of this class.
    QVReadBookCategory::registerClass();
    QVDataUpdateObject::registerClass();
    QVBook::registerClass();
    QVDBBook::registerClass();
    pf::ClassBuilder<QVServiceParam>("QVServiceParam").commit();
    pf::ClassBuilder<QVParamFormItem>("QVParamFormItem").commit();
    QVDataManager::registerClass();
    QVService::registerClass();
  });
}
