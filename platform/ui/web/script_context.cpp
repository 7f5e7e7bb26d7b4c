#include "platform/ui/web/script_context.h"

#include <gumbo.h>
#include <mujs.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/json.h"
#include "platform/core/logger.h"

namespace pf::ui::web {

// What a page's scripts hold of memory, counted by their allocator.
struct ScriptMemoryBudget {
  size_t used = 0;
};

namespace {

// A call that found no script world to call into.
constexpr int kNoWorld = -100;

// A page may not take more than this much memory for its scripts.
constexpr size_t kScriptMemoryLimit = size_t{256} << 20;


// Allocation with a size header so that the budget sees frees too.
void* budgetedAlloc(void* memctx, void* ptr, int size) {
  auto* budget = static_cast<ScriptMemoryBudget*>(memctx);
  size_t old = 0;
  if (ptr != nullptr) {
    ptr = static_cast<char*>(ptr) - 16;
    old = *static_cast<size_t*>(ptr);
  }
  if (size == 0) {
    budget->used -= old;
    std::free(ptr);
    return nullptr;
  }
  if (budget->used - old + size_t(size) > kScriptMemoryLimit) return nullptr;
  void* p = std::realloc(ptr, size_t(size) + 16);
  if (p == nullptr) return nullptr;
  budget->used = budget->used - old + size_t(size);
  *static_cast<size_t*>(p) = size_t(size);
  return static_cast<char*>(p) + 16;
}

std::string argString(js_State* J, int idx) {
  const char* s = js_trystring(J, idx, "");
  return s != nullptr ? s : "";
}

}  // namespace

// The thread a page's scripts run on, and where it meets the main thread.
//
// MuJS cannot be interrupted, so a script that never ends would hold
// whatever thread runs it. Scripts therefore run here, one piece of work at
// a time, while the main thread waits with a budget; past the budget the
// main thread walks away and the thread is left to its script at idle
// priority, never to be asked anything again. What a script asks of the
// page's host comes back to the main thread (toMain) and is done there
// while the script waits; a host that calls into the page meanwhile sends
// that work here (toWorker), and the waiting script's thread runs it.
//
// `m` guards the two queues, the jobs' `done` flags, `abandoned` and `quit`.
// `J` and `budget` belong to the script thread once it runs.
struct ScriptThread {
  struct Job {
    std::function<void()> work;
    bool done = false;
  };

  std::mutex m;
  std::condition_variable cv;
  std::deque<std::shared_ptr<Job>> toWorker;
  std::deque<std::shared_ptr<Job>> toMain;
  bool abandoned = false;
  bool quit = false;
  js_State* J = nullptr;
  ScriptMemoryBudget budget;
  ScriptHost* host = nullptr;  // used on the main thread only
  std::thread thread;
  clockid_t cpuClock{};
  bool hasCpuClock = false;

  double cpuSeconds() const {
    timespec ts{};
    if (!hasCpuClock || clock_gettime(cpuClock, &ts) != 0) return 0;
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
  }

  // The script thread's loop: work until told to quit, then free the world.
  static void run(std::shared_ptr<ScriptThread> self) {
    std::unique_lock<std::mutex> lock(self->m);
    for (;;) {
      self->cv.wait(lock, [&] { return self->quit || !self->toWorker.empty(); });
      if (self->toWorker.empty()) break;
      self->runOneLocked(lock, self->toWorker);
    }
    lock.unlock();
    if (self->J != nullptr) js_freestate(self->J);
    self->J = nullptr;
  }

  // Takes the first job of `queue` and does it with `m` let go.
  void runOneLocked(std::unique_lock<std::mutex>& lock, std::deque<std::shared_ptr<Job>>& queue) {
    auto job = queue.front();
    queue.pop_front();
    lock.unlock();
    job->work();
    lock.lock();
    job->done = true;
    cv.notify_all();
  }

  // Hands `work` to the other side through `out` and waits for it, doing
  // meanwhile what the other side hands over through `in`. True once done;
  // false when the main thread walked away (before, or, through
  // `pastBudget`, now).
  bool handOver(std::function<void()> work, std::deque<std::shared_ptr<Job>>& out,
                std::deque<std::shared_ptr<Job>>& in, const std::function<bool()>& pastBudget) {
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    std::unique_lock<std::mutex> lock(m);
    if (abandoned) return false;
    out.push_back(job);
    cv.notify_all();
    for (;;) {
      if (job->done) return true;
      if (abandoned) return false;
      if (!in.empty()) {
        runOneLocked(lock, in);
        continue;
      }
      if (!pastBudget) {
        cv.wait(lock);
        continue;
      }
      cv.wait_for(lock, std::chrono::milliseconds(10));
      if (!job->done && pastBudget()) {
        abandonLocked();
        return false;
      }
    }
  }

  // Main thread: has `work` done on the script thread, within the budget.
  bool onWorker(std::function<void()> work) {
    const double cpuStart = cpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    return handOver(std::move(work), toWorker, toMain, [&] {
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
      return cpuSeconds() - cpuStart > ScriptContext::kScriptBudgetSeconds ||
             wall > ScriptContext::kScriptWallLimitSeconds;
    });
  }

  // Script thread: has `work` done on the main thread with the host; false
  // (and `work` not done) once the main thread has walked away.
  bool onMain(std::function<void()> work) { return handOver(std::move(work), toMain, toWorker, nullptr); }

  void abandonLocked() {
    abandoned = true;
    quit = true;
    host = nullptr;
    // The thread may spin for as long as the process lives: let it have only
    // what nothing else wants. It cannot end before `m` is let go, so its
    // handle is still good here.
    sched_param idle{};
    pthread_setschedparam(thread.native_handle(), SCHED_IDLE, &idle);
    thread.detach();
    toMain.clear();
    cv.notify_all();
  }
};

namespace {

ScriptThread& threadOf(js_State* J) { return *static_cast<ScriptThread*>(js_getcontext(J)); }

// Runs `call` with the page's host on the main thread.
void withHost(js_State* J, const std::function<void(ScriptHost&)>& call) {
  ScriptThread& t = threadOf(J);
  t.onMain([&] {
    if (t.host != nullptr) call(*t.host);
  });
}

void nativeNavigate(js_State* J) {
  const std::string url = argString(J, 1), kind = argString(J, 2);
  withHost(J, [&](ScriptHost& host) { host.scriptNavigate(url, kind); });
  js_pushundefined(J);
}

void nativeSubmit(js_State* J) {
  FormFields fields;
  if (auto parsed = jsonParse(argString(J, 3)); parsed && parsed->array() != nullptr) {
    for (const auto& pair : *parsed->array()) {
      const Array* two = pair.array();
      if (two == nullptr || two->count() != 2) continue;
      fields.emplace_back(two->at(0).stringValue().utf8(), two->at(1).stringValue().utf8());
    }
  }
  const std::string action = argString(J, 1), method = argString(J, 2);
  withHost(J, [&](ScriptHost& host) { host.scriptSubmit(action, method, fields); });
  js_pushundefined(J);
}

void nativeSchedule(js_State* J) {
  const int id = js_tryinteger(J, 1, 0);
  const double ms = js_trynumber(J, 2, 0);
  withHost(J, [&](ScriptHost& host) { host.scriptSchedule(id, ms); });
  js_pushundefined(J);
}

void nativePostMessage(js_State* J) {
  const std::string json = argString(J, 1);
  withHost(J, [&](ScriptHost& host) { host.scriptPostMessage(json); });
  js_pushundefined(J);
}

void nativeAnswer(js_State* J) {
  const int id = js_tryinteger(J, 1, 0);
  const std::string json = argString(J, 2);
  const bool answered = js_toboolean(J, 3);
  withHost(J, [&](ScriptHost& host) { host.scriptAnswer(id, json, answered); });
  js_pushundefined(J);
}

void nativeCurrentURL(js_State* J) {
  std::string url;
  withHost(J, [&](ScriptHost& host) { url = host.scriptCurrentURL(); });
  js_pushstring(J, url.c_str());
}

void nativeLog(js_State* J) {
  const std::string line = argString(J, 1);
  withHost(J, [&](ScriptHost& host) { host.scriptLog(line); });
  js_pushundefined(J);
}

void nativeScriptError(js_State* J) {
  const std::string message = argString(J, 1);
  withHost(J, [&](ScriptHost& host) { host.scriptError(message); });
  js_pushundefined(J);
}

void nativeParseFragment(js_State* J) {
  js_pushstring(J, htmlToNodesJSON(argString(J, 1), true, argString(J, 2)).c_str());
}

void define(js_State* J, const char* name, js_CFunction fn, int length) {
  js_newcfunction(J, fn, name, length);
  js_defproperty(J, -2, name, JS_READONLY | JS_DONTENUM | JS_DONTCONF);
}

// -- HTML to the script world's nodes.

void appendJSONString(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
}

std::string tagName(const GumboElement& e) {
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  GumboStringPiece piece = e.original_tag;
  gumbo_tag_from_original_text(&piece);
  std::string name(piece.data, piece.length);
  for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name.empty() ? "span" : name;
}

// Depth is bounded: elements nested deeper than this are dropped, so that
// neither the script world nor the layout recurse without end on a hostile
// page.
constexpr int kMaxDepth = 512;

void appendNode(std::string& out, const GumboNode* node, int depth);

void appendChildren(std::string& out, const GumboVector& children, int depth) {
  out += '[';
  bool first = true;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_COMMENT) continue;
    if (depth >= kMaxDepth) break;
    if (!first) out += ',';
    first = false;
    appendNode(out, child, depth + 1);
  }
  out += ']';
}

void appendNode(std::string& out, const GumboNode* node, int depth) {
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
      appendJSONString(out, node->v.text.text);
      return;
    default:
      break;
  }
  const GumboElement& e = node->v.element;
  out += '[';
  appendJSONString(out, tagName(e));
  out += ",[";
  for (unsigned i = 0; i < e.attributes.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
    if (i > 0) out += ',';
    out += '[';
    appendJSONString(out, a->name);
    out += ',';
    appendJSONString(out, a->value);
    out += ']';
  }
  out += "],";
  appendChildren(out, e.children, depth);
  out += ']';
}

const GumboNode* findElement(const GumboNode* node, GumboTag tag) {
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return nullptr;
  if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag) return node;
  const GumboVector& children =
      node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    if (const auto* found = findElement(static_cast<const GumboNode*>(children.data[i]), tag)) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

std::string htmlToNodesJSON(std::string_view html, bool fragment, std::string_view contextTag) {
  std::string source;
  GumboTag holder = GUMBO_TAG_BODY;
  if (fragment) {
    // Parsed in a document whose holder element stands where the fragment
    // goes, so that rows stay rows inside a table body.
    if (contextTag == "table" || contextTag == "tbody" || contextTag == "thead" ||
        contextTag == "tfoot") {
      source = "<table><tbody>";
      holder = GUMBO_TAG_TBODY;
    } else if (contextTag == "tr") {
      source = "<table><tbody><tr>";
      holder = GUMBO_TAG_TR;
    } else {
      source = "<body>";
    }
    source.append(html);
  } else {
    source.assign(html);
  }
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, source.data(), source.size());
  std::string out;
  if (!fragment) {
    appendChildren(out, output->document->v.document.children, 0);
  } else if (const GumboNode* h = findElement(output->document, holder)) {
    appendChildren(out, h->v.element.children, 0);
  } else {
    out = "[]";
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return out;
}

ScriptContext::ScriptContext(ScriptHost& host) : host_(host) {
  auto t = std::make_shared<ScriptThread>();
  t->host = &host;
  t->J = js_newstate(budgetedAlloc, &t->budget, 0);
  js_setcontext(t->J, t.get());
  js_State* J = t->J;
  js_newobject(J);
  define(J, "navigate", nativeNavigate, 2);
  define(J, "submit", nativeSubmit, 3);
  define(J, "schedule", nativeSchedule, 2);
  define(J, "postMessage", nativePostMessage, 1);
  define(J, "answer", nativeAnswer, 3);
  define(J, "currentURL", nativeCurrentURL, 0);
  define(J, "log", nativeLog, 1);
  define(J, "scriptError", nativeScriptError, 1);
  define(J, "parseFragment", nativeParseFragment, 2);
  js_defglobal(J, "__qvNative", JS_READONLY | JS_DONTENUM | JS_DONTCONF);
  t->thread = std::thread(&ScriptThread::run, t);
  t->hasCpuClock = pthread_getcpuclockid(t->thread.native_handle(), &t->cpuClock) == 0;
  thread_ = t;
  if (!evaluate(detail::kDomPrelude, "prelude")) logError("web", "the page's script world did not start");
  errors_ = 0;
}

ScriptContext::~ScriptContext() {
  std::unique_lock<std::mutex> lock(thread_->m);
  thread_->host = nullptr;
  if (thread_->abandoned) return;
  thread_->quit = true;
  thread_->cv.notify_all();
  lock.unlock();
  thread_->thread.join();
}

bool ScriptContext::isAbandoned() const {
  std::lock_guard<std::mutex> lock(thread_->m);
  return thread_->abandoned;
}

std::optional<std::string> ScriptContext::run(const std::function<int(js_State*)>& call) {
  struct Outcome {
    int status = 0;
    std::string text;
  };
  auto outcome = std::make_shared<Outcome>();
  std::shared_ptr<ScriptThread> t = thread_;
  const bool finished = t->onWorker([t, outcome, call] {
    js_State* J = t->J;
    outcome->status = call(J);
    if (outcome->status != 0 && outcome->status != kNoWorld) {
      outcome->text = argString(J, -1);
    } else if (!js_isundefined(J, -1) && !js_isnull(J, -1)) {
      outcome->text = argString(J, -1);
    }
    js_pop(J, 1);
  });
  if (!finished) {
    if (!abandonReported_ && isAbandoned()) {
      abandonReported_ = true;
      ++errors_;
      logWarning("web", "a page script ran past its budget of %.1f s and was left behind",
                 kScriptBudgetSeconds);
      host_.scriptError("script ran too long and was stopped");
    }
    return std::nullopt;
  }
  if (outcome->status == kNoWorld) return std::nullopt;
  if (outcome->status != 0) {
    ++errors_;
    host_.scriptError(outcome->text);
    return std::nullopt;
  }
  return outcome->text;
}

std::optional<std::string> ScriptContext::evaluate(std::string_view source, const std::string& name) {
  std::string text(source);
  return run([text, name](js_State* J) {
    if (js_ploadstring(J, name.c_str(), text.c_str()) != 0) return 1;
    js_pushundefined(J);
    return js_pcall(J, 0);
  });
}

std::optional<std::string> ScriptContext::call(const char* function, const std::vector<Arg>& args) {
  std::string name(function);
  return run([name, args](js_State* J) {
    js_getglobal(J, "__qv");
    if (!js_isobject(J, -1)) {
      // No world to call: nothing to answer, and no error of the page's.
      js_pop(J, 1);
      js_pushundefined(J);
      return kNoWorld;
    }
    js_getproperty(J, -1, name.c_str());
    js_rot2(J);  // function, then __qv as `this`
    for (const auto& a : args) {
      if (const auto* s = std::get_if<std::string>(&a)) {
        js_pushstring(J, s->c_str());
      } else if (const auto* d = std::get_if<double>(&a)) {
        js_pushnumber(J, *d);
      } else {
        js_pushnull(J);
      }
    }
    return js_pcall(J, int(args.size()));
  });
}

bool ScriptContext::isDirty() {
  bool dirty = false;
  std::shared_ptr<ScriptThread> t = thread_;
  auto flag = std::make_shared<bool>(false);
  if (!t->onWorker([t, flag] {
        js_State* J = t->J;
        js_getglobal(J, "__qv");
        if (js_isobject(J, -1)) {
          js_getproperty(J, -1, "dirty");
          *flag = js_toboolean(J, -1);
          js_pop(J, 1);
        }
        js_pop(J, 1);
      })) {
    return false;
  }
  dirty = *flag;
  return dirty;
}

std::string ScriptContext::serialize() {
  // A world left behind keeps showing what it last had.
  if (auto html = call("serialize")) lastSerialized_ = *html;
  return lastSerialized_;
}

}  // namespace pf::ui::web
