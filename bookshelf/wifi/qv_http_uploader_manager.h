// QVHTTPUploaderManager: the Wi-Fi transfer server's life, the address a
// computer's browser types, and the filing of what it uploads.
//
// startHTTPServer listens on all interfaces, port 80, then 8888 when 80 is
// refused (EACCES), then any free port when the port is taken (EADDRINUSE);
// the document root is the package's "web" folder. While the application is
// in the background with the server running, a background task keeps it
// going; the task's expiry stops the server.
//
// moveFileFrom and saveFileToDataBaseWithFilePath run on the connection's
// thread (the Wi-Fi screen files books as they arrive); the rest on the main
// thread.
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
  std::string currentWifiSSID() const;

  // Moves a received file to its place: TXT and PDF into their import
  // folders, anything else into the Documents folder, under the first free
  // name ("Notes.txt", "Notes-1.txt", ...; a book is never replaced). The new
  // path, or "" when the move failed (the received file is then removed).
  std::string moveFileFrom(const std::string& path);
  // Inserts the shelf record of a file moved into place.
  void saveFileToDataBaseWithFilePath(const std::string& path);

  pf::Application::BackgroundTaskIdentifier backgroundTaskIdentifier() const { return backgroundTaskIdentifier_; }
  void applicationDidEnterBackground(const pf::Notification&);
  void applicationDidBecomeActive(const pf::Notification&);

  // Tests: where the server listens, and the ports tried in order (each
  // after the previous failed as above).
  static void setBindingForTesting(const std::string& host, const std::vector<int>& ports);
  static void resetBindingForTesting();

 private:
  std::unique_ptr<pf::net::HTTPServer> httpServer_;
  pf::Application::BackgroundTaskIdentifier backgroundTaskIdentifier_ = pf::Application::kBackgroundTaskInvalid;
};
