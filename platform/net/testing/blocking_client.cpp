/*
 * Makes blocking HTTP requests to a server and returns what came back, in two ways. Well-formed
 * GETs and multipart uploads go through libcurl: the public methods prepare a handle, and one
 * shared helper sets the common options, runs the transfer and fills the reply through two
 * callbacks. Arbitrary bytes go over a plain loopback TCP socket instead, so a request libcurl
 * would not produce can still be sent.
 */
#include "platform/net/testing/blocking_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>

namespace pf::net::testing {

namespace {

// May run many times for one body, so it appends. libcurl takes a returned count other than the
// one it passed in as an error and aborts the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// libcurl passes one complete header line per call, line ending included. "Content-Type:
// text/plain\r\n" is stored as "Content-Type" and "text/plain"; the status line "HTTP/1.1 200 OK"
// and the closing blank line have no colon and are skipped.
size_t collectHeader(char* data, size_t size, size_t count, void* out) {
  std::string line(data, size * count);
  const auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string value = line.substr(colon + 1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.erase(0, 1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    static_cast<std::vector<std::pair<std::string, std::string>>*>(out)->emplace_back(line.substr(0, colon), value);
  }
  return size * count;
}

BlockingReply perform(CURL* curl, const std::string& url, curl_slist* headers) {
  BlockingReply reply;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Keeps libcurl from collapsing dot segments, so "/a/../b" reaches the server as written.
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  // Overrides proxy settings from the environment, so the request goes straight to the host.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  const CURLcode code = curl_easy_perform(curl);
  // A 404 or 500 lands here too, since it is still a completed transfer; error is set only when
  // the transfer itself fails.
  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    reply.status = static_cast<int>(status);
  } else {
    reply.error = curl_easy_strerror(code);
  }
  return reply;
}

}  // namespace

// Names match without regard to case. With repeated headers the first one wins, and an absent
// header looks the same as an empty one.
std::string BlockingReply::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                               std::tolower(static_cast<unsigned char>(b)); }))
      return value;
  }
  return "";
}

BlockingReply BlockingClient::get(const std::string& url, const std::vector<std::string>& extraHeaders) {
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  for (const auto& h : extraHeaders) headers = curl_slist_append(headers, h.c_str());
  BlockingReply reply = perform(curl, url, headers);
  // libcurl keeps only a pointer to the list, so it must outlive the transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

// The shared handle keeps its connection open between transfers, so requests to the same host can
// reuse it if the server allows. A failed request still adds its reply, keeping replies in step
// with urls.
std::vector<BlockingReply> BlockingClient::getOverOneConnection(const std::vector<std::string>& urls) {
  CURL* curl = curl_easy_init();
  std::vector<BlockingReply> replies;
  for (const auto& url : urls) replies.push_back(perform(curl, url, nullptr));
  curl_easy_cleanup(curl);
  return replies;
}

BlockingReply BlockingClient::postMultipart(const std::string& url, const std::vector<UploadPart>& parts,
                                            const std::vector<std::string>& extraHeaders) {
  CURL* curl = curl_easy_init();
  curl_mime* mime = curl_mime_init(curl);
  for (const auto& part : parts) {
    curl_mimepart* p = curl_mime_addpart(mime);
    curl_mime_name(p, part.field.c_str());
    curl_mime_data(p, part.bytes.data(), part.bytes.size());
    curl_mime_filename(p, part.fileName.c_str());
    curl_mime_type(p, part.contentType.c_str());
  }
  // Also turns the request into a POST. The handle refers to the parts without copying them, so
  // they are freed only after the transfer.
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
  curl_slist* headers = nullptr;
  for (const auto& h : extraHeaders) headers = curl_slist_append(headers, h.c_str());
  BlockingReply reply = perform(curl, url, headers);
  curl_slist_free_all(headers);
  curl_mime_free(mime);
  curl_easy_cleanup(curl);
  return reply;
}

RawConnection::RawConnection(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

RawConnection::~RawConnection() { close(); }

// One call may accept only part of the bytes, so it loops from where the last one stopped. It
// gives up silently on an error or when not connected.
void RawConnection::send(const std::string& bytes) {
  size_t sent = 0;
  while (connected_ && sent < bytes.size()) {
    // MSG_NOSIGNAL turns writing to a closed peer into an error return instead of a SIGPIPE that
    // would end the process.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// Returns whatever arrived before the peer closed or the time ran out. If the peer keeps the
// connection open, the full wait is spent even after a complete reply.
std::string RawConnection::readAll(double waitSeconds) {
  std::string got;
  if (!connected_) return got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
  char buffer[4096];
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd_, POLLIN, 0};
    // Short waits of 50 ms let the loop recheck the deadline while the peer is silent.
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// Resetting fd_ makes a second call harmless, such as the destructor's after an explicit close.
void RawConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  connected_ = false;
}

std::string BlockingClient::sendRaw(int port, const std::string& bytes, double waitSeconds) {
  RawConnection connection(port);
  connection.send(bytes);
  return connection.readAll(waitSeconds);
}

}  // namespace pf::net::testing
