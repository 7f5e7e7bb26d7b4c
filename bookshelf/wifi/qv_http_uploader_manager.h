// QVHTTPUploaderManager: the Wi-Fi transfer server's life, the address a
// computer's browser types, and the filing of what it uploads.
//
// startHTTPServer listens on all interfaces, port 80, then 8888 when 80 is
// refused (EACCES), then any free port when the port is taken (EADDRINUSE);
// the document root is the package's "web" folder. While the application is
// in the background with the server running, a background task keeps it
// going; the task's expiry stops the server.
//
// The filing runs on the connection's thread (the Wi-Fi screen files books
// as they arrive, before the upload's reply goes out); the rest on the main
// thread. A start first removes what uploads cut by a kill left in the
// Caches folder's "Upload".
//
// Uploads land only in the folders of their kind: TXT and PDF in their
// import folders, any other kind in the Documents folder, never under a
// name the application keeps there for itself (its database and the files
// beside it, the purchase receipts, the search history, the older layouts'
// style sheet and book folders, hidden names): such a name gets a counter
// like any taken one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/net/http_server.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/application.h"

class QVHTTPUploaderManager : public pf::Object {
 public:
  static constexpr const char* kDocumentRoot = "web";

  std::string className() const override { return "QVHTTPUploaderManager"; }
  bool init() override;
  ~QVHTTPUploaderManager() override;

  bool startHTTPServer();
  bool stopHTTPServer();
  bool isRunning() const { return httpServer_ && httpServer_->isRunning(); }
  std::string currentIPAddress() const;
  // The port the server is bound to (read back from the socket after the
  // bind, so 0 asked for gives the port the system chose); 0 when stopped.
  int httpServerPort() const;
  // What a browser types to reach the running server: the device's address
  // with the port bound (":port" unless it is 80); "" when the server does
  // not run or there is no address.
  std::string serverAddress() const;
  const pf::net::HTTPServer* httpServer() const { return httpServer_.get(); }
  std::string currentWifiSSID() const;

  // Moves a received file to its place: TXT and PDF into their import
  // folders, anything else into the Documents folder, under the first free
  // name ("Notes.txt", "Notes-1.txt", ...; a book is never replaced, and no
  // two Wi-Fi books share a name, whatever their kinds, so the page's actions
  // by name reach the one meant). The new path, or "" when the move failed
  // (the received file is then removed).
  std::string moveFileFrom(const std::string& path);
  // Whether the application keeps a file of that name in its Documents folder.
  static bool isReservedDocumentsName(const std::string& fileName);
  // Inserts the shelf record of a file moved into place; false when no row
  // was stored.
  bool saveFileToDataBaseWithFilePath(const std::string& path);
  // Both, as one step among the connections (so two uploads never choose one
  // name): the book's path once filed, or "" with nothing left behind.
  std::string fileReceivedFile(const std::string& path);
  // The files of one upload: the names taken are read once, each file is
  // moved under the filing lock on its own (an upload of thousands of files
  // never keeps another connection's filing waiting for more than one), and
  // the records go in as one transaction. When `cancelled` answers true
  // between two files, the rest are removed. The paths filed, in order, ""
  // for a file that was not (and was removed).
  std::vector<std::string> fileReceivedFiles(const std::vector<std::string>& paths,
                                             const std::function<bool()>& cancelled = nullptr);

  pf::Application::BackgroundTaskIdentifier backgroundTaskIdentifier() const { return backgroundTaskIdentifier_; }
  void applicationDidEnterBackground(const pf::Notification&);
  void applicationDidBecomeActive(const pf::Notification&);

  // Tests: where the server listens, and the ports tried in order (each
  // after the previous failed as above).
  static void setBindingForTesting(const std::string& host, const std::vector<int>& ports);
  // The server's limits (shorter times for tests of slow clients).
  static void setServerLimitsForTesting(const pf::net::HTTPServerLimits& limits);
  static void resetBindingForTesting();
  // Tests: called after each file of fileReceivedFiles was moved, with its
  // index, outside the filing lock.
  static void setFilingHookForTesting(std::function<void(size_t)> hook);

 private:
  std::unique_ptr<pf::net::HTTPServer> httpServer_;
  pf::Application::BackgroundTaskIdentifier backgroundTaskIdentifier_ = pf::Application::kBackgroundTaskInvalid;
};
