/*
 * Runs the four splitting functions over one table of paths and checks joining separately. A
 * failed row prints its path.
 */
#include "platform/core/path.h"

#include <gtest/gtest.h>

namespace pf {
namespace {

TEST(PathTest, ComponentsTable) {
  struct Case {
    const char* path;
    const char* last;
    const char* extension;
    const char* parent;
    const char* withoutExtension;
  };
  // Among the edge cases, a trailing slash is dropped even where no extension is removed ("a/b/"
  // gives "a/b"), "/" is its own parent, and only the last of several extensions goes ("a.tar.gz"
  // gives "a.tar").
  const Case cases[] = {
      {"a/b/c.txt", "c.txt", "txt", "a/b", "a/b/c"},
      {"/books/Novel.EPUB", "Novel.EPUB", "EPUB", "/books", "/books/Novel"},
      {"a/b/", "b", "", "a", "a/b"},
      {"/c", "c", "", "/", "/c"},
      {"c", "c", "", "", "c"},
      {"/", "/", "", "/", "/"},
      {".profile", ".profile", "", "", ".profile"},
      {"dir.d/file", "file", "", "dir.d", "dir.d/file"},
      {"a.tar.gz", "a.tar.gz", "gz", "", "a.tar"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path::lastComponent(c.path), c.last) << c.path;
    EXPECT_EQ(path::extension(c.path), c.extension) << c.path;
    EXPECT_EQ(path::deletingLastComponent(c.path), c.parent) << c.path;
    EXPECT_EQ(path::deletingExtension(c.path), c.withoutExtension) << c.path;
  }
}

TEST(PathTest, AppendingUsesOneSlash) {
  EXPECT_EQ(path::appendingComponent("a", "b"), "a/b");
  EXPECT_EQ(path::appendingComponent("a/", "/b"), "a/b");
  // The root keeps its slash, and no second one is added.
  EXPECT_EQ(path::appendingComponent("/", "b"), "/b");
  EXPECT_EQ(path::appendingComponent("", "b"), "b");
  EXPECT_EQ(path::appendingComponent("a", ""), "a");
}

}  // namespace
}  // namespace pf
