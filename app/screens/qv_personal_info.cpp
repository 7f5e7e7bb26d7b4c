/*
 * Lets simultaneous askers share one request: fetch either joins the pending one for its session
 * or starts another, and answer passes the reply to all who joined.
 */
#include "app/screens/qv_personal_info.h"

#include <memory>
#include <utility>

#include "foundation/qv_global.h"
#include "platform/core/singleton.h"
#include "service/qv_http_client.h"

namespace {

struct Pending {
  std::string session;
  std::vector<QVPersonalInfo::Completion> waiting;
};

// The request on its way, if any.
std::shared_ptr<Pending>& current() {
  struct Holder {
    std::shared_ptr<Pending> pending;
  };
  // The returned reference outlives this call because the singleton keeps the holder, so callers
  // can assign through it.
  return pf::Singleton::shared<Holder>("QVPersonalInfo", [] { return std::make_shared<Holder>(); })->pending;
}

void answer(const std::shared_ptr<Pending>& pending, const pf::Value& reply) {
  // A later ask under another session may have replaced it; that one is
  // answered by its own reply.
  if (current() == pending) current() = nullptr;
  // The slot is cleared first, so a completion that fetches again starts a new request instead of
  // growing the list being walked.
  for (auto& completion : pending->waiting) {
    if (completion) completion(reply);
  }
}

}  // namespace

void QVPersonalInfo::fetch(Completion completion) {
  // Without a token the session is "", so asks made while logged out join each other.
  const std::string session = QVGlobal::getToken().value_or("");
  if (auto& pending = current(); pending && pending->session == session) {
    pending->waiting.push_back(std::move(completion));
    return;
  }
  auto pending = std::make_shared<Pending>();
  pending->session = session;
  pending->waiting.push_back(std::move(completion));
  // Stored before sending, so that even an immediate reply finds it and clears it.
  current() = pending;
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), pf::Dictionary{{"action", "getPersonalInfo"}},
      [pending](pf::net::Request&, const pf::Value& result, const pf::Value&) { answer(pending, result); },
      [pending](pf::net::Request&, const pf::Dictionary&) { answer(pending, pf::Value()); });
}

bool QVPersonalInfo::isFetching() { return current() != nullptr; }
