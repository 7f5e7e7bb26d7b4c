#include "app/services/qv_shelf_services.h"

#include "app/services/qv_stand_in.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/system/user_defaults.h"

namespace {

struct Holder {
  std::shared_ptr<QVPresetBooks> presets = std::make_shared<QVStandInPresetBooks>();
  std::shared_ptr<QVReaderFontService> fonts = std::make_shared<QVStandInReaderFontService>();
  std::shared_ptr<QVImportBookService> imports = std::make_shared<QVStandInImportBookService>();
};

std::shared_ptr<Holder> holder() {
  return pf::Singleton::shared<Holder>("QVShelfServices", [] { return std::make_shared<Holder>(); });
}

}  // namespace

void QVStandInPresetBooks::parsePresetBooks() {
  QVStandIn::record("shelf", "parsePresetBooks");
  auto defaults = pf::UserDefaults::standardUserDefaults();
  // A flag that was never stored reads as false, so the first call goes on and later ones stop
  // here; the call is recorded above either way.
  if (defaults->boolForKey(kFirstUseKey)) {
    pf::logInfo("QVPresetBooks", "not first use");
    return;
  }
  defaults->setBool(true, kFirstUseKey);
  // Without this the flag could be lost if the process ended soon after the launch.
  defaults->synchronize();
}

void QVStandInReaderFontService::startAutoDownloadTask() {
  QVStandIn::record("fonts", "startAutoDownloadTask");
}

void QVStandInImportBookService::importBookSaveToDatabaseWithFilePath_importMode(
    const std::string& path, int mode) {
  QVStandIn::record("import", "importBookSaveToDatabaseWithFilePath_importMode",
                    {pf::String(path), mode});
}

std::shared_ptr<QVPresetBooks> qvPresetBooks() { return holder()->presets; }
void qvSetPresetBooks(const std::shared_ptr<QVPresetBooks>& service) {
  holder()->presets = service ? service : std::make_shared<QVStandInPresetBooks>();
}
std::shared_ptr<QVReaderFontService> qvReaderFontService() { return holder()->fonts; }
void qvSetReaderFontService(const std::shared_ptr<QVReaderFontService>& service) {
  holder()->fonts = service ? service : std::make_shared<QVStandInReaderFontService>();
}
std::shared_ptr<QVImportBookService> qvImportBookService() { return holder()->imports; }
void qvSetImportBookService(const std::shared_ptr<QVImportBookService>& service) {
  holder()->imports = service ? service : std::make_shared<QVStandInImportBookService>();
}
