/*
 * Turns a shelf record into a file path, then into a presented reader. openRecord gets the path
 * from filePathOfRecord, stores it with the book id in a read book, and hands that to QVNavigation
 * along with a show and a hide block. Both blocks find the reader through one shared slot, filled
 * once the reader exists.
 */
#include "cloud/qv_bs_cloud_book_opener.h"

#include "app/screens/qv_navigation.h"
#include "foundation/qv_sandbox.h"
#include "platform/core/logger.h"
#include "platform/system/file_manager.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_book_file_manager.h"

namespace {

constexpr const char* kLog = "QVBSCloudBookOpener";

}  // namespace

std::optional<std::string> QVBSCloudBookOpener::filePathOfRecord(const QVEBook& record, bool byImportType) {
  const std::string bookId = record.bookId().utf8();
  // Without byImportType the record's own type is ignored, so a TXT record with id 30001 resolves
  // as a store book.
  const int importType = byImportType ? record.importType() : QVEBook::kImportTypeBuilt;
  std::string folder = QVSandbox::qvCorporationBooksDirectory();
  std::string name = bookId;
  switch (importType) {
    case QVEBook::kImportTypePreset:
      if (!record.importPath().isEmpty()) name = record.importPath().utf8();
      break;
    case QVEBook::kImportTypePdf:
      folder = QVSandbox::importedPDFBooksDirectory();
      break;
    case QVEBook::kImportTypeTxt:
      folder = QVSandbox::importedTxtBooksDirectory();
      break;
    default:
      break;
  }
  // Checked after the switch, so it covers whichever name was chosen, and before that name is
  // joined to a folder.
  if (!QVBookFileManager::isPlainFileName(name)) {
    if (name == bookId) {
      pf::logWarning(kLog, "not opening the book with the id %@", bookId);
    } else {
      pf::logWarning(kLog, "not opening the book %@ at the import path %@", bookId, name);
    }
    return std::nullopt;
  }
  const bool storeBook = importType != QVEBook::kImportTypePreset && importType != QVEBook::kImportTypePdf &&
                         importType != QVEBook::kImportTypeTxt;
  if (!storeBook) return folder + "/" + name;
  // The packed file wins: 30001 gives "30001.epub" if that exists, else the folder path "30001",
  // returned without checking that it exists.
  const std::string file = folder + "/" + name + ".epub";
  return pf::FileManager::fileExists(file) ? file : folder + "/" + name;
}

bool QVBSCloudBookOpener::openRecord(const pf::Ref<QVEBook>& record, pf::ui::ViewController& screen,
                                     bool byImportType) {
  if (!record) return false;
  const auto path = filePathOfRecord(*record, byImportType);
  if (!path) return false;
  auto readBook = QVReadBook::readBookWithEBook(record);
  readBook->setBookId(record->bookId());
  readBook->setFilePath(*path);

  pf::Weak<pf::ui::NavigationController> navigation;
  if (auto* nav = screen.navigationController()) navigation = nav->self<pf::ui::NavigationController>();
  // The blocks are built before the reader, so they share this holder. It is weak, so they don't
  // keep the reader alive.
  auto slot = std::make_shared<pf::Weak<pf::ui::ViewController>>();
  QVReaderOpener::Block show = [navigation, slot] {
    auto nav = navigation.lock();
    auto reader = slot->lock();
    if (nav && reader) nav->presentViewController_animated_completion(reader, true, nullptr);
  };
  QVReaderOpener::Block hide = [slot] {
    if (auto reader = slot->lock()) reader->dismissViewControllerAnimated_completion(true, nullptr);
  };
  auto reader = QVNavigation::openReaderWithReadBook_showBlock_hideBlock_from(readBook, show, hide, 0);
  if (!reader) return false;
  *slot = reader;
  // Must follow the slot assignment: with an empty slot the block presents nothing.
  show();
  return true;
}
