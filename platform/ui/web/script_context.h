// pf::ui::web::ScriptContext: one page's scripts, run by MuJS over the DOM
// of dom_prelude.cpp.
//
// The page's tree lives in the script world; the view asks for it as HTML
// (serialize) whenever a script turn changed it, and lays that out. What the
// scripts ask of the world outside (navigation, form submission, timers,
// bridge messages, the console) goes to the ScriptHost. A script error never
// escapes: it is handed to the host and the call answers nullopt.
//
// Scripts run on a thread of the context's own while the caller waits, with
// the host's calls brought back to the caller's thread. A call that takes
// more than kScriptBudgetSeconds of the script thread's processor time is
// given up (kScriptWallLimitSeconds of waiting in all is the backstop, for a
// system that cannot tell a thread's time): the host hears of it as a
// script error, the script thread is left to itself at idle priority, and
// every later call answers at once as if it failed; serialize() keeps
// answering the last document it had. Processor time rather than waiting
// time, so that a loaded machine does not cut an honest script short. The
// budget is generous all the same: on a virtual machine whose host takes
// the processor away, the time taken is counted as the thread's own, and the
// store's heaviest script turn (0.25 s in a sanitized build) must not reach
// it on a busy host.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct js_State;

namespace pf::ui::web {

using FormFields = std::vector<std::pair<std::string, std::string>>;

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  // `kind` is "link", "script" or "reload".
  virtual void scriptNavigate(const std::string& url, const std::string& kind) = 0;
  virtual void scriptSubmit(const std::string& action, const std::string& method,
                            const FormFields& fields) = 0;
  virtual void scriptSchedule(int timerId, double milliseconds) = 0;
  virtual void scriptPostMessage(const std::string& json) = 0;
  // The page's answer to a call into it (`answered` false: no such handler).
  virtual void scriptAnswer(int callId, const std::string& json, bool answered) = 0;
  virtual std::string scriptCurrentURL() = 0;
  virtual void scriptLog(const std::string& line) = 0;
  virtual void scriptError(const std::string& message) = 0;
};

struct ScriptThread;

class ScriptContext {
 public:
  using Arg = std::variant<std::string, double, std::nullptr_t>;
  static constexpr double kScriptBudgetSeconds = 2.0;
  static constexpr double kScriptWallLimitSeconds = 10.0;

  explicit ScriptContext(ScriptHost& host);
  ~ScriptContext();
  ScriptContext(const ScriptContext&) = delete;
  ScriptContext& operator=(const ScriptContext&) = delete;

  // Runs `source` as a program. The value of its last statement as text
  // ("" for undefined and null); nullopt when it threw or did not parse.
  std::optional<std::string> evaluate(std::string_view source, const std::string& name = "page");
  // Calls __qv[function](args...); its result as text as above.
  std::optional<std::string> call(const char* function, const std::vector<Arg>& args = {});

  // Whether a script changed the tree since the last serialize().
  bool isDirty();
  // The document as HTML for the layout engine (scripts left out, each
  // element tagged with its id).
  std::string serialize();
  size_t errorCount() const { return errors_; }
  // Whether a script went past its budget and the world was given up.
  bool isAbandoned() const;

  ScriptHost& host() { return host_; }

 private:
  // Runs `call` on the script thread; it leaves one value on the stack and
  // answers the status of a protected call.
  std::optional<std::string> run(const std::function<int(js_State*)>& call);
  ScriptHost& host_;
  std::shared_ptr<ScriptThread> thread_;
  std::string lastSerialized_;
  bool abandonReported_ = false;
  size_t errors_ = 0;
};

// The parsed nodes of an HTML text in the form the script world builds
// from: a text is a JSON string, an element [tag, [[name, value]...],
// [children]]. A whole document gives the document's children; a fragment
// (innerHTML) the children it would have inside an element of `contextTag`.
std::string htmlToNodesJSON(std::string_view html, bool fragment, std::string_view contextTag = "");

namespace detail {
extern const char* const kDomPrelude;
}

}  // namespace pf::ui::web
