// Readers nearby: what a reader's shelf holds and where the reader is, and
// who is around.
//   uploadBookList       data: the JSON text of {data: [{categoryName,
//                        lastChangedDate, books: [{productId,
//                        lastChangedDate}]}, ...], token}, with the token of
//                        the request's session: the account's shelf,
//                        replacing the one before (empty entries are kept
//                        out).
//   nearbySearch         lat, lng (degrees), uToken, start (from 0), limit
//                        (1 to 100): keeps the account's position, then
//                        answers nearbyList, nearest first: the demo readers
//                        (always around whoever asks: 25 of six books, one
//                        of them with the first untitled, then one with no
//                        book) and the accounts that told their position and
//                        shelf, each {userId, thumb, distance (km), books:
//                        [{title, coverPic, productId}]}.
//   nearbyClearLocation  uToken: forgets the account's position.
//   downloadBookList     uId: that reader's shelf as bookList, [{categoryName,
//                        books: [{coverPic, title, productId}]}]; a reader
//                        the store does not know has none.
// Positions and shelves are kept per account among the settings
// ("nearby.position.<id>", "nearby.shelf.<id>"). Shelf books the catalogue
// lacks are left out of what others see.
#include <cmath>
#include <cstdlib>

#include "tools/bookstore/action_support.h"

namespace bookstore {
namespace {

constexpr size_t kMaxUploadBytes = size_t{1} << 20;
constexpr size_t kMaxEntries = 1000;
constexpr size_t kMaxBooks = 10000;
constexpr int64_t kMaxLimit = 100;
constexpr double kEarthRadiusKm = 6371.0;
constexpr const char* kNoGroup = "qv_no_group";
constexpr const char* kAvatarPath = "/files/avatars/default.png";

// The readers every search finds around the one who asks, as far from them
// as given: 25 with six books each, then one without any, farthest away.
// Their ids lie below the accounts' first id.
struct DemoReader {
  std::string userId;
  double distanceKm;
  // Categories: name, then product ids.
  std::vector<std::pair<std::string, std::vector<int64_t>>> shelf;
  // The first book comes without its title, as some shelves send it.
  bool firstUntitled = false;
};

constexpr size_t kDemoReadersWithBooks = 25;

const std::vector<DemoReader>& demoReaders() {
  static const std::vector<DemoReader> readers = [] {
    std::vector<DemoReader> list = {
        {"90001", 0.0, {{kNoGroup, {10001, 10005, 10006}}, {"经典", {10002, 10003, 10004}}, {"收藏", {}}}},
        {"90002", 0.3, {{kNoGroup, {20001, 10006}}, {"唐诗", {20002, 20003}}, {"宋诗", {20004, 20005}}}, true},
        {"90003", 1.2, {{"经典", {10001, 10002}}, {kNoGroup, {10003, 10004, 20001, 20002}}}},
        {"90004", 5.0, {{"宋诗", {10006}}, {kNoGroup, {10004, 20004, 20005, 10001, 10002}}}},
        {"90005", 5.01, {{kNoGroup, {10002, 10003, 10004, 10005, 10006, 20001}}}},
    };
    // The rest, a little farther each, with six books of the catalogue's first
    // eleven in turn: two loose, four in a group.
    const std::vector<int64_t> pool = {10001, 10002, 10003, 10004, 10005, 10006, 20001, 20002, 20003, 20004, 20005};
    const char* const groups[] = {"经典", "唐诗", "宋诗", "收藏", "在读"};
    for (size_t i = list.size(); i < kDemoReadersWithBooks; ++i) {
      std::vector<int64_t> six;
      for (size_t k = 0; k < 6; ++k) six.push_back(pool[(i * 3 + k) % pool.size()]);
      list.push_back({std::to_string(90001 + i),
                      6.0 + 0.75 * double(i - 5),
                      {{kNoGroup, {six[0], six[1]}}, {groups[i % 5], {six[2], six[3], six[4], six[5]}}}});
    }
    list.push_back({std::to_string(90001 + kDemoReadersWithBooks), 50.0, {{kNoGroup, {}}}});
    return list;
  }();
  return readers;
}

const DemoReader* demoReader(const std::string& userId) {
  for (const auto& reader : demoReaders()) {
    if (userId == reader.userId) return &reader;
  }
  return nullptr;
}

std::string positionKey(int64_t accountId) { return "nearby.position." + std::to_string(accountId); }
std::string shelfKey(int64_t accountId) { return "nearby.shelf." + std::to_string(accountId); }

// A whole number of degrees and fraction within [-limit, limit].
std::optional<double> degrees(const Call& call, const std::string& name, double limit) {
  const std::string text = call.paramOr(name);
  if (text.empty() || text.size() > 32) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value) || std::fabs(value) > limit) return std::nullopt;
  return value;
}

// The account of the request's uToken, or else of its token.
std::optional<Account> tokenAccount(Bookstore& store, const Call& call) {
  if (const auto token = call.param("uToken"); token && !token->empty()) {
    if (const auto session = store.database().session(*token)) return store.database().account(session->accountId);
    return std::nullopt;
  }
  return call.account;
}

double distanceKm(double lat1, double lng1, double lat2, double lng2) {
  constexpr double kRadians = M_PI / 180;
  const double dLat = (lat2 - lat1) * kRadians, dLng = (lng2 - lng1) * kRadians;
  const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1 * kRadians) * std::cos(lat2 * kRadians) * std::sin(dLng / 2) * std::sin(dLng / 2);
  return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)));
}

std::optional<std::pair<double, double>> storedPosition(Bookstore& store, int64_t accountId) {
  const auto text = store.database().setting(positionKey(accountId));
  if (!text || text->empty()) return std::nullopt;
  const auto comma = text->find(',');
  if (comma == std::string::npos) return std::nullopt;
  return std::make_pair(std::strtod(text->substr(0, comma).c_str(), nullptr),
                        std::strtod(text->substr(comma + 1).c_str(), nullptr));
}

// An uploaded shelf as kept: [{categoryName, books: [product id texts]}].
json storedShelf(Bookstore& store, int64_t accountId) {
  const auto text = store.database().setting(shelfKey(accountId));
  if (!text) return json::array();
  json shelf = json::parse(*text, nullptr, false);
  return shelf.is_array() ? shelf : json::array();
}

json bookEntry(Bookstore& store, int64_t productId) {
  const Book* book = store.catalog().book(productId);
  if (!book) return nullptr;
  return {{"title", book->bookName},
          {"coverPic", store.url(Catalog::coverPath(productId, 'c'))},
          {"productId", productId}};
}

// [{categoryName, books: [entry]}] of a reader, catalogue books only.
json shelfOf(Bookstore& store, const std::string& userId) {
  json categories = json::array();
  auto add = [&](const std::string& name, const std::vector<int64_t>& ids) {
    json books = json::array();
    for (int64_t id : ids) {
      json entry = bookEntry(store, id);
      if (!entry.is_null()) books.push_back(std::move(entry));
    }
    categories.push_back({{"categoryName", name}, {"books", std::move(books)}});
  };
  if (const DemoReader* demo = demoReader(userId)) {
    for (const auto& [name, ids] : demo->shelf) add(name, ids);
    if (demo->firstUntitled) {
      for (auto& category : categories) {
        if (category["books"].empty()) continue;
        category["books"][0]["title"] = "";
        break;
      }
    }
    return categories;
  }
  const auto accountId = parseInteger(userId);
  if (!accountId || !store.database().account(*accountId)) return categories;
  for (const auto& category : storedShelf(store, *accountId)) {
    std::vector<int64_t> ids;
    for (const auto& id : category.value("books", json::array())) {
      if (const auto n = parseInteger(id.is_string() ? id.get<std::string>() : "")) ids.push_back(*n);
    }
    add(category.value("categoryName", ""), ids);
  }
  return categories;
}

json readerEntry(Bookstore& store, const std::string& userId, double distance) {
  json books = json::array();
  for (const auto& category : shelfOf(store, userId)) {
    for (const auto& book : category["books"]) books.push_back(book);
  }
  return {{"userId", userId}, {"thumb", store.url(kAvatarPath)}, {"distance", distance}, {"books", std::move(books)}};
}

// Reads the client's shelf list; nullopt for anything but the shape it sends.
std::optional<json> uploadedShelf(const json& list) {
  if (!list.is_array() || list.size() > kMaxEntries) return std::nullopt;
  json shelf = json::array();
  size_t books = 0;
  for (const auto& entry : list) {
    if (!entry.is_object()) return std::nullopt;
    // A book the device keeps to itself still takes its place.
    if (entry.empty()) continue;
    const auto name = entry.find("categoryName");
    const auto ids = entry.find("books");
    if (name == entry.end() || !name->is_string() || name->get<std::string>().size() > kMaxNameBytes * 4) {
      return std::nullopt;
    }
    if (ids == entry.end() || !ids->is_array()) return std::nullopt;
    json kept = json::array();
    for (const auto& book : *ids) {
      if (!book.is_object() || ++books > kMaxBooks) return std::nullopt;
      const auto id = book.find("productId");
      if (id == book.end() || !id->is_string() || id->get<std::string>().size() > kMaxNameBytes) return std::nullopt;
      kept.push_back(*id);
    }
    shelf.push_back({{"categoryName", *name}, {"books", std::move(kept)}});
  }
  return shelf;
}

Reply uploadBookList(Bookstore& store, const Call& call) {
  if (!call.account) return notLoggedIn();
  const std::string text = call.paramOr("data");
  if (text.empty() || text.size() > kMaxUploadBytes) return badParameter("data");
  const json document = json::parse(text, nullptr, false);
  if (!document.is_object()) return badParameter("data");
  // The document names the session that sends it.
  const auto token = document.find("token");
  if (token == document.end() || !token->is_string() || *token != call.paramOr("token")) return badParameter("data");
  const auto shelf = uploadedShelf(document.value("data", json()));
  if (!shelf) return badParameter("data");
  store.database().setSetting(shelfKey(call.account->id), shelf->dump());
  return ok();
}

Reply nearbySearch(Bookstore& store, const Call& call) {
  const auto account = tokenAccount(store, call);
  if (!account) return notLoggedIn();
  const auto lat = degrees(call, "lat", 90);
  if (!lat) return badParameter("lat");
  const auto lng = degrees(call, "lng", 180);
  if (!lng) return badParameter("lng");
  const auto start = integerParam(call, "start", 0, 1000000);
  if (!start) return badParameter("start");
  const auto limit = integerParam(call, "limit", 1, kMaxLimit);
  if (!limit) return badParameter("limit");
  store.database().setSetting(positionKey(account->id), std::to_string(*lat) + "," + std::to_string(*lng));

  std::vector<std::pair<double, std::string>> around;
  for (const auto& reader : demoReaders()) around.emplace_back(reader.distanceKm, reader.userId);
  // Accounts that told where they are; an account is never its own neighbour.
  for (int64_t id = StoreDatabase::kFirstAccountId;; ++id) {
    const auto other = store.database().account(id);
    if (!other) break;
    if (id == account->id) continue;
    const auto position = storedPosition(store, id);
    if (!position || !store.database().setting(shelfKey(id))) continue;
    around.emplace_back(distanceKm(*lat, *lng, position->first, position->second), other->userPubId());
  }
  std::stable_sort(around.begin(), around.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  json list = json::array();
  for (size_t i = size_t(*start); i < around.size() && list.size() < size_t(*limit); ++i) {
    // Kilometres to the metre, as a phone's position is no finer.
    list.push_back(readerEntry(store, around[i].second, std::round(around[i].first * 1000) / 1000));
  }
  return ok({{"nearbyList", std::move(list)}});
}

Reply nearbyClearLocation(Bookstore& store, const Call& call) {
  const auto account = tokenAccount(store, call);
  if (!account) return notLoggedIn();
  store.database().setSetting(positionKey(account->id), "");
  return ok();
}

Reply downloadBookList(Bookstore& store, const Call& call) {
  const auto userId = nameParam(call, "uId");
  if (!userId) return badParameter("uId");
  return ok({{"bookList", shelfOf(store, *userId)}});
}

}  // namespace

void registerNearbyActions(Bookstore& store) {
  store.addAction("uploadBookList", uploadBookList);
  store.addAction("nearbySearch", nearbySearch);
  store.addAction("nearbyClearLocation", nearbyClearLocation);
  store.addAction("downloadBookList", downloadBookList);
}

}  // namespace bookstore
