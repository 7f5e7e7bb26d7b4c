/*
 * Turns a QVServiceParam into a POST or GET request and follows it to one final state.
 * startWithParam_withCompletion resets the flags, builds the request and ties its callbacks to the
 * current generation_. A reply goes from requestFinished to decodeBody on a serial queue, then
 * back to the main loop, where finishReply has the data manager check and store it; failures go
 * through requestFailed. Both paths meet in end, which announces the state, calls the completion
 * and marks the service complete. Start and cancel both change generation_, so late callbacks find
 * a mismatch and stop.
 */
#include "service/qv_service.h"

#include <utility>

#include "engine/base/text_utils.h"
#include "platform/core/class_registry.h"
#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/core/pf_string.h"
#include "platform/net/url.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/main_loop.h"
#include "service/qv_dao_helper.h"

namespace {

constexpr const char* kLog = "service";
constexpr const char* kReplyQueueLabel = "com.quorvina.service.reply";

// At most `limit` bytes of `text`, cut before a UTF-8 sequence rather than
// inside one.
std::string cutForLog(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // text[limit] exists because the text is longer than limit. With limit 4 and the five bytes of
  // "ab中", bytes 4 and 3 are continuation bytes, so end falls to 2 and the result is "ab...".
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "...";
}

// The start of an undecodable body read as GB 18030 (what the server's older
// error pages are written in), for the debug log.
std::string gb18030ForLog(const pf::Data& body) {
  const std::string_view head = body.view().substr(0, QVService::kMaxLoggedReplyBytes);
  if (head.empty()) return {};
  std::string out(head.size() * 2 + 4, '\0');
  size_t outLength = out.size();
  convertCharset("GB18030", "UTF-8", head.data(), head.size(), out.data(), &outLength);
  out.resize(outLength);
  return pf::sanitizeUtf8(out);
}

// `text` from one charset into another; nullopt when it holds a sequence the
// source charset does not have (or, without transliteration, one the target
// cannot write).
std::optional<std::string> convertText(std::string_view text, const std::string& from,
                                       const std::string& to) {
  if (text.empty()) return std::string();
  CodeConverter converter(from.c_str(), to.c_str());
  // Four bytes out for every byte in is more than any of our charsets needs.
  std::string out(text.size() * 4 + 16, '\0');
  size_t length = out.size();
  if (converter.convert(text.data(), text.size(), out.data(), &length) < 0) return std::nullopt;
  out.resize(length);
  return out;
}

// The body as UTF-8 when it was written in `charset`; nullopt when it does
// not convert.
std::optional<std::string> bodyAsUtf8(const pf::Data& body, const std::string& charset,
                                      pf::Error* error) {
  if (charset == "UTF-8") return std::string(body.view());
  std::optional<std::string> text = convertText(body.view(), charset, "UTF-8");
  if (!text && error != nullptr) {
    *error = pf::Error{QVServiceErrorDomain, kQVServiceErrorCode, "not " + charset + " text"};
  }
  return text;
}

// The one decoder behind both the queued replies and inner_ResultChangeFromWebData_withError. It
// works from its arguments and reads no service member, which lets it run off the main thread.
// nullopt means failure; error may be null.
std::optional<pf::Value> decodeBody(uint32_t resultType, const std::string& charset,
                                    const pf::Data& body, pf::Error* error) {
  if (resultType == kQVDataResultJSON || resultType == kQVDataResultText) {
    const std::optional<std::string> text = bodyAsUtf8(body, charset, error);
    if (!text) return std::nullopt;
    // Converted text starts over as a UTF-8 body, so the branches below handle a single charset.
    // The second pass has charset "UTF-8" and cannot recurse again.
    if (charset != "UTF-8") return decodeBody(resultType, "UTF-8", pf::Data::fromString(*text), error);
  }
  if (resultType == kQVDataResultJSON) {
    pf::Error parseError;
    std::optional<pf::Value> parsed = pf::jsonParse(body.view(), &parseError);
    if (!parsed) {
      pf::logDebug(kLog, "data:%@", parseError.message);
      pf::logDebug(kLog, "errorJSON:%@", gb18030ForLog(body));
      if (error != nullptr) *error = parseError;
    }
    return parsed;
  }
  if (resultType == kQVDataResultText) {
    // A body taken as UTF-8 went through bodyAsUtf8 without any conversion to test it, so it is
    // validated here; the bytes C3 28, for example, are refused.
    if (!pf::isValidUtf8(body.view())) {
      if (error != nullptr) *error = pf::Error{QVServiceErrorDomain, kQVServiceErrorCode, "not UTF-8"};
      return std::nullopt;
    }
    return pf::Value(std::string(body.view()));
  }
  return pf::Value(body);
}

// The parameters as they may be logged: the token masked.
pf::Dictionary loggableParameters(const pf::Dictionary& parameters) {
  // The mask goes into a copy, since makeRequest still has to send the real token.
  pf::Dictionary shown = parameters.copy();
  if (shown.contains(QVDAOHelper::tokenKey())) shown.set(QVDAOHelper::tokenKey(), "***");
  return shown;
}

// Text of a POST field. Values that are not strings are sent as their description, whereas the GET
// branch of makeRequest sends only strings and numbers and leaves others empty.
std::string formText(const pf::Value& value) {
  if (const pf::String* text = value.string()) return text->utf8();
  return value.description();
}

}  // namespace

std::string QVServiceCharsetOfEncoding(uint32_t encoding) {
  switch (encoding) {
    case kQVStringEncodingASCII: return "ASCII";
    case kQVStringEncodingISOLatin1: return "ISO-8859-1";
    case kQVStringEncodingGBK: return "GBK";
    case kQVStringEncodingGB18030: return "GB18030";
    case kQVStringEncodingGB2312: return "GB2312";
    case kQVStringEncodingBig5: return "BIG5";
    default: return "UTF-8";
  }
}

int QVRequestErrorCode(pf::net::FailureKind kind) {
  using pf::net::FailureKind;
  switch (kind) {
    case FailureKind::kConnection: return 1;
    case FailureKind::kTimedOut: return 2;
    case FailureKind::kAuthentication: return 3;
    case FailureKind::kCancelled: return 4;
    case FailureKind::kBadRequest: return 5;
    case FailureKind::kInternal: return 6;
    case FailureKind::kCredentials: return 7;
    case FailureKind::kFileMove: return 8;
    case FailureKind::kRedirections: return 9;
    case FailureKind::kOther: return 10;
  }
  return 10;
}

// The completion is dropped first and the request then loses its delegates, so tearing down a
// service with a request running reports nothing to the caller.
QVService::~QVService() {
  completion_ = nullptr;
  if (request_) request_->clearDelegatesAndCancel();
  pf::logDebug(kLog, "%@.dealloc", className());
}

bool QVService::init() {
  iTag_ = 0;
  iDataResultType_ = kQVDataResultJSON;
  iStringEncoding_ = 4;
  return true;
}

void QVService::registerClass() {
  pf::ClassBuilder<QVService>("QVService")
      .property("iDataResultType", &QVService::iDataResultType, &QVService::setIDataResultType)
      .property("state", &QVService::state, &QVService::setState)
      .readonlyProperty("isComplete", &QVService::isComplete)
      .property("iTag", &QVService::iTag, &QVService::setITag)
      .property("iStringEncoding", &QVService::iStringEncoding, &QVService::setIStringEncoding)
      .commit();
}

void QVService::setIDataManager(const pf::Ref<QVDataManagerInterface>& dataManager) {
  // Passing null detaches the manager; a decoded reply then ends as kQVServiceStored unchecked,
  // because finishReply finds nothing to lock.
  iDataManager_ = dataManager;
  if (dataManager) dataManager->loadServiceParameter();
}

void QVService::setState(uint32_t state) {
  // The two calls bracket the write for observers. Old and new value are not compared, so setting
  // the same state again is announced again.
  willChangeValueForKey("state");
  state_ = state;
  didChangeValueForKey("state");
}

void QVService::setIsComplete(bool complete, bool announce) {
  if (announce) willChangeValueForKey("isComplete");
  isComplete_ = complete;
  if (announce) didChangeValueForKey("isComplete");
}

void QVService::startWithParam_withCompletion(const pf::Ref<QVServiceParam>& param,
                                              Completion completion) {
  // Replaces the block of a request still running; that block gets no final call.
  completion_ = std::move(completion);
  if (auto dataManager = iDataManager_.lock()) {
    dataManager->setIIsTail(false);
    dataManager->setILoadDataCount(0);
  }
  setIsComplete(false, false);
  setState(kQVServiceRequested);

  const pf::Ref<QVServiceParam> description = param ? param : pf::make<QVServiceParam>();
  pf::logDebug(kLog, "baseURL:%@;paramater:%@", description->baseURLString(),
               loggableParameters(description->parameter()));

  // Each handler compares its number with generation_. If start 5 is followed by start 6, a late
  // finish carrying 5 does nothing.
  const uint64_t generation = ++generation_;
  request_ = makeRequest(*description);
  // The service owns the request and the request holds its handlers; a strong reference in them
  // would form a cycle keeping both alive.
  pf::Weak<QVService> weak = weakSelf<QVService>();
  request_->setStartedHandler([weak, generation](pf::net::Request& request) {
    auto service = weak.lock();
    if (service && service->generation_ == generation) service->requestStarted(request);
  });
  request_->setFinishedHandler(
      [weak, generation](pf::net::Request& request, const pf::net::Response& response) {
        auto service = weak.lock();
        if (service && service->generation_ == generation) {
          service->requestFinished(request, response);
        }
      });
  request_->setFailedHandler(
      [weak, generation](pf::net::Request& request, pf::net::FailureKind kind) {
        auto service = weak.lock();
        if (service && service->generation_ == generation) service->requestFailed(request, kind);
      });
  request_->start();
}

pf::Ref<pf::net::Request> QVService::makeRequest(const QVServiceParam& param) const {
  // Form values go out in iStringEncoding; a character it cannot write
  // becomes the nearest it has (or "?").
  const std::string charset = QVServiceCharsetOfEncoding(iStringEncoding_);
  // A text that fails to convert even with transliteration goes out unchanged, in UTF-8.
  const auto encoded = [&charset](const std::string& text) {
    if (charset == "UTF-8") return text;
    return convertText(text, "UTF-8", charset + "//TRANSLIT").value_or(text);
  };
  pf::Ref<pf::net::Request> request;
  if (param.method() == QVServiceParam::kMethodPost) {
    pf::logDebug(kLog, "param.baseURLString:%@", param.baseURLString());
    request = pf::net::Request::requestWithURL(param.baseURLString());
    request->setPostFormat(param.postType() == QVServiceParam::kPostMultipart
                               ? pf::net::PostFormat::kMultipart
                               : pf::net::PostFormat::kURLEncoded);
    request->setPostCharset(charset);
    for (const auto& [name, value] : param.parameter()) {
      // A form item brings its own field name, so the dictionary key it is stored under is not
      // used. Value fields are converted to the charset; file data is handed over untouched, since
      // converting it would alter its bytes.
      if (auto item = value.object<QVParamFormItem>()) {
        if (item->itemStyle() == QVParamFormItem::kValueField) {
          request->setPostValue(item->fieldName(), encoded(item->fieldValue()));
        } else {
          request->setData(item->fieldName(), item->fieldData(), item->fieldFileName(),
                           item->fieldContentType());
        }
      } else {
        request->setPostValue(name, encoded(formText(value)));
      }
    }
    request->setMethod("POST");
  } else {
    // Keys and values are escaped so that a value holding "&", "=" or a blank
    // cannot change the query's shape.
    std::string url = param.baseURLString();
    const size_t question = url.find('?');
    std::string query;
    for (const auto& [name, value] : param.parameter()) {
      const std::string text = value.string() != nullptr || value.isNumber()
                                   ? value.stringValue().utf8()
                                   : std::string();
      if (!query.empty()) query += '&';
      // Conversion comes before escaping, so the percent escapes stand for bytes of the chosen
      // charset. A value "a&b" becomes "a%26b".
      query += pf::percentEncodeComponent(name) + "=" + pf::percentEncodeComponent(encoded(text));
    }
    // With page=2, "list" gives "list?page=2", "list?x=1" gives "list?x=1&page=2", and "list?x=1&"
    // gets no second "&". Without parameters, "list" still becomes "list?".
    if (question == std::string::npos) {
      url += '?';
    } else if (!query.empty() && url.back() != '?' && url.back() != '&') {
      url += '&';  // the address carries a query of its own
    }
    request = pf::net::Request::requestWithURL(url + query);
    request->setMethod("GET");
  }
  if (iTimeOutSeconds_ > 0) request->setTimeOutSeconds(iTimeOutSeconds_);
  // A page of a list decodes into values many times its own size.
  if (iDataResultType_ == kQVDataResultJSON) request->setReplyKind(pf::net::ReplyKind::kJSON);
  return request;
}

void QVService::cancel() {
  // Clearing the delegates cannot recall a reply already on the decoding queue; the bumped number
  // makes finishReply drop it.
  ++generation_;
  completion_ = nullptr;
  if (request_) request_->clearDelegatesAndCancel();
}

std::optional<pf::Value> QVService::inner_ResultChangeFromWebData_withError(
    const pf::Data& body, pf::Error* error) const {
  return decodeBody(iDataResultType_, QVServiceCharsetOfEncoding(iStringEncoding_), body, error);
}

void QVService::requestStarted(pf::net::Request&) {
  if (completion_) {
    // Copied rather than moved, because end still needs completion_ for the final call.
    Completion completion = completion_;  // the block may start this service again
    completion(self<QVService>(), kQVServiceStarted);
  }
  setState(kQVServiceStarted);
}

void QVService::requestFinished(pf::net::Request& request, const pf::net::Response& response) {
  // The queue, the service and the request live until the reply is digested.
  auto queue = pf::DispatchQueue::createSerial(kReplyQueueLabel);
  pf::Ref<QVService> service = self<QVService>();
  pf::Ref<pf::Object> keptRequest = request.self();
  const uint64_t generation = generation_;
  // The settings are read here, on the main thread, so that the decoding queue never touches
  // members a caller may be changing meanwhile.
  const uint32_t resultType = iDataResultType_;
  const std::string charset = QVServiceCharsetOfEncoding(iStringEncoding_);
  const std::string name = className();
  queue->async([service, keptRequest, generation, resultType, charset, name,
                body = response.body, headers = response.headers] {
    std::optional<pf::Value> decoded = decodeBody(resultType, charset, body, nullptr);
    if (decoded) {
      pf::logDebug(kLog, "%@[WebDataResult]:%@", name,
                   cutForLog(decoded->description(), kMaxLoggedReplyBytes));
    }
    // finishReply has to run on the main loop: it uses generation_ and the data manager without a
    // lock. The decoded value is moved along to spare a copy.
    pf::MainLoop::main().post([service, keptRequest, generation, headers,
                               decoded = std::move(decoded)]() mutable {
      service->finishReply(generation, std::move(decoded), headers);
    });
  });
}

void QVService::finishReply(uint64_t generation, std::optional<pf::Value> decoded,
                            const pf::net::Headers& headers) {
  if (generation != generation_) return;  // cancelled or started again meanwhile
  uint32_t state = kQVServiceStored;
  if (!decoded) {
    state = kQVServiceReplyError;
  } else if (auto dataManager = iDataManager_.lock()) {
    pf::Error error;
    const pf::Value data = dataManager->checkResult_withError(*decoded, &error);
    // An empty error domain is how acceptance by the check is recognised. Only then is the data
    // stored, and a refusal by either step ends in the same state.
    if (!error.domain.empty() ||
        !dataManager->storeData_withHeaders_withError(data, headers, &error)) {
      state = kQVServiceReplyError;
    }
  }
  end(state);
}

void QVService::requestFailed(pf::net::Request&, pf::net::FailureKind kind) {
  const int code = QVRequestErrorCode(kind);
  // Only codes 1 and 2 have states of their own; kAuthentication (3) and kCancelled (4), for
  // example, both end as kQVServiceFailed.
  end(code == 2 ? kQVServiceTimedOut : code == 1 ? kQVServiceConnectionFailed : kQVServiceFailed);
}

void QVService::end(uint32_t state) {
  pf::Ref<QVService> keep = self<QVService>();  // observers may let go of the last owner
  // Read before anything is announced, so that a start made by the completion shows up as a
  // difference in the last line.
  const uint64_t generation = generation_;
  setState(state);
  // Taken out before the call, so a completion that starts the service again can install a new
  // block without destroying the running one. A moved-from std::function has an unspecified value,
  // hence the explicit null.
  if (Completion completion = std::move(completion_)) {
    completion_ = nullptr;
    completion(keep, state);
  }
  // A completion that started the service again has a request running: the
  // service is not complete.
  if (generation == generation_) setIsComplete(true, true);
}
