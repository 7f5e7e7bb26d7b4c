// QVBSCloudBookOpener: opens a shelf record in the reader from the cloud
// screens (the cloud shelf, the search over shelf and cloud, the App Store
// purchases). The reader is presented modally on the screen's navigation
// controller and dismissed by its own hide block.
//
// A record's file name comes from its `bookId` or, for a preset book, its
// `importPath`; both reach us from the server or from a bundled list, so a
// name that is not one plain file name ("../x", "a/b", "") opens nothing and
// logs a line rather than reaching outside the books' folders.
//
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "model/qv_ebook.h"
#include "platform/ui/view_controller.h"

class QVBSCloudBookOpener {
 public:
  // The file of the record: by its import type when `byImportType` (preset
  // books in the store folder by `importPath` or `bookId`, imported TXT and
  // PDF files in their folders by `bookId`), else as a store book: the
  // store folder's "<bookId>.epub", or the unpacked folder "<bookId>" when
  // no such file exists. Nothing when the name is not a plain file name.
  static std::optional<std::string> filePathOfRecord(const QVEBook& record, bool byImportType);

  // Makes the reader for the record (usage-logged as opened from the
  // shelf), presents it on `screen`'s navigation controller and shows it.
  // NO when nothing was opened.
  static bool openRecord(const pf::Ref<QVEBook>& record, pf::ui::ViewController& screen, bool byImportType);
};
