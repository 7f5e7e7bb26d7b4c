// QVHTTPActionHandler: the answers to the upload page's actions, and the
// byte counts of the upload under way.
//
// The books it speaks of are the Wi-Fi books: the shelf records with
// importMode 0 and imported 1, newest first. A name is a shelf name (the file
// name without its extension, with the counter a second upload of the name
// got); of several books of one name the oldest is meant. Each action answers
// compact JSON ("status" first). Free space is that of the Caches folder,
// where uploads land; -1 when it cannot be read, which fails every check.
//
// One instance for the run. The counts are shared by every connection (one
// upload at a time is assumed) and atomic; the rest reads the database,
// which is safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "model/qv_ebook.h"
#include "platform/core/object.h"

class QVHTTPActionHandler {
 public:
  // "status" values.
  static constexpr int kStatusOK = 0;
  static constexpr int kStatusExists = 1;
  static constexpr int kStatusNoSpace = 3;

  static QVHTTPActionHandler& sharedInstance();

  // The "Content-Length" of the upload under way, and its body bytes
  // received: unsigned, as a length sent may be anything up to 20 digits.
  uint64_t fileSize() const { return fileSize_; }
  void setFileSize(uint64_t size) { fileSize_ = size; }
  uint64_t transferSize() const { return transferSize_; }
  void setTransferSize(uint64_t size) { transferSize_ = size; }

  std::string getBookListAction();
  // "bookname" and "size" of the query.
  std::string beforeUploadAction(const std::map<std::string, std::string>& query);
  std::string deleteBookAction(const std::string& name);
  std::string isBookExitAction(const std::string& name);
  bool isBookExit(const std::string& name);
  pf::Ref<QVEBook> getBookWithName(const std::string& name);
  // The file of the book of that name, "" without one.
  std::string getBookPathWithName(const std::string& name);
  std::string getProgressWithName_andProgress_andFileSize(const std::string& name, uint64_t progress,
                                                           uint64_t fileSize);
  // The file of a Wi-Fi book: its import folder (TXT, PDF) or the Documents
  // folder (anything else) joined with its importPath.
  static std::string filePathOfBook(const QVEBook& book);
  static int64_t freeDiskSpaceInBytes();
  // "yyyy-MM-dd HH:mm:ss" in the device's time zone.
  static std::string stringFromDate(double secondsSince1970);

  // Tests: the free space to report (nil: the file system's).
  static void setFreeSpaceForTesting(std::function<int64_t()> space);

 private:
  std::atomic<uint64_t> fileSize_{0};
  std::atomic<uint64_t> transferSize_{0};
};
