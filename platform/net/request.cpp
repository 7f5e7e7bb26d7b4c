/*
 * Carries one HTTP request from its setup to the delivery of its end. The setters fill spec_;
 * start() moves phase_ from idle to running and hands the transport a copy with the defaults
 * filled in. A cancel has to win the end through claimEnd() before it counts, and a request that
 * never started has its end posted to the main loop from here. deliverEnd() works once: it stores
 * the result, calls the caller's handler, drops the handlers and tells the queue last.
 */
#include "platform/net/request.h"

#include <algorithm>
#include <cmath>

#include "platform/net/transport.h"
#include "platform/runtime/main_loop.h"

namespace pf::net {

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Only A to Z are folded, so the result does not depend on the locale and bytes of UTF-8 text
  // must match exactly.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view failureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::kConnection: return "connection";
    case FailureKind::kTimedOut: return "time-out";
    case FailureKind::kAuthentication: return "authentication";
    case FailureKind::kCancelled: return "cancelled";
    case FailureKind::kBadRequest: return "bad request";
    case FailureKind::kInternal: return "internal";
    case FailureKind::kCredentials: return "credentials";
    case FailureKind::kFileMove: return "file move";
    case FailureKind::kRedirections: return "redirections";
    case FailureKind::kOther: return "other";
  }
  return "other";
}

std::optional<std::string> Headers::value(std::string_view name) const {
  for (const auto& [key, value] : fields) {
    if (equalsIgnoringASCIICase(key, name)) return value;
  }
  return std::nullopt;
}

uint64_t Request::nextId() {
  // Atomic, since requests may be made on several threads; the id is how cancel() names a transfer
  // to the transport.
  static std::atomic<uint64_t> next{1};
  return next++;
}

Ref<Request> Request::requestWithURL(std::string url) {
  auto request = make<Request>();
  request->setURL(std::move(url));
  return request;
}

std::string Request::method() const {
  if (method_) return *method_;
  // Tests whether a raw body was set, not its length: an empty one still makes a POST.
  return spec_.fields.empty() && !spec_.rawBody ? "GET" : "POST";
}

void Request::setHeader(std::string name, std::string value) {
  // A replaced field keeps its place and its first spelling: "X-Client" set again as "x-client"
  // goes out as "X-Client" with the new value.
  for (auto& field : spec_.headers) {
    if (equalsIgnoringASCIICase(field.first, name)) {
      field.second = std::move(value);
      return;
    }
  }
  spec_.headers.emplace_back(std::move(name), std::move(value));
}

double Request::timeOutSeconds() const {
  const double seconds = spec_.timeOutSeconds;
  // NaN compares false with everything, so the test for <= 0 alone would let it through.
  return std::isnan(seconds) || seconds <= 0 ? kDefaultTimeOutSeconds : seconds;
}

double Request::deadlineSeconds() const {
  const double seconds = spec_.deadlineSeconds;
  if (!std::isnan(seconds) && seconds > 0) return seconds;
  // Chosen at each call, so the destination may be set before or after anything else.
  return spec_.destinationPath.empty() ? kDefaultDeadlineSeconds : kDefaultDownloadDeadlineSeconds;
}

namespace {
void replaceField(std::vector<detail::FormField>& fields, detail::FormField field) {
  // Reads field.name, so it must come before the move below. Text and file fields share one set of
  // names and replace each other.
  std::erase_if(fields, [&](const detail::FormField& old) { return old.name == field.name; });
  fields.push_back(std::move(field));
}
}  // namespace

void Request::setPostValue(std::string name, std::string value) {
  detail::FormField field;
  field.name = std::move(name);
  field.value = std::move(value);
  replaceField(spec_.fields, std::move(field));
  // A form and a raw body exclude each other and the last one set wins; setBody() clears the
  // fields in turn.
  spec_.rawBody.reset();
}

void Request::setFile(std::string name, std::string path, std::string fileName,
                      std::string contentType) {
  detail::FormField field;
  field.path = std::move(path);
  setFileField(std::move(name), std::move(field), std::move(fileName), std::move(contentType));
}

void Request::setData(std::string name, Data data, std::string fileName, std::string contentType) {
  detail::FormField field;
  field.data = std::move(data);
  setFileField(std::move(name), std::move(field), std::move(fileName), std::move(contentType));
}

void Request::setFileField(std::string name, detail::FormField field, std::string fileName,
                           std::string contentType) {
  field.name = std::move(name);
  field.isFile = true;
  field.fileName = std::move(fileName);
  field.contentType = std::move(contentType);
  replaceField(spec_.fields, std::move(field));
  spec_.rawBody.reset();
}

void Request::setBody(Data bytes, std::string contentType) {
  spec_.fields.clear();
  spec_.rawBody = std::move(bytes);
  spec_.rawBodyType = std::move(contentType);
}

detail::RequestSpec Request::frozenSpec() const {
  detail::RequestSpec spec = spec_;
  spec.method = method();
  spec.timeOutSeconds = timeOutSeconds();
  spec.deadlineSeconds = deadlineSeconds();
  // Zero stands for "not set" in both size bounds, so a caller cannot ask for a bound of no bytes.
  if (spec.maxBodyBytes == 0) spec.maxBodyBytes = kDefaultMaxBodyBytes;
  // Can only lower the bound: the default of 64 MiB becomes 16 MiB, while a caller's 1 MiB stays.
  if (spec.replyKind == ReplyKind::kPicture) spec.maxBodyBytes = std::min(spec.maxBodyBytes, kMaxPictureBytes);
  if (spec.maxFileBytes == 0) spec.maxFileBytes = kDefaultMaxFileBytes;
  if (!spec.destinationPath.empty() && spec.temporaryPath.empty()) {
    spec.temporaryPath = spec.destinationPath + ".download";
  }
  return spec;
}

void Request::start() {
  int expected = kIdle;
  // Succeeds from kIdle alone: a second start finds kRunning and a start after a cancel finds
  // kEnded.
  if (!phase_.compare_exchange_strong(expected, kRunning)) return;
  detail::Transport::shared().add(self<Request>(), frozenSpec());
}

bool Request::claimEnd() {
  int phase = phase_.load();
  while (phase != kEnded) {
    // A failed exchange reloads phase, so the loop tries again after a spurious failure or a
    // concurrent start() and stops once another caller has ended the request.
    if (phase_.compare_exchange_weak(phase, kEnded)) return true;
  }
  return false;
}

void Request::cancel() { endCancelled(false); }

void Request::clearDelegatesAndCancel() { endCancelled(true); }

void Request::endCancelled(bool silent) {
  // Set before the claim, so an end already claimed but not yet delivered is silenced too.
  if (silent) silenced_ = true;
  const int before = phase_.load();
  if (!claimEnd()) return;
  // Set only by the winner of the claim, which keeps isCancelled() false when a reply or a failure
  // came first.
  cancelled_ = true;
  if (before == kRunning) {
    // The network thread reports once it has closed the transfer's file.
    detail::Transport::shared().cancel(id_);
    return;
  }
  MainLoop::main().post([request = self<Request>()] {
    request->deliverEnd(std::nullopt, FailureKind::kCancelled);
  });
}

void Request::deliverStarted() {
  if (!quiet() && started_) started_(*this);
}

void Request::deliverHeaders(const Headers& headers) {
  if (!quiet() && headers_) headers_(*this, headers);
}

void Request::deliverProgress(const Progress& progress) {
  if (ended_ || cancelled_) return;
  if (queueProgress_) queueProgress_(*this, progress);
  if (!silenced_ && progress_) progress_(*this, progress);
}

void Request::deliverEnd(std::optional<Response> response, std::optional<FailureKind> failure) {
  if (ended_) return;
  // Set, like the results below, before the handlers run: inside them isFinished(), response() and
  // failure() already hold, and a nested delivery returns at once.
  ended_ = true;
  if (response) response_ = std::move(*response);
  failure_ = failure;
  if (!silenced_) {
    if (failure && failed_) {
      failed_(*this, *failure);
    } else if (!failure && finished_) {
      finished_(*this, response_);
    }
  }
  // Callbacks often hold their own request: let go of them now.
  started_ = nullptr;
  headers_ = nullptr;
  progress_ = nullptr;
  finished_ = nullptr;
  failed_ = nullptr;
  queueProgress_ = nullptr;
  // Called from a local after the caller's handler, so the queue learns of the end last. A
  // moved-from std::function has no specified state, hence the explicit reset.
  if (auto ended = std::move(queueEnded_)) {
    queueEnded_ = nullptr;
    ended(*this);
  }
}

}  // namespace pf::net
