// QVService: sends one request of the service path at a time and reports
// how it went.
//
// A start sets `state` to 0; the request's start calls the completion with 1
// (while `state` still reads 0) and then sets `state` to 1. The request then
// ends in one final state, announced under "state", followed by one call of
// the completion block (which is then dropped) and `isComplete` YES:
//   2 the reply was decoded, accepted by the data manager's envelope check
//     and stored (or there is no data manager); the server's own verdict is
//     the data manager's iSuccess and iCode,
//   3 the request timed out,
//   4 the body did not decode, or the envelope check or the storing refused,
//   5 no connection could be made,
//   7 the request failed otherwise.
// A cancelled request reaches no final state and calls nothing.
//
// Text goes both ways in iStringEncoding (UTF-8 unless set): form values and
// query values are sent in it, and JSON and text replies are read from it,
// so a service that answers in GBK is understood.
//
// Threads: everything runs on the main thread except decoding: each reply's
// body is decoded on a serial queue made for that reply, and the envelope
// check, the storing, the state and the completion then run on the main loop
// in that order, so the data manager is only ever changed on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/data.h"
#include "platform/core/error.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/net/request.h"
#include "service/qv_data_manager.h"
#include "service/qv_service_param.h"

enum QVServiceState : uint32_t {
  kQVServiceRequested = 0,
  kQVServiceStarted = 1,
  kQVServiceStored = 2,
  kQVServiceTimedOut = 3,
  kQVServiceReplyError = 4,
  kQVServiceConnectionFailed = 5,
  kQVServiceFailed = 7,
};

// How a reply body is decoded.
enum QVDataResultType : uint32_t {
  kQVDataResultJSON = 1,
  kQVDataResultText = 3,  // text, in iStringEncoding
  // Any other value keeps the bytes.
};

// Values of iStringEncoding: the platform's text-encoding numbers of the
// charsets the service may speak.
enum QVStringEncoding : uint32_t {
  kQVStringEncodingASCII = 1,
  kQVStringEncodingUTF8 = 4,
  kQVStringEncodingISOLatin1 = 5,
  kQVStringEncodingGBK = 0x80000631,
  kQVStringEncodingGB18030 = 0x80000632,
  kQVStringEncodingGB2312 = 0x80000930,
  kQVStringEncodingBig5 = 0x80000A03,
};
// The charset name of an encoding number; "UTF-8" for UTF-8 and for numbers
// not listed above.
std::string QVServiceCharsetOfEncoding(uint32_t encoding);

// The request's failure as a number: 1 no connection, 2 time-out, others
// above 2 (the service tells only those two apart).
int QVRequestErrorCode(pf::net::FailureKind kind);

class QVService : public pf::Object {
 public:
  using Completion = std::function<void(const pf::Ref<QVService>& service, uint32_t state)>;

  // A reply logged at debug level is cut to this many bytes.
  static constexpr size_t kMaxLoggedReplyBytes = 4096;

  ~QVService() override;
  std::string className() const override { return "QVService"; }
  // Tag 0, JSON decoding, UTF-8 form values.
  bool init() override;
  static void registerClass();

  // Keeps the data manager without owning it and asks it for its parameters.
  void setIDataManager(const pf::Ref<QVDataManagerInterface>& dataManager);
  pf::Ref<QVDataManagerInterface> iDataManager() const { return iDataManager_.lock(); }

  // Sends the request `param` describes. A request still running is not
  // stopped, but nothing of it reaches this service any more: callers cancel
  // first when they mean to.
  void startWithParam_withCompletion(const pf::Ref<QVServiceParam>& param, Completion completion);
  // Drops the completion and cancels the request without any further call;
  // `state` and `isComplete` stay as they are.
  void cancel();

  // The reply body decoded by iDataResultType; nullopt with the error when it
  // does not decode. Any thread.
  std::optional<pf::Value> inner_ResultChangeFromWebData_withError(const pf::Data& body,
                                                                   pf::Error* error) const;

  uint32_t iDataResultType() const { return iDataResultType_; }
  void setIDataResultType(uint32_t type) { iDataResultType_ = type; }
  uint32_t state() const { return state_; }
  // Announced under "state".
  void setState(uint32_t state);
  bool isComplete() const { return isComplete_; }
  uint32_t iTag() const { return iTag_; }
  void setITag(uint32_t tag) { iTag_ = tag; }
  uint32_t iStringEncoding() const { return iStringEncoding_; }
  void setIStringEncoding(uint32_t encoding) { iStringEncoding_ = encoding; }
  // Seconds without progress before a request times out; 0 leaves the request
  // package's default.
  double iTimeOutSeconds() const { return iTimeOutSeconds_; }
  void setITimeOutSeconds(double seconds) { iTimeOutSeconds_ = seconds; }
  const pf::Ref<pf::net::Request>& request() const { return request_; }

 protected:
  // Request callbacks, on the main thread. Subclasses that override them call
  // the base.
  virtual void requestStarted(pf::net::Request& request);
  virtual void requestFinished(pf::net::Request& request, const pf::net::Response& response);
  virtual void requestFailed(pf::net::Request& request, pf::net::FailureKind kind);

 private:
  pf::Ref<pf::net::Request> makeRequest(const QVServiceParam& param) const;
  // The reply's last steps, on the main loop.
  void finishReply(uint64_t generation, std::optional<pf::Value> decoded,
                   const pf::net::Headers& headers);
  void end(uint32_t state);
  void setIsComplete(bool complete, bool announce);

  uint32_t iDataResultType_ = kQVDataResultJSON;
  uint32_t state_ = kQVServiceRequested;
  bool isComplete_ = false;
  uint32_t iTag_ = 0;
  uint32_t iStringEncoding_ = 4;  // UTF-8
  double iTimeOutSeconds_ = 0;
  pf::Weak<QVDataManagerInterface> iDataManager_;
  Completion completion_;
  pf::Ref<pf::net::Request> request_;
  // Bumped by every start and cancel: callbacks and replies of an earlier
  // request carry an older number and are dropped.
  uint64_t generation_ = 0;
};
