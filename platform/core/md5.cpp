#include "platform/core/md5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pf {

struct MD5::Context {
  EVP_MD_CTX* ctx = nullptr;
};

MD5::MD5() : context_(std::make_unique<Context>()) {
  context_->ctx = EVP_MD_CTX_new();
  if (context_->ctx != nullptr && EVP_DigestInit_ex(context_->ctx, EVP_md5(), nullptr) != 1) {
    EVP_MD_CTX_free(context_->ctx);
    context_->ctx = nullptr;
  }
}

MD5::~MD5() {
  if (context_->ctx != nullptr) EVP_MD_CTX_free(context_->ctx);
}

void MD5::update(const void* bytes, size_t length) {
  if (context_->ctx == nullptr || finished_ || length == 0) return;
  EVP_DigestUpdate(context_->ctx, bytes, length);
}

MD5::Digest MD5::finish() {
  Digest digest{};
  if (context_->ctx == nullptr || finished_) return digest;
  finished_ = true;
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->ctx, digest.data(), &length);
  return digest;
}

std::string MD5::finishHex() { return hex(finish()); }

std::string MD5::hex(const Digest& digest) { return Data(digest.data(), digest.size()).hexString(); }

std::string md5Hex(const Data& data) {
  MD5 md5;
  md5.update(data);
  return md5.finishHex();
}

std::optional<std::string> md5HexOfFile(const std::string& path) {
  const int fd = openRegularFileForReading(path);
  if (fd < 0) return std::nullopt;
  MD5 md5;
  uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    md5.update(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  return md5.finishHex();
}

}  // namespace pf
