#include "app/shell/qv_microblog_session.h"

#include "platform/core/singleton.h"

namespace {
constexpr const char* kSlot = "QVMicroblogSession";

struct Holder {
  std::shared_ptr<QVMicroblogSession> session = std::make_shared<QVStandInMicroblogSession>();
};

std::shared_ptr<Holder> holder() {
  return pf::Singleton::shared<Holder>(kSlot, [] { return std::make_shared<Holder>(); });
}
}  // namespace

void QVStandInMicroblogSession::logOut() {
  loggedIn = false;
  calls.emplace_back("logOut");
}

std::shared_ptr<QVMicroblogSession> qvMicroblogSession() { return holder()->session; }

void qvSetMicroblogSession(const std::shared_ptr<QVMicroblogSession>& session) {
  holder()->session = session ? session : std::make_shared<QVStandInMicroblogSession>();
}
