// QVDownloadHandler: follows the download of one shelf book's file.
//
// The download manager builds the book's file request and makes a handler
// its delegate; the handler keeps the book's shelf row in step with the
// transfer (downloadState 2 while it runs, 3 when paused or failed, 4 when
// the file is complete), mirrors the state into the cloud shelf (1 started,
// 2 paused, 3 finished), publishes the observable `downloadProgress` for the
// shelf and cloud cells (0 to 1 while downloading, 102 after a pause or a
// failure), and announces the end by notification.
//
// Only a 200 or 206 reply whose body looks like the book (a ZIP archive for
// an EPUB) completes a download. Another status, a transport failure, a
// reply carrying the header "addRunErrorCode" (the server's refusal to
// deliver the file) or a body that is not a book (empty, or an error page
// sent as a normal reply) ends as a failure. The transfer writes the
// received file beside the partial one (receivedPathForBook) and the handler
// puts it in the books folder only once the reply proved good, and an
// earlier file of the book stays until the new one is whole in its place.
//
// How a failure leaves things:
//   - a transfer that broke off keeps its partial file for the next start,
//     and the stored progress its last fraction;
//   - a refusal, a body that is not a book, or a file that could not be put
//     in place keeps none of its bytes, and the stored progress goes back to
//     where it was when the request started;
// in every case the stored progress is below 1, which only a complete book
// shows. DownloadBookFileFailedNotification carries user info only for the
// server's refusal ({"reason": "refused", "addRunErrorCode": the header}),
// which the shelf answers with its "no right to this book" tip. The cloud
// shelf's rows of the book go to "paused" (2) on a failure, as on a pause.
//
// While a download runs the handler writes only the row's downloadState and
// downloadProgress: the shelf may regroup or rename the book meanwhile, and
// a whole-row save from a stale record would undo that. The stored progress
// is written at most every kProgressSaveInterval seconds and at every state
// change; observers hear every step.
//
// Threads: every request callback, state change and notification happens on
// the main thread. A pause from another thread posts its notification to
// the main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "model/qv_ebook.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/net/request.h"

// Posted with the new QVEBook when a download creates its shelf row.
extern const char* const kAddEbookToshelfNotification;
// Posted on the main thread with the QVEBook as object.
extern const char* const DownloadBookFileCompletedNotification;
extern const char* const DownloadBookFileFailedNotification;
extern const char* const DownloadBookFilePausedNotification;

// Callbacks of a book download; all optional, all on the main thread.
class QVDownloadManagerDelegate {
 public:
  virtual ~QVDownloadManagerDelegate() = default;
  virtual void startDownload(pf::net::Request& /*request*/) {}
  virtual void updateProgress(float /*progress*/) {}
  virtual void finishedDownload(pf::net::Request& /*request*/) {}
  virtual void download_didReceiveResponseHeaders(pf::net::Request& /*request*/,
                                                  const pf::net::Headers& /*headers*/) {}
  virtual void failedDownload(pf::net::Request& /*request*/) {}
};

// What the downloads ask of the subsystems above this folder. The
// application installs the real ones at start-up; until then (and in tools
// and tests) the defaults below do the work. Read and set under one lock.
namespace QVDownloadHooks {

using CloudStateHook = std::function<void(const std::string& productId, int downloadState)>;
using AddToShelfHook = std::function<void(const pf::Ref<QVEBook>& book)>;

// Writes the cloud shelf's download state of the book (1 started, 2 paused,
// 3 finished). Default: every cloud shelf row of the product in the shelf
// database.
void modifyCloudBookDownloadState(const std::string& productId, int downloadState);
void setModifyCloudBookDownloadState(CloudStateHook hook);  // null: the default

// Announces a book the download put on the shelf. Default: posts
// kAddEbookToshelfNotification with the book on the default centre.
void postAddEbookToShelf(const pf::Ref<QVEBook>& book);
void setPostAddEbookToShelf(AddToShelfHook hook);  // null: the default

}  // namespace QVDownloadHooks

class QVDownloadHandler : public pf::Object, public QVDownloadManagerDelegate {
 public:
  // The observable value after a pause or a failure.
  static constexpr float kProgressStopped = 102;
  // Seconds between two writes of the stored progress while bytes arrive.
  static constexpr double kProgressSaveInterval = 0.25;

  std::string className() const override { return "QVDownloadHandler"; }
  static void registerClass();
  bool init() override;

  // `url`, or the service address when nullopt; the store-books folder as
  // destination and the Caches folder for the partial file.
  bool initDownloadHandlerWithURL(std::optional<std::string> url);
  bool initDownloadHandlerWithURL_destinationPath_tempPath(std::string url,
                                                           std::string destinationPath,
                                                           std::string tempPath);

  const std::string& urlStr() const { return urlStr_; }
  void setUrlStr(std::string url) { urlStr_ = std::move(url); }
  const std::string& filePath() const { return filePath_; }
  void setFilePath(std::string path) { filePath_ = std::move(path); }
  const std::string& tempPath() const { return tempPath_; }
  void setTempPath(std::string path) { tempPath_ = std::move(path); }
  const pf::Ref<QVEBook>& downloadBook() const { return downloadBook_; }
  void setDownloadBook(pf::Ref<QVEBook> book) { downloadBook_ = std::move(book); }
  // Observable under "downloadProgress".
  float downloadProgress() const { return downloadProgress_; }
  void setDownloadProgress(float progress);

  // Makes the shelf row of a new book: state 1, no group, new, stamped now,
  // with the logged-in user; the row id goes into the record, which becomes
  // downloadBook.
  void insertEBookWhenStartedDownload(const pf::Ref<QVEBook>& book);

  // The request's download progress (0 to 1). 0 changes nothing; a value
  // that is not a number or lies outside 0..1 sets state 3.
  void setProgress(float progress);

  // The request's callbacks.
  void requestStarted(pf::net::Request& request);
  void request_didReceiveResponseHeaders(pf::net::Request& request,
                                         const pf::net::Headers& headers);
  void requestFinished(pf::net::Request& request, const pf::net::Response& response);
  void requestFailed(pf::net::Request& request, pf::net::FailureKind kind);

  void startDownload(pf::net::Request& request) override;
  void finishedDownload(pf::net::Request& request) override;
  void failedDownload(pf::net::Request& request) override;

  // Cancels the book's request without callbacks (the partial file stays),
  // sets state 3 and the observable 102, cloud state 2, and posts
  // DownloadBookFilePausedNotification with `book`.
  void pauseDownloadWithEBook(const pf::Ref<QVEBook>& book);
  // DownloadBookFileFailedNotification with downloadBook and `userInfo`.
  void postFailedNotification(const pf::Dictionary& userInfo = pf::Dictionary());
  // State 3, stored.
  void pausedDownloadStateForEBook(const pf::Ref<QVEBook>& book);
  // Saves the whole row (for callers that own the record; downloads save
  // only their two columns).
  void updateEBook(const pf::Ref<QVEBook>& book);

  // The partial file the book's request grows in tempPath (one per kind of
  // request, see QVBookFileManager), and where a complete reply is written
  // before it is moved to filePath/<bookId>.epub; "" for a bookId that is
  // not plain.
  std::string partialPathForBook(const QVEBook& book) const;
  std::string receivedPathForBook(const QVEBook& book) const;

  // The key of the failed notification's user info that says why.
  static constexpr const char* kFailureReasonKey = "reason";
  static constexpr const char* kFailureReasonRefused = "refused";

 private:
  enum class Failure {
    kTransfer,  // broke off, or an error status: the partial file stays
    kRefused,   // the server's refusal header
    kNotABook,  // a complete reply that is not the book
    kInstall,   // the book could not be put in its place
  };
  // Writes the book's downloadState and downloadProgress columns.
  static void saveDownloadColumns(const QVEBook& book);
  void failWith(Failure failure);
  void stopWithFailure();
  // Puts a good reply's file in the books folder.
  bool installReceivedFile(const pf::net::Response& response);

  std::string urlStr_;
  std::string filePath_;
  std::string tempPath_;
  pf::Ref<QVEBook> downloadBook_;
  float downloadProgress_ = 0;
  // Main thread only.
  double lastProgressSave_ = -1;
  // The stored progress when the request started; -1 before.
  float progressAtStart_ = -1;
  bool refused_ = false;
  std::string refusal_;  // the refusal header's value
};
