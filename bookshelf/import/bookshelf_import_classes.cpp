/*
 * Hands the app's service slots an adapter that forwards each file to the import manager, and the
 * preset books.
 */
#include "bookshelf/import/bookshelf_import_classes.h"

#include <memory>

#include "app/services/qv_shelf_services.h"
#include "bookshelf/import/qv_import_book_manager.h"
#include "bookshelf/import/qv_shelf_preset_books.h"

namespace {

class ImportBookService : public QVImportBookService {
 public:
  void importBookSaveToDatabaseWithFilePath_importMode(const std::string& path, int mode) override {
    // Fetched per call, so registering alone doesn't create the manager or start its folder watch;
    // its false result (not TXT or PDF, or no row inserted) is dropped.
    QVImportBookManager::defaultManager()->importBookSaveToDatabaseWithFilePath_importMode(path, mode);
  }
};

}  // namespace

void registerBookshelfImportClasses() {
  qvSetImportBookService(std::make_shared<ImportBookService>());
  qvSetPresetBooks(std::make_shared<QVShelfPresetBooks>());
}
