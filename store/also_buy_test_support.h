// What the tests of the also-bought list and of the pages that embed it
// share: the service pointed at the test server, and "alsoBuy" replies of
// any number of books. Header-only, for tests.
#pragma once

#include <string>

#include "foundation/qv_version_manager.h"
#include "platform/core/value.h"
#include "service/qv_http_client.h"

namespace also_buy_test {

// Book i of a reply: product id 9000 + i, "书名<i>", "作者<i>", a list cover.
inline pf::Dictionary book(int i, const std::string& coverBase) {
  return pf::Dictionary{{"productId", 9000 + i},
                        {"bookName", pf::String("书名" + std::to_string(i))},
                        {"author", pf::String("作者" + std::to_string(i))},
                        {"imgUrl", pf::String(coverBase + "/img/cover_c_" + std::to_string(i) + ".png")}};
}

// The reply with `count` books where the list lives: data -> data -> ebookList.
inline pf::Value reply(int count, const std::string& coverBase = "http://127.0.0.1:1") {
  pf::Array list;
  for (int i = 0; i < count; ++i) list.add(book(i, coverBase));
  return pf::Dictionary{{"status", pf::Dictionary{{"code", 0}, {"message", ""}}},
                        {"data", pf::Dictionary{{"data", pf::Dictionary{{"ebookList", list}}}}}};
}

// A fixture whose service address is the test server's.
template <class Base>
class ServiceFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    pf::Dictionary config{{IS_ONLINE_FLAG, "0"},
                          {HTTP_ONLINE_URL, "http://production.invalid/service"},
                          {HTTP_TEST_URL, pf::String(this->serverURL("/service"))}};
    // Set in place, so the main bundle stays the repository's resources.
    QVVersionManager::defaultVersionManager()->setIVerDic(pf::Value(config));
    QVHTTPClient::cleanUp();
  }
};

}  // namespace also_buy_test
