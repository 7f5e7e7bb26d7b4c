#include "service/qv_http_client.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "foundation/qv_version_manager.h"
#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/singleton.h"
#include "platform/net/url.h"
#include "platform/system/device.h"
#include "platform/system/reachability.h"
#include "platform/system/screen.h"
#include "platform/system/user_defaults.h"
#include "service/qv_book_file_manager.h"

namespace {

constexpr const char* kSingletonName = "QVHTTPClient.default";
constexpr const char* kLogComponent = "qv.http";

// The text a parameter value goes out as: texts as they are, numbers in
// their usual form, nil as nothing, anything else as its description.
std::string textOf(const pf::Value& value) {
  if (value.isNil()) return "";
  if (const pf::String* text = value.string()) return text->utf8();
  if (value.isNumber()) return value.stringValue().utf8();
  return value.description();
}

// The token is read for every request, so a login or logout counts at once.
std::string currentToken() { return QVGlobal::getToken().value_or(""); }

std::string configText(const pf::Ref<QVVersionManager>& config, const char* key) {
  return textOf(config->getVersionInfoWithKey(key));
}

std::string resolutionText() {
  const pf::Ref<pf::Screen> screen = pf::Screen::mainScreen();
  if (!screen) return "320 * 480";
  const pf::Rect bounds = screen->bounds();
  const int width = static_cast<int>(bounds.size.width * screen->scale());
  const int height = static_cast<int>(bounds.size.height * screen->scale());
  return pf::format("%d * %d", width, height);
}

// Keys whose values never reach the log, compared without regard to case.
bool isSecretKey(std::string_view key) {
  for (const char* secret : {"token", "password", "sessionid"}) {
    if (pf::net::equalsIgnoringASCIICase(key, secret)) return true;
  }
  return false;
}

// A value may carry the token inside a text of its own (a JSON document
// sent as one field): every copy of it is masked there too.
pf::Value withoutToken(const pf::Value& value, const std::string& token) {
  const pf::String* text = value.string();
  if (token.empty() || text == nullptr) return value;
  std::string masked = text->utf8();
  bool found = false;
  for (size_t at = masked.find(token); at != std::string::npos; at = masked.find(token, at + 3)) {
    masked.replace(at, token.size(), "***");
    found = true;
  }
  return found ? pf::Value(pf::String(masked)) : value;
}

pf::Dictionary maskedForLog(const pf::Dictionary& params) {
  const std::string token = currentToken();
  pf::Dictionary masked;
  for (const auto& [key, value] : params) {
    masked.set(key, isSecretKey(key) ? pf::Value("***") : withoutToken(value, token));
  }
  return masked;
}

// Only http and https: a configuration naming anything else must not turn
// a server request into a read of some other kind.
bool isUsableAddress(const std::string& text) {
  const auto url = pf::URL::parse(text);
  return url && (url->scheme() == "http" || url->scheme() == "https");
}

pf::Dictionary userInfoOf(const pf::Value& userInfo) {
  if (const pf::Dictionary* info = userInfo.dictionary()) return *info;
  return pf::Dictionary();
}

pf::Dictionary codeDictionary(int64_t code) { return pf::Dictionary{{"code", pf::Value(code)}}; }

std::string bodyText(const pf::net::Response& response) { return std::string(response.body.view()); }

// The envelope's status.code as a whole number; a missing status or code,
// or a status that is not an object, reads as 0.
int64_t envelopeCode(const pf::Dictionary& reply) {
  const pf::Value status = reply.get("status");
  const pf::Dictionary* fields = status.dictionary();
  return fields ? fields->get("code").integerValue() : 0;
}

// What a POST's completion receives for a response: the reply and the error
// dictionary (see the header).
std::pair<pf::Value, pf::Value> postReply(const pf::net::Response& response) {
  pf::Value error;
  if (response.status == 200 && !response.body.isEmpty()) {
    std::optional<pf::Value> decoded = pf::jsonParse(response.body.view());
    if (decoded && decoded->dictionary()) {
      const int64_t code = envelopeCode(*decoded->dictionary());
      if (code != 0) error = codeDictionary(code);
      return {std::move(*decoded), error};
    }
    error = codeDictionary(4);
  } else if (response.status > 400) {
    error = codeDictionary(5);
  }
  // Callers tell "no reply" from a reply by nil: an empty body is nil.
  pf::Value text = response.body.isEmpty() ? pf::Value() : pf::Value(bodyText(response));
  return {std::move(text), error};
}

enum class ReplyShape { kObject, kObjectOrArray };

// A body held in memory decoded as JSON of the given shape; nil when there
// is no body. A body that does not decode, or decodes into another kind of
// value (as useless to callers as one that does not parse), gives nil and
// puts the reader's code and domain into `error`.
pf::Value decodeBody(const pf::net::Response& response, ReplyShape shape, pf::Dictionary& error) {
  if (response.body.isEmpty()) return pf::Value();
  pf::Error decodeError;
  const std::optional<pf::Value> decoded = pf::jsonParse(response.body.view(), &decodeError);
  if (decoded && (decoded->dictionary() || (shape == ReplyShape::kObjectOrArray && decoded->array()))) {
    return *decoded;
  }
  if (decoded) decodeError = pf::Error{"pf.json", pf::kJsonUnsupportedValue, "not a container"};
  error.set("code", pf::Value(decodeError.code));
  error.set("message", pf::Value(decodeError.domain));
  return pf::Value();
}

std::function<void()>& longReplyDecodeHook() {
  static std::function<void()> hook;
  return hook;
}

// Decodes the reply with `decode` and hands `deliver` what it made, on the
// main thread: at once for a short body, after a hop to the decoding queue
// for a long one, so a reply of thousands of values costs no frames. The
// request is kept until its block has run.
template <class Decoded>
void decodeThenDeliver(pf::net::Request& request, const pf::net::Response& response,
                       std::function<Decoded(const pf::net::Response&)> decode,
                       std::function<void(pf::net::Request&, Decoded&)> deliver) {
  if (response.body.length() <= QVHTTPClient::kDecodeInPlaceMaxBytes) {
    Decoded decoded = decode(response);
    deliver(request, decoded);
    return;
  }
  static const auto* queue =
      new pf::Ref<pf::DispatchQueue>(pf::DispatchQueue::createSerial(QVHTTPClient::kDecodeQueueLabel));
  (*queue)->async([kept = request.self<pf::net::Request>(), response, decode = std::move(decode),
                   deliver = std::move(deliver)] {
    if (longReplyDecodeHook()) longReplyDecodeHook()();
    auto decoded = std::make_shared<Decoded>(decode(response));
    pf::DispatchQueue::main()->async([kept, decoded, deliver] { deliver(*kept, *decoded); });
  });
}

// One running transfer's fraction, shared by its handlers; touched only on
// the main thread. A resumable download also caps the fraction at 1 and
// keeps it in the user defaults under `resumeKey`.
struct TransferProgress {
  pf::net::Progress::Direction direction = pf::net::Progress::Direction::kDownload;
  float fraction = 0;
  std::string resumeKey;

  // Adds one step's bytes over the total; steps the other way, or before
  // the total is known, add nothing.
  bool add(const pf::net::Progress& step) {
    if (step.direction != direction || step.totalBytes <= 0 || step.stepBytes <= 0) return false;
    fraction += static_cast<float>(step.stepBytes) / static_cast<float>(step.totalBytes);
    if (!resumeKey.empty()) {
      fraction = std::min(fraction, 1.0f);
      pf::UserDefaults::standardUserDefaults()->setFloat(fraction, resumeKey);
    }
    return true;
  }
  void reset() {
    fraction = 0;
    if (!resumeKey.empty()) pf::UserDefaults::standardUserDefaults()->setFloat(0, resumeKey);
  }
};

// The completion of every transfer: a body held in memory is decoded as JSON
// (an object or an array); the error dictionary stays empty unless it does
// not decode. A body written to the destination file leaves nothing to decode.
void completeTransfer(pf::net::Request& request, const pf::net::Response& response,
                      pf::Dictionary error, const QVHTTPClient::CompletedBlock& completed) {
  const pf::Value result = decodeBody(response, ReplyShape::kObjectOrArray, error);
  if (completed) completed(request, result, pf::Value(error));
}

void failTransfer(pf::net::Request& request, pf::net::FailureKind kind, pf::Dictionary error,
                  const QVHTTPClient::FailedBlock& failed) {
  error.set("code", pf::Value(QVHTTPClient::parserErrorCode(kind)));
  if (failed) failed(request, error);
}

// Wires the progress, completion and failure of a transfer and starts it.
void startTransfer(pf::net::Request& request, std::shared_ptr<TransferProgress> shared,
                   QVHTTPClient::ProgressBlock progress, QVHTTPClient::CompletedBlock completed,
                   QVHTTPClient::FailedBlock failed) {
  request.setProgressHandler([shared, progress = std::move(progress)](
                                 pf::net::Request& r, const pf::net::Progress& step) {
    if (shared->add(step) && progress) progress(r, shared->fraction);
  });
  request.setFinishedHandler([shared, completed = std::move(completed)](
                                 pf::net::Request& r, const pf::net::Response& response) {
    shared->reset();
    completeTransfer(r, response, pf::Dictionary(), completed);
  });
  request.setFailedHandler(
      [failed = std::move(failed)](pf::net::Request& r, pf::net::FailureKind kind) {
        failTransfer(r, kind, pf::Dictionary(), failed);
      });
  request.start();
}

}  // namespace

pf::Ref<QVHTTPClient> QVHTTPClient::defaultClient() {
  return pf::Singleton::shared<QVHTTPClient>(kSingletonName, [] { return pf::make<QVHTTPClient>(); });
}

void QVHTTPClient::cleanUp() {
  static std::mutex classLock;
  std::lock_guard lock(classLock);
  pf::Singleton::reset(kSingletonName);
}

bool QVHTTPClient::init() {
  requestQueue_ = pf::DispatchQueue::createSerial(kRequestQueueLabel);

  const pf::Ref<QVVersionManager> config = QVVersionManager::defaultVersionManager();
  const pf::Ref<pf::Device> device = pf::Device::currentDevice();
  defaultParams_.set("resolution", resolutionText());
  defaultParams_.set("macAddr", QVUtility::macaddress().value_or(""));
  defaultParams_.set("clientOs", device->systemName() + device->systemVersion());
  defaultParams_.set("deviceSerialNo", QVUtility::getSecureUDID());
  defaultParams_.set("deviceType", "iphoneiap");
  defaultParams_.set("permanentId", QVUtility::getPermanentId());
  defaultParams_.set("mobileType", "iPhone");
  defaultParams_.set("osVersionNo", "iOS");
  defaultParams_.set("channelId", configText(config, CHANNLE_ID));
  defaultParams_.set("clientVersionNo", configText(config, CLIENT_VERSION_NO));
  defaultParams_.set("serverVersionNo", configText(config, SERVER_VERSION_NO));
  defaultParams_.set("activityId", configText(config, ACTIVITY_ID));
  defaultParams_.set("type", configText(config, UPDATE_FLAG));
  defaultParams_.set("returnType", "json");

  const std::string address = getDefaultURL();
  if (isUsableAddress(address)) {
    serviceURL_ = address;
  } else {
    pf::logWarning(kLogComponent, "the version configuration names no usable service address");
  }
  return true;
}

QVHTTPClient::Deadlines QVHTTPClient::defaultDeadlines(RequestKind kind) {
  switch (kind) {
    case RequestKind::kScreen:
      return {kDefaultPostTimeOutSeconds, 20};
    case RequestKind::kFile:
      return {kDefaultPostTimeOutSeconds, 120};
    case RequestKind::kTransfer:
      return {pf::net::Request::kDefaultTimeOutSeconds, 0};
  }
  return {};
}

QVHTTPClient::Deadlines QVHTTPClient::deadlines(RequestKind kind) const {
  switch (kind) {
    case RequestKind::kScreen:
      return screenDeadlines_;
    case RequestKind::kFile:
      return fileDeadlines_;
    case RequestKind::kTransfer:
      return transferDeadlines_;
  }
  return {};
}

void QVHTTPClient::setDeadlines(RequestKind kind, Deadlines deadlines) {
  switch (kind) {
    case RequestKind::kScreen:
      screenDeadlines_ = deadlines;
      break;
    case RequestKind::kFile:
      fileDeadlines_ = deadlines;
      break;
    case RequestKind::kTransfer:
      transferDeadlines_ = deadlines;
      break;
  }
}

void QVHTTPClient::setPostTimeOutSeconds(double seconds) {
  screenDeadlines_.quietSeconds = seconds;
  fileDeadlines_.quietSeconds = seconds;
}

void QVHTTPClient::applyDeadlines(pf::net::Request& request, RequestKind kind) const {
  const Deadlines limits = deadlines(kind);
  request.setTimeOutSeconds(limits.quietSeconds);
  // 0 leaves the request's own deadline, which allows a download an hour.
  if (limits.wholeSeconds > 0) request.setDeadlineSeconds(limits.wholeSeconds);
}

std::string QVHTTPClient::getDefaultURL() {
  return QVVersionManager::defaultVersionManager()->valueForOnlineKey_testKey(HTTP_ONLINE_URL,
                                                                              HTTP_TEST_URL);
}

std::string QVHTTPClient::addressFor(std::string_view callerURL) const {
  if (!serviceURL_.empty()) return serviceURL_;
  std::string fallback = pf::percentEncodeURL(callerURL);
  // An empty address makes the transport fail the request as one that could
  // not be made, which reaches the failure block with code 0.
  return isUsableAddress(fallback) ? fallback : std::string();
}

void QVHTTPClient::logParameters(const pf::Dictionary& params) const {
  pf::logInfo(kLogComponent, "_defaultParams:%@", pf::Value(maskedForLog(defaultParams_)));
  pf::logInfo(kLogComponent, "paramsDic:%@", pf::Value(maskedForLog(params)));
}

pf::Ref<pf::net::Request> QVHTTPClient::post(std::string_view url, const pf::Value& userInfo,
                                              const pf::Dictionary& params, CompletedBlock completed,
                                              FailedBlock failed, const std::string& filePath,
                                              uint64_t maxFileBytes) {
  auto request = pf::net::Request::requestWithURL(addressFor(url));
  request->setMethod("POST");
  if (!filePath.empty()) {
    request->setDownloadDestinationPath(filePath);
    if (maxFileBytes > 0) request->setMaxFileBytes(maxFileBytes);
  }
  applyDeadlines(*request, filePath.empty() ? RequestKind::kScreen : RequestKind::kFile);
  // Decoded bounded by the values it decodes into (a long reply off the
  // main thread, see decodeThenDeliver). A
  // reply written into a file is read by its own streaming reader, which
  // keeps its own bounds.
  if (filePath.empty()) request->setReplyKind(pf::net::ReplyKind::kJSON);
  request->setUserInfo(userInfoOf(userInfo));
  request->setPostFormat(pf::net::PostFormat::kMultipart);
  // A field set again replaces the earlier one, so the caller's values win
  // over the common ones and the client's token over any the caller gave.
  for (const auto& [key, value] : defaultParams_) request->setPostValue(key, textOf(value));
  for (const auto& [key, value] : params) request->setPostValue(key, textOf(value));
  const std::string token = currentToken();
  request->setPostValue("token", token);

  logParameters(params);
  pf::logInfo(kLogComponent, "token is %@", std::string(token.empty() ? "absent" : "present"));

  request->setFinishedHandler(
      [completed = std::move(completed)](pf::net::Request& r, const pf::net::Response& response) {
        if (!completed) return;
        // A body written into the file is the caller's to read.
        if (!response.filePath.empty()) {
          completed(r, pf::Value(response.filePath), pf::Value());
          return;
        }
        using Reply = std::pair<pf::Value, pf::Value>;
        decodeThenDeliver<Reply>(r, response, postReply,
                                 [completed](pf::net::Request& request, Reply& reply) {
                                   completed(request, reply.first, reply.second);
                                 });
      });
  request->setFailedHandler([failed = std::move(failed)](pf::net::Request& r,
                                                         pf::net::FailureKind kind) {
    if (failed) failed(r, codeDictionary(parserErrorCode(kind)));
  });
  request->start();
  return request;
}

pf::Ref<pf::net::Request> QVHTTPClient::POST_userInfo_params_completed_failed(
    std::string_view url, const pf::Value& userInfo, const pf::Dictionary& params,
    CompletedBlock completed, FailedBlock failed) {
  return post(url, userInfo, params, std::move(completed), std::move(failed));
}

pf::Ref<pf::net::Request> QVHTTPClient::POSTIntoFile_userInfo_params_writeTo_completed_failed(
    std::string_view url, const pf::Value& userInfo, const pf::Dictionary& params,
    const std::string& filePath, uint64_t maxFileBytes, CompletedBlock completed, FailedBlock failed) {
  if (filePath.empty()) {
    pf::logWarning(kLogComponent, "a POST into a file without a file");
    return nullptr;
  }
  return post(url, userInfo, params, std::move(completed), std::move(failed), filePath, maxFileBytes);
}

std::string QVHTTPClient::queryFor(const pf::Dictionary& params, const std::string& token) const {
  // Each key and value is escaped on its own, so a value holding & = + or %
  // arrives as one value instead of splitting at the server.
  std::string query;
  auto append = [&query](std::string_view key, std::string_view value) {
    query += pf::percentEncodeComponent(key);
    query += '=';
    query += pf::percentEncodeComponent(value);
    query += '&';
  };
  for (const auto& [key, value] : defaultParams_) append(key, textOf(value));
  for (const auto& [key, value] : params) append(key, textOf(value));
  append("token", token);
  return query;
}

pf::Ref<pf::net::Request> QVHTTPClient::startGET(std::string address, const pf::Value& userInfo,
                                                 CompletedBlock completed, FailedBlock failed) {
  auto request = pf::net::Request::requestWithURL(std::move(address));
  request->setMethod("GET");
  applyDeadlines(*request, RequestKind::kScreen);
  request->setUserInfo(userInfoOf(userInfo));
  request->setReplyKind(pf::net::ReplyKind::kJSON);
  // One dictionary for the life of the request: the completion gets it empty
  // or with the decoding error, the failure block with the code.
  pf::Dictionary error;
  request->setFinishedHandler([completed = std::move(completed), error](
                                  pf::net::Request& r, const pf::net::Response& response) {
    using Reply = std::pair<pf::Value, pf::Dictionary>;
    decodeThenDeliver<Reply>(
        r, response,
        [error](const pf::net::Response& body) {
          pf::Dictionary decodeError = error;
          pf::Value result = decodeBody(body, ReplyShape::kObject, decodeError);
          return Reply{std::move(result), decodeError};
        },
        [completed](pf::net::Request& request, Reply& reply) {
          if (completed) completed(request, reply.first, pf::Value(reply.second));
        });
  });
  request->setFailedHandler([failed = std::move(failed), error](
                                pf::net::Request& r, pf::net::FailureKind kind) mutable {
    error.set("code", pf::Value(parserErrorCode(kind)));
    if (failed) failed(r, error);
  });
  request->start();
  return request;
}

pf::Ref<pf::net::Request> QVHTTPClient::GET_userInfo_params_completed_failed(
    std::string_view url, const pf::Value& userInfo, const pf::Dictionary& params,
    CompletedBlock completed, FailedBlock failed) {
  const std::string query = queryFor(params, currentToken());
  logParameters(params);
  std::string base = addressFor(url);
  std::string address = base.empty() ? std::string() : base + "?" + query;
  return startGET(std::move(address), userInfo, std::move(completed), std::move(failed));
}

pf::Ref<pf::net::Request> QVHTTPClient::H5GET_userInfo_params_completed_failed(
    std::string_view pageURL, const pf::Value& userInfo, const pf::Dictionary& params,
    CompletedBlock completed, FailedBlock failed) {
  const std::string query = queryFor(params, currentToken());
  std::string page = pf::percentEncodeURL(pageURL);
  std::string address = isUsableAddress(page) ? page + "&" + query : std::string();
  return startGET(std::move(address), userInfo, std::move(completed), std::move(failed));
}

pf::Ref<pf::net::Request> QVHTTPClient::GET_userInfo_completed_failed(std::string_view url,
                                                                      const pf::Value& userInfo,
                                                                      CompletedBlock completed,
                                                                      FailedBlock failed) {
  return startGET(addressFor(url), userInfo, std::move(completed), std::move(failed));
}

void QVHTTPClient::buildParameters(pf::Dictionary* out,
                                   std::initializer_list<pf::Value> keysAndValues) {
  pf::Dictionary built;
  for (auto it = keysAndValues.begin(); it != keysAndValues.end(); it += 2) {
    const pf::String* key = it->string();
    if (!key || it + 1 == keysAndValues.end() || (it + 1)->isNil()) break;
    built.set(key->utf8(), *(it + 1));
  }
  if (out) *out = built;
}

void QVHTTPClient::setRequest_forKey(const pf::Ref<pf::net::Request>& request,
                                     std::optional<std::string> key) {
  if (!request || !key) return;
  requestQueue_->async([self = self<QVHTTPClient>(), request, key = std::move(*key)] {
    self->requestDict_.set(key, pf::Value(request));
  });
}

void QVHTTPClient::cancelRequestForKey(std::optional<std::string> key) {
  if (!key) return;
  requestQueue_->async([self = self<QVHTTPClient>(), key = std::move(*key)] {
    if (auto request = self->requestDict_.get(key).object<pf::net::Request>()) request->cancel();
    self->requestDict_.remove(key);
  });
}

void QVHTTPClient::removeRequestForKey(std::optional<std::string> key) {
  if (!key) return;
  requestQueue_->async([self = self<QVHTTPClient>(), key = std::move(*key)] {
    self->requestDict_.remove(key);
  });
}

void QVHTTPClient::setLongReplyDecodeHookForTesting(std::function<void()> hook) {
  longReplyDecodeHook() = std::move(hook);
}

int QVHTTPClient::parserErrorCode(std::optional<pf::net::FailureKind> failure) {
  if (!failure) return -1;
  switch (*failure) {
    case pf::net::FailureKind::kConnection:
    case pf::net::FailureKind::kCancelled:
    case pf::net::FailureKind::kBadRequest:
    case pf::net::FailureKind::kInternal:
      return 0;
    case pf::net::FailureKind::kTimedOut:
      return 1;
    case pf::net::FailureKind::kAuthentication:
    case pf::net::FailureKind::kCredentials:
    case pf::net::FailureKind::kFileMove:
    case pf::net::FailureKind::kRedirections:
    case pf::net::FailureKind::kOther:
      return -1;
  }
  return -1;
}

bool QVHTTPClient::isConnectedViaWiFi() {
  return pf::Reachability::localWiFiStatus() != pf::Reachability::Status::NotReachable;
}

bool QVHTTPClient::isConnectedViaWWAN() {
  return pf::Reachability::internetStatus() != pf::Reachability::Status::NotReachable;
}

bool QVHTTPClient::isConnected() { return isConnectedViaWiFi() || isConnectedViaWWAN(); }

// ---- File transfers ----

std::string QVHTTPClient::parameterText(const pf::Value& value) { return textOf(value); }

std::string QVHTTPClient::filePathIn(const std::string& folder, const std::string& name) {
  if (folder.ends_with('/')) return folder + name;
  return folder + "/" + name;
}

std::string QVHTTPClient::resumeProgressKey(const std::string& destination) {
  return std::string(kResumeProgressKeyPrefix) + destination;
}

pf::Ref<pf::net::Request> QVHTTPClient::DOWNLOAD_userInfo_params_writeTo_fileName_progress_completed_failed(
    std::string_view url, const pf::Value& userInfo, const pf::Dictionary& params,
    const std::string& folder, const std::string& fileName, ProgressBlock progress,
    CompletedBlock completed, FailedBlock failed) {
  std::string address;
  const std::string base = addressFor(url);
  // A name that could step out of the folder, or no folder at all, makes no
  // request: an empty address fails as a request that could not be made.
  if (!base.empty() && !folder.empty() && QVBookFileManager::isPlainFileName(fileName)) {
    address = base + "?" + queryFor(params, currentToken());
  }
  logParameters(params);
  auto request = pf::net::Request::requestWithURL(std::move(address));
  request->setUserInfo(userInfoOf(userInfo));
  request->setDownloadDestinationPath(filePathIn(folder, fileName));
  applyDeadlines(*request, RequestKind::kTransfer);
  startTransfer(*request, std::make_shared<TransferProgress>(), std::move(progress),
                std::move(completed), std::move(failed));
  return request;
}

pf::Ref<pf::net::Request> QVHTTPClient::startUpload(
    std::string_view url, const pf::Value& userInfo,
    const std::function<void(pf::net::Request&)>& attachFile, const pf::Dictionary& params,
    ProgressBlock progress, CompletedBlock completed, FailedBlock failed) {
  auto request = pf::net::Request::requestWithURL(addressFor(url));
  request->setMethod("POST");
  request->setUserInfo(userInfoOf(userInfo));
  request->setPostFormat(pf::net::PostFormat::kMultipart);
  attachFile(*request);
  for (const auto& [key, value] : params) request->setPostValue(key, textOf(value));
  auto shared = std::make_shared<TransferProgress>();
  shared->direction = pf::net::Progress::Direction::kUpload;
  applyDeadlines(*request, RequestKind::kTransfer);
  startTransfer(*request, shared, std::move(progress), std::move(completed), std::move(failed));
  return request;
}

pf::Ref<pf::net::Request> QVHTTPClient::UPLOAD_FILE_userInfo_file_forKey_params_progress_completed_failed(
    std::string_view url, const pf::Value& userInfo, const std::string& filePath,
    const std::string& key, const pf::Dictionary& params, ProgressBlock progress,
    CompletedBlock completed, FailedBlock failed) {
  return startUpload(
      url, userInfo,
      [&](pf::net::Request& request) {
        request.setFile(key, filePath, pf::path::lastComponent(filePath),
                        "application/octet-stream");
      },
      params, std::move(progress), std::move(completed), std::move(failed));
}

pf::Ref<pf::net::Request> QVHTTPClient::UPLOAD_DATA_userInfo_fileData_forKey_params_progress_completed_failed(
    std::string_view url, const pf::Value& userInfo, const pf::Data& fileData,
    const std::string& key, const pf::Dictionary& params, ProgressBlock progress,
    CompletedBlock completed, FailedBlock failed) {
  return startUpload(
      url, userInfo,
      [&](pf::net::Request& request) {
        request.setData(key, fileData, key, "application/octet-stream");
      },
      params, std::move(progress), std::move(completed), std::move(failed));
}

pf::Ref<pf::net::Request>
QVHTTPClient::RESUME_DOWNLOAD_userInfo_writeTo_tempPath_fileName_progress_completed_failed(
    std::string_view url, const pf::Value& userInfo, const std::string& folder,
    const std::string& tempFolder, const std::string& fileName, ProgressBlock progress,
    CompletedBlock completed, FailedBlock failed) {
  const bool usable =
      !folder.empty() && !tempFolder.empty() && QVBookFileManager::isPlainFileName(fileName);
  auto request = pf::net::Request::requestWithURL(usable ? addressFor(url) : std::string());
  request->setUserInfo(userInfoOf(userInfo));
  const std::string destination = filePathIn(folder, fileName);
  request->setDownloadDestinationPath(destination);
  request->setTemporaryFileDownloadPath(filePathIn(tempFolder, fileName + ".download"));
  request->setAllowResumeForFileDownloads(true);

  auto shared = std::make_shared<TransferProgress>();
  shared->resumeKey = resumeProgressKey(destination);
  shared->fraction = pf::UserDefaults::standardUserDefaults()->floatForKey(shared->resumeKey);
  // A fraction left at 1 by a run that ended between its last step and its
  // completion would pin the bar at full; it restarts just below.
  request->setStartedHandler([shared](pf::net::Request&) {
    if (shared->fraction >= 1) shared->fraction = 0.9999f;
  });
  applyDeadlines(*request, RequestKind::kTransfer);
  startTransfer(*request, shared, std::move(progress), std::move(completed), std::move(failed));
  return request;
}
