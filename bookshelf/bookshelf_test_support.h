// What the bookshelf's tests share: shelf records made in code, a recording
// delegate of the cells, and a look at which picture of the bundle a view
// shows.
#pragma once

#include <string>

#include "bookshelf/qv_collection_cell.h"
#include "foundation/qv_utility.h"
#include "model/ebook_test_support.h"
#include "model/qv_ebook.h"
#include "platform/gfx/image.h"
#include "platform/ui/gestures.h"

namespace bookshelf_test {

struct BookSpec {
  std::string name = "论语";
  int type = 1;  // whole book
  int importType = QVEBook::kImportTypeBuilt;
  int imported = 0;
  std::string cover;
  std::string importPath;
  float readProgress = 0;
  float downloadProgress = 1;
  double borrowCreateTime = 0;
  double borrowDuration = 0;
};

// A store book as its download left it, named by `spec.name` (also its id),
// then given what `spec` says (an import, a cover, progress).
inline pf::Ref<QVEBook> makeBook(const BookSpec& spec) {
  auto book = ebook_test::downloadedStoreBook(spec.name, spec.type);
  book->setName(pf::String(spec.name));
  book->setImportType(spec.importType);
  book->setImported(spec.imported);
  book->setCover(pf::String(spec.cover));
  book->setImportPath(pf::String(spec.importPath));
  book->setReadProgress(spec.readProgress);
  book->setDownloadProgress(spec.downloadProgress);
  book->setBorrowCreateTime(spec.borrowCreateTime);
  book->setBorrowDuration(spec.borrowDuration);
  return book;
}

// True when `image` is the bundle's picture of `key` (compared by pixels:
// every lookup decodes the file afresh).
inline bool showsKey(const pf::Ref<pf::gfx::Image>& image, const std::string& key) {
  auto expected = QVUtility::getImage(key);
  if (!image || !expected) return false;
  return image->pngData() == expected->pngData();
}

// The delegate of the cells and a stand-in for the grid's tap.
class Recorder : public pf::Object, public QVCollectionCellDelegate {
 public:
  void deleteCollectionCell(pf::ui::CollectionViewCell& cell) override {
    ++deletes;
    lastCell = &cell;
  }
  void gridTapped(pf::ui::TapGestureRecognizer*) { ++gridTaps; }
  int deletes = 0;
  int gridTaps = 0;
  const pf::ui::CollectionViewCell* lastCell = nullptr;
};

}  // namespace bookshelf_test
