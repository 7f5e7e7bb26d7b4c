// The values a page may ask the program to fetch: plain paths on the host,
// and nothing that names another host.
#include "platform/ui/web/page_path.h"

#include <gtest/gtest.h>

#include <string>

namespace pf::ui::web {
namespace {

TEST(PagePath, OnlyPlainPathsOnTheHostPass) {
  const struct {
    std::string value;
    bool path;
    bool emptyOrPath;
  } cases[] = {
      {"", false, true},
      {"/", true, true},
      {"/myExperience?x=1", true, true},
      {"/a/b/c.html?p=1&q=/x", true, true},
      {"/a?next=%40x", true, true},
      // Another host, however it is spelt.
      {"//evil.net/x", false, false},
      {"///evil.net", false, false},
      {".evil.net/x", false, false},
      {"@evil.net/x", false, false},
      {"/@evil.net", false, false},
      {"/x?u=a@b", false, false},
      {"\\evil.net", false, false},
      {"/\\evil.net", false, false},
      {"http://evil.net/x", false, false},
      {"evil.net", false, false},
      {"x/y", false, false},
      {"?a=1", false, false},
      // What no address holds.
      {"/a b", false, false},
      {std::string("/a\0b", 4), false, false},
      {"/a\tb", false, false},
      {"/a\nb", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isHostPath(c.value), c.path) << c.value;
    EXPECT_EQ(isEmptyOrHostPath(c.value), c.emptyOrPath) << c.value;
  }
}

}  // namespace
}  // namespace pf::ui::web
