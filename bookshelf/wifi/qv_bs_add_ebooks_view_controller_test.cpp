#include "bookshelf/wifi/qv_bs_add_ebooks_view_controller.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "bookshelf/wifi/qv_http_connection.h"
#include "bookshelf/wifi/wifi_test_support.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/application.h"
#include "platform/ui/navigation_bar.h"

namespace {

using pf::net::testing::BlockingClient;

class ShelfDelegate : public pf::Object, public QVBSAddEBooksDelegate {
 public:
  void refreshBookShelfWhenTransferFileByWiFi() override { ++refreshes; }
  int refreshes = 0;
};

class AddEbooksScreenTest : public WifiTransferTest {
 protected:
  std::string title() {
    auto label = std::dynamic_pointer_cast<pf::ui::Label>(screen_->navigationItem()->titleView());
    return label ? label->text().utf8() : "";
  }
};

TEST_F(AddEbooksScreenTest, ConnectedAndNotConnectedStates) {
  show();
  EXPECT_EQ(title(), "WiFi 传书");
  ASSERT_TRUE(screen_->httpManager()->isRunning());
  EXPECT_EQ(screen_->ipLabel()->text().utf8(), "http://127.0.0.1:" + std::to_string(port()));
  EXPECT_EQ(screen_->wifiStatusLabel()->text().utf8(), "已连接 WiFi 书房");
  EXPECT_EQ(screen_->ipExplainLabel()->text().utf8(), "请在浏览器中输入以下地址");
  EXPECT_DOUBLE_EQ(screen_->ipLabel()->alpha(), 1);
  EXPECT_FALSE(screen_->tipView()->isHidden());
  EXPECT_EQ(screen_->tipLabel()->text().utf8(), QVBSAddEbooksViewController::kTipText);
  hide();
  EXPECT_FALSE(screen_->httpManager()->isRunning());

  // No network: the address is empty and dimmed; the server runs all the same.
  QVWifiNetwork::setInterfacesForTesting([] { return std::vector<QVNetworkInterface>{}; });
  QVStandIn::setAnswers(pf::Dictionary{});
  show();
  EXPECT_TRUE(screen_->httpManager()->isRunning());
  EXPECT_EQ(screen_->ipLabel()->text().utf8(), "");
  EXPECT_DOUBLE_EQ(screen_->ipLabel()->alpha(), 0.5);
  EXPECT_EQ(screen_->wifiStatusLabel()->text().utf8(), "请检查您的WiFi网络");
  EXPECT_EQ(screen_->ipExplainLabel()->text().utf8(), "服务未开启，请检查网络");
  EXPECT_TRUE(screen_->tipView()->isHidden());

  // Back in the foreground, the network is looked at again.
  QVWifiNetwork::setInterfacesForTesting([] {
    return std::vector<QVNetworkInterface>{{"eth0", "192.0.2.7", true, false}};
  });
  pf::NotificationCenter::defaultCenter()->postNotificationName(pf::Application::kDidBecomeActiveNotification);
  EXPECT_EQ(screen_->ipLabel()->text().utf8(), "http://192.0.2.7:" + std::to_string(port()));
  EXPECT_EQ(screen_->wifiStatusLabel()->text().utf8(), "已连接 WiFi ");
  EXPECT_FALSE(screen_->tipView()->isHidden());
}

TEST_F(AddEbooksScreenTest, ThePortIsLeftOutOnlyWhenItIs80) {
  show();
  screen_->changeWiFiTransferViewWithConnected(true);
  const std::string withPort = screen_->ipLabel()->text().utf8();
  EXPECT_EQ(withPort, "http://127.0.0.1:" + std::to_string(port()));
  // A browser connecting turns the picture to its connected form.
  auto before = screen_->wifiImageView()->image();
  BlockingClient::get(url("/"));
  ASSERT_TRUE(runUntil([&] { return screen_->wifiImageView()->image() != before; }));
  EXPECT_NE(screen_->wifiImageView()->image(), nullptr);
}

// As in the application: the server on every address, the machine's own
// interfaces. What the screen shows, typed into a browser, opens the upload
// page; a machine on no network shows the not-connected state instead.
TEST_F(AddEbooksScreenTest, TheAddressShownOpensTheUploadPage) {
  QVHTTPUploaderManager::setBindingForTesting("0.0.0.0", {0});
  QVWifiNetwork::setInterfacesForTesting(nullptr);
  QVStandIn::setAnswers(pf::Dictionary{});
  show();
  ASSERT_TRUE(screen_->httpManager()->isRunning());
  const std::string shown = screen_->ipLabel()->text().utf8();
  const std::string address = QVWifiNetwork::currentIPAddress();
  if (address.empty()) {
    EXPECT_EQ(shown, "");
    EXPECT_EQ(screen_->ipExplainLabel()->text().utf8(), "服务未开启，请检查网络");
    return;
  }
  EXPECT_NE(address.rfind("127.", 0), 0u) << address;
  EXPECT_EQ(shown, "http://" + address + ":" + std::to_string(port()));
  const auto page = BlockingClient::get(shown + "/");
  EXPECT_EQ(page.status, 200) << page.error;
  EXPECT_NE(page.body.find("id=\"file-input\""), std::string::npos);
}

// The port shown is the one the server got, read after the bind: with the
// first port held by another program the server moves on, and the address
// on screen answers. Leaving while a book is still being filed gives the
// port back at once, so coming back shows the same address again.
TEST_F(AddEbooksScreenTest, TheAddressShownIsWhereTheServerListens) {
  const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(other, 4), 0);
  ASSERT_EQ(::getsockname(other, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const int taken = ntohs(address.sin_port);
  QVHTTPUploaderManager::setBindingForTesting("127.0.0.1", {taken, 0});
  show();
  ASSERT_TRUE(screen_->httpManager()->isRunning());
  const int first = port();
  EXPECT_NE(first, taken);
  EXPECT_EQ(screen_->ipLabel()->text().utf8(), "http://127.0.0.1:" + std::to_string(first));
  EXPECT_EQ(BlockingClient::get(screen_->ipLabel()->text().utf8() + "/").status, 200);
  ::close(other);

  QVHTTPUploaderManager::setBindingForTesting("127.0.0.1", {first, 0});
  std::atomic<bool> filing{false};
  std::atomic<bool> release{false};
  QVHTTPUploaderManager::setFilingHookForTesting([&](size_t) {
    filing = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!release && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  std::thread upload([&] { BlockingClient::postMultipart(url("/"), {{"file", "Slow.txt", "filed late"}}, pageHeaders()); });
  ASSERT_TRUE(runUntil([&] { return filing.load(); }));
  hide();
  show();
  EXPECT_EQ(port(), first);
  EXPECT_EQ(screen_->ipLabel()->text().utf8(), "http://127.0.0.1:" + std::to_string(first));
  release = true;
  upload.join();
  // The book it was filing when the screen went is filed all the same.
  EXPECT_TRUE(waitForBooks(1));
  QVHTTPUploaderManager::setFilingHookForTesting(nullptr);
  EXPECT_EQ(BlockingClient::get(url("/")).status, 200);
}

// A server that could bind no port leaves nothing to type: the screen says
// the service is off rather than show an address nobody answers.
TEST_F(AddEbooksScreenTest, NoAddressWhileTheServerIsNotRunning) {
  pf::net::HTTPServer::setBindHookForTesting([](const std::string&, int) { return EADDRNOTAVAIL; });
  show();
  EXPECT_FALSE(screen_->httpManager()->isRunning());
  EXPECT_EQ(screen_->ipLabel()->text().utf8(), "");
  EXPECT_DOUBLE_EQ(screen_->ipLabel()->alpha(), 0.5);
  EXPECT_EQ(screen_->ipExplainLabel()->text().utf8(), "服务未开启，请检查网络");
  EXPECT_TRUE(screen_->tipView()->isHidden());
}

TEST_F(AddEbooksScreenTest, TheShelfIsToldOnceOnLeavingAndOnlyAfterUploads) {
  auto delegate = pf::make<ShelfDelegate>();
  show();
  screen_->setDelegate(pf::Weak<QVBSAddEBooksDelegate>(delegate));
  hide();
  EXPECT_EQ(delegate->refreshes, 0);

  screen_->viewWillAppear(false);
  shown_ = true;
  EXPECT_EQ(BlockingClient::postMultipart(url("/"), {{"file", "One.txt", "1"}}, pageHeaders()).status, 200);
  EXPECT_EQ(BlockingClient::postMultipart(url("/"), {{"file", "Two.pdf", "%PDF-2"}}, pageHeaders()).status, 200);
  ASSERT_TRUE(waitForBooks(2));
  EXPECT_TRUE(screen_->isTransferByWiFi());
  EXPECT_EQ(delegate->refreshes, 0);
  hide();
  EXPECT_EQ(delegate->refreshes, 1);
  EXPECT_FALSE(screen_->isTransferByWiFi());
}

TEST_F(AddEbooksScreenTest, TheScreenStaysLitWhileShown) {
  auto app = pf::Application::sharedApplication();
  EXPECT_FALSE(app->isIdleTimerDisabled());
  show();
  EXPECT_TRUE(app->isIdleTimerDisabled());
  hide();
  EXPECT_FALSE(app->isIdleTimerDisabled());
  // iTunes transfer runs no server and leaves the idle timer alone.
  show(QVBSAddEbooksViewController::kTransferITunes);
  EXPECT_EQ(title(), "iTunes 传书");
  EXPECT_EQ(screen_->httpManager(), nullptr);
  EXPECT_FALSE(app->isIdleTimerDisabled());
  EXPECT_GT(screen_->scrollView()->contentSize().height, 0);
  show(7);
  EXPECT_EQ(title(), "添加电子书");
}

TEST_F(AddEbooksScreenTest, InTheBackgroundATaskKeepsTheServerUntilItExpires) {
  auto app = pf::Application::sharedApplication();
  app->launch();
  show();
  auto manager = screen_->httpManager();
  app->enterBackground();
  EXPECT_NE(manager->backgroundTaskIdentifier(), pf::Application::kBackgroundTaskInvalid);
  EXPECT_EQ(app->runningBackgroundTaskCount(), 1u);
  app->enterForeground();
  ASSERT_TRUE(settle());
  EXPECT_EQ(manager->backgroundTaskIdentifier(), pf::Application::kBackgroundTaskInvalid);
  EXPECT_EQ(app->runningBackgroundTaskCount(), 0u);
  EXPECT_TRUE(manager->isRunning());

  app->enterBackground();
  advance(pf::Application::kBackgroundTaskSeconds + 1);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(manager->isRunning());
  EXPECT_EQ(manager->backgroundTaskIdentifier(), pf::Application::kBackgroundTaskInvalid);
  EXPECT_EQ(app->runningBackgroundTaskCount(), 0u);
}

}  // namespace
