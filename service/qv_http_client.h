// QVHTTPClient: the one client of the bookstore service.
//
// A screen names the server operation in the parameter "action", adds the
// operation's own parameters and calls POST (or a GET) with a completion and
// a failure block. The client adds the common parameters every request
// carries and the user's token, sends the request to the service address of
// the version configuration, and calls one of the blocks on the main loop,
// always later, never inside the request call.
//
// The common parameters and the service address are made once, when the
// client is made; the token is read afresh for every request and goes last,
// replacing any "token" the caller gave. A caller parameter named like a
// common one replaces it.
//
// What the blocks receive (the error dictionary is nil or a Dictionary):
// - POST, 200 with a JSON object: the object; nil, or {code: status.code}
//   when the envelope's status.code is not 0 (a missing status or code is 0).
// - POST, 200 with anything else: the body as text, {code: 4}.
// - POST, status above 400: the body as text, {code: 5}.
// - POST, any other status or no body: the body as text, nil.
// - POST: an empty body is passed as nil, never as an empty text.
// - GET, H5GET, any status: the JSON object or nil, and one dictionary made
//   when the request was made: empty, or {code, message} of the JSON
//   reader's error (code and domain) when the body did not decode into an
//   object. The envelope is the caller's to read.
// - A transport failure calls the failure block with {code} of
//   parserErrorCode(): 0, 1 or -1.
//
// Threads: requests are made and blocks run on the main thread. A POST's or
// GET's reply longer than kDecodeInPlaceMaxBytes (a list of thousands of
// messages) is decoded on the client's serial decoding queue, and its block
// gets the decoded values on the main thread afterwards: such replies reach
// their blocks in the order they arrived, a shorter one may come first. The
// registry
// of running requests (requestDict) is read and changed only by blocks on
// the serial requestQueue, so the registry calls return before their change
// is made; changes queued from one thread take effect in order.
//
// File transfers (DOWNLOAD, UPLOAD_FILE, UPLOAD_DATA, RESUME_DOWNLOAD) go to
// the same service address and report progress as a single-precision
// fraction that adds each step's bytes over the announced total. Their
// completion gets the reply decoded as JSON (an object or an array; nil when
// there is no body in memory or it does not decode) and an error dictionary
// that is empty, or holds {code, message} of the decoding error. A download
// whose body went into its file therefore completes with nil and {}. A
// transport failure reaches only the failure block with {code}. A file name
// that is not one plain name (empty, ".", "..", holding "/"), or an empty
// folder, makes no request: the transfer fails with code 0.
//
// Nothing secret goes to the log: the parameters are logged with the values
// of token, password and session id fields masked, and the token line tells
// only whether there is one.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/net/request.h"
#include "platform/runtime/dispatch_queue.h"

class QVHTTPClient : public pf::Object {
 public:
  // Completion: the request, the result (a Dictionary, a text or nil) and
  // the error dictionary (nil or a Dictionary). Main thread.
  using CompletedBlock =
      std::function<void(pf::net::Request& request, const pf::Value& result, const pf::Value& error)>;
  // Failure: the request and {code}. Main thread.
  using FailedBlock = std::function<void(pf::net::Request& request, const pf::Dictionary& error)>;

  // Transfer progress: the request and the fraction so far. Main thread.
  using ProgressBlock = std::function<void(pf::net::Request& request, float fraction)>;

  // How long a request may wait, by what waits on it. Every kind has a
  // quiet limit: the longest stretch with no byte moving, which bounds the
  // connection, the wait for the reply's first byte and any stall after it.
  // A kind a user waits on also has a whole limit, so a reply that trickles
  // in never keeps a screen waiting longer; 0 leaves the request's own (a
  // download that keeps moving may take an hour). A request past either
  // limit fails as a time-out (code 1), which a screen shows as its offline
  // state.
  enum class RequestKind {
    kScreen,    // a reply a screen waits on: POST, GET, H5GET
    kFile,      // a long reply written into a file (POSTIntoFile)
    kTransfer,  // a book or file downloaded or uploaded
  };
  struct Deadlines {
    double quietSeconds = 0;
    double wholeSeconds = 0;
  };
  static Deadlines defaultDeadlines(RequestKind kind);

  static constexpr double kDefaultPostTimeOutSeconds = 10;
  // Where a resumable download keeps its fraction between runs; the
  // destination file's path follows, so downloads to different files keep
  // their own.
  static constexpr const char* kResumeProgressKeyPrefix = "QVHTTPClient.resumeProgress:";
  static constexpr const char* kRequestQueueLabel = "com.quorvina.reader.httpclient";
  static constexpr const char* kDecodeQueueLabel = "com.quorvina.reader.httpclient.decode";
  // Replies up to this length are decoded on the main thread, where they
  // cost it less than a frame.
  static constexpr size_t kDecodeInPlaceMaxBytes = 64 * 1024;
  // Called on the thread that decodes each reply longer than
  // kDecodeInPlaceMaxBytes, before it decodes; null (the default) for none.
  static void setLongReplyDecodeHookForTesting(std::function<void()> hook);

  // The shared client, made by the first call after start or after cleanUp().
  static pf::Ref<QVHTTPClient> defaultClient();
  // Lets go of the shared client; the next defaultClient() makes a new one.
  // Requests already running still report to their blocks.
  static void cleanUp();

  std::string className() const override { return "QVHTTPClient"; }
  // Makes the registry, its queue, the common parameters and the service
  // address.
  bool init() override;

  // The service address text of the version configuration: HTTP_ONLINE_URL
  // when IS_ONLINE_FLAG is "1", else HTTP_TEST_URL; "" when it names none.
  static std::string getDefaultURL();
  // The common parameters: the client's own dictionary, not a copy (the book
  // downloads read it). They hold no token.
  pf::Dictionary getDefaultParameters() const { return defaultParams_; }
  pf::Dictionary defaultParams() const { return defaultParams_; }
  void setDefaultParams(pf::Dictionary params) { defaultParams_ = std::move(params); }
  // The address requests go to, as made when the client was made; "" when
  // the configuration named no usable (http or https) address.
  const std::string& serviceURL() const { return serviceURL_; }

  // Multipart POST, UTF-8, with the common parameters, `params` and the
  // token. `url` is used only when there is no service address. Returns the
  // started request, which carries `userInfo` (a Dictionary or nil).
  pf::Ref<pf::net::Request> POST_userInfo_params_completed_failed(
      std::string_view url, const pf::Value& userInfo, const pf::Dictionary& params,
      CompletedBlock completed, FailedBlock failed);
  // The same, but a 200 reply's body is written into `filePath` (made or
  // replaced whole once the body is complete) instead of being held and
  // decoded, for replies too long to keep in memory: the completion gets
  // the path as its result and no error, and the caller reads and removes
  // the file. Any other reply is held and reaches the blocks as a POST's
  // would. A body longer than `maxFileBytes` fails the request (code -1)
  // and leaves no file.
  pf::Ref<pf::net::Request> POSTIntoFile_userInfo_params_writeTo_completed_failed(
      std::string_view url, const pf::Value& userInfo, const pf::Dictionary& params,
      const std::string& filePath, uint64_t maxFileBytes, CompletedBlock completed,
      FailedBlock failed);
  // GET of the service address, the parameters and the token in the query.
  pf::Ref<pf::net::Request> GET_userInfo_params_completed_failed(
      std::string_view url, const pf::Value& userInfo, const pf::Dictionary& params,
      CompletedBlock completed, FailedBlock failed);
  // GET of a page address of the caller's, the same query joined after "&".
  pf::Ref<pf::net::Request> H5GET_userInfo_params_completed_failed(
      std::string_view pageURL, const pf::Value& userInfo, const pf::Dictionary& params,
      CompletedBlock completed, FailedBlock failed);
  // GET of the service address itself: no query, no token.
  pf::Ref<pf::net::Request> GET_userInfo_completed_failed(std::string_view url,
                                                          const pf::Value& userInfo,
                                                          CompletedBlock completed,
                                                          FailedBlock failed);

  // ---- File transfers ----
  // GET of the service address with the query of a GET (common parameters,
  // `params`, token; each key and value escaped) into `folder`/`fileName`.
  // The fraction is not capped.
  pf::Ref<pf::net::Request> DOWNLOAD_userInfo_params_writeTo_fileName_progress_completed_failed(
      std::string_view url, const pf::Value& userInfo, const pf::Dictionary& params,
      const std::string& folder, const std::string& fileName, ProgressBlock progress,
      CompletedBlock completed, FailedBlock failed);
  // Multipart POST of the file at `filePath` as the part `key`, then each of
  // `params` as a text part; no common parameters and no token.
  pf::Ref<pf::net::Request> UPLOAD_FILE_userInfo_file_forKey_params_progress_completed_failed(
      std::string_view url, const pf::Value& userInfo, const std::string& filePath,
      const std::string& key, const pf::Dictionary& params, ProgressBlock progress,
      CompletedBlock completed, FailedBlock failed);
  // The same with the bytes in memory.
  pf::Ref<pf::net::Request> UPLOAD_DATA_userInfo_fileData_forKey_params_progress_completed_failed(
      std::string_view url, const pf::Value& userInfo, const pf::Data& fileData,
      const std::string& key, const pf::Dictionary& params, ProgressBlock progress,
      CompletedBlock completed, FailedBlock failed);
  // Plain request of the service address (no query, no token) into
  // `folder`/`fileName`, growing as `tempFolder`/`fileName`.download and
  // resuming it when present. The fraction starts from the one stored for
  // the destination (lowered to 0.9999 once started when it was 1 or more),
  // is capped at 1, stored after every step and set back to 0 at the end.
  pf::Ref<pf::net::Request> RESUME_DOWNLOAD_userInfo_writeTo_tempPath_fileName_progress_completed_failed(
      std::string_view url, const pf::Value& userInfo, const std::string& folder,
      const std::string& tempFolder, const std::string& fileName, ProgressBlock progress,
      CompletedBlock completed, FailedBlock failed);

  // The text a parameter value is sent as: texts as they are, numbers in
  // their usual form, nil as nothing, anything else as its description.
  static std::string parameterText(const pf::Value& value);
  // `folder` and `name` joined with one "/" ("/a/b/" and "/a/b" give "/a/b/name").
  static std::string filePathIn(const std::string& folder, const std::string& name);
  // The user default under which the resumable download to `destination`
  // keeps its fraction.
  static std::string resumeProgressKey(const std::string& destination);

  // Writes a dictionary of `keysAndValues`, taken in pairs, to `*out`. The
  // walk stops at the first key that is nil or not text and at the first
  // nil value (whose key is dropped); a repeated key keeps its last value.
  static void buildParameters(pf::Dictionary* out, std::initializer_list<pf::Value> keysAndValues);

  // The registry. Each call returns at once and queues its change on
  // requestQueue; nil (nullopt) keys and null requests are ignored.
  // Registering under a key in use forgets the earlier request without
  // cancelling it. Cancelling reports to the request's failure block with
  // code 0 (on the main thread, as always).
  void setRequest_forKey(const pf::Ref<pf::net::Request>& request, std::optional<std::string> key);
  void cancelRequestForKey(std::optional<std::string> key);
  void removeRequestForKey(std::optional<std::string> key);

  // The client's code for a transport failure: 0 for a connection failure, a
  // cancellation, a request that could not be made or an internal failure; 1
  // for a time-out; -1 for authentication, credentials, file moves,
  // redirections, any other kind and no failure at all.
  static int parserErrorCode(std::optional<pf::net::FailureKind> failure);

  // Reachability, asked afresh every time. Over Wi-Fi the internet counts as
  // reachable too, so isConnectedViaWWAN() is true there as well.
  static bool isConnectedViaWiFi();
  static bool isConnectedViaWWAN();
  static bool isConnected();

  // The limits requests of `kind` start with from now on; tests shorten them.
  Deadlines deadlines(RequestKind kind) const;
  void setDeadlines(RequestKind kind, Deadlines deadlines);
  // The quiet limit of the replies screens wait on (kScreen and kFile).
  double postTimeOutSeconds() const { return deadlines(RequestKind::kScreen).quietSeconds; }
  void setPostTimeOutSeconds(double seconds);

  const pf::Ref<pf::DispatchQueue>& requestQueue() const { return requestQueue_; }

 private:
  std::string addressFor(std::string_view callerURL) const;
  void applyDeadlines(pf::net::Request& request, RequestKind kind) const;
  // A POST; with `filePath`, a 200 body goes into that file.
  pf::Ref<pf::net::Request> post(std::string_view url, const pf::Value& userInfo, const pf::Dictionary& params,
                                 CompletedBlock completed, FailedBlock failed, const std::string& filePath = {},
                                 uint64_t maxFileBytes = 0);
  std::string queryFor(const pf::Dictionary& params, const std::string& token) const;
  pf::Ref<pf::net::Request> startGET(std::string address, const pf::Value& userInfo,
                                     CompletedBlock completed, FailedBlock failed);
  void logParameters(const pf::Dictionary& params) const;
  pf::Ref<pf::net::Request> startUpload(std::string_view url, const pf::Value& userInfo,
                                        const std::function<void(pf::net::Request&)>& attachFile,
                                        const pf::Dictionary& params, ProgressBlock progress,
                                        CompletedBlock completed, FailedBlock failed);

  // Touched only by blocks on requestQueue_.
  pf::Dictionary requestDict_;
  pf::Ref<pf::DispatchQueue> requestQueue_;
  pf::Dictionary defaultParams_;
  std::string serviceURL_;
  Deadlines screenDeadlines_ = defaultDeadlines(RequestKind::kScreen);
  Deadlines fileDeadlines_ = defaultDeadlines(RequestKind::kFile);
  Deadlines transferDeadlines_ = defaultDeadlines(RequestKind::kTransfer);
};
