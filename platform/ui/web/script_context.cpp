#include "platform/ui/web/script_context.h"

#include <gumbo.h>
#include <mujs.h>

#include <cstdio>
#include <cstdlib>

#include "platform/core/json.h"
#include "platform/core/logger.h"

namespace pf::ui::web {
namespace {

// A page may not take more than this much memory for its scripts.
constexpr size_t kScriptMemoryLimit = size_t{256} << 20;

struct Budget {
  size_t used = 0;
};

// Allocation with a size header so that the budget sees frees too.
void* budgetedAlloc(void* memctx, void* ptr, int size) {
  auto* budget = static_cast<Budget*>(memctx);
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

ScriptContext& contextOf(js_State* J) { return *static_cast<ScriptContext*>(js_getcontext(J)); }

std::string argString(js_State* J, int idx) {
  const char* s = js_trystring(J, idx, "");
  return s != nullptr ? s : "";
}

void nativeNavigate(js_State* J) {
  contextOf(J).host().scriptNavigate(argString(J, 1), argString(J, 2));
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
  contextOf(J).host().scriptSubmit(argString(J, 1), argString(J, 2), fields);
  js_pushundefined(J);
}

void nativeSchedule(js_State* J) {
  contextOf(J).host().scriptSchedule(js_tryinteger(J, 1, 0), js_trynumber(J, 2, 0));
  js_pushundefined(J);
}

void nativePostMessage(js_State* J) {
  contextOf(J).host().scriptPostMessage(argString(J, 1));
  js_pushundefined(J);
}

void nativeAnswer(js_State* J) {
  contextOf(J).host().scriptAnswer(js_tryinteger(J, 1, 0), argString(J, 2), js_toboolean(J, 3));
  js_pushundefined(J);
}

void nativeCurrentURL(js_State* J) { js_pushstring(J, contextOf(J).host().scriptCurrentURL().c_str()); }

void nativeLog(js_State* J) {
  contextOf(J).host().scriptLog(argString(J, 1));
  js_pushundefined(J);
}

void nativeScriptError(js_State* J) {
  contextOf(J).host().scriptError(argString(J, 1));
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
  auto* budget = new Budget;
  budget_ = budget;
  J_ = js_newstate(budgetedAlloc, budget, 0);
  js_setcontext(J_, this);
  js_newobject(J_);
  define(J_, "navigate", nativeNavigate, 2);
  define(J_, "submit", nativeSubmit, 3);
  define(J_, "schedule", nativeSchedule, 2);
  define(J_, "postMessage", nativePostMessage, 1);
  define(J_, "answer", nativeAnswer, 3);
  define(J_, "currentURL", nativeCurrentURL, 0);
  define(J_, "log", nativeLog, 1);
  define(J_, "scriptError", nativeScriptError, 1);
  define(J_, "parseFragment", nativeParseFragment, 2);
  js_defglobal(J_, "__qvNative", JS_READONLY | JS_DONTENUM | JS_DONTCONF);
  if (!evaluate(detail::kDomPrelude, "prelude")) logError("web", "the page's script world did not start");
  errors_ = 0;
}

ScriptContext::~ScriptContext() {
  js_freestate(J_);
  delete static_cast<Budget*>(budget_);
}

std::optional<std::string> ScriptContext::finishCall(int status) {
  if (status != 0) {
    ++errors_;
    std::string message = argString(J_, -1);
    js_pop(J_, 1);
    host_.scriptError(message);
    return std::nullopt;
  }
  std::string result;
  if (!js_isundefined(J_, -1) && !js_isnull(J_, -1)) result = argString(J_, -1);
  js_pop(J_, 1);
  return result;
}

std::optional<std::string> ScriptContext::evaluate(std::string_view source, const std::string& name) {
  std::string text(source);
  if (js_ploadstring(J_, name.c_str(), text.c_str()) != 0) return finishCall(1);
  js_pushundefined(J_);
  return finishCall(js_pcall(J_, 0));
}

std::optional<std::string> ScriptContext::call(const char* function, const std::vector<Arg>& args) {
  js_getglobal(J_, "__qv");
  if (!js_isobject(J_, -1)) {
    js_pop(J_, 1);
    return std::nullopt;
  }
  js_getproperty(J_, -1, function);
  js_rot2(J_);  // function, then __qv as `this`
  for (const auto& a : args) {
    if (const auto* s = std::get_if<std::string>(&a)) {
      js_pushstring(J_, s->c_str());
    } else if (const auto* d = std::get_if<double>(&a)) {
      js_pushnumber(J_, *d);
    } else {
      js_pushnull(J_);
    }
  }
  return finishCall(js_pcall(J_, int(args.size())));
}

bool ScriptContext::isDirty() {
  js_getglobal(J_, "__qv");
  if (!js_isobject(J_, -1)) {
    js_pop(J_, 1);
    return false;
  }
  js_getproperty(J_, -1, "dirty");
  const bool dirty = js_toboolean(J_, -1);
  js_pop(J_, 2);
  return dirty;
}

std::string ScriptContext::serialize() { return call("serialize").value_or(""); }

}  // namespace pf::ui::web
