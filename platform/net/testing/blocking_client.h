// pf::net::testing::BlockingClient: plain blocking HTTP calls over libcurl,
// for tests that drive a server of ours as a browser would (the answers they
// check must not pass through the client under test). One connection a call;
// paths are sent as written ("/../" stays).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pf::net::testing {

struct BlockingReply {
  int status = 0;           // 0: no reply (connection failed or dropped)
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string error;        // libcurl's message when status is 0

  std::string header(const std::string& name) const;
};

struct UploadPart {
  std::string field = "file";
  std::string fileName;
  std::string bytes;
  std::string contentType = "application/octet-stream";
};

// A connection to 127.0.0.1:port written by hand, for requests sent slowly,
// in pieces or cut off.
class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  bool connected() const { return connected_; }
  void send(const std::string& bytes);
  // What came back until the server closed, or `waitSeconds` passed.
  std::string readAll(double waitSeconds = 20);
  void close();

 private:
  int fd_ = -1;
  bool connected_ = false;
};

class BlockingClient {
 public:
  // `extraHeaders` as "Name: value".
  static BlockingReply get(const std::string& url, const std::vector<std::string>& extraHeaders = {});
  // The URLs one after the other over one kept-alive connection.
  static std::vector<BlockingReply> getOverOneConnection(const std::vector<std::string>& urls);
  // A multipart/form-data POST of the parts; `extraHeaders` as "Name: value".
  static BlockingReply postMultipart(const std::string& url, const std::vector<UploadPart>& parts,
                                     const std::vector<std::string>& extraHeaders = {});
  // Raw bytes to 127.0.0.1:port; the connection closes after them. Whatever
  // came back within `waitSeconds` (none when 0).
  static std::string sendRaw(int port, const std::string& bytes, double waitSeconds = 0);
};

}  // namespace pf::net::testing
