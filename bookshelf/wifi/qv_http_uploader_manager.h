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
#pragma once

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
  int httpServerPort() const;
  const pf::net::HTTPServer* httpServer() const { return httpServer_.get(); }
  std::string currentWifiSSID() const;

  // Moves a received file to its place: TXT and PDF into their import
  // folders, anything else into the Documents folder, under the first free
  // name ("Notes.txt", "Notes-1.txt", ...; a book is never replaced, and no
  // two Wi-Fi books share a name, whatever their kinds, so the page's actions
  // by name reach the one meant). The new path, or "" when the move failed
  // (the received file is then removed).
  std::string moveFileFrom(const std::string& path);
  // Inserts the shelf record of a file moved into place; false when no row
  // was stored.
  bool saveFileToDataBaseWithFilePath(const std::string& path);
  // Both, as one step among the connections (so two uploads never choose one
  // name): the book's path once filed, or "" with nothing left behind.
  std::string fileReceivedFile(const std::string& path);

  pf::Application::BackgroundTaskIdentifier backgroundTaskIdentifier() const { return backgroundTaskIdentifier_; }
  void applicationDidEnterBackground(const pf::Notification&);
  void applicationDidBecomeActive(const pf::Notification&);

  // Tests: where the server listens, and the ports tried in order (each
  // after the previous failed as above).
  static void setBindingForTesting(const std::string& host, const std::vector<int>& ports);
  // The server's limits (shorter times for tests of slow clients).
  static void setServerLimitsForTesting(const pf::net::HTTPServerLimits& limits);
  static void resetBindingForTesting();

 private:
  std::unique_ptr<pf::net::HTTPServer> httpServer_;
  pf::Application::BackgroundTaskIdentifier backgroundTaskIdentifier_ = pf::Application::kBackgroundTaskInvalid;
};
