// What every stand-in for an outside service shares: one ordered record of
// the calls made to any of them (so a test can check the order across
// services), and the answers they give, read from a JSON file.
//
// The answers file is an object with one member per service ("analytics",
// "push", "weixin", "tencentWeibo"); what each reads is in its header. It is
// $QV_SERVICES when set, else the bundle's "services.json"; a test or the
// app may load another with loadAnswersFile() or set them directly. A
// missing or broken file gives empty answers (and a log line).
// Main thread for the calls; the record itself is guarded by its own lock.
#pragma once

#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/value.h"

struct QVStandInCall {
  std::string service;  // "analytics", "push", ...
  std::string name;     // the call, selector-style
  pf::Array arguments;
};

class QVStandIn {
 public:
  static constexpr const char* kAnswersEnvironment = "QV_SERVICES";
  static constexpr const char* kAnswersResource = "services.json";
  // Answers files are small; anything larger is refused.
  static constexpr size_t kMaxAnswersBytes = 1 << 20;

  static void record(const std::string& service, const std::string& name, pf::Array arguments = {});
  static std::vector<QVStandInCall> calls();
  // "service.name" of every call, in order.
  static std::vector<std::string> callNames();
  static void clearCalls();

  // The member `service` of the answers (an empty dictionary without one).
  static pf::Dictionary answers(const std::string& service);
  static void setAnswers(const pf::Dictionary& all);
  // Replaces one service's member, keeping the others.
  static void setServiceAnswers(const std::string& service, const pf::Dictionary& member);
  // False (answers unchanged) when the file cannot be read or is not a JSON object.
  static bool loadAnswersFile(const std::string& path, pf::Error* error = nullptr);
};
