/*
 * Reads the command line in one pass from left to right, sorting known options into an Options and
 * leaving other arguments as they are. A known option takes the next argument as its value, and
 * the first malformed one ends the parse with a message. An option given twice keeps its last
 * value.
 */
#include "platform/shell/options.h"

#include <cmath>
#include <cstdlib>

namespace pf::shell {

namespace {

// A whole decimal number, nothing after it.
std::optional<double> number(const std::string& text) {
  // strtod reads an empty text as 0 and stops at its end, which the check below would accept.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == nullptr || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string* error) {
  Options o;
  bool waitGiven = false, scriptGiven = false;
  auto fail = [&](const std::string& message) {
    if (error != nullptr) *error = message;
    return std::nullopt;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool known = a == "--size" || a == "--scale" || a == "--snapshot" || a == "--wait" ||
                       a == "--script";
    if (!known) {
      o.rest.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) return fail(a + " needs a value");
    const std::string& v = args[++i];
    if (a == "--size") {
      // 320x568 splits into 320 and 568; 320x568x2 leaves 568x2 as the height, which number
      // refuses.
      const auto x = v.find('x');
      const auto w = x == std::string::npos ? std::nullopt : number(v.substr(0, x));
      const auto h = x == std::string::npos ? std::nullopt : number(v.substr(x + 1));
      if (!w || !h || *w < 1 || *h < 1 || *w > 4096 || *h > 4096) {
        return fail("--size " + v + ": expected WxH in points, each 1 to 4096");
      }
      o.points = Size{*w, *h};
    } else if (a == "--scale") {
      // Compared as text, so 2.0 is refused and number always has a value below.
      if (v != "1" && v != "2" && v != "3") return fail("--scale " + v + ": expected 1, 2 or 3");
      o.scale = *number(v);
    } else if (a == "--snapshot") {
      o.snapshotPath = v;
    } else if (a == "--wait") {
      const auto s = number(v);
      if (!s || *s < 0 || *s > 3600) return fail("--wait " + v + ": expected seconds, 0 to 3600");
      o.wait = *s;
      waitGiven = true;
    } else {
      o.scriptPath = v;
      scriptGiven = true;
    }
  }
  // Checked after the loop, so --wait may come before --snapshot.
  if ((waitGiven || scriptGiven) && o.snapshotPath.empty()) {
    return fail(std::string(waitGiven ? "--wait" : "--script") + " needs --snapshot");
  }
  return o;
}

}  // namespace pf::shell
