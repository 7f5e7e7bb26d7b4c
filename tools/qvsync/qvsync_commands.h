// The commands of qvsync (main.cpp describes them).
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/screens/qv_sync_manager.h"

namespace qvsync {

inline constexpr const char* kPassword = "secret-pass";

// The reader's sync of one book as the reading screen drives it, reported
// line by line: opening fetches the position and the marks and then sends
// the marks; closing sends both; a marks upload refused with 30003 fetches
// the marks and sends them again, once. Set it as the manager's delegate
// first; done() once every report came.
class Cycle : public QVSyncManagerDelegate {
 public:
  Cycle(std::string book, std::ostream& out);

  void open(const std::shared_ptr<QVSyncManager>& manager);
  void close(const std::shared_ptr<QVSyncManager>& manager);
  bool done() const { return !positionRunning_ && !marksRunning_; }
  bool failed() const { return failed_; }
  // The code of the first failure that ended the cycle, and what it means.
  int failureCode() const { return failureCode_; }
  static std::string describeFailure(int code);

  void didFinishedSyncReadProgressForBook_syncType_result(const std::string& bookId, int type,
                                                         const pf::Dictionary& result) override;
  void didFailedSyncReadProgressForBook_syncType_error(const std::string& bookId, int type,
                                                      const pf::Error& error) override;
  void didFinishedSyncBookMarkForBook_syncType_result(const std::string& bookId, int type,
                                                     const pf::Dictionary& result) override;
  void didFailedSyncBookMarkForBook_syncType_error(const std::string& bookId, int type,
                                                  const pf::Error& error) override;

 private:
  static const char* direction(int type);

  std::string book_;
  std::ostream& out_;
  std::shared_ptr<QVSyncManager> manager_;
  bool positionRunning_ = false;
  bool marksRunning_ = false;
  bool retried_ = false;
  bool failed_ = false;
  int failureCode_ = 0;
  void fail(int code);
};

// Runs one command line in the home of $QV_HOME; the exit status.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qvsync
