// The store's category tree as data of its category pages, under the
// web-page folder:
//   store/categories          {"categories": [{code, name, children}]}: the
//                             whole tree;
//   store/categories?code=C   {code, name, children}: one category and what
//                             lies under it; an unknown code is a 404 page
//                             with {"error"}.
// A category with no children is a leaf: its code is the catalogue category
// id that "getBookListOfCategory" takes as cat. One branch is three levels
// deep, one leaf has no books, and one parent's name holds "&".
#include <string>
#include <vector>

#include "tools/bookstore/action_support.h"

namespace bookstore {
namespace {

struct Category {
  const char* code;
  const char* name;
  std::vector<Category> children;
};

const std::vector<Category>& tree() {
  static const std::vector<Category> all = {
      {"guoxue", "国学", {{"1", "国学经典", {}}}},
      {"shici",
       "诗&词",
       {{"2", "诗词选本", {}},
        {"gushi", "古诗", {{"3", "唐诗", {}}, {"4", "宋诗", {}}}},
        {"5", "元曲", {}}}},
  };
  return all;
}

json toJSON(const Category& category) {
  json children = json::array();
  for (const Category& child : category.children)
    children.push_back(toJSON(child));
  return {{"code", category.code}, {"name", category.name}, {"children", children}};
}

const Category* find(const std::vector<Category>& list, const std::string& code) {
  for (const Category& category : list) {
    if (category.code == code)
      return &category;
    if (const Category* inner = find(category.children, code))
      return inner;
  }
  return nullptr;
}

Reply jsonPage(const json& body, int status = 200) {
  Reply reply;
  reply.status = status;
  reply.body = body.dump();
  return reply;
}

Reply categoryData(Bookstore&, const Call& call) {
  const auto code = call.param("code");
  if (!code) {
    json all = json::array();
    for (const Category& category : tree())
      all.push_back(toJSON(category));
    return jsonPage({{"categories", all}});
  }
  const Category* category = find(tree(), *code);
  if (!category)
    return jsonPage({{"error", "no category " + *code}}, 404);
  return jsonPage(toJSON(*category));
}

}  // namespace

void registerCategoryActions(Bookstore& store) {
  store.addPage("GET", std::string(Bookstore::kH5Path) + "/store/categories", categoryData);
}

}  // namespace bookstore
