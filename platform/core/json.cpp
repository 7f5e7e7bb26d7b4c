/*
 * Converts JSON text to Values and back on top of nlohmann::json. For reading, jsonParse feeds the
 * parser's events to a ValueBuilder, which keeps the open containers on a stack and puts each new
 * value into the innermost one. For writing, toJson copies a Value into an ordered tree, refusing
 * what JSON cannot hold, and jsonString dumps that tree. Both ways are bounded by kMaxJsonDepth
 * and answer nullopt on failure, with details in the Error if the caller gave one.
 */
#include "platform/core/json.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

namespace pf {
namespace {

void fail(Error* error, int code, std::string message) {
  if (error != nullptr) *error = Error{"pf.json", code, std::move(message)};
}

// Builds Values straight from the parser's events, so no intermediate tree is
// made and the depth is checked before anything deep is built.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<Value> result;
  bool tooDeep = false;
  std::string syntaxMessage;

  bool null() override { return put(Value()); }
  bool boolean(bool b) override { return put(Value(b)); }
  bool number_integer(number_integer_t i) override { return put(Value(static_cast<int64_t>(i))); }
  bool number_unsigned(number_unsigned_t u) override {
    return put(Value(static_cast<unsigned long long>(u)));
  }
  bool number_float(number_float_t d, const string_t&) override { return put(Value(d)); }
  bool string(string_t& s) override { return put(Value(std::move(s))); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(Value(Dictionary())); }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Value(Array())); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    syntaxMessage = e.what();
    return false;
  }

 private:
  struct Frame {
    Value container;
  };

  // With no container open the value is the whole document; otherwise it joins the innermost one,
  // under key_ if that is a dictionary.
  bool put(Value v) {
    if (stack_.empty()) {
      result = std::move(v);
      return true;
    }
    Frame& top = stack_.back();
    if (const Array* array = top.container.array()) {
      // The add is made on a temporary copy, so this depends on copies of an Array sharing their
      // elements; set below depends on the same for Dictionary.
      Array(*array).add(std::move(v));
    } else if (const Dictionary* dictionary = top.container.dictionary()) {
      Dictionary(*dictionary).set(key_, std::move(v));
    }
    return true;
  }

  bool open(Value container) {
    // Checked before the push: 512 containers may be open at once, and the 513th stops the parse.
    if (static_cast<int>(stack_.size()) >= kMaxJsonDepth) {
      tooDeep = true;
      return false;
    }
    // The container joins its parent while still empty, because key_ holds its name only until the
    // first key inside overwrites it. Later members go in through the copy on the stack.
    put(container);
    stack_.push_back({std::move(container)});
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  std::vector<Frame> stack_;
  std::string key_;  // the member name the next value of a dictionary belongs to
};

using Ordered = nlohmann::ordered_json;

// The outermost value has depth 0. On false, *out may be half filled and must be thrown away, as
// jsonString does.
bool toJson(const Value& value, bool sorted, int depth, Ordered* out) {
  if (depth > kMaxJsonDepth) return false;
  switch (value.kind()) {
    case Value::Kind::Nil: *out = nullptr; return true;
    case Value::Kind::Bool: *out = value.boolValue(); return true;
    case Value::Kind::Integer: *out = value.integerValue(); return true;
    case Value::Kind::Double: {
      const double d = value.doubleValue();
      // JSON has no infinity or NaN, and the library would write null for them without a word.
      if (!std::isfinite(d)) return false;
      *out = d;
      return true;
    }
    case Value::Kind::String: *out = value.string()->utf8(); return true;
    case Value::Kind::Array: {
      *out = Ordered::array();
      for (const Value& item : *value.array()) {
        Ordered element;
        if (!toJson(item, sorted, depth + 1, &element)) return false;
        out->push_back(std::move(element));
      }
      return true;
    }
    case Value::Kind::Dictionary: {
      *out = Ordered::object();
      auto entries = value.dictionary()->entries();
      // The ordered tree keeps insertion order, so sorting the entries first is enough to sort the
      // output.
      if (sorted) {
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
      }
      for (const auto& [key, item] : entries) {
        Ordered element;
        if (!toJson(item, sorted, depth + 1, &element)) return false;
        (*out)[key] = std::move(element);
      }
      return true;
    }
    default: return false;  // Data, Date and objects have no JSON form
  }
}

}  // namespace

std::optional<Value> jsonParse(std::string_view text, Error* error) {
  ValueBuilder builder;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception& e) {  // the parser reports through the handler; be safe anyway
    builder.syntaxMessage = e.what();
  }
  // result alone proves nothing: in "1 2" it is set by the first number before the trailing text
  // makes ok false.
  if (ok && builder.result) return std::move(builder.result);
  // Stopping for depth produces no parse_error event and so no message, hence the separate flag.
  if (builder.tooDeep) {
    fail(error, kJsonTooDeep, "JSON nests deeper than " + std::to_string(kMaxJsonDepth));
  } else {
    fail(error, kJsonSyntaxError, builder.syntaxMessage.empty() ? "invalid JSON" : builder.syntaxMessage);
  }
  return std::nullopt;
}

std::optional<std::string> jsonString(const Value& value, JsonWriteOptions options, Error* error) {
  Ordered json;
  if (!toJson(value, options.sortedKeys, 0, &json)) {
    fail(error, kJsonUnsupportedValue, "the value has no JSON form");
    return std::nullopt;
  }
  try {
    // An indent of -1 puts everything on one line. Non-ASCII text stays as UTF-8, and invalid
    // bytes become replacement characters instead of raising an exception.
    return json.dump(options.pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception& e) {
    fail(error, kJsonUnsupportedValue, e.what());
    return std::nullopt;
  }
}

}  // namespace pf
