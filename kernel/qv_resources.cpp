/*
 * Locates the application's resources by joining a relative name to the main bundle's folder,
 * which is asked for on each call.
 */
#include "kernel/qv_resources.h"

#include "platform/core/path.h"
#include "platform/system/bundle.h"

std::string qvResourcesFolder() {
  return pf::Bundle::mainBundle()->resourcePath();
}

std::string qvResourcePath(std::string_view relative) {
  const std::string folder = qvResourcesFolder();
  return folder.empty() ? std::string() : pf::path::appendingComponent(folder, relative);
}
