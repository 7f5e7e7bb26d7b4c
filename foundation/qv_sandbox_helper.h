// QVSandboxHelper: folder creation with backup exclusion, the move of an
// imported book into its folder, the import channel kept on the file, and
// file and folder sizes. Class methods only; no state. Safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <functional>
#include <string>

class QVSandboxHelper {
 public:
  // Import channels, stored on the file as the extended attribute
  // "importType" ("user.importType", or the platform's fallback store).
  enum ImportType { kImportITunes = 0, kImportWifi = 1, kImportThirdApp = 2 };
  static constexpr const char* kImportTypeAttribute = "importType";
  // Longest attribute value read back; longer ones count as unrecognised.
  static constexpr size_t kMaxImportTypeLength = 1024;
  // Names tried for one import ("name", "name-1" .. "name-<this>").
  static constexpr int kMaxImportNameAttempts = 100000;

  // When something exists at `path`, whether it is a folder (nothing else is
  // done). Otherwise makes the folder with its parents and marks the folder
  // itself (not the parents made with it) as left out of backups; false when
  // it could not be made. A failed mark is logged and does not undo the folder.
  static bool createDirectoryAtPath(const std::string& path);

  // `fileURL` is "file://" followed by a percent-encoded absolute path (a
  // plain path is taken as it is). Marks the item to be left out of backups;
  // false when there is no item there or the mark could not be set.
  static bool addSkipBackupAttributeToItemAtURL(const std::string& fileURL);
  // The file URL of a path, as the call above takes it.
  static std::string fileURLWithPath(const std::string& path);

  // Moves an imported TXT or PDF book (a path or a file URL, "file://" and
  // "file://localhost" alike) into its import folder under the first free
  // name of "<base>.<ext>", "<base>-1.<ext>", "<base>-2.<ext>" ... with the
  // extension in lower case; an existing file is never replaced. Answers the
  // new path, or "" when the file is no TXT or PDF book, the URL cannot be
  // decoded, or the move fails for any reason another name would not cure
  // (the source vanished, the folder cannot be written); the source then
  // stays where it was.
  static std::string moveImportFileToDestinationPathWithSourcePath(const std::string& source);
  // The same move of any file into `folder`, as "<base>.<extension>" (the
  // source's name without its extension; no dot when `extension` is empty)
  // or the first free "<base>-N.<extension>". The name is made valid UTF-8
  // (bytes that do not decode become U+FFFD, as in the shelf record) and the
  // base is shortened at a character boundary so the whole name, counter
  // included, fits kMaxFileNameBytes. `taken`, when given, rules out bases
  // besides the files already there.
  static constexpr size_t kMaxFileNameBytes = 255;
  static std::string moveFileToFolderUnderFreeName(
      const std::string& source, const std::string& folder, const std::string& extension,
      const std::function<bool(const std::string& base)>& taken = nullptr);

  // Stores the channel's text ("itunesImport" for 0 and any unknown number,
  // "wifiImport", "thirdAppImport") on the file; false when it could not.
  static bool setFileImportTypeAttributeWithFilePath_importType(const std::string& path,
                                                                int importType);
  // The stored channel. A missing, empty, overlong or unrecognised value
  // answers kImportITunes and first stores "itunesImport" on the file.
  static int fileImportTypeAttributeWithPath(const std::string& path);

  // The item's own size in bytes (a link is not followed), 0 when it cannot
  // be read, at most UINT32_MAX. `isDirectory`, when given, tells whether the
  // item is a folder.
  static uint32_t fileSizeAtPath_isDirectory(const std::string& path, bool* isDirectory = nullptr);

  // The sizes of every entry below the folder, each entry's own (links are
  // not followed), sub-folders counted with their own entry size too; 0 for
  // a folder that cannot be opened. Folders nested deeper than kMaxFolderDepth
  // add only their entry size.
  static constexpr int kMaxFolderDepth = 128;
  static uint64_t folderSizeAtPath(const char* path);

  // Whether the path is a folder holding "META-INF/container.xml".
  static bool directoryIsEpubFolder(const std::string& path);

  // The path of a file URL ("file://", an optional "localhost", then the
  // percent-encoded path) or a plain path as it is; nullopt for a malformed
  // escape.
  static std::optional<std::string> pathFromFileURLText(const std::string& text);
};
